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
void write16(std::string& file, std::size_t at, std::uint16_t value);
void write32(std::string& file, std::size_t at, std::uint32_t value);
void write64(std::string& file, std::size_t at, std::uint64_t value);

// Windows resource types.
constexpr std::uint32_t kRtBitmap = 2;
constexpr std::uint32_t kRtIcon = 3;
constexpr std::uint32_t kRtRcdata = 10;
constexpr std::uint32_t kRtGroupIcon = 14;

struct PeResource {
    std::size_t sizeField = 0;   // file offset of the data entry's Size, which a loader trusts
    std::size_t offsetField = 0; // file offset of its OffsetToData: where the data lies once loaded
    std::size_t nameField = 0;   // file offset of the first UTF-16 unit of its name (0 for a number)
    std::size_t data = 0;        // file offset of the resource's first byte
    std::uint32_t size = 0;
};

// The size of the image the executable is loaded as (SizeOfImage).
std::uint32_t peSizeOfImage(const std::string& file);

// The resource of `type` named `name`, or numbered `#id` when `name` is
// "#id" (its first language). Throws naming what is missing or malformed.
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
    std::size_t name = 0;   // the name's characters, null-terminated
    std::size_t kind = 0;
    std::size_t offset = 0; // where its bytes begin in the table's data
    std::size_t size = 0;   // how many bytes
    std::size_t width = 0;  // Bitmap and Icon: the picture's size
    std::size_t height = 0;
    std::size_t bytes = 0;  // file offset of its first byte
};

// The entry of the table named `name`, found through the symbol table;
// throws when the file has no such table or entry.
ElfTableEntry findElfTableEntry(const std::string& file, const std::string& name);

} // namespace robustness
