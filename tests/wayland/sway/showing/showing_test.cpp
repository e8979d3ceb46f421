// The native program's first showing inside sway, compiled once for each
// way it runs there (PEEKABOO_SWAY_BACKEND): as an X client of XWayland,
// which draws a shaped-out pixel black, so that the holes show sway's
// background only when the program draws them with alpha 0 on a 32-bit
// visual (it picks one when a compositor owns _NET_WM_CM_S0, as XWayland's
// window manager does); and as a Wayland client, with alpha 0 in its
// buffer. Either way the window floats, centred, with no decoration of
// sway's, and every part of it matches the artwork.
#include "harness/shared_session.h"
#include "harness/sway_program.h"
#include "program/program.h"
#include "program/window_look.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace sway_e2e {
namespace {

using namespace std::chrono_literals;
using peekaboo_e2e::kBorder;
using peekaboo_e2e::kMinimumHeight;
using peekaboo_e2e::kMinimumWidth;
using peekaboo_e2e::kTitleHeight;

constexpr Backend kBackend = Backend::PEEKABOO_SWAY_BACKEND;
constexpr const char* kShell = kBackend == Backend::X11 ? "xwayland" : "xdg_shell";
constexpr const char* kFilePrefix = kBackend == Backend::X11 ? "xwayland" : "wayland";

// One start of the program for the tests of its looks.
struct Shown {
    SwayProgram program;
    e2e::Image window; // what the screen shows of it, window-local
};

Shown* current = nullptr;

const Shown& shown()
{
    if (!current) {
        auto started = std::make_unique<Shown>();
        SwaySession& sway = session();
        started->program = startProgram(sway, kBackend, std::string(kFilePrefix) + "-showing.stderr");
        started->window = sway.screenshot().crop(started->program.view.content);
        const std::string path = sway.saveScreenshot(artifactsDir(), std::string(kFilePrefix) + "-showing");
        std::printf("[ e2e      ] the program's first showing: %s, saved as %s\n",
                    toString(started->program.view).c_str(), path.c_str());
        current = started.release();
    }
    return *current;
}

class FirstShowing : public ::testing::Test {
protected:
    static void TearDownTestSuite()
    {
        if (current) {
            stopProgram(session(), current->program);
        }
        delete current;
        current = nullptr;
    }
};

TEST_F(FirstShowing, FloatsCentredAtItsMinimumSizeWithoutADecoration)
{
    const View& view = shown().program.view;
    SwaySession& sway = session();
    EXPECT_EQ(view.shell, kShell);
    if (kBackend == Backend::Wayland) {
        EXPECT_EQ(view.appId, "peekaboo");
    }
    EXPECT_TRUE(view.floating) << toString(view);
    // sway centres a floating window whatever place the program asked for.
    const e2e::Rect centred{(sway.width() - kMinimumWidth) / 2, (sway.height() - kMinimumHeight) / 2, kMinimumWidth,
                            kMinimumHeight};
    EXPECT_EQ(view.content, centred) << toString(view);
    // No border or title of sway's: an X client gets none for asking so
    // (_MOTIF_WM_HINTS); a Wayland one gets none from sway 1.7 unless it
    // asks for them (the program asks for client-side decoration).
    EXPECT_EQ(view.container, view.content) << toString(view);
}

TEST_F(FirstShowing, HolesShowTheBackgroundNotBlack)
{
    const e2e::Image& window = shown().window;
    const std::uint32_t background = session().background();
    const e2e::Rect disc = peekaboo_e2e::kDiscBox;
    const e2e::Point discCentre{disc.x + static_cast<int>(peekaboo_e2e::kDiscCentreX),
                                disc.y + static_cast<int>(peekaboo_e2e::kDiscCentreY)};
    EXPECT_EQ(e2e::colourName(window.at(discCentre.x, discCentre.y)), e2e::colourName(background))
        << "the large disc's centre";
    // Nothing black in the disc's box: the pupils are elsewhere.
    EXPECT_EQ(window.count(disc, 0x000000), 0) << "black pixels in the large disc's box";
    // The rounded top corners.
    for (e2e::Point p : {e2e::Point{0, 0}, e2e::Point{window.width - 1, 0}}) {
        EXPECT_EQ(e2e::colourName(window.at(p.x, p.y)), e2e::colourName(background)) << "corner pixel " << p;
    }
    // The label's underscores: a wide run of background.
    const peekaboo_e2e::PixelRun run =
        peekaboo_e2e::widestRun(window, peekaboo_e2e::labelSlotArea(window.width), background);
    EXPECT_GE(run.width, 200) << "the widest run of background in the label's slot";
}

// One part of the window, compared pixel for pixel with what it must show.
struct LookCase {
    std::string name;
    std::function<e2e::Rect(int width, int height)> area;
};

std::ostream& operator<<(std::ostream& out, const LookCase& lookCase)
{
    return out << lookCase.name;
}

class FirstShowingLook : public FirstShowing, public ::testing::WithParamInterface<LookCase> {};

TEST_P(FirstShowingLook, MatchesTheArtworkWithTheBackgroundInItsHoles)
{
    const e2e::Image& actual = shown().window;
    const e2e::Image expected =
        peekaboo_e2e::expectedWindowLook(actual.width, actual.height, session().background());
    const e2e::Rect slot = peekaboo_e2e::labelSlotArea(actual.width);
    // The label's characters are holes whose shape the font decides.
    auto labelHole = [&](int x, int y, std::uint32_t seen) {
        return seen == session().background() && slot.contains(x, y);
    };
    const std::string mismatches =
        e2e::describeDifferences(actual, expected, GetParam().area(actual.width, actual.height), labelHole);
    EXPECT_TRUE(mismatches.empty()) << GetParam().name << ":\n" << mismatches;
}

const LookCase kLookCases[] = {
    {"top_left_end_cap", [](int, int) { return e2e::Rect{0, 0, kBorder, kTitleHeight}; }},
    {"top_right_end_cap", [](int w, int) { return e2e::Rect{w - kBorder, 0, kBorder, kTitleHeight}; }},
    {"title_strip_and_close_button", [](int w, int) { return e2e::Rect{kBorder, 0, w - 2 * kBorder, kTitleHeight}; }},
    {"left_side", [](int, int h) { return e2e::Rect{0, kTitleHeight, kBorder, h - kTitleHeight}; }},
    {"right_side", [](int w, int h) { return e2e::Rect{w - kBorder, kTitleHeight, kBorder, h - kTitleHeight}; }},
    {"bottom_edge", [](int w, int h) { return e2e::Rect{kBorder, h - kBorder, w - 2 * kBorder, kBorder}; }},
    {"large_disc", [](int, int) { return peekaboo_e2e::kDiscBox; }},
    {"left_eye", [](int, int) { return peekaboo_e2e::kLeftEyeBox; }},
    {"right_eye", [](int, int) { return peekaboo_e2e::kRightEyeBox; }},
    {"whole_window", [](int w, int h) { return e2e::Rect{0, 0, w, h}; }},
};

INSTANTIATE_TEST_SUITE_P(Parts, FirstShowingLook, ::testing::ValuesIn(kLookCases),
                         [](const ::testing::TestParamInfo<LookCase>& info) { return info.param.name; });

} // namespace
} // namespace sway_e2e
