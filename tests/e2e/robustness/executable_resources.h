// Where a program's resources lie inside its executable file, so that a test
// can damage one in place: the resource directory of a 32-bit Windows (PE)
// executable, and the table of resources that the native build compiles
// into its ELF file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace robustness {

// Little-endian fields of a file held in memory. Reads and writes past the
// end throw std::out_of_range naming the offset.
std::uint32_t read32(const std::string& file, std::size_t at);
std::uint16_t read16(const std::string& file, std::size_t at);
std::uint64_t read64(const std::string& file, std::size_t at);
void write32(std::string& file, std::size_t at, std::uint32_t value);

// Windows resource types.
constexpr std::uint32_t kRtBitmap = 2;
constexpr std::uint32_t kRtRcdata = 10;

struct PeResource {
    std::size_t sizeField = 0; // file offset of the data entry's Size, which a loader trusts
    std::size_t data = 0;      // file offset of the resource's first byte
    std::uint32_t size = 0;
};

// The resource of `type` named `name` (its first language). Throws naming
// what is missing or malformed.
PeResource findPeResource(const std::string& file, std::uint32_t type, const std::string& name);

// A symbol of an ELF file's symbol table (local ones too): where its bytes
// lie in the file.
struct ElfSymbol {
    std::size_t offset = 0;
    std::size_t size = 0;
};
// Throws when the file has no symbol of that (mangled) name.
ElfSymbol findElfSymbol(const std::string& file, const std::string& name);

// One entry of the native program's resource table (see
// platform/embedded_resources.h): the file offsets of its fields.
struct ElfTableEntry {
    std::size_t entry = 0;
    std::size_t kind = 0;
    std::size_t size = 0;   // RcData: how many bytes
    std::size_t width = 0;  // Bitmap and Icon: the picture's size
    std::size_t height = 0;
};

// Entry `index` of the table (the resources in the order of the .rc file),
// found through the symbol table; throws when the file has no such table.
ElfTableEntry findElfTableEntry(const std::string& file, int index);

} // namespace robustness
