// The program tiled by i3 beside ordinary windows. i3 gives a tiled window
// the size of its tile whatever the window's minimum, so the program must
// lay itself out at no less than its 600 x 520 minimum and let the tile cut
// off the rest: a tile narrower than 600 shows the left part of the layout.
// And whatever sizes the tile goes through, every pixel of the window on
// screen is what the layout of its size draws: nothing of an earlier size
// stays behind.
//
// The tiling cases run on workspace 2 of the i3 config (tiling/i3config),
// where the program tiles; on workspace 1 it floats.
#include "harness/ordinary_window.h"
#include "harness/session.h"
#include "program/program.h"
#include "program/window_look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace peekaboo_e2e {
namespace {

using namespace std::chrono_literals;

// Runs an i3 command through i3-msg, which answers once i3 has carried it
// out; throws with i3's answer when it did not succeed.
void i3(const std::string& command)
{
    e2e::ProcessOptions options;
    options.environment["DISPLAY"] = e2e::Session::get().xserver().displayName();
    options.stdoutPath = artifactPath("i3-msg.out");
    options.stderrPath = artifactPath("i3-msg.err");
    e2e::Process process = e2e::Process::start({"i3-msg", command}, options);
    const std::optional<int> code = process.waitExit(10s);
    const std::string answer = readText(options.stdoutPath) + readText(options.stderrPath);
    if (!code || *code != 0 || answer.find("\"success\":true") == std::string::npos) {
        throw std::runtime_error("i3-msg '" + command + "' failed (" + process.describe() + "): " + answer);
    }
}

// Whether a side of the tile is below the program's minimum: what a case
// means to set up, checked so that it cannot quietly test something else.
enum class Side { BelowMinimum, AtLeastMinimum, Any };

bool fits(Side side, int length, int minimum)
{
    return side == Side::Any || (side == Side::BelowMinimum) == (length < minimum);
}

// The program, tiled on workspace 2, and the ordinary windows beside it.
class TiledProgram {
public:
    TiledProgram() { i3("workspace 2"); }
    ~TiledProgram()
    {
        try {
            stop(process_);
            neighbours_.clear();
            i3("workspace 1");
        } catch (const std::exception& error) {
            ADD_FAILURE() << "cleaning up after a tiling case: " << error.what();
        }
    }
    TiledProgram(const TiledProgram&) = delete;
    TiledProgram& operator=(const TiledProgram&) = delete;

    // Starts the program and waits until its window shows, drawn and still.
    // Not start(): a tiled window may be smaller than the program's minimum.
    void start()
    {
        auto& desktop = e2e::Session::get().desktop();
        parkPointer();
        process_ = launch();
        const int pid = process_.pid();
        const e2e::TopLevelWindow window = desktop.requireWindow(
            [pid](const e2e::TopLevelWindow& w) { return w.pid && *w.pid == pid && w.viewable; }, 20s,
            "of peekaboo");
        client_ = window.client;
        settled();
    }

    e2e::WindowId client() const { return client_; }
    // "[id=<client>]", the i3 criteria for the program's window.
    std::string criteria() const { return "[id=" + std::to_string(client_) + "] "; }

    // Opens an ordinary window, which i3 tiles beside the focused one. It is
    // the desktop's colour, so that whatever part of the neighbours and the
    // desktop a floating window's see-through pixels show is one colour.
    void openNeighbour()
    {
        const std::size_t n = neighbours_.size();
        neighbours_.push_back(std::make_unique<e2e::OrdinaryWindow>(
            e2e::Session::get().xserver().displayName(), "neighbour " + std::to_string(n + 1),
            e2e::Rect{0, 0, 200, 200}, e2e::Session::rootColour));
    }
    // Closes the ordinary window opened last.
    void closeNeighbour()
    {
        if (neighbours_.empty()) {
            throw std::logic_error("no ordinary window is left to close");
        }
        neighbours_.pop_back();
    }

    // The program's window on screen once its bounds and the screen have
    // stopped changing; throws if the program ended.
    e2e::Rect settled()
    {
        auto& desktop = e2e::Session::get().desktop();
        if (!process_.running()) {
            throw std::runtime_error("the program ended: " + process_.describe());
        }
        const e2e::Rect bounds = desktop.waitForStillBounds(client_);
        if (!desktop.settle(200ms, 5s)) {
            throw std::runtime_error("the screen kept changing with the program's window at " +
                                     e2e::toString(bounds));
        }
        return desktop.waitForStillBounds(client_);
    }

private:
    e2e::Process process_;
    e2e::WindowId client_ = 0;
    std::vector<std::unique_ptr<e2e::OrdinaryWindow>> neighbours_;
};

// Checks what the window shows at `bounds` against the layout of the size
// it must lay itself out at, max(minimum, tile), cut to the tile; the
// label's characters are the font's: see-through pixels in its slot pass.
// "" when every pixel is right, else where they differ.
//
// What shows through the see-through pixels is i3's: a floating window's
// shape lets the neighbours and the desktop through, a tiled one's holes
// show i3's black frame. It is read at the top-left corner, a see-through
// pixel of every layout, and every other see-through pixel must show the
// same.
std::string differencesFromTheLayout(const e2e::Rect& bounds, int* layoutWidth = nullptr,
                                     int* layoutHeight = nullptr, std::uint32_t* seenThrough = nullptr)
{
    const int width = std::max(bounds.width, kMinimumWidth);
    const int height = std::max(bounds.height, kMinimumHeight);
    if (layoutWidth) {
        *layoutWidth = width;
    }
    if (layoutHeight) {
        *layoutHeight = height;
    }
    const e2e::Image shown = e2e::Session::get().desktop().grab(bounds);
    const std::uint32_t behind = shown.at(0, 0);
    if (seenThrough) {
        *seenThrough = behind;
    }
    const e2e::Image expected =
        expectedWindowLook(width, height, behind).crop({0, 0, bounds.width, bounds.height});
    const e2e::Rect slot = labelSlotArea(width);
    auto labelHole = [&](int x, int y, std::uint32_t seen) { return seen == behind && slot.contains(x, y); };
    return e2e::describeDifferences(shown, expected, {0, 0, bounds.width, bounds.height}, labelHole);
}

// Where the window shows the five columns of its right border in a row
// of its body, for the figures: at the tile's right edge when the program
// laid itself out at the tile's width, and left of it for a stale copy.
std::string rightBordersIn(const e2e::Rect& bounds)
{
    const platform::Pixels edge = loadArt("edge-right.bmp");
    const e2e::Image shown = e2e::Session::get().desktop().grab(bounds);
    const int y = std::min(bounds.height - kBorder - 1, kTitleHeight + 100);
    std::string found;
    for (int x = 0; x + kBorder <= shown.width; ++x) {
        bool matches = true;
        for (int i = 0; i < kBorder && matches; ++i) {
            matches = shown.at(x + i, y) == edge.at(i, 0);
        }
        if (matches) {
            found += (found.empty() ? "x = " : ", ") + std::to_string(x) + ".." + std::to_string(x + kBorder - 1);
        }
    }
    return found.empty() ? "nowhere" : found;
}

// ---------------------------------------------------------------- tiled from the start

struct StartCase {
    std::string name;
    int neighboursBeside; // opened before the program, side by side with it
    bool neighbourBelow;  // one more opened below the program once it shows
    Side width;
    Side height;
};

std::ostream& operator<<(std::ostream& out, const StartCase& c)
{
    return out << c.name;
}

class TiledFromTheStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(TiledFromTheStart, ATileBelowTheMinimumShowsTheLeftAndTopOfTheLayoutAtTheMinimum)
{
    const StartCase& c = GetParam();
    TiledProgram tiled;
    for (int i = 0; i < c.neighboursBeside; ++i) {
        tiled.openNeighbour();
    }
    tiled.start();
    if (c.neighbourBelow) {
        i3(tiled.criteria() + "focus");
        i3(tiled.criteria() + "split vertical");
        tiled.openNeighbour();
    }
    const e2e::Rect bounds = tiled.settled();
    ASSERT_TRUE(fits(c.width, bounds.width, kMinimumWidth) && fits(c.height, bounds.height, kMinimumHeight))
        << "the tile " << e2e::toString(bounds) << " is not what the case means to set up";
    int layoutWidth = 0;
    int layoutHeight = 0;
    std::uint32_t seenThrough = 0;
    const std::string differences = differencesFromTheLayout(bounds, &layoutWidth, &layoutHeight, &seenThrough);
    std::printf("[ measured ] %s: tile %s, compared with the layout at %dx%d (see-through pixels show %s): %s; "
                "the right border shows at %s\n",
                c.name.c_str(), e2e::toString(bounds).c_str(), layoutWidth, layoutHeight,
                e2e::colourName(seenThrough).c_str(), differences.empty() ? "the same" : "different",
                rightBordersIn(bounds).c_str());
    EXPECT_EQ(differences, "") << "the window in the tile " << e2e::toString(bounds)
                               << " is not the layout at " << layoutWidth << "x" << layoutHeight << " cut to the tile";
}

// On the 1280 x 1024 screen: half of it, a third (427 wide), and a third
// of its width and half of its height.
const StartCase kStartCases[] = {
    {"half_the_screen", 1, false, Side::AtLeastMinimum, Side::AtLeastMinimum},
    {"a_third_of_the_width", 2, false, Side::BelowMinimum, Side::AtLeastMinimum},
    {"a_third_of_the_width_and_half_the_height", 2, true, Side::BelowMinimum, Side::BelowMinimum},
};

INSTANTIATE_TEST_SUITE_P(Tiles, TiledFromTheStart, ::testing::ValuesIn(kStartCases),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- one tile after another

struct TileChange {
    const char* name;
    std::function<void(TiledProgram&)> change;
    Side width;
    Side height;
};

// The program alone on the workspace, then narrowed by neighbours and by
// i3's resize, lowered by neighbours beneath it, floated from that narrow
// tile, resized while floating, tiled again beside its neighbours, and
// alone again on the whole screen.
const TileChange kTileChanges[] = {
    {"alone", [](TiledProgram&) {}, Side::AtLeastMinimum, Side::AtLeastMinimum},
    {"beside_one_window", [](TiledProgram& t) { t.openNeighbour(); }, Side::AtLeastMinimum, Side::AtLeastMinimum},
    {"beside_two_windows", [](TiledProgram& t) { t.openNeighbour(); }, Side::BelowMinimum, Side::AtLeastMinimum},
    {"narrowed_to_300", [](TiledProgram& t) { i3(t.criteria() + "resize set width 300 px"); }, Side::BelowMinimum,
     Side::AtLeastMinimum},
    {"two_windows_beneath",
     [](TiledProgram& t) {
         i3(t.criteria() + "focus");
         i3(t.criteria() + "split vertical");
         t.openNeighbour();
         t.openNeighbour();
     },
     Side::BelowMinimum, Side::BelowMinimum},
    {"the_windows_beneath_closed",
     [](TiledProgram& t) {
         t.closeNeighbour();
         t.closeNeighbour();
     },
     Side::BelowMinimum, Side::AtLeastMinimum},
    {"floated", [](TiledProgram& t) { i3(t.criteria() + "floating enable"); }, Side::Any, Side::Any},
    {"floated_and_resized", [](TiledProgram& t) { i3(t.criteria() + "resize set 700 px 580 px"); },
     Side::AtLeastMinimum, Side::AtLeastMinimum},
    {"tiled_again", [](TiledProgram& t) { i3(t.criteria() + "floating disable"); }, Side::Any,
     Side::AtLeastMinimum},
    {"alone_again",
     [](TiledProgram& t) {
         t.closeNeighbour();
         t.closeNeighbour();
     },
     Side::AtLeastMinimum, Side::AtLeastMinimum},
};

TEST(Tiling, AfterEveryChangeOfTheTileEveryPixelOfTheWindowIsTheLayoutOfItsSize)
{
    TiledProgram tiled;
    tiled.start();
    for (const TileChange& step : kTileChanges) {
        step.change(tiled);
        const e2e::Rect bounds = tiled.settled();
        ASSERT_TRUE(fits(step.width, bounds.width, kMinimumWidth) && fits(step.height, bounds.height, kMinimumHeight))
            << step.name << ": the tile " << e2e::toString(bounds) << " is not what the step means to set up";
        int layoutWidth = 0;
        int layoutHeight = 0;
        std::uint32_t seenThrough = 0;
        const std::string differences =
            differencesFromTheLayout(bounds, &layoutWidth, &layoutHeight, &seenThrough);
        std::printf("[ measured ] %s: window %s, compared with the layout at %dx%d (see-through pixels show %s): "
                    "%s; the right border shows at %s\n",
                    step.name, e2e::toString(bounds).c_str(), layoutWidth, layoutHeight,
                    e2e::colourName(seenThrough).c_str(), differences.empty() ? "the same" : "different",
                    rightBordersIn(bounds).c_str());
        std::fflush(stdout);
        EXPECT_EQ(differences, "") << step.name << ": the window at " << e2e::toString(bounds)
                                   << " is not the layout at " << layoutWidth << "x" << layoutHeight
                                   << " cut to the window";
        if (!differences.empty()) {
            e2e::Session::get().saveScreenshot(std::string("Tiling-") + step.name);
        }
    }
}

} // namespace
} // namespace peekaboo_e2e
