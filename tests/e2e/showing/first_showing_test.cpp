// The real program: where its window first appears and what every part of
// it shows, compared with the layout and the artwork.
#include "harness/png.h"
#include "harness/session.h"
#include "program/program.h"
#include "program/window_look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace peekaboo_e2e {
namespace {

// Shared by every test here: one start of the program, one look at it.
struct Showing {
    // Left running while the tests read the picture below. FirstShowing::TearDownTestSuite stops
    // it.
    RunningProgram program;
    // Filled by process id alone, so it can hold windows that are not viewable or are a single
    // pixel. The centring test sorts those out when it counts.
    std::vector<e2e::TopLevelWindow> windowsOfProcess;
    // Grabbed once, right after the start. Pixel (0, 0) is the window's top-left corner, so layout
    // constants index it directly.
    e2e::Image window; // window-local pixels
};

// Null until a test first calls firstShowing(), and owned through this raw pointer until
// TearDownTestSuite deletes it.
Showing* current = nullptr;

// Runs before `current` is set, so it works only from its argument and must not call
// firstShowing().
void saveArtifacts(const Showing& showing)
{
    auto& session = e2e::Session::get();
    std::string whole = session.saveScreenshot("first-showing");
    // The window with a margin of desktop around it, as a picture for people.
    const int margin = 20;
    const e2e::Rect& bounds = showing.program.window.bounds;
    // The size stays 0 here because it depends on the clamped corner. With a window from x 10 to
    // 610 the frame starts at 0, not -10, and the width below becomes 630 - 0, provided the screen
    // is at least that wide.
    e2e::Rect framed{std::max(0, bounds.x - margin), std::max(0, bounds.y - margin), 0, 0};
    framed.width = std::min(session.desktop().width(), bounds.right() + margin) - framed.x;
    framed.height = std::min(session.desktop().height(), bounds.bottom() + margin) - framed.y;
    e2e::Image cropped = session.desktop().grab(framed);
    std::string windowShot = session.artifactsDir() + "/first-showing-window.png";
    e2e::writePng(cropped, windowShot);
    std::printf("[ e2e      ] first showing saved as %s and %s\n", whole.c_str(), windowShot.c_str());
    // Lets the picture in the documentation be refreshed from a real run.
    if (const char* extra = std::getenv("PEEKABOO_README_SCREENSHOT"); extra && *extra) {
        // An empty variable counts as unset, so only a non-empty path gets this second copy of the
        // framed picture.
        e2e::writePng(cropped, extra);
        std::printf("[ e2e      ] and as %s\n", extra);
    }
}

// Starts the program on the first call and hands the same result to later calls. The tests go
// through this rather than `current`, so any one of them can run alone or in any order.
const Showing& firstShowing()
{
    if (!current) {
        // Held here until everything below has succeeded. If the start or a grab throws, `current`
        // stays null and the next test tries again instead of reading a half-filled Showing.
        auto showing = std::make_unique<Showing>();
        showing->program = start();
        auto& desktop = e2e::Session::get().desktop();
        for (const auto& window : desktop.topLevelWindows(true)) {
            // The pid is optional: a window that names no process is skipped rather than compared.
            if (window.pid && *window.pid == showing->program.process.pid()) {
                showing->windowsOfProcess.push_back(window);
            }
        }
        showing->window = desktop.grab(showing->program.window.bounds);
        saveArtifacts(*showing);
        current = showing.release();
    }
    return *current;
}

// FirstShowingLook inherits this teardown, and Google Test runs it at the end of each suite. The
// two suites therefore each start and stop a program of their own.
class FirstShowing : public ::testing::Test {
protected:
    static void TearDownTestSuite()
    {
        // Still null when no test of the suite got a showing, in which case there is nothing to
        // stop.
        if (current) {
            stop(current->program);
        }
        delete current;
        // Without this the next suite's firstShowing() would return the deleted object instead of
        // starting the program again.
        current = nullptr;
    }
};

TEST_F(FirstShowing, WindowIsCentredForItsDesignSizeThenGrownToTheMinimum)
{
    const Showing& showing = firstShowing();
    auto& desktop = e2e::Session::get().desktop();

    // Centred on the primary monitor as if it kept its design size, then
    // grown right and down.
    const e2e::Rect primary = e2e::Session::get().xserver().monitors().front();
    // The position comes from the design size but the width and height from the minimum, so the
    // result is not centred for the size it has. Halving rounds down: 7 spare pixels put 3 on the
    // left. On a monitor smaller than the design size, max keeps the window at the monitor's own
    // corner.
    e2e::Rect expected{primary.x + std::max(0, (primary.width - kDesignWidth) / 2),
                       primary.y + std::max(0, (primary.height - kDesignHeight) / 2), kMinimumWidth, kMinimumHeight};
    std::printf("[ measured ] screen %dx%d, primary monitor %s, window %s\n", desktop.width(), desktop.height(),
                e2e::toString(primary).c_str(), e2e::toString(showing.program.window.bounds).c_str());
    EXPECT_EQ(showing.program.window.bounds, expected);

    std::string listing;
    int realWindows = 0;
    for (const auto& window : showing.windowsOfProcess) {
        listing += "  " + e2e::toString(window) + "\n";
        // Hidden windows and those one pixel wide or high are listed in the message but not
        // counted as shown.
        if (window.viewable && window.bounds.width > 1 && window.bounds.height > 1) {
            ++realWindows;
        }
    }
    EXPECT_EQ(realWindows, 1) << "the program should show one window, its windows are:\n" << listing;
}

// One part of the window, compared pixel for pixel with what it must show.
struct LookCase {
    std::string name;
    // Takes the window's size because parts on the right and bottom are placed from those edges.
    std::function<e2e::Rect(int width, int height)> area;
};

// Google Test prints a parameter through this operator, so a failure shows the part's name.
std::ostream& operator<<(std::ostream& out, const LookCase& lookCase)
{
    return out << lookCase.name;
}

// FirstShowing already derives from Test, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class FirstShowingLook : public FirstShowing, public ::testing::WithParamInterface<LookCase> {};

TEST_P(FirstShowingLook, MatchesTheArtwork)
{
    const Showing& showing = firstShowing();
    const e2e::Image& actual = showing.window;
    // Built for the size the window really has, with the desktop's colour in the see-through
    // places, so holes are compared like any other pixel.
    e2e::Image expected = expectedWindowLook(actual.width, actual.height, e2e::Session::rootColour);
    e2e::Rect area = GetParam().area(actual.width, actual.height);
    e2e::Rect slot = labelSlotArea(actual.width);
    // The label's characters are holes whose shape the font decides; its
    // own test measures them.
    auto labelHole = [&](int x, int y, std::uint32_t seen) {
        // Both conditions matter: a wrong colour inside the slot, or the desktop showing outside
        // it, is not excused.
        return seen == e2e::Session::rootColour && slot.contains(x, y);
    };
    std::string mismatches = e2e::describeDifferences(actual, expected, area, labelHole);
    EXPECT_TRUE(mismatches.empty()) << GetParam().name << ":\n" << mismatches;
}

// The strip, button, border, corner and body areas together tile the whole window. The disc and
// the eyes are looked at separately as well, so a failure there names the picture.
const LookCase kLookCases[] = {
    {"top_left_end_cap", [](int, int) { return e2e::Rect{0, 0, kBorder, kTitleHeight}; }},
    {"top_right_end_cap", [](int w, int) { return e2e::Rect{w - kBorder, 0, kBorder, kTitleHeight}; }},
    {"title_strip_left_of_close_button",
     [](int w, int) { return e2e::Rect{kBorder, 0, closeButtonLeft(w) - kBorder, kTitleHeight}; }},
    {"title_strip_right_of_close_button",
     [](int w, int) {
         int left = closeButtonLeft(w) + kCloseButtonWidth;
         return e2e::Rect{left, 0, w - kBorder - left, kTitleHeight};
     }},
    {"title_strip_under_close_button",
     [](int w, int) {
         return e2e::Rect{closeButtonLeft(w), kCloseButtonHeight, kCloseButtonWidth,
                          kTitleHeight - kCloseButtonHeight};
     }},
    {"close_button_normal",
     [](int w, int) { return e2e::Rect{closeButtonLeft(w), 0, kCloseButtonWidth, kCloseButtonHeight}; }},
    {"left_border",
     [](int, int h) { return e2e::Rect{0, kTitleHeight, kBorder, h - kBorder - kTitleHeight}; }},
    {"right_border",
     [](int w, int h) { return e2e::Rect{w - kBorder, kTitleHeight, kBorder, h - kBorder - kTitleHeight}; }},
    {"bottom_edge", [](int w, int h) { return e2e::Rect{kBorder, h - kBorder, w - 2 * kBorder, kBorder}; }},
    {"bottom_left_corner", [](int, int h) { return e2e::Rect{0, h - kBorder, kBorder, kBorder}; }},
    {"bottom_right_corner", [](int w, int h) { return e2e::Rect{w - kBorder, h - kBorder, kBorder, kBorder}; }},
    {"large_disc", [](int, int) { return kDiscBox; }},
    {"left_eye", [](int, int) { return kLeftEyeBox; }},
    {"right_eye", [](int, int) { return kRightEyeBox; }},
    {"whole_body",
     [](int w, int h) {
         return e2e::Rect{kBorder, kTitleHeight, w - 2 * kBorder, h - kBorder - kTitleHeight};
     }},
};

// The names become part of the test names, so each must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Parts, FirstShowingLook, ::testing::ValuesIn(kLookCases),
                         [](const ::testing::TestParamInfo<LookCase>& info) { return info.param.name; });

TEST_F(FirstShowing, TopCornersAreRoundedBySeeThroughPixels)
{
    // Spelled out apart from the full comparison: the outer corner pixels of
    // the end caps, and that the caps' coloured pixels are not see-through.
    const e2e::Image& window = firstShowing().window;
    const int right = window.width - 1;
    for (e2e::Point p : {e2e::Point{0, 0}, e2e::Point{4, 0}, e2e::Point{0, 4}}) {
        EXPECT_EQ(e2e::colourName(window.at(p.x, p.y)), e2e::colourName(e2e::Session::rootColour))
            << "left corner pixel " << p;
        EXPECT_EQ(e2e::colourName(window.at(right - p.x, p.y)), e2e::colourName(e2e::Session::rootColour))
            << "right corner pixel " << e2e::Point{right - p.x, p.y};
    }
    const platform::Pixels leftCap = loadArt("title-left.bmp");
    const platform::Pixels rightCap = loadArt("title-right.bmp");
    // The right cap starts at column width - kBorder, so window column width - 1 - x is cap column
    // kBorder - 1 - x. For x = 1 that is the last column but one of both.
    for (e2e::Point p : {e2e::Point{0, 5}, e2e::Point{1, 3}, e2e::Point{3, 1}}) {
        EXPECT_EQ(e2e::colourName(window.at(p.x, p.y)), e2e::colourName(leftCap.at(p.x, p.y)))
            << "left cap pixel " << p;
        EXPECT_EQ(e2e::colourName(window.at(right - p.x, p.y)), e2e::colourName(rightCap.at(kBorder - 1 - p.x, p.y)))
            << "right cap pixel " << e2e::Point{right - p.x, p.y};
    }
}

TEST_F(FirstShowing, LabelSlotIsAWideHoleWithoutFringe)
{
    const e2e::Image& window = firstShowing().window;
    const std::uint32_t root = e2e::Session::rootColour;
    e2e::Rect slot = labelSlotArea(window.width);
    // The look without the label's holes, used below to tell them from holes that belong to the
    // pictures.
    e2e::Image pictures = expectedWindowLook(window.width, window.height, root);

    // The holes the label makes: see-through where the pictures are not.
    e2e::Image labelOnly(window.width, window.height, kBodyGrey);
    int strayColours = 0;
    std::string strays;
    for (int y = slot.y; y < slot.bottom(); ++y) {
        for (int x = slot.x; x < slot.right(); ++x) {
            std::uint32_t seen = window.at(x, y);
            // A desktop pixel that the pictures also leave open is neither a label hole nor a
            // stray, and falls through both branches.
            if (seen == root && pictures.at(x, y) != root) {
                labelOnly.at(x, y) = root;
            } else if (seen != root && seen != kBodyGrey) {
                // Counts every stray but lists only the first ten, so the message stays short
                // while the total stays exact.
                if (strayColours++ < 10) {
                    strays += "  " + e2e::toString(e2e::Point{x, y}) + " " + e2e::colourName(seen) + "\n";
                }
            }
        }
    }
    // The rows are only printed and recorded, since they depend on the font. The checks below rest
    // on the widest run.
    auto [firstRow, lastRow] = rowsHolding(labelOnly, slot, root);
    PixelRun bar = widestRun(labelOnly, slot, root);
    std::printf("[ measured ] label holes in rows %d..%d; widest run row %d, x %d..%d (%d wide)\n", firstRow,
                lastRow, bar.y, bar.left, bar.right() - 1, bar.width);
    ::testing::Test::RecordProperty("label_rows", std::to_string(firstRow) + ".." + std::to_string(lastRow));

    EXPECT_EQ(strayColours, 0) << "the label slot should show only body grey or the desktop; other colours "
                                  "(a fringe around the characters) at:\n"
                               << strays;
    // Six wide underscores side by side make one long bar.
    EXPECT_GE(bar.width, 250) << "no see-through bar at the label";
    EXPECT_GE(bar.left, kLabelBox.x);
    EXPECT_LE(bar.left, kLabelBox.x + 10) << "the bar should start at the label's left";
}

} // namespace
} // namespace peekaboo_e2e
