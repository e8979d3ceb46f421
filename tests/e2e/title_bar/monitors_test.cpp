// Dragging the window by its title bar from the primary monitor over the
// seam onto the second one, on two monitors side by side: it moves by
// exactly the pointer's travel, and every pixel on both monitors is right,
// the window's and the desktop's around it.
#include "title_bar/title_bar_fixture.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace peekaboo_e2e {
namespace {

struct SeamDrag {
    std::string name;
    // Each a drag from the strip's point (300, 10) by this much.
    std::vector<e2e::Point> legs;
    // Where the window must end, whole on one monitor or over both.
    bool straddles;
};

std::ostream& operator<<(std::ostream& out, const SeamDrag& c)
{
    return out << c.name;
}

// The nested Xephyr lets the pointer onto no more of the second monitor
// than the primary's size (x below 2560, y below 1024): the drags stay there.
// From the first showing at (344, 269), the seam at x = 1280: the first
// ends at (1044, 369), its left 236 columns on the primary; the second at
// (1744, 469), on the second monitor; the third goes there and back to
// (494, 319).
const SeamDrag kSeamDrags[] = {
    {"over_the_seam", {{700, 100}}, true},
    {"onto_the_second_monitor", {{1400, 200}}, false},
    {"there_and_back", {{1400, 200}, {-1250, -150}}, false},
};

e2e::Rect intersection(const e2e::Rect& a, const e2e::Rect& b)
{
    const int left = std::max(a.x, b.x);
    const int top = std::max(a.y, b.y);
    const int right = std::min(a.right(), b.right());
    const int bottom = std::min(a.bottom(), b.bottom());
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

class Monitors : public TitleBarTest, public ::testing::WithParamInterface<SeamDrag> {};

TEST_P(Monitors, TitleBarDragOverTheSeamMovesExactlyAndBothMonitorsShowTheRightPixels)
{
    const SeamDrag& c = GetParam();
    const std::vector<e2e::Rect>& monitors = e2e::Session::get().xserver().monitors();
    ASSERT_EQ(monitors.size(), 2u) << "the cases are written for two monitors side by side";
    startProgram();
    const e2e::Rect start = bounds();
    ASSERT_EQ(start, kFirstShowing) << "the drags are written for the first showing on the primary monitor";

    e2e::Point travel{0, 0};
    for (e2e::Point leg : c.legs) {
        dragBy(onScreen({300, 10}), leg, kLeftButton);
        waitForStillBounds();
        travel = {travel.x + leg.x, travel.y + leg.y};
    }
    const e2e::Rect end = waitForStillBounds();
    std::printf("[ measured ] %s: window %s -> %s after a travel of %s\n", c.name.c_str(),
                e2e::toString(start).c_str(), e2e::toString(end).c_str(), e2e::toString(travel).c_str());
    EXPECT_EQ(end, (e2e::Rect{start.x + travel.x, start.y + travel.y, start.width, start.height}));

    const e2e::Rect onPrimary = intersection(end, monitors[0]);
    const e2e::Rect onSecond = intersection(end, monitors[1]);
    // The case must be where it says, or it shows nothing of the seam.
    ASSERT_EQ(c.straddles, onPrimary.width > 0 && onSecond.width > 0)
        << "the window at " << e2e::toString(end) << " is not where the case means it to be";

    auto& desktop = e2e::Session::get().desktop();
    ASSERT_TRUE(desktop.settle(200ms, 5s)) << "the screen kept changing after the drag";
    const e2e::Image screen = desktop.grabScreen();
    const e2e::Image look = expectedWindowLook(end.width, end.height, e2e::Session::rootColour);
    const e2e::Rect slot = labelSlotArea(end.width);
    // Every pixel of each monitor: the window's look inside it (the label's
    // characters are the font's: holes in its slot pass), the desktop
    // everywhere else, where the window was too.
    e2e::Image expected(screen.width, screen.height, e2e::Session::rootColour);
    for (int y = 0; y < end.height; ++y) {
        for (int x = 0; x < end.width; ++x) {
            expected.at(end.x + x, end.y + y) = look.at(x, y);
        }
    }
    auto labelHole = [&](int x, int y, std::uint32_t seen) {
        return seen == e2e::Session::rootColour && slot.contains(x - end.x, y - end.y);
    };
    for (std::size_t m = 0; m < monitors.size(); ++m) {
        const e2e::Rect& monitor = monitors[m];
        EXPECT_EQ(e2e::describeDifferences(screen, expected, monitor, labelHole), "")
            << (m == 0 ? "the primary monitor " : "the second monitor ") << e2e::toString(monitor)
            << " with the window at " << e2e::toString(end);
    }
    expectStillResponds();
}

INSTANTIATE_TEST_SUITE_P(Drags, Monitors, ::testing::ValuesIn(kSeamDrags),
                         [](const ::testing::TestParamInfo<SeamDrag>& info) { return info.param.name; });

} // namespace
} // namespace peekaboo_e2e
