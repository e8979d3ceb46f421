// The cursor a person sees over each part of the real program's window: a
// sizing cursor over each grip, the arrow elsewhere. The X server tells
// which cursor it shows by the name it was loaded under from the cursor
// theme.
#include "harness/session.h"
#include "program/program.h"
#include "program/window_look.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace peekaboo_e2e {
namespace {

using namespace std::chrono_literals;

struct CursorCase {
    const char* name;
    e2e::Point at; // window-local, on the 600 x 520 first showing
    // The theme's name for the cursor: the native program asks the theme
    // by the names of the shapes; Wine, which sets the X cursors of the
    // Windows program, asks by the names of the X core cursors, and for
    // the diagonal arrows picks the corner cursors.
    const char* nativeCursor;
    const char* windowsCursor;
};

void PrintTo(const CursorCase& c, std::ostream* out)
{
    *out << c.name;
}

const CursorCase kCursorCases[] = {
    {"right_edge", {597, 200}, "ew-resize", "h_double_arrow"},
    {"left_edge", {2, 200}, "ew-resize", "h_double_arrow"},
    {"bottom_edge", {300, 518}, "ns-resize", "v_double_arrow"},
    {"bottom_left_corner", {2, 518}, "nesw-resize", "top_right_corner"},
    {"bottom_right_corner", {598, 518}, "nwse-resize", "top_left_corner"},
    {"body", {300, 100}, "default", "left_ptr"},
    {"title_strip", {300, 10}, "default", "left_ptr"},
    {"close_button", {555, 10}, "default", "left_ptr"},
    {"large_disc", {kDiscBox.x + 3, kDiscBox.y + 3}, "default", "left_ptr"},
};

// One program for all the cases: the cursor depends only on where the
// pointer is.
std::unique_ptr<RunningProgram> shared;

class GripCursor : public ::testing::TestWithParam<CursorCase> {
protected:
    static void TearDownTestSuite()
    {
        if (shared) {
            stop(*shared);
        }
        shared.reset();
    }

    static const RunningProgram& program()
    {
        if (!shared) {
            shared = std::make_unique<RunningProgram>(start());
        }
        return *shared;
    }
};

TEST_P(GripCursor, ShowsTheCursorOfThePartUnderThePointer)
{
    const CursorCase& c = GetParam();
    const e2e::Rect bounds = program().window.bounds;
    ASSERT_EQ(bounds, kFirstShowing) << "the points are chosen for the first showing";
    auto& desktop = e2e::Session::get().desktop();
    const bool native = configuredProgram() == e2e::ProgramKind::Native;
    const std::string expected = native ? c.nativeCursor : c.windowsCursor;

    // From the parked place, then onto the spot from a neighbouring pixel
    // of the same part, as a hand comes to rest.
    parkPointer();
    ASSERT_NE(desktop.cursorName(), expected) << "the desktop shows that cursor too: the case could not tell";
    desktop.moveTo(bounds.x + c.at.x, bounds.y + c.at.y - 1);
    desktop.moveTo(bounds.x + c.at.x, bounds.y + c.at.y);
    std::string shown;
    e2e::waitUntil([&] { return (shown = desktop.cursorName()) == expected; }, 2s);
    EXPECT_EQ(shown, expected) << c.name << " at window " << c.at;
    std::printf("[ measured ] %s at window %s: cursor '%s'\n", c.name, e2e::toString(c.at).c_str(), shown.c_str());
}

INSTANTIATE_TEST_SUITE_P(EachPart, GripCursor, ::testing::ValuesIn(kCursorCases),
                         [](const ::testing::TestParamInfo<CursorCase>& info) { return info.param.name; });

} // namespace
} // namespace peekaboo_e2e
