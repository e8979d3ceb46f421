// Peekaboo's frame drawn by plain code, for the programs the native
// benchmark compares Peekaboo with: the same pictures at the places
// app/Unit1.form gives them, moved as TForm1::FormResize moves them, and the
// runs of shown (non-lime) pixels a bounding shape is made of. No toolkit:
// each comparison program draws into its own buffer with it.
//
// The pictures come from the build's artwork, embedded in the program (see
// scene_artpack.cpp) and decoded once at start by the same bitmap reader
// Peekaboo uses, as Peekaboo decodes the pictures embedded in its own
// executable. The label's lime underscores are drawn at build time with
// Peekaboo's own text code and embedded as a mask: the comparison programs
// load no font, but for the one that draws the label at start
// (scene_text.h) and hands its mask to ArtWith.
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <vector>

namespace scene {

inline constexpr std::uint32_t kSeeThrough = 0x00FF00;  // lime: cut out by the shape
inline constexpr int kMinimumWidth = 600;
inline constexpr int kMinimumHeight = 520;
inline constexpr int kTitleHeight = 22;
inline constexpr int kGrip = 10;  // the resizing edge: the last columns and rows

// Where Peekaboo centres its window on a screen of this size.
inline int CentredLeft(int screenWidth) { return (screenWidth - 592) / 2; }
inline int CentredTop(int screenHeight) { return (screenHeight - 486) / 2; }

// A label's glyphs: mask[y * width + x] is 1 where the text covers, placed
// at (left, top) of the frame.
struct Mask {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> mask;
};

struct Art {
    platform::Pixels titleLeft, titleStrip, titleRight, close;
    platform::Pixels edgeLeft, edgeRight, edgeBottom, cornerLeft, cornerRight;
    platform::Pixels face, eyeLeft, eyeRight;
    Mask mouth;
};

// The pictures embedded in this program, decoded on the first call. Throws
// forms::EInvalidGraphic when one cannot be read.
const Art& EmbeddedArt();

// The pictures embedded in this program, decoded now, with `mouth` for the
// label instead of the embedded mask. Throws as EmbeddedArt does.
Art ArtWith(Mask mouth);

// Draws the whole frame of a window of width x height (0xRRGGBB) into
// pixels, whose rows are `stride` pixels apart.
void Render(const Art& art, std::uint32_t* pixels, int stride, int width, int height);

struct Rectangle {
    int x, y, width, height;
};

// The shown pixels of a frame as rectangles: the runs [x0, x1) of non-lime
// pixels of each row, the runs of equal neighbouring rows merged into one
// rectangle of their height, top to bottom, left to right (X's YXBanded
// order). Replaces what `out` held.
void ShownRectangles(const std::uint32_t* pixels, int stride, int width, int height, std::vector<Rectangle>& out);

}  // namespace scene
