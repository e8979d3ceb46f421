/*
 * Waits for a started program's main window, lets the screen settle, then grabs the window's area
 * and compares it with the picture computed for its size. A window that never shows or never
 * settles ends in an exception, while pixel differences come back as text.
 */
#include "shown_window.h"

#include "harness/session.h"
#include "program/program.h"
#include "program/window_look.h"

#include <stdexcept>

namespace install_tests {

using namespace std::chrono_literals;

ShownWindow awaitMainWindow(const e2e::Process& program, const std::string& what)
{
    auto& desktop = e2e::Session::get().desktop();
    const e2e::WindowPredicate shown = peekaboo_e2e::mainWindowOf(program.pid());
    desktop.requireWindow(shown, 20s, "of " + what);
    if (!desktop.settle(150ms, 5s)) {
        throw std::runtime_error("the screen was still changing 5 s after " + what + " showed its window");
    }
    ShownWindow result;
    // Looked up again because the bounds may have changed while the screen settled, and the grab
    // uses them.
    result.window = desktop.requireWindow(shown, 1s, "of " + what + " once still");

    const e2e::Image actual = desktop.grab(result.window.bounds);
    const e2e::Image expected =
        peekaboo_e2e::expectedWindowLook(actual.width, actual.height, e2e::Session::rootColour);
    const e2e::Rect slot = peekaboo_e2e::labelSlotArea(actual.width);
    // The label's characters are holes beside the disc's, which the
    // expected picture has.
    if (actual.count(slot, e2e::Session::rootColour) <= expected.count(slot, e2e::Session::rootColour)) {
        // Passing takes more root-coloured pixels than the expected picture has: with 40 there, 40
        // seen land here and 41 do not.
        result.mismatches = "the label shows no see-through characters\n";
    }
    auto labelHole = [&](int x, int y, std::uint32_t seen) {
        return seen == e2e::Session::rootColour && slot.contains(x, y);
    };
    result.mismatches +=
        e2e::describeDifferences(actual, expected, e2e::Rect{0, 0, actual.width, actual.height}, labelHole);
    return result;
}

} // namespace install_tests
