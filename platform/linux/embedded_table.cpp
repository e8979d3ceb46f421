#include "platform/linux/embedded_table.h"

#include "platform/embedded_resources.h"
#include "platform/text/freetype_text.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace platform {

bool EmbeddedTable::rcdataResource(const std::string& name, std::string& bytes)
{
    return EmbeddedBytes(name, bytes);
}

void EmbeddedTable::checkResources()
{
    CheckEmbeddedTable();
}

HBITMAP EmbeddedTable::loadBitmap(const std::string& name)
{
    Pixels pixels;
    if (!EmbeddedPicture(name, EmbeddedResource::Kind::Bitmap, pixels))
        return nullptr;
    const HBITMAP handle = reinterpret_cast<HBITMAP>(nextHandle_);
    nextHandle_ += 0x10;
    bitmaps_[handle] = std::move(pixels);
    return handle;
}

Pixels EmbeddedTable::bitmapPixels(HBITMAP bitmap)
{
    auto found = bitmaps_.find(bitmap);
    if (found == bitmaps_.end())
        throw std::runtime_error("bitmapPixels: not a bitmap handle");
    return found->second;
}

void EmbeddedTable::deleteBitmap(HBITMAP bitmap)
{
    if (!bitmap)
        return;  // what loadBitmap gives for a missing resource
    if (!bitmaps_.erase(bitmap))
        throw std::runtime_error("deleteBitmap: not a bitmap handle");
}

HINSTANCE LinuxProcess::moduleInstance()
{
    static char module;  // any address of this program will do: nothing reads it
    return reinterpret_cast<HINSTANCE>(&module);
}

std::string LinuxProcess::executablePath()
{
    std::vector<char> path(4096);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0)
        throw std::runtime_error(std::string("cannot read /proc/self/exe: ") + std::strerror(errno));
    return std::string(path.data(), static_cast<std::size_t>(length));
}

// The native program's own: the table compiled into it, FreeType, and the
// process it runs in. They live as long as the process.
Resources& defaultResources()
{
    static EmbeddedTable* table = new EmbeddedTable;
    return *table;
}

TextRenderer& defaultTextRenderer()
{
    static text::FreetypeText* renderer = new text::FreetypeText;
    return *renderer;
}

Process& defaultProcess()
{
    static LinuxProcess* process = new LinuxProcess;
    return *process;
}

}  // namespace platform
