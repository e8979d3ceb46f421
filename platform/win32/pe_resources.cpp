/*
 * Flattens the three-level resource tree of an executable image, type then name then language,
 * into one list with an element for each leaf. ListPeResources builds a DirectoryReader, whose
 * constructor checks the directory's place in the image before list() walks it by nested
 * callbacks. Damage to the tree itself throws and yields no list, while a leaf whose data lies
 * badly is still listed, with the reason in its problem field. DamagedText later turns such an
 * element into a sentence.
 */
#include "platform/win32/pe_resources.h"

#include "platform/resources.h"

#include <cstdio>

namespace platform {
namespace win32 {

namespace {

// More than any executable carries; a damaged directory whose entries all
// lead to one large directory would otherwise list billions.
constexpr std::size_t kMostResources = 65536;

std::string Hex(std::uint32_t value)
{
    // The longest result, 0xFFFFFFFF, takes 11 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

// Two checks together keep reads inside the image: the constructor places the directory within the
// image, and at() places each field within the directory. The reader borrows the image bytes,
// which must outlive it.
class DirectoryReader {
public:
    DirectoryReader(const unsigned char* image, std::uint32_t imageSize, std::uint32_t rva, std::uint32_t size)
        : image_(image), imageSize_(imageSize), rva_(rva), size_(size)
    {
        // Subtracting instead of adding avoids wraparound: 0xFFFFFFF0 + 0x20 would come to 0x10 in
        // 32 bits and pass.
        if (rva_ > imageSize_ || size_ > imageSize_ - rva_)
            fail("it lies outside the executable (" + Hex(size_) + " bytes at " + Hex(rva_) + ")");
    }

    std::vector<PeResource> list()
    {
        std::vector<PeResource> resources;
        const std::uint32_t types = 0;
        forEachEntry(types, [&](std::uint32_t typeField, std::uint32_t typeTarget) {
            // Filled level by level and copied at each leaf, so the languages of one name share
            // its type and name fields.
            PeResource resource;
            resource.typeName = nameOf(typeField);
            resource.type = (typeField & 0x80000000u) ? 0 : typeField;
            forEachEntry(subdirectory(typeTarget), [&](std::uint32_t nameField, std::uint32_t nameTarget) {
                resource.name = nameOf(nameField);
                forEachEntry(subdirectory(nameTarget), [&](std::uint32_t languageField, std::uint32_t dataEntry) {
                    if (dataEntry & 0x80000000u)
                        fail("the resource " + resource.name + " has a directory where its data belongs");
                    // Tested before the push, so exactly kMostResources are accepted and the next
                    // one throws.
                    if (resources.size() == kMostResources)
                        fail("it lists more than " + std::to_string(kMostResources) + " resources");
                    resource.language = languageField & 0xFFFFu;
                    resource.rva = read32(dataEntry);
                    resource.size = read32(dataEntry + 4);
                    // Recorded, not thrown, so that one bad entry doesn't hide the rest.
                    resource.problem = placeProblem(resource.rva, resource.size);
                    resources.push_back(resource);
                });
            });
        });
        return resources;
    }

private:
    [[noreturn]] static void fail(const std::string& what)
    {
        throw DamagedResource("The executable's resource directory is damaged: " + what);
    }

    // `offset` bytes into the directory: a field of `bytes` that must lie in it.
    const unsigned char* at(std::uint32_t offset, std::uint32_t bytes) const
    {
        if (offset > size_ || bytes > size_ - offset)
            fail("a part of it at " + Hex(offset) + " lies outside it (" + Hex(size_) + " bytes)");
        return image_ + rva_ + offset;
    }

    std::uint32_t read16(std::uint32_t offset) const
    {
        const unsigned char* p = at(offset, 2);
        return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
    }

    std::uint32_t read32(std::uint32_t offset) const
    {
        return read16(offset) | read16(offset + 2) << 16;
    }

    // The top bit marks a directory and the other 31 are its offset: 0x80000018 leads to 0x18.
    // Insisting on the bit here, and on its absence at the leaves, fixes the depth at three, so a
    // directory that points back to itself can't cause endless descent.
    static std::uint32_t subdirectory(std::uint32_t target)
    {
        if (!(target & 0x80000000u))
            fail("a resource's data stands where a directory belongs");
        return target & 0x7FFFFFFFu;
    }

    // Calls visit(nameField, target) for each entry of the directory at `offset`.
    template <class Visit>
    void forEachEntry(std::uint32_t offset, Visit visit) const
    {
        // Named and numbered entries are counted separately but stored in one run after the
        // 16-byte header. Counts of 1 and 2 give three entries, at 16, 24 and 32 from the
        // directory's start.
        const std::uint32_t count = read16(offset + 12) + read16(offset + 14);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t entry = offset + 16 + 8 * i;
            visit(read32(entry), read32(entry + 4));
        }
    }

    // A counted UTF-16 string, as ASCII ('?' for what is not); "#N" for a number.
    std::string nameOf(std::uint32_t field) const
    {
        if (!(field & 0x80000000u))
            return "#" + std::to_string(field);
        const std::uint32_t offset = field & 0x7FFFFFFFu;
        const std::uint32_t length = read16(offset);
        // Called only for its check: a length that runs past the directory fails before any
        // character is read.
        at(offset + 2, 2 * length);
        std::string name;
        for (std::uint32_t i = 0; i < length; ++i) {
            const std::uint32_t c = read16(offset + 2 + 2 * i);
            name += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
        }
        return name;
    }

    // The order matters: the first test keeps the last subtraction from wrapping. In an image of
    // 0x1000 bytes, data at 0xF00 has 0x100 left, so a size of 0x200 runs past the end.
    std::string placeProblem(std::uint32_t rva, std::uint32_t size) const
    {
        if (rva >= imageSize_)
            return "its data's address, " + Hex(rva) + ", lies outside the executable";
        if (size > imageSize_)
            return "its size, " + std::to_string(size) + " bytes, is larger than the executable";
        if (size > imageSize_ - rva)
            return "its size, " + std::to_string(size) + " bytes, runs past the end of the executable";
        return "";
    }

    const unsigned char* image_;
    std::uint32_t imageSize_;
    std::uint32_t rva_;
    std::uint32_t size_;
};

}  // namespace

std::vector<PeResource> ListPeResources(const unsigned char* image, std::uint32_t imageSize, std::uint32_t directoryRva,
                                        std::uint32_t directorySize)
{
    // Both must be zero; if only one is, the reader checks the directory as usual.
    if (directoryRva == 0 && directorySize == 0)
        return {};  // an executable without resources
    return DirectoryReader(image, imageSize, directoryRva, directorySize).list();
}

// Meant for a resource with a problem; with an empty one the sentence would stop after the colon.
std::string DamagedText(const PeResource& resource)
{
    std::string what;
    switch (resource.type) {
    case kBitmapType: what = "The bitmap resource " + resource.name; break;
    case kIconImageType: what = "The icon image resource " + resource.name; break;
    case kRcdataType: what = "The RCDATA resource " + resource.name; break;
    case kIconGroupType: what = "The icon resource " + resource.name; break;
    default: what = "The resource " + resource.name + " of type " + resource.typeName; break;
    }
    return what + " is damaged: " + resource.problem;
}

}  // namespace win32
}  // namespace platform
