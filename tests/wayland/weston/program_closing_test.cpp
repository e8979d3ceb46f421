// Ending the program under weston. weston 10's desktop shell has no key
// binding or menu that asks a window to close (its Super+K kills the
// client outright), so the close button is the one way a person closes it
// there.
#include "program_fixture.h"

#include "program/window_look.h"

#include <gtest/gtest.h>

namespace wayland_e2e {
namespace {

using namespace std::chrono_literals;

TEST_F(WestonProgram, CloseButtonEndsTheProgramWithExitCodeZero)
{
    const e2e::Rect button = peekaboo_e2e::closeButtonArea(window().width);
    desktop().click(onScreen(button.centre()));
    const std::optional<int> exitCode = program().process().waitExit(5s);
    ASSERT_TRUE(exitCode) << "the program still runs 5 s after its close button was clicked\n"
                          << program().describe();
    EXPECT_EQ(*exitCode, 0) << program().describe();
    // Its window goes with it: the probe covers the output again.
    parkOnProbe();
    const bool gone = e2e::waitUntil(
        [&] { return !boundsOfAllBut(weston().grabOutput(), kProbeColour).has_value(); }, 5s);
    EXPECT_TRUE(gone) << "the window still shows at "
                      << e2e::toString(boundsOfAllBut(weston().grabOutput(), kProbeColour).value_or(e2e::Rect{}));
}

} // namespace
} // namespace wayland_e2e
