// Dragging the program's window under weston: the title bar asks weston to
// move the window, the edge and corner grips ask it to resize it. weston
// follows the pointer from where the button went down, so the window must
// end moved, or grown, by exactly the drag.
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

// ---------------------------------------------------------------- moving

struct MoveCase {
    const char* name;
    e2e::Point grip; // window-local, on the title bar
    e2e::Point by;   // the drag; mirrored along an axis where the output has no room for it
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
    if (start.right() + by.x > outputWidth) {
        by.x = -by.x;
    }
    if (start.bottom() + by.y > outputHeight) {
        by.y = -by.y;
    }
    ASSERT_GE(start.x + by.x, 0) << "no room to move the window " << start << " by " << move.by;
    ASSERT_GE(start.y + by.y, 0) << "no room to move the window " << start << " by " << move.by;
    const e2e::Rect target{start.x + by.x, start.y + by.y, start.width, start.height};
    const std::size_t commitsBefore = program().commits().size();

    const bool followed = dragHolding(move.grip, by, [&] { return showsWindowAt(target); });
    EXPECT_TRUE(followed) << "while the button was held the window did not get from " << start << " to " << target
                          << "; the output shows "
                          << e2e::toString(boundsOfAllBut(weston().grabOutput(), kProbeColour).value_or(e2e::Rect{}));
    ASSERT_TRUE(settleAt(target)) << "after the release the window is not at " << target << " but at "
                                  << e2e::toString(boundsOfAllBut(weston().grabOutput(), kProbeColour)
                                                       .value_or(e2e::Rect{}));
    std::printf("[ measured ] dragged by %s: %s -> %s\n", e2e::toString(by).c_str(), e2e::toString(start).c_str(),
                e2e::toString(window()).c_str());
    EXPECT_EQ(e2e::describeDifferences(windowPixels(), x11Reference()), "") << "the moved window's pixels";
    for (std::size_t i = commitsBefore; i < program().commits().size(); ++i) {
        EXPECT_EQ(program().commits()[i], (Size{start.width, start.height})) << "a move changed the size";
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

struct ResizeCase {
    const char* name;
    e2e::Point grip; // window-local on a 600 x 520 window
    e2e::Point by;   // the drag
    Size expected;   // the size weston must configure and the program commit
};

std::ostream& operator<<(std::ostream& out, const ResizeCase& c)
{
    return out << c.name;
}

class WestonProgramResizes : public WestonProgram, public ::testing::WithParamInterface<ResizeCase> {};

// Where the window goes first, so that every grown window fits the output.
constexpr e2e::Point kRoomyPlace{40, 30};

TEST_P(WestonProgramResizes, GrowOrShrinkByTheDrag)
{
    const ResizeCase& resize = GetParam();
    ASSERT_TRUE(moveWindowTo(kRoomyPlace)) << "could not move the window to " << kRoomyPlace << " first";
    const e2e::Rect start = window();
    ASSERT_EQ(start.width, kMinimumWidth);
    ASSERT_EQ(start.height, kMinimumHeight);
    const std::size_t commitsBefore = program().commits().size();
    const std::size_t configuresBefore = program().configures().size();
    const e2e::Rect target{start.x, start.y, resize.expected.width, resize.expected.height};

    const bool followed = dragHolding(resize.grip, resize.by, [&] {
        return program().waitForCommit(resize.expected, 0ms, commitsBefore) && showsWindowAt(target);
    });
    EXPECT_TRUE(followed) << "while the button was held the window did not become " << target
                          << "; the output shows "
                          << e2e::toString(boundsOfAllBut(weston().grabOutput(), kProbeColour).value_or(e2e::Rect{}))
                          << "\n"
                          << program().describe();
    ASSERT_TRUE(settleAt(target)) << "after the release the window is not " << target << "\n" << program().describe();

    std::vector<Size> configured(program().configures().begin() + static_cast<long>(configuresBefore),
                                 program().configures().end());
    std::string sizes;
    for (const Size& size : configured) {
        sizes += " " + toString(size);
    }
    std::printf("[ measured ] weston configured%s; the window is %s\n", sizes.c_str(),
                e2e::toString(window()).c_str());
    ASSERT_FALSE(configured.empty()) << "weston configured no size while the grip was dragged";
    EXPECT_EQ(configured.back(), resize.expected) << "weston's last configure";
    EXPECT_EQ(program().commits().back(), resize.expected) << "the program's last commit";
    EXPECT_EQ(differencesFromArtwork(windowPixels(), resize.expected), "")
        << "the window at " << resize.expected << " is not laid out for that size";
}

const ResizeCase kResizeCases[] = {
    {"right_edge_outwards", {597, 260}, {80, 31}, {680, 520}},
    {"bottom_edge_downwards", {300, 517}, {-45, 50}, {600, 570}},
    {"bottom_right_corner_outwards", {597, 517}, {123, 77}, {723, 597}},
};

INSTANTIATE_TEST_SUITE_P(Grips, WestonProgramResizes, ::testing::ValuesIn(kResizeCases),
                         [](const ::testing::TestParamInfo<ResizeCase>& info) { return info.param.name; });

// weston 10 takes no notice of the minimum size the program sets: dragged
// inwards far enough, the right edge gets a configure narrower than 600.
// The program commits that size and shows the part of its 600 x 520 layout
// that fits, from the left; it never lays itself out smaller.
TEST_F(WestonProgram, RightEdgeDraggedFarInwardsShowsPartOfTheMinimumLayout)
{
    ASSERT_TRUE(moveWindowTo(kRoomyPlace)) << "could not move the window to " << kRoomyPlace << " first";
    const e2e::Rect start = window();
    const std::size_t commitsBefore = program().commits().size();
    const std::size_t configuresBefore = program().configures().size();
    const Size narrow{kMinimumWidth - 350, kMinimumHeight};
    const e2e::Rect target{start.x, start.y, narrow.width, narrow.height};

    const bool followed = dragHolding({597, 260}, {-350, 0}, [&] {
        return program().waitForCommit(narrow, 0ms, commitsBefore) && showsWindowAt(target);
    });
    EXPECT_TRUE(followed) << "while the button was held the window did not become " << target
                          << "; the output shows "
                          << e2e::toString(boundsOfAllBut(weston().grabOutput(), kProbeColour).value_or(e2e::Rect{}))
                          << "\n"
                          << program().describe();
    ASSERT_TRUE(settleAt(target)) << "after the release the window is not " << target << "\n" << program().describe();

    const std::vector<Size> configures = program().configures();
    ASSERT_GT(configures.size(), configuresBefore) << program().describe();
    std::printf("[ measured ] weston's last configure %s, the program's last commit %s\n",
                toString(configures.back()).c_str(), toString(program().commits().back()).c_str());
    EXPECT_EQ(configures.back(), narrow) << "weston configured below the minimum as measured before";
    EXPECT_EQ(program().commits().back(), narrow);
    EXPECT_EQ(differencesFromArtwork(windowPixels(), {kMinimumWidth, kMinimumHeight}), "")
        << "the narrowed window should show the left of the 600 x 520 layout";
}

} // namespace
} // namespace wayland_e2e
