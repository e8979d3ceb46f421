// The native program's resource table, damaged field by field as a file
// can be: each damaged entry is named with what is wrong with it and found
// by nothing, while the sound entries around it still are. The table's
// data is a buffer of exactly its size, so a read past it is caught by the
// sanitizers.

#include "platform/embedded_resources.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using platform::EmbeddedResource;
using Kind = EmbeddedResource::Kind;

EmbeddedResource Entry(const char* name, Kind kind, std::size_t offset, std::size_t size, int width = 0,
                       int height = 0)
{
    // The braces zero the whole entry, and strncpy leaves the last byte of the name alone, so even
    // a name that is too long would be cut and still end in a zero.
    EmbeddedResource entry{};
    std::strncpy(entry.name, name, sizeof entry.name - 1);
    entry.kind = kind;
    entry.offset = offset;
    entry.size = size;
    entry.width = width;
    entry.height = height;
    return entry;
}

// LAYOUT, 5 bytes; PICTURE, 2 x 1 pixels; ICON, 1 x 1: 17 bytes of data.
struct Table {
    // The entries follow each other without a gap: bytes 0 to 4, 5 to 12 and 13 to 16. The room an
    // entry has ends where the next one starts, or with the data for the last, which is where the
    // 5, 8 and 4 bytes in the messages below come from.
    std::vector<EmbeddedResource> entries{
        Entry("LAYOUT", Kind::RcData, 0, 5),
        Entry("PICTURE", Kind::Bitmap, 5, 8, 2, 1),
        Entry("ICON", Kind::Icon, 13, 4, 1, 1),
    };
    // Each pixel is four bytes with the lowest first, so 33 22 11 00 is read as 0x00112233 and the
    // icon's 01 02 03 80 as 0x80030201.
    std::vector<unsigned char> data{'h', 'e', 'l', 'l', 'o',
                                    0x33, 0x22, 0x11, 0x00, 0xC0, 0xB0, 0xA0, 0x00,
                                    0x01, 0x02, 0x03, 0x80};

    // Passes pointers into the two vectors, which stay valid only while this Table lives and
    // neither vector is resized.
    void Register() const
    {
        platform::RegisterEmbeddedResources(entries.data(), entries.size(), data.data(), data.size());
    }
};

// Turns the outcome of the check into text that can be compared, with an empty string for a table
// that passes. Another type of exception is not caught and fails the test.
std::string Problem()
{
    try {
        platform::CheckEmbeddedTable();
    } catch (const platform::DamagedResource& e) {
        return e.what();
    }
    return "";
}

class EmbeddedTable : public ::testing::Test {
protected:
    // The registration outlives a test, while the Table is a local of the test body and already
    // gone when the fixture is destroyed. Registering an empty table leaves no pointers to it
    // behind for the next test.
    ~EmbeddedTable() override { platform::RegisterEmbeddedResources(nullptr, 0, nullptr, 0); }
};

TEST_F(EmbeddedTable, a_sound_table_is_read_as_it_stands)
{
    Table table;
    table.Register();
    EXPECT_EQ(Problem(), "");
    std::string bytes;
    ASSERT_TRUE(platform::EmbeddedBytes("layout", bytes)) << "names in any case, as on Windows";
    EXPECT_EQ(bytes, "hello");
    platform::Pixels pixels;
    ASSERT_TRUE(platform::EmbeddedPicture("PICTURE", Kind::Bitmap, pixels));
    ASSERT_EQ(pixels.width, 2);
    ASSERT_EQ(pixels.height, 1);
    EXPECT_EQ(pixels.data, (std::vector<std::uint32_t>{0x00112233u, 0x00A0B0C0u}));
    ASSERT_TRUE(platform::EmbeddedPicture("ICON", Kind::Icon, pixels));
    EXPECT_EQ(pixels.data, std::vector<std::uint32_t>{0x80030201u});
    EXPECT_FALSE(platform::EmbeddedPicture("ICON", Kind::Bitmap, pixels)) << "an icon is no bitmap";
    EXPECT_FALSE(platform::EmbeddedBytes("MISSING", bytes));
}

struct DamageCase {
    const char* name;
    // Changes the table before it is registered; the lambdas below touch one entry each.
    std::function<void(Table&)> damage;
    const char* message;
    const char* damagedName;  // found by nothing once damaged (by its name as it was)
};

void PrintTo(const DamageCase& c, std::ostream* out)
{
    *out << c.name;
}

// EmbeddedTable already brings in ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add that base a second time.
class DamagedEntry : public EmbeddedTable, public ::testing::WithParamInterface<DamageCase> {};

// Found, or not, whatever its kind.
bool Found(const std::string& name)
{
    std::string bytes;
    platform::Pixels pixels;
    // Asks in all three ways, because a lookup for the wrong kind just says no. An icon turned
    // into a bitmap therefore cannot go unnoticed by being found under its new kind.
    return platform::EmbeddedBytes(name, bytes) || platform::EmbeddedPicture(name, Kind::Bitmap, pixels) ||
           platform::EmbeddedPicture(name, Kind::Icon, pixels);
}

TEST_P(DamagedEntry, is_named_with_what_is_wrong_and_found_by_nothing)
{
    Table table;
    GetParam().damage(table);
    table.Register();
    EXPECT_EQ(Problem(), GetParam().message);
    for (const char* name : {"LAYOUT", "PICTURE", "ICON"}) {
        // The two other names must still be found. The std::string makes this a comparison of text
        // and not of pointers, and the damaged entry is asked for by its old name even when its
        // name is what was damaged.
        EXPECT_EQ(Found(name), std::string(name) != GetParam().damagedName) << name;
    }
}

// The message expected below spells this value as 18446744073709551615, the largest of a 64-bit
// size_t.
constexpr std::size_t kLargest = std::numeric_limits<std::size_t>::max();

// Where a change breaks several rules, the message shows which check comes first. An icon of 8
// bytes exceeds both its room and its 1 x 1 pixels, and the room is reported; a width of 65536
// would also need 262144 bytes, and the limit on the sides is reported.
INSTANTIATE_TEST_SUITE_P(
    Fields, DamagedEntry,
    ::testing::Values(
        DamageCase{"LayoutOneByteTooLong", [](Table& t) { t.entries[0].size = 6; },
                   "The RCDATA resource LAYOUT is damaged: its size, 6 bytes, is larger than the executable holds "
                   "for it (5 bytes)",
                   "LAYOUT"},
        DamageCase{"LayoutOfTheLargestSize", [](Table& t) { t.entries[0].size = kLargest; },
                   "The RCDATA resource LAYOUT is damaged: its size, 18446744073709551615 bytes, is larger than the "
                   "executable holds for it (5 bytes)",
                   "LAYOUT"},
        DamageCase{"LayoutPlacedOutside", [](Table& t) { t.entries[0].offset = 1000; },
                   "The RCDATA resource LAYOUT is damaged: its data's place, 1000 bytes in, lies outside the "
                   "resource data of the executable (17 bytes)",
                   "LAYOUT"},
        DamageCase{"IconLongerThanTheData", [](Table& t) { t.entries[2].size = 8; },
                   "The icon resource ICON is damaged: its size, 8 bytes, is larger than the executable holds for "
                   "it (4 bytes)",
                   "ICON"},
        DamageCase{"PictureWidthDoubled", [](Table& t) { t.entries[1].width = 4; },
                   "The bitmap resource PICTURE is damaged: it claims 4 x 1 pixels (16 bytes) and holds 8 bytes",
                   "PICTURE"},
        DamageCase{"PictureCutToOnePixel", [](Table& t) { t.entries[1].size = 4; },
                   "The bitmap resource PICTURE is damaged: it claims 2 x 1 pixels (8 bytes) and holds 4 bytes",
                   "PICTURE"},
        DamageCase{"PictureOfAgreeingHugeSides",
                   [](Table& t) {
                       // 1000 x 1000 pixels of 4 bytes are exactly 4000000, so the three fields
                       // agree with each other and only the comparison with the 8 bytes really
                       // there can reject them.
                       t.entries[1].width = 1000;
                       t.entries[1].height = 1000;
                       t.entries[1].size = 4000000;
                   },
                   "The bitmap resource PICTURE is damaged: its size, 4000000 bytes, is larger than the executable "
                   "holds for it (8 bytes)",
                   "PICTURE"},
        DamageCase{"PictureHeightZero", [](Table& t) { t.entries[1].height = 0; },
                   "The bitmap resource PICTURE is damaged: it claims 2 x 0 pixels (each side must be 1 to 16384)",
                   "PICTURE"},
        DamageCase{"IconWidth65536", [](Table& t) { t.entries[2].width = 65536; },
                   "The icon resource ICON is damaged: it claims 65536 x 1 pixels (each side must be 1 to 16384)",
                   "ICON"},
        DamageCase{"IconHeightMostNegative", [](Table& t) { t.entries[2].height = std::numeric_limits<int>::min(); },
                   "The icon resource ICON is damaged: it claims 1 x -2147483648 pixels (each side must be 1 to "
                   "16384)",
                   "ICON"},
        DamageCase{"LayoutOfAnUnknownKind", [](Table& t) { t.entries[0].kind = static_cast<Kind>(7); },
                   "The resource LAYOUT is damaged: its kind, 7, is none of RCDATA, BITMAP and ICON", "LAYOUT"},
        DamageCase{"IconMadeABitmapOfNoSize",
                   [](Table& t) {
                       // The message speaks of a bitmap, the kind as it now stands, and of the
                       // zero side rather than of 0 bytes claimed against 4 held.
                       t.entries[2].kind = Kind::Bitmap;
                       t.entries[2].width = 0;
                   },
                   "The bitmap resource ICON is damaged: it claims 0 x 1 pixels (each side must be 1 to 16384)",
                   "ICON"},
        DamageCase{"PictureNameWithoutItsEnd",
                   [](Table& t) { std::memset(t.entries[1].name, 'A', sizeof t.entries[1].name); },
                   "Entry 2 of the resource table is damaged: its name does not end within its 32 bytes", "PICTURE"},
        DamageCase{"IconNameEmpty", [](Table& t) { t.entries[2].name[0] = '\0'; },
                   "Entry 3 of the resource table is damaged: its name is empty", "ICON"}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

TEST_F(EmbeddedTable, a_table_registered_later_is_checked_anew)
{
    Table damaged;
    damaged.entries[0].size = 6;
    damaged.Register();
    // Running the check here matters: a result remembered for the damaged table must not be given
    // again for the sound one registered next.
    EXPECT_NE(Problem(), "");
    Table sound;
    sound.Register();
    EXPECT_EQ(Problem(), "");
    EXPECT_TRUE(Found("LAYOUT"));
}

}  // namespace
