// The native program as a Wayland client of sway (PEEKABOO_BACKEND=wayland),
// driven by the virtual pointer: the title bar moves the window through
// xdg_toplevel.move, the right and bottom grips resize it on the program's
// own (sway follows the size it commits), the left grip through
// xdg_toplevel.resize; sway honours the minimum size of a floating window;
// the close button and sway's kill both end the program well.
//
// Each drag waits, after each step, until the program has done what that
// step asks (a size committed, a resize begun), so nothing here depends on
// timing; the program's debug lines (PEEKABOO_DEBUG=1) say what it did.
#include "harness/shared_session.h"
#include "harness/sway_program.h"
#include "harness/virtual_pointer.h"
#include "program/program.h"
#include "program/window_look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace sway_e2e {
namespace {

using namespace std::chrono_literals;
using e2e::Point;
using e2e::Rect;
using peekaboo_e2e::kMinimumHeight;
using peekaboo_e2e::kMinimumWidth;

const std::string kConfigured = "peekaboo: wayland: configured ";
const std::string kCommitted = "peekaboo: wayland: committed ";
const std::string kMoveAsked = "peekaboo: wayland: the compositor moves the window";
const std::string kResizeAsked = "peekaboo: wayland: the compositor resizes from edges ";

Point onWindow(const Rect& window, Point local)
{
    return {window.x + local.x, window.y + local.y};
}

class WaylandWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        program_ = startProgram(session(), Backend::Wayland, "wayland-window.stderr");
        const Rect& shown = program_.view.content;
        // The grip spots below are for the first showing's size.
        ASSERT_EQ(shown.width, kMinimumWidth) << toString(program_.view);
        ASSERT_EQ(shown.height, kMinimumHeight) << toString(program_.view);
    }
    void TearDown() override
    {
        session().parkPointer();
        stopProgram(session(), program_);
    }

    int pid() const { return program_.process.pid(); }
    std::size_t count(const std::string& prefix) const { return program_.linesStartingWith(prefix).size(); }

    // Waits until the program has written its `n`th line starting with
    // `prefix`; fails the test saying what it wrote instead.
    void waitForLine(const std::string& prefix, std::size_t n)
    {
        const bool seen = e2e::waitUntil([&] { return count(prefix) >= n; }, 10s);
        ASSERT_TRUE(seen) << "the program did not write '" << prefix << "' (" << n << " times); it wrote:\n"
                          << program_.errors();
    }

    // The view once its content is `expected` (or, after 5 s, as it is).
    View viewWhen(const Rect& expected)
    {
        return waitForView(session(), pid(), [&](const View& view) { return view.content == expected; }, 5s);
    }

    SwayProgram program_;
};

// ---------------------------------------------------------------- moving

TEST_F(WaylandWindow, ATitleBarDragMovesTheWindowExactlyByTheDrag)
{
    SwaySession& sway = session();
    const Rect before = program_.view.content;
    const Point from = onWindow(before, {100, 10});
    const Point delta{-211, 143};
    sway.pointer().drag(from, {from.x + delta.x, from.y + delta.y}, 8, [&] {
        // sway moves from where the pointer is when it takes the move on.
        waitForLine(kMoveAsked, 1);
        sway.tree();
    });
    const Rect expected{before.x + delta.x, before.y + delta.y, before.width, before.height};
    const View after = viewWhen(expected);
    std::printf("[ measured ] moved by %s: %s -> %s\n", e2e::toString(delta).c_str(), e2e::toString(before).c_str(),
                e2e::toString(after.content).c_str());
    EXPECT_EQ(after.content, expected);
}

// ---------------------------------------------------------------- resizing

enum class Grip { Right, Bottom, BottomRight, Left, BottomLeft };

const char* gripName(Grip grip)
{
    switch (grip) {
    case Grip::Right: return "right edge";
    case Grip::Bottom: return "bottom edge";
    case Grip::BottomRight: return "bottom-right corner";
    case Grip::Left: return "left edge";
    case Grip::BottomLeft: return "bottom-left corner";
    }
    return "?";
}

// Where each grip is pressed on a 600 x 520 window: the left one on the
// window's outermost column, as the X11 cases press it.
Point pressSpot(Grip grip)
{
    switch (grip) {
    case Grip::Right: return {597, 260};
    case Grip::Bottom: return {300, 517};
    case Grip::BottomRight: return {597, 517};
    case Grip::Left: return {0, 260};
    case Grip::BottomLeft: return {0, 517};
    }
    return {};
}

int signOf(int value)
{
    return (value > 0) - (value < 0);
}

// A first step of one pixel sideways (down or up when there is no sideways
// part), then `steps` even steps to `to`, as the X11 cases drag.
std::vector<Point> dragPath(Point press, Point to, int steps)
{
    const int dx = to.x - press.x;
    const int dy = to.y - press.y;
    const Point first = dx != 0 ? Point{press.x + signOf(dx), press.y} : Point{press.x, press.y + signOf(dy)};
    std::vector<Point> path{first};
    for (int i = 1; i <= steps; ++i) {
        path.push_back({first.x + (to.x - first.x) * i / steps, first.y + (to.y - first.y) * i / steps});
    }
    return path;
}

// Where the window must be with the pointer at `at`, for a drag of `grip`
// that started on `before`. The right and bottom grips are the program's
// own: the edge goes 10 pixels beyond the pointer, as on X11. The left
// one is sway's: it moves the edge by the pointer's travel from where the
// pointer was when it took the resize on (`taken`, the first step's end:
// the program asks on the first move), and stops at the minimum size
// without sliding.
Rect boundsFor(Grip grip, const Rect& before, Point at, Point taken)
{
    Rect bounds = before;
    if (grip == Grip::Right || grip == Grip::BottomRight) {
        bounds.width = std::max(kMinimumWidth, at.x + 10 - before.x);
    }
    if (grip == Grip::Bottom || grip == Grip::BottomRight) {
        bounds.height = std::max(kMinimumHeight, at.y + 10 - before.y);
    }
    if (grip == Grip::Left || grip == Grip::BottomLeft) {
        const int left = std::min(before.x + (at.x - taken.x), before.right() - kMinimumWidth);
        bounds.width = before.right() - left;
        bounds.x = left;
    }
    if (grip == Grip::BottomLeft) {
        bounds.height = std::max(kMinimumHeight, before.height + (at.y - taken.y));
    }
    return bounds;
}

struct GripDragCase {
    const char* name;
    Grip grip;
    Point offset; // from the press point to the release point
};

void PrintTo(const GripDragCase& c, std::ostream* out)
{
    *out << c.name;
}

// Only sway can move the left edge; the program asks it to on the first
// move that widens the window. A drag inwards from the minimum width
// narrows nothing, so it asks nothing (on X11 the window slides right
// under the pointer instead; no Wayland client can place itself).
bool asksSway(const GripDragCase& c)
{
    return (c.grip == Grip::Left || c.grip == Grip::BottomLeft) && c.offset.x < 0;
}

class WaylandGripDrag : public WaylandWindow, public ::testing::WithParamInterface<GripDragCase> {};

TEST_P(WaylandGripDrag, EachStepResizesByTheRuleWithOneConfigurePerMove)
{
    const GripDragCase& c = GetParam();
    SwaySession& sway = session();
    VirtualPointer& pointer = sway.pointer();
    const Rect before = program_.view.content;
    const Point press = onWindow(before, pressSpot(c.grip));
    const Point release{press.x + c.offset.x, press.y + c.offset.y};
    const std::vector<Point> path = dragPath(press, release, 8);
    const Point taken = path.front();

    pointer.approach(press);
    pointer.press();
    std::string steps;
    bool everyStepRight = true;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const std::size_t configuresBefore = count(kConfigured);
        pointer.moveTo(path[i]);
        if (i == 0 && asksSway(c)) {
            // The program asks sway on the first move; the steps after
            // must come once sway has taken the resize on.
            waitForLine(kResizeAsked, 1);
            sway.tree();
            continue;
        }
        const Rect expected = boundsFor(c.grip, before, path[i], taken);
        const View seen = viewWhen(expected);
        const std::size_t configures = count(kConfigured) - configuresBefore;
        steps += "  " + e2e::toString(path[i]) + ": " + e2e::toString(seen.content) + ", expected " +
                 e2e::toString(expected) + ", " + std::to_string(configures) + " configure(s)\n";
        everyStepRight = everyStepRight && seen.content == expected;
        EXPECT_LE(configures, 1u) << "configures for the move to " << e2e::toString(path[i]);
        if (asksSway(c) && expected != seen.content) {
            EXPECT_EQ(configures, 1u) << "sway's resize configures once per move";
        }
    }
    pointer.release();
    const Rect expected = boundsFor(c.grip, before, release, taken);
    const View after = viewWhen(expected);
    std::printf("[ measured ] %s, %s pressed at %s released at %s: %s -> %s; asked of sway: %zu; steps:\n%s",
                c.name, gripName(c.grip), e2e::toString(press).c_str(), e2e::toString(release).c_str(),
                e2e::toString(before).c_str(), e2e::toString(after.content).c_str(), count(kResizeAsked),
                steps.c_str());
    EXPECT_TRUE(everyStepRight) << "a step left the window elsewhere:\n" << steps;
    EXPECT_EQ(after.content, expected);
    EXPECT_GE(after.content.width, kMinimumWidth);
    EXPECT_GE(after.content.height, kMinimumHeight);
    // The right and bottom grips need no help from sway.
    EXPECT_EQ(count(kResizeAsked), asksSway(c) ? 1u : 0u) << program_.errors();
}

const GripDragCase kGripDrags[] = {
    {"RightEdgeOutwards", Grip::Right, {160, 40}},
    {"RightEdgeInwardsPastMinimum", Grip::Right, {-250, 30}},
    {"BottomEdgeDownwards", Grip::Bottom, {20, 150}},
    {"BottomEdgeUpwardsPastMinimum", Grip::Bottom, {-30, -200}},
    {"BottomRightOutwards", Grip::BottomRight, {200, 160}},
    {"BottomRightInwardsPastMinimum", Grip::BottomRight, {-250, -250}},
    {"BottomRightWiderButLowerPastMinimum", Grip::BottomRight, {120, -150}},
    {"LeftEdgeOutwards", Grip::Left, {-200, 20}},
    {"LeftEdgeInwardsPastMinimum", Grip::Left, {180, -15}},
    // The program's first look at the pointer, at the minimum height,
    // raises the top by 3 pixels (as on X11): sway must still resize from
    // the bottom and the left, the grip's edges.
    {"BottomLeftOutwards", Grip::BottomLeft, {-180, 150}},
};

INSTANTIATE_TEST_SUITE_P(EachGrip, WaylandGripDrag, ::testing::ValuesIn(kGripDrags),
                         [](const ::testing::TestParamInfo<GripDragCase>& info) { return info.param.name; });

// While sway resizes the window, every frame the program commits has the
// size sway configured last: a frame of another size shows, for a moment,
// the window where it is not (the first move of a left-edge drag must not
// commit the size it asks sway for).
TEST_F(WaylandWindow, DuringSwaysResizeEveryFrameHasTheSizeSwayConfiguredLast)
{
    SwaySession& sway = session();
    const Rect before = program_.view.content;
    const Point press = onWindow(before, pressSpot(Grip::Left));
    sway.pointer().drag(press, {press.x - 120, press.y}, 6, {}, [&](Point at) {
        if (count(kResizeAsked) == 0) {
            waitForLine(kResizeAsked, 1);
            sway.tree();
        }
        viewWhen(boundsFor(Grip::Left, before, at, {press.x - 20, press.y}));
    });
    std::istringstream lines(program_.errors());
    std::string line;
    std::string configured;
    bool resizing = false;
    while (std::getline(lines, line)) {
        if (line.compare(0, kConfigured.size(), kConfigured) == 0) {
            configured = line.substr(kConfigured.size());
        } else if (line.compare(0, kResizeAsked.size(), kResizeAsked) == 0) {
            resizing = true;
        } else if (resizing && line.compare(0, kCommitted.size(), kCommitted) == 0) {
            EXPECT_EQ(line.substr(kCommitted.size()), configured)
                << "a frame of a size sway did not configure last; the program wrote:\n"
                << program_.errors();
        }
    }
}

// ---------------------------------------------------------------- closing

// Waits for the program to end; its exit code, or -1 when it runs on.
int exitCodeOf(SwayProgram& program)
{
    const std::optional<int> code = program.process.waitExit(10s);
    return code ? *code : -1;
}

// grim draws the cursor: the pixels its picture may cover, up to a
// cursor's size right of and below the pointer (and a little up and left,
// for the hot spot), are excused.
e2e::PixelExcuse underTheCursor(Point pointer, Point areaOrigin)
{
    const Rect cursor{pointer.x - areaOrigin.x - 8, pointer.y - areaOrigin.y - 8, 40, 40};
    return [cursor](int x, int y, std::uint32_t) { return cursor.contains(x, y); };
}

TEST_F(WaylandWindow, TheCloseButtonShowsItsPressedLookAndEndsTheProgramWell)
{
    SwaySession& sway = session();
    const Rect window = program_.view.content;
    const Rect button = peekaboo_e2e::closeButtonArea(window.width);
    const Rect onScreen{window.x + button.x, window.y + button.y, button.width, button.height};
    const e2e::Image pressedLook = peekaboo_e2e::loadArtImage("close-pressed.bmp");
    // Near its bottom-right corner, so that the cursor hides little of it.
    const Point at{onScreen.right() - 4, onScreen.bottom() - 3};
    sway.pointer().approach(at);
    sway.pointer().press();
    std::string difference;
    const bool pressedShown = e2e::waitUntil(
        [&] {
            difference = e2e::describeDifferences(sway.screenshot().crop(onScreen), pressedLook,
                                                  {0, 0, onScreen.width, onScreen.height},
                                                  underTheCursor(at, {onScreen.x, onScreen.y}));
            return difference.empty();
        },
        5s, 50ms);
    EXPECT_TRUE(pressedShown) << "the close button's pressed look, while held:\n" << difference;
    sway.pointer().release();
    EXPECT_EQ(exitCodeOf(program_), 0) << program_.process.describe() << "\n" << program_.errors();
    EXPECT_TRUE(e2e::waitUntil([&] { return !sway.viewOfPid(pid()); }, 5s)) << sway.describeViews();
}

TEST_F(WaylandWindow, SwaysKillClosesItAsTheCloseButtonDoes)
{
    SwaySession& sway = session();
    sway.command("[con_id=" + std::to_string(program_.view.id) + "] kill");
    EXPECT_EQ(exitCodeOf(program_), 0) << program_.process.describe() << "\n" << program_.errors();
    EXPECT_TRUE(e2e::waitUntil([&] { return !sway.viewOfPid(pid()); }, 5s)) << sway.describeViews();
}

// ---------------------------------------------------------------- holes

// sway 1.7 hands a press in a hole of the input region to no client: not
// to the program, and not to what shows through (weston passes it on).
// It takes it for a press on the title bar it would draw: a drag from a
// hole moves the window, as a drag of sway's own title bar does. That
// shows the hole is one: a press on the drawn body reaches the program,
// which does not move the window for it. Either way nothing stays held:
// the close button answers the next click.
struct PressSpotCase {
    const char* name;
    // Where to press, window-local, found in the window as it shows.
    std::function<Point(const e2e::Image& window, std::uint32_t background)> spot;
    bool hole;
};

void PrintTo(const PressSpotCase& c, std::ostream* out)
{
    *out << c.name;
}

class WaylandPressSpot : public WaylandWindow, public ::testing::WithParamInterface<PressSpotCase> {};

TEST_P(WaylandPressSpot, ADragFromAHoleIsSwaysMoveAndFromTheBodyNothing)
{
    const PressSpotCase& c = GetParam();
    SwaySession& sway = session();
    const Rect window = program_.view.content;
    const e2e::Image shown = sway.screenshot().crop(window);
    const Point local = c.spot(shown, sway.background());
    ASSERT_EQ(shown.at(local.x, local.y) == sway.background(), c.hole)
        << "the spot " << e2e::toString(local) << " shows " << e2e::colourName(shown.at(local.x, local.y));
    const Point from = onWindow(window, local);
    const Point delta{60, 40};
    const std::size_t committed = count(kCommitted);
    sway.pointer().drag(from, {from.x + delta.x, from.y + delta.y}, 4);
    const Rect moved{window.x + delta.x, window.y + delta.y, window.width, window.height};
    const View after = c.hole ? viewWhen(moved) : *sway.viewOfPid(pid());
    std::printf("[ measured ] a drag by %s from %s at %s: window %s -> %s, %zu frame(s) committed meanwhile\n",
                e2e::toString(delta).c_str(), c.name, e2e::toString(from).c_str(), e2e::toString(window).c_str(),
                e2e::toString(after.content).c_str(), count(kCommitted) - committed);
    EXPECT_EQ(after.content, c.hole ? moved : window);
    EXPECT_EQ(count(kMoveAsked), 0u) << "the program moved the window itself:\n" << program_.errors();
    sway.pointer().click(onWindow(after.content, peekaboo_e2e::closeButtonArea(after.content.width).centre()));
    EXPECT_EQ(exitCodeOf(program_), 0) << program_.process.describe() << "\n" << program_.errors();
}

const PressSpotCase kPressSpots[] = {
    {"the_large_disc",
     [](const e2e::Image&, std::uint32_t) {
         const Rect disc = peekaboo_e2e::kDiscBox;
         return Point{disc.x + static_cast<int>(peekaboo_e2e::kDiscCentreX),
                      disc.y + static_cast<int>(peekaboo_e2e::kDiscCentreY)};
     },
     true},
    {"an_underscore_of_the_label",
     [](const e2e::Image& window, std::uint32_t background) {
         const peekaboo_e2e::PixelRun run =
             peekaboo_e2e::widestRun(window, peekaboo_e2e::labelSlotArea(window.width), background);
         return Point{run.left + run.width / 2, run.y};
     },
     true},
    {"the_body", [](const e2e::Image&, std::uint32_t) { return Point{300, 450}; }, false},
};

INSTANTIATE_TEST_SUITE_P(Spots, WaylandPressSpot, ::testing::ValuesIn(kPressSpots),
                         [](const ::testing::TestParamInfo<PressSpotCase>& info) { return info.param.name; });

} // namespace
} // namespace sway_e2e
