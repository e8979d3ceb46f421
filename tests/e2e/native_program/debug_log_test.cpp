// What the native program says of its choices under PEEKABOO_DEBUG=1: the
// font file fontconfig gave it for the label, and which way a title-bar
// drag moves the window (the window manager's move where there is one that
// offers it, its own move loop otherwise).
#include "harness/session.h"
#include "program/program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

namespace peekaboo_e2e {
namespace {

using namespace std::chrono_literals;

class DebugLog : public ::testing::Test {
protected:
    void TearDown() override { stop(program_); }

    // Starts the program with its debug output going to a file of this test.
    void startProgram()
    {
        e2e::ProcessOptions options;
        options.environment["PEEKABOO_DEBUG"] = "1";
        stderrPath_ = artifactPath(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                   ".stderr");
        options.stderrPath = stderrPath_;
        program_ = start("peekaboo", options);
    }

    std::string said() const { return readText(stderrPath_); }

    RunningProgram program_;
    std::string stderrPath_;
};

TEST_F(DebugLog, NamesTheFontFileItGotForTheLabel)
{
    startProgram();
    const std::string log = said();
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, std::regex("peekaboo: font 'MS Sans Serif' bold at -96 px: (\\S+)")))
        << "no line for Label1's font in:\n" << log;
    EXPECT_TRUE(std::filesystem::is_regular_file(match[1].str())) << match[1].str() << " is no file";
    std::printf("[ measured ] Label1's font: %s\n", match[1].str().c_str());
}

TEST_F(DebugLog, ATitleBarDragMovesTheWayTheDesktopOffers)
{
    startProgram();
    auto& desktop = e2e::Session::get().desktop();
    const e2e::Rect before = program_.window.bounds;
    desktop.drag({before.x + 100, before.y + 10}, {before.x + 160, before.y + 50}, 12, 25ms);
    const e2e::Rect after = desktop.waitForStillBounds(program_.window.id);
    EXPECT_EQ(after, (e2e::Rect{before.x + 60, before.y + 40, before.width, before.height}));

    const bool windowManager = e2e::Session::get().configuration().windowManager != e2e::WindowManager::None;
    const std::string way = windowManager ? "through the window manager (_NET_WM_MOVERESIZE)"
                                          : "with a move loop of its own";
    EXPECT_NE(said().find("peekaboo: moving the window " + way + "\n"), std::string::npos) << said();
}

} // namespace
} // namespace peekaboo_e2e
