// Resources of the executable: RCDATA blobs, bitmaps and their pixels, and
// every bitmap resource with its bytes, so that each can be checked before
// it is loaded.

#include "platform/win32/win32_backend.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace win32 {

namespace {

struct ResourceNames {
    std::vector<std::string> names;
    bool failed = false;
};

// Nothing may be thrown through kernel32 either.
BOOL CALLBACK collectResourceName(HMODULE, LPCSTR, LPSTR name, LONG_PTR data)
{
    auto* listed = reinterpret_cast<ResourceNames*>(data);
    try {
        listed->names.push_back(IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name))
                                                     : std::string(name));
        return TRUE;
    } catch (...) {
        listed->failed = true;
        return FALSE;
    }
}

}  // namespace

bool Win32Resources::rcdataResource(const std::string& name, std::string& bytes)
{
    HMODULE module = moduleInstance();
    HRSRC info = FindResourceA(module, name.c_str(), MAKEINTRESOURCEA(10));  // RT_RCDATA
    if (!info) {
        return false;
    }
    HGLOBAL loaded = LoadResource(module, info);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) {
        throw std::runtime_error(lastErrorText("loading the RCDATA resource \"" + name + "\""));
    }
    bytes.assign(static_cast<const char*>(data), SizeofResource(module, info));
    return true;
}

HBITMAP Win32Resources::loadBitmap(const std::string& name) { return LoadBitmapA(moduleInstance(), name.c_str()); }

Pixels Win32Resources::bitmapPixels(HBITMAP bitmap)
{
    BITMAP description{};
    if (!bitmap || GetObjectType(bitmap) != OBJ_BITMAP ||
        GetObjectA(bitmap, sizeof(description), &description) != sizeof(description)) {
        throw std::runtime_error("bitmapPixels: not a bitmap handle");
    }
    Pixels pixels(description.bmWidth, description.bmHeight);
    if (pixels.data.empty()) {
        return pixels;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = pixels.width;
    info.bmiHeader.biHeight = -pixels.height;  // negative: top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(pixels.height), pixels.data.data(), &info,
                         DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != pixels.height) {
        throw std::runtime_error(lastErrorText("GetDIBits of a " + std::to_string(pixels.width) + "x" +
                                               std::to_string(pixels.height) + " bitmap"));
    }
    for (std::uint32_t& pixel : pixels.data) {
        pixel &= 0x00FFFFFF;  // the fourth byte of a BI_RGB pixel means nothing
    }
    return pixels;
}

void Win32Resources::deleteBitmap(HBITMAP bitmap)
{
    if (!bitmap) {
        return;  // what loadBitmap gives for a missing resource
    }
    if (!DeleteObject(bitmap)) {
        throw std::runtime_error("deleteBitmap: not a bitmap handle, or one still selected into a DC");
    }
}

std::vector<Resources::Bitmap> Win32Resources::bitmapResources()
{
    HMODULE module = moduleInstance();
    LPCSTR bitmapType = MAKEINTRESOURCEA(2);  // RT_BITMAP
    ResourceNames listed;
    if (!EnumResourceNamesA(module, bitmapType, &collectResourceName,
                            reinterpret_cast<LONG_PTR>(&listed))) {
        DWORD error = GetLastError();
        if (listed.failed || error != ERROR_RESOURCE_TYPE_NOT_FOUND) {  // none at all is no failure
            SetLastError(error);
            throw std::runtime_error(lastErrorText("listing the BITMAP resources"));
        }
    }
    std::vector<Bitmap> resources;
    for (const std::string& name : listed.names) {
        HRSRC info = FindResourceA(module, name.c_str(), bitmapType);
        HGLOBAL loaded = info ? LoadResource(module, info) : nullptr;
        const void* data = loaded ? LockResource(loaded) : nullptr;
        if (!data) {
            throw std::runtime_error(lastErrorText("reading the BITMAP resource \"" + name + "\""));
        }
        resources.push_back({name, std::string(static_cast<const char*>(data), SizeofResource(module, info))});
    }
    return resources;
}

}  // namespace win32
}  // namespace platform
