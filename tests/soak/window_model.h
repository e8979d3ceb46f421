// What the soak expects of the program's window: where each part of the
// window lies for the bounds it has, and which bounds a gesture may leave.
// Only a left drag of the title strip moves the window and only a press on
// a grip resizes it; every other gesture must leave the bounds as they were.
//
// Kept free of the X server so that its rules are unit-tested on their own.
#pragma once

#include "harness/image.h"

#include <string>

namespace soak {

using e2e::Point;
using e2e::Rect;

// The places a gesture can start or end on.
enum class Region {
    Strip,       // the title strip, where a left press moves the window
    CloseButton, // its left click closes the window (only at the end)
    GripLeft,
    GripRight,
    GripBottom,
    CornerBottomLeft,
    CornerBottomRight,
    EndCap,     // the title bar's rounded end pieces: no grip
    Body,       // the grey body
    Face,       // the black and white parts of the eyes
    Hole,       // see-through lime: the press goes to the desktop beneath
    Outside,    // the desktop beside the window
};

const char* regionName(Region region);
bool isGrip(Region region);

// The window-local rectangle of a fixed part of a window `width` x `height`
// (Strip minus the close button is the caller's business).
Rect closeButtonArea(int width);
Rect stripArea(int width);
// The grip's area, window-local; throws for a region that is no grip.
Rect gripArea(Region grip, int width, int height);

// A closed range of whole numbers.
struct Range {
    int low = 0;
    int high = 0;
    bool holds(int value) const { return value >= low && value <= high; }
    static Range exactly(int value) { return {value, value}; }
};

// The edges a gesture may leave: a range for each of left, top, right and
// bottom (right and bottom are one past the last column and row).
struct Expectation {
    Range left;
    Range top;
    Range right;
    Range bottom;

    static Expectation exactly(const Rect& bounds);
    bool holds(const Rect& bounds) const;
    // The widest window the ranges allow, for keeping it on the screen.
    Rect outermost() const;
    std::string describe() const;
};

// A press of `button` (1 left, 2 middle, 3 right) at screen point `press`,
// on `region` of the window as it was, a straight drag and the release at
// `release`. The pointer takes the straight line, so along each axis it
// moves one way only.
struct Gesture {
    Region region = Region::Body;
    int button = 1;
    Point press;
    Point release;
};

// The smallest size the window ever has.
constexpr int kMinimumWidth = 600;
constexpr int kMinimumHeight = 520;

// What `gesture` may leave of a window at `bounds`.
//
// The grips follow the program's resize rule, applied at every message the
// program takes while the grip is held, with the cursor wherever it is by
// then (anywhere on the pointer's path, and at its rest point last):
//   right edge    width  = release x - left + 10, at least 600
//   bottom edge   height = release y - top + 10, at least 520
//   bottom-right  both of those
//   left edge     left = release x; the right edge stays unless the 600
//                 minimum pushes it right of every x the cursor was seen at
//   bottom-left   the left edge's rule, and the bottom edge at release y;
//                 the top stays unless the 520 minimum pulls it up
// so the left and bottom-left rules depend on which points of the path the
// program saw: the range covers every choice.
Expectation predict(const Rect& bounds, const Gesture& gesture);

} // namespace soak
