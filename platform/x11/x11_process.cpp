// What the backend answers about the process and the screen, the
// executable's own resources (stored in the program: see
// embedded_resources.h) and text, through FreeType.
#include "platform/x11/x11_backend.h"

#include "platform/embedded_resources.h"
#include "platform/text/freetype_text.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace platform::x11 {

HINSTANCE X11Platform::moduleInstance()
{
    static char module;  // any address of this program will do: nothing reads it
    return reinterpret_cast<HINSTANCE>(&module);
}

std::string X11Platform::executablePath()
{
    std::vector<char> path(4096);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0)
        throw std::runtime_error(std::string("cannot read /proc/self/exe: ") + std::strerror(errno));
    return std::string(path.data(), static_cast<std::size_t>(length));
}

StartupShow X11Platform::startupShow()
{
    return StartupShow::Normal;
}

Size X11Platform::screenSize()
{
    return {DisplayWidth(display_, screen_), DisplayHeight(display_, screen_)};
}

int X11Platform::pixelsPerInch()
{
    return ppi_;
}

bool X11Platform::messageBox(HWND, const std::string&, const std::string&)
{
    return false;
}

bool X11Platform::rcdataResource(const std::string& name, std::string& bytes)
{
    const EmbeddedResource* found = FindEmbeddedResource(name, EmbeddedResource::Kind::RcData);
    if (!found)
        return false;
    bytes.assign(reinterpret_cast<const char*>(found->bytes), found->size);
    return true;
}

std::vector<Platform::Resource> X11Platform::bitmapResources()
{
    // The pictures are stored decoded: there is no header to check, but
    // their sizes must match what the table holds.
    CheckEmbeddedPictures();
    return {};
}

HBITMAP X11Platform::loadBitmap(const std::string& name)
{
    const EmbeddedResource* found = FindEmbeddedResource(name, EmbeddedResource::Kind::Bitmap);
    if (!found)
        return nullptr;
    Pixels pixels(found->width, found->height);
    std::copy(found->pixels, found->pixels + pixels.data.size(), pixels.data.begin());
    const HBITMAP handle = reinterpret_cast<HBITMAP>(nextHandle_);
    nextHandle_ += 0x10;
    bitmaps_[handle] = std::move(pixels);
    return handle;
}

Pixels X11Platform::bitmapPixels(HBITMAP bitmap)
{
    auto found = bitmaps_.find(bitmap);
    if (found == bitmaps_.end())
        throw std::runtime_error("bitmapPixels: not a bitmap handle");
    return found->second;
}

void X11Platform::deleteBitmap(HBITMAP bitmap)
{
    if (!bitmap)
        return;  // what loadBitmap gives for a missing resource
    if (!bitmaps_.erase(bitmap))
        throw std::runtime_error("deleteBitmap: not a bitmap handle");
}

TextMetrics X11Platform::textMetrics(const FontRequest& font)
{
    return text::Metrics(font);
}

TextImage X11Platform::renderText(const FontRequest& font, const std::string& text)
{
    return text::Render(font, text);
}

}  // namespace platform::x11
