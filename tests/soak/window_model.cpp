/*
 * Works out from a window's bounds and one mouse gesture where the window's edges may end up, and
 * where the title strip, close button and grips lie in a window of a given size. predict starts
 * from ranges that admit just the old bounds and replaces the edges the pressed region can change.
 * The resulting Expectation is then asked whether measured bounds fit, how far the window could
 * reach, or for its text. Nothing is kept between calls.
 */
#include "soak/window_model.h"

#include <algorithm>
#include <stdexcept>

namespace soak {

namespace {

constexpr int kBorder = 5;
constexpr int kTitleHeight = 22;

std::string toString(const Range& range)
{
    // A range of one value prints as a single number, so 900 to 900 gives "900" and 900 to 903
    // gives "900..903".
    return range.low == range.high ? std::to_string(range.low)
                                   : std::to_string(range.low) + ".." + std::to_string(range.high);
}

// The left edge's rule along one axis: the far edge ends at the largest of
// where it was and `minimum` beyond each cursor position seen, which lies
// between the release and the furthest point of the path towards it.
Range farEdgeAfterNearEdgeDrag(int farEdge, int pressAt, int releaseAt, int minimum)
{
    // With the far edge at 900, a press at 303, a release at 250 and a minimum of 600, the low end
    // is max(900, 850) = 900 and the high end max(900, 903) = 903.
    const int furthestSeen = std::max(pressAt, releaseAt);
    return {std::max(farEdge, releaseAt + minimum), std::max(farEdge, furthestSeen + minimum)};
}

} // namespace

const char* regionName(Region region)
{
    switch (region) {
    case Region::Strip:
        return "title strip";
    case Region::CloseButton:
        return "close button";
    case Region::GripLeft:
        return "left edge";
    case Region::GripRight:
        return "right edge";
    case Region::GripBottom:
        return "bottom edge";
    case Region::CornerBottomLeft:
        return "bottom-left corner";
    case Region::CornerBottomRight:
        return "bottom-right corner";
    case Region::EndCap:
        return "end cap";
    case Region::Body:
        return "body";
    case Region::Face:
        return "face";
    case Region::Hole:
        return "hole";
    case Region::Outside:
        return "outside";
    }
    return "?";
}

bool isGrip(Region region)
{
    return region == Region::GripLeft || region == Region::GripRight || region == Region::GripBottom ||
           region == Region::CornerBottomLeft || region == Region::CornerBottomRight;
}

Rect closeButtonArea(int width)
{
    // Placed from the right edge, so it moves with the width: at 600 it starts at 600 - 5 - 62 =
    // 533 and its last column is 578.
    return {width - kBorder - 62, 0, 46, 20};
}

Rect stripArea(int width)
{
    return {kBorder, 0, width - 2 * kBorder, kTitleHeight};
}

Rect gripArea(Region grip, int width, int height)
{
    switch (grip) {
    case Region::GripLeft:
        // The side grips start below the title strip and stop above the corners, so they overlap
        // neither: at height 520 they cover rows 22 to 514.
        return {0, kTitleHeight, kBorder, height - kBorder - kTitleHeight};
    case Region::GripRight:
        return {width - kBorder, kTitleHeight, kBorder, height - kBorder - kTitleHeight};
    case Region::GripBottom:
        return {kBorder, height - kBorder, width - 2 * kBorder, kBorder};
    case Region::CornerBottomLeft:
        return {0, height - kBorder, kBorder, kBorder};
    case Region::CornerBottomRight:
        return {width - kBorder, height - kBorder, kBorder, kBorder};
    default:
        throw std::invalid_argument(std::string("the ") + regionName(grip) + " is no grip");
    }
}

Expectation Expectation::exactly(const Rect& bounds)
{
    return {Range::exactly(bounds.x), Range::exactly(bounds.y), Range::exactly(bounds.right()),
            Range::exactly(bounds.bottom())};
}

bool Expectation::holds(const Rect& bounds) const
{
    return left.holds(bounds.x) && top.holds(bounds.y) && right.holds(bounds.right()) && bottom.holds(bounds.bottom());
}

Rect Expectation::outermost() const
{
    // Right and bottom are one past the last pixel, so plain differences give the size: left 250
    // with right 900..903 is 653 wide.
    return {left.low, top.low, right.high - left.low, bottom.high - top.low};
}

std::string Expectation::describe() const
{
    return "left " + toString(left) + ", top " + toString(top) + ", right " + toString(right) + ", bottom " +
           toString(bottom);
}

Expectation predict(const Rect& bounds, const Gesture& g)
{
    // Regions and buttons that change nothing return this unchanged.
    Expectation after = Expectation::exactly(bounds);
    const Point p = g.press;
    const Point r = g.release;
    switch (g.region) {
    case Region::Strip:
        if (g.button == 1) {
            after = Expectation::exactly({bounds.x + r.x - p.x, bounds.y + r.y - p.y, bounds.width, bounds.height});
        }
        break;
    case Region::GripRight:
        // The minimum applies to the width, not to the edge: with left at 300, a release at 500
        // gives 210, raised to 600, so the right edge is 900.
        after.right = Range::exactly(bounds.x + std::max(kMinimumWidth, r.x - bounds.x + 10));
        break;
    case Region::GripBottom:
        after.bottom = Range::exactly(bounds.y + std::max(kMinimumHeight, r.y - bounds.y + 10));
        break;
    case Region::CornerBottomRight:
        after.right = Range::exactly(bounds.x + std::max(kMinimumWidth, r.x - bounds.x + 10));
        after.bottom = Range::exactly(bounds.y + std::max(kMinimumHeight, r.y - bounds.y + 10));
        break;
    case Region::CornerBottomLeft: {
        // Bottom at the cursor; the top is pulled up to 520 above the
        // highest cursor row seen when that is above it.
        after.bottom = Range::exactly(r.y);
        const int highestSeen = std::min(p.y, r.y);
        // The highest row gives the low end. From top 200, a press at 718 and a release at 760
        // give 198..200.
        after.top = {std::min(bounds.y, highestSeen - kMinimumHeight), std::min(bounds.y, r.y - kMinimumHeight)};
    }
        [[fallthrough]];
    case Region::GripLeft:
        after.left = Range::exactly(r.x);
        after.right = farEdgeAfterNearEdgeDrag(bounds.right(), p.x, r.x, kMinimumWidth);
        break;
    default:
        break;
    }
    return after;
}

} // namespace soak
