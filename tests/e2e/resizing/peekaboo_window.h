// Starting peekaboo.exe under the session's Wine prefix, driving its grips
// with the pointer and reading back what the X server shows.
#pragma once

#include "resize_model.h"

#include "program/peekaboo_program.h"
#include "harness/desktop.h"
#include "harness/image.h"
#include "harness/process.h"
#include "harness/session.h"

#include <chrono>
#include <string>
#include <vector>

namespace resizing_e2e {

using namespace std::chrono_literals;

// Where the program's first showing puts it on a 1280 x 1024 screen.
constexpr e2e::Rect kFirstShowing{344, 269, 600, 520};

struct RunningProgram {
    e2e::Process process;
    e2e::WindowId window = 0;
    e2e::Rect bounds; // once shown and drawn
};

// Starts a fresh peekaboo.exe with the pointer parked away from where its
// window will appear, and waits until the window is shown and still.
RunningProgram startPeekaboo();

// Ends the program and waits until its windows are gone, so that the next
// test's window is the only one on the screen.
void stopPeekaboo(RunningProgram& program);

// Polls the window's bounds until they have not changed for `quiet`; throws
// if the window vanishes or keeps changing for `timeout`.
e2e::Rect waitForStableBounds(e2e::WindowId window, std::chrono::milliseconds quiet = 300ms,
                              std::chrono::milliseconds timeout = 5s);

// The screen point at window-local `local` of `window`.
inline e2e::Point onWindow(const e2e::Rect& window, e2e::Point local)
{
    return {window.x + local.x, window.y + local.y};
}

// `steps` evenly spaced points from just after `from` up to `to`.
std::vector<e2e::Point> straightPath(e2e::Point from, e2e::Point to, int steps);

// The pointer as a person would use it on a grip: it comes to rest on
// `hoverAt`, then on `pressAt` (so the grip under it is the chosen one),
// presses `button`, goes through `path` pausing `stepDelay` after each move
// (and longer after the first), and releases at the last point.
struct GripDrag {
    e2e::Point hoverAt;
    e2e::Point pressAt;
    std::vector<e2e::Point> path;
    int button = 1;
    std::chrono::milliseconds stepDelay = 15ms;
};
void performDrag(const GripDrag& drag);

// The parts of performDrag, for tests that look at the window half way.
void restAndPress(e2e::Point hoverAt, e2e::Point pressAt, int button);
void moveAlong(const std::vector<e2e::Point>& path, std::chrono::milliseconds stepDelay);

// Where the title bar's pieces must be in a window of `bounds` and what
// they must show; "" when the screen agrees, else what differs.
std::string titleBarFaults(const e2e::Image& screen, const e2e::Rect& bounds);

} // namespace resizing_e2e
