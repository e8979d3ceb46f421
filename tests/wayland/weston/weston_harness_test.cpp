// The weston harness on its own, before any program: weston's output on the
// X screen, the probe in the screenshot, XTest clicks reaching the probe at
// the point they were aimed at.
#include "program_fixture.h"
#include "weston_session.h"

#include "harness/session.h"

#include "program/window_look.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

namespace wayland_e2e {
namespace {

// Pixels of `image` that are not `colour`, as "N pixels, the first at (x, y)".
std::string describeOtherPixels(const e2e::Image& image, std::uint32_t colour)
{
    int count = 0;
    std::string first;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t seen = image.at(x, y);
            if (seen != colour) {
                if (count++ == 0) {
                    first = " the first " + e2e::colourName(seen) + " at " + e2e::toString(e2e::Point{x, y});
                }
            }
        }
    }
    return count == 0 ? "" : std::to_string(count) + " pixels are not " + e2e::colourName(colour) + "," + first;
}

TEST(WestonHarness, OutputShowsOnTheXScreenAtItsSize)
{
    Weston& weston = sessionWeston();
    std::printf("[ measured ] weston's X window %s, socket %s\n", e2e::toString(weston.outputOnScreen()).c_str(),
                weston.socketPath().c_str());
    EXPECT_EQ(weston.outputOnScreen(),
              (e2e::Rect{0, 0, weston.options().outputWidth, weston.options().outputHeight}));
    EXPECT_EQ(weston.backgroundPixelsMissing(), 0);
}

TEST(WestonHarness, ProbeCoversTheOutputInItsColourUntilItEnds)
{
    Weston& weston = sessionWeston();
    // The pointer somewhere known: once the probe has gone weston may draw
    // its cursor there, over the background.
    const e2e::Point pointer{500, 400};
    e2e::Session::get().desktop().moveTo(weston.toScreen(pointer));
    ColourProbe probe = showFullOutputProbe(weston, "covering");
    auto size = probe.committedSize();
    ASSERT_TRUE(size) << probe.describe();
    EXPECT_EQ(size->first, weston.options().outputWidth);
    EXPECT_EQ(size->second, weston.options().outputHeight);
    EXPECT_EQ(describeOtherPixels(weston.grabOutput(), kProbeColour), "");

    // The screenshot follows weston's output: the background is back once
    // the probe has gone.
    probe.stop();
    const e2e::Rect cursor = Weston::cursorAround(pointer);
    const bool backgroundBack =
        e2e::waitUntil([&] { return weston.backgroundPixelsMissing(cursor) == 0; }, std::chrono::seconds(5));
    EXPECT_TRUE(backgroundBack) << weston.backgroundPixelsMissing(cursor) << " pixels outside " << cursor
                                << " are not the background: "
                                << describeOtherPixels(weston.grabOutput(), weston.options().background);
}

TEST(WestonHarness, CursorShowsOverTheBackgroundButNotOverTheProbe)
{
    Weston& weston = sessionWeston();
    e2e::Desktop& desktop = e2e::Session::get().desktop();
    const std::uint32_t background = weston.options().background;
    // Over the background weston draws a cursor of its own into the output.
    desktop.moveTo(weston.toScreen(e2e::Point{300, 200}));
    const bool cursorDrawn = e2e::waitUntil(
        [&] { return !describeOtherPixels(weston.grabOutput(), background).empty(); }, std::chrono::seconds(3));
    ASSERT_TRUE(cursorDrawn) << "no cursor over the background";
    std::printf("[ measured ] the cursor over the background: %s\n",
                describeOtherPixels(weston.grabOutput(), background).c_str());

    // A probe mapped under the pointer takes the pointer and hides it.
    std::optional<ColourProbe> probe;
    EXPECT_NO_THROW(probe.emplace(showFullOutputProbe(weston, "under-the-pointer")));
    EXPECT_EQ(describeOtherPixels(weston.grabOutput(), kProbeColour), "");
}

// What the program's Wayland window is compared with: the X11 program on an
// Xvfb of its own, over a desktop of the probe's colour, as the artwork
// says it must look.
TEST(WestonHarness, X11ReferenceIsTheArtworkOverTheProbeColour)
{
    const e2e::Image& reference = x11Reference();
    ASSERT_EQ(reference.width, peekaboo_e2e::kMinimumWidth);
    ASSERT_EQ(reference.height, peekaboo_e2e::kMinimumHeight);
    EXPECT_EQ(differencesFromArtwork(reference, {reference.width, reference.height}), "");
}

// Where an XTest click is aimed, in output coordinates, and which button.
struct ClickCase {
    const char* name;
    e2e::Point at;
    int xButton;
    unsigned linuxButton;
};

std::ostream& operator<<(std::ostream& out, const ClickCase& c)
{
    return out << c.name;
}

class WestonClicks : public ::testing::TestWithParam<ClickCase> {};

TEST_P(WestonClicks, ReachTheProbeAtThePointTheyWereAimedAt)
{
    const ClickCase& click = GetParam();
    Weston& weston = sessionWeston();
    ColourProbe probe = showFullOutputProbe(weston, std::string("clicked-") + click.name);
    e2e::Desktop& desktop = e2e::Session::get().desktop();

    desktop.click(weston.toScreen(click.at), click.xButton);
    const std::vector<ButtonReport> reports = probe.waitForButtons(2, std::chrono::seconds(5));
    ASSERT_EQ(reports.size(), 2u) << probe.describe();
    std::printf("[ measured ] X screen %s -> probe %s\n", e2e::toString(weston.toScreen(click.at)).c_str(),
                toString(reports[0]).c_str());
    EXPECT_TRUE(reports[0].pressed);
    EXPECT_FALSE(reports[1].pressed);
    for (const ButtonReport& report : reports) {
        EXPECT_EQ(report.button, click.linuxButton) << toString(report);
        EXPECT_EQ(report.x, click.at.x) << toString(report);
        EXPECT_EQ(report.y, click.at.y) << toString(report);
    }
}

const ClickCase kClickCases[] = {
    {"top_left_pixel", {0, 0}, e2e::kLeftButton, kLinuxLeftButton},
    {"bottom_right_pixel", {1023, 767}, e2e::kLeftButton, kLinuxLeftButton},
    {"odd_point", {317, 451}, e2e::kLeftButton, kLinuxLeftButton},
    {"right_button", {600, 123}, e2e::kRightButton, kLinuxRightButton},
    {"middle_button", {77, 700}, e2e::kMiddleButton, kLinuxMiddleButton},
};

INSTANTIATE_TEST_SUITE_P(Points, WestonClicks, ::testing::ValuesIn(kClickCases),
                         [](const ::testing::TestParamInfo<ClickCase>& info) { return info.param.name; });

} // namespace
} // namespace wayland_e2e
