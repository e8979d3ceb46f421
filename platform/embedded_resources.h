// The resources of an executable that has no resource section of its own
// (the Linux builds): a table that peekaboo_restable generates at build
// time from the same .rc file the Windows build compiles, with the pictures
// already decoded. The table registers itself before main() runs; a
// backend finds its entries by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

struct EmbeddedResource {
    enum class Kind { RcData, Bitmap, Icon };
    const char* name;
    Kind kind;
    // RcData: the bytes, and how many. Bitmap and Icon: no bytes; `size`
    // is how many pixels `pixels` holds, so that a table whose sizes were
    // damaged is caught before anything reads past its pixels.
    const unsigned char* bytes;
    std::size_t size;
    // Bitmap: 0x00RRGGBB pixels; Icon: 0xAARRGGBB, alpha 0 where the mask
    // leaves a pixel out. Top row first.
    int width;
    int height;
    const std::uint32_t* pixels;
};

// Called by the generated table; a later table replaces an earlier one.
void RegisterEmbeddedResources(const EmbeddedResource* table, std::size_t count);
// The entry of that name (in any case, as on Windows) and kind, or null.
const EmbeddedResource* FindEmbeddedResource(const std::string& name, EmbeddedResource::Kind kind);
// Throws std::runtime_error naming the first picture whose width and
// height are not positive or do not multiply to the pixels it holds.
void CheckEmbeddedPictures();

}  // namespace platform
