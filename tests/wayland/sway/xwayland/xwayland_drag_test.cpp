// The native program as an X client of XWayland inside sway: a title-bar
// drag of the virtual pointer moves its window, through the move the
// program asks of XWayland's window manager (_NET_WM_MOVERESIZE), which is
// sway's.
#include "harness/shared_session.h"
#include "harness/sway_program.h"
#include "harness/virtual_pointer.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace sway_e2e {
namespace {

using namespace std::chrono_literals;

class XWaylandDrag : public ::testing::Test {
protected:
    void SetUp() override { program_ = startProgram(session(), Backend::X11, "xwayland-drag.stderr"); }
    void TearDown() override
    {
        session().parkPointer();
        stopProgram(session(), program_);
    }

    SwayProgram program_;
};

TEST_F(XWaylandDrag, ATitleBarDragMovesTheWindowByTheDrag)
{
    SwaySession& sway = session();
    const e2e::Rect before = program_.view.content;
    const e2e::Point from{before.x + 100, before.y + 10};
    const e2e::Point delta{-211, 143};
    const int pid = program_.process.pid();
    sway.pointer().drag(from, {from.x + delta.x, from.y + delta.y}, 8, [&] {
        // The program hands the move to the window manager, sway here;
        // the steps must come after sway has taken it on.
        const bool asked = e2e::waitUntil(
            [&] { return !program_.linesStartingWith("peekaboo: moving the window").empty(); }, 10s);
        ASSERT_TRUE(asked) << "the program did not start a move; its standard error:\n" << program_.errors();
        sway.tree();
    });
    const e2e::Rect expected{before.x + delta.x, before.y + delta.y, before.width, before.height};
    const View after = waitForView(sway, pid, [&](const View& view) { return view.content == expected; }, 5s);
    std::printf("[ measured ] dragged by %s: %s -> %s\n", e2e::toString(delta).c_str(),
                e2e::toString(before).c_str(), e2e::toString(after.content).c_str());
    EXPECT_EQ(after.content, expected);
}

} // namespace
} // namespace sway_e2e
