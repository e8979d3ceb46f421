// The see-through parts of the real program let clicks pass to the window
// beneath; the drawn parts around them do not.
#include "harness/probe_window.h"
#include "harness/session.h"
#include "program/program.h"
#include "program/window_look.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace peekaboo_e2e {
namespace {

// Nothing in the artwork has this colour, so any pixel of it in the window
// shows the probe beneath.
constexpr std::uint32_t kProbeColour = 0xFF8000;

// True when every pixel of the square of half-width `radius` around (x, y)
// lies inside `picture` and has colour `rgb`.
bool squareIsAll(const platform::Pixels& picture, int x, int y, int radius, std::uint32_t rgb)
{
    for (int py = y - radius; py <= y + radius; ++py) {
        for (int px = x - radius; px <= x + radius; ++px) {
            if (px < 0 || py < 0 || px >= picture.width || py >= picture.height || picture.at(px, py) != rgb) {
                return false;
            }
        }
    }
    return true;
}

// The pixel of colour `rgb` in `picture` lying deepest inside an area of
// that colour: a spot where a click is sure to land on it.
e2e::Point deepestPixelOf(const platform::Pixels& picture, std::uint32_t rgb)
{
    e2e::Point best{-1, -1};
    int bestDepth = -1;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            int depth = -1;
            while (squareIsAll(picture, x, y, depth + 1, rgb)) {
                ++depth;
            }
            if (depth > bestDepth) {
                bestDepth = depth;
                best = {x, y};
            }
        }
    }
    if (bestDepth < 2) {
        throw std::runtime_error("the picture has no area of " + e2e::colourName(rgb) + " wide enough to click into");
    }
    return best;
}

e2e::Point offset(e2e::Point p, const e2e::Rect& box)
{
    return {p.x + box.x, p.y + box.y};
}

// The pupil: black drawn over the eye's lime disc.
constexpr std::uint32_t kBlack = 0x000000;

// Where to click, window-local, chosen from the window as it shows with the
// probe beneath it.
using PointChooser = std::function<e2e::Point(const e2e::Image& window)>;

struct ClickThroughCase {
    std::string name;
    e2e::Rect probeArea; // window-local
    PointChooser hole;   // a click here must reach the probe
    PointChooser solid;  // a click here, over the probe, must not
};

std::ostream& operator<<(std::ostream& out, const ClickThroughCase& c)
{
    return out << c.name;
}

// The middle of the widest run of the probe's colour in the label's slot.
e2e::Point labelBarMiddle(const e2e::Image& window)
{
    PixelRun bar = widestRun(window, labelSlotArea(window.width), kProbeColour);
    if (bar.width < 20) {
        throw std::runtime_error("the probe does not show through the label's slot");
    }
    return {bar.left + bar.width / 2, bar.y};
}

// A body-grey pixel in the label's box with grey all round, left of the bar
// and above it.
e2e::Point greyAboveLabelBar(const e2e::Image& window)
{
    e2e::Point bar = labelBarMiddle(window);
    for (int y = bar.y - 6; y >= kLabelBox.y + 2; --y) {
        int x = kLabelBox.x + 20;
        bool grey = true;
        for (int dy = -2; dy <= 2 && grey; ++dy) {
            for (int dx = -2; dx <= 2 && grey; ++dx) {
                grey = window.at(x + dx, y + dy) == kBodyGrey;
            }
        }
        if (grey) {
            return {x, y};
        }
    }
    throw std::runtime_error("no plain body above the label's bar");
}

const ClickThroughCase kClickThroughCases[] = {
    {"large_disc", kDiscBox,
     [](const e2e::Image&) {
         return e2e::Point{kDiscBox.x + static_cast<int>(kDiscCentreX), kDiscBox.y + static_cast<int>(kDiscCentreY)};
     },
     // A corner of the disc's box, outside the circle.
     [](const e2e::Image&) { return e2e::Point{kDiscBox.x + 3, kDiscBox.y + 3}; }},
    {"left_eye", kLeftEyeBox,
     [](const e2e::Image&) { return offset(deepestPixelOf(loadArt("eye-left.bmp"), kLime), kLeftEyeBox); },
     [](const e2e::Image&) { return offset(deepestPixelOf(loadArt("eye-left.bmp"), kBlack), kLeftEyeBox); }},
    {"right_eye", kRightEyeBox,
     [](const e2e::Image&) { return offset(deepestPixelOf(loadArt("eye-right.bmp"), kLime), kRightEyeBox); },
     [](const e2e::Image&) { return offset(deepestPixelOf(loadArt("eye-right.bmp"), kBlack), kRightEyeBox); }},
    {"label_slot", kLabelBox, labelBarMiddle, greyAboveLabelBar},
};

class ClickThrough : public ::testing::TestWithParam<ClickThroughCase> {
protected:
    void TearDown() override { stop(program_); }

    RunningProgram program_;
};

TEST_P(ClickThrough, HoleLetsTheClickReachTheWindowBeneath)
{
    const ClickThroughCase& c = GetParam();
    auto& session = e2e::Session::get();
    auto& desktop = session.desktop();
    program_ = start();
    const e2e::Rect& bounds = program_.window.bounds;

    e2e::Rect probeArea{bounds.x + c.probeArea.x, bounds.y + c.probeArea.y, c.probeArea.width,
                        c.probeArea.height};
    e2e::ProbeWindow probe(session.xserver().displayName(), probeArea, kProbeColour);
    probe.lower();
    ASSERT_TRUE(desktop.settle());
    e2e::Image window = desktop.grab(bounds);

    e2e::Point hole = c.hole(window);
    e2e::Point solid = c.solid(window);
    ASSERT_EQ(e2e::colourName(window.at(hole.x, hole.y)), e2e::colourName(kProbeColour))
        << "the probe should show through the hole at window " << hole;
    ASSERT_NE(e2e::colourName(window.at(solid.x, solid.y)), e2e::colourName(kProbeColour))
        << "the window should cover the probe at window " << solid;

    e2e::Point solidOnScreen{bounds.x + solid.x, bounds.y + solid.y};
    e2e::Point holeOnScreen{bounds.x + hole.x, bounds.y + hole.y};
    // The covered spot first: once the hole's click has arrived, anything the
    // first click sent would have arrived too.
    desktop.click(solidOnScreen);
    desktop.click(holeOnScreen);
    std::vector<e2e::ProbeEvent> events = probe.takeEvents(2, std::chrono::seconds(3));

    std::string seen;
    for (const auto& event : events) {
        seen += "  " + e2e::toString(event) + "\n";
    }
    ASSERT_EQ(events.size(), 2u) << "the probe should get exactly the press and release through the hole at "
                                 << holeOnScreen << ", it got:\n" << seen;
    EXPECT_EQ(events[0].kind, e2e::ProbeEvent::Kind::ButtonDown) << seen;
    EXPECT_EQ(events[0].button, 1) << seen;
    EXPECT_EQ(events[0].screen, holeOnScreen) << seen;
    EXPECT_EQ(events[1].kind, e2e::ProbeEvent::Kind::ButtonUp) << seen;
    EXPECT_EQ(events[1].screen, holeOnScreen) << seen;
    EXPECT_TRUE(program_.process.running()) << "clicking the window's face should not end the program";
    std::printf("[ measured ] %s: hole at window %s reached the probe, %s did not\n", c.name.c_str(),
                e2e::toString(hole).c_str(), e2e::toString(solid).c_str());
}

INSTANTIATE_TEST_SUITE_P(Face, ClickThrough, ::testing::ValuesIn(kClickThroughCases),
                         [](const ::testing::TestParamInfo<ClickThroughCase>& info) { return info.param.name; });

} // namespace
} // namespace peekaboo_e2e
