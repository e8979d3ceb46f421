// A close asked for by the window manager: what a window manager sends when
// a person closes the window through it (a window menu, a panel, a key),
// sent here by the test itself so that it needs no window manager.
// Google Test first: Xlib's None and Bool macros would break its headers.
#include <gtest/gtest.h>

#include "harness/session.h"
#include "program/program.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>
#include <string>

namespace peekaboo_e2e {
namespace {

using namespace std::chrono_literals;

// Whether the window lists `protocol` in its WM_PROTOCOLS: a window
// manager asks only a window that does to close itself, and kills the
// client of any other.
bool takesPart(::Display* display, e2e::WindowId window, const char* protocol)
{
    Atom* protocols = nullptr;
    int count = 0;
    bool found = false;
    if (XGetWMProtocols(display, window, &protocols, &count)) {
        const Atom wanted = XInternAtom(display, protocol, False);
        for (int i = 0; i < count; ++i) {
            found = found || protocols[i] == wanted;
        }
        XFree(protocols);
    }
    return found;
}

TEST(WindowManagerClose, WmDeleteWindowEndsTheProgramWithExitCode0)
{
    auto& desktop = e2e::Session::get().desktop();
    RunningProgram program = start();
    const int pid = program.process.pid();
    const e2e::WindowId window = program.window.client;
    ASSERT_TRUE(takesPart(desktop.connection(), window, "WM_DELETE_WINDOW"))
        << "the main window does not take WM_DELETE_WINDOW: a window manager would kill the program instead";

    e2e::askToClose(desktop.connection(), window);
    const std::optional<int> code = program.process.waitExit(5s);
    ASSERT_TRUE(code.has_value()) << "still running 5 s after WM_DELETE_WINDOW\n" << desktop.describeWindows();
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(desktop.waitForNoWindow(e2e::ownedByPid(pid), 5s)) << desktop.describeWindows();
}

} // namespace
} // namespace peekaboo_e2e
