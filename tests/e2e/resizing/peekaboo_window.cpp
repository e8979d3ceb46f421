/*
 * Runs peekaboo.exe under the session's Wine, drags its grips with the pointer and compares the
 * title bar on the screen with the program's pictures. startPeekaboo hands back the process, the
 * window id and its settled bounds, and stopPeekaboo takes the same record to end the run. A drag
 * is restAndPress, moveAlong and a release, in that order; performDrag does all three. After a
 * drag the bounds have to be read afresh with waitForStableBounds, since the record keeps those of
 * the start. Pointer and screen belong to the one shared session, so drags cannot overlap.
 */
#include "peekaboo_window.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace resizing_e2e {

namespace {

constexpr int kTitleHeight = 22;
constexpr int kCloseWidth = 46;
// The close button's left edge lies this far inside the window's right edge.
constexpr int kCloseFromRight = 67;
// Width left to each end cap: in a 600 wide window the strip runs from x 5 to 594 and the right
// cap starts at 595.
constexpr int kBorder = 5;

// Compares `expected` with the screen at `origin`; one line per differing
// pixel (the first few), "" when all agree. Expected lime is see-through, so
// the desktop colour must show there instead.
std::string compareArea(const e2e::Image& screen, e2e::Point origin, const platform::Pixels& expected,
                        const std::string& what)
{
    constexpr std::uint32_t kLime = 0x00FF00;
    std::ostringstream out;
    int differing = 0;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            std::uint32_t wanted = expected.at(x, y);
            if (wanted == kLime) {
                wanted = e2e::Session::rootColour;
            }
            const std::uint32_t seen = screen.at(origin.x + x, origin.y + y);
            if (seen == wanted) {
                continue;
            }
            // Only six pixels are spelled out, but the count goes on, so the summary gives the
            // true total without flooding the test log.
            if (differing < 6) {
                out << "\n    " << what << " pixel (" << x << ", " << y << ") at screen (" << origin.x + x << ", "
                    << origin.y + y << "): expected " << e2e::colourName(wanted) << ", saw " << e2e::colourName(seen);
            }
            ++differing;
        }
    }
    if (differing == 0) {
        return "";
    }
    return "\n  " + std::to_string(differing) + " of " + std::to_string(expected.width * expected.height) +
           " pixels of the " + what + " differ:" + out.str();
}

} // namespace

RunningProgram startPeekaboo()
{
    // Before the Wine prefix is made, which takes seconds.
    const std::string exe = peekaboo_e2e::windowsProgram("peekaboo.exe");
    auto& session = e2e::Session::get();
    auto& desktop = session.desktop();
    // A pointer left over a grip of the new window would choose that grip
    // before the test does.
    desktop.moveTo(2, 2);
    RunningProgram program;
    program.process = session.wine().start(exe);
    const e2e::TopLevelWindow shown =
        desktop.requireWindow(peekaboo_e2e::realWindowOf(program.process.pid()), 20s, "of peekaboo.exe");
    program.window = shown.id;
    // Bounds are read only after the picture has come to rest, so a half-drawn first showing is
    // not taken for the start of a drag.
    if (!desktop.settle(150ms, 5s)) {
        throw std::runtime_error("the screen was still changing 5 s after peekaboo.exe showed its window");
    }
    program.bounds = waitForStableBounds(program.window);
    return program;
}

void stopPeekaboo(RunningProgram& program)
{
    // Read before the kill, because the wait below still has to find the windows by this pid. Zero
    // is taken to mean that there is no process to end.
    const int pid = program.process.pid();
    if (pid == 0) {
        return;
    }
    program.process.kill();
    if (!e2e::Session::get().desktop().waitForNoWindow(e2e::ownedByPid(pid), 5s)) {
        throw std::runtime_error("the windows of peekaboo.exe (pid " + std::to_string(pid) +
                                 ") stayed on the screen 5 s after it was killed");
    }
}

e2e::Rect waitForStableBounds(e2e::WindowId window, std::chrono::milliseconds quiet,
                              std::chrono::milliseconds timeout)
{
    auto& desktop = e2e::Session::get().desktop();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<e2e::Rect> last = desktop.geometry(window);
    // The quiet time counts from the first reading, so even a window that never moves takes at
    // least `quiet` to pass.
    auto lastChange = std::chrono::steady_clock::now();
    for (;;) {
        if (!last) {
            throw std::runtime_error("the window " + std::to_string(window) + " vanished while its bounds were read");
        }
        const auto now = std::chrono::steady_clock::now();
        // Tested before the deadline, so bounds that have been still long enough are returned even
        // if time has just run out. `timeout` must be longer than `quiet`: with 200 ms against 300
        // ms a motionless window would throw.
        if (now - lastChange >= quiet) {
            return *last;
        }
        if (now >= deadline) {
            throw std::runtime_error("the bounds of window " + std::to_string(window) + " were still changing after " +
                                     std::to_string(timeout.count()) + " ms, last " + e2e::toString(*last));
        }
        e2e::pause(20ms);
        std::optional<e2e::Rect> current = desktop.geometry(window);
        // A vanished window gives an empty reading, which differs from the last bounds, gets
        // stored, and makes the next pass throw.
        if (current != last) {
            last = current;
            lastChange = std::chrono::steady_clock::now();
        }
    }
}

std::vector<e2e::Point> straightPath(e2e::Point from, e2e::Point to, int steps)
{
    if (steps < 1) {
        throw std::invalid_argument("a path needs at least one step, got " + std::to_string(steps));
    }
    std::vector<e2e::Point> path;
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing makes the last point exactly `to`, whatever the rounding on
        // the way: 0 to 10 in 4 steps gives 2, 5, 7, 10. With more steps than pixels, points
        // repeat.
        path.push_back({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    }
    return path;
}

// Returns with the button still down; the caller must release the same button.
void restAndPress(e2e::Point hoverAt, e2e::Point pressAt, int button)
{
    auto& desktop = e2e::Session::get().desktop();
    desktop.moveTo(hoverAt);
    e2e::pause(80ms);
    desktop.moveTo(pressAt);
    e2e::pause(120ms);
    desktop.press(button);
    e2e::pause(80ms);
}

// Touches no button, so it serves with one held or none. Twelve points at 15 ms take 200 + 11 * 15
// = 365 ms of pauses.
void moveAlong(const std::vector<e2e::Point>& path, std::chrono::milliseconds stepDelay)
{
    auto& desktop = e2e::Session::get().desktop();
    bool first = true;
    for (e2e::Point p : path) {
        desktop.moveTo(p);
        // The program must have looked at the cursor after the first move
        // before it goes on (see checkDragShape).
        e2e::pause(first ? 200ms : stepDelay);
        first = false;
    }
}

void performDrag(const GripDrag& drag)
{
    // Refused before the press, so that the throw leaves no button held.
    if (drag.path.empty()) {
        throw std::invalid_argument("a drag needs at least one move after the press");
    }
    restAndPress(drag.hoverAt, drag.pressAt, drag.button);
    moveAlong(drag.path, drag.stepDelay);
    e2e::Session::get().desktop().release(drag.button);
}

std::string titleBarFaults(const e2e::Image& screen, const e2e::Rect& bounds)
{
    // Window points are used directly as image points, so `screen` must be a grab of the whole
    // screen. The full width has to be visible, but only the title rows: the window's lower part
    // may hang off the bottom.
    if (bounds.x < 0 || bounds.y < 0 || bounds.right() > screen.width || bounds.y + kTitleHeight > screen.height) {
        throw std::invalid_argument("the title bar of a window at " + e2e::toString(bounds) +
                                    " is not wholly on the screen");
    }
    const platform::Pixels strip = peekaboo_e2e::loadArt("title-strip.bmp");
    const platform::Pixels close = peekaboo_e2e::loadArt("close-normal.bmp");
    const platform::Pixels leftCap = peekaboo_e2e::loadArt("title-left.bmp");
    const platform::Pixels rightCap = peekaboo_e2e::loadArt("title-right.bmp");
    const int clientWidth = bounds.width;
    // In a 600 wide window the button starts at 533 and covers x 533 to 578, which the row check
    // below skips.
    const int closeLeft = clientWidth - kCloseFromRight;

    std::string faults;
    // The stretched strip is a pure vertical gradient, so every column of it
    // must equal the picture's column; row 10 from the left end cap to the
    // close button and from the close button to the right end cap, and the
    // strip's last column whole.
    const int row = 10;
    const std::uint32_t rowColour = strip.at(0, row);
    int wrongOnRow = 0;
    std::string firstWrong;
    for (int x = kBorder; x < clientWidth - kBorder; ++x) {
        if (x >= closeLeft && x < closeLeft + kCloseWidth) {
            continue;
        }
        const std::uint32_t seen = screen.at(bounds.x + x, bounds.y + row);
        if (seen != rowColour) {
            if (wrongOnRow == 0) {
                firstWrong = "window x " + std::to_string(x) + " shows " + e2e::colourName(seen);
            }
            ++wrongOnRow;
        }
    }
    if (wrongOnRow > 0) {
        faults += "\n  " + std::to_string(wrongOnRow) + " pixels of the strip on row " + std::to_string(row) +
                  " are not " + e2e::colourName(rowColour) + ", the first at " + firstWrong;
    }
    // One column wide, so that compareArea can check the strip's last column, x 594 at width 600,
    // over the full title height.
    platform::Pixels stripColumn(1, kTitleHeight);
    for (int y = 0; y < kTitleHeight; ++y) {
        stripColumn.at(0, y) = strip.at(0, y);
    }
    faults += compareArea(screen, onWindow(bounds, {clientWidth - kBorder - 1, 0}), stripColumn,
                          "strip column at window x " + std::to_string(clientWidth - kBorder - 1));
    faults += compareArea(screen, onWindow(bounds, {closeLeft, 0}), close,
                          "close button at window x " + std::to_string(closeLeft));
    faults += compareArea(screen, onWindow(bounds, {clientWidth - kBorder, 0}), rightCap,
                          "right end cap at window x " + std::to_string(clientWidth - kBorder));
    faults += compareArea(screen, onWindow(bounds, {0, 0}), leftCap, "left end cap");
    // Every check has run by now, so one call reports all the pieces that differ, not just the
    // first.
    return faults;
}

} // namespace resizing_e2e
