// The program as a client of weston, over a probe that covers the output:
// where its window shows, that it shows what the X11 window shows, that its
// lime pixels show the probe beneath and let clicks through to it.
#include "program_fixture.h"

#include "program/window_look.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace wayland_e2e {
namespace {

using namespace std::chrono_literals;
using peekaboo_e2e::kMinimumHeight;
using peekaboo_e2e::kMinimumWidth;

TEST_F(WestonProgram, FirstShowsAtTheMinimumSizeInsideTheOutput)
{
    std::printf("[ measured ] weston placed the window at %s; commits %zu, configures %zu\n",
                e2e::toString(window()).c_str(), program().commits().size(), program().configures().size());
    EXPECT_EQ(program().commits().front(), (Size{kMinimumWidth, kMinimumHeight})) << program().describe();
    EXPECT_EQ(window().width, kMinimumWidth);
    EXPECT_EQ(window().height, kMinimumHeight);
    const e2e::Rect output{0, 0, weston().options().outputWidth, weston().options().outputHeight};
    EXPECT_TRUE(output.contains(window().x, window().y) &&
                output.contains(window().right() - 1, window().bottom() - 1))
        << "the window " << window() << " leaves the output";
}

TEST_F(WestonProgram, ShowsTheSamePixelsAsTheX11Window)
{
    ASSERT_TRUE(settleAt(window()));
    const e2e::Image shown = windowPixels();
    const e2e::Image& reference = x11Reference();
    ASSERT_EQ(shown.width, reference.width);
    ASSERT_EQ(shown.height, reference.height);
    EXPECT_EQ(e2e::describeDifferences(shown, reference), "")
        << "the Wayland window differs from the X11 window over a desktop of the probe's colour";
    EXPECT_EQ(differencesFromArtwork(shown, {shown.width, shown.height}), "");
}

TEST_F(WestonProgram, LimePixelsShowTheProbeBeneathAndNoOthersDo)
{
    ASSERT_TRUE(settleAt(window()));
    const e2e::Image shown = windowPixels();
    // The artwork with lime kept: the pixels that must be see-through.
    const e2e::Image keyed = peekaboo_e2e::expectedWindowLook(shown.width, shown.height, peekaboo_e2e::kLime);
    const e2e::Rect slot = peekaboo_e2e::labelSlotArea(shown.width);
    int limeShown = 0;
    std::string opaque;
    std::string holed;
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            const bool lime = keyed.at(x, y) == peekaboo_e2e::kLime;
            const bool probe = shown.at(x, y) == kProbeColour;
            if (lime && !probe && opaque.empty()) {
                opaque = "lime pixel " + e2e::toString(e2e::Point{x, y}) + " shows " + e2e::colourName(shown.at(x, y));
            }
            if (!lime && probe && !slot.contains(x, y) && holed.empty()) {
                holed = "drawn pixel " + e2e::toString(e2e::Point{x, y}) + " shows the probe";
            }
            limeShown += lime && probe;
        }
    }
    std::printf("[ measured ] %d lime pixels show the probe\n", limeShown);
    EXPECT_EQ(opaque, "");
    EXPECT_EQ(holed, "");
    // The rounded top corners and the disc's centre, spelled out.
    for (e2e::Point p : {e2e::Point{0, 0}, e2e::Point{shown.width - 1, 0},
                         e2e::Point{peekaboo_e2e::kDiscBox.x + 74, peekaboo_e2e::kDiscBox.y + 72}}) {
        EXPECT_EQ(e2e::colourName(shown.at(p.x, p.y)), e2e::colourName(kProbeColour)) << "at " << p;
    }
}

// A window-local point and whether a click there must reach the probe.
struct ClickCase {
    const char* name;
    e2e::Point at;
    bool reachesProbe;
};

std::ostream& operator<<(std::ostream& out, const ClickCase& c)
{
    return out << c.name;
}

class WestonProgramClicks : public WestonProgram, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(WestonProgramClicks, ReachTheProbeThroughHolesOnly)
{
    const ClickCase& click = GetParam();
    const e2e::Point aimed = onScreen(click.at);
    desktop().click(aimed);
    // Then one on the probe outside the window: once it is reported, the
    // first click's report would have come before it.
    parkOnProbe();
    const e2e::Point marker = desktop().pointer();
    desktop().click(marker);
    const std::size_t expected = click.reachesProbe ? 4 : 2;
    const std::vector<ButtonReport> reports = probe().waitForButtons(expected, 5s);
    ASSERT_EQ(reports.size(), expected) << probe().describe();
    const e2e::Point markerOnOutput{marker.x - weston().outputOnScreen().x, marker.y - weston().outputOnScreen().y};
    EXPECT_EQ(reports.back().x, markerOnOutput.x);
    EXPECT_EQ(reports.back().y, markerOnOutput.y);
    if (click.reachesProbe) {
        // The probe covers the output from its origin: its surface-local
        // point is the output point.
        EXPECT_TRUE(reports[0].pressed);
        EXPECT_EQ(reports[0].button, kLinuxLeftButton);
        EXPECT_EQ(reports[0].x, window().x + click.at.x) << toString(reports[0]);
        EXPECT_EQ(reports[0].y, window().y + click.at.y) << toString(reports[0]);
    }
    EXPECT_TRUE(program().process().running()) << program().describe();
}

const ClickCase kClickCases[] = {
    {"disc_centre", {peekaboo_e2e::kDiscBox.x + 74, peekaboo_e2e::kDiscBox.y + 72}, true},
    {"top_left_corner", {0, 0}, true},
    {"top_right_corner", {kMinimumWidth - 1, 0}, true},
    {"grey_body", {peekaboo_e2e::kBorder + 20, peekaboo_e2e::kTitleHeight + 20}, false},
    {"disc_rim", {peekaboo_e2e::kDiscBox.x + 74, peekaboo_e2e::kDiscBox.y + 4}, false},
};

INSTANTIATE_TEST_SUITE_P(Points, WestonProgramClicks, ::testing::ValuesIn(kClickCases),
                         [](const ::testing::TestParamInfo<ClickCase>& info) { return info.param.name; });

} // namespace
} // namespace wayland_e2e
