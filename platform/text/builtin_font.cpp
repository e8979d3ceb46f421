/*
 * Measures and draws text from glyphs written as strings in the program, so no font file is
 * needed. The art is checked while compiling and turned into row bits on first use; drawing then
 * enlarges those bits by a whole factor into a mask of zeros and ones. Measuring and drawing take
 * that factor from the same function, so their heights agree for the same request. Both throw
 * std::invalid_argument for a height of 0 or one beyond the limit. Nothing changes once the glyph
 * bits are built, so calls may come in any order.
 */
#include "platform/text/builtin_font.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace platform::text::builtin {

namespace {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphRows = 9;   // 7 down to the baseline, 2 below it
constexpr int kLeading = 1;     // a blank row above the glyphs in each cell
// Ten rows in all, of which kAscent takes the upper eight. ScaleFor divides by these two, so
// changing the leading or the rows also changes which scale a requested height gets.
constexpr int kCellHeight = kLeading + kGlyphRows;
constexpr int kAscent = kLeading + 7;
// The extra column is the gap between neighbouring characters; the glyphs themselves may use all
// five columns.
constexpr int kAdvance = kGlyphWidth + 1;

// The glyphs of ' ' to '~', each as its nine rows from the top, '#' for ink.
constexpr const char* kGlyphs[] = {
    /* space */ "..... ..... ..... ..... ..... ..... ..... ..... .....",
    /* ! */     "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#.. ..... .....",
    /* " */     ".#.#. .#.#. .#.#. ..... ..... ..... ..... ..... .....",
    /* # */     ".#.#. .#.#. ##### .#.#. ##### .#.#. .#.#. ..... .....",
    /* $ */     "..#.. .#### #.#.. .###. ..#.# ####. ..#.. ..... .....",
    /* % */     "##... ##..# ...#. ..#.. .#... #..## ...## ..... .....",
    /* & */     ".##.. #..#. #.#.. .#... #.#.# #..#. .##.# ..... .....",
    /* ' */     "..#.. ..#.. .#... ..... ..... ..... ..... ..... .....",
    /* ( */     "...#. ..#.. .#... .#... .#... ..#.. ...#. ..... .....",
    /* ) */     ".#... ..#.. ...#. ...#. ...#. ..#.. .#... ..... .....",
    /* star */  "..... ..#.. #.#.# .###. #.#.# ..#.. ..... ..... .....",
    /* + */     "..... ..#.. ..#.. ##### ..#.. ..#.. ..... ..... .....",
    /* , */     "..... ..... ..... ..... ..... .##.. .##.. ..#.. .#...",
    /* - */     "..... ..... ..... ##### ..... ..... ..... ..... .....",
    /* . */     "..... ..... ..... ..... ..... .##.. .##.. ..... .....",
    /* slash */ "..... ....# ...#. ..#.. .#... #.... ..... ..... .....",
    /* 0 */     ".###. #...# #..## #.#.# ##..# #...# .###. ..... .....",
    /* 1 */     "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###. ..... .....",
    /* 2 */     ".###. #...# ....# ...#. ..#.. .#... ##### ..... .....",
    /* 3 */     "##### ...#. ..#.. ...#. ....# #...# .###. ..... .....",
    /* 4 */     "...#. ..##. .#.#. #..#. ##### ...#. ...#. ..... .....",
    /* 5 */     "##### #.... ####. ....# ....# #...# .###. ..... .....",
    /* 6 */     "..##. .#... #.... ####. #...# #...# .###. ..... .....",
    /* 7 */     "##### ....# ...#. ..#.. .#... .#... .#... ..... .....",
    /* 8 */     ".###. #...# #...# .###. #...# #...# .###. ..... .....",
    /* 9 */     ".###. #...# #...# .#### ....# ...#. .##.. ..... .....",
    /* : */     "..... .##.. .##.. ..... .##.. .##.. ..... ..... .....",
    /* ; */     "..... .##.. .##.. ..... .##.. .##.. ..#.. .#... .....",
    /* < */     "...#. ..#.. .#... #.... .#... ..#.. ...#. ..... .....",
    /* = */     "..... ..... ##### ..... ##### ..... ..... ..... .....",
    /* > */     ".#... ..#.. ...#. ....# ...#. ..#.. .#... ..... .....",
    /* ? */     ".###. #...# ....# ...#. ..#.. ..... ..#.. ..... .....",
    /* @ */     ".###. #...# ....# .##.# #.#.# #.#.# .###. ..... .....",
    /* A */     ".###. #...# #...# ##### #...# #...# #...# ..... .....",
    /* B */     "####. #...# #...# ####. #...# #...# ####. ..... .....",
    /* C */     ".###. #...# #.... #.... #.... #...# .###. ..... .....",
    /* D */     "###.. #..#. #...# #...# #...# #..#. ###.. ..... .....",
    /* E */     "##### #.... #.... ####. #.... #.... ##### ..... .....",
    /* F */     "##### #.... #.... ####. #.... #.... #.... ..... .....",
    /* G */     ".###. #...# #.... #.### #...# #...# .#### ..... .....",
    /* H */     "#...# #...# #...# ##### #...# #...# #...# ..... .....",
    /* I */     ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###. ..... .....",
    /* J */     "..### ...#. ...#. ...#. ...#. #..#. .##.. ..... .....",
    /* K */     "#...# #..#. #.#.. ##... #.#.. #..#. #...# ..... .....",
    /* L */     "#.... #.... #.... #.... #.... #.... ##### ..... .....",
    /* M */     "#...# ##.## #.#.# #.#.# #...# #...# #...# ..... .....",
    /* N */     "#...# #...# ##..# #.#.# #..## #...# #...# ..... .....",
    /* O */     ".###. #...# #...# #...# #...# #...# .###. ..... .....",
    /* P */     "####. #...# #...# ####. #.... #.... #.... ..... .....",
    /* Q */     ".###. #...# #...# #...# #.#.# #..#. .##.# ..... .....",
    /* R */     "####. #...# #...# ####. #.#.. #..#. #...# ..... .....",
    /* S */     ".#### #.... #.... .###. ....# ....# ####. ..... .....",
    /* T */     "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..... .....",
    /* U */     "#...# #...# #...# #...# #...# #...# .###. ..... .....",
    /* V */     "#...# #...# #...# #...# #...# .#.#. ..#.. ..... .....",
    /* W */     "#...# #...# #...# #.#.# #.#.# #.#.# .#.#. ..... .....",
    /* X */     "#...# #...# .#.#. ..#.. .#.#. #...# #...# ..... .....",
    /* Y */     "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#.. ..... .....",
    /* Z */     "##### ....# ...#. ..#.. .#... #.... ##### ..... .....",
    /* [ */     ".###. .#... .#... .#... .#... .#... .###. ..... .....",
    /* \\ */    "..... #.... .#... ..#.. ...#. ....# ..... ..... .....",
    /* ] */     ".###. ...#. ...#. ...#. ...#. ...#. .###. ..... .....",
    /* ^ */     "..#.. .#.#. #...# ..... ..... ..... ..... ..... .....",
    /* _ */     "..... ..... ..... ..... ..... ..... ..... ##### .....",
    /* ` */     ".#... ..#.. ...#. ..... ..... ..... ..... ..... .....",
    /* a */     "..... ..... .###. ....# .#### #...# .#### ..... .....",
    /* b */     "#.... #.... #.##. ##..# #...# #...# ####. ..... .....",
    /* c */     "..... ..... .###. #.... #.... #...# .###. ..... .....",
    /* d */     "....# ....# .##.# #..## #...# #...# .#### ..... .....",
    /* e */     "..... ..... .###. #...# ##### #.... .###. ..... .....",
    /* f */     "..##. .#..# .#... ###.. .#... .#... .#... ..... .....",
    /* g */     "..... ..... .#### #...# #...# #...# .#### ....# .###.",
    /* h */     "#.... #.... #.##. ##..# #...# #...# #...# ..... .....",
    /* i */     "..#.. ..... .##.. ..#.. ..#.. ..#.. .###. ..... .....",
    /* j */     "...#. ..... ..##. ...#. ...#. ...#. ...#. #..#. .##..",
    /* k */     "#.... #.... #..#. #.#.. ##... #.#.. #..#. ..... .....",
    /* l */     ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###. ..... .....",
    /* m */     "..... ..... ##.#. #.#.# #.#.# #.#.# #.#.# ..... .....",
    /* n */     "..... ..... #.##. ##..# #...# #...# #...# ..... .....",
    /* o */     "..... ..... .###. #...# #...# #...# .###. ..... .....",
    /* p */     "..... ..... ####. #...# #...# #...# ####. #.... #....",
    /* q */     "..... ..... .#### #...# #...# #...# .#### ....# ....#",
    /* r */     "..... ..... #.##. ##..# #.... #.... #.... ..... .....",
    /* s */     "..... ..... .#### #.... .###. ....# ####. ..... .....",
    /* t */     ".#... .#... ###.. .#... .#... .#..# ..##. ..... .....",
    /* u */     "..... ..... #...# #...# #...# #..## .##.# ..... .....",
    /* v */     "..... ..... #...# #...# #...# .#.#. ..#.. ..... .....",
    /* w */     "..... ..... #...# #...# #.#.# #.#.# .#.#. ..... .....",
    /* x */     "..... ..... #...# .#.#. ..#.. .#.#. #...# ..... .....",
    /* y */     "..... ..... #...# #...# #...# #...# .#### ....# .###.",
    /* z */     "..... ..... ##### ...#. ..#.. .#... ##### ..... .....",
    /* { */     "...## ..#.. ..#.. .#... ..#.. ..#.. ...## ..... .....",
    /* | */     "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..... .....",
    /* } */     "##... ..#.. ..#.. ...#. ..#.. ..#.. ##... ..... .....",
    /* ~ */     "..... ..... .#... #.#.# ...#. ..... ..... ..... .....",
};
// What stands for a character the font does not have.
constexpr const char* kMissingGlyph = "##### #...# #...# #...# #...# #...# ##### ..... .....";

// Nine rows of five '.' or '#', one space between rows.
constexpr bool IsGlyphArt(const char* art)
{
    // Nine rows of six characters less the last separator make 53 to check. Every sixth one, at 5,
    // 11 and so on, must be the space. A string that is too short fails at its terminator, before
    // anything behind it is read.
    for (int i = 0; i < kGlyphRows * (kGlyphWidth + 1) - 1; ++i) {
        const bool rowEnd = i % (kGlyphWidth + 1) == kGlyphWidth;
        if (rowEnd ? art[i] != ' ' : art[i] != '.' && art[i] != '#')
            return false;
    }
    // Position 53 must be the terminator, which rules out art with extra rows.
    return art[kGlyphRows * (kGlyphWidth + 1) - 1] == '\0';
}

constexpr bool AllGlyphArt()
{
    for (const char* art : kGlyphs) {
        if (!IsGlyphArt(art))
            return false;
    }
    return IsGlyphArt(kMissingGlyph);
}

// GlyphOf finds a glyph by its distance from ' ', so the 95 entries have to be complete and in
// character order. The count is checked here, the order is not: a new or moved entry needs care.
static_assert(sizeof kGlyphs / sizeof kGlyphs[0] == '~' - ' ' + 1, "one glyph for each printable character");
// RowsOf reads fixed positions and takes whatever is not '#' as blank, so it depends on this check
// for art of the right shape.
static_assert(AllGlyphArt(), "each glyph is nine rows of five '.' or '#'");

// A glyph's rows as bits, the leftmost column the highest of five.
using GlyphRows = std::array<std::uint8_t, kGlyphRows>;

// Expects art that IsGlyphArt accepts. A row "#..#." sets 0x10 and 0x02, giving 0x12.
GlyphRows RowsOf(const char* art)
{
    // Cleared first, because the ink is added bit by bit with |=.
    GlyphRows rows{};
    for (int y = 0; y < kGlyphRows; ++y) {
        for (int x = 0; x < kGlyphWidth; ++x) {
            if (art[y * (kGlyphWidth + 1) + x] == '#')
                rows[y] |= static_cast<std::uint8_t>(0x10 >> x);
        }
    }
    return rows;
}

// The reference stays valid until the program's static objects are destroyed, so callers need not
// copy the rows.
const GlyphRows& GlyphOf(char32_t codePoint)
{
    // Built once, on the first call; C++ makes other threads wait for a local static that is being
    // initialized.
    static const auto glyphs = [] {
        std::array<GlyphRows, sizeof kGlyphs / sizeof kGlyphs[0]> all{};
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = RowsOf(kGlyphs[i]);
        return all;
    }();
    static const GlyphRows missing = RowsOf(kMissingGlyph);
    // The range test comes before the index, so control characters and everything beyond '~' give
    // the hollow box. 'A' is 65, less 32 for the space: entry 33.
    return codePoint >= ' ' && codePoint <= '~' ? glyphs[codePoint - ' '] : missing;
}

// Whole pixels per pixel of the design: a character height is compared
// with the 8 rows above the baseline, a cell height with the 10 of a cell.
int ScaleFor(const FontRequest& font)
{
    // The sign says which height is meant, and 0 has none; it is refused rather than drawn at some
    // guessed size.
    if (font.height == 0) {
        throw std::invalid_argument("font height 0 for the built-in font is neither a character height (< 0) "
                                    "nor a cell height (> 0)");
    }
    // As for font files: larger requests are mistakes.
    constexpr int kLargestHeight = 10000;
    // Both signs are checked before the division, so the scale is at most 10000 / 8 = 1250.
    if (font.height < -kLargestHeight || font.height > kLargestHeight) {
        throw std::invalid_argument("font height " + std::to_string(font.height) + " for the built-in font is beyond " +
                                    std::to_string(kLargestHeight) + " pixels");
    }
    const double design = font.height < 0 ? kAscent : kCellHeight;
    // Rounded to the nearest whole scale, halves upwards: -11 gives 11 / 8 = 1.375 and so 1, while
    // -12 gives 1.5 and so 2. A height of -3 would round to 0, an image without pixels, hence the
    // minimum of 1. The drawn size can therefore differ from the one asked for.
    return std::max(1, static_cast<int>(std::lround(std::abs(static_cast<double>(font.height)) / design)));
}

}  // namespace

TextMetrics Metrics(const FontRequest& font)
{
    const int scale = ScaleFor(font);
    // In pixels, after rounding: a request of -16 has scale 2 and gives a cell of 20 with an
    // ascent of 16. Bold changes neither, as it only widens.
    return {kCellHeight * scale, kAscent * scale};
}

// Takes code points, not UTF-8 bytes: each element becomes one cell of the same advance, including
// characters the font lacks.
TextImage Render(const FontRequest& font, const std::vector<char32_t>& codePoints)
{
    const int scale = ScaleFor(font);
    // Bold ink can reach the sixth column, which is otherwise the gap, so a seventh keeps the
    // characters apart.
    const int advance = kAdvance + (font.bold ? 1 : 0);
    TextImage image;
    // Three bold characters at scale 2 make 3 * 7 * 2 = 42 pixels, plain ones 36. An empty text
    // has width 0 and an empty mask but keeps its cell height.
    image.width = static_cast<int>(codePoints.size()) * advance * scale;
    image.height = kCellHeight * scale;
    // All pixels start blank, since the loops below write ink alone. The cast makes the
    // multiplication run in std::size_t rather than int.
    image.mask.assign(static_cast<std::size_t>(image.width) * image.height, 0);
    for (std::size_t i = 0; i < codePoints.size(); ++i) {
        const GlyphRows& glyph = GlyphOf(codePoints[i]);
        // Still in pixels of the design; the scale is applied once, where the mask position is
        // worked out.
        const int left = static_cast<int>(i) * advance;
        for (int y = 0; y < kGlyphRows; ++y) {
            // Bold: each stroke again one pixel to its right.
            const unsigned row = font.bold ? (glyph[y] << 1 | glyph[y]) : glyph[y] << 1;
            // `row` is six bits wide, with the leftmost column at 0x20. A plain glyph is moved up
            // by one bit, so its sixth column stays blank. The bold form of 0x10 is 0x20 | 0x10 =
            // 0x30: columns 0 and 1.
            for (int x = 0; x < kGlyphWidth + 1; ++x) {
                if (!(row & (0x20u >> x)))
                    continue;
                // One pixel of the design becomes a block of scale by scale. kLeading moves the
                // glyph below the blank top row: at scale 2 its first row fills mask rows 2 and 3.
                // The ninth ends at row 19, the last of the 20 in the cell.
                for (int dy = 0; dy < scale; ++dy) {
                    std::uint8_t* out = &image.mask[static_cast<std::size_t>((kLeading + y) * scale + dy) * image.width +
                                                    static_cast<std::size_t>((left + x) * scale)];
                    std::fill(out, out + scale, std::uint8_t{1});
                }
            }
        }
    }
    return image;
}

}  // namespace platform::text::builtin
