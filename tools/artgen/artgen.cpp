// peekaboo_artgen <outdir>
//
// Writes every picture the window shows, and the program icon, as Windows
// bitmap (and icon) files. The pictures live here as tables and small
// drawing rules rather than as binary files in the tree, so that each pixel
// can be read, reviewed and changed as text, and every build makes the same
// bytes.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Rgb = std::uint32_t;  // 0x00RRGGBB

constexpr Rgb kLime = 0x00FF00;  // the window's see-through key colour
constexpr Rgb kBodyGrey = 0xF3F3F3;
constexpr Rgb kWhite = 0xFFFFFF;
constexpr Rgb kBlack = 0x000000;
constexpr Rgb kOuterBlue = 0x2A4DAB;  // outermost line of every border
constexpr Rgb kInnerLight = 0xD9DADC;  // the line just inside it
constexpr Rgb kFillBlue = 0x2D58B3;  // the rest of a border

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // top row first

    Picture(int w, int h, Rgb fill) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
    Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Picture MirroredLeftToRight(const Picture& source)
{
    Picture result(source.width, source.height, 0);
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < source.width; ++x) {
            result.at(x, y) = source.at(source.width - 1 - x, y);
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// Title bar and borders

// The title bar's vertical gradient, top row first. Rows 0 and 1 repeat the
// border's two outer lines so the bar and the side borders meet cleanly.
constexpr Rgb kStripRows[22] = {
    0x2A4DAB, 0xD9DADC, 0x99C6F1, 0x83C2EC, 0x83C2ED, 0x82C0EC, 0x7EBCED, 0x78B5EC,
    0x72AFEB, 0x6EAAE9, 0x69A6E8, 0x64A2E5, 0x609EE3, 0x397DD0, 0x397ACE, 0x3677C9,
    0x3771C4, 0x346DC3, 0x3367BD, 0x3261BB, 0x315FB7, 0xC0C0C0,
};

// The title bar's left end: lime in the outer corner so the window's top
// corner is cut round, then the border lines bending into the bar.
constexpr Rgb kLeftCapRows[22][5] = {
    {0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00},
    {0x00FF00, 0x00FF00, 0x00FF00, 0x2A4DAB, 0x2A4DAB},
    {0x00FF00, 0x00FF00, 0x2A4DAB, 0xD9DADC, 0xD9DADC},
    {0x00FF00, 0x2A4DAB, 0xD9DADC, 0x83C2EC, 0x83C2EC},
    {0x00FF00, 0x2A4DAB, 0xD9DADC, 0x83C2EC, 0x83C2ED},
    {0x2A4DAB, 0xD9DADC, 0x82C1ED, 0x82C0EC, 0x82C0EC},
    {0x2A4DAB, 0xD9DADC, 0x7EBCEC, 0x7EBCED, 0x7EBCED},
    {0x2A4DAB, 0xD9DADC, 0x78B5EC, 0x78B5EC, 0x78B5EC},
    {0x2A4DAB, 0xD9DADC, 0x72AFEB, 0x72AFEB, 0x72AFEB},
    {0x2A4DAB, 0xD9DADC, 0x6EAAE8, 0x6EAAE9, 0x6EAAE9},
    {0x2A4DAB, 0xD9DADC, 0x69A6E8, 0x69A6E8, 0x69A6E8},
    {0x2A4DAB, 0xD9DADC, 0x64A2E5, 0x64A2E5, 0x64A2E5},
    {0x2A4DAB, 0xD9DADC, 0x609EE3, 0x609EE3, 0x609EE3},
    {0x2A4DAB, 0xD9DADC, 0x397DD0, 0x397DD0, 0x397DD0},
    {0x2A4DAB, 0xD9DADC, 0x397ACE, 0x397ACE, 0x397ACE},
    {0x2A4DAB, 0xD9DADC, 0x3677C9, 0x3677C9, 0x3677C9},
    {0x2A4DAB, 0xD9DADC, 0x3771C4, 0x3771C4, 0x3771C4},
    {0x2A4DAB, 0xD9DADC, 0x346DC3, 0x346DC3, 0x346DC3},
    {0x2A4DAB, 0xD9DADC, 0x3367BD, 0x3367BD, 0x3367BD},
    {0x2A4DAB, 0xD9DADC, 0x3261BB, 0x3261BB, 0x3261BB},
    {0x2A4DAB, 0xD9DADC, 0x315FB7, 0x315FB7, 0x315FB7},
    {0x2A4DAB, 0xD9DADC, 0x2D58B3, 0x2D58B3, 0x2D58B3},
};

constexpr Rgb kBottomLeftCornerRows[5][5] = {
    {0x2A4DAB, 0xD9DADC, 0x2D58B3, 0x2D58B3, 0x2D58B3},
    {0x2A4DAB, 0xD9DADC, 0x2D58B3, 0x2D58B3, 0x2D58B3},
    {0x2A4DAB, 0xD9DADC, 0x2D58B3, 0x2D58B3, 0x2D58B3},
    {0x2A4DAB, 0xD9DADC, 0xD9DADC, 0xD9DADC, 0xD9DADC},
    {0x2A4DAB, 0x2A4DAB, 0x2A4DAB, 0x2A4DAB, 0x2A4DAB},
};

// A border seen from inside the window outwards is fill, fill, fill, light,
// dark; the bottom edge runs top to bottom, the left edge right to left.
constexpr Rgb kBottomEdgeColumn[5] = {kFillBlue, kFillBlue, kFillBlue, kInnerLight, kOuterBlue};
constexpr Rgb kLeftEdgeRow[5] = {kOuterBlue, kInnerLight, kFillBlue, kFillBlue, kFillBlue};

Picture TitleStrip()
{
    Picture picture(2, 22, 0);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            picture.at(x, y) = kStripRows[y];
        }
    }
    return picture;
}

template <int Rows, int Columns>
Picture FromTable(const Rgb (&table)[Rows][Columns])
{
    Picture picture(Columns, Rows, 0);
    for (int y = 0; y < Rows; ++y) {
        for (int x = 0; x < Columns; ++x) {
            picture.at(x, y) = table[y][x];
        }
    }
    return picture;
}

Picture BottomEdge()
{
    Picture picture(2, 5, 0);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            picture.at(x, y) = kBottomEdgeColumn[y];
        }
    }
    return picture;
}

Picture LeftEdge()
{
    Picture picture(5, 2, 0);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            picture.at(x, y) = kLeftEdgeRow[x];
        }
    }
    return picture;
}

// ---------------------------------------------------------------------------
// The face: holes of lime in the grey body. Each picture's background is the
// body grey, and its bottom-left pixel must be grey too, because that pixel's
// colour is the one left out when the picture is drawn.

Picture LargeDisc()
{
    // Lime where the distance from (74.5, 72.5) is at most 60, worked in
    // doubled integer coordinates so no rounding can move an edge pixel.
    Picture picture(150, 150, kBodyGrey);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const int dx = 2 * x - 149;
            const int dy = 2 * y - 145;
            if (dx * dx + dy * dy <= 120 * 120) {
                picture.at(x, y) = kLime;
            }
        }
    }
    return picture;
}

// The first and last lit column of one row of a drawn shape.
struct Span {
    int first;
    int last;
};

// The eye is drawn by hand rather than computed: slightly irregular circles
// look friendlier than perfect ones. One span per row, from the shape's top
// row down.

// Lime disc, rows 6 to 65, filling the box x 7..66.
constexpr int kEyeDiscTop = 6;
constexpr Span kEyeDiscRows[] = {
    {33, 38}, {27, 43}, {25, 46}, {22, 49}, {21, 50}, {19, 52}, {18, 54}, {17, 55},
    {15, 56}, {15, 57}, {14, 58}, {13, 59}, {12, 60}, {12, 61}, {11, 61}, {10, 62},
    {10, 63}, {9, 63},  {9, 64},  {9, 64},  {8, 65},  {8, 65},  {8, 65},  {8, 65},
    {7, 66},  {7, 66},  {7, 66},  {7, 66},  {7, 66},  {7, 66},  {7, 66},  {7, 66},
    {7, 66},  {7, 66},  {8, 66},  {8, 66},  {8, 66},  {8, 65},  {9, 65},  {9, 65},
    {9, 64},  {10, 64}, {10, 64}, {11, 63}, {11, 62}, {12, 62}, {12, 61}, {13, 60},
    {14, 60}, {15, 59}, {15, 58}, {16, 57}, {18, 56}, {19, 54}, {20, 53}, {22, 51},
    {23, 50}, {26, 47}, {28, 45}, {33, 40},
};

// White of the eye, rows 40 to 55, box x 26..41.
constexpr int kEyeWhiteTop = 40;
constexpr Span kEyeWhiteRows[] = {
    {31, 36}, {29, 38}, {28, 39}, {27, 40}, {27, 40}, {26, 41}, {26, 41}, {26, 41},
    {26, 41}, {26, 41}, {26, 41}, {27, 40}, {27, 40}, {28, 39}, {29, 38}, {31, 36},
};

// Pupil, rows 43 to 59, box x 30..46. It sits low and to the right of the
// white, leaving a crescent of white along its upper-left rim, so the eye
// looks down and towards the nose.
constexpr int kPupilTop = 43;
constexpr Span kPupilRows[] = {
    {36, 40}, {34, 42}, {32, 43}, {31, 44}, {31, 45}, {30, 45}, {30, 46}, {30, 46},
    {30, 46}, {30, 46}, {30, 46}, {31, 46}, {31, 45}, {32, 45}, {33, 44}, {34, 42},
    {37, 40},
};

template <std::size_t Rows>
void FillSpans(Picture& picture, int top, const Span (&rows)[Rows], Rgb colour)
{
    for (std::size_t i = 0; i < Rows; ++i) {
        for (int x = rows[i].first; x <= rows[i].last; ++x) {
            picture.at(x, top + static_cast<int>(i)) = colour;
        }
    }
}

Picture LeftEye()
{
    Picture picture(75, 75, kBodyGrey);
    FillSpans(picture, kEyeDiscTop, kEyeDiscRows, kLime);
    FillSpans(picture, kEyeWhiteTop, kEyeWhiteRows, kWhite);
    FillSpans(picture, kPupilTop, kPupilRows, kBlack);
    return picture;
}

// ---------------------------------------------------------------------------
// Close button, 46 x 20, in its normal and pressed looks.
//
// The button occupies columns 5..40 of rows 2..12, then narrows by one pixel
// per side in rows 13 and 14 for rounded bottom corners. From the outside in:
// a light outline, a dark ring, and a glossy face (light upper half, dark
// lower half, a lighter band near the bottom). The bottom two rows are the
// ring's and the outline's bottoms.

constexpr int kButtonWidth = 46;
constexpr int kButtonHeight = 20;
constexpr int kButtonTop = 2;
constexpr int kButtonLeft = 5;
constexpr int kButtonRight = 40;
constexpr int kButtonBottom = 14;

struct Channels {
    int r, g, b;
};

Channels Split(Rgb colour)
{
    return {static_cast<int>((colour >> 16) & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
            static_cast<int>(colour & 0xFF)};
}

Rgb Join(Channels c)
{
    return static_cast<Rgb>((c.r << 16) | (c.g << 8) | c.b);
}

// Mixes `to` into `from` by weight numerator/denominator, rounding to nearest.
// Integer arithmetic keeps the output identical on every compiler.
Rgb Mix(Rgb from, Rgb to, int numerator, int denominator)
{
    const Channels a = Split(from);
    const Channels b = Split(to);
    auto channel = [&](int p, int q) {
        return p + ((q - p) * 2 * numerator + (q >= p ? denominator : -denominator)) / (2 * denominator);
    };
    return Join({channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)});
}

struct ButtonLook {
    Rgb outline;      // light outer line
    Rgb ring;         // dark inner ring, also the bottom of the face
    Rgb lightTop;     // face, row 2 ...
    Rgb lightBottom;  // ... to row 6
    Rgb darkTop;      // face, row 7 ...
    Rgb darkBottom;   // ... to row 11
    Rgb band;         // the lighter band of row 12
    Rgb glyph;        // the X
    Rgb glyphEdge;    // the X's soft rim, between glyph and face
};

constexpr ButtonLook kNormalLook = {
    0xB4C8E4, 0x1E3F6C, 0xA4C2E4, 0x8FB0D8, 0x2C5685, 0x3A6797, 0x6A92C2, 0xE2EBF5, 0x9FB8D8,
};

constexpr ButtonLook kPressedLook = {
    0xA8EEFF, 0x003F9E, 0x86D4FF, 0x66C2FF, 0x0068E2, 0x0A79EC, 0x3FA6FF, 0xD9F5FF, 0x7AC4F6,
};

bool IsButtonPixel(int x, int y)
{
    if (y < kButtonTop || y > kButtonBottom) {
        return false;
    }
    const int inset = y <= 12 ? 0 : y - 12;  // the rounded bottom corners
    return x >= kButtonLeft + inset && x <= kButtonRight - inset;
}

// The X, over columns 19..27 and rows 3..10: '#' the glyph, '+' its soft rim
// that keeps the diagonals from looking jagged.
constexpr int kGlyphLeft = 19;
constexpr int kGlyphTop = 3;
constexpr const char* kGlyphRows[] = {
    "##+...+##",
    "+##+.+##+",
    ".+##+##+.",
    "..+###+..",
    "..+###+..",
    ".+##+##+.",
    "+##+.+##+",
    "##+...+##",
};

Rgb ButtonFace(const ButtonLook& look, int x, int y)
{
    const int inset = y <= 12 ? 0 : y - 12;
    const int left = kButtonLeft + inset;
    const int right = kButtonRight - inset;
    if (y == kButtonBottom) {
        return look.outline;
    }
    if (x == left || x == right) {
        return look.outline;
    }
    if (y == 13) {
        return look.ring;
    }
    if (x == left + 1 || x == right - 1) {
        return look.ring;
    }
    if (y <= 6) {
        return Mix(look.lightTop, look.lightBottom, y - 2, 4);
    }
    if (y <= 11) {
        return Mix(look.darkTop, look.darkBottom, y - 7, 4);
    }
    return look.band;
}

void DrawButton(Picture& picture, const ButtonLook& look)
{
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (IsButtonPixel(x, y)) {
                picture.at(x, y) = ButtonFace(look, x, y);
            }
        }
    }
    const int glyphRows = static_cast<int>(sizeof(kGlyphRows) / sizeof(kGlyphRows[0]));
    for (int row = 0; row < glyphRows; ++row) {
        for (int column = 0; kGlyphRows[row][column] != '\0'; ++column) {
            const char mark = kGlyphRows[row][column];
            if (mark == '#') {
                picture.at(kGlyphLeft + column, kGlyphTop + row) = look.glyph;
            } else if (mark == '+') {
                Rgb& pixel = picture.at(kGlyphLeft + column, kGlyphTop + row);
                pixel = Mix(pixel, look.glyphEdge, 1, 2);
            }
        }
    }
}

Picture CloseButtonNormal()
{
    // Around the button the picture is the title bar itself, so the button
    // seems to sit on the bar.
    Picture picture(kButtonWidth, kButtonHeight, 0);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            picture.at(x, y) = kStripRows[y];
        }
    }
    DrawButton(picture, kNormalLook);
    return picture;
}

// Pressed, the button glows cyan: brightest right beside its sides and under
// its middle, fading into the bar's gradient towards the picture's edges and
// bottom. Column 0 keeps the plain gradient, so the glow never touches the
// neighbouring part of the bar.
constexpr Rgb kGlowBeside = 0x4CE2F8;
constexpr Rgb kGlowUnder = 0x18D3ED;
constexpr Rgb kPressedTopLine = 0x294FAC;
// How far the glow reaches, in pixels beyond the first one that touches the
// button (times two: distances are worked in half pixels).
constexpr int kGlowReachHalfPixels = 13;

Picture CloseButtonPressed()
{
    Picture picture(kButtonWidth, kButtonHeight, 0);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            picture.at(x, y) = kStripRows[y];
        }
    }
    for (int x = 1; x < picture.width; ++x) {
        picture.at(x, 0) = kPressedTopLine;
    }

    for (int y = kButtonTop; y < picture.height; ++y) {
        for (int x = 1; x < picture.width; ++x) {
            if (IsButtonPixel(x, y)) {
                continue;
            }
            // Nearest button pixel, by squared distance.
            int bestSquared = 1 << 30;
            int bestDx = 0;
            int bestDy = 0;
            for (int by = kButtonTop; by <= kButtonBottom; ++by) {
                for (int bx = kButtonLeft; bx <= kButtonRight; ++bx) {
                    if (!IsButtonPixel(bx, by)) {
                        continue;
                    }
                    const int dx = x - bx;
                    const int dy = y - by;
                    const int squared = dx * dx + dy * dy;
                    if (squared < bestSquared) {
                        bestSquared = squared;
                        bestDx = dx;
                        bestDy = dy;
                    }
                }
            }
            // Strength falls linearly from full at distance 1 to none at
            // the reach, then is eased (t*t*(3-2t)) so the glow has no hard
            // rim. Distance in half pixels, rounded down: floor(sqrt(4 d^2)).
            int distanceHalf = 0;
            while ((distanceHalf + 1) * (distanceHalf + 1) <= 4 * bestSquared) {
                ++distanceHalf;
            }
            const int remaining = kGlowReachHalfPixels - (distanceHalf - 2);
            if (remaining <= 0) {
                continue;
            }
            const int t = remaining > kGlowReachHalfPixels ? kGlowReachHalfPixels : remaining;
            const int n = kGlowReachHalfPixels;
            const int easedNumerator = t * t * (3 * n - 2 * t);
            const int easedDenominator = n * n * n;
            // Beside the button the glow is paler, under it deeper cyan.
            const Rgb peak =
                Mix(kGlowBeside, kGlowUnder, bestDy * bestDy, bestDx * bestDx + bestDy * bestDy);
            picture.at(x, y) = Mix(picture.at(x, y), peak, easedNumerator, easedDenominator);
        }
    }
    DrawButton(picture, kPressedLook);
    return picture;
}

// ---------------------------------------------------------------------------
// The program icon: a grey face with lime eyes and a lime smile-slot on a
// blue rounded square, the window in miniature.

constexpr int kIconSize = 32;

Picture IconPicture(std::vector<bool>& transparent)
{
    Picture picture(kIconSize, kIconSize, kBlack);
    transparent.assign(static_cast<std::size_t>(kIconSize) * kIconSize, true);
    // Doubled coordinates of pixel centres keep every test in integers.
    auto insideRoundedSquare = [](int x, int y, int inset) {
        const int lo = 1 + inset;
        const int hi = 30 - inset;
        if (x < lo || x > hi || y < lo || y > hi) {
            return false;
        }
        const int radius = 6 - inset;
        const int cornerLo = lo + radius;
        const int cornerHi = hi - radius;
        const int cx = x < cornerLo ? cornerLo : (x > cornerHi ? cornerHi : x);
        const int cy = y < cornerLo ? cornerLo : (y > cornerHi ? cornerHi : y);
        const int dx = 2 * (x - cx);
        const int dy = 2 * (y - cy);
        return dx * dx + dy * dy <= (2 * radius + 1) * (2 * radius + 1);
    };
    auto insideDisc = [](int x, int y, int doubledCx, int doubledCy, int doubledRadius) {
        const int dx = 2 * x + 1 - doubledCx;
        const int dy = 2 * y + 1 - doubledCy;
        return dx * dx + dy * dy <= doubledRadius * doubledRadius;
    };
    for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
            if (!insideRoundedSquare(x, y, 0)) {
                continue;
            }
            transparent[static_cast<std::size_t>(y) * kIconSize + x] = false;
            Rgb colour = kOuterBlue;
            if (insideRoundedSquare(x, y, 1)) {
                colour = y < 6 ? 0x83C2EC : (y < 12 ? 0x609EE3 : (y < 20 ? 0x3677C9 : kFillBlue));
            }
            if (insideDisc(x, y, 32, 34, 25)) {
                colour = 0xB8BEC8;  // the face's rim
            }
            if (insideDisc(x, y, 32, 34, 23)) {
                colour = kBodyGrey;
            }
            if (insideDisc(x, y, 22, 26, 8) || insideDisc(x, y, 42, 26, 8)) {
                colour = kLime;
            }
            // Pupils low and towards the nose, as in the window's face.
            if (insideDisc(x, y, 24, 28, 4) || insideDisc(x, y, 40, 28, 4)) {
                colour = kBlack;
            }
            if (y >= 22 && y <= 23 && x >= 12 && x <= 19) {
                colour = kLime;
            }
            picture.at(x, y) = colour;
        }
    }
    return picture;
}

// ---------------------------------------------------------------------------
// File writing

void Put16(std::string& out, unsigned value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, std::uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, (value >> 16) & 0xFFFF);
}

// The colours of a picture in order of first appearance, top row first, so
// the colour table is the same every run.
std::vector<Rgb> ColoursUsed(const Picture& picture, std::vector<Rgb> seed = {})
{
    std::vector<Rgb> colours = std::move(seed);
    for (Rgb pixel : picture.pixels) {
        bool known = false;
        for (Rgb colour : colours) {
            if (colour == pixel) {
                known = true;
                break;
            }
        }
        if (!known) {
            colours.push_back(pixel);
        }
    }
    return colours;
}

int PaletteIndex(const std::vector<Rgb>& palette, Rgb colour)
{
    for (std::size_t i = 0; i < palette.size(); ++i) {
        if (palette[i] == colour) {
            return static_cast<int>(i);
        }
    }
    throw std::logic_error("colour missing from its own palette");
}

int RowStride(int width, int bitsPerPixel)
{
    return (width * bitsPerPixel + 31) / 32 * 4;
}

// Pixel rows bottom-up, each padded to 4 bytes, as a DIB stores them.
std::string PixelRows(const Picture& picture, int bitsPerPixel, const std::vector<Rgb>& palette)
{
    const int stride = RowStride(picture.width, bitsPerPixel);
    std::string rows;
    for (int y = picture.height - 1; y >= 0; --y) {
        std::string row(static_cast<std::size_t>(stride), '\0');
        for (int x = 0; x < picture.width; ++x) {
            const Rgb pixel = picture.at(x, y);
            if (bitsPerPixel == 24) {
                row[3 * x] = static_cast<char>(pixel & 0xFF);
                row[3 * x + 1] = static_cast<char>((pixel >> 8) & 0xFF);
                row[3 * x + 2] = static_cast<char>((pixel >> 16) & 0xFF);
            } else if (bitsPerPixel == 8) {
                row[x] = static_cast<char>(PaletteIndex(palette, pixel));
            } else {  // 4
                const int index = PaletteIndex(palette, pixel);
                char& byte = row[x / 2];
                byte = static_cast<char>(x % 2 == 0 ? (byte | (index << 4)) : (byte | index));
            }
        }
        rows += row;
    }
    return rows;
}

void PutInfoHeader(std::string& out, int width, int height, int bitsPerPixel, std::uint32_t imageSize,
                   std::uint32_t coloursUsed)
{
    const std::uint32_t pixelsPerMetre = 3780;  // 96 dpi, the design resolution
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);  // planes
    Put16(out, static_cast<unsigned>(bitsPerPixel));
    Put32(out, 0);  // BI_RGB
    Put32(out, imageSize);
    Put32(out, pixelsPerMetre);
    Put32(out, pixelsPerMetre);
    Put32(out, coloursUsed);
    Put32(out, 0);  // all colours important
}

void PutPalette(std::string& out, const std::vector<Rgb>& palette)
{
    for (Rgb colour : palette) {
        Put32(out, colour & 0xFFFFFF);  // B, G, R, reserved
    }
}

std::string EncodeBitmap(const Picture& picture, int bitsPerPixel, const std::string& name)
{
    std::vector<Rgb> palette;
    if (bitsPerPixel <= 8) {
        palette = ColoursUsed(picture);
        if (palette.size() > (1u << bitsPerPixel)) {
            throw std::runtime_error(name + " uses " + std::to_string(palette.size()) + " colours, more than " +
                                     std::to_string(bitsPerPixel) + " bits per pixel can hold");
        }
    }
    const std::string rows = PixelRows(picture, bitsPerPixel, palette);
    const std::uint32_t pixelOffset = 14 + 40 + static_cast<std::uint32_t>(4 * palette.size());

    std::string out;
    out += "BM";
    Put32(out, pixelOffset + static_cast<std::uint32_t>(rows.size()));
    Put32(out, 0);  // reserved
    Put32(out, pixelOffset);
    PutInfoHeader(out, picture.width, picture.height, bitsPerPixel, static_cast<std::uint32_t>(rows.size()),
                  static_cast<std::uint32_t>(palette.size()));
    PutPalette(out, palette);
    out += rows;
    return out;
}

// A one-image icon file: directory, then the image as a DIB of twice the
// height holding the colour pixels followed by the 1-bit AND mask.
std::string EncodeIcon(const Picture& picture, const std::vector<bool>& transparent)
{
    const int bitsPerPixel = 4;
    // Index 0 is black, the colour of the masked-out pixels; a 4-bit icon
    // always carries a full 16-entry table.
    std::vector<Rgb> palette = ColoursUsed(picture, {kBlack});
    if (palette.size() > 16) {
        throw std::runtime_error("mainicon.ico uses " + std::to_string(palette.size()) + " colours, more than 16");
    }
    palette.resize(16, kBlack);

    const std::string colourRows = PixelRows(picture, bitsPerPixel, palette);
    std::string maskRows;
    const int maskStride = RowStride(picture.width, 1);
    for (int y = picture.height - 1; y >= 0; --y) {
        std::string row(static_cast<std::size_t>(maskStride), '\0');
        for (int x = 0; x < picture.width; ++x) {
            if (transparent[static_cast<std::size_t>(y) * picture.width + x]) {
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
        maskRows += row;
    }

    std::string image;
    PutInfoHeader(image, picture.width, 2 * picture.height, bitsPerPixel,
                  static_cast<std::uint32_t>(colourRows.size() + maskRows.size()), 0);
    PutPalette(image, palette);
    image += colourRows;
    image += maskRows;

    std::string out;
    Put16(out, 0);  // reserved
    Put16(out, 1);  // icon
    Put16(out, 1);  // one image
    out.push_back(static_cast<char>(picture.width));
    out.push_back(static_cast<char>(picture.height));
    out.push_back(static_cast<char>(16));  // colour count
    out.push_back(0);                      // reserved
    Put16(out, 1);                         // planes
    Put16(out, static_cast<unsigned>(bitsPerPixel));
    Put32(out, static_cast<std::uint32_t>(image.size()));
    Put32(out, 6 + 16);  // the image follows the directory
    out += image;
    return out;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        throw std::runtime_error("cannot create " + path.string());
    }
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

struct BitmapOutput {
    const char* name;
    Picture picture;
    int bitsPerPixel;
};

void WriteAll(const std::filesystem::path& outDir)
{
    std::error_code error;
    std::filesystem::create_directories(outDir, error);
    if (error) {
        throw std::runtime_error("cannot create folder " + outDir.string() + ": " + error.message());
    }

    const Picture leftCap = FromTable(kLeftCapRows);
    const Picture bottomLeftCorner = FromTable(kBottomLeftCornerRows);
    const Picture leftEdge = LeftEdge();
    const Picture leftEye = LeftEye();
    const std::vector<BitmapOutput> bitmaps = {
        {"title-strip.bmp", TitleStrip(), 8},
        {"title-left.bmp", leftCap, 8},
        {"title-right.bmp", MirroredLeftToRight(leftCap), 8},
        {"corner-bottom-left.bmp", bottomLeftCorner, 8},
        {"corner-bottom-right.bmp", MirroredLeftToRight(bottomLeftCorner), 8},
        {"edge-bottom.bmp", BottomEdge(), 24},
        {"edge-left.bmp", leftEdge, 8},
        {"edge-right.bmp", MirroredLeftToRight(leftEdge), 8},
        {"face-disc.bmp", LargeDisc(), 4},
        {"eye-left.bmp", leftEye, 4},
        {"eye-right.bmp", MirroredLeftToRight(leftEye), 4},
        {"close-normal.bmp", CloseButtonNormal(), 8},
        {"close-pressed.bmp", CloseButtonPressed(), 8},
    };
    for (const BitmapOutput& output : bitmaps) {
        WriteFile(outDir / output.name, EncodeBitmap(output.picture, output.bitsPerPixel, output.name));
    }

    std::vector<bool> iconTransparent;
    const Picture icon = IconPicture(iconTransparent);
    WriteFile(outDir / "mainicon.ico", EncodeIcon(icon, iconTransparent));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: peekaboo_artgen <output folder>\n";
        return 2;
    }
    try {
        WriteAll(argv[1]);
    } catch (const std::exception& error) {
        std::cerr << "peekaboo_artgen: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
