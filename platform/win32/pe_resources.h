// The resource directory of an executable image as it lies in memory, read
// with every place it names checked against the image: a damaged directory
// or data entry is reported in words, never followed outside the image.
// Plain bytes in, so that it builds and is tested anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace win32 {

// Resource types, as the executable numbers them.
constexpr std::uint32_t kBitmapType = 2;     // RT_BITMAP
constexpr std::uint32_t kIconImageType = 3;  // RT_ICON
constexpr std::uint32_t kRcdataType = 10;    // RT_RCDATA
constexpr std::uint32_t kIconGroupType = 14; // RT_GROUP_ICON

// One resource (of one language) as the directory lists it.
struct PeResource {
    std::uint32_t type = 0;   // 0 for a type given by name
    std::string typeName;     // that name, or "#2" for a number
    std::string name;         // "ID_B1", or "#1" for a number
    std::uint32_t language = 0;
    std::uint32_t rva = 0;    // where its data lies, from the image's start
    std::uint32_t size = 0;
    // What is wrong with where its data lies ("its size, ... bytes, is
    // larger than the executable"); empty when it lies inside the image.
    std::string problem;
};

// Every resource of the image of `imageSize` bytes at `image`, whose
// resource directory is the `directorySize` bytes at `directoryRva`. Throws
// DamagedResource when the directory itself leads outside itself.
std::vector<PeResource> ListPeResources(const unsigned char* image, std::uint32_t imageSize, std::uint32_t directoryRva,
                                        std::uint32_t directorySize);

// "The bitmap resource ID_B1 is damaged: " and the resource's problem.
std::string DamagedText(const PeResource& resource);

}  // namespace win32
}  // namespace platform
