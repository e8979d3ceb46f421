// How the native program fails where the Windows build has nothing alike:
// no font for its text, no X display (a display that goes away is in
// robustness/lost_display_test.cpp). Each says so on standard error; only a
// missing or lost display ends it with exit code 1 (it has no screen for its
// message box then).
#include "harness/desktop.h"
#include "harness/session.h"
#include "harness/xserver.h"
#include "program/program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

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

TEST(NativeFailure, WithoutAnyFontItSaysSoOnStandardError)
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
    const std::optional<int> code = program.waitExit(10s);
    ASSERT_TRUE(code.has_value()) << "still running without fonts";
    // A start-up failure ends as every start does, once its message is out.
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(readText(options.stderrPath),
              "peekaboo: Cannot draw the text of Label1: no font found for 'MS Sans Serif'\n"
              "(the message box could not be shown: Cannot draw the text of TitleText: no font found for "
              "'MS Sans Serif')\n");
    EXPECT_FALSE(e2e::Session::get().desktop().findWindow(e2e::ownedByPid(program.pid())))
        << "a window was left behind:\n"
        << e2e::Session::get().desktop().describeWindows();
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

} // namespace
} // namespace peekaboo_e2e
