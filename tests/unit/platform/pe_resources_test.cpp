// The Windows program's reading of its own resource directory, on a small
// image built here: one bitmap, ID_B1, whose data and directory are damaged
// field by field. A damaged data entry is listed with its problem; a
// directory that leads outside itself is refused as a whole. The image is a
// buffer of exactly its size, so a read past it is caught by the sanitizers.

#include "platform/resources.h"
#include "platform/win32/pe_resources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using platform::win32::ListPeResources;
using platform::win32::PeResource;

// The whole image. Addresses below it are valid, so data at 0x300 can be at most 0x100 bytes long.
constexpr std::uint32_t kImageSize = 0x400;
constexpr std::uint32_t kDirectory = 0x100;  // where the directory lies
// The parts placed below end at 0x64, so the rest of the directory is zeros.
constexpr std::uint32_t kDirectorySize = 0x80;
// Offsets in the directory.
constexpr std::uint32_t kTypeDirectory = 0x18;
// Each directory here takes 0x18 bytes, a 16-byte header and one 8-byte entry, so the next one
// starts right behind it: 0x18, then 0x30, then the data entry at 0x48.
constexpr std::uint32_t kNameDirectory = 0x30;
constexpr std::uint32_t kDataEntry = 0x48;
// Right behind the 16 bytes of the data entry. The length and five characters take 12 bytes.
constexpr std::uint32_t kName = 0x58;

// An undamaged image from the start; a case overwrites single fields before calling list(). The
// directory's size is a member because it is passed to the reader beside the bytes, not stored in
// them.
struct Image {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(kImageSize);
    std::uint32_t directorySize = kDirectorySize;

    // Little-endian, keeping only the low 16 bits of the value. at() throws if a case gives an
    // offset outside the buffer, so a mistake in a test cannot write past it.
    void put16(std::uint32_t at, std::uint32_t value)
    {
        bytes.at(at) = static_cast<unsigned char>(value);
        bytes.at(at + 1) = static_cast<unsigned char>(value >> 8);
    }
    void put32(std::uint32_t at, std::uint32_t value)
    {
        put16(at, value & 0xFFFF);
        put16(at + 2, value >> 16);
    }
    // A directory of one entry.
    void directory(std::uint32_t at, bool named, std::uint32_t nameField, std::uint32_t target)
    {
        // The header counts named and numbered entries separately, at 12 and 14; exactly one of
        // the two is 1 here. The entry itself follows at 16.
        put16(kDirectory + at + 12, named ? 1 : 0);
        put16(kDirectory + at + 14, named ? 0 : 1);
        put32(kDirectory + at + 16, nameField);
        put32(kDirectory + at + 20, target);
    }

    // Builds the three levels, type, name and language, that lead to the data entry. Offsets
    // inside the directory count from its start, while the data's address counts from the start of
    // the image.
    Image()
    {
        // The high bit of a target says that it leads to another directory; without it the target
        // is a data entry.
        directory(0, false, 2, 0x80000000u | kTypeDirectory);                    // RT_BITMAP
        // In the name field the high bit says that the rest is the offset of a string, not a
        // number.
        directory(kTypeDirectory, true, 0x80000000u | kName, 0x80000000u | kNameDirectory);
        directory(kNameDirectory, false, 1033, kDataEntry);                      // one language
        put32(kDirectory + kDataEntry, 0x300);                                   // its data's address
        put32(kDirectory + kDataEntry + 4, 0x20);                                // and size
        // The length counts characters, not bytes, and no terminator follows.
        put16(kDirectory + kName, 5);
        const std::string name = "ID_B1";
        // Two bytes for each character, as the name is UTF-16.
        for (std::size_t i = 0; i < name.size(); ++i)
            put16(kDirectory + kName + 2 + 2 * static_cast<std::uint32_t>(i), static_cast<unsigned char>(name[i]));
    }

    std::vector<PeResource> list() const
    {
        return ListPeResources(bytes.data(), kImageSize, kDirectory, directorySize);
    }
};

TEST(PeResources, lists_each_resource_with_where_its_data_lies)
{
    const std::vector<PeResource> listed = Image().list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].type, platform::win32::kBitmapType);
    EXPECT_EQ(listed[0].name, "ID_B1");
    EXPECT_EQ(listed[0].language, 1033u);
    EXPECT_EQ(listed[0].rva, 0x300u);
    EXPECT_EQ(listed[0].size, 0x20u);
    EXPECT_EQ(listed[0].problem, "");
    // A directory of size 0 means there is none: the result is an empty list, not an exception,
    // even with no image to read.
    EXPECT_TRUE(ListPeResources(nullptr, kImageSize, 0, 0).empty()) << "an executable without resources";
}

// One damage to a fresh image and the full text expected from it. Both suites below use it.
struct Case {
    const char* name;
    std::function<void(Image&)> damage;
    const char* message;
};

// Found by GoogleTest through the argument's namespace, so that a failure shows the case's name.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class DamagedData : public ::testing::TestWithParam<Case> {};

TEST_P(DamagedData, is_listed_with_what_is_wrong_in_words)
{
    Image image;
    GetParam().damage(image);
    const std::vector<PeResource> listed = image.list();
    // Stops the test here if nothing was listed, as the next line reads the first element.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(platform::win32::DamagedText(listed[0]), GetParam().message);
}

// The limits are tried closely: address 0x400 is the first one outside, and 0x300 + 0x101 = 0x401
// ends one byte past the image.
INSTANTIATE_TEST_SUITE_P(
    Fields, DamagedData,
    ::testing::Values(
        Case{"AddressFarOutside", [](Image& i) { i.put32(kDirectory + kDataEntry, 0x7FFFFFF0u); },
             "The bitmap resource ID_B1 is damaged: its data's address, 0x7FFFFFF0, lies outside the executable"},
        Case{"AddressJustPastTheImage", [](Image& i) { i.put32(kDirectory + kDataEntry, kImageSize); },
             "The bitmap resource ID_B1 is damaged: its data's address, 0x400, lies outside the executable"},
        Case{"SizeHuge", [](Image& i) { i.put32(kDirectory + kDataEntry + 4, 0x7FFFFFFFu); },
             "The bitmap resource ID_B1 is damaged: its size, 2147483647 bytes, is larger than the executable"},
        Case{"SizeOneByteTooLarge", [](Image& i) { i.put32(kDirectory + kDataEntry + 4, 0x101); },
             "The bitmap resource ID_B1 is damaged: its size, 257 bytes, runs past the end of the executable"},
        Case{"AnRcdataResource",
             [](Image& i) {
                 // Replaces the type's number in the root directory's entry, which changes how the
                 // message names the resource.
                 i.put32(kDirectory + 16, 10);
                 // Added to 0x300 in 32 bits this wraps round to 0x2FF, which would seem to lie
                 // inside the image.
                 i.put32(kDirectory + kDataEntry + 4, 0xFFFFFFFFu);
             },
             "The RCDATA resource ID_B1 is damaged: its size, 4294967295 bytes, is larger than the executable"},
        Case{"AnIconImage",
             [](Image& i) {
                 i.put32(kDirectory + 16, 3);
                 // As a signed number this would be negative, and so seem to lie below the image's
                 // end.
                 i.put32(kDirectory + kDataEntry, 0x80000000u);
             },
             "The icon image resource ID_B1 is damaged: its data's address, 0x80000000, lies outside the "
             "executable"},
        Case{"AResourceOfAnotherType",
             [](Image& i) {
                 // A type the message has no word for, so it is given by number.
                 i.put32(kDirectory + 16, 24);
                 i.put32(kDirectory + kDataEntry, 0x80000000u);
             },
             "The resource ID_B1 of type #24 is damaged: its data's address, 0x80000000, lies outside the "
             "executable"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

class DamagedDirectory : public ::testing::TestWithParam<Case> {};

TEST_P(DamagedDirectory, is_refused_saying_where_it_leads)
{
    Image image;
    GetParam().damage(image);
    try {
        image.list();
        // Reached only if list() returned, so a damaged directory that is accepted fails the test.
        ADD_FAILURE() << "listed";
    } catch (const platform::DamagedResource& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

// Sizes and offsets are checked where they are used. A directory of 0x400 bytes at 0x100 would end
// at 0x500. A name of 0x100 characters needs 0x200 bytes from 0x5A, just behind its length. A data
// entry at 0x7C has its address inside the directory but its size at 0x80, the first offset
// outside, and that is the one reported. Clearing the high bit of the root's target turns the
// type's directory into data.
INSTANTIATE_TEST_SUITE_P(
    Fields, DamagedDirectory,
    ::testing::Values(
        Case{"LargerThanTheImage", [](Image& i) { i.directorySize = kImageSize; },
             "The executable's resource directory is damaged: it lies outside the executable (0x400 bytes at "
             "0x100)"},
        // The second of 65535 entries is the next directory's header.
        Case{"EveryEntryCounted", [](Image& i) { i.put16(kDirectory + 14, 0xFFFF); },
             "The executable's resource directory is damaged: a resource's data stands where a directory "
             "belongs"},
        Case{"NameOutside", [](Image& i) { i.put32(kDirectory + kTypeDirectory + 16, 0xFFFFFFFFu); },
             "The executable's resource directory is damaged: a part of it at 0x7FFFFFFF lies outside it (0x80 "
             "bytes)"},
        Case{"NameLongerThanTheDirectory", [](Image& i) { i.put16(kDirectory + kName, 0x100); },
             "The executable's resource directory is damaged: a part of it at 0x5A lies outside it (0x80 "
             "bytes)"},
        Case{"DataEntryOutside", [](Image& i) { i.put32(kDirectory + kNameDirectory + 20, 0x7C); },
             "The executable's resource directory is damaged: a part of it at 0x80 lies outside it (0x80 "
             "bytes)"},
        Case{"TypeWithoutADirectory", [](Image& i) { i.put32(kDirectory + 20, kTypeDirectory); },
             "The executable's resource directory is damaged: a resource's data stands where a directory "
             "belongs"},
        Case{"DirectoryWhereTheDataBelongs",
             [](Image& i) { i.put32(kDirectory + kNameDirectory + 20, 0x80000000u | kNameDirectory); },
             "The executable's resource directory is damaged: the resource ID_B1 has a directory where its data "
             "belongs"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
