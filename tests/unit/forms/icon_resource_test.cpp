// Icons as the executable carries them: the icon image decoder, the check
// of an icon's directory and the images it lists, and the start-up check
// that reports a damaged icon and leaves it out of every window.

#include "forms/bitmap_file.h"
#include "support/offscreen_app.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace {

// Low byte first, as a Windows icon stores its numbers: 0x1234 goes out as 34 12. The masks
// silently drop whatever lies above the sixteenth bit.
void Put16(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// The low half goes first, so all four bytes come out little-endian: 40 becomes 28 00 00 00 in
// hex.
void Put32(std::string& out, std::uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// A 2 x 2 icon image at 24 bits per pixel: red, green on the top row, blue,
// white below; the mask leaves the top-right pixel out.
std::string IconImage()
{
    std::string out;
    // The info header's own size: 16 bytes of fields are written singly and the loop adds 6 x 4 =
    // 24 zero bytes, which makes the 40. Damage cases below change fields by offset, the height at
    // 8 and the bits per pixel at 14, so this order has to stay.
    Put32(out, 40);
    Put32(out, 2);
    Put32(out, 4);  // twice the height: colours, then the mask
    Put16(out, 1);
    Put16(out, 24);
    for (int i = 0; i < 6; ++i)
        Put32(out, 0);
    // Colour rows, bottom row first, each padded to 4 bytes.
    out += std::string("\xFF\x00\x00" "\xFF\xFF\xFF" "\x00\x00", 8);  // blue, white
    // The explicit length keeps the zero bytes, at which a plain literal would end. A pixel is
    // stored blue, green, red, so 00 00 FF is red; two pixels take 6 bytes and two zeros fill the
    // row to 8.
    out += std::string("\x00\x00\xFF" "\x00\xFF\x00" "\x00\x00", 8);  // red, green
    // Mask rows, bottom row first, each 4 bytes: 1 leaves the pixel out.
    out += std::string("\x00\x00\x00\x00", 4);
    // The leftmost pixel is the highest bit, so 0x40 marks the second pixel of this row, the top
    // one. The whole image has 40 + 16 + 8 = 64 bytes; cutting it to 60 removes exactly this row.
    out += std::string("\x40\x00\x00\x00", 4);
    return out;
}

// An icon's directory listing images of the given ids.
std::string Directory(std::initializer_list<unsigned> ids)
{
    std::string out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(ids.size()));
    for (unsigned id : ids) {
        // An entry takes 4 + 2 + 2 + 4 + 2 = 14 bytes after the header's 6: two images make 34
        // bytes, three would need 48.
        out += std::string("\x02\x02\x00\x00", 4);
        Put16(out, 1);
        Put16(out, 24);
        Put32(out, static_cast<std::uint32_t>(IconImage().size()));
        Put16(out, id);
    }
    return out;
}

TEST(IconImage, keeps_its_colours_and_leaves_out_what_its_mask_says)
{
    const platform::Pixels icon = forms::DecodeIconImage(IconImage());
    ASSERT_EQ(icon.width, 2);
    ASSERT_EQ(icon.height, 2);
    EXPECT_EQ(icon.at(0, 0), 0xFFFF0000u);
    // The green stays in the colour bytes; the mask shows only in the alpha.
    EXPECT_EQ(icon.at(1, 0), 0x0000FF00u) << "left out: alpha 0";
    EXPECT_EQ(icon.at(0, 1), 0xFF0000FFu);
    EXPECT_EQ(icon.at(1, 1), 0xFFFFFFFFu);
}

struct DamagedIcon {
    // Becomes the test's name as it stands, so it must be unique and free of spaces.
    const char* name;
    // Edits the test's own copies in place, so no case sees the damage of another.
    std::function<void(std::string& directory, std::map<unsigned, std::string>& images)> damage;
    const char* message;
};

// googletest calls this to print a parameter; without it a failure would show the struct's raw
// bytes.
void PrintTo(const DamagedIcon& c, std::ostream* out)
{
    *out << c.name;
}

class IconCheck : public ::testing::TestWithParam<DamagedIcon> {};

TEST_P(IconCheck, says_what_is_wrong_with_the_directory_or_an_image)
{
    std::string directory = Directory({1, 2});
    std::map<unsigned, std::string> images{{1, IconImage()}, {2, IconImage()}};
    // Captures the map by reference, so the same function sees an image erased or cut later. A
    // null result tells the check that the id is not carried.
    auto find = [&images](unsigned id) -> const std::string* {
        auto it = images.find(id);
        return it == images.end() ? nullptr : &it->second;
    };
    // The undamaged pair has to pass first; otherwise the error below could come from something
    // other than the damage.
    EXPECT_NO_THROW(forms::CheckIconGroup(directory, find));
    GetParam().damage(directory, images);
    try {
        forms::CheckIconGroup(directory, find);
        ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message, GetParam().message);
    }
}

// Single characters are set at the low byte of a little-endian field: d[2] is the directory's
// type, d[4] its image count. Raising the count to 3 adds no entry, hence 48 bytes needed and 34
// present.
INSTANTIATE_TEST_SUITE_P(
    Cases, IconCheck,
    ::testing::Values(
        DamagedIcon{"DirectoryCutShort", [](std::string& d, auto&) { d.resize(5); },
                    "its directory is too short (5 bytes; its header alone has 6)"},
        DamagedIcon{"DirectoryOfACursor", [](std::string& d, auto&) { d[2] = 2; },
                    "its directory is not an icon's (its header says 0 and 2 where an icon's says 0 and 1)"},
        DamagedIcon{"NoImages", [](std::string& d, auto&) { d[4] = 0; }, "its directory lists no images"},
        DamagedIcon{"MoreImagesThanEntries", [](std::string& d, auto&) { d[4] = 3; },
                    "its directory lists 3 images, whose entries need 48 bytes, and has 34"},
        DamagedIcon{"SecondImageMissing", [](auto&, std::map<unsigned, std::string>& i) { i.erase(2); },
                    "its directory lists the image #2, which the executable does not carry"},
        DamagedIcon{"ImageEmpty", [](auto&, std::map<unsigned, std::string>& i) { i[1].clear(); },
                    "its image #1: Invalid bitmap: icon image too short (0 bytes; the info header alone has 40)"},
        DamagedIcon{"ImageWithoutItsLastMaskRow", [](auto&, std::map<unsigned, std::string>& i) { i[2].resize(60); },
                    "its image #2: Invalid bitmap: icon mask truncated: 2 x 2 needs 8 bytes, 4 present"},
        DamagedIcon{"ImageOfOddHeight", [](auto&, std::map<unsigned, std::string>& i) { i[1][8] = 3; },
                    "its image #1: Invalid bitmap: icon image height 3 is not twice the height of a picture "
                    "(colours and mask)"},
        DamagedIcon{"ImageAtZeroBitsPerPixel", [](auto&, std::map<unsigned, std::string>& i) { i[1][14] = 0; },
                    "its image #1: Invalid bitmap: unsupported bit depth 0 (1, 4, 8, 24 or 32 bits per pixel)"},
        DamagedIcon{"ImageIsAPng", [](auto&, std::map<unsigned, std::string>& i) { i[1] = "\x89PNG\r\n\x1A\n"; },
                    "its image #1: Invalid bitmap: a PNG icon image, which this program does not read"}),
    [](const ::testing::TestParamInfo<DamagedIcon>& info) { return info.param.name; });

// The start-up check: Initialize.
class ResourceCheck : public OffscreenAppTest {};

TEST_F(ResourceCheck, reports_a_damaged_icon_and_leaves_it_out)
{
    screen.addIconGroup("MAINICON", Directory({1}));
    screen.addIconImage("#1", IconImage());
    EXPECT_NO_THROW(App().Initialize());
    EXPECT_TRUE(screen.iconsLeftOut.empty());

    // Image 7 is never added, while MAINICON stays intact, so the second run must tell the two
    // icons apart.
    screen.addIconGroup("OTHER", Directory({7}));
    try {
        App().Initialize();
        ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message, "The icon resource OTHER is damaged: its directory lists the image #7, which the "
                             "executable does not carry");
    }
    EXPECT_EQ(screen.iconsLeftOut, std::vector<std::string>{"OTHER"});
}

TEST_F(ResourceCheck, gives_the_message_of_a_misplaced_resource_as_it_is_and_still_leaves_out_a_damaged_icon)
{
    screen.misplacedResource = "The bitmap resource ID_B1 is damaged: its size, 2147483647 bytes, is larger than "
                               "the executable";
    // An empty directory is damage of its own. Two faults now compete: the message must be that of
    // the misplaced resource, yet the icon still has to be left out.
    screen.addIconGroup("MAINICON", Directory({}));
    // Reading these bytes as a bitmap would raise a different message, and the comparison below
    // would fail.
    screen.addBitmapBytes("ID_B1", "not a bitmap, and not to be read");
    try {
        App().Initialize();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, screen.misplacedResource);
    }
    EXPECT_EQ(screen.iconsLeftOut, std::vector<std::string>{"MAINICON"});
}

}  // namespace
