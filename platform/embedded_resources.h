// The resources of an executable that has no resource section of its own
// (the Linux builds): a table that peekaboo_restable generates at build
// time from the same .rc file the Windows build compiles, with the pictures
// already decoded. The table registers itself before main() runs; a
// backend finds its entries by name.
//
// The table is data of the executable like any other, and may be damaged
// as a file can be: nothing is read from it before every entry has been
// checked against the data it comes with. A damaged entry is found by
// nothing (as if it were missing), and CheckEmbeddedTable names it.
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// An entry is plain data, with no pointer in it: whatever its bytes are,
// checking it reads nothing outside the table.
constexpr std::size_t kEmbeddedNameSize = 32;  // with the terminating null

struct EmbeddedResource {
    enum class Kind : std::uint32_t { RcData, Bitmap, Icon };
    char name[kEmbeddedNameSize];
    Kind kind;
    // Where the entry's bytes lie in the table's data, and how many there
    // are. RcData: the resource's bytes. Bitmap (0x00RRGGBB) and Icon
    // (0xAARRGGBB, alpha 0 where the mask leaves a pixel out): width x
    // height pixels, top row first, each 4 bytes, least significant first.
    std::size_t offset;
    std::size_t size;
    int width;  // Bitmap and Icon
    int height;
};

// The largest side of a picture in the table: far beyond any of ours, and
// small enough that width * height * 4 cannot overflow.
constexpr int kLargestEmbeddedSide = 16384;

// Called by the generated table: `data` holds the bytes of every entry. A
// later table replaces an earlier one.
void RegisterEmbeddedResources(const EmbeddedResource* table, std::size_t count, const unsigned char* data,
                               std::size_t dataSize);

// Throws DamagedResource (platform/resources.h) naming the first damaged
// entry and what is wrong with it.
void CheckEmbeddedTable();

// The bytes of the RcData entry of that name (in any case, as on Windows);
// false when there is none, or it is damaged.
bool EmbeddedBytes(const std::string& name, std::string& bytes);
// The pixels of the Bitmap or Icon entry of that name and kind; false when
// there is none, or it is damaged.
bool EmbeddedPicture(const std::string& name, EmbeddedResource::Kind kind, Pixels& pixels);

}  // namespace platform
