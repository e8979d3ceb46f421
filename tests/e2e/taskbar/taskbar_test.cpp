// The program on an ordinary desktop: openbox as the window manager (the
// configuration starts it), a tint2 panel with the task buttons, and a
// second, ordinary window beside the program. The program's taskbar entry
// belongs to the application's window; these tests check that activating,
// minimising, restoring and closing that entry act on the skinned window,
// and that the keyboard focus goes where the user looks.
#include "harness/desktop.h"
#include "harness/image.h"
#include "harness/ordinary_window.h"
#include "harness/process.h"
#include "harness/session.h"
#include "program/program.h"
#include "program/window_look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

#ifndef PEEKABOO_TINT2_CONFIG
#error "PEEKABOO_TINT2_CONFIG must name the panel configuration of these tests"
#endif

namespace peekaboo_e2e {
namespace {

using namespace std::chrono_literals;
using e2e::kLeftButton;
using e2e::kRightButton;

// The panel configuration's task buttons: along the top, in the order their
// windows were mapped, each state in a flat colour of its own.
constexpr int kPanelHeight = 32;
constexpr int kTaskWidth = 200;
constexpr int kTaskSpacing = 4;
constexpr std::uint32_t kTaskColour = 0x4060A0;
constexpr std::uint32_t kActiveTaskColour = 0xFFD000;
constexpr std::uint32_t kMinimisedTaskColour = 0x800000;

// The other window's button comes first: the tests open it before they
// start the program.
constexpr int kOtherTask = 0;
constexpr int kProgramTask = 1;

constexpr std::uint32_t kOtherColour = 0x3366CC;

e2e::Point taskButton(int index)
{
    return {index * (kTaskWidth + kTaskSpacing) + kTaskWidth / 2, kPanelHeight / 2};
}

// A pixel of the button's own background, right of its icon and its text.
e2e::Point taskBackground(int index)
{
    return {index * (kTaskWidth + kTaskSpacing) + kTaskWidth - 8, kPanelHeight / 2};
}

std::string colourWord(std::uint32_t colour)
{
    switch (colour) {
    case kTaskColour: return "not active";
    case kActiveTaskColour: return "active";
    case kMinimisedTaskColour: return "minimised";
    default: return "unknown " + e2e::colourName(colour);
    }
}

// Where the panel drew the icon on a task button: the first run of columns
// from the button's left that hold pixels other than the button's own
// background, and the rows those pixels take. Empty when there are none.
e2e::Rect iconArea(const e2e::Image& button, std::uint32_t background)
{
    int left = -1;
    int right = -1;
    int top = button.height;
    int bottom = -1;
    for (int x = 0; x < button.width; ++x) {
        bool drawn = false;
        for (int y = 0; y < button.height; ++y) {
            if (button.at(x, y) != background) {
                drawn = true;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        if (drawn && left < 0)
            left = x;
        if (drawn)
            right = x;
        if (!drawn && left >= 0)
            break;
    }
    if (left < 0)
        return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

// How much of the unit-wide pixel `index` lies inside [from, to).
double overlap(int index, double from, double to)
{
    return std::max(0.0, std::min<double>(index + 1, to) - std::max<double>(index, from));
}

// `picture` scaled down to `width` x `height`, each pixel the mean of the
// area of the picture it covers (pixels only partly covered counted by how
// much of them it covers), as a panel scales an icon down with smoothing.
e2e::Image scaledDown(const e2e::Image& picture, int width, int height)
{
    e2e::Image scaled(width, height);
    const double stepX = static_cast<double>(picture.width) / width;
    const double stepY = static_cast<double>(picture.height) / height;
    for (int y = 0; y < height; ++y) {
        const double top = y * stepY;
        const double bottom = top + stepY;
        for (int x = 0; x < width; ++x) {
            const double left = x * stepX;
            const double right = left + stepX;
            double sums[3] = {0, 0, 0};
            double covered = 0;
            for (int py = static_cast<int>(top); py < picture.height && py < bottom; ++py) {
                for (int px = static_cast<int>(left); px < picture.width && px < right; ++px) {
                    const double weight = overlap(px, left, right) * overlap(py, top, bottom);
                    const std::uint32_t rgb = picture.at(px, py);
                    for (int c = 0; c < 3; ++c)
                        sums[c] += weight * ((rgb >> (16 - 8 * c)) & 0xFF);
                    covered += weight;
                }
            }
            std::uint32_t rgb = 0;
            for (int c = 0; c < 3; ++c)
                rgb |= static_cast<std::uint32_t>(std::lround(sums[c] / covered)) << (16 - 8 * c);
            scaled.at(x, y) = rgb;
        }
    }
    return scaled;
}

// The largest difference of the two colours in any of red, green and blue.
int channelDifference(std::uint32_t a, std::uint32_t b)
{
    int largest = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int difference = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        largest = std::max(largest, std::abs(difference));
    }
    return largest;
}

// The icon's eyes and mouth are pure lime; once scaled, the pixels well
// inside them still are nearly.
bool nearlyLime(std::uint32_t rgb)
{
    return channelDifference(rgb, kLime) <= 48;
}

std::unique_ptr<e2e::Process> panel;

bool underWine()
{
    return e2e::Session::get().configuration().program == e2e::ProgramKind::Windows;
}

// Under Wine the tests run the variant that counts where the key presses
// go (see tests/e2e/probes/key_log.cpp).
std::string programName()
{
    return underWine() ? "peekaboo_keys" : "peekaboo";
}

class Taskbar : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        auto& session = e2e::Session::get();
        if (session.configuration().windowManager == e2e::WindowManager::None) {
            throw std::logic_error("the taskbar tests need a window manager: run them with --window-manager=openbox");
        }
        e2e::ProcessOptions options;
        options.environment["DISPLAY"] = session.xserver().displayName();
        panel = std::make_unique<e2e::Process>(e2e::Process::start({"tint2", "-c", PEEKABOO_TINT2_CONFIG}, options));
        session.desktop().requireWindow(
            [](const e2e::TopLevelWindow& w) { return w.bounds.y == 0 && w.bounds.height == kPanelHeight; }, 10s,
            "of the tint2 panel");
    }

    static void TearDownTestSuite()
    {
        if (panel)
            panel->terminate(2s);
        panel.reset();
    }

    void SetUp() override
    {
        parkPointer();
        keyLog_ = (std::filesystem::temp_directory_path() /
                   ("peekaboo-keys-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                      .string();
        std::filesystem::remove(keyLog_);
    }

    void TearDown() override
    {
        stop(program_, programWindows_);
        other_.reset();
        std::filesystem::remove(keyLog_);
    }

    // Where the program's variant writes its counts of key presses.
    e2e::ProcessOptions keyLogOptions() const
    {
        e2e::ProcessOptions options;
        options.environment["PEEKABOO_KEY_LOG"] = underWine() ? e2e::windowsPathOf(keyLog_) : keyLog_;
        return options;
    }

    std::map<std::string, long> keyCounts() const
    {
        std::map<std::string, long> counts;
        std::ifstream in(keyLog_);
        std::string name;
        long value = 0;
        while (in >> name >> value)
            counts[name] = value;
        return counts;
    }

    // The program has the keyboard: the window manager's active window is
    // one of its windows, and a key press reaches the main form. Under Wine
    // the active window is the skinned one, or right after a restore the
    // application's, whose key presses Wine hands to the window that has the
    // keyboard focus; the probe variant tells where they went.
    ::testing::AssertionResult programHasKeyboard() const
    {
        const bool active = e2e::waitUntil(
            [&] {
                const e2e::WindowId now = desktop().activeWindow();
                return now == form_.client || (underWine() && now == app_.client);
            },
            3s, 20ms);
        if (!active)
            return ::testing::AssertionFailure() << "the program is not active; " << state();
        if (!underWine())
            return ::testing::AssertionSuccess();
        const long before = keyCounts()["keys_to_form"];
        desktop().tapKey("a");
        const bool reached = e2e::waitUntil([&] { return keyCounts()["keys_to_form"] > before; }, 3s, 20ms);
        if (!reached)
            return ::testing::AssertionFailure() << "a key press did not reach the skinned window (it has had "
                                                 << keyCounts()["keys_to_form"] << ", other windows of the program "
                                                 << keyCounts()["keys_elsewhere"] << "); " << state();
        return ::testing::AssertionSuccess();
    }

    static e2e::Desktop& desktop() { return e2e::Session::get().desktop(); }

    // The ordinary window beside the program, made before it.
    void openOtherWindow(const e2e::Rect& bounds)
    {
        other_ = std::make_unique<e2e::OrdinaryWindow>(e2e::Session::get().xserver().displayName(), "other", bounds,
                                                       kOtherColour);
        ASSERT_TRUE(waitForTask(kOtherTask, kActiveTaskColour)) << "the other window's task button did not show as active";
    }

    // Starts the program and waits until its window shows, drawn and
    // active, with its own task button.
    void startProgram()
    {
        RunningProgram started = start(programName(), keyLogOptions());
        program_ = std::move(started.process);
        programWindows_ = e2e::ownedByPid(program_.pid());
        form_ = started.window;
        app_ = requireApplicationWindow(5s);
        ASSERT_TRUE(programHasKeyboard()) << "the new window did not become active";
        ASSERT_TRUE(waitForTask(kProgramTask, kActiveTaskColour)) << "its task button is not shown active; " << state();
    }

    // Every top-level window of the program, mapped or not.
    bool isProgramWindow(const e2e::TopLevelWindow& window) const { return programWindows_(window); }

    // The application's window carries the entry, and with it the title.
    bool isApplicationWindow(const e2e::TopLevelWindow& window) const
    {
        return isProgramWindow(window) && window.title == programName();
    }

    // The skinned window.
    bool isForm(const e2e::TopLevelWindow& window) const { return isProgramWindow(window) && isMainWindow(window); }
    e2e::WindowPredicate form() const
    {
        return [this](const e2e::TopLevelWindow& window) { return isForm(window); };
    }

    // Reads the task button's state until it is `colour`.
    bool waitForTask(int index, std::uint32_t colour, std::chrono::milliseconds timeout = 3s) const
    {
        const e2e::Point at = taskBackground(index);
        return e2e::waitUntil([&] { return desktop().pixel(at.x, at.y) == colour; }, timeout, 20ms);
    }

    // The application's window, mapped or not: a minimised one is unmapped.
    e2e::TopLevelWindow requireApplicationWindow(std::chrono::milliseconds timeout) const
    {
        std::optional<e2e::TopLevelWindow> found;
        e2e::waitUntil(
            [&] {
                for (const e2e::TopLevelWindow& w : desktop().topLevelWindows(true)) {
                    if (isApplicationWindow(w))
                        found = w;
                }
                return found.has_value();
            },
            timeout);
        if (!found)
            throw std::runtime_error("the application's window did not appear; windows:\n" + desktop().describeWindows());
        return *found;
    }

    bool waitForActive(e2e::WindowId client, std::chrono::milliseconds timeout = 3s) const
    {
        return e2e::waitUntil([&] { return desktop().activeWindow() == client; }, timeout, 20ms);
    }

    std::string nameOf(e2e::WindowId client) const
    {
        if (client == 0)
            return "none";
        if (client == form_.client)
            return "the skinned window";
        if (client == app_.client)
            return "the application's window";
        if (other_ && client == other_->id())
            return "the other window";
        std::ostringstream text;
        text << "0x" << std::hex << client;
        return text.str();
    }

    // What the window system shows now, for messages and the log.
    std::string state() const
    {
        std::ostringstream text;
        text << "active window: " << nameOf(desktop().activeWindow());
        const e2e::Point program = taskBackground(kProgramTask);
        text << "; program's task button: " << colourWord(desktop().pixel(program.x, program.y));
        if (other_) {
            const e2e::Point other = taskBackground(kOtherTask);
            text << ", other's: " << colourWord(desktop().pixel(other.x, other.y));
        }
        return text.str();
    }

    void logStep(const std::string& what) const
    {
        std::printf("[ taskbar  ] %s -> %s\n", what.c_str(), state().c_str());
        std::fflush(stdout);
    }

    // The stacking position of a top-level frame, bottom first; -1 if unmapped.
    static int stackIndex(e2e::WindowId frame)
    {
        const auto windows = desktop().topLevelWindows();
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (windows[i].id == frame)
                return static_cast<int>(i);
        }
        return -1;
    }

    e2e::Process program_;
    e2e::WindowPredicate programWindows_ = [](const e2e::TopLevelWindow&) { return false; };
    e2e::TopLevelWindow form_;
    e2e::TopLevelWindow app_;
    std::unique_ptr<e2e::OrdinaryWindow> other_;
    std::string keyLog_;
};

TEST_F(Taskbar, the_task_button_minimises_the_window_and_restores_it_where_it_was_active)
{
    openOtherWindow({700, 60, 300, 150});
    startProgram();
    logStep("started");
    const e2e::Rect before = form_.bounds;
    const e2e::Image look = desktop().grab(before);

    desktop().click(taskButton(kProgramTask), kLeftButton);
    ASSERT_TRUE(desktop().waitForNoWindow(form(), 5s)) << "the window stayed on screen; " << state();
    EXPECT_TRUE(e2e::waitUntil([&] { return desktop().wmState(app_.client) == 3; }, 3s))
        << "the application's window is not iconic";
    EXPECT_TRUE(waitForTask(kProgramTask, kMinimisedTaskColour)) << state();
    logStep("task button clicked (minimise)");

    desktop().click(taskButton(kProgramTask), kLeftButton);
    desktop().requireWindow(form(), 5s, "restored from the taskbar");
    EXPECT_TRUE(programHasKeyboard()) << "the restored window is not active";
    EXPECT_TRUE(waitForTask(kProgramTask, kActiveTaskColour)) << state();
    ASSERT_TRUE(desktop().settle(150ms, 5s));
    logStep("task button clicked (restore)");
    const e2e::TopLevelWindow restored = desktop().requireWindow(form(), 1s, "restored");
    EXPECT_EQ(restored.client, form_.client);
    EXPECT_EQ(restored.bounds, before);
    const e2e::Image after = desktop().grab(before);
    int differing = 0;
    for (std::size_t i = 0; i < look.pixels.size(); ++i)
        differing += look.pixels[i] != after.pixels[i];
    EXPECT_EQ(differing, 0) << "pixels of the restored window differ from before it was minimised";

    // The entry shows as active, so the next click minimises again.
    desktop().click(taskButton(kProgramTask), kLeftButton);
    EXPECT_TRUE(desktop().waitForNoWindow(form(), 5s)) << "a second minimise left the window on screen; " << state();
    logStep("task button clicked again (minimise)");
}

TEST_F(Taskbar, the_task_button_brings_the_window_over_the_active_one_and_alt_f4_then_closes_the_program)
{
    // The other window overlaps the program's top-left part.
    openOtherWindow({250, 200, 300, 250});
    startProgram();
    const e2e::Point onOtherOnly{270, 300};
    desktop().click(onOtherOnly, kLeftButton);
    ASSERT_TRUE(waitForActive(other_->id())) << "clicking the other window did not activate it; " << state();
    ASSERT_TRUE(waitForTask(kProgramTask, kTaskColour)) << state();
    e2e::TopLevelWindow otherFrame =
        desktop().requireWindow([&](const e2e::TopLevelWindow& w) { return w.client == other_->id(); }, 1s, "other");
    ASSERT_GT(stackIndex(otherFrame.id), stackIndex(form_.id)) << "the clicked window did not come on top";
    logStep("other window clicked");

    desktop().click(taskButton(kProgramTask), kLeftButton);
    EXPECT_TRUE(programHasKeyboard()) << "the program did not become active";
    EXPECT_TRUE(waitForTask(kProgramTask, kActiveTaskColour)) << state();
    EXPECT_TRUE(e2e::waitUntil([&] { return stackIndex(form_.id) > stackIndex(otherFrame.id); }, 3s))
        << "the program's window is not above the other one:\n" << desktop().describeWindows();
    // Where the two overlap, the screen shows the program: its left border.
    const e2e::Point overlap{form_.bounds.x + 2, form_.bounds.y + 100};
    EXPECT_NE(desktop().pixel(overlap.x, overlap.y), kOtherColour);
    logStep("task button clicked (activate)");

    desktop().keyDown("Alt_L");
    desktop().tapKey("F4");
    desktop().keyUp("Alt_L");
    const std::optional<int> exitCode = program_.waitExit(10s);
    ASSERT_TRUE(exitCode.has_value()) << "Alt+F4 did not end the program; " << state();
    EXPECT_EQ(*exitCode, 0);
    EXPECT_TRUE(desktop().waitForNoWindow(programWindows_, 5s)) << desktop().describeWindows();
    EXPECT_TRUE(other_->mapped()) << "the other window went too";
    EXPECT_EQ(other_->closeRequests(), 0) << "Alt+F4 asked the other window to close";
    logStep("Alt+F4");
}

TEST_F(Taskbar, closing_the_entry_from_the_panel_ends_the_program)
{
    openOtherWindow({700, 60, 300, 150});
    startProgram();
    desktop().click(taskButton(kProgramTask), kRightButton);  // the panel's "close" on this entry
    const std::optional<int> exitCode = program_.waitExit(10s);
    ASSERT_TRUE(exitCode.has_value()) << "closing the entry did not end the program; " << state();
    EXPECT_EQ(*exitCode, 0);
    EXPECT_TRUE(desktop().waitForNoWindow(programWindows_, 5s)) << desktop().describeWindows();
    EXPECT_EQ(other_->closeRequests(), 0);
    logStep("task button's close");
}

TEST_F(Taskbar, a_program_started_minimised_shows_only_its_entry_until_the_entry_restores_it)
{
    openOtherWindow({700, 60, 300, 150});
    // As a shortcut set to run minimised starts it: SW_SHOWMINNOACTIVE, from
    // the tests' own Windows launcher. The program is a process of its own,
    // so its windows carry its pid, not the launcher's; Wine names them all
    // after the executable.
    program_ = launch("start_minimized", {e2e::windowsPathOf(programPath(programName()))}, keyLogOptions());
    programWindows_ = [](const e2e::TopLevelWindow& window) { return window.className == "peekaboo_keys.exe"; };
    app_ = requireApplicationWindow(20s);
    EXPECT_TRUE(e2e::waitUntil([&] { return desktop().wmState(app_.client) == 3; }, 5s))
        << "the application's window is not iconic";
    EXPECT_TRUE(waitForTask(kProgramTask, kMinimisedTaskColour)) << state();
    // The entry shows the window minimised: a round trip, and the window
    // must not be on screen.
    desktop().sync();
    EXPECT_FALSE(desktop().findWindow(form()).has_value()) << "the window showed although started minimised:\n"
                                                           << desktop().describeWindows();
    EXPECT_TRUE(waitForActive(other_->id())) << "starting minimised took the focus; " << state();
    logStep("started minimised");

    desktop().click(taskButton(kProgramTask), kLeftButton);
    form_ = desktop().requireWindow(form(), 5s, "restored from the taskbar");
    EXPECT_TRUE(programHasKeyboard()) << "the restored window is not active";
    EXPECT_TRUE(waitForTask(kProgramTask, kActiveTaskColour)) << state();
    ASSERT_TRUE(desktop().settle(150ms, 5s));
    form_ = desktop().requireWindow(form(), 1s, "restored from the taskbar");
    EXPECT_EQ(form_.bounds, kFirstShowing);
    logStep("task button clicked (restore)");

    // Drawn: the close button shows its normal look where it belongs.
    const e2e::Rect local = closeButtonArea(form_.bounds.width);
    const e2e::Rect closeButton{form_.bounds.x + local.x, form_.bounds.y + local.y, local.width, local.height};
    EXPECT_EQ(e2e::describeDifferences(desktop().grab(closeButton), loadArtImage("close-normal.bmp")), "");

    desktop().click({closeButton.x + closeButton.width / 2, closeButton.y + closeButton.height / 2}, kLeftButton);
    const std::optional<int> exitCode = program_.waitExit(10s);
    ASSERT_TRUE(exitCode.has_value()) << "the close button did not end the program";
    EXPECT_EQ(*exitCode, 0);
}

TEST_F(Taskbar, the_task_button_shows_the_programs_icon)
{
    openOtherWindow({700, 60, 300, 150});
    startProgram();
    ASSERT_TRUE(desktop().settle(150ms, 5s));
    const e2e::Rect button{kProgramTask * (kTaskWidth + kTaskSpacing), 0, kTaskWidth, kPanelHeight};
    const e2e::Image shown = desktop().grab(button);
    const e2e::Rect area = iconArea(shown, kActiveTaskColour);
    std::printf("[ measured ] icon drawn at %s on the task button\n", e2e::toString(area).c_str());
    ASSERT_GE(area.width, 16) << "no icon on the task button; " << state();
    // The button's padding is 4 pixels left and 2 above and below.
    EXPECT_EQ(area.x, 4);
    EXPECT_EQ(area.height, area.width) << "the icon is not square";

    const e2e::Image expected = scaledDown(loadMainIcon(kActiveTaskColour), area.width, area.height);
    const e2e::Image icon = shown.crop(area);
    long total = 0;
    int largest = 0;
    int limeShown = 0;
    int limeExpected = 0;
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            const int difference = channelDifference(icon.at(x, y), expected.at(x, y));
            total += difference;
            largest = std::max(largest, difference);
            limeShown += nearlyLime(icon.at(x, y));
            limeExpected += nearlyLime(expected.at(x, y));
        }
    }
    const double mean = static_cast<double>(total) / (area.width * area.height);
    std::printf("[ measured ] icon against MAINICON scaled to %dx%d: mean difference %.1f, largest %d; nearly lime "
                "%d pixels, %d expected\n",
                area.width, area.height, mean, largest, limeShown, limeExpected);
    EXPECT_LE(mean, 12.0) << "the panel's icon does not look like MAINICON";
    EXPECT_GE(limeShown, limeExpected / 2) << "the icon's lime eyes and mouth are not on the button";
    EXPECT_GT(limeExpected, 0);
}

} // namespace
} // namespace peekaboo_e2e
