// What the window's bounds must be after a grip has been dragged: the
// program's resize rule, written out independently so that the bounds the X
// server reports can be checked against it.
#pragma once

#include "harness/image.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace resizing_e2e {

constexpr int kMinWidth = 600;
constexpr int kMinHeight = 520;

// The five grips, by the number the program derives from each grip's name.
enum class Grip {
    BottomLeft = 4,
    BottomRight = 5,
    Bottom = 6,
    Left = 7,
    Right = 8,
};

inline const char* gripName(Grip grip)
{
    switch (grip) {
    case Grip::BottomLeft:
        return "bottom-left corner";
    case Grip::BottomRight:
        return "bottom-right corner";
    case Grip::Bottom:
        return "bottom edge";
    case Grip::Left:
        return "left edge";
    case Grip::Right:
        return "right edge";
    }
    throw std::invalid_argument("unknown grip number " + std::to_string(static_cast<int>(grip)));
}

// The window's bounds as the program's setters see them. Each setter changes
// one property and keeps the other three; the size setters raise a value
// below the minimum to the minimum.
struct Bounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    void setLeft(int value) { left = value; }
    void setTop(int value) { top = value; }
    void setWidth(int value) { width = value < kMinWidth ? kMinWidth : value; }
    void setHeight(int value) { height = value < kMinHeight ? kMinHeight : value; }

    e2e::Rect rect() const { return {left, top, width, height}; }
    static Bounds of(const e2e::Rect& r) { return {r.x, r.y, r.width, r.height}; }
};

// One pass of the message hook with the cursor at `cursor`: the steps of the
// grip's mode in order, each reading what the earlier ones left.
inline Bounds resizeStep(Bounds b, Grip grip, e2e::Point cursor)
{
    const int x = cursor.x;
    const int y = cursor.y;
    switch (grip) {
    case Grip::BottomLeft:
        b.setWidth(b.left - x + b.width);
        b.setLeft(x);
        b.setHeight(y - b.top);
        b.setTop(y - b.height);
        break;
    case Grip::BottomRight:
        b.setWidth(x - b.left + 10);
        b.setHeight(y - b.top + 10);
        break;
    case Grip::Bottom:
        b.setHeight(y - b.top + 10);
        break;
    case Grip::Left:
        b.setWidth(b.left - x + b.width);
        b.setLeft(x);
        break;
    case Grip::Right:
        b.setWidth(x - b.left + 10);
        break;
    }
    return b;
}

// The hook runs once for every queued message while the grip is held, each
// time with the cursor where it is then, so it sees some of the positions a
// drag passes through (the pointer never stops anywhere else), always
// including the last. Applying the step at every position of the drag gives
// the same result as any such selection as long as the drag has the shape
// checkDragShape() asks for.
inline Bounds resizeAlong(Bounds start, Grip grip, e2e::Point pressedAt, const std::vector<e2e::Point>& path)
{
    Bounds b = resizeStep(start, grip, pressedAt);
    for (e2e::Point p : path) {
        b = resizeStep(b, grip, p);
    }
    return b;
}

// The right edge, the bottom edge and the bottom-right corner compute the
// new size from the cursor and the left and top alone, which they never
// change, so any path gives the bounds of its last position.
//
// The left edge and the bottom-left corner also read the width (and the
// corner the top) that earlier steps left, and those depend on where the
// steps saw the cursor once the minimum size held:
// - The grip rows lie inside the 520 minimum, so the corner's first step
//   pulls the window up until its bottom edge is at the cursor, by as much
//   as the press row lies above the bottom. Had the cursor already gone
//   down past the bottom when the program first looked, the top would stay.
// - A press right of the window's left column makes the first step slide
//   the window right by as much, keeping the width.
// - Once the minimum holds, turning back grows the window from where it has
//   slid to, not from where it started.
// Such drags would leave bounds that depend on timing, so they are refused.
// An accepted drag is pressed on the left column, first steps sideways
// along the press row (and is waited for there, so the program sees that
// row), and then moves one way only along each axis.
inline void checkDragShape(Grip grip, e2e::Point pressedAt, const e2e::Rect& windowAtPress,
                           const std::vector<e2e::Point>& path)
{
    if (grip != Grip::Left && grip != Grip::BottomLeft) {
        return;
    }
    auto refuse = [&](const std::string& why) {
        throw std::invalid_argument(std::string("a drag of the ") + gripName(grip) + " from " +
                                    e2e::toString(pressedAt) + " " + why +
                                    ", so its result would depend on when the program sees the cursor");
    };
    if (pressedAt.x != windowAtPress.x) {
        refuse("is not pressed on the window's left column " + std::to_string(windowAtPress.x));
    }
    if (path.empty() || path.front().y != pressedAt.y || path.front().x == pressedAt.x) {
        refuse("does not begin with a sideways step along the press row");
    }
    // The direction each axis has taken so far: -1, 0 (not moved yet) or 1.
    int xDirection = 0;
    int yDirection = 0;
    auto keepsDirection = [](int delta, int& direction) {
        const int sign = (delta > 0) - (delta < 0);
        if (sign != 0 && direction != 0 && sign != direction) {
            return false;
        }
        if (sign != 0) {
            direction = sign;
        }
        return true;
    };
    e2e::Point previous = pressedAt;
    for (e2e::Point p : path) {
        if (!keepsDirection(p.x - previous.x, xDirection) || !keepsDirection(p.y - previous.y, yDirection)) {
            refuse("turns back at " + e2e::toString(p));
        }
        previous = p;
    }
}

} // namespace resizing_e2e
