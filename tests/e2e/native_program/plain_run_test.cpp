// The native program run as a person runs it: none of the sanitizer
// settings that ctest gives its tests. Closed with its close button, it
// says nothing and exits with 0. In the sanitizer build that holds only
// because the options and the leak suppressions it needs (fontconfig keeps
// its configuration for the life of the process) are compiled in.
#include "harness/session.h"
#include "program/program.h"
#include "program/window_look.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace peekaboo_e2e {
namespace {

using namespace std::chrono_literals;

TEST(PlainRun, ClosedWithItsButtonItSaysNothingAndExitsWith0)
{
    e2e::ProcessOptions options;
    // An empty value is no setting at all.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        options.environment[name] = "";
    options.stderrPath = artifactPath("plain-run.stderr");
    RunningProgram program = start("peekaboo", options);
    const e2e::Rect bounds = program.window.bounds;
    const e2e::Rect button = closeButtonArea(bounds.width);
    e2e::Session::get().desktop().click(bounds.x + button.x + button.width / 2,
                                        bounds.y + button.y + button.height / 2);
    const std::optional<int> code = program.process.waitExit(20s);
    ASSERT_TRUE(code.has_value()) << "still running 20 s after a click on the close button";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(readText(options.stderrPath), "");
}

} // namespace
} // namespace peekaboo_e2e
