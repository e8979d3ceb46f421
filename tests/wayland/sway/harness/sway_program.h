// The native program inside the sway session: as an X client of XWayland
// or as a Wayland client of sway, its standard error kept in a file.
#pragma once

#include "harness/process.h"
#include "harness/sway_session.h"

#include <chrono>
#include <string>
#include <vector>

namespace sway_e2e {

enum class Backend { X11, Wayland };

struct SwayProgram {
    e2e::Process process;
    std::string stderrPath;
    View view; // its window as it was once shown, drawn and still

    // What it has written to its standard error so far.
    std::string errors() const;
    // Its debug lines that begin with `prefix` ("peekaboo: wayland: configured").
    std::vector<std::string> linesStartingWith(const std::string& prefix) const;
};

// Starts the native program (PEEKABOO_DEBUG=1) on `backend`: for X11,
// PEEKABOO_BACKEND=x11 with DISPLAY XWayland's and no WAYLAND_DISPLAY;
// for Wayland, PEEKABOO_BACKEND=wayland with sway's socket. Parks the
// pointer first and waits until the program's window is shown, drawn and
// still; throws, with the views and the program's errors, if it is not.
SwayProgram startProgram(SwaySession& session, Backend backend, const std::string& stderrName);

// The view of `pid` once it is at least `minimum` big, its place has
// stayed put and the screen shows it drawn and still.
View waitForDrawnView(SwaySession& session, e2e::Process& process, const std::string& stderrPath);

// Polls sway's tree until `condition` holds for the program's view (or
// `timeout` passes); returns the view last seen (empty id when none).
template <typename Condition>
View waitForView(SwaySession& session, int pid, Condition condition, std::chrono::milliseconds timeout)
{
    View last;
    e2e::waitUntil(
        [&] {
            const auto view = session.viewOfPid(pid);
            last = view ? *view : View{};
            return view && condition(*view);
        },
        timeout, std::chrono::milliseconds(20));
    return last;
}

// Ends the program if it still runs and waits until its view has left the
// tree; throws if it stays.
void stopProgram(SwaySession& session, SwayProgram& program);

} // namespace sway_e2e
