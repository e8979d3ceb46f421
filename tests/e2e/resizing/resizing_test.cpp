// Resizing the real program by its edge and corner grips, with the pointer
// driven through XTest, checked against the bounds each drag must leave and
// against what the title bar shows afterwards.
//
// Every case starts from the window's first showing, (344, 269) 600 x 520 on
// the 1280 x 1024 screen, and states the bounds it must end with as
// literals. The edges and corners follow the cursor: the right edge and the
// bottom edge land 10 pixels beyond it, the left edge and (for the
// bottom-left corner) the bottom edge exactly on it, and the size never goes
// below 600 x 520.
#include "harness/session.h"
#include "program/program.h"
#include "program/window_look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace peekaboo_e2e {
namespace {

using namespace std::chrono_literals;
using e2e::Point;
using e2e::Rect;

enum class Grip { BottomLeft, BottomRight, Bottom, Left, Right };

const char* gripName(Grip grip)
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
    throw std::invalid_argument("unknown grip " + std::to_string(static_cast<int>(grip)));
}

// Window-local points on each grip of a 600 x 520 window, with a second
// point on the same grip for the pointer to come from. The left grips are
// pressed on the window's outermost column: a press further right would
// slide the window right by as much on the program's first look at the
// cursor, and whether that look comes before or after the pointer moves on
// is a matter of timing.
struct GripSpot {
    Point hover;
    Point press;
};

GripSpot spotOn(Grip grip)
{
    switch (grip) {
    case Grip::BottomLeft:
        return {{2, 516}, {0, 517}};
    case Grip::BottomRight:
        return {{596, 516}, {597, 517}};
    case Grip::Bottom:
        return {{250, 516}, {300, 517}};
    case Grip::Left:
        return {{2, 250}, {0, 260}};
    case Grip::Right:
        return {{596, 300}, {597, 260}};
    }
    throw std::invalid_argument("no spot for grip " + std::to_string(static_cast<int>(grip)));
}

Point onWindow(const Rect& window, Point local)
{
    return {window.x + local.x, window.y + local.y};
}

int signOf(int value)
{
    return (value > 0) - (value < 0);
}

// `steps` evenly spaced points from just after `from` up to `to`.
std::vector<Point> straightPath(Point from, Point to, int steps)
{
    if (steps < 1) {
        throw std::invalid_argument("a path needs at least one step, got " + std::to_string(steps));
    }
    std::vector<Point> path;
    for (int i = 1; i <= steps; ++i) {
        path.push_back({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    }
    return path;
}

// A drag from the press point to `target`: a first step of one pixel
// sideways (straight down or up if there is no sideways part), then `steps`
// even steps to the target, one way only along each axis. The program looks
// at the cursor once for every message it takes while the grip is held; the
// bottom-left corner's first look pulls the window up until its bottom edge
// is at the cursor's row, and once the minimum size holds, turning back
// grows the window from where it has slid to. Waiting after the sideways
// first step (see moveAlong) makes the program's first look fall on the
// press row, and going one way only leaves no turn, so the bounds below do
// not depend on timing.
std::vector<Point> dragPath(Point press, Point target, int steps)
{
    const int dx = target.x - press.x;
    const int dy = target.y - press.y;
    const Point first = dx != 0 ? Point{press.x + signOf(dx), press.y} : Point{press.x, press.y + signOf(dy)};
    std::vector<Point> path{first};
    for (Point p : straightPath(first, target, steps)) {
        path.push_back(p);
    }
    return path;
}

// The pointer as a person uses it on a grip: it comes to rest on `hoverAt`,
// then on `pressAt` (so the grip under it is the chosen one), and presses.
void restAndPress(Point hoverAt, Point pressAt, int button)
{
    auto& desktop = e2e::Session::get().desktop();
    desktop.moveTo(hoverAt);
    e2e::pause(80ms);
    desktop.moveTo(pressAt);
    e2e::pause(120ms);
    desktop.press(button);
    e2e::pause(80ms);
}

// Goes through `path`, pausing `stepDelay` after each move and longer after
// the first, so the program has looked at the cursor there (see dragPath).
void moveAlong(const std::vector<Point>& path, std::chrono::milliseconds stepDelay)
{
    auto& desktop = e2e::Session::get().desktop();
    bool first = true;
    for (Point p : path) {
        desktop.moveTo(p);
        e2e::pause(first ? 200ms : stepDelay);
        first = false;
    }
}

// Rest, press, go through `path` and release at its last point.
void performDrag(Point hoverAt, Point pressAt, const std::vector<Point>& path, int button = e2e::kLeftButton,
                 std::chrono::milliseconds stepDelay = 15ms)
{
    if (path.empty()) {
        throw std::invalid_argument("a drag needs at least one move after the press");
    }
    restAndPress(hoverAt, pressAt, button);
    moveAlong(path, stepDelay);
    e2e::Session::get().desktop().release(button);
}

void printBounds(const std::string& what, const Rect& measured)
{
    std::printf("[ bounds   ] %s: %s\n", what.c_str(), e2e::toString(measured).c_str());
    std::fflush(stdout);
}

class ResizingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        program_ = start();
        // The grip spots and the expected bounds are for the first showing.
        ASSERT_EQ(program_.window.bounds, kFirstShowing) << "the cases are written for a window first shown there";
    }

    void TearDown() override { stop(program_); }

    Rect stableBounds() { return e2e::Session::get().desktop().waitForStillBounds(program_.window.id); }

    // Waits for the repaint after the last size change and checks the title
    // bar, pixel for pixel, against a window of those bounds.
    void expectTitleBarFitted(const Rect& bounds)
    {
        auto& desktop = e2e::Session::get().desktop();
        ASSERT_TRUE(desktop.settle(200ms, 5s)) << "the screen kept changing after the resize";
        const Rect titleBar{0, 0, bounds.width, kTitleHeight};
        const e2e::Image shown = desktop.grab({bounds.x, bounds.y, bounds.width, kTitleHeight});
        const e2e::Image expected =
            expectedWindowLook(bounds.width, bounds.height, e2e::Session::rootColour).crop(titleBar);
        EXPECT_EQ(e2e::describeDifferences(shown, expected), "")
            << "the title bar of the window at " << e2e::toString(bounds) << " was not fitted to its width";
    }

    // Checks that no grip is held any more: the pointer goes on to `to` in
    // steps of two pixels with no button down (small enough that it stays
    // over the window while an edge follows it) and the bounds stay put.
    void expectNoGripHeld(const Rect& settled, Point to)
    {
        auto& desktop = e2e::Session::get().desktop();
        const Point from = desktop.pointer();
        const int steps = std::max({std::abs(to.x - from.x), std::abs(to.y - from.y), 2}) / 2;
        moveAlong(straightPath(from, to, steps), 10ms);
        // The bounds have to stay still for a while before stableBounds()
        // gives them: time enough for a grip still held to move them.
        desktop.sync();
        EXPECT_EQ(stableBounds(), settled) << "the window still followed the pointer after the button came up";
    }

    RunningProgram program_;
};

// ---------------------------------------------------------------- each grip

// What a person sees besides the exact bounds, checked in words of the
// release point so that a slip in a literal cannot hide a fault.
enum Sight : unsigned {
    kRightEdgeTenBeyondRelease = 1u << 0,
    kBottomEdgeTenBeyondRelease = 1u << 1,
    kAtMinimumWidth = 1u << 2,
    kAtMinimumHeight = 1u << 3,
    kLeftEdgeAtRelease = 1u << 4,
    kBottomEdgeAtRelease = 1u << 5,
    kRightEdgeKept = 1u << 6,
};

struct GripDragCase {
    const char* name;
    Grip grip;
    Point offset; // from the press point to the release point
    unsigned sights;
    Rect expected;
};

void PrintTo(const GripDragCase& c, std::ostream* out)
{
    *out << c.name;
}

class GripDragTest : public ResizingTest, public ::testing::WithParamInterface<GripDragCase> {};

TEST_P(GripDragTest, BoundsFollowTheRuleAndTheTitleBarRefits)
{
    const GripDragCase& c = GetParam();
    const Rect start = stableBounds();
    const GripSpot spot = spotOn(c.grip);
    const Point pressAt = onWindow(start, spot.press);
    const Point release{pressAt.x + c.offset.x, pressAt.y + c.offset.y};

    performDrag(onWindow(start, spot.hover), pressAt, dragPath(pressAt, release, 12));
    const Rect measured = stableBounds();
    printBounds(std::string(c.name) + ", " + gripName(c.grip) + " pressed at " + e2e::toString(pressAt) +
                    " released at " + e2e::toString(release) + ", expected " + e2e::toString(c.expected),
                measured);

    EXPECT_EQ(measured, c.expected) << gripName(c.grip) << " from " << e2e::toString(start);
    if (c.sights & kRightEdgeTenBeyondRelease) {
        EXPECT_EQ(measured.right(), release.x + 10) << "right edge";
    }
    if (c.sights & kBottomEdgeTenBeyondRelease) {
        EXPECT_EQ(measured.bottom(), release.y + 10) << "bottom edge";
    }
    if (c.sights & kAtMinimumWidth) {
        EXPECT_EQ(measured.width, kMinimumWidth);
    }
    if (c.sights & kAtMinimumHeight) {
        EXPECT_EQ(measured.height, kMinimumHeight);
    }
    if (c.sights & kLeftEdgeAtRelease) {
        EXPECT_EQ(measured.x, release.x) << "left edge";
    }
    if (c.sights & kBottomEdgeAtRelease) {
        EXPECT_EQ(measured.bottom(), release.y) << "bottom edge";
    }
    if (c.sights & kRightEdgeKept) {
        EXPECT_EQ(measured.right(), start.right()) << "right edge";
    }
    expectTitleBarFitted(measured);
}

// The press points on the 344, 269 window: the right grip (941, 529), the
// bottom grip (644, 786), the bottom-right corner (941, 786), the left grip
// (344, 529) and the bottom-left corner (344, 786). Releases stay on the
// 1280 x 1024 screen with the whole title bar visible.
const GripDragCase kGripDrags[] = {
    // Released at (1101, 569): right edge at 1111.
    {"RightEdgeOutwards", Grip::Right, {160, 40}, kRightEdgeTenBeyondRelease, {344, 269, 767, 520}},
    {"RightEdgeInwardsPastMinimum", Grip::Right, {-250, 30}, kAtMinimumWidth, {344, 269, 600, 520}},
    // Released at (664, 936): bottom edge at 946.
    {"BottomEdgeDownwards", Grip::Bottom, {20, 150}, kBottomEdgeTenBeyondRelease, {344, 269, 600, 677}},
    {"BottomEdgeUpwardsPastMinimum", Grip::Bottom, {-30, -200}, kAtMinimumHeight, {344, 269, 600, 520}},
    // Released at (1141, 946).
    {"BottomRightOutwards", Grip::BottomRight, {200, 160}, kRightEdgeTenBeyondRelease | kBottomEdgeTenBeyondRelease,
     {344, 269, 807, 687}},
    {"BottomRightInwardsPastMinimum", Grip::BottomRight, {-250, -250}, kAtMinimumWidth | kAtMinimumHeight,
     {344, 269, 600, 520}},
    // Released at (1061, 636).
    {"BottomRightWiderButLowerPastMinimum", Grip::BottomRight, {120, -150},
     kRightEdgeTenBeyondRelease | kAtMinimumHeight, {344, 269, 727, 520}},
    // Released at (144, 549); the right edge stays at 944.
    {"LeftEdgeOutwards", Grip::Left, {-200, 20}, kLeftEdgeAtRelease | kRightEdgeKept, {144, 269, 800, 520}},
    // Held at the minimum width, the window slides right under the cursor,
    // released at (524, 514).
    {"LeftEdgeInwardsPastMinimumSlides", Grip::Left, {180, -15}, kLeftEdgeAtRelease | kAtMinimumWidth,
     {524, 269, 600, 520}},
    // Released at (164, 936). The corner's first look at the cursor, on the
    // press row 786, pulls the bottom edge up from 789 to 786 at the minimum
    // height, so the top rises 3 pixels to 266 and stays there as the window
    // grows down to the release row.
    {"BottomLeftOutwards", Grip::BottomLeft, {-180, 150}, kLeftEdgeAtRelease | kRightEdgeKept | kBottomEdgeAtRelease,
     {164, 266, 780, 670}},
    // Held at the minimum height, the window rises with its bottom edge at
    // the cursor: released at (494, 566), its top is 566 - 520.
    {"BottomLeftInwardsPastMinimumMoves", Grip::BottomLeft, {150, -220},
     kLeftEdgeAtRelease | kAtMinimumWidth | kAtMinimumHeight | kBottomEdgeAtRelease, {494, 46, 600, 520}},
    // Released at (224, 686): the top is 686 - 520.
    {"BottomLeftWiderButUpwardsPastMinimum", Grip::BottomLeft, {-120, -100},
     kLeftEdgeAtRelease | kRightEdgeKept | kAtMinimumHeight | kBottomEdgeAtRelease, {224, 166, 720, 520}},
    // Released at (444, 906); the top rises 3 pixels first, as for
    // BottomLeftOutwards.
    {"BottomLeftSlidesRightWhileGrowingDown", Grip::BottomLeft, {100, 120},
     kLeftEdgeAtRelease | kAtMinimumWidth | kBottomEdgeAtRelease, {444, 266, 600, 640}},
};

INSTANTIATE_TEST_SUITE_P(EachGrip, GripDragTest, ::testing::ValuesIn(kGripDrags),
                         [](const ::testing::TestParamInfo<GripDragCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- no grip

struct NoGripCase {
    const char* name;
    Point press; // window-local
    int button;
};

void PrintTo(const NoGripCase& c, std::ostream* out)
{
    *out << c.name;
}

class NoGripTest : public ResizingTest, public ::testing::WithParamInterface<NoGripCase> {};

// The pointer first rests on the edge grip of the same side, so that a
// press taken for a grip's would resize with that grip's rule; the drag goes
// outwards and down far enough to change the bounds under any grip's rule.
TEST_P(NoGripTest, DragDoesNotResize)
{
    const NoGripCase& c = GetParam();
    const Rect start = stableBounds();
    const bool leftSide = c.press.x < start.width / 2;
    const int outwards = leftSide ? -1 : 1;
    const Point pressAt = onWindow(start, c.press);
    const Point halfWay{pressAt.x + outwards * 120, pressAt.y + 100};
    const Point release{pressAt.x + outwards * 240, pressAt.y + 560};

    restAndPress(onWindow(start, spotOn(leftSide ? Grip::Left : Grip::Right).press), pressAt, c.button);
    moveAlong(straightPath(pressAt, halfWay, 10), 15ms);
    EXPECT_EQ(stableBounds(), start) << "half way, button " << c.button << " held since window "
                                     << e2e::toString(c.press);
    moveAlong(straightPath(halfWay, release, 20), 15ms);
    EXPECT_EQ(stableBounds(), start) << "at the release point, button " << c.button << " held since window "
                                     << e2e::toString(c.press);
    e2e::Session::get().desktop().release(c.button);
    // As in expectNoGripHeld: stableBounds() waits for bounds that stay still.
    e2e::Session::get().desktop().sync();
    const Rect measured = stableBounds();
    printBounds(std::string(c.name) + " (button " + std::to_string(c.button) + " at window " +
                    e2e::toString(c.press) + ", released at " + e2e::toString(release) + ")",
                measured);
    EXPECT_EQ(measured, start) << "after a press at window " << e2e::toString(c.press) << " with button "
                               << c.button;
}

const NoGripCase kNoGrips[] = {
    // The top row is the title strip, where a left press moves the window.
    {"TopEdgeMiddleRightButton", {300, 0}, e2e::kRightButton},
    {"TopEdgeMiddleMiddleButton", {300, 1}, e2e::kMiddleButton},
    {"TopLeftCornerSeeThrough", {0, 0}, e2e::kLeftButton},
    {"TopLeftCornerEdge", {3, 1}, e2e::kLeftButton},
    {"TopRightCornerSeeThrough", {599, 0}, e2e::kLeftButton},
    {"TopRightCornerEdge", {596, 1}, e2e::kLeftButton},
    {"LeftEndCapTop", {0, 5}, e2e::kLeftButton},
    {"LeftEndCapMiddle", {2, 12}, e2e::kLeftButton},
    {"LeftEndCapBottom", {4, 20}, e2e::kLeftButton},
    {"RightEndCapTop", {599, 5}, e2e::kLeftButton},
    {"RightEndCapMiddle", {597, 12}, e2e::kLeftButton},
    {"RightEndCapBottom", {595, 20}, e2e::kLeftButton},
    {"RightEndCapRightButton", {597, 15}, e2e::kRightButton},
};

INSTANTIATE_TEST_SUITE_P(TopAndEndCaps, NoGripTest, ::testing::ValuesIn(kNoGrips),
                         [](const ::testing::TestParamInfo<NoGripCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- other buttons

struct OtherButtonCase {
    const char* name;
    Grip grip;
    int button;
    Point outwards; // from the press point: the window grows to follow
    Rect whileHeld; // the bounds with the pointer there
    Point back;     // from the press point: the release, where the window is back at its minimum
    Rect released;  // the bounds after the release
    // From the release point, with no button down: a path over the window
    // along which the grip's edges would follow the pointer if it were
    // still held.
    Point wander;
};

void PrintTo(const OtherButtonCase& c, std::ostream* out)
{
    *out << c.name;
}

class OtherButtonTest : public ResizingTest, public ::testing::WithParamInterface<OtherButtonCase> {};

// A press with any button resizes until that button comes up, wherever it
// comes up: the release points lie on the body, far from every grip, since
// the window has been brought back to its minimum size on the way.
TEST_P(OtherButtonTest, ResizesUntilTheButtonComesUpAwayFromTheGrips)
{
    const OtherButtonCase& c = GetParam();
    const Rect start = stableBounds();
    const GripSpot spot = spotOn(c.grip);
    const Point pressAt = onWindow(start, spot.press);
    const Point outwards{pressAt.x + c.outwards.x, pressAt.y + c.outwards.y};
    const Point release{pressAt.x + c.back.x, pressAt.y + c.back.y};

    restAndPress(onWindow(start, spot.hover), pressAt, c.button);
    moveAlong(straightPath(pressAt, outwards, 10), 15ms);
    const Rect measuredOut = stableBounds();
    printBounds(std::string(c.name) + ", button " + std::to_string(c.button) + " held at " +
                    e2e::toString(outwards) + ", expected " + e2e::toString(c.whileHeld),
                measuredOut);
    EXPECT_EQ(measuredOut, c.whileHeld) << "the window did not follow the pointer with button " << c.button
                                        << " held";

    moveAlong(straightPath(outwards, release, 10), 15ms);
    e2e::Session::get().desktop().release(c.button);
    const Rect released = stableBounds();
    printBounds(std::string(c.name) + ", released at " + e2e::toString(release) + ", expected " +
                    e2e::toString(c.released),
                released);
    EXPECT_EQ(released, c.released);
    // Only a release away from the grips shows that any release ends the
    // resize: inside the window, well clear of its edges.
    ASSERT_TRUE(release.x >= released.x + 20 && release.x < released.right() - 20 && release.y >= released.y + 30 &&
                release.y < released.bottom() - 20)
        << "the release at " << e2e::toString(release) << " is near an edge of " << e2e::toString(released);

    expectNoGripHeld(released, {release.x + c.wander.x, release.y + c.wander.y});
    printBounds(std::string(c.name) + ", after the pointer wandered", stableBounds());
}

// Held at (1101, 549), (704, 946) and (1121, 936); released at (691, 689),
// (564, 666) and (521, 666), all inside the window at its minimum size.
const OtherButtonCase kOtherButtons[] = {
    {"RightEdgeRightButton", Grip::Right, e2e::kRightButton, {160, 20}, {344, 269, 767, 520}, {-250, 160},
     {344, 269, 600, 520}, {350, 0}},
    {"BottomEdgeMiddleButton", Grip::Bottom, e2e::kMiddleButton, {60, 160}, {344, 269, 600, 687}, {-80, -120},
     {344, 269, 600, 520}, {0, 250}},
    {"BottomRightCornerRightButton", Grip::BottomRight, e2e::kRightButton, {180, 150}, {344, 269, 787, 677},
     {-420, -120}, {344, 269, 600, 520}, {500, 300}},
};

INSTANTIATE_TEST_SUITE_P(AnyButton, OtherButtonTest, ::testing::ValuesIn(kOtherButtons),
                         [](const ::testing::TestParamInfo<OtherButtonCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- long drags

// Hundreds of small moves in a zig-zag: the program re-bounds the window on
// every message it takes while the grip is held, and must end where the
// last cursor position says.
TEST_F(ResizingTest, LongZigZagDragOfTheBottomRightCornerEndsWhereTheLastPositionSays)
{
    const Rect start = stableBounds();
    const GripSpot spot = spotOn(Grip::BottomRight);
    const Point pressAt = onWindow(start, spot.press);
    // Legs that alternate between shrinking (at first past the minimum) and
    // growing, out of step between the two axes, drifting outwards overall.
    std::vector<Point> path;
    Point p = pressAt;
    for (int i = 0; i < 400; ++i) {
        p.x += (i / 25) % 2 == 0 ? -2 : 3;
        p.y += (i / 40) % 2 == 0 ? -1 : 2;
        path.push_back(p);
    }
    // The last position is (1141, 986): the corner 10 pixels beyond it.
    const Rect expected{344, 269, 807, 727};
    const auto began = std::chrono::steady_clock::now();
    performDrag(onWindow(start, spot.hover), pressAt, path, e2e::kLeftButton, 2ms);
    const Rect measured = stableBounds();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    printBounds("400 zig-zag moves of the bottom-right corner, released at " + e2e::toString(path.back()) +
                    " after " + std::to_string(took.count()) + " ms, expected " + e2e::toString(expected),
                measured);
    EXPECT_EQ(measured, expected);
    expectTitleBarFitted(measured);
}

} // namespace
} // namespace peekaboo_e2e
