// Resizing the real peekaboo.exe by its edge and corner grips under Wine,
// with the pointer driven through XTest, checked against the resize rule in
// resize_model.h and against what the title bar shows afterwards.
#include "peekaboo_window.h"
#include "resize_model.h"

#include "harness/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using e2e::Point;
using e2e::Rect;
using resizing_e2e::Bounds;
using resizing_e2e::Grip;

namespace {

// Window-local points on each grip of a 600 x 520 window, with a second
// point on the same grip for the pointer to come from. The left grips are
// pressed on the window's outermost column (see checkDragShape).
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

int signOf(int value)
{
    return (value > 0) - (value < 0);
}

// A drag from the press point to `target`: a first step of one pixel
// sideways (straight down or up if there is no sideways part), then
// `steps` even steps to the target.
std::vector<Point> dragPath(Point press, Point target, int steps)
{
    const int dx = target.x - press.x;
    const int dy = target.y - press.y;
    const Point first = dx != 0 ? Point{press.x + signOf(dx), press.y} : Point{press.x, press.y + signOf(dy)};
    std::vector<Point> path{first};
    for (Point p : resizing_e2e::straightPath(first, target, steps)) {
        path.push_back(p);
    }
    return path;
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
        program_ = resizing_e2e::startPeekaboo();
        // The grip spots are window-local points of a window at its minimum size.
        ASSERT_EQ(program_.bounds.width, resizing_e2e::kMinWidth) << e2e::toString(program_.bounds);
        ASSERT_EQ(program_.bounds.height, resizing_e2e::kMinHeight) << e2e::toString(program_.bounds);
    }

    void TearDown() override { resizing_e2e::stopPeekaboo(program_); }

    Rect stableBounds() { return resizing_e2e::waitForStableBounds(program_.window); }

    // Waits for the repaint after the last size change and checks the title
    // bar against the window's bounds.
    void expectTitleBarFitted(const Rect& bounds)
    {
        auto& desktop = e2e::Session::get().desktop();
        ASSERT_TRUE(desktop.settle(200ms, 5s)) << "the screen kept changing after the resize";
        const std::string faults = resizing_e2e::titleBarFaults(desktop.grabScreen(), bounds);
        if (!faults.empty()) {
            // The harness's own screenshot comes after the program has gone.
            const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
            const std::string shot = e2e::Session::get().saveScreenshot(std::string(test->test_suite_name()) + "." +
                                                                        test->name() + ".title-bar");
            ADD_FAILURE() << "the title bar of the window at " << e2e::toString(bounds)
                          << " was not fitted to its width (screenshot " << shot << "):" << faults;
        }
    }

    // Checks that no grip is held any more: the pointer goes on to `to` in
    // steps of two pixels with no button down (small enough that it stays
    // over the window while an edge follows it) and the bounds stay put.
    void expectNoGripHeld(const Rect& settled, Point to)
    {
        auto& desktop = e2e::Session::get().desktop();
        const Point from = desktop.pointer();
        const int steps = std::max({std::abs(to.x - from.x), std::abs(to.y - from.y), 2}) / 2;
        resizing_e2e::moveAlong(resizing_e2e::straightPath(from, to, steps), 10ms);
        e2e::pause(300ms);
        EXPECT_EQ(stableBounds(), settled) << "the window still followed the pointer after the button came up";
    }

    resizing_e2e::RunningProgram program_;
};

// ---------------------------------------------------------------- each grip

// What a person sees besides the exact bounds, checked in words of the
// release point so that a slip in the model cannot hide a fault.
enum Sight : unsigned {
    kRightEdgeTenBeyondRelease = 1u << 0,
    kBottomEdgeTenBeyondRelease = 1u << 1,
    kMinimumWidth = 1u << 2,
    kMinimumHeight = 1u << 3,
    kLeftEdgeAtRelease = 1u << 4,
    kBottomEdgeAtRelease = 1u << 5,
    kRightEdgeKept = 1u << 6,
};

struct GripDragCase {
    const char* name;
    Grip grip;
    Point offset; // from the press point to the release point
    unsigned sights;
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
    resizing_e2e::GripDrag drag;
    drag.hoverAt = resizing_e2e::onWindow(start, spot.hover);
    drag.pressAt = resizing_e2e::onWindow(start, spot.press);
    const Point release{drag.pressAt.x + c.offset.x, drag.pressAt.y + c.offset.y};
    drag.path = dragPath(drag.pressAt, release, 12);
    resizing_e2e::checkDragShape(c.grip, drag.pressAt, start, drag.path);
    const Rect expected = resizing_e2e::resizeAlong(Bounds::of(start), c.grip, drag.pressAt, drag.path).rect();

    resizing_e2e::performDrag(drag);
    const Rect measured = stableBounds();
    printBounds(std::string(c.name) + ", " + gripName(c.grip) + " pressed at " + e2e::toString(drag.pressAt) +
                    " released at " + e2e::toString(release) + ", expected " + e2e::toString(expected),
                measured);
    const Rect singleStep = resizing_e2e::resizeStep(Bounds::of(start), c.grip, release).rect();
    if (singleStep != expected) {
        std::printf("[ bounds   ]   (one step at the release point alone would give %s)\n",
                    e2e::toString(singleStep).c_str());
    }

    EXPECT_EQ(measured, expected) << gripName(c.grip) << " from " << e2e::toString(start);
    if (c.sights & kRightEdgeTenBeyondRelease) {
        EXPECT_EQ(measured.right(), release.x + 10) << "right edge";
    }
    if (c.sights & kBottomEdgeTenBeyondRelease) {
        EXPECT_EQ(measured.bottom(), release.y + 10) << "bottom edge";
    }
    if (c.sights & kMinimumWidth) {
        EXPECT_EQ(measured.width, resizing_e2e::kMinWidth);
    }
    if (c.sights & kMinimumHeight) {
        EXPECT_EQ(measured.height, resizing_e2e::kMinHeight);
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

// Releases stay on the 1280 x 1024 screen with the whole title bar visible.
const GripDragCase kGripDrags[] = {
    {"RightEdgeOutwards", Grip::Right, {160, 40}, kRightEdgeTenBeyondRelease},
    {"RightEdgeInwardsPastMinimum", Grip::Right, {-250, 30}, kMinimumWidth},
    {"BottomEdgeDownwards", Grip::Bottom, {20, 150}, kBottomEdgeTenBeyondRelease},
    {"BottomEdgeUpwardsPastMinimum", Grip::Bottom, {-30, -200}, kMinimumHeight},
    {"BottomRightOutwards", Grip::BottomRight, {200, 160}, kRightEdgeTenBeyondRelease | kBottomEdgeTenBeyondRelease},
    {"BottomRightInwardsPastMinimum", Grip::BottomRight, {-250, -250}, kMinimumWidth | kMinimumHeight},
    {"BottomRightWiderButLowerPastMinimum", Grip::BottomRight, {120, -150},
     kRightEdgeTenBeyondRelease | kMinimumHeight},
    {"LeftEdgeOutwards", Grip::Left, {-200, 20}, kLeftEdgeAtRelease | kRightEdgeKept},
    // Held at the minimum width, the window slides right under the cursor.
    {"LeftEdgeInwardsPastMinimumSlides", Grip::Left, {180, -15}, kLeftEdgeAtRelease | kMinimumWidth},
    {"BottomLeftOutwards", Grip::BottomLeft, {-180, 150}, kLeftEdgeAtRelease | kRightEdgeKept | kBottomEdgeAtRelease},
    // Held at the minimum height, the window rises with its bottom edge at
    // the cursor.
    {"BottomLeftInwardsPastMinimumMoves", Grip::BottomLeft, {150, -220},
     kLeftEdgeAtRelease | kMinimumWidth | kMinimumHeight | kBottomEdgeAtRelease},
    {"BottomLeftWiderButUpwardsPastMinimum", Grip::BottomLeft, {-120, -100},
     kLeftEdgeAtRelease | kRightEdgeKept | kMinimumHeight | kBottomEdgeAtRelease},
    {"BottomLeftSlidesRightWhileGrowingDown", Grip::BottomLeft, {100, 120},
     kLeftEdgeAtRelease | kMinimumWidth | kBottomEdgeAtRelease},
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
    const Point pressAt = resizing_e2e::onWindow(start, c.press);
    const Point halfWay{pressAt.x + outwards * 120, pressAt.y + 100};
    const Point release{pressAt.x + outwards * 240, pressAt.y + 560};

    resizing_e2e::restAndPress(resizing_e2e::onWindow(start, spotOn(leftSide ? Grip::Left : Grip::Right).press),
                               pressAt, c.button);
    resizing_e2e::moveAlong(resizing_e2e::straightPath(pressAt, halfWay, 10), 15ms);
    EXPECT_EQ(stableBounds(), start) << "half way, button " << c.button << " held since window "
                                     << e2e::toString(c.press);
    resizing_e2e::moveAlong(resizing_e2e::straightPath(halfWay, release, 20), 15ms);
    EXPECT_EQ(stableBounds(), start) << "at the release point, button " << c.button << " held since window "
                                     << e2e::toString(c.press);
    e2e::Session::get().desktop().release(c.button);
    e2e::pause(200ms);
    const Rect measured = stableBounds();
    printBounds(std::string(c.name) + " (button " + std::to_string(c.button) + " at window " +
                    e2e::toString(c.press) + ", released at " + e2e::toString(release) + ")",
                measured);
    EXPECT_EQ(measured, start) << "after a press at window " << e2e::toString(c.press) << " with button "
                               << c.button;
}

const NoGripCase kNoGrips[] = {
    // The top row is the title strip, where a left press moves the window.
    {"TopEdgeMiddleRightButton", {300, 0}, 3},
    {"TopEdgeMiddleMiddleButton", {300, 1}, 2},
    {"TopLeftCornerSeeThrough", {0, 0}, 1},
    {"TopLeftCornerEdge", {3, 1}, 1},
    {"TopRightCornerSeeThrough", {599, 0}, 1},
    {"TopRightCornerEdge", {596, 1}, 1},
    {"LeftEndCapTop", {0, 5}, 1},
    {"LeftEndCapMiddle", {2, 12}, 1},
    {"LeftEndCapBottom", {4, 20}, 1},
    {"RightEndCapTop", {599, 5}, 1},
    {"RightEndCapMiddle", {597, 12}, 1},
    {"RightEndCapBottom", {595, 20}, 1},
    {"RightEndCapRightButton", {597, 15}, 3},
};

INSTANTIATE_TEST_SUITE_P(TopAndEndCaps, NoGripTest, ::testing::ValuesIn(kNoGrips),
                         [](const ::testing::TestParamInfo<NoGripCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- other buttons

struct OtherButtonCase {
    const char* name;
    Grip grip;
    int button;
    Point outwards; // from the press point: the window grows to follow
    Point back;     // from the press point: the release, where the window is back at its minimum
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
    const Point pressAt = resizing_e2e::onWindow(start, spot.press);
    const Point outwards{pressAt.x + c.outwards.x, pressAt.y + c.outwards.y};
    const Point release{pressAt.x + c.back.x, pressAt.y + c.back.y};
    const std::vector<Point> firstLeg = resizing_e2e::straightPath(pressAt, outwards, 10);
    const std::vector<Point> secondLeg = resizing_e2e::straightPath(outwards, release, 10);

    resizing_e2e::restAndPress(resizing_e2e::onWindow(start, spot.hover), pressAt, c.button);
    resizing_e2e::moveAlong(firstLeg, 15ms);
    const Rect expectedOut = resizing_e2e::resizeAlong(Bounds::of(start), c.grip, pressAt, firstLeg).rect();
    const Rect measuredOut = stableBounds();
    printBounds(std::string(c.name) + ", button " + std::to_string(c.button) + " held at " +
                    e2e::toString(outwards) + ", expected " + e2e::toString(expectedOut),
                measuredOut);
    EXPECT_EQ(measuredOut, expectedOut) << "the window did not follow the pointer with button " << c.button << " held";

    resizing_e2e::moveAlong(secondLeg, 15ms);
    e2e::Session::get().desktop().release(c.button);
    std::vector<Point> wholePath = firstLeg;
    wholePath.insert(wholePath.end(), secondLeg.begin(), secondLeg.end());
    const Rect expected = resizing_e2e::resizeAlong(Bounds::of(start), c.grip, pressAt, wholePath).rect();
    const Rect released = stableBounds();
    printBounds(std::string(c.name) + ", released at " + e2e::toString(release) + ", expected " +
                    e2e::toString(expected),
                released);
    EXPECT_EQ(released, expected);
    // Only a release away from the grips shows that any release ends the
    // resize: inside the window, well clear of its edges.
    ASSERT_TRUE(release.x >= released.x + 20 && release.x < released.right() - 20 && release.y >= released.y + 30 &&
                release.y < released.bottom() - 20)
        << "the release at " << e2e::toString(release) << " is near an edge of " << e2e::toString(released);

    expectNoGripHeld(released, {release.x + c.wander.x, release.y + c.wander.y});
    printBounds(std::string(c.name) + ", after the pointer wandered", stableBounds());
}

const OtherButtonCase kOtherButtons[] = {
    {"RightEdgeRightButton", Grip::Right, 3, {160, 20}, {-250, 160}, {350, 0}},
    {"BottomEdgeMiddleButton", Grip::Bottom, 2, {60, 160}, {-80, -120}, {0, 250}},
    {"BottomRightCornerRightButton", Grip::BottomRight, 3, {180, 150}, {-420, -120}, {500, 300}},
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
    resizing_e2e::GripDrag drag;
    drag.hoverAt = resizing_e2e::onWindow(start, spot.hover);
    drag.pressAt = resizing_e2e::onWindow(start, spot.press);
    drag.stepDelay = 2ms;
    // Legs that alternate between shrinking (at first past the minimum) and
    // growing, out of step between the two axes, drifting outwards overall.
    Point p = drag.pressAt;
    for (int i = 0; i < 400; ++i) {
        p.x += (i / 25) % 2 == 0 ? -2 : 3;
        p.y += (i / 40) % 2 == 0 ? -1 : 2;
        drag.path.push_back(p);
    }
    const Rect expected = resizing_e2e::resizeAlong(Bounds::of(start), Grip::BottomRight, drag.pressAt, drag.path).rect();
    const auto began = std::chrono::steady_clock::now();
    resizing_e2e::performDrag(drag);
    const Rect measured = stableBounds();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    printBounds("400 zig-zag moves of the bottom-right corner, released at " + e2e::toString(drag.path.back()) +
                    " after " + std::to_string(took.count()) + " ms, expected " + e2e::toString(expected),
                measured);
    EXPECT_EQ(measured, expected);
    expectTitleBarFitted(measured);
}

} // namespace
