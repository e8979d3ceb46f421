// The generated artwork against the design it must follow: sizes and storage
// of every file, the chrome tables pixel by pixel, the face geometry, the two
// close-button looks and the icon. The expected tables are written out here
// again on purpose, so that a slip in the generator's copy shows up.

#include "forms/bitmap_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#ifndef PEEKABOO_ART_DIR
#error "PEEKABOO_ART_DIR must name the folder that peekaboo_artgen writes"
#endif

namespace {

using Rgb = std::uint32_t;

// Colours are 0xRRGGBB throughout. A colour-table entry in a BMP is stored blue, green, red,
// reserved, so reading it little-endian gives the same layout and the two can be compared
// directly.
constexpr Rgb kLime = 0x00FF00;
constexpr Rgb kGrey = 0xF3F3F3;
constexpr Rgb kWhite = 0xFFFFFF;
constexpr Rgb kBlack = 0x000000;

// Reads in binary mode so that no byte is translated and offsets and sizes stay exact. A picture
// that cannot be opened throws, which fails the calling test with the path in the message instead
// of letting it go on with empty data.
std::string ReadArt(const std::string& name)
{
    const std::string path = std::string(PEEKABOO_ART_DIR) + "/" + name;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot open " + path);
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

platform::Pixels Art(const std::string& name)
{
    return forms::DecodeBitmapFile(ReadArt(name));
}

// The casts to unsigned char matter: where char is signed, a byte such as 0xF3 would otherwise
// become negative and smear ones over the high half. at() throws on a truncated file instead of
// reading past its end.
std::uint32_t Le16(const std::string& bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes.at(at)) | static_cast<unsigned char>(bytes.at(at + 1)) << 8;
}

// Two little-endian halves, low half first: the bytes 36 04 00 00 give 0x0436 | 0x0000 << 16 =
// 1078. Le16 returns an unsigned value, so the shift by 16 cannot overflow a signed int.
std::uint32_t Le32(const std::string& bytes, std::size_t at)
{
    return Le16(bytes, at) | Le16(bytes, at + 2) << 16;
}

// Shift 16 gives red, 8 green and 0 blue. The result is a signed int so that callers can subtract
// two channels and get a negative difference.
int Channel(Rgb colour, int shift)
{
    return static_cast<int>((colour >> shift) & 0xFF);
}

// The largest difference of one channel: "within a few units" of a colour.
int ChannelDistance(Rgb a, Rgb b)
{
    // For 0x2A4DAB against 0x294FAC the channels differ by 1, 2 and 1, so the distance is 2.
    // Taking the maximum and not the sum makes a tolerance apply to each channel separately.
    int largest = 0;
    for (int shift : {0, 8, 16}) {
        largest = std::max(largest, std::abs(Channel(a, shift) - Channel(b, shift)));
    }
    return largest;
}

// A plain unweighted sum from 0 to 765. It serves to order pixels by lightness; two different
// colours can have the same brightness.
int Brightness(Rgb colour)
{
    return Channel(colour, 16) + Channel(colour, 8) + Channel(colour, 0);
}

// Pixel checks compare these strings and not the numbers, so a failure prints colours that can be
// looked up in the tables. Six digits and the terminator fit the buffer; a value with its top byte
// set would be cut by snprintf, not overrun it.
std::string Hex(Rgb colour)
{
    char text[8];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(colour));
    return text;
}

// ---------------------------------------------------------------------------
// Every file's storage

struct FileFormat {
    const char* name;
    int width;
    int height;
    int bitsPerPixel;
};

// The list drives both the header test and the comparison of two generator runs, so a picture
// added here is covered by both. edge-bottom.bmp is the one entry without a colour table, which
// makes it the case that exercises the 24-bit branch.
const FileFormat kFormats[] = {
    {"title-strip.bmp", 2, 22, 8},          {"title-left.bmp", 5, 22, 8},
    {"title-right.bmp", 5, 22, 8},          {"corner-bottom-left.bmp", 5, 5, 8},
    {"corner-bottom-right.bmp", 5, 5, 8},   {"edge-bottom.bmp", 2, 5, 24},
    {"edge-left.bmp", 5, 2, 8},             {"edge-right.bmp", 5, 2, 8},
    {"face-disc.bmp", 150, 150, 4},         {"eye-left.bmp", 75, 75, 4},
    {"eye-right.bmp", 75, 75, 4},           {"close-normal.bmp", 46, 20, 8},
    {"close-pressed.bmp", 46, 20, 8},
};

// GoogleTest finds this overload through the argument's namespace. Without it a failing parameter
// would be printed as raw bytes of the struct.
void PrintTo(const FileFormat& format, std::ostream* out)
{
    *out << format.name;
}

class ArtFileFormat : public testing::TestWithParam<FileFormat> {};

TEST_P(ArtFileFormat, HeadersGiveTheSizeDepthAndAnUncompressedBottomUpLayout)
{
    const FileFormat& format = GetParam();
    const std::string bytes = ReadArt(format.name);
    // 54 is the 14-byte file header plus the 40-byte info header. This is fatal because every
    // field read below lies inside that range.
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(Le32(bytes, 2), bytes.size()) << "file size field";
    EXPECT_EQ(Le32(bytes, 14), 40u) << "info header size";
    // The size fields are signed in the format, and a negative height would mean rows stored
    // top-down, hence the cast before comparing.
    EXPECT_EQ(static_cast<std::int32_t>(Le32(bytes, 18)), format.width);
    EXPECT_EQ(static_cast<std::int32_t>(Le32(bytes, 22)), format.height) << "positive: rows bottom-up";
    EXPECT_EQ(Le16(bytes, 26), 1u) << "planes";
    EXPECT_EQ(static_cast<int>(Le16(bytes, 28)), format.bitsPerPixel);
    EXPECT_EQ(Le32(bytes, 30), 0u) << "BI_RGB";

    const std::uint32_t coloursUsed = Le32(bytes, 46);
    // Rows are padded to a multiple of four bytes. The 75-pixel eye at 4 bits needs 300 bits: (300
    // + 31) / 32 * 4 = 40 bytes. A 5-pixel cap at 8 bits takes 8 bytes, not 5.
    const std::uint32_t stride = (format.width * format.bitsPerPixel + 31) / 32 * 4;
    EXPECT_EQ(Le32(bytes, 10), 54 + 4 * coloursUsed) << "pixels right after the colour table";
    // Equality, not a lower bound: headers, table and padded rows must account for the whole file,
    // with nothing trailing.
    EXPECT_EQ(bytes.size(), 54 + 4 * coloursUsed + stride * format.height);

    const platform::Pixels pixels = forms::DecodeBitmapFile(bytes);
    EXPECT_EQ(pixels.width, format.width);
    EXPECT_EQ(pixels.height, format.height);

    if (format.bitsPerPixel <= 8) {
        // The colour table holds exactly the colours the picture uses.
        ASSERT_GT(coloursUsed, 0u);
        // Fatal, so that a wrong count cannot send the loop below far past the table.
        ASSERT_LE(coloursUsed, 1u << format.bitsPerPixel);
        std::set<Rgb> table;
        for (std::uint32_t i = 0; i < coloursUsed; ++i) {
            // The fourth byte of an entry is reserved and is masked off, because the decoded
            // pixels are compared as 24-bit colours.
            table.insert(Le32(bytes, 54 + 4 * i) & 0xFFFFFF);
        }
        const std::set<Rgb> used(pixels.data.begin(), pixels.data.end());
        EXPECT_EQ(table, used);
        // The set comparison above cannot see a repeated entry, since a set drops duplicates.
        // Comparing the set's size with the stored count does.
        EXPECT_EQ(table.size(), coloursUsed) << "no colour twice in the table";
    } else {
        EXPECT_EQ(coloursUsed, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPicture, ArtFileFormat, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<FileFormat>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "title-strip.bmp" becomes "title_strip". The names must also stay
                             // distinct within the suite.
                             std::string name = info.param.name;
                             name = name.substr(0, name.find('.'));
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

#ifdef PEEKABOO_ARTGEN
TEST(ArtFiles, ASecondRunOfTheGeneratorWritesTheSameBytes)
{
    // A rebuild must not change the program: the artwork depends on nothing
    // but the generator's source.
    const std::filesystem::path again = std::filesystem::path(testing::TempDir()) / "peekaboo_art_again";
    // Files left by an interrupted earlier run must go first, or they could pass for the output of
    // this one.
    std::filesystem::remove_all(again);
    // Both paths are quoted so that a space in either does not split the argument.
    const std::string command = std::string("\"") + PEEKABOO_ARTGEN + "\" \"" + again.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> names;
    for (const FileFormat& format : kFormats) {
        names.push_back(format.name);
    }
    // The icon is not in kFormats because its container differs from a BMP's, so it is added by
    // hand here.
    names.push_back("mainicon.ico");
    for (const std::string& name : names) {
        std::ifstream file(again / name, std::ios::binary);
        ASSERT_TRUE(file) << name;
        std::ostringstream contents;
        contents << file.rdbuf();
        // Compared inside EXPECT_TRUE so that a mismatch names the picture and does not dump two
        // binary strings into the log.
        EXPECT_TRUE(contents.str() == ReadArt(name)) << name << " differs between runs";
    }
    std::filesystem::remove_all(again);
}
#endif

// ---------------------------------------------------------------------------
// Chrome tables

const Rgb kStrip[22] = {
    0x2A4DAB, 0xD9DADC, 0x99C6F1, 0x83C2EC, 0x83C2ED, 0x82C0EC, 0x7EBCED, 0x78B5EC,
    0x72AFEB, 0x6EAAE9, 0x69A6E8, 0x64A2E5, 0x609EE3, 0x397DD0, 0x397ACE, 0x3677C9,
    0x3771C4, 0x346DC3, 0x3367BD, 0x3261BB, 0x315FB7, 0xC0C0C0,
};

// Indexed [y][x] from the top left. This is not simply kStrip with a border: the last row holds
// the fill 0x2D58B3 where the strip has 0xC0C0C0, and row 5 has its own blend 0x82C1ED in column
// 2.
const Rgb kLeftCap[22][5] = {
    {0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00}, {0x00FF00, 0x00FF00, 0x00FF00, 0x2A4DAB, 0x2A4DAB},
    {0x00FF00, 0x00FF00, 0x2A4DAB, 0xD9DADC, 0xD9DADC}, {0x00FF00, 0x2A4DAB, 0xD9DADC, 0x83C2EC, 0x83C2EC},
    {0x00FF00, 0x2A4DAB, 0xD9DADC, 0x83C2EC, 0x83C2ED}, {0x2A4DAB, 0xD9DADC, 0x82C1ED, 0x82C0EC, 0x82C0EC},
    {0x2A4DAB, 0xD9DADC, 0x7EBCEC, 0x7EBCED, 0x7EBCED}, {0x2A4DAB, 0xD9DADC, 0x78B5EC, 0x78B5EC, 0x78B5EC},
    {0x2A4DAB, 0xD9DADC, 0x72AFEB, 0x72AFEB, 0x72AFEB}, {0x2A4DAB, 0xD9DADC, 0x6EAAE8, 0x6EAAE9, 0x6EAAE9},
    {0x2A4DAB, 0xD9DADC, 0x69A6E8, 0x69A6E8, 0x69A6E8}, {0x2A4DAB, 0xD9DADC, 0x64A2E5, 0x64A2E5, 0x64A2E5},
    {0x2A4DAB, 0xD9DADC, 0x609EE3, 0x609EE3, 0x609EE3}, {0x2A4DAB, 0xD9DADC, 0x397DD0, 0x397DD0, 0x397DD0},
    {0x2A4DAB, 0xD9DADC, 0x397ACE, 0x397ACE, 0x397ACE}, {0x2A4DAB, 0xD9DADC, 0x3677C9, 0x3677C9, 0x3677C9},
    {0x2A4DAB, 0xD9DADC, 0x3771C4, 0x3771C4, 0x3771C4}, {0x2A4DAB, 0xD9DADC, 0x346DC3, 0x346DC3, 0x346DC3},
    {0x2A4DAB, 0xD9DADC, 0x3367BD, 0x3367BD, 0x3367BD}, {0x2A4DAB, 0xD9DADC, 0x3261BB, 0x3261BB, 0x3261BB},
    {0x2A4DAB, 0xD9DADC, 0x315FB7, 0x315FB7, 0x315FB7}, {0x2A4DAB, 0xD9DADC, 0x2D58B3, 0x2D58B3, 0x2D58B3},
};

// The corner has to meet its neighbours without a seam: its rightmost column equals
// kBottomEdgeTopToBottom and its top row equals kLeftEdgeLeftToRight. A change to one of the three
// tables needs the matching change in the others.
const Rgb kBottomLeftCorner[5][5] = {
    {0x2A4DAB, 0xD9DADC, 0x2D58B3, 0x2D58B3, 0x2D58B3}, {0x2A4DAB, 0xD9DADC, 0x2D58B3, 0x2D58B3, 0x2D58B3},
    {0x2A4DAB, 0xD9DADC, 0x2D58B3, 0x2D58B3, 0x2D58B3}, {0x2A4DAB, 0xD9DADC, 0xD9DADC, 0xD9DADC, 0xD9DADC},
    {0x2A4DAB, 0x2A4DAB, 0x2A4DAB, 0x2A4DAB, 0x2A4DAB},
};

const Rgb kBottomEdgeTopToBottom[5] = {0x2D58B3, 0x2D58B3, 0x2D58B3, 0xD9DADC, 0x2A4DAB};
const Rgb kLeftEdgeLeftToRight[5] = {0x2A4DAB, 0xD9DADC, 0x2D58B3, 0x2D58B3, 0x2D58B3};

void ExpectPixel(const platform::Pixels& pixels, int x, int y, Rgb expected)
{
    EXPECT_EQ(Hex(pixels.at(x, y)), Hex(expected)) << "at (" << x << ", " << y << ")";
}

TEST(ChromeArt, TitleStripIsTheGradientTableInBothColumns)
{
    const platform::Pixels strip = Art("title-strip.bmp");
    for (int y = 0; y < 22; ++y) {
        for (int x = 0; x < 2; ++x) {
            ExpectPixel(strip, x, y, kStrip[y]);
        }
    }
}

TEST(ChromeArt, LeftEndCapIsItsTable)
{
    const platform::Pixels cap = Art("title-left.bmp");
    for (int y = 0; y < 22; ++y) {
        for (int x = 0; x < 5; ++x) {
            ExpectPixel(cap, x, y, kLeftCap[y][x]);
        }
    }
}

TEST(ChromeArt, BottomLeftCornerIsItsTable)
{
    const platform::Pixels corner = Art("corner-bottom-left.bmp");
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            ExpectPixel(corner, x, y, kBottomLeftCorner[y][x]);
        }
    }
}

TEST(ChromeArt, BottomEdgeColumnsRunFillLightDark)
{
    const platform::Pixels edge = Art("edge-bottom.bmp");
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 2; ++x) {
            ExpectPixel(edge, x, y, kBottomEdgeTopToBottom[y]);
        }
    }
}

TEST(ChromeArt, LeftEdgeRowsRunDarkLightFill)
{
    const platform::Pixels edge = Art("edge-left.bmp");
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 5; ++x) {
            ExpectPixel(edge, x, y, kLeftEdgeLeftToRight[x]);
        }
    }
}

TEST(ChromeArt, EndCapsCutTheTopCornersWithLime)
{
    // The outermost corner pixel of each cap is see-through, the inner top
    // pixel is not (the bar's dark top line starts there).
    const platform::Pixels left = Art("title-left.bmp");
    const platform::Pixels right = Art("title-right.bmp");
    // The caps are five wide and mirror each other, so column x on the left corresponds to 4 - x
    // on the right: 0 with 4, and 3 with 1.
    EXPECT_EQ(left.at(0, 0), kLime);
    EXPECT_EQ(right.at(4, 0), kLime);
    EXPECT_EQ(left.at(3, 1), 0x2A4DABu);
    EXPECT_EQ(right.at(1, 1), 0x2A4DABu);
    // Row 5 is the first row where the outermost column is no longer cut away; in kLeftCap the
    // lime in column 0 ends at row 4.
    EXPECT_NE(left.at(0, 5), kLime);
    EXPECT_NE(right.at(4, 5), kLime);
}

// ---------------------------------------------------------------------------
// Mirrors

struct MirrorPair {
    // The order matters when adding a pair: the flipped picture comes first, its source second.
    const char* mirrored;
    const char* original;
};

void PrintTo(const MirrorPair& pair, std::ostream* out)
{
    *out << pair.mirrored << " from " << pair.original;
}

class MirroredArt : public testing::TestWithParam<MirrorPair> {};

TEST_P(MirroredArt, IsTheOriginalFlippedLeftToRight)
{
    const platform::Pixels original = Art(GetParam().original);
    const platform::Pixels mirrored = Art(GetParam().mirrored);
    // The sizes are fatal checks because the loops take their bounds from the original and use
    // them to index the mirrored picture.
    ASSERT_EQ(mirrored.width, original.width);
    ASSERT_EQ(mirrored.height, original.height);
    for (int y = 0; y < original.height; ++y) {
        for (int x = 0; x < original.width; ++x) {
            // Column x pairs with width - 1 - x, so in a 75-pixel eye 0 meets 74 and 37 meets
            // itself. The check is fatal: one shifted column would otherwise report thousands of
            // pixels.
            ASSERT_EQ(Hex(mirrored.at(x, y)), Hex(original.at(original.width - 1 - x, y)))
                << "at (" << x << ", " << y << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, MirroredArt,
                         testing::Values(MirrorPair{"title-right.bmp", "title-left.bmp"},
                                         MirrorPair{"corner-bottom-right.bmp", "corner-bottom-left.bmp"},
                                         MirrorPair{"edge-right.bmp", "edge-left.bmp"},
                                         MirrorPair{"eye-right.bmp", "eye-left.bmp"}));

// ---------------------------------------------------------------------------
// Face

struct Box {
    // Starts inside out, with left and top beyond any picture used here and right and bottom below
    // zero, so the first add() sets all four sides. All sides are inclusive. If nothing is added
    // the box keeps these values and ExpectBox fails visibly.
    int left = 1 << 20;
    int top = 1 << 20;
    int right = -1;
    int bottom = -1;
    void add(int x, int y)
    {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
};

std::ostream& operator<<(std::ostream& out, const Box& box)
{
    return out << "x " << box.left << ".." << box.right << ", y " << box.top << ".." << box.bottom;
}

template <typename Predicate>
Box BoxWhere(const platform::Pixels& pixels, Predicate predicate)
{
    Box box;
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            if (predicate(pixels.at(x, y))) {
                box.add(x, y);
            }
        }
    }
    return box;
}

// Each side is checked on its own but prints the whole box, so one message is enough to tell a
// shifted shape from a resized one.
void ExpectBox(const Box& box, int left, int top, int right, int bottom)
{
    EXPECT_EQ(box.left, left) << box;
    EXPECT_EQ(box.top, top) << box;
    EXPECT_EQ(box.right, right) << box;
    EXPECT_EQ(box.bottom, bottom) << box;
}

TEST(FaceArt, LargeDiscIsLimeExactlyWithinSixtyOfItsCentre)
{
    const platform::Pixels disc = Art("face-disc.bmp");
    for (int y = 0; y < disc.height; ++y) {
        for (int x = 0; x < disc.width; ++x) {
            const double dx = x - 74.5;
            const double dy = y - 72.5;
            // The centre lies between pixels, so the disc spans an even 60 pixels each side. On
            // row 72, column 15 gives 59.5² + 0.5² = 3540.5, within 3600, while column 14 gives
            // 3660.5 and is grey. That is why the lime box below starts at 15 and ends at 134.
            const Rgb expected = dx * dx + dy * dy <= 60.0 * 60.0 ? kLime : kGrey;
            ASSERT_EQ(Hex(disc.at(x, y)), Hex(expected)) << "at (" << x << ", " << y << ")";
        }
    }
    ExpectBox(BoxWhere(disc, [](Rgb c) { return c == kLime; }), 15, 13, 134, 132);
}

TEST(FaceArt, EveryFacePictureHasGreyAtItsBottomLeft)
{
    // That pixel's colour is the one left out when the picture is drawn.
    for (const char* name : {"face-disc.bmp", "eye-left.bmp", "eye-right.bmp"}) {
        const platform::Pixels picture = Art(name);
        EXPECT_EQ(Hex(picture.at(0, picture.height - 1)), Hex(kGrey)) << name;
    }
}

class LeftEye : public testing::Test {
protected:
    void SetUp() override { eye = Art("eye-left.bmp"); }
    platform::Pixels eye;
};

TEST_F(LeftEye, UsesOnlyGreyLimeWhiteAndBlack)
{
    const std::set<Rgb> used(eye.data.begin(), eye.data.end());
    // Set equality works both ways: no stray blended colour may appear, and each of the four must
    // occur at least once.
    EXPECT_EQ(used, (std::set<Rgb>{kGrey, kLime, kWhite, kBlack}));
}

TEST_F(LeftEye, DiscFillsItsBoxAndThePupilFillsItsOwn)
{
    // These boxes fix the centres used by the roundness test: (7 + 66) / 2 = 36.5 and (6 + 65) / 2
    // = 35.5 for the disc, (30 + 46) / 2 = 38 and (43 + 59) / 2 = 51 for the pupil.
    ExpectBox(BoxWhere(eye, [](Rgb c) { return c != kGrey; }), 7, 6, 66, 65);
    ExpectBox(BoxWhere(eye, [](Rgb c) { return c == kBlack; }), 30, 43, 46, 59);
}

// A hand-drawn disc may wander from the true circle, but only at its rim.
void ExpectNearlyRound(const platform::Pixels& eye, const char* what, bool (*inShape)(Rgb), double centreX,
                       double centreY, double radius, double slack)
{
    for (int y = 0; y < eye.height; ++y) {
        for (int x = 0; x < eye.width; ++x) {
            const double distance = std::hypot(x - centreX, y - centreY);
            // Pixels between radius - slack and radius + slack are left unchecked. For the disc,
            // with 30 and 1.5, everything up to 28.5 must be filled and everything beyond 31.5
            // empty, while the ring between may go either way.
            if (distance <= radius - slack) {
                EXPECT_TRUE(inShape(eye.at(x, y))) << what << " has a gap at (" << x << ", " << y << ")";
            }
            if (distance > radius + slack) {
                EXPECT_FALSE(inShape(eye.at(x, y))) << what << " bulges at (" << x << ", " << y << ")";
            }
        }
    }
}

TEST_F(LeftEye, DiscAndPupilAreNearlyRound)
{
    // The disc's predicate is "not grey", so the pupil and the white inside it count as part of
    // the disc and are not reported as gaps.
    ExpectNearlyRound(eye, "disc", [](Rgb c) { return c != kGrey; }, 36.5, 35.5, 30.0, 1.5);
    ExpectNearlyRound(eye, "pupil", [](Rgb c) { return c == kBlack; }, 38.0, 51.0, 8.5, 1.0);
}

TEST_F(LeftEye, WhiteShowsOnlyAsACrescentOnThePupilsUpperLeft)
{
    int whiteCount = 0;
    for (int y = 0; y < eye.height; ++y) {
        for (int x = 0; x < eye.width; ++x) {
            if (eye.at(x, y) != kWhite) {
                continue;
            }
            ++whiteCount;
            EXPECT_TRUE(x >= 26 && x <= 39 && y >= 40 && y <= 55) << "white at (" << x << ", " << y << ")";
            // Upper-left of the pupil's centre (38, 51), along its rim.
            EXPECT_LT((x - 38) + (y - 51), 0) << "white at (" << x << ", " << y << ")";
            // This circle's centre lies 4.5 columns left of the pupil's and 3.5 rows above it,
            // which is what leaves white showing on the upper left only.
            EXPECT_LE(std::hypot(x - 33.5, y - 47.5), 8.5) << "white outside its disc at (" << x << ", " << y << ")";
        }
    }
    // The crescent reaches the white disc's own left and top edges.
    const Box white = BoxWhere(eye, [](Rgb c) { return c == kWhite; });
    EXPECT_EQ(white.left, 26) << white;
    EXPECT_EQ(white.top, 40) << white;
    EXPECT_GT(whiteCount, 20) << "a crescent, not a speck";
}

TEST(FaceArt, RightEyeIsTheLeftEyeReflectedAboutColumn37)
{
    const platform::Pixels left = Art("eye-left.bmp");
    const platform::Pixels right = Art("eye-right.bmp");
    // The pupil looks inward on both sides: to the right in the left eye,
    // to the left in the right eye.
    ExpectBox(BoxWhere(right, [](Rgb c) { return c == kBlack; }), 74 - 46, 43, 74 - 30, 59);
    // Column 27 lies between the crescent's left edge at 26 and the pupil's at 30. The first check
    // proves the reflection; the second makes sure the compared pixel really is the white
    // highlight and not two equal background pixels.
    EXPECT_EQ(right.at(74 - 27, 45), left.at(27, 45));
    EXPECT_EQ(right.at(74 - 27, 45), kWhite);
}

// ---------------------------------------------------------------------------
// Close button

constexpr int kButtonTop = 2;
constexpr int kButtonBottom = 14;

// All bounds are inclusive. The bottom corners are stepped: 36 pixels wide down to row 12, 34 on
// row 13 and 32 on row 14. Pixel (5, 13) is therefore outside and has to match the title bar.
bool InButton(int x, int y)
{
    if (y < kButtonTop || y > kButtonBottom) {
        return false;
    }
    if (y <= 12) {
        return x >= 5 && x <= 40;
    }
    if (y == 13) {
        return x >= 6 && x <= 39;
    }
    return x >= 7 && x <= 38;
}

// Nine columns by eight rows, inclusive. The middle column is 23, but there is no single middle
// row, so the crossing falls on rows 6 and 7.
bool InGlyphBox(int x, int y)
{
    return x >= 19 && x <= 27 && y >= 3 && y <= 10;
}

// Every channel must reach 200. Both glyph colours do, while the light face tones 0x98B8DD and
// 0x75CBFF fail on red alone, so this separates the glyph from the face in either look.
bool NearWhite(Rgb colour)
{
    return Channel(colour, 16) >= 0xC8 && Channel(colour, 8) >= 0xC8 && Channel(colour, 0) >= 0xC8;
}

struct ButtonLook {
    const char* file;
    Rgb light;
    Rgb dark;
    Rgb glyph;
};

void PrintTo(const ButtonLook& look, std::ostream* out)
{
    *out << look.file;
}

class CloseButtonLook : public testing::TestWithParam<ButtonLook> {
protected:
    void SetUp() override { button = Art(GetParam().file); }
    platform::Pixels button;
};

// "About" a colour: the design fixes the tones, not the exact pixels.
constexpr int kToneSlack = 24;

TEST_P(CloseButtonLook, FaceIsLightAboveDarkWithALighterBandAndALightRim)
{
    const ButtonLook& look = GetParam();
    for (int y = 2; y <= 11; ++y) {
        // Columns 5, 6, 39 and 40 are left out because they carry the outline and the dark ring,
        // which are checked further down.
        for (int x = 7; x <= 38; ++x) {
            if (InGlyphBox(x, y)) {
                continue;
            }
            // The face changes tone between rows 6 and 7 with no blend row, beyond what the slack
            // allows.
            const Rgb expected = y <= 6 ? look.light : look.dark;
            EXPECT_LE(ChannelDistance(button.at(x, y), expected), kToneSlack)
                << Hex(button.at(x, y)) << " at (" << x << ", " << y << ")";
        }
    }
    // Compares neighbouring rows and not fixed colours, so the same check serves both looks.
    // Columns 8 to 37 stay inside the button even on row 14, its narrowest.
    for (int x = 8; x <= 37; ++x) {
        EXPECT_GT(Brightness(button.at(x, 12)), Brightness(button.at(x, 11))) << "band at column " << x;
        EXPECT_LT(Brightness(button.at(x, 13)), Brightness(button.at(x, 12))) << "row 13 at column " << x;
        EXPECT_GT(Brightness(button.at(x, 14)), Brightness(button.at(x, 13))) << "row 14 at column " << x;
    }
    // Light outline outside a dark ring, down both sides.
    for (int y = 2; y <= 12; ++y) {
        // The margin of 90 is on the sum of three channels, about 30 per channel, so a barely
        // visible difference does not count as an outline.
        EXPECT_GT(Brightness(button.at(5, y)), Brightness(button.at(6, y)) + 90) << "left side, row " << y;
        EXPECT_GT(Brightness(button.at(40, y)), Brightness(button.at(39, y)) + 90) << "right side, row " << y;
    }
}

TEST_P(CloseButtonLook, GlyphIsANearWhiteXOverItsBox)
{
    const ButtonLook& look = GetParam();
    // Its four ends and its crossing are glyph; the middles of its box's
    // sides are not, which is what makes it an X rather than a block.
    for (auto [x, y] : {std::pair{19, 3}, {27, 3}, {19, 10}, {27, 10}, {23, 6}, {23, 7}}) {
        EXPECT_TRUE(NearWhite(button.at(x, y))) << Hex(button.at(x, y)) << " at (" << x << ", " << y << ")";
    }
    // With eight rows the sides have no exact middle, so row 6 is sampled on the left and row 7 on
    // the right.
    for (auto [x, y] : {std::pair{23, 3}, {23, 10}, {19, 6}, {27, 7}}) {
        EXPECT_FALSE(NearWhite(button.at(x, y))) << Hex(button.at(x, y)) << " at (" << x << ", " << y << ")";
    }
    Rgb brightest = 0;
    for (int y = 0; y < button.height; ++y) {
        for (int x = 0; x < button.width; ++x) {
            // Columns 5 and 40 and row 14 are exempt because the light rim there may itself be
            // near white.
            if (InButton(x, y) && !InGlyphBox(x, y) && x > 5 && x < 40 && y < 14) {
                EXPECT_FALSE(NearWhite(button.at(x, y))) << "glyph colour outside the glyph at (" << x << ", " << y
                                                         << ")";
            }
            // Starting from black, this finds the glyph's lightest pixel. Softened edges of the X
            // can be darker, so the lightest one stands for the glyph's colour.
            if (InGlyphBox(x, y) && Brightness(button.at(x, y)) > Brightness(brightest)) {
                brightest = button.at(x, y);
            }
        }
    }
    EXPECT_LE(ChannelDistance(brightest, look.glyph), 16) << Hex(brightest);
}

TEST_P(CloseButtonLook, SecondLineIsTheTitleBarsLightLine)
{
    // Runs over the full width, button columns included, because the button starts only at row 2.
    // The colour is kStrip[1].
    for (int x = 0; x < button.width; ++x) {
        ExpectPixel(button, x, 1, 0xD9DADC);
    }
}

INSTANTIATE_TEST_SUITE_P(BothLooks, CloseButtonLook,
                         testing::Values(ButtonLook{"close-normal.bmp", 0x98B8DD, 0x2C5685, 0xE2EBF5},
                                         ButtonLook{"close-pressed.bmp", 0x75CBFF, 0x0068E2, 0xD9F5FF}),
                         [](const testing::TestParamInfo<ButtonLook>& info) {
                             // Names follow the position in Values, not the file: the first look
                             // is Normal and any other Pressed. A third look would need a name of
                             // its own, since duplicates are rejected.
                             return info.index == 0 ? std::string("Normal") : std::string("Pressed");
                         });

TEST(CloseButtonNormal, BlendsIntoTheTitleBarAroundTheButton)
{
    const platform::Pixels button = Art("close-normal.bmp");
    for (int x = 0; x < button.width; ++x) {
        ExpectPixel(button, x, 0, 0x2A4DAB);
    }
    // Row 1 has its own exact test, so this starts at 2. Row y of the button picture is row y of
    // the title bar, and with 20 rows it stays within kStrip's 22.
    for (int y = 2; y < button.height; ++y) {
        for (int x = 0; x < button.width; ++x) {
            if (!InButton(x, y)) {
                EXPECT_LE(ChannelDistance(button.at(x, y), kStrip[y]), 3)
                    << Hex(button.at(x, y)) << " at (" << x << ", " << y << ")";
            }
        }
    }
}

class CloseButtonPressed : public testing::Test {
protected:
    void SetUp() override { button = Art("close-pressed.bmp"); }
    // How far a pixel has moved from the plain title bar: the glow's strength.
    int Glow(int x, int y) const { return ChannelDistance(button.at(x, y), kStrip[y]); }
    platform::Pixels button;
};

TEST_F(CloseButtonPressed, TopLineDarkensFromColumnOne)
{
    ExpectPixel(button, 0, 0, 0x2A4DAB);
    // This colour differs from column 0's by at most 2 in a channel, so a tolerance would hide the
    // change; the comparison has to be exact.
    for (int x = 1; x < button.width; ++x) {
        ExpectPixel(button, x, 0, 0x294FAC);
    }
}

TEST_F(CloseButtonPressed, GlowsCyanBesideAndUnderTheButton)
{
    // On these rows the button spans columns 5 to 40, so 4 and 41 are the pixels directly beside
    // it.
    for (int y = 2; y <= 12; ++y) {
        EXPECT_LE(ChannelDistance(button.at(4, y), 0x4CE2F8), kToneSlack) << Hex(button.at(4, y)) << " row " << y;
        EXPECT_LE(ChannelDistance(button.at(41, y), 0x4CE2F8), kToneSlack) << Hex(button.at(41, y)) << " row " << y;
    }
    // Row 15 is the first below the button. The columns stop well short of its corners, so only
    // the part under the middle is held to this tone.
    for (int x = 12; x <= 33; ++x) {
        EXPECT_LE(ChannelDistance(button.at(x, 15), 0x18D3ED), kToneSlack) << Hex(button.at(x, 15)) << " col " << x;
    }
}

TEST_F(CloseButtonPressed, GlowFadesToTheGradientAtTheEdgesAndBottom)
{
    // The three pixels lie on the picture's last row, and the colour is kStrip[19], so there the
    // glow must be gone completely.
    ExpectPixel(button, 0, 19, 0x3261BB);
    ExpectPixel(button, 1, 19, 0x3261BB);
    ExpectPixel(button, 45, 19, 0x3261BB);
    // Column 0 keeps the title bar's gradient.
    for (int y = 2; y < button.height; ++y) {
        EXPECT_LE(Glow(0, y), 3) << Hex(button.at(0, y)) << " row " << y;
    }
    // Never stronger further from the button: sideways along a row, and
    // downwards under its middle.
    for (int y = 2; y <= 12; ++y) {
        // Glow at the ideal side tone 0x4CE2F8 on row 2 is 77, the red difference from 0x99C6F1.
        // Equal neighbours are allowed. The last pair is columns 2 and 1; column 0 is bounded
        // above.
        for (int x = 4; x > 1; --x) {
            EXPECT_GE(Glow(x, y), Glow(x - 1, y)) << "left of the button, row " << y << ", column " << x;
        }
        for (int x = 41; x < 45; ++x) {
            EXPECT_GE(Glow(x, y), Glow(x + 1, y)) << "right of the button, row " << y << ", column " << x;
        }
    }
    for (int y = 15; y < 19; ++y) {
        EXPECT_GE(Glow(22, y), Glow(22, y + 1)) << "under the button, row " << y;
    }
    // The loops above would accept a glow that never fades, so this demands that it more than
    // halves. At the exact tone 0x18D3ED row 15 has a glow of 92, so row 19 would have to stay
    // below 46.
    EXPECT_GT(Glow(22, 15), 2 * Glow(22, 19));
}

// ---------------------------------------------------------------------------
// Icon

class MainIcon : public testing::Test {
protected:
    void SetUp() override { bytes = ReadArt("mainicon.ico"); }
    // The single directory entry starts at byte 6 and keeps the image's file offset 12 bytes in,
    // at 18.
    std::size_t imageOffset() const { return Le32(bytes, 18); }
    std::string bytes;
};

TEST_F(MainIcon, HoldsOne32By32SixteenColourImageWithAnAndMask)
{
    // 22 bytes are the 6-byte icon header and one 16-byte directory entry. This has to come first
    // because the width, height and colour count below are read with unchecked indexing.
    ASSERT_GE(bytes.size(), 22u);
    EXPECT_EQ(Le16(bytes, 0), 0u) << "reserved";
    EXPECT_EQ(Le16(bytes, 2), 1u) << "type: icon";
    EXPECT_EQ(Le16(bytes, 4), 1u) << "image count";
    EXPECT_EQ(static_cast<unsigned char>(bytes[6]), 32) << "width";
    EXPECT_EQ(static_cast<unsigned char>(bytes[7]), 32) << "height";
    EXPECT_EQ(static_cast<unsigned char>(bytes[8]), 16) << "colour count";
    EXPECT_EQ(Le16(bytes, 10), 1u) << "planes";
    EXPECT_EQ(Le16(bytes, 12), 4u) << "bits per pixel";
    // With one image, its length and offset must end exactly at the end of the file, so neither a
    // gap in the count nor trailing bytes pass.
    EXPECT_EQ(Le32(bytes, 14) + imageOffset(), bytes.size()) << "image size and offset cover the file";

    const std::size_t image = imageOffset();
    EXPECT_EQ(Le32(bytes, image), 40u);
    EXPECT_EQ(Le32(bytes, image + 4), 32u);
    // An icon's info header counts the colour rows and the mask rows together, 32 + 32, although
    // the directory entry says 32.
    EXPECT_EQ(Le32(bytes, image + 8), 64u) << "colour rows and mask rows";
    EXPECT_EQ(Le16(bytes, image + 14), 4u);
    EXPECT_EQ(Le32(bytes, image + 16), 0u) << "BI_RGB";
    // Header, 16-entry colour table, 32 rows of 16 bytes, 32 mask rows of 4.
    EXPECT_EQ(Le32(bytes, 14), 40u + 64 + 32 * 16 + 32 * 4);
}

TEST_F(MainIcon, MaskCutsTheCornersAndMaskedPixelsAreBlack)
{
    const std::size_t image = imageOffset();
    // The colour half alone is a packed DIB of half the height.
    std::string colourHalf = bytes.substr(image, 40 + 64 + 32 * 16);
    // Byte 8 is the low byte of the height field. Changing 64 to 32 keeps the decoder from
    // expecting the mask as further colour rows; the other three bytes are already zero.
    colourHalf[8] = 32;
    const platform::Pixels colours = forms::DecodePackedDib(colourHalf);
    // The mask follows the colour rows, 40 + 64 + 512 = 616 bytes into the image.
    const std::size_t mask = image + 40 + 64 + 32 * 16;
    auto transparent = [&](int x, int y) {
        // Mask rows are stored bottom-up like the colours, so y = 0 is the last one. A row is 32
        // bits, exactly four bytes, and needs no padding.
        const std::size_t row = mask + static_cast<std::size_t>(31 - y) * 4;
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 with 0x80 >> 2 = 0x20. A set
        // bit means transparent.
        return (static_cast<unsigned char>(bytes[row + x / 8]) & (0x80 >> (x % 8))) != 0;
    };
    EXPECT_TRUE(transparent(0, 0));
    EXPECT_TRUE(transparent(31, 0));
    EXPECT_TRUE(transparent(0, 31));
    EXPECT_TRUE(transparent(31, 31));
    EXPECT_FALSE(transparent(16, 16));
    // Two rows below the top edge yet opaque, so the mask may trim the corners but not a whole
    // band along the top.
    EXPECT_FALSE(transparent(16, 2));
    std::set<Rgb> shown;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            if (transparent(x, y)) {
                // Otherwise the pixel would invert the desktop behind it.
                EXPECT_EQ(colours.at(x, y), kBlack) << "at (" << x << ", " << y << ")";
            } else {
                // Only visible pixels are collected, so the black required under the mask does not
                // by itself add to the colour count.
                shown.insert(colours.at(x, y));
            }
        }
    }
    EXPECT_GE(shown.size(), 4u) << "a picture, not a blot";
}

}  // namespace
