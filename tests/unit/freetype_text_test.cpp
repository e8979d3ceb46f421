/*
 * Measures and draws text through platform::text and checks the metrics, the drawn masks, the
 * choice of font file, single faces and the built-in font. Most tests make a FontRequest with
 * Font(), render it to a TextImage with one byte per pixel, and compare whole masks or the
 * bounding box that InkOf() takes from them. Installed fonts differ between machines, so tests on
 * font files mostly check relations between images and metrics, while the built-in font is held to
 * exact pixels. Lookups go to the machine's fonts when given a null configuration, or to a private
 * one holding just the files a test adds.
 */
#include "platform/text/freetype_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::FontRequest;
using platform::TextImage;
using platform::TextMetrics;
namespace text = platform::text;

// The program asks for this family; Linux machines rarely have it, so it
// also exercises the fallback.
const char* const kFamily = "MS Sans Serif";

FontRequest Font(int height, bool bold = false, bool italic = false, const std::string& name = kFamily)
{
    FontRequest font;
    font.name = name;
    font.height = height;
    font.bold = bold;
    font.italic = italic;
    return font;
}

// The bounding box of the set pixels; top is -1 when nothing is set.
struct Ink {
    int top = -1;
    int bottom = -1;
    int left = -1;
    int right = -1;
    int count = 0;
    // Both bounds are inclusive, hence the 1: ink in row 3 alone has top 3 and bottom 3 and is one
    // row. Without the test for -1, an empty image would count as one row too.
    int rows() const { return top < 0 ? 0 : bottom - top + 1; }
    int columns() const { return left < 0 ? 0 : right - left + 1; }
};

Ink InkOf(const TextImage& image)
{
    Ink ink;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // The mask is stored row by row without padding. The cast comes before the
            // multiplication so that the index is worked out in size_t, not in int.
            if (!image.mask[static_cast<std::size_t>(y) * image.width + x]) {
                continue;
            }
            ++ink.count;
            // Rows are scanned downwards, so the first set pixel settles top for good. Its column
            // is just a starting value for left and right, as a lower row may reach further to
            // either side.
            if (ink.top < 0) {
                ink.top = y;
                ink.left = x;
                ink.right = x;
            }
            ink.bottom = y;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
        }
    }
    return ink;
}

int SetInRow(const TextImage& image, int y)
{
    int count = 0;
    for (int x = 0; x < image.width; ++x) {
        count += image.mask[static_cast<std::size_t>(y) * image.width + x] ? 1 : 0;
    }
    return count;
}

// Gives -1 for a row without ink, which no real column can be, since columns count from 0.
int LeftmostInRow(const TextImage& image, int y)
{
    for (int x = 0; x < image.width; ++x) {
        if (image.mask[static_cast<std::size_t>(y) * image.width + x]) {
            return x;
        }
    }
    return -1;
}

// A failed ASSERT leaves this helper but not the test that called it, which goes on with the same
// image.
void ExpectWellFormed(const TextImage& image, const FontRequest& font)
{
    EXPECT_EQ(image.height, text::Metrics(font).height);
    ASSERT_EQ(image.mask.size(), static_cast<std::size_t>(image.width) * image.height);
    // The mask is on or off per pixel, without grey levels, so adding up set pixels measures ink.
    for (std::uint8_t value : image.mask) {
        ASSERT_TRUE(value == 0 || value == 1) << "mask value " << int(value);
    }
}

// ---------------------------------------------------------------- metrics

TEST(FreetypeTextMetrics, GrowWithCharacterHeight)
{
    TextMetrics previous;
    for (int height : {-8, -11, -16, -24, -48, -96}) {
        for (bool bold : {false, true}) {
            SCOPED_TRACE("height " + std::to_string(height) + (bold ? " bold" : ""));
            TextMetrics metrics = text::Metrics(Font(height, bold));
            // The cell holds the em plus room for accents and descenders.
            EXPECT_GE(metrics.height, -height);
            // For -11 the cell has to be 11 to 22 pixels high.
            EXPECT_LE(metrics.height, -height * 2);
            EXPECT_GT(metrics.ascent, 0);
            EXPECT_LT(metrics.ascent, metrics.height);
            // Growth is followed along the regular weight alone, because bold may come from
            // another font file with metrics of its own.
            if (!bold) {
                EXPECT_GT(metrics.height, previous.height);
                EXPECT_GT(metrics.ascent, previous.ascent);
                previous = metrics;
            }
        }
    }
}

TEST(FreetypeTextMetrics, PositiveHeightIsTheCellHeight)
{
    for (int cell : {9, 13, 20, 57, 112}) {
        SCOPED_TRACE("cell " + std::to_string(cell));
        TextMetrics metrics = text::Metrics(Font(cell));
        EXPECT_EQ(metrics.height, cell);
        // The baseline lies in the lower half but inside the cell: for a cell of 9, 9 / 2 is 4, so
        // the ascent must be 5 to 8.
        EXPECT_GT(metrics.ascent, cell / 2);
        EXPECT_LT(metrics.ascent, cell);
        EXPECT_EQ(text::Render(Font(cell), "Hg").height, cell);
    }
}

// Asking for the cell that an em size produces must give back that em size:
// the two ways of naming a size agree.
TEST(FreetypeTextMetrics, CellRequestMatchesTheCharacterRequestItCameFrom)
{
    for (int em : {11, 24, 96}) {
        SCOPED_TRACE("em " + std::to_string(em));
        TextMetrics byEm = text::Metrics(Font(-em));
        // The cell height measured for the em goes back in as a positive request. The round trip
        // has to end at the same em size, which the equal widths and ink counts below confirm; the
        // ascent alone may be one pixel off.
        TextMetrics byCell = text::Metrics(Font(byEm.height));
        EXPECT_EQ(byCell.height, byEm.height);
        EXPECT_NEAR(byCell.ascent, byEm.ascent, 1);
        TextImage fromEm = text::Render(Font(-em), "Hxg");
        TextImage fromCell = text::Render(Font(byEm.height), "Hxg");
        EXPECT_EQ(fromCell.width, fromEm.width);
        EXPECT_EQ(InkOf(fromCell).count, InkOf(fromEm).count);
    }
}

TEST(FreetypeTextMetrics, RejectsHeightsThatAreNotSizes)
{
    // INT_MIN has no positive counterpart in an int, so the range has to be checked without simply
    // negating the height first.
    for (int height : {0, 10001, -10001, INT_MIN, INT_MAX}) {
        SCOPED_TRACE("height " + std::to_string(height));
        try {
            text::Metrics(Font(height, false, false, "Odd Size Family"));
            FAIL() << "no exception";
        } catch (const std::invalid_argument& error) {
            // The message has to carry both the family and the height, so that the request at
            // fault can be found from the text alone.
            EXPECT_NE(std::string(error.what()).find("'Odd Size Family'"), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(std::to_string(height)), std::string::npos) << error.what();
        }
    }
}

// ---------------------------------------------------------------- drawing

TEST(FreetypeTextRender, BoldUnderscoresMakeASolidBar)
{
    FontRequest font = Font(-96, true);
    TextImage image = text::Render(font, "______");
    ExpectWellFormed(image, font);
    // 6 * 96 / 3 is 192 pixels, a third of the em for each of the six underscores.
    ASSERT_GT(image.width, 6 * 96 / 3);

    Ink ink = InkOf(image);
    ASSERT_GT(ink.count, 0);
    // An underscore sits under the baseline and is a few pixels thick.
    EXPECT_GE(ink.top, text::Metrics(font).ascent);
    EXPECT_GE(ink.rows(), 4);
    for (int y = ink.top; y <= ink.bottom; ++y) {
        // In an image 320 pixels wide, 288 must be set in each row of the bar. Gaps between the
        // underscores and the margins at both ends share the remaining tenth, so letters that fail
        // to join up show here.
        EXPECT_GE(SetInRow(image, y), image.width * 9 / 10) << "bar row " << y;
    }
}

TEST(FreetypeTextRender, LetterLIsTallerThanUnderscore)
{
    for (int height : {-11, -16, -96}) {
        SCOPED_TRACE("height " + std::to_string(height));
        FontRequest font = Font(height);
        // Rows count from 0 at the top of the cell, so ascent - 1 is the last row above the
        // baseline and ascent the first below it. With an ascent of 11, 'l' must end in row 10 and
        // '_' start in row 11 or lower.
        int ascent = text::Metrics(font).ascent;
        TextImage ell = text::Render(font, "l");
        TextImage underscore = text::Render(font, "_");
        ExpectWellFormed(ell, font);
        ExpectWellFormed(underscore, font);
        Ink ellInk = InkOf(ell);
        Ink underscoreInk = InkOf(underscore);
        ASSERT_GT(ellInk.count, 0);
        ASSERT_GT(underscoreInk.count, 0);
        EXPECT_GT(ellInk.rows(), underscoreInk.rows() * 2);
        // 'l' stands on the baseline, '_' hangs below it.
        EXPECT_LT(ellInk.top, ascent - 1);
        EXPECT_EQ(ellInk.bottom, ascent - 1);
        EXPECT_GE(underscoreInk.top, ascent);
    }
}

TEST(FreetypeTextRender, WidthIsRoughlyProportionalToCharacterCount)
{
    FontRequest font = Font(-16);
    for (std::string glyph : {"x", "W", "_", "i"}) {
        int single = text::Render(font, glyph).width;
        ASSERT_GT(single, 0) << glyph;
        for (int count : {2, 5, 20}) {
            std::string line;
            for (int i = 0; i < count; ++i) {
                line += glyph;
            }
            int width = text::Render(font, line).width;
            // One pixel per character is allowed, since a single letter's width is rounded to
            // whole pixels and the error repeats with each letter. If one letter is 8 wide, twenty
            // may take 140 to 180.
            EXPECT_NEAR(width, single * count, count) << count << " x '" << glyph << "'";
        }
    }
}

TEST(FreetypeTextRender, WideLettersTakeMoreRoomThanNarrowOnes)
{
    FontRequest font = Font(-11);
    EXPECT_GT(text::Render(font, "WWWW").width, text::Render(font, "iiii").width);
}

TEST(FreetypeTextRender, ShapesAreWellFormedAndClippedToTheCell)
{
    // Accented capitals and '|' may reach past the cell; they are cut, not
    // allowed to grow the image or write outside it.
    for (std::string line : {"Peekaboo", "\xC3\x89\xC3\x85|[]", "g y j", " "}) {
        for (int height : {-11, -40}) {
            SCOPED_TRACE("'" + line + "' at " + std::to_string(height));
            FontRequest font = Font(height);
            TextImage image = text::Render(font, line);
            ExpectWellFormed(image, font);
            // This matters for the last line, a single space: it leaves no ink, yet it must still
            // advance the text.
            EXPECT_GT(image.width, 0);
        }
    }
}

TEST(FreetypeTextRender, EmptyTextHasNoWidth)
{
    TextImage image = text::Render(Font(-11), "");
    EXPECT_EQ(image.width, 0);
    // The cell height stays even without text, and the empty mask agrees with it, as 0 columns
    // times any height is 0 bytes.
    EXPECT_EQ(image.height, text::Metrics(Font(-11)).height);
    EXPECT_TRUE(image.mask.empty());
}

// Bytes that do not form UTF-8 are read one by one as Latin-1, so each case
// must draw exactly like the UTF-8 spelling of those Latin-1 characters.
TEST(FreetypeTextRender, TextThatIsNotUtf8IsReadAsLatin1)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string asUtf8;
    };
    // The right-hand spelling follows from the Latin-1 value of each byte: 80 to BF becomes C2 and
    // the same byte, C0 to FF becomes C3 and the byte less 40. So E9 turns into C3 A9, and AF into
    // C2 AF.
    const std::vector<Case> cases = {
        {"lone high byte", "caf\xE9", "caf\xC3\xA9"},
        {"overlong form", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"encoded surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
        {"cut-off sequence", "ab\xC3", "ab\xC3\x83"},
    };
    FontRequest font = Font(-24);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextImage fromBytes = text::Render(font, c.bytes);
        TextImage fromUtf8 = text::Render(font, c.asUtf8);
        EXPECT_EQ(fromBytes.width, fromUtf8.width);
        EXPECT_EQ(fromBytes.mask, fromUtf8.mask);
    }
    // And valid UTF-8 is not taken byte by byte: "é" is one letter.
    EXPECT_LT(text::Render(font, "caf\xC3\xA9").width, text::Render(font, "caf\xC3\x83\xC2\xA9").width);
}

TEST(FreetypeTextRender, BoldAndItalicChangeTheShape)
{
    FontRequest regular = Font(-24);
    TextImage plain = text::Render(regular, "Hello");
    TextImage bold = text::Render(Font(-24, true), "Hello");
    TextImage italic = text::Render(Font(-24, false, true), "Hello");
    // Bold must add ink. Slanting moves pixels without a sure change in their number, so for
    // italic the masks are compared instead.
    EXPECT_GT(InkOf(bold).count, InkOf(plain).count);
    EXPECT_NE(italic.mask, plain.mask);
}

// The shared faces are used from whichever thread draws; concurrent calls
// must give what the same calls give one after another.
TEST(FreetypeTextRender, ConcurrentCallsDrawWhatSerialCallsDraw)
{
    const std::vector<int> heights = {-9, -13, -21, -33};
    // Sized before the first thread starts, so the vector never moves its elements and each thread
    // writes to one of its own, without a lock.
    std::vector<TextImage> results(heights.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while the thread
        // runs. The rest is shared by reference, which holds because the threads are joined before
        // those variables go away.
        threads.emplace_back([&, i] {
            // Alternating styles; the last of the 20 rounds draws bold.
            for (int round = 0; round < 20; ++round) {
                results[i] = text::Render(Font(heights[i], round % 2 == 1), "Peekaboo");
            }
        });
    }
    // The results may be read only after this. A std::thread destroyed while still joinable would
    // also end the program.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 0; i < heights.size(); ++i) {
        TextImage serial = text::Render(Font(heights[i], true), "Peekaboo");
        EXPECT_EQ(results[i].width, serial.width) << heights[i];
        EXPECT_EQ(results[i].mask, serial.mask) << heights[i];
    }
}

// ---------------------------------------------------------------- lookup

TEST(FreetypeTextLookup, UnknownFamiliesFallBackToAnInstalledFont)
{
    // The last name contains '-', ':' and '=', which have a meaning in fontconfig's textual
    // patterns; the family has to be taken as a plain name. The empty name must find a font too.
    for (std::string family : {kFamily, "Peekaboo No Such Family", "", "Odd-Name:with=punctuation"}) {
        SCOPED_TRACE("family '" + family + "'");
        FontRequest font = Font(-11, false, false, family);
        text::FontFile file = text::FindFontFile(nullptr, font);
        EXPECT_TRUE(std::ifstream(file.path).good()) << file.path;
        // Which file is chosen depends on the machine, so it is printed for the log and not
        // compared.
        std::printf("'%s' resolves to %s\n", family.c_str(), file.path.c_str());
        TextImage image = text::Render(font, "Abc");
        EXPECT_GT(image.width, 0);
        EXPECT_GT(InkOf(image).count, 0);
    }
}

// The native program lets fontconfig go once it has started: the faces
// open go on drawing, and a font not drawn before is looked up again, the
// same file as before.
TEST(FreetypeTextLookup, FontconfigLetGoIsLoadedAgainForAFontNotDrawnBefore)
{
    text::StartLoadingFonts();
    const FontRequest small = Font(-13, true);
    const FontRequest large = Font(-27, true);
    // The file for the large font is looked up but nothing is drawn with it yet. Drawing it here
    // would open its face, and the later render would then have no reason to look it up again.
    const text::FontFile largeFile = text::FindFontFile(nullptr, large);
    const TextImage smallBefore = text::Render(small, "Peekaboo");
    // The return value is how this test sees whether a lookup took place: true when there was
    // something to let go, false when not. It is true after the first lookups, false right after,
    // false after drawing with the open face, and true again after the large font.
    EXPECT_TRUE(text::ReleaseFontLookup()) << "a font file was looked up";
    EXPECT_FALSE(text::ReleaseFontLookup()) << "nothing is left to let go";

    EXPECT_EQ(text::Render(small, "Peekaboo").mask, smallBefore.mask);
    EXPECT_FALSE(text::ReleaseFontLookup()) << "an open face looks nothing up";

    const TextImage largeAfter = text::Render(large, "Peekaboo");
    EXPECT_GT(largeAfter.height, smallBefore.height);
    // This face is opened from the file found before the release. Equal masks therefore show that
    // the second lookup led to the same font in the same style.
    text::FontFace direct(largeFile, large);
    EXPECT_EQ(largeAfter.mask, direct.render("Peekaboo").mask) << "drawn from " << largeFile.path;
    EXPECT_TRUE(text::ReleaseFontLookup()) << "the new lookup loaded fontconfig again";
}

// A fontconfig configuration that knows only the files it is given.
class PrivateFontconfig : public ::testing::Test {
protected:
    // A configuration from FcConfigCreate starts without fonts, so the machine's own cannot slip
    // into a lookup made with it. Each test gets a fresh one.
    void SetUp() override { config_ = FcConfigCreate(); ASSERT_NE(config_, nullptr); }
    void TearDown() override { FcConfigDestroy(config_); }
    void addFile(const std::string& path)
    {
        // FcChar8 is an unsigned char, hence the cast. A failed ASSERT leaves addFile alone, and
        // the test carries on.
        ASSERT_TRUE(FcConfigAppFontAddFile(config_, reinterpret_cast<const FcChar8*>(path.c_str()))) << path;
    }
    FcConfig* config_ = nullptr;
};

TEST_F(PrivateFontconfig, NoFontsAtAllIsAnErrorNamingTheFamily)
{
    for (bool bold : {false, true}) {
        try {
            text::FindFontFile(config_, Font(-11, bold, false, "Peekaboo Missing Family"));
            FAIL() << "a configuration without fonts produced a font";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("no font found for 'Peekaboo Missing Family'"),
                      std::string::npos)
                << error.what();
        }
    }
}

TEST_F(PrivateFontconfig, BoldIsSynthesizedOnlyWhenNoBoldFaceExists)
{
    text::FontFile regular = text::FindFontFile(nullptr, Font(-11));
    text::FontFile bold = text::FindFontFile(nullptr, Font(-11, true));
    // The steps below need the two weights in two files. Where bold is synthesized or sits in the
    // regular file, the paths could not tell which face was chosen.
    if (bold.synthesizeBold || bold.path == regular.path) {
        GTEST_SKIP() << "this machine has no separate bold face for the test family";
    }
    // The order of the two addFile calls is the test: with the regular file alone, a bold request
    // must fall back to it and ask for thickening.
    addFile(regular.path);
    text::FontFile onlyRegular = text::FindFontFile(config_, Font(-11, true));
    EXPECT_EQ(onlyRegular.path, regular.path);
    EXPECT_TRUE(onlyRegular.synthesizeBold);
    EXPECT_FALSE(onlyRegular.synthesizeItalic);

    // Once the real bold is in the same configuration, the same request must switch to it and drop
    // the thickening, while a regular request stays as it was.
    addFile(bold.path);
    text::FontFile realBold = text::FindFontFile(config_, Font(-11, true));
    EXPECT_EQ(realBold.path, bold.path);
    EXPECT_FALSE(realBold.synthesizeBold);
    EXPECT_FALSE(text::FindFontFile(config_, Font(-11)).synthesizeBold);
    // Neither file was chosen for being italic, so a slanted request must still be marked for
    // synthesis.
    EXPECT_TRUE(text::FindFontFile(config_, Font(-11, false, true)).synthesizeItalic);
}

// ---------------------------------------------------------------- faces

TEST(FreetypeTextFace, FilesFreeTypeCannotOpenAreErrorsNamingTheFamily)
{
    std::string notAFont = ::testing::TempDir() + "freetype_text_not_a_font.ttf";
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before FreeType tries to open the file.
    std::ofstream(notAFont) << "these bytes are not a font\n";
    for (std::string path : {std::string("/nonexistent/peekaboo.ttf"), notAFont}) {
        SCOPED_TRACE(path);
        // Filled in by hand instead of through the lookup, so that exactly this path reaches
        // FontFace: first one that does not exist, then one that can be read but holds no font.
        text::FontFile file;
        file.path = path;
        try {
            text::FontFace face(file, Font(-11, false, false, "Broken Family"));
            FAIL() << "opened " << path;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("'Broken Family'"), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
    }
    std::remove(notAFont.c_str());
}

// Synthetic styles, checked on one file drawn with and without them.
class SyntheticStyle : public ::testing::TestWithParam<int> {
protected:
    text::FontFile regularFile() const { return text::FindFontFile(nullptr, Font(GetParam())); }
};

TEST_P(SyntheticStyle, BoldAddsInkAndWidthEvenWhenSmall)
{
    text::FontFile file = regularFile();
    text::FontFace plain(file, Font(GetParam()));
    // The two faces differ in this flag alone, so a difference between the images comes from the
    // synthesis and not from another font file.
    file.synthesizeBold = true;
    text::FontFace bold(file, Font(GetParam()));
    TextImage plainImage = plain.render("Hello");
    TextImage boldImage = bold.render("Hello");
    EXPECT_EQ(boldImage.height, plainImage.height);
    EXPECT_GT(boldImage.width, plainImage.width);
    // More than a tenth must be added: with 60 plain pixels, bold needs at least 67.
    EXPECT_GT(InkOf(boldImage).count, InkOf(plainImage).count * 11 / 10);
}

TEST_P(SyntheticStyle, ItalicLeansTheStrokesRight)
{
    text::FontFile file = regularFile();
    text::FontFace plain(file, Font(GetParam()));
    file.synthesizeItalic = true;
    text::FontFace italic(file, Font(GetParam()));
    TextImage upright = plain.render("l");
    TextImage leaning = italic.render("l");
    Ink uprightInk = InkOf(upright);
    Ink leaningInk = InkOf(leaning);
    ASSERT_GT(uprightInk.count, 0);
    ASSERT_GT(leaningInk.count, 0);
    // An upright stem starts in the same column in its first and last inked row. Slanting must
    // push the upper end further right than the lower one, so comparing these two rows is enough.
    EXPECT_EQ(LeftmostInRow(upright, uprightInk.top), LeftmostInRow(upright, uprightInk.bottom));
    EXPECT_GT(LeftmostInRow(leaning, leaningInk.top), LeftmostInRow(leaning, leaningInk.bottom));
}

INSTANTIATE_TEST_SUITE_P(Sizes, SyntheticStyle, ::testing::Values(-11, -48));

// ------------------------------------------------------ the built-in font

// What a machine without font files draws the error box with.

TEST(BuiltInFont, EveryPrintableCharacterHasAGlyphOfItsOwnInsideItsCell)
{
    // Keeps the masks drawn so far, so each new character is compared with all before it and every
    // pair is covered once. The loop runs from 33 to 126, and the step to 127 still fits a signed
    // char.
    std::vector<std::vector<std::uint8_t>> seen;
    for (char c = '!'; c <= '~'; ++c) {
        SCOPED_TRACE(std::string("'") + c + "'");
        TextImage image = text::BuiltInRender(Font(-11), std::string(1, c));
        ASSERT_EQ(image.width, 6);
        ASSERT_EQ(image.height, 10);
        const Ink ink = InkOf(image);
        EXPECT_GT(ink.count, 0);
        // A blank row above and a blank column after every glyph.
        EXPECT_GE(ink.top, 1);
        EXPECT_LE(ink.right, 4);
        for (const auto& other : seen) {
            EXPECT_NE(image.mask, other) << "drawn as an earlier character is";
        }
        seen.push_back(image.mask);
    }
    // The space is kept out of the loop because it is the printable character that must have no
    // ink.
    EXPECT_EQ(InkOf(text::BuiltInRender(Font(-11), " ")).count, 0);
}

TEST(BuiltInFont, DescendersReachBelowTheBaselineAndCapitalsSitOnIt)
{
    // The ascent is 8 at this size, so descenders must reach row 8 or lower, while capitals must
    // end exactly in row 7.
    const TextMetrics metrics = text::BuiltInMetrics(Font(-11));
    for (char c : std::string("gjpqy")) {
        EXPECT_GE(InkOf(text::BuiltInRender(Font(-11), std::string(1, c))).bottom, metrics.ascent) << c;
    }
    for (char c : std::string("AHMXZ")) {
        EXPECT_EQ(InkOf(text::BuiltInRender(Font(-11), std::string(1, c))).bottom, metrics.ascent - 1) << c;
    }
}

struct BuiltInSize {
    int height;
    int scale;  // whole pixels per pixel of the 6 x 10 cell
};

class BuiltInFontSize : public ::testing::TestWithParam<BuiltInSize> {};

TEST_P(BuiltInFontSize, ScalesTheCellByWholePixelsToComeNearTheRequest)
{
    const BuiltInSize size = GetParam();
    const TextMetrics metrics = text::BuiltInMetrics(Font(size.height));
    EXPECT_EQ(metrics.height, 10 * size.scale);
    EXPECT_EQ(metrics.ascent, 8 * size.scale);
    // Height -11 gives scale 1, so this image is the pattern that the scaled one is compared with.
    const TextImage one = text::BuiltInRender(Font(-11), "Ok?");
    const TextImage scaled = text::BuiltInRender(Font(size.height), "Ok?");
    ASSERT_EQ(scaled.width, one.width * size.scale);
    ASSERT_EQ(scaled.height, metrics.height);
    for (int y = 0; y < scaled.height; ++y) {
        for (int x = 0; x < scaled.width; ++x) {
            // Whole-number division leads each block of scale x scale pixels back to its one
            // source pixel: at scale 3, columns 3, 4 and 5 all read column 1.
            ASSERT_EQ(scaled.mask[static_cast<std::size_t>(y) * scaled.width + x],
                      one.mask[static_cast<std::size_t>(y / size.scale) * one.width + x / size.scale])
                << x << ", " << y;
        }
    }
}

// The scales expected fit the request divided by 8 for a character height or by 10 for a cell,
// rounded to the nearest whole number and at least 1. So -11 gives 1.375 and scale 1, -12 gives
// 1.5 and scale 2, and 26 gives 2.6 and scale 3.
INSTANTIATE_TEST_SUITE_P(Heights, BuiltInFontSize,
                         ::testing::Values(BuiltInSize{-11, 1}, BuiltInSize{-1, 1}, BuiltInSize{-12, 2},
                                           BuiltInSize{-17, 2}, BuiltInSize{-96, 12}, BuiltInSize{13, 1},
                                           BuiltInSize{20, 2}, BuiltInSize{26, 3}),
                         [](const ::testing::TestParamInfo<BuiltInSize>& info) {
                             // Test names may hold letters, digits and underscores but no minus
                             // sign, so the sign becomes a word: -11 is character_11 and 13 is
                             // cell_13.
                             return (info.param.height < 0 ? "character_" : "cell_") +
                                    std::to_string(std::abs(info.param.height));
                         });

TEST(BuiltInFont, BoldDoublesEachStrokeOnePixelToTheRight)
{
    const TextImage plain = text::BuiltInRender(Font(-11), "Il");
    const TextImage bold = text::BuiltInRender(Font(-11, true), "Il");
    // Bold cells are 7 pixels wide instead of 6, so two letters take 14. The extra column keeps a
    // gap after a stroke that is doubled from column 4 into column 5.
    ASSERT_EQ(bold.width, 14);
    ASSERT_EQ(bold.height, plain.height);
    for (int y = 0; y < plain.height; ++y) {
        for (int glyph = 0; glyph < 2; ++glyph) {
            for (int x = 0; x < 6; ++x) {
                // Reads a column counted from the glyph's own left edge and treats those outside 0
                // to 5 as clear. Without that, column 0 would look at the last column of the
                // letter before it, or in front of the row.
                auto at = [&](const TextImage& image, int left, int column) {
                    return column >= 0 && column < 6 && image.mask[static_cast<std::size_t>(y) * image.width + left + column];
                };
                // A bold pixel is set where the plain one is, or where its left neighbour is. The
                // same glyph starts at a multiple of 6 in the plain image and of 7 in the bold
                // one.
                const bool expected = at(plain, glyph * 6, x) || at(plain, glyph * 6, x - 1);
                EXPECT_EQ(at(bold, glyph * 7, x), expected) << glyph << ": " << x << ", " << y;
            }
        }
    }
}

TEST(BuiltInFont, OtherCharactersAreOneBoxEach)
{
    // "é" and "€" are two and three bytes of UTF-8, "\xe9" one of Latin-1.
    for (const std::string& other : {std::string("\xc3\xa9"), std::string("\xe2\x82\xac"), std::string("\xe9")}) {
        // The letters on both sides make the cells countable: three cells of 6 are 18. One box per
        // byte would give 24 for the two-byte character and 30 for the three-byte one.
        const TextImage image = text::BuiltInRender(Font(-11), "a" + other + "a");
        ASSERT_EQ(image.width, 18);
        const Ink box = InkOf(text::BuiltInRender(Font(-11), other));
        EXPECT_EQ(box.columns(), 5);
        EXPECT_EQ(box.rows(), 7);
        // The box is hollow: two full rows of 5, and two side columns through the 5 rows between
        // them, 20 pixels where a solid one would have 35.
        EXPECT_EQ(box.count, 2 * 5 + 2 * 5);
    }
}

TEST(BuiltInFont, RejectsHeightsThatAreNotSizesAsFontFilesDo)
{
    // Measuring and drawing are checked separately, since either may be the first call made with a
    // bad height.
    for (int height : {0, 10001, -10001, INT_MIN}) {
        EXPECT_THROW(text::BuiltInMetrics(Font(height)), std::invalid_argument) << height;
        EXPECT_THROW(text::BuiltInRender(Font(height), "a"), std::invalid_argument) << height;
    }
}

}  // namespace
