/*
 * Starts the native program in the sway session, waits until its window can be relied on for
 * pictures, and ends it again. startProgram() chooses the display system through environment
 * variables and leaves the rest of the environment to SwaySession::startClient().
 * waitForDrawnView() first waits for a view in sway's tree, then compares screenshots until the
 * window stops changing. What the program writes to its standard error goes to a file, which is
 * read afresh for each query and quoted in failures.
 */
#include "harness/sway_program.h"

#include "harness/shared_session.h"
#include "program/program.h"
#include "program/window_look.h"

#include <sstream>
#include <stdexcept>

namespace sway_e2e {

using namespace std::chrono_literals;

std::string SwayProgram::errors() const
{
    return readText(stderrPath);
}

std::vector<std::string> SwayProgram::linesStartingWith(const std::string& prefix) const
{
    std::vector<std::string> lines;
    std::istringstream text(errors());
    std::string line;
    // getline also returns a last line that has no newline yet, so a line still being written can
    // show up cut short.
    while (std::getline(text, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

SwayProgram startProgram(SwaySession& session, Backend backend, const std::string& stderrName)
{
    session.parkPointer();
    SwayProgram program;
    program.stderrPath = artifactPath(stderrName);
    ClientOptions options;
    options.stderrPath = program.stderrPath;
    options.environment["PEEKABOO_DEBUG"] = "1";
    if (backend == Backend::X11) {
        options.environment["PEEKABOO_BACKEND"] = "x11";
        options.environment["DISPLAY"] = session.xDisplay();
        // startClient() would set this variable by itself; removing it leaves the program only the
        // X display.
        options.unset = {"WAYLAND_DISPLAY"};
    } else {
        options.environment["PEEKABOO_BACKEND"] = "wayland";
    }
    // The program runs as the session's user with a /tmp of its own, so its path may have to be
    // replaced by that of a copy.
    const std::string path =
        session.readablePath(peekaboo_e2e::programPath(e2e::ProgramKind::Native, "peekaboo"));
    program.process = session.startClient({path}, options);
    program.view = waitForDrawnView(session, program.process, program.stderrPath);
    return program;
}

View waitForDrawnView(SwaySession& session, e2e::Process& process, const std::string& stderrPath)
{
    using peekaboo_e2e::kMinimumHeight;
    using peekaboo_e2e::kMinimumWidth;
    // Builds the exception and leaves the throw to the caller, so the views and the errors are
    // those at the moment of failure.
    auto fail = [&](const std::string& what) -> std::runtime_error {
        return std::runtime_error(what + " (" + process.describe() + ")\nviews:\n" + session.describeViews() +
                                  "its standard error:\n" + readText(stderrPath));
    };
    const int pid = process.pid();
    View view = waitForView(
        session, pid,
        [&](const View& seen) {
            return seen.content.width >= kMinimumWidth && seen.content.height >= kMinimumHeight;
        },
        20s);
    if (!view.id) {
        throw fail("the program showed no window of at least " + std::to_string(kMinimumWidth) + "x" +
                   std::to_string(kMinimumHeight));
    }
    // Drawn and still: two screenshots in a row agree over the window, whose
    // place has not changed between them, and it is not all background.
    e2e::Image before;
    const bool still = e2e::waitUntil(
        [&] {
            const auto now = session.viewOfPid(pid);
            // A view that moved, changed size or vanished makes the earlier picture useless. It is
            // dropped, and two matching shots are needed again at the new place.
            if (!now || now->content != view.content) {
                view = now ? *now : view;
                before = {};
                return false;
            }
            const e2e::Image shot = session.screenshot();
            const e2e::Rect inside{0, 0, session.width(), session.height()};
            // The crop below needs the whole window on the output; the last column and row are at
            // right() - 1 and bottom() - 1.
            if (!inside.contains(view.content.x, view.content.y) ||
                !inside.contains(view.content.right() - 1, view.content.bottom() - 1)) {
                return false;
            }
            e2e::Image window = shot.crop(view.content);
            // A 100x50 window counts as undrawn only while all 5000 of its pixels have the
            // background colour.
            const bool drawn = window.count({0, 0, window.width, window.height}, session.background()) !=
                               window.width * window.height;
            const bool same = drawn && before.width == window.width && before.height == window.height &&
                              before.pixels == window.pixels;
            before = std::move(window);
            return same;
        },
        20s, 50ms);
    if (!still) {
        throw fail("the program's window did not settle on screen; last seen " + toString(view));
    }
    return view;
}

void stopProgram(SwaySession& session, SwayProgram& program)
{
    if (!program.process.pid()) {
        return;
    }
    program.process.terminate(5s);
    const int pid = program.process.pid();
    // The process can be gone before sway has dropped its view, so the tree is watched as well.
    if (!e2e::waitUntil([&] { return !session.viewOfPid(pid); }, 10s, 20ms)) {
        throw std::runtime_error("the program's view stays after it ended:\n" + session.describeViews());
    }
}

} // namespace sway_e2e
