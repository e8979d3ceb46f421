// The bitmap decoder on small hand-built pictures of every supported depth,
// stored both bottom-up and top-down, and on broken data of every kind it
// must refuse with a message that says what is wrong.

#include "forms/bitmap_file.h"

#include "forms/exceptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Rgb = std::uint32_t;
using Bytes = std::vector<std::uint8_t>;

// Colours are 0xRRGGBB. The three bytes of each differ from one another, so a decoder that swaps
// channels gives a visibly wrong value.
constexpr Rgb A = 0x112233;
constexpr Rgb B = 0xA0B0C0;
constexpr Rgb C = 0x00FF7F;

// Everything a test may want to get right or wrong in a DIB.
struct DibLayout {
    std::int32_t width = 1;
    // A negative height means that the rows are stored from the top down; a positive one, that the
    // bottom row comes first.
    std::int32_t height = 1;
    std::uint16_t bitsPerPixel = 8;
    std::uint32_t compression = 0;
    // Only what the header claims: Headers writes 40 bytes even when this is smaller, and adds
    // zeros when it is larger.
    std::uint32_t headerSize = 40;
    std::vector<Rgb> palette;  // written as the colour table
    // Kept apart from the palette so that a test can state a wrong count, or 0, while the table
    // itself stays as it is.
    std::int64_t coloursUsed = -1;  // the header field; -1: the palette's size
    // Includes the padding of each row to a multiple of four bytes, written out by hand so that a
    // test can also leave it off.
    std::vector<Bytes> storedRows;  // exactly as stored, in storage order
    std::uint32_t gapBeforePixels = 0;  // bitmap files only
};

// Low byte first, as bitmap files store numbers; anything above 16 bits is dropped.
void Put16(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, std::uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::string Headers(const DibLayout& dib)
{
    std::string out;
    Put32(out, dib.headerSize);
    // The cast keeps the bits of a negative number, so a height of -2 is written as 0xFFFFFFFE.
    Put32(out, static_cast<std::uint32_t>(dib.width));
    Put32(out, static_cast<std::uint32_t>(dib.height));
    Put16(out, 1);
    Put16(out, dib.bitsPerPixel);
    Put32(out, dib.compression);
    Put32(out, 0);  // image size: may be 0 for BI_RGB
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, static_cast<std::uint32_t>(dib.coloursUsed < 0 ? dib.palette.size() : dib.coloursUsed));
    Put32(out, 0);
    // Adds nothing for 40 or less; for 108 it adds 68 zero bytes, so the colour table starts where
    // the header says it ends.
    while (out.size() < dib.headerSize) {
        out.push_back('\0');  // the fields of a larger header, all zero
    }
    // Low byte first turns 0x112233 into 33 22 11 00, which is the blue, green, red, unused order
    // of a colour table entry.
    for (Rgb colour : dib.palette) {
        Put32(out, colour);
    }
    return out;
}

std::string Rows(const DibLayout& dib)
{
    std::string out;
    for (const Bytes& row : dib.storedRows) {
        out.append(row.begin(), row.end());
    }
    return out;
}

// A packed DIB has no file header, and so no field that could point past a gap; gapBeforePixels is
// not used here.
std::string PackedDib(const DibLayout& dib)
{
    return Headers(dib) + Rows(dib);
}

std::string BitmapFile(const DibLayout& dib)
{
    const std::string headers = Headers(dib);
    // The gap is filled with a nonzero byte, so that pixels read from it by mistake do not pass
    // for zero indices.
    const std::string pixels = std::string(dib.gapBeforePixels, '\x5A') + Rows(dib);
    // 14 is the file header: 2 bytes of magic, the file size, a reserved field and this offset, 4
    // bytes each. ValidEightBit() gives 14 + 40 + 12 = 66, and with its 8 pixel bytes a file of
    // 74.
    const std::uint32_t pixelOffset = 14 + static_cast<std::uint32_t>(headers.size()) + dib.gapBeforePixels;
    std::string out = "BM";
    Put32(out, pixelOffset + static_cast<std::uint32_t>(Rows(dib).size()));
    Put32(out, 0);
    Put32(out, pixelOffset);
    return out + headers + pixels;
}

std::vector<Rgb> Grey256()
{
    std::vector<Rgb> table;
    for (Rgb i = 0; i < 256; ++i) {
        // Repeats the index in all three channels: entry 7 is 0x070707 and entry 255 is 0xFFFFFF.
        table.push_back(i * 0x010101);
    }
    return table;
}

// ---------------------------------------------------------------------------
// Pictures that decode

struct GoodCase {
    // Becomes part of the test's name, so it may hold only letters and digits, or underscores.
    const char* name;
    DibLayout dib;
    // In this order whatever the storage order, so the bottom-up and top-down cases of one picture
    // expect the same rows.
    std::vector<std::vector<Rgb>> expectedRows;  // top row first
};

DibLayout Dib(std::int32_t width, std::int32_t height, std::uint16_t bits, std::vector<Rgb> palette,
             std::vector<Bytes> storedRows)
{
    DibLayout dib;
    dib.width = width;
    dib.height = height;
    dib.bitsPerPixel = bits;
    dib.palette = std::move(palette);
    dib.storedRows = std::move(storedRows);
    return dib;
}

std::vector<GoodCase> GoodCases()
{
    // In "OneBitBottomUp" the first stored byte 0xA0 is 1010 0000, so B A B, and is the bottom
    // row; 0x60 is 0110 0000, so A B B, the top one. With four bits the high half comes first:
    // 0x11 0x20 gives the indices 1, 1, 2. With 24 bits the bytes are blue, green, red, so 03 02
    // 01 is 0x010203, and two pixels take 6 bytes and 2 of padding. The last stored row may lack
    // its padding.
    std::vector<GoodCase> cases = {
        {"OneBitBottomUp", Dib(3, 2, 1, {A, B}, {{0xA0, 0, 0, 0}, {0x60, 0, 0, 0}}), {{A, B, B}, {B, A, B}}},
        {"OneBitTopDown", Dib(3, -2, 1, {A, B}, {{0x60, 0, 0, 0}, {0xA0, 0, 0, 0}}), {{A, B, B}, {B, A, B}}},
        {"OneBitAcrossAByte", Dib(9, 1, 1, {A, B}, {{0x80, 0x80, 0, 0}}), {{B, A, A, A, A, A, A, A, B}}},
        {"FourBitBottomUp", Dib(3, 2, 4, {A, B, C}, {{0x11, 0x20, 0, 0}, {0x20, 0x10, 0, 0}}),
         {{C, A, B}, {B, B, C}}},
        {"FourBitTopDown", Dib(3, -2, 4, {A, B, C}, {{0x20, 0x10, 0, 0}, {0x11, 0x20, 0, 0}}),
         {{C, A, B}, {B, B, C}}},
        {"EightBitBottomUp", Dib(2, 2, 8, {A, B, C}, {{0, 2, 0, 0}, {2, 1, 0, 0}}), {{C, B}, {A, C}}},
        {"EightBitTopDown", Dib(2, -2, 8, {A, B, C}, {{2, 1, 0, 0}, {0, 2, 0, 0}}), {{C, B}, {A, C}}},
        {"TwentyFourBitBottomUp",
         Dib(2, 2, 24, {}, {{0x03, 0x02, 0x01, 0x0C, 0x0B, 0x0A, 0, 0}, {0, 0, 0xFF, 0, 0xFF, 0, 0, 0}}),
         {{0xFF0000, 0x00FF00}, {0x010203, 0x0A0B0C}}},
        {"TwentyFourBitTopDown",
         Dib(2, -2, 24, {}, {{0, 0, 0xFF, 0, 0xFF, 0, 0, 0}, {0x03, 0x02, 0x01, 0x0C, 0x0B, 0x0A, 0, 0}}),
         {{0xFF0000, 0x00FF00}, {0x010203, 0x0A0B0C}}},
        {"ThirtyTwoBitBottomUpDropsAlpha", Dib(1, 2, 32, {}, {{0x33, 0x22, 0x11, 0xFF}, {0xCC, 0xBB, 0xAA, 0x80}}),
         {{0xAABBCC}, {0x112233}}},
        {"ThirtyTwoBitTopDown", Dib(1, -2, 32, {}, {{0xCC, 0xBB, 0xAA, 0x80}, {0x33, 0x22, 0x11, 0xFF}}),
         {{0xAABBCC}, {0x112233}}},
        {"TwentyFourBitSkipsItsOptionalColourTable", Dib(1, 1, 24, {A, B}, {{0x01, 0x02, 0x03, 0}}), {{0x030201}}},
        {"LastRowWithoutItsPadding", Dib(1, 2, 24, {}, {{0x01, 0x02, 0x03, 0}, {0x04, 0x05, 0x06}}),
         {{0x060504}, {0x030201}}},
    };

    GoodCase fullTable{"EightBitCountZeroMeansAFullTable", Dib(2, 1, 8, Grey256(), {{255, 7, 0, 0}}),
                       {{0xFFFFFF, 0x070707}}};
    // The table holds all 256 entries while the header's count says 0, which for 8 bits per pixel
    // means just that.
    fullTable.dib.coloursUsed = 0;
    cases.push_back(fullTable);

    GoodCase largerHeader{"LargerInfoHeader", Dib(1, 1, 8, {C}, {{0, 0, 0, 0}}), {{C}}};
    // A decoder that looked for the colour table after 40 bytes would find the zeros of the larger
    // header and give black instead of C.
    largerHeader.dib.headerSize = 108;
    cases.push_back(largerHeader);

    return cases;
}

class DecodesGoodBitmap : public testing::TestWithParam<GoodCase> {};

void ExpectPixels(const platform::Pixels& pixels, const std::vector<std::vector<Rgb>>& expectedRows)
{
    // The sizes are asserted first because the loops index expectedRows by them. The check of
    // data.size() also requires that the decoded picture has no spare columns.
    ASSERT_EQ(pixels.height, static_cast<int>(expectedRows.size()));
    ASSERT_EQ(pixels.width, static_cast<int>(expectedRows[0].size()));
    ASSERT_EQ(pixels.data.size(), expectedRows.size() * expectedRows[0].size());
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            EXPECT_EQ(pixels.at(x, y), expectedRows[y][x]) << "at (" << x << ", " << y << ")";
        }
    }
}

TEST_P(DecodesGoodBitmap, AsAFile)
{
    // Here the pixels are found through the offset in the file header.
    ExpectPixels(forms::DecodeBitmapFile(BitmapFile(GetParam().dib)), GetParam().expectedRows);
}

TEST_P(DecodesGoodBitmap, AsAPackedDib)
{
    // The same pictures without a file header, where the pixels' place has to be worked out from
    // the info header and the colour table.
    ExpectPixels(forms::DecodePackedDib(PackedDib(GetParam().dib)), GetParam().expectedRows);
}

INSTANTIATE_TEST_SUITE_P(Table, DecodesGoodBitmap, testing::ValuesIn(GoodCases()),
                         [](const testing::TestParamInfo<GoodCase>& info) { return std::string(info.param.name); });

// Shows the case's name in failure messages instead of the bytes of the whole struct.
void PrintTo(const GoodCase& good, std::ostream* out)
{
    *out << good.name;
}

TEST(DecodeBitmapFile, ReadsThePixelsWhereTheFileHeaderSays)
{
    // Some writers leave a gap between the colour table and the pixels.
    DibLayout dib = Dib(2, 1, 8, {A, B}, {{1, 0, 0, 0}});
    // The colour table ends at 14 + 40 + 8 = 62 and the pixels start at 68. A decoder that read on
    // at 62 would meet the filler 0x5A, index 90 in a table of two colours.
    dib.gapBeforePixels = 6;
    ExpectPixels(forms::DecodeBitmapFile(BitmapFile(dib)), {{B, A}});
}

TEST(DecodeBitmapFile, AcceptsTheLargestAllowedWidth)
{
    // 16384 pixels of one bit are 2048 bytes, already a multiple of four, so the row needs no
    // padding. Every bit is set, so every pixel is B; "TooWide" below has the first width that is
    // refused.
    DibLayout dib = Dib(16384, 1, 1, {A, B}, {Bytes(16384 / 8, 0xFF)});
    const platform::Pixels pixels = forms::DecodeBitmapFile(BitmapFile(dib));
    ASSERT_EQ(pixels.width, 16384);
    EXPECT_EQ(pixels.at(0, 0), B);
    // The last pixel is the lowest bit of the row's last byte.
    EXPECT_EQ(pixels.at(16383, 0), B);
}

// ---------------------------------------------------------------------------
// Data that must be refused

struct BadCase {
    const char* name;
    // A function and not the bytes themselves, so the broken data is built only when its test
    // runs.
    std::function<std::string()> bytes;
    // Only a part of the message, looked for anywhere in it, so the wording around it may change.
    const char* messageFragment;
};

// The sound picture that most of the broken ones start from, each spoiling it in one respect; by
// itself it decodes.
DibLayout ValidEightBit()
{
    return Dib(2, 2, 8, {A, B, C}, {{0, 1, 0, 0}, {2, 1, 0, 0}});
}

std::function<std::string()> FileWith(std::function<void(DibLayout&)> change)
{
    // Captured by value, since the returned function runs long after this call has ended.
    return [change] {
        DibLayout dib = ValidEightBit();
        change(dib);
        return BitmapFile(dib);
    };
}

// Overwrites four bytes of the finished file at `offset`, for values that the layout cannot
// express. Offset 10 is the file header's pixel offset and 14 the info header's size. The file's
// length stays 74.
std::function<std::string()> Patched(std::size_t offset, std::uint32_t value)
{
    return [offset, value] {
        std::string bytes = BitmapFile(ValidEightBit());
        std::string field;
        Put32(field, value);
        bytes.replace(offset, 4, field);
        return bytes;
    };
}

std::vector<BadCase> BadFiles()
{
    // Rows are stored bottom-up here: the index 3 in the second stored row is at pixel (1, 0), and
    // the 200 in the first one at (0, 1). A colour count of 0 claims 256 entries, 1024 bytes,
    // which the file does not have. 14 + 0xFFFFFFF2 would be 0 in 32 bits, so a wrapped sum would
    // seem to fit. A pixel offset of 20 is below 66, where the headers and the table end.
    return {
        {"Empty", [] { return std::string(); }, "too short"},
        {"CutInsideTheInfoHeader", [] { return BitmapFile(ValidEightBit()).substr(0, 30); }, "too short"},
        {"BadMagic",
         [] {
             std::string bytes = BitmapFile(ValidEightBit());
             bytes[0] = 'P';
             bytes[1] = '6';
             return bytes;
         },
         "bad magic"},
        {"OldCoreHeader", FileWith([](DibLayout& s) { s.headerSize = 12; }), "info header of 12 bytes"},
        {"RunLengthCompressed", FileWith([](DibLayout& s) { s.compression = 1; }), "unsupported compression 1"},
        {"BitFields",
         FileWith([](DibLayout& s) {
             // A proper 32-bit picture, so that the compression is the only thing left to refuse.
             s = Dib(1, 1, 32, {}, {{1, 2, 3, 4}});
             s.compression = 3;
         }),
         "unsupported compression 3"},
        {"SixteenBits", FileWith([](DibLayout& s) { s = Dib(2, 1, 16, {}, {{1, 2, 3, 4}}); }), "bit depth 16"},
        {"TwoBits", FileWith([](DibLayout& s) { s.bitsPerPixel = 2; }), "bit depth 2"},
        {"ZeroWidth", FileWith([](DibLayout& s) { s.width = 0; }), "absurd size 0 x 2"},
        {"NegativeWidth", FileWith([](DibLayout& s) { s.width = -2; }), "absurd size -2 x 2"},
        {"ZeroHeight", FileWith([](DibLayout& s) { s.height = 0; }), "absurd size 2 x 0"},
        {"TooWide", FileWith([](DibLayout& s) { s.width = 16385; }), "absurd size 16385 x 2"},
        {"TooTallTopDown", FileWith([](DibLayout& s) { s.height = -16385; }), "absurd size 2 x -16385"},
        {"MostNegativeHeight", FileWith([](DibLayout& s) { s.height = INT32_MIN; }), "absurd size"},
        {"FourBitIndexBeyondItsTable",
         FileWith([](DibLayout& s) { s = Dib(2, 1, 4, {A, B}, {{0x03, 0, 0, 0}}); }),
         "palette index 3 at pixel (1, 0) is out of range for a colour table of 2 entries"},
        {"EightBitIndexJustPastItsTable",
         FileWith([](DibLayout& s) { s.storedRows = {{0, 1, 0, 0}, {2, 3, 0, 0}}; }),
         "palette index 3 at pixel (1, 0) is out of range for a colour table of 3 entries"},
        {"EightBitIndexFarBeyondItsTable",
         FileWith([](DibLayout& s) { s.storedRows = {{200, 1, 0, 0}, {2, 1, 0, 0}}; }),
         "palette index 200 at pixel (0, 1)"},
        {"PixelsTruncated",
         [] {
             const std::string whole = BitmapFile(ValidEightBit());
             // Three bytes and not two: the last row's two padding bytes may be missing, so only
             // the third one takes away a pixel.
             return whole.substr(0, whole.size() - 3);
         },
         "pixel data truncated"},
        {"NoPixelsAtAll", FileWith([](DibLayout& s) { s.storedRows.clear(); }), "pixel data truncated"},
        {"ColourTableTooLarge", FileWith([](DibLayout& s) { s.coloursUsed = 300; }),
         "colour table of 300 entries is too large for 8 bits per pixel"},
        {"FourBitColourTableTooLarge",
         FileWith([](DibLayout& s) {
             // Four bits can address 16 colours, so 17 is the first count that is too large.
             s = Dib(1, 1, 4, {A}, {{0, 0, 0, 0}});
             s.coloursUsed = 17;
         }),
         "too large for 4 bits per pixel"},
        {"ColourTableTruncated", FileWith([](DibLayout& s) { s.coloursUsed = 0; }), "colour table truncated"},
        // 14 plus any of these wraps around in 32 bits, where size_t is.
        {"InfoHeaderSizeFFFFFFF2", Patched(14, 0xFFFFFFF2u), "too short for its 4294967282-byte info header"},
        {"InfoHeaderSizeFFFFFFF9", Patched(14, 0xFFFFFFF9u), "too short for its 4294967289-byte info header"},
        {"InfoHeaderSizeFFFFFFFF", Patched(14, 0xFFFFFFFFu), "too short for its 4294967295-byte info header"},
        {"InfoHeaderSizeOneBeyondTheData", Patched(14, 61), "too short for its 61-byte info header"},  // 14 + 61 > 74
        {"PixelOffsetFFFFFFFF", Patched(10, 0xFFFFFFFFu), "beyond the end of the file"},
        {"PixelOffsetBeyondTheEnd", Patched(10, 10000), "beyond the end of the file"},
        {"PixelOffsetInsideTheHeaders", Patched(10, 20), "inside the headers"},
    };
}

// Runs the action and turns each outcome into text, so that a wrong exception type or none at all
// fails the callers' search for a fragment and shows up in their message.
std::string MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EInvalidGraphic& error) {
        return error.Message;
    } catch (const std::exception& error) {
        return std::string("wrong exception type: ") + error.what();
    }
    return "no exception";
}

void PrintTo(const BadCase& bad, std::ostream* out)
{
    *out << bad.name;
}

class RefusesBadBitmap : public testing::TestWithParam<BadCase> {};

TEST_P(RefusesBadBitmap, WithAMessageNamingTheFault)
{
    const std::string bytes = GetParam().bytes();
    const std::string message = MessageOf([&] { forms::DecodeBitmapFile(bytes); });
    // The whole message is printed on failure, as find only tells that the fragment is not in it.
    EXPECT_NE(message.find(GetParam().messageFragment), std::string::npos)
        << "message: " << message << "\nexpected to contain: " << GetParam().messageFragment;
}

INSTANTIATE_TEST_SUITE_P(Table, RefusesBadBitmap, testing::ValuesIn(BadFiles()),
                         [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST(DecodePackedDib, RefusesBrokenDibsWithAMessageNamingTheFault)
{
    // One of two stored rows is gone: 4 of the 8 pixel bytes remain, while the header still says
    // height 2.
    DibLayout truncated = ValidEightBit();
    truncated.storedRows.pop_back();
    DibLayout coreHeader = ValidEightBit();
    coreHeader.headerSize = 12;

    // Cutting at 39 leaves one byte less than the info header needs. The replaced four bytes are
    // the header's size field, low byte first, so F2 FF FF FF is 0xFFFFFFF2. Without a file header
    // that field is at offset 0 and not at 14.
    const struct {
        std::string bytes;
        const char* fragment;
    } cases[] = {
        {"", "too short"},
        {PackedDib(ValidEightBit()).substr(0, 39), "too short"},
        {PackedDib(coreHeader), "info header of 12 bytes"},
        {PackedDib(truncated), "pixel data truncated"},
        {PackedDib(ValidEightBit()).replace(0, 4, std::string("\xF2\xFF\xFF\xFF", 4)), "too short for its 4294967282-byte info header"},
        {PackedDib(ValidEightBit()).replace(0, 4, std::string("\xFF\xFF\xFF\xFF", 4)), "too short for its 4294967295-byte info header"},
    };
    for (const auto& bad : cases) {
        const std::string message = MessageOf([&] { forms::DecodePackedDib(bad.bytes); });
        EXPECT_NE(message.find(bad.fragment), std::string::npos)
            << "message: " << message << "\nexpected to contain: " << bad.fragment;
    }
}

TEST(DecodeBitmapFile, ErrorIsAFrameworkExceptionForTheUser)
{
    // Callers report failures through the framework's base class.
    try {
        // The magic alone is right, but nothing follows it, so the data is refused as incomplete.
        forms::DecodeBitmapFile("BM");
        FAIL() << "no exception";
    } catch (const Exception& error) {
        // rfind with position 0 can match only at the very start, so this checks that the message
        // begins with the prefix.
        EXPECT_EQ(std::string(error.what()).rfind("Invalid bitmap: ", 0), 0u) << error.what();
    }
}

}  // namespace
