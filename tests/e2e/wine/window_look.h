// What the main window must look like on screen: its geometry from the form
// layout, the chrome colours the artwork is drawn to, and the whole picture
// composed from them as the colour key leaves it (lime pixels show the
// desktop behind the window).
#pragma once

#include "program.h"

#include <cstdint>

namespace wine_e2e {

// ---- geometry from the form layout (Unit1.form) ----
constexpr int kDesignWidth = 592;  // ClientWidth
constexpr int kDesignHeight = 486; // ClientHeight
constexpr int kMinimumWidth = 600; // Constraints.MinWidth
constexpr int kMinimumHeight = 520; // Constraints.MinHeight
constexpr int kBorder = 5;         // width of Panel2/3/4 and the corner pieces
constexpr int kTitleHeight = 22;   // Image3 and the end caps
// The close button keeps this many pixels left of the right border column.
constexpr int kCloseButtonInset = 62;
constexpr int kCloseButtonWidth = 46;
constexpr int kCloseButtonHeight = 20;

const e2e::Rect kDiscBox{232, 160, 150, 150};    // Image10
const e2e::Rect kLeftEyeBox{163, 120, 75, 75};   // Image11
const e2e::Rect kRightEyeBox{371, 120, 75, 75};  // Image12
const e2e::Rect kLabelBox{144, 248, 331, 105};   // Label1 as designed

// The label's lime underscores may show only here: from its left and top,
// as far right as the body goes (it sizes itself to the font's text) and a
// little below its designed height.
inline e2e::Rect labelSlotArea(int windowWidth)
{
    return {kLabelBox.x, kLabelBox.y, windowWidth - kBorder - kLabelBox.x, 113};
}

// The large disc: lime at the pixels no further than this from this point.
constexpr double kDiscCentreX = 74.5;
constexpr double kDiscCentreY = 72.5;
constexpr double kDiscRadius = 60.0;

inline bool insideDisc(int x, int y)
{
    double dx = x - kDiscCentreX;
    double dy = y - kDiscCentreY;
    return dx * dx + dy * dy <= kDiscRadius * kDiscRadius;
}

// The close button's left edge for a window `width` wide.
inline int closeButtonLeft(int width)
{
    return width - kBorder - kCloseButtonInset;
}

// Draws `picture` with its top-left at (left, top); with `transparent` the
// pixels of its bottom-left pixel's colour are left out.
inline void drawPicture(e2e::Image& canvas, const platform::Pixels& picture, int left, int top, bool transparent)
{
    std::uint32_t background = picture.at(0, picture.height - 1);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            std::uint32_t rgb = picture.at(x, y);
            if (!(transparent && rgb == background)) {
                canvas.at(left + x, top + y) = rgb;
            }
        }
    }
}

// The window `width` x `height` as the screen must show it in front of a
// desktop of `rootColour`, except the label, whose shape is the font's.
inline e2e::Image expectedWindowLook(int width, int height, std::uint32_t rootColour)
{
    e2e::Image look(width, height, kBodyGrey);

    // The face, in creation order, each later one on top.
    for (int y = 0; y < kDiscBox.height; ++y) {
        for (int x = 0; x < kDiscBox.width; ++x) {
            if (insideDisc(x, y)) {
                look.at(kDiscBox.x + x, kDiscBox.y + y) = kLime;
            }
        }
    }
    drawPicture(look, loadArt("eye-left.bmp"), kLeftEyeBox.x, kLeftEyeBox.y, true);
    drawPicture(look, loadArt("eye-right.bmp"), kRightEyeBox.x, kRightEyeBox.y, true);

    // The chrome is the build's pictures (whose pixels the artwork tests
    // hold to the tables), stretched where the layout stretches them.
    const platform::Pixels strip = loadArt("title-strip.bmp");
    const platform::Pixels edgeLeft = loadArt("edge-left.bmp");
    const platform::Pixels edgeRight = loadArt("edge-right.bmp");
    const platform::Pixels edgeBottom = loadArt("edge-bottom.bmp");

    // Title strip between the border columns, the close button over it.
    for (int y = 0; y < kTitleHeight; ++y) {
        for (int x = kBorder; x < width - kBorder; ++x) {
            look.at(x, y) = strip.at(0, y);
        }
    }
    drawPicture(look, loadArt("close-normal.bmp"), closeButtonLeft(width), 0, false);

    // Left and right border columns: end cap on top, edge below.
    const int sideBottom = height - kBorder;
    for (int y = kTitleHeight; y < sideBottom; ++y) {
        for (int i = 0; i < kBorder; ++i) {
            look.at(i, y) = edgeLeft.at(i, 0);
            look.at(width - kBorder + i, y) = edgeRight.at(i, 0);
        }
    }
    drawPicture(look, loadArt("title-left.bmp"), 0, 0, false);
    drawPicture(look, loadArt("title-right.bmp"), width - kBorder, 0, false);

    // Bottom row of pieces: the edge between the two corners.
    for (int row = 0; row < kBorder; ++row) {
        for (int x = kBorder; x < width - kBorder; ++x) {
            look.at(x, sideBottom + row) = edgeBottom.at(0, row);
        }
    }
    drawPicture(look, loadArt("corner-bottom-left.bmp"), 0, sideBottom, false);
    drawPicture(look, loadArt("corner-bottom-right.bmp"), width - kBorder, sideBottom, false);

    // The colour key: lime is not shown, the desktop is.
    for (std::uint32_t& rgb : look.pixels) {
        if (rgb == kLime) {
            rgb = rootColour;
        }
    }
    return look;
}

} // namespace wine_e2e
