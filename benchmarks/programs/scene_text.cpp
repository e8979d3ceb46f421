/*
 * Draws the label's caption with an installed font and returns its covered pixels as a Mask placed
 * in the frame. fontconfig chooses the font file and tells whether its face must be thickened,
 * then FreeType turns the characters into one-bit glyphs along a moving pen. The lit positions are
 * gathered in a list first, because the mask's size is known only once their bounding box is.
 * Failures surface as std::runtime_error.
 */
#include "scene_text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace scene {

namespace {

// Label1 of the form.
constexpr int kLabelLeft = 144;
constexpr int kLabelTop = 248;
constexpr char kFamily[] = "MS Sans Serif";
constexpr int kPixels = 96;  // Font.Height = -96: the characters' height
constexpr char kCaption[] = "______";

struct FontFile {
    std::string path;
    // Selects the face within a file that holds several, such as a TrueType collection.
    int index = 0;
    bool embolden = false;  // no bold face: thicken the regular one, as Peekaboo does
};

FontFile FindFont()
{
    if (!FcInit())
        throw std::runtime_error("fontconfig could not load its configuration");
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        throw std::runtime_error("out of memory looking up a font");
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFamily));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // Both substitutions must precede the match: they apply the configuration's rules and fill in
    // the properties the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* path = nullptr;
    // The string returned here belongs to match, so it is copied into file.path before match is
    // destroyed.
    if (!match || FcPatternGetString(match, FC_FILE, 0, &path) != FcResultMatch || !path || !*path) {
        if (match)
            FcPatternDestroy(match);
        throw std::runtime_error(std::string("no font found for '") + kFamily + "'");
    }
    FontFile file;
    file.path = reinterpret_cast<const char*>(path);
    FcPatternGetInteger(match, FC_INDEX, 0, &file.index);
    // Stands if the match reports no weight, in which case the face gets thickened.
    int weight = FC_WEIGHT_REGULAR;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    file.embolden = weight < FC_WEIGHT_DEMIBOLD;
    FcPatternDestroy(match);
    FcFini();
    return file;
}

void Check(FT_Error error, const std::string& what)
{
    if (error)
        throw std::runtime_error(what + ": FreeType error " + std::to_string(error));
}

// Multiplying by the 16.16 scale gives 26.6 fixed point, 64 units to a pixel: 5600 is 87.5 pixels
// and rounds to 88.
int RoundedPixels(FT_Long designUnits, FT_Fixed scale)
{
    return static_cast<int>(std::lround(static_cast<double>(FT_MulFix(designUnits, scale)) / 64.0));
}

}  // namespace

Mask LabelMaskFromFont()
{
    // Done before FreeType starts, so a failed search leaves nothing of FreeType's to release.
    const FontFile file = FindFont();
    FT_Library library = nullptr;
    Check(FT_Init_FreeType(&library), "cannot start FreeType");
    FT_Face face = nullptr;
    std::vector<std::pair<int, int>> lit;  // (x, y) in the text's cell
    try {
        Check(FT_New_Face(library, file.path.c_str(), file.index, &face), "cannot open '" + file.path + "'");
        Check(FT_Set_Pixel_Sizes(face, 0, kPixels), "cannot size '" + file.path + "'");
        const FT_Fixed scale = face->size->metrics.y_scale;
        const int ascent = RoundedPixels(face->ascender, scale);
        // FreeType's descender is normally negative, below the baseline, hence the sign change.
        const int height = ascent + RoundedPixels(-face->descender, scale);
        // Peekaboo's synthetic bold: a 24th of the em, at least a pixel.
        const FT_Pos strength = std::max<FT_Pos>((kPixels * 64 / 24 + 32) & ~63, 64);
        int pen = 0;
        for (const char* c = kCaption; *c; ++c) {
            // NO_BITMAP keeps the glyph an outline, which the emboldening below needs.
            Check(FT_Load_Char(face, static_cast<unsigned char>(*c), FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP),
                  "cannot load a glyph");
            FT_GlyphSlot slot = face->glyph;
            if (file.embolden) {
                // Must happen before rendering, which replaces the outline with a bitmap. Here
                // strength is (256 + 32) & ~63 = 256, or 4 pixels, and the advance grows by as
                // much to make room for it.
                Check(FT_Outline_EmboldenXY(&slot->outline, strength, strength), "cannot embolden a glyph");
                slot->advance.x += strength;
            }
            Check(FT_Render_Glyph(slot, FT_RENDER_MODE_MONO), "cannot draw a glyph");
            // The glyph's bits at the pen, clipped to the cell as Peekaboo clips them.
            const FT_Bitmap& bitmap = slot->bitmap;
            for (int y = 0; y < static_cast<int>(bitmap.rows); ++y) {
                const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
                for (int x = 0; x < static_cast<int>(bitmap.width); ++x) {
                    // The baseline lies at row ascent, and bitmap_top counts upwards from it: with
                    // ascent 88, a bitmap_top of -10 puts the glyph's first row at 98.
                    const int cellX = pen + slot->bitmap_left + x, cellY = ascent - slot->bitmap_top + y;
                    // Pixels are packed eight to a byte, leftmost in the highest bit: x = 10 tests
                    // 0x20 in byte 1. The cell has no right limit.
                    if ((row[x / 8] & (0x80 >> (x % 8))) && cellX >= 0 && cellY >= 0 && cellY < height)
                        lit.emplace_back(cellX, cellY);
                }
            }
            // Rounds to whole pixels: an advance of 3110 is 48.6 pixels and moves the pen by 49.
            pen += static_cast<int>((slot->advance.x + 32) >> 6);
        }
    } catch (...) {
        // Still null if the font could not be opened. The face goes before the library that owns
        // it.
        if (face)
            FT_Done_Face(face);
        FT_Done_FreeType(library);
        throw;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // The bounds below start from lit[0], so the list must not be empty.
    if (lit.empty())
        throw std::runtime_error("the label's text draws no pixel");
    int left = lit[0].first, top = lit[0].second, right = left + 1, bottom = top + 1;
    for (const auto& [x, y] : lit) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
    }
    Mask mask;
    mask.left = kLabelLeft + left;
    mask.top = kLabelTop + top;
    mask.width = right - left;
    mask.height = bottom - top;
    mask.mask.assign(static_cast<std::size_t>(mask.width) * mask.height, 0);
    // A pixel lit by two overlapping glyphs is listed twice and simply set twice.
    for (const auto& [x, y] : lit)
        mask.mask[static_cast<std::size_t>(y - top) * mask.width + (x - left)] = 1;
    return mask;
}

}  // namespace scene
