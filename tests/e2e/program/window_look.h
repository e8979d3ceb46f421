// What the main window must look like on screen: its geometry from the form
// layout, the chrome colours the artwork is drawn to, and the whole picture
// composed from them as the colour key leaves it (lime pixels show the
// desktop behind the window).
#pragma once

#include "harness/image.h"
#include "platform/platform.h"

#include <cstdint>
#include <utility>

namespace peekaboo_e2e {

constexpr std::uint32_t kLime = 0x00FF00;
constexpr std::uint32_t kBodyGrey = 0xF3F3F3;

// ---- geometry from the form layout (Unit1.form) ----
constexpr int kDesignWidth = 592;   // ClientWidth
constexpr int kDesignHeight = 486;  // ClientHeight
constexpr int kMinimumWidth = 600;  // Constraints.MinWidth
constexpr int kMinimumHeight = 520; // Constraints.MinHeight
constexpr int kBorder = 5;          // width of Panel2/3/4 and the corner pieces
constexpr int kTitleHeight = 22;    // Image3 and the end caps
// The close button keeps this many pixels left of the right border column.
constexpr int kCloseButtonInset = 62;
constexpr int kCloseButtonWidth = 46;
constexpr int kCloseButtonHeight = 20;

// Where the first showing puts the window on the 1280 x 1024 screen:
// centred for its design size, then grown right and down to the minimum.
constexpr e2e::Rect kFirstShowing{344, 269, kMinimumWidth, kMinimumHeight};

const e2e::Rect kDiscBox{232, 160, 150, 150};   // Image10
const e2e::Rect kLeftEyeBox{163, 120, 75, 75};  // Image11
const e2e::Rect kRightEyeBox{371, 120, 75, 75}; // Image12
const e2e::Rect kLabelBox{144, 248, 331, 105};  // Label1 as designed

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

// The close button, window-local, in a window `width` wide.
inline e2e::Rect closeButtonArea(int width)
{
    return {closeButtonLeft(width), 0, kCloseButtonWidth, kCloseButtonHeight};
}

// Draws `picture` with its top-left at (left, top); with `transparent` the
// pixels of its bottom-left pixel's colour are left out.
void drawPicture(e2e::Image& canvas, const platform::Pixels& picture, int left, int top, bool transparent);

// The window `width` x `height` as the screen must show it in front of a
// desktop of `rootColour`, except the label, whose shape is the font's.
e2e::Image expectedWindowLook(int width, int height, std::uint32_t rootColour);

// A horizontal run of one colour in a window-local picture.
struct PixelRun {
    int y = 0;
    int left = 0;
    int width = 0;
    int right() const { return left + width; }
};

// The widest run of `rgb` inside `area` (the topmost of equal ones); width 0
// when the colour does not occur there.
PixelRun widestRun(const e2e::Image& image, const e2e::Rect& area, std::uint32_t rgb);

// The rows of `area` that hold at least one pixel of `rgb`, as [first, last];
// {-1, -1} when none does.
std::pair<int, int> rowsHolding(const e2e::Image& image, const e2e::Rect& area, std::uint32_t rgb);

} // namespace peekaboo_e2e
