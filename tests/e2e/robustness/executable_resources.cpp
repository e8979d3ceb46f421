/*
 * Turns the raw bytes of a PE or ELF file into file offsets of one named resource and of the
 * fields that describe it, which a caller can then overwrite with the write functions. All
 * multi-byte reads and writes pass through one bounds check, so a truncated file ends in an
 * exception. On the PE side the section table is read first, because the resource tree gives the
 * data's place as a load address that only the sections can translate. On the ELF side two symbols
 * are looked up, the table and its data, and the table is scanned by name.
 */
#include "robustness/executable_resources.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace robustness {

namespace {

// Compares `at` with the size first, so that the subtraction cannot wrap, as the sum `at + bytes`
// could for a huge offset taken from the file. With 10 bytes, offset 8 and length 4: 4 > 10 - 8,
// so it throws.
void need(const std::string& file, std::size_t at, std::size_t bytes)
{
    if (at > file.size() || bytes > file.size() - at) {
        throw std::out_of_range("offset " + std::to_string(at) + " + " + std::to_string(bytes) +
                                " lies past the end of the file (" + std::to_string(file.size()) + " bytes)");
    }
}

std::uint64_t readLittleEndian(const std::string& file, std::size_t at, int bytes)
{
    need(file, at, static_cast<std::size_t>(bytes));
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        // Goes from the highest byte down: 34 12 gives 0x12, then 0x1234. Without the unsigned
        // char cast a byte of 0x80 or more could be sign-extended and spoil the upper bits.
        value = value << 8 | static_cast<unsigned char>(file[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// ---- PE ----

struct Section {
    std::uint32_t virtualAddress = 0;
    std::uint32_t virtualSize = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawOffset = 0;
};

struct PeImage {
    // A reference, not a copy: the string must outlive the image.
    const std::string& file;
    std::vector<Section> sections;
    std::size_t resourceSection = 0; // file offset of the resource directory's root

    // Maps a load address to a file offset. For a section loaded at 0x3000 with its raw data at
    // 0x1800, RVA 0x3010 becomes 0x1810. The result is not checked against the file's size here;
    // the reads that use it do that.
    std::size_t fileOffsetOf(std::uint32_t rva) const
    {
        for (const Section& s : sections) {
            const std::uint32_t extent = std::max(s.virtualSize, s.rawSize);
            if (rva >= s.virtualAddress && rva - s.virtualAddress < extent) {
                return s.rawOffset + (rva - s.virtualAddress);
            }
        }
        throw std::runtime_error("RVA " + std::to_string(rva) + " lies in no section");
    }
};

PeImage readPe(const std::string& file)
{
    if (file.compare(0, 2, "MZ") != 0) {
        throw std::runtime_error("not an MZ executable");
    }
    const std::size_t pe = read32(file, 0x3C);
    need(file, pe, 4);
    // The length is given explicitly because the signature holds two zero bytes, at which a plain
    // C string would end.
    if (file.compare(pe, 4, std::string("PE\0\0", 4)) != 0) {
        throw std::runtime_error("no PE signature");
    }
    const std::size_t coff = pe + 4;
    const unsigned sectionCount = read16(file, coff + 2);
    const std::size_t optional = coff + 20;
    const std::size_t optionalSize = read16(file, coff + 16);
    // The 64-bit format places its data directories elsewhere, so the fixed offset 96 below holds
    // only for this magic.
    if (read16(file, optional) != 0x10B) {
        throw std::runtime_error("not a PE32 (32-bit) optional header");
    }
    // Data directory 2 is the resource directory.
    const std::uint32_t resourceRva = read32(file, optional + 96 + 2 * 8);
    PeImage image{file, {}, 0};
    // The section table follows the optional header, whose length is taken from the file and not
    // assumed.
    const std::size_t table = optional + optionalSize;
    for (unsigned i = 0; i < sectionCount; ++i) {
        const std::size_t s = table + 40 * i;
        // The braces follow the order of Section's fields, not that of the header, where the
        // virtual size (8) comes before the address (12).
        image.sections.push_back({read32(file, s + 12), read32(file, s + 8), read32(file, s + 16), read32(file, s + 20)});
    }
    if (resourceRva == 0) {
        throw std::runtime_error("the executable has no resources");
    }
    // Directory, name and data entry offsets inside the resource tree all count from this root.
    image.resourceSection = image.fileOffsetOf(resourceRva);
    return image;
}

// The entry of a resource directory whose id is `id`, or whose name is
// `name` when it is not empty; returns its OffsetToData, and the file
// offset of its name's first UTF-16 unit in *nameAt (0 for an id).
std::uint32_t findEntry(const PeImage& image, std::size_t directory, std::uint32_t id, const std::string& name,
                        std::size_t* nameAt = nullptr)
{
    const std::string& file = image.file;
    // Named entries are counted at 12 and numbered ones at 14; both kinds follow the 16-byte
    // header in one array of 8-byte entries.
    const unsigned count = read16(file, directory + 12) + read16(file, directory + 14);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t entry = directory + 16 + 8 * i;
        const std::uint32_t nameField = read32(file, entry);
        bool matches = false;
        if (nameField & 0x80000000u) {
            // A counted UTF-16 string, compared as ASCII.
            const std::size_t string = image.resourceSection + (nameField & 0x7FFFFFFFu);
            const unsigned length = read16(file, string);
            std::string text;
            for (unsigned c = 0; c < length; ++c) {
                text += static_cast<char>(read16(file, string + 2 + 2 * c));
            }
            // An empty `name` means a search by id, so an entry with a string name must not match
            // then, even if its string is empty.
            matches = !name.empty() && text == name;
        } else {
            matches = name.empty() && nameField == id;
        }
        if (matches) {
            if (nameAt) {
                *nameAt = (nameField & 0x80000000u) ? image.resourceSection + (nameField & 0x7FFFFFFFu) + 2 : 0;
            }
            return read32(file, entry + 4);
        }
    }
    throw std::runtime_error("no resource directory entry " + (name.empty() ? std::to_string(id) : name));
}

// ---- ELF ----

struct ElfSection {
    std::uint32_t type = 0;
    std::uint64_t address = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    // For a symbol table, the index of the section that holds its names.
    std::uint32_t link = 0;
};

// The layout of platform::EmbeddedResource on x86-64.
constexpr std::size_t kEntrySize = 64;
// The name fills bytes 0 to 31; kind follows at 32, offset at 40, size at 48, width at 56 and
// height at 60, which ends the entry at 64.
constexpr std::size_t kNameSize = 32;

} // namespace

std::uint32_t read32(const std::string& file, std::size_t at)
{
    return static_cast<std::uint32_t>(readLittleEndian(file, at, 4));
}

std::uint16_t read16(const std::string& file, std::size_t at)
{
    return static_cast<std::uint16_t>(readLittleEndian(file, at, 2));
}

std::uint64_t read64(const std::string& file, std::size_t at)
{
    return readLittleEndian(file, at, 8);
}

namespace {

void writeLittleEndian(std::string& file, std::size_t at, std::uint64_t value, int bytes)
{
    // Checked before the first byte is changed, so a write that throws leaves the string as it
    // was. Writing never makes the file longer.
    need(file, at, static_cast<std::size_t>(bytes));
    for (int i = 0; i < bytes; ++i) {
        file[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

} // namespace

void write16(std::string& file, std::size_t at, std::uint16_t value)
{
    writeLittleEndian(file, at, value, 2);
}

void write32(std::string& file, std::size_t at, std::uint32_t value)
{
    writeLittleEndian(file, at, value, 4);
}

void write64(std::string& file, std::size_t at, std::uint64_t value)
{
    writeLittleEndian(file, at, value, 8);
}

std::uint32_t peSizeOfImage(const std::string& file)
{
    // Also throws for an executable without resources, since readPe requires them.
    readPe(file); // checks that it is a PE32 file
    return read32(file, read32(file, 0x3C) + 4 + 20 + 56);
}

PeResource findPeResource(const std::string& file, std::uint32_t type, const std::string& name)
{
    const PeImage image = readPe(file);
    // Three levels: type, name, language; the high bit marks a directory.
    std::uint32_t next = findEntry(image, image.resourceSection, type, "");
    if (!(next & 0x80000000u)) {
        throw std::runtime_error("the type entry is no directory");
    }
    PeResource found;
    const bool numbered = !name.empty() && name[0] == '#';
    // "#101" becomes id 101; the empty name passed below then makes findEntry compare ids. Text
    // after the # that does not start with a number makes std::stoul throw.
    const std::uint32_t id = numbered ? static_cast<std::uint32_t>(std::stoul(name.substr(1))) : 0;
    next = findEntry(image, image.resourceSection + (next & 0x7FFFFFFFu), id, numbered ? "" : name, &found.nameField);
    if (!(next & 0x80000000u)) {
        throw std::runtime_error("the entry of " + name + " is no directory");
    }
    const std::size_t languages = image.resourceSection + (next & 0x7FFFFFFFu);
    if (read16(file, languages + 12) + read16(file, languages + 14) < 1) {
        throw std::runtime_error(name + " has no language entry");
    }
    // The first language entry starts after the 16-byte header, and its OffsetToData is 4 bytes
    // in.
    const std::uint32_t dataEntry = read32(file, languages + 16 + 4);
    if (dataEntry & 0x80000000u) {
        throw std::runtime_error("the language entry of " + name + " is a directory");
    }
    const std::size_t entry = image.resourceSection + dataEntry;
    found.offsetField = entry;
    found.sizeField = entry + 4;
    found.size = read32(file, entry + 4);
    // Unlike the offsets in the tree, this field is an RVA and needs the section table.
    found.data = image.fileOffsetOf(read32(file, entry));
    need(file, found.data, found.size);
    return found;
}

ElfSymbol findElfSymbol(const std::string& file, const std::string& name)
{
    // The literal is split because E is a hex digit and would otherwise join the \x escape. The
    // size is tested before byte 4, the file class, is read.
    if (file.compare(0, 4, "\x7F" "ELF") != 0 || file.size() < 64 || file[4] != 2) {
        throw std::runtime_error("not a 64-bit ELF file");
    }
    const std::uint64_t sectionsAt = read64(file, 0x28);
    const unsigned sectionSize = read16(file, 0x3A);
    const unsigned sectionCount = read16(file, 0x3C);
    std::vector<ElfSection> sections;
    for (unsigned i = 0; i < sectionCount; ++i) {
        const std::size_t s = sectionsAt + static_cast<std::size_t>(sectionSize) * i;
        sections.push_back({read32(file, s + 4), read64(file, s + 16), read64(file, s + 24), read64(file, s + 32),
                            read32(file, s + 40)});
    }
    constexpr std::uint32_t kSymtab = 2;
    for (const ElfSection& symtab : sections) {
        // The link is checked here because it is used as an index right after. Only the full
        // symbol table is searched, which stripping removes.
        if (symtab.type != kSymtab || symtab.link >= sections.size()) {
            continue;
        }
        const ElfSection& strings = sections[symtab.link];
        for (std::uint64_t at = symtab.offset; at + 24 <= symtab.offset + symtab.size; at += 24) {
            const std::size_t nameAt = strings.offset + read32(file, at);
            need(file, nameAt, 1);
            // The extra character compares the terminating null too, so a longer symbol that
            // merely begins with `name` does not match.
            if (file.compare(nameAt, name.size() + 1, name.c_str(), name.size() + 1) != 0) {
                continue;
            }
            const unsigned sectionIndex = read16(file, at + 6);
            // Reserved indices, such as 0xFFF1 for absolute symbols, name no real section and
            // normally exceed the count.
            if (sectionIndex >= sections.size()) {
                throw std::runtime_error(name + " lies in no section of the file");
            }
            const ElfSection& holder = sections[sectionIndex];
            ElfSymbol symbol;
            // Takes the symbol's distance from its section's load address: address 0x4010 in a
            // section loaded at 0x4000 and stored at 0x3000 gives 0x3010.
            symbol.offset = holder.offset + (read64(file, at + 8) - holder.address);
            symbol.size = read64(file, at + 16);
            need(file, symbol.offset, symbol.size);
            return symbol;
        }
    }
    throw std::runtime_error("no symbol " + name + " in the file: is it stripped?");
}

ElfTableEntry findElfTableEntry(const std::string& file, const std::string& name)
{
    // The generated table and its data: (anonymous namespace)::kTable and kData.
    const ElfSymbol table = findElfSymbol(file, "_ZN12_GLOBAL__N_1L6kTableE");
    const ElfSymbol data = findElfSymbol(file, "_ZN12_GLOBAL__N_1L5kDataE");
    for (std::size_t at = table.offset; at + kEntrySize <= table.offset + table.size; at += kEntrySize) {
        if (file.compare(at, name.size() + 1, name.c_str(), name.size() + 1) != 0) {
            continue;
        }
        ElfTableEntry entry;
        // These are the places of the fields, not their values, so that a caller can overwrite
        // them. The name comes first, so it shares the entry's offset.
        entry.entry = at;
        entry.name = at;
        entry.kind = at + kNameSize;
        entry.offset = at + kNameSize + 8;
        entry.size = at + kNameSize + 16;
        entry.width = at + kNameSize + 24;
        entry.height = at + kNameSize + 28;
        // The stored offset counts from the start of kData, so that symbol's file offset is added.
        entry.bytes = data.offset + read64(file, entry.offset);
        need(file, entry.bytes, read64(file, entry.size));
        return entry;
    }
    throw std::runtime_error("the resource table has no entry " + name);
}

} // namespace robustness
