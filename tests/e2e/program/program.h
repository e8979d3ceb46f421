// The program the end-to-end tests drive, whichever build the session's
// configuration names: the Windows program (peekaboo.exe under the
// session's Wine prefix) or the native one (a plain process on the
// session's X server). Programs are named as the build names them:
// "peekaboo", and the test variants of tests/e2e/variants, e.g.
// "peekaboo_broken_layout" and (Windows only) "peekaboo_census".
#pragma once

#include "harness/desktop.h"
#include "harness/image.h"
#include "harness/process.h"
#include "harness/session.h"
#include "platform/platform.h"

#include <cstdint>
#include <string>
#include <vector>

namespace peekaboo_e2e {

// The build the session's configuration names.
e2e::ProgramKind configuredProgram();

// Where the build leaves the named program. Throws, saying what to build,
// when it is not there: a test of a missing program fails, never skips.
// False in a tree built without the Windows program (the sanitizer build).
bool windowsProgramsBuilt();
std::string programPath(const std::string& name = "peekaboo");
std::string programPath(e2e::ProgramKind kind, const std::string& name);

// Starts the named program and returns at once. The process's pid is the
// _NET_WM_PID of its windows, and its exit code the program's. The
// Windows program starts under the session's Wine prefix (made on first
// use), the native one on the session's display.
e2e::Process launch(const std::string& name = "peekaboo", const std::vector<std::string>& args = {},
                    e2e::ProcessOptions options = {});
e2e::Process launch(e2e::ProgramKind kind, const std::string& name, const std::vector<std::string>& args = {},
                    e2e::ProcessOptions options = {});

struct RunningProgram {
    e2e::Process process;
    e2e::TopLevelWindow window; // its window as it was once shown, drawn and still
};

// Parks the pointer (see parkPointer), launches the named program and waits
// until its window is shown, the screen has stopped changing and the
// window's bounds have too. Throws, listing the windows, if it does not get
// there.
RunningProgram start(const std::string& name = "peekaboo", e2e::ProcessOptions options = {});
RunningProgram start(e2e::ProgramKind kind, const std::string& name, e2e::ProcessOptions options = {});

// Ends the program and waits until none of its windows is left (the next
// test's program must not meet them); throws, listing them, if any stays.
// Its windows are those carrying the process's pid unless `windows` says
// otherwise. Safe to call for a program that has ended or never started.
void stop(e2e::Process& process, e2e::WindowPredicate windows = {});
inline void stop(RunningProgram& program) { stop(program.process); }

// Whether `window` can be the program's main window: on screen and at
// least the minimum size. Nothing else the program shows is that big: a
// message box is smaller, and Wine's window for the application object is
// 1x1 (under a window manager its frame shows for a moment at the task
// button's size while it is restored).
bool isMainWindow(const e2e::TopLevelWindow& window);
// The main window of the process `pid`.
e2e::WindowPredicate mainWindowOf(int pid);

// Moves the pointer to the bottom-right corner of the primary monitor (the
// screen, but for the two monitors of the xinerama configuration), away from
// where the program's window shows and from a panel along the top, so a new
// window never starts under it.
void parkPointer();

// The absolute path of a file in the session's artifacts folder (made if
// need be), for what a program writes there (its standard error) or a file
// a test makes for it.
std::string artifactPath(const std::string& fileName);
// The whole of a text file; "" when it cannot be read.
std::string readText(const std::string& path);

// One of the pictures the artwork tool drew, decoded. Throws naming the file
// when it is missing or cannot be decoded.
platform::Pixels loadArt(const std::string& fileName);
// The same as an image of the harness.
e2e::Image loadArtImage(const std::string& fileName);
// The application's icon (MAINICON, the icon file of the artwork) as it
// shows in front of a background of `background`: the pixels its mask
// leaves out show the background.
e2e::Image loadMainIcon(std::uint32_t background);

} // namespace peekaboo_e2e
