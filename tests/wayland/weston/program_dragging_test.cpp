// Dragging the program's window under weston. The title bar and the grips
// on the left ask weston to move or resize the window (xdg_toplevel move
// and resize): weston follows the pointer from where the button went down,
// so the window moves, or its left edge goes, exactly by the drag. The
// right and bottom grips are the program's own, as under X11: the edge
// lands 10 pixels beyond the pointer, and never below 600 x 520.
#include "program_fixture.h"

#include "program/window_look.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace wayland_e2e {
namespace {

using namespace std::chrono_literals;
using peekaboo_e2e::kMinimumHeight;
using peekaboo_e2e::kMinimumWidth;

std::string listSizes(const std::vector<Size>& sizes, std::size_t from)
{
    std::string text;
    for (std::size_t i = from; i < sizes.size(); ++i) {
        text += " " + toString(sizes[i]);
    }
    return text.empty() ? " none" : text;
}

// ---------------------------------------------------------------- moving

struct MoveCase {
    const char* name;
    e2e::Point grip; // window-local, on the title bar
    e2e::Point by;   // the drag; turned round along an axis where the output has no room for it
};

std::ostream& operator<<(std::ostream& out, const MoveCase& c)
{
    return out << c.name;
}

class WestonProgramMoves : public WestonProgram, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(WestonProgramMoves, FollowTheDragExactly)
{
    const MoveCase& move = GetParam();
    const e2e::Rect start = window();
    const int outputWidth = weston().options().outputWidth;
    const int outputHeight = weston().options().outputHeight;
    e2e::Point by = move.by;
    if (start.x + by.x < 0 || start.right() + by.x > outputWidth) {
        by.x = -by.x;
    }
    if (start.y + by.y < 0 || start.bottom() + by.y > outputHeight) {
        by.y = -by.y;
    }
    const e2e::Rect target{start.x + by.x, start.y + by.y, start.width, start.height};
    ASSERT_TRUE(target.x >= 0 && target.y >= 0 && target.right() <= outputWidth && target.bottom() <= outputHeight)
        << "no room to move the window " << start << " by " << move.by << " either way";
    const std::size_t commitsBefore = program().commits().size();

    const bool followed = dragHolding(move.grip, by, [&] { return showsWindowAt(target); });
    EXPECT_TRUE(followed) << "while the button was held the window did not get from " << start << " to " << target
                          << "; " << describeOutput();
    ASSERT_TRUE(settleAt(target)) << "after the release the window is not at " << target << "; "
                                  << describeOutput();
    std::printf("[ measured ] dragged by %s: %s -> %s\n", e2e::toString(by).c_str(), e2e::toString(start).c_str(),
                e2e::toString(window()).c_str());
    EXPECT_EQ(e2e::describeDifferences(windowPixels(), x11Reference()), "") << "the moved window's pixels";
    for (std::size_t i = commitsBefore; i < program().commits().size(); ++i) {
        EXPECT_EQ(program().commits()[i], (Size{start.width, start.height}))
            << "a move changed the size; commits since the press:" << listSizes(program().commits(), commitsBefore);
    }
}

const MoveCase kMoveCases[] = {
    {"diagonal", {150, 10}, {137, 61}},
    {"sideways_from_the_strip_right_of_the_close_button", {kMinimumWidth - 12, 12}, {-163, 0}},
    {"downwards_from_the_left_end", {20, 5}, {0, 97}},
};

INSTANTIATE_TEST_SUITE_P(TitleBar, WestonProgramMoves, ::testing::ValuesIn(kMoveCases),
                         [](const ::testing::TestParamInfo<MoveCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- resizing

// Where the window is moved first, so that every case's window fits the
// output: grips on the right have room to the right, those on the left to
// the left.
constexpr e2e::Point kRoomOnTheRight{40, 30};
constexpr e2e::Point kRoomOnTheLeft{300, 30};

struct ResizeCase {
    const char* name;
    e2e::Point place; // where the window's top-left corner goes first
    e2e::Point grip;  // window-local on the 600 x 520 window
    e2e::Point by;    // the drag
    // The window's bounds after it, relative to where it started.
    e2e::Rect expected;
    // Whether weston resizes (it then configures the size) or the program does.
    bool byWeston;
};

std::ostream& operator<<(std::ostream& out, const ResizeCase& c)
{
    return out << c.name;
}

class WestonProgramResizes : public WestonProgram, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(WestonProgramResizes, EndWhereTheDragSays)
{
    const ResizeCase& resize = GetParam();
    ASSERT_TRUE(moveWindowTo(resize.place)) << "could not move the window to " << resize.place << " first; "
                                            << describeOutput();
    const e2e::Rect start = window();
    ASSERT_EQ(start.width, kMinimumWidth);
    ASSERT_EQ(start.height, kMinimumHeight);
    const std::size_t commitsBefore = program().commits().size();
    const std::size_t configuresBefore = program().configures().size();
    const e2e::Rect target{start.x + resize.expected.x, start.y + resize.expected.y, resize.expected.width,
                           resize.expected.height};
    const Size size{target.width, target.height};

    const bool followed = dragHolding(resize.grip, resize.by, [&] {
        return program().waitForCommit(size, 0ms, commitsBefore) && showsWindowAt(target);
    });
    EXPECT_TRUE(followed) << "while the button was held the window did not become " << target << "; "
                          << describeOutput() << "\n"
                          << program().describe();
    ASSERT_TRUE(settleAt(target)) << "after the release the window is not " << target << "; " << describeOutput()
                                  << "\n"
                                  << program().describe();
    std::printf("[ measured ] %s: weston configured%s; the window went from %s to %s\n", resize.name,
                listSizes(program().configures(), configuresBefore).c_str(), e2e::toString(start).c_str(),
                e2e::toString(window()).c_str());
    EXPECT_EQ(program().commits().back(), size) << "the program's last commit";
    if (resize.byWeston) {
        ASSERT_GT(program().configures().size(), configuresBefore) << "weston configured no size";
        EXPECT_EQ(program().configures().back(), size) << "weston's last configure";
    }
    EXPECT_EQ(differencesFromArtwork(windowPixels(), size), "") << "the window is not laid out for " << size;

    // Where a rounded top corner was, the title strip is now: the window's
    // input region follows, and a click there stays the program's.
    if (start.width != target.width) {
        const e2e::Rect now = window();
        const int cornerX = resize.byWeston ? start.x : start.x + start.width - 1;
        desktop().click(onScreen({cornerX - now.x, start.y - now.y}));
        parkOnProbe();
        const e2e::Point marker = desktop().pointer();
        desktop().click(marker);
        const std::vector<ButtonReport> reports = probe().waitForButtons(2, 5s);
        ASSERT_EQ(reports.size(), 2u) << probe().describe();
        EXPECT_EQ(reports.front().x, marker.x - weston().outputOnScreen().x)
            << "the click where the corner was reached the probe: " << toString(reports.front());
    }
}

const ResizeCase kResizeCases[] = {
    // The program's own grips: pressed at 597, released at 677, the right
    // edge lands at 687.
    {"right_edge_outwards", kRoomOnTheRight, {597, 260}, {80, 31}, {0, 0, 687, 520}, false},
    // Released at row 567: the bottom edge at 577; sideways makes no odds.
    {"bottom_edge_downwards", kRoomOnTheRight, {300, 517}, {-45, 50}, {0, 0, 600, 577}, false},
    {"bottom_right_corner_outwards", kRoomOnTheRight, {597, 517}, {123, 77}, {0, 0, 730, 604}, false},
    // weston's: the left edge goes by the drag, the right one stays.
    {"left_edge_outwards", kRoomOnTheLeft, {0, 260}, {-90, 20}, {-90, 0, 690, 520}, true},
    {"bottom_left_corner_outwards", kRoomOnTheLeft, {0, 517}, {-90, 60}, {-90, 0, 690, 580}, true},
};

INSTANTIATE_TEST_SUITE_P(Grips, WestonProgramResizes, ::testing::ValuesIn(kResizeCases),
                         [](const ::testing::TestParamInfo<ResizeCase>& info) { return info.param.name; });

// Out and back in with the program's own grip: the steps after the first
// change the window within the buffers and the input region it already
// has. The new top-right corner lets clicks through; the grey body beside
// the right border, which the first step did not have, takes them.
TEST_F(WestonProgram, ResizedOutAndBackTheInputRegionFollowsTheCorner)
{
    ASSERT_TRUE(moveWindowTo(kRoomOnTheRight)) << describeOutput();
    const e2e::Rect start = window();
    const Size wider{687, kMinimumHeight};  // out to 677: the edge at 687
    const Size back{647, kMinimumHeight};   // in to 637: the edge at 647
    const std::size_t commitsBefore = program().commits().size();
    std::size_t commitsOut = 0;
    const std::size_t legs = dragThrough({597, 260}, {
        {{80, 0}, [&] {
             commitsOut = program().commits().size();
             return program().waitForCommit(wider, 0ms, commitsBefore);
         }},
        {{-40, 0}, [&] { return program().waitForCommit(back, 0ms, commitsOut); }},
    });
    ASSERT_EQ(legs, 2u) << describeOutput() << "\n" << program().describe();
    const e2e::Rect now{start.x, start.y, back.width, back.height};
    ASSERT_TRUE(settleAt(now)) << describeOutput();

    desktop().click(onScreen({back.width - 20, 260}));
    desktop().click(onScreen({back.width - 1, 0}));
    parkOnProbe();
    const e2e::Point marker = desktop().pointer();
    desktop().click(marker);
    // The corner's press and release, then the marker's: none of the body's.
    const std::vector<ButtonReport> reports = probe().waitForButtons(4, 5s);
    ASSERT_EQ(reports.size(), 4u) << "the click on the new corner did not reach the probe; " << probe().describe();
    EXPECT_EQ(reports[0].x, now.x + back.width - 1) << toString(reports[0]);
    EXPECT_EQ(reports[0].y, now.y) << toString(reports[0]);
}

// ---------------------------------------------------------------- the minimum

// The program's own right grip keeps the minimum: out first (so that there
// is a commit to wait for), then far in, and the window is 600 wide again.
TEST_F(WestonProgram, RightEdgeDraggedInwardsStopsAtTheMinimum)
{
    ASSERT_TRUE(moveWindowTo(kRoomOnTheRight)) << describeOutput();
    const e2e::Rect start = window();
    const Size wider{667, kMinimumHeight}; // out to 657: the edge at 667
    std::size_t commitsBefore = program().commits().size();
    std::size_t commitsOut = 0;
    const std::size_t legs = dragThrough({597, 260}, {
        {{60, 0}, [&] {
             commitsOut = program().commits().size();
             return program().waitForCommit(wider, 0ms, commitsBefore);
         }},
        {{-360, 0}, [&] {
             return program().waitForCommit({kMinimumWidth, kMinimumHeight}, 0ms, commitsOut) &&
                    showsWindowAt(start);
         }},
    });
    EXPECT_EQ(legs, 2u) << "the window did not follow the pointer out to " << wider << " and back in to the minimum; "
                        << describeOutput() << "\n"
                        << program().describe();
    ASSERT_TRUE(settleAt(start)) << describeOutput() << "\n" << program().describe();
    for (std::size_t i = commitsBefore; i < program().commits().size(); ++i) {
        EXPECT_GE(program().commits()[i].width, kMinimumWidth) << "commits:" << listSizes(program().commits(), 0);
    }
    EXPECT_EQ(differencesFromArtwork(windowPixels(), {kMinimumWidth, kMinimumHeight}), "");
}

// weston 10 takes no notice of the minimum size the program sets. The
// program hands its left grip to weston once the drag has widened the
// window (out first); dragged back far inwards, weston configures a window
// narrower than 600, with its right edge kept. The program commits that
// size and shows the top-left part of its 600 x 520 layout; it never lays
// itself out smaller.
TEST_F(WestonProgram, LeftEdgeDraggedOutThenFarInwardsShowsPartOfTheMinimumLayout)
{
    ASSERT_TRUE(moveWindowTo(kRoomOnTheLeft)) << describeOutput();
    const e2e::Rect start = window();
    const std::size_t commitsBefore = program().commits().size();
    const std::size_t configuresBefore = program().configures().size();
    const int outwards = 60;
    const int inwards = 410;
    const Size wider{kMinimumWidth + outwards, kMinimumHeight};
    const Size narrow{kMinimumWidth + outwards - inwards, kMinimumHeight};
    const e2e::Rect target{start.x - outwards + inwards, start.y, narrow.width, narrow.height};
    std::size_t commitsOut = 0;

    const std::size_t legs = dragThrough({0, 260}, {
        {{-outwards, 0}, [&] {
             commitsOut = program().commits().size();
             return program().waitForCommit(wider, 0ms, commitsBefore);
         }},
        {{inwards, 0}, [&] {
             return program().waitForCommit(narrow, 0ms, commitsOut) && showsWindowAt(target);
         }},
    });
    EXPECT_EQ(legs, 2u) << "the window did not follow the pointer out to " << wider << " and in to " << target
                        << "; " << describeOutput() << "\n"
                        << program().describe();
    ASSERT_TRUE(settleAt(target)) << "after the release the window is not " << target << "; " << describeOutput()
                                  << "\n"
                                  << program().describe();
    std::printf("[ measured ] weston configured%s; the program committed%s\n",
                listSizes(program().configures(), configuresBefore).c_str(),
                listSizes(program().commits(), commitsBefore).c_str());
    ASSERT_GT(program().configures().size(), configuresBefore) << program().describe();
    EXPECT_EQ(program().configures().back(), narrow) << "weston's last configure";
    EXPECT_EQ(program().commits().back(), narrow) << "the program's last commit";
    EXPECT_EQ(differencesFromArtwork(windowPixels(), {kMinimumWidth, kMinimumHeight}), "")
        << "the narrowed window should show the left of the 600 x 520 layout";
}

} // namespace
} // namespace wayland_e2e
