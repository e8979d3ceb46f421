// How the native program fails where the Windows build has nothing alike:
// no font for its text, no X display (a display that goes away is in
// robustness/lost_display_test.cpp). Without fonts its message box still
// shows, in the font built into the program; without a display it says so
// on standard error and ends with exit code 1 (it has no screen for a box).
#include "harness/desktop.h"
#include "harness/session.h"
#include "harness/xserver.h"
#include "program/program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace peekaboo_e2e {
namespace {

using namespace std::chrono_literals;

// The native program on another display than the session's.
e2e::Process startOnDisplay(const std::string& display, const std::string& stderrPath)
{
    e2e::ProcessOptions options;
    options.environment["DISPLAY"] = display;
    options.stderrPath = stderrPath;
    return e2e::Process::start({programPath("peekaboo")}, options);
}

TEST(NativeFailure, WithoutAnyFontItsMessageBoxShowsInTheBuiltInFont)
{
    // A fontconfig configuration that knows no fonts at all.
    const std::string config = artifactPath("no-fonts.conf");
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                             "<fontconfig><cachedir>"
                          << artifactPath("no-fonts-cache") << "</cachedir></fontconfig>\n";
    e2e::ProcessOptions options;
    options.environment["FONTCONFIG_FILE"] = config;
    options.stderrPath = artifactPath("no-fonts.stderr");
    e2e::Process program = launch("peekaboo", {}, options);
    auto& desktop = e2e::Session::get().desktop();
    const e2e::TopLevelWindow box = desktop.requireWindow(e2e::ownedByPid(program.pid()), 10s, "of the message box");
    ASSERT_TRUE(desktop.settle());
    // The built-in font's cells are 6 pixels wide, and the box leaves 16 on
    // either side of its message; a font file's text would measure otherwise.
    const std::string message = "Cannot draw the text of Label1: no font found for 'MS Sans Serif'";
    EXPECT_EQ(box.bounds.width, static_cast<int>(message.size()) * 6 + 2 * 16) << e2e::toString(box);
    // White text on the title bar, black text in the message's row.
    const e2e::Image shown = desktop.grab(box.bounds);
    int white = 0;
    int black = 0;
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            white += y < 22 && shown.at(x, y) == 0xFFFFFF;
            black += y >= 38 && y < 48 && shown.at(x, y) == 0x000000;
        }
    }
    EXPECT_GT(white, 50);
    EXPECT_GT(black, 400);
    EXPECT_TRUE(program.running()) << "the program should wait for the box to be dismissed";

    desktop.moveTo(box.bounds.centre());
    desktop.tapKey("Return");
    const std::optional<int> code = program.waitExit(10s);
    ASSERT_TRUE(code.has_value()) << "still running once its message box was dismissed";
    // A start-up failure shown in a box ends as every start does.
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(readText(options.stderrPath), "");
    EXPECT_FALSE(desktop.findWindow(e2e::ownedByPid(program.pid())))
        << "a window was left behind:\n"
        << desktop.describeWindows();
}

TEST(NativeFailure, WithoutADisplayItSaysWhichOneItTriedAndExitsWith1)
{
    // A display number nothing on this machine serves.
    int number = 9342;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
        ++number;
    }
    const std::string display = ":" + std::to_string(number);
    const std::string stderrPath = artifactPath("no-display.stderr");
    e2e::Process program = startOnDisplay(display, stderrPath);
    const std::optional<int> code = program.waitExit(5s);
    ASSERT_TRUE(code.has_value()) << "still running without a display";
    EXPECT_EQ(*code, 1);
    EXPECT_EQ(readText(stderrPath), "peekaboo: cannot open the X display \"" + display + "\"\n");
}

// Which window system the program tried, from its environment, and what
// it says when none answers. WAYLAND_DISPLAY and DISPLAY name sockets that
// nothing serves; an empty value counts as unset.
struct NoDisplayCase {
    const char* name;
    std::map<std::string, std::string> environment;
    std::string said;  // with @X@ for the X display and @W@ for the Wayland socket
};

class NoDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplay, SaysWhatItTriedAndExitsWith1)
{
    int number = 9342;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
        ++number;
    }
    const std::string display = ":" + std::to_string(number);
    const std::string socket = "peekaboo-no-compositor";
    auto fill = [&](std::string text) {
        for (auto [mark, value] : {std::pair<std::string, std::string>{"@X@", display}, {"@W@", socket}}) {
            for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
                text.replace(at, mark.size(), value);
        }
        return text;
    };
    e2e::ProcessOptions options;
    // Sockets are looked for in the runtime folder: one of the test's own.
    options.environment["XDG_RUNTIME_DIR"] = std::filesystem::path(artifactPath("no-display.stderr")).parent_path();
    for (const auto& [name, value] : GetParam().environment)
        options.environment[name] = fill(value);
    options.stderrPath = artifactPath(std::string("no-display-") + GetParam().name + ".stderr");
    e2e::Process program = e2e::Process::start({programPath("peekaboo")}, options);
    const std::optional<int> code = program.waitExit(5s);
    ASSERT_TRUE(code.has_value()) << "still running without a display";
    EXPECT_EQ(*code, 1);
    EXPECT_EQ(readText(options.stderrPath), "peekaboo: " + fill(GetParam().said) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoDisplay,
    ::testing::Values(
        NoDisplayCase{"DisplayUnset", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
                      "cannot open an X display: DISPLAY is not set"},
        NoDisplayCase{"WaylandThenX11", {{"DISPLAY", "@X@"}, {"WAYLAND_DISPLAY", "@W@"}},
                      "cannot reach the Wayland compositor \"@W@\"; cannot open the X display \"@X@\""},
        NoDisplayCase{"WaylandForced",
                      {{"DISPLAY", "@X@"}, {"WAYLAND_DISPLAY", "@W@"}, {"PEEKABOO_BACKEND", "wayland"}},
                      "cannot reach the Wayland compositor \"@W@\""},
        NoDisplayCase{"WaylandForcedUnnamed",
                      {{"DISPLAY", "@X@"}, {"WAYLAND_DISPLAY", ""}, {"PEEKABOO_BACKEND", "wayland"}},
                      "cannot reach the Wayland compositor \"wayland-0\" (WAYLAND_DISPLAY is not set)"},
        NoDisplayCase{"X11Forced", {{"DISPLAY", "@X@"}, {"WAYLAND_DISPLAY", "@W@"}, {"PEEKABOO_BACKEND", "x11"}},
                      "cannot open the X display \"@X@\""},
        NoDisplayCase{"UnknownBackend", {{"DISPLAY", "@X@"}, {"PEEKABOO_BACKEND", "mir"}},
                      "PEEKABOO_BACKEND is \"mir\"; it must be \"wayland\" or \"x11\""}),
    [](const ::testing::TestParamInfo<NoDisplayCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace peekaboo_e2e
