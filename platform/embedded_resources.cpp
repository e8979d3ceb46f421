/*
 * Holds the one resource table registered for the program and looks up its entries by name and
 * kind. Registering stores the pointers and lengths and raises a generation number. The next
 * lookup or check sees the new number, puts every entry through ProblemOf and keeps the verdicts.
 * Lookups pass over entries with a problem, so the byte copying further down relies on those
 * verdicts and tests no bounds itself. The table and its data are not copied, and must stay in
 * place as long as lookups are made.
 */
#include "platform/embedded_resources.h"

#include "platform/resources.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Set before main() by the generated table: only constants here, so that
// nothing constructed later undoes the registration.
struct Registered {
    const EmbeddedResource* table = nullptr;
    std::size_t count = 0;
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;
    // Zero matches the starting value of checkedGeneration, so before any registration the list of
    // problems is simply empty.
    unsigned generation = 0;
};
Registered registered;

using Kind = EmbeddedResource::Kind;

bool KnownKind(Kind kind)
{
    return kind == Kind::RcData || kind == Kind::Bitmap || kind == Kind::Icon;
}

const char* KindWord(Kind kind)
{
    switch (kind) {
    case Kind::RcData: return "RCDATA";
    case Kind::Bitmap: return "bitmap";
    case Kind::Icon: return "icon";
    }
    return "";
}

bool NameEnded(const EmbeddedResource& entry)
{
    // The search stops at the size of the array, so a name without a terminator is not read past
    // its end.
    return std::memchr(entry.name, '\0', kEmbeddedNameSize) != nullptr;
}

// What is wrong with entry `index`, in words; "" when nothing is.
std::string ProblemOf(const Registered& r, std::size_t index)
{
    const EmbeddedResource& entry = r.table[index];
    const std::string entryDamaged = "Entry " + std::to_string(index + 1) + " of the resource table is damaged: ";
    // The name comes first because the later messages build a string from it, which needs the
    // terminator.
    if (!NameEnded(entry))
        return entryDamaged + "its name does not end within its " + std::to_string(kEmbeddedNameSize) + " bytes";
    if (entry.name[0] == '\0')
        return entryDamaged + "its name is empty";
    const std::string name = entry.name;
    if (!KnownKind(entry.kind)) {
        return "The resource " + name + " is damaged: its kind, " +
               std::to_string(static_cast<std::uint32_t>(entry.kind)) + ", is none of RCDATA, BITMAP and ICON";
    }
    const std::string damaged = std::string("The ") + KindWord(entry.kind) + " resource " + name + " is damaged: ";
    // An offset equal to dataSize passes and leaves room for an empty entry alone. A larger one
    // would make the unsigned subtraction for `room` wrap round.
    if (entry.offset > r.dataSize) {
        return damaged + "its data's place, " + std::to_string(entry.offset) +
               " bytes in, lies outside the resource data of the executable (" + std::to_string(r.dataSize) +
               " bytes)";
    }
    // Its bytes end where the next entry's begin, or with the data.
    std::size_t end = r.dataSize;
    // The entries need not be in order of offset. With offsets 0, 100 and 40 in 160 bytes, the
    // entry at 40 ends at 100 and has room for 60. Entries that share an offset do not limit each
    // other.
    for (std::size_t i = 0; i < r.count; ++i) {
        const std::size_t next = r.table[i].offset;
        if (next > entry.offset && next < end)
            end = next;
    }
    const std::size_t room = end - entry.offset;
    if (entry.size > room) {
        return damaged + "its size, " + std::to_string(entry.size) + " bytes, is larger than the executable holds for it (" +
               std::to_string(room) + " bytes)";
    }
    if (entry.kind == Kind::RcData)
        return "";
    const std::string claim =
        "it claims " + std::to_string(entry.width) + " x " + std::to_string(entry.height) + " pixels";
    // This has to precede the multiplication: a negative side would turn into a huge unsigned
    // number. At the limit, 4 x 16384 x 16384 is 1073741824, which fits 32 bits.
    if (entry.width < 1 || entry.height < 1 || entry.width > kLargestEmbeddedSide ||
        entry.height > kLargestEmbeddedSide) {
        return damaged + claim + " (each side must be 1 to " + std::to_string(kLargestEmbeddedSide) + ")";
    }
    const std::size_t pictureSize = std::size_t{4} * static_cast<std::size_t>(entry.width) *
                                    static_cast<std::size_t>(entry.height);
    if (pictureSize != entry.size) {
        return damaged + claim + " (" + std::to_string(pictureSize) + " bytes) and holds " +
               std::to_string(entry.size) + " bytes";
    }
    return "";
}

// Each entry's problem, "" for a sound one: worked out once per table.
const std::vector<std::string>& Problems()
{
    static unsigned checkedGeneration = 0;
    static std::vector<std::string> problems;
    // The generation is compared and not the table's address, so a table registered again at the
    // same address is checked again.
    if (checkedGeneration != registered.generation) {
        problems.clear();
        for (std::size_t i = 0; i < registered.count; ++i)
            problems.push_back(ProblemOf(registered, i));
        checkedGeneration = registered.generation;
    }
    return problems;
}

// Resource names are compared without regard to case, as Windows does.
bool SameName(const std::string& a, const char* b)
{
    // This reads `b` up to its terminator, so the caller must know that it has one.
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        // toupper is undefined for negative values, which a plain char above 127 may have.
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    // Both must end together: "CARD" does not match "CARDS".
    return i == a.size() && !b[i];
}

// The first sound entry of that name and kind, or null.
const EmbeddedResource* FindSound(const std::string& name, Kind kind)
{
    const std::vector<std::string>& problems = Problems();
    for (std::size_t i = 0; i < registered.count; ++i) {
        const EmbeddedResource& entry = registered.table[i];
        // The verdict is tested before SameName, which must not run on a name that has no end.
        if (problems[i].empty() && entry.kind == kind && SameName(name, entry.name))
            return &entry;
    }
    return nullptr;
}

}  // namespace

void RegisterEmbeddedResources(const EmbeddedResource* table, std::size_t count, const unsigned char* data,
                               std::size_t dataSize)
{
    registered.table = table;
    // A null table counts as empty and null data as zero bytes long, whatever lengths came with
    // them.
    registered.count = table ? count : 0;
    registered.data = data;
    registered.dataSize = data ? dataSize : 0;
    ++registered.generation;
}

void CheckEmbeddedTable()
{
    for (const std::string& problem : Problems()) {
        if (!problem.empty())
            throw DamagedResource(problem);
    }
}

bool EmbeddedBytes(const std::string& name, std::string& bytes)
{
    const EmbeddedResource* found = FindSound(name, Kind::RcData);
    if (!found)
        return false;
    bytes.assign(reinterpret_cast<const char*>(registered.data + found->offset), found->size);
    return true;
}

bool EmbeddedPicture(const std::string& name, EmbeddedResource::Kind kind, Pixels& pixels)
{
    // Width and height are not checked for RcData entries, so none may be read as a picture.
    if (kind == Kind::RcData)
        return false;
    const EmbeddedResource* found = FindSound(name, kind);
    if (!found)
        return false;
    Pixels picture(found->width, found->height);
    const unsigned char* bytes = registered.data + found->offset;
    // Putting the pixel together byte by byte gives the same value on any byte order and needs no
    // alignment: 33 22 11 00 in hexadecimal becomes 0x00112233.
    for (std::uint32_t& pixel : picture.data) {
        pixel = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
        bytes += 4;
    }
    pixels = std::move(picture);
    return true;
}

}  // namespace platform
