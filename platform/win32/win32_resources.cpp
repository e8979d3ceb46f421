// Resources of the executable: RCDATA blobs, bitmaps and their pixels, and
// every bitmap and icon resource with its bytes, so that each can be
// checked before it is loaded. The window system's loaders trust the
// resource directory, so the start-up check reads it itself, with every
// place it names checked against the image the executable was loaded as.

#include "platform/win32/pe_resources.h"
#include "platform/win32/win32_backend.h"

#include <cctype>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace platform {
namespace win32 {

namespace {

struct LoadedImage {
    const unsigned char* base = nullptr;
    std::uint32_t size = 0;  // SizeOfImage
    std::uint32_t directoryRva = 0;
    std::uint32_t directorySize = 0;
};

// The headers are the loader's: it has read them to load the executable.
LoadedImage loadedImage()
{
    LoadedImage image;
    image.base = reinterpret_cast<const unsigned char*>(moduleInstance());
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(image.base + dos->e_lfanew);
    image.size = headers->OptionalHeader.SizeOfImage;
    if (headers->OptionalHeader.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_RESOURCE) {
        const IMAGE_DATA_DIRECTORY& resources = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
        image.directoryRva = resources.VirtualAddress;
        image.directorySize = resources.Size;
    }
    return image;
}

std::vector<PeResource> listResources()
{
    const LoadedImage image = loadedImage();
    return ListPeResources(image.base, image.size, image.directoryRva, image.directorySize);
}

std::string bytesOf(const PeResource& resource)
{
    return std::string(reinterpret_cast<const char*>(loadedImage().base) + resource.rva, resource.size);
}

std::string upperCase(std::string name)
{
    for (char& c : name) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

// Icons found damaged, by name; every icon once an icon's place in the
// executable is wrong (which group uses which image is the forms' to read).
bool everyIconLeftOut = false;
std::set<std::string> iconsLeftOut;

}  // namespace

bool iconLeftOut(const std::string& name)
{
    return everyIconLeftOut || iconsLeftOut.count(upperCase(name)) != 0;
}

void Win32Resources::checkResources()
{
    std::vector<PeResource> resources;
    try {
        resources = listResources();
    } catch (const DamagedResource&) {
        everyIconLeftOut = true;
        throw;
    }
    const PeResource* firstDamaged = nullptr;
    for (const PeResource& resource : resources) {
        if (resource.problem.empty()) {
            continue;
        }
        if (resource.type == kIconImageType || resource.type == kIconGroupType) {
            everyIconLeftOut = true;
        }
        if (!firstDamaged) {
            firstDamaged = &resource;
        }
    }
    if (firstDamaged) {
        throw DamagedResource(DamagedText(*firstDamaged));
    }
}

bool Win32Resources::rcdataResource(const std::string& name, std::string& bytes)
{
    HMODULE module = moduleInstance();
    HRSRC info = FindResourceA(module, name.c_str(), MAKEINTRESOURCEA(kRcdataType));
    if (!info) {
        return false;
    }
    HGLOBAL loaded = LoadResource(module, info);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) {
        throw std::runtime_error(lastErrorText("loading the RCDATA resource \"" + name + "\""));
    }
    // The start-up check has seen every resource inside the image; this
    // one is looked up anew.
    const LoadedImage image = loadedImage();
    PeResource resource;
    resource.type = kRcdataType;
    resource.name = name;
    resource.size = SizeofResource(module, info);
    // Below the image's start the difference wraps around to a large one.
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data) - reinterpret_cast<std::uintptr_t>(image.base);
    if (start >= image.size) {
        resource.problem = "its data lies outside the executable";
    } else if (resource.size > image.size - start) {
        resource.problem = "its size, " + std::to_string(resource.size) + " bytes, runs past the end of the executable";
    }
    if (!resource.problem.empty()) {
        throw DamagedResource(DamagedText(resource));
    }
    bytes.assign(static_cast<const char*>(data), resource.size);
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
    std::vector<Bitmap> bitmaps;
    for (const PeResource& resource : listResources()) {
        if (resource.type == kBitmapType && resource.problem.empty()) {
            bitmaps.push_back({resource.name, bytesOf(resource)});
        }
    }
    return bitmaps;
}

Resources::Icons Win32Resources::iconResources()
{
    Icons icons;
    for (const PeResource& resource : listResources()) {
        if (!resource.problem.empty()) {
            continue;
        }
        if (resource.type == kIconGroupType) {
            icons.groups.push_back({resource.name, bytesOf(resource)});
        } else if (resource.type == kIconImageType) {
            icons.images.push_back({resource.name, bytesOf(resource)});
        }
    }
    return icons;
}

void Win32Resources::leaveOutIcon(const std::string& name)
{
    iconsLeftOut.insert(upperCase(name));
}

}  // namespace win32
}  // namespace platform
