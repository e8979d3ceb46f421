// weston 10 for the contract tests on the Wayland backend, on its X11
// backend inside the driver's Xvfb: the output is one X window (what the
// screen shows is XGetImage of it) and XTest input into that window reaches
// weston as a person's pointer and keyboard. It runs with a runtime folder,
// a socket and a weston.ini of its own: the desktop shell with no panel, a
// flat background, no animations, no idle lock, and a cursor theme whose
// cursors are all see-through, since weston draws the cursor into the
// output. What the driver reads of it without the backend comes through
// weston's debug protocol: the scene graph (where each window is) and the
// dump of every message between weston and its clients.
#pragma once

#include "harness/desktop.h"
#include "harness/process.h"

#include <cstdint>
#include <string>
#include <vector>

namespace contract {

// A toplevel window on weston's output.
struct WestonView {
    int pid = 0;
    unsigned surface = 0;  // the client's wl_surface id
    e2e::Rect bounds;      // in output pixels
};

class WestonCompositor {
public:
    // Starts weston on `desktop`'s X server with an output of `width` x
    // `height` showing `background`, and the protocol dump; returns once
    // the desktop shell has drawn the background over the whole output and
    // the dump is written. Throws with weston's log when it does not get
    // there.
    WestonCompositor(e2e::Desktop& desktop, const std::string& xDisplay, int width, int height,
                     std::uint32_t background);
    ~WestonCompositor();
    WestonCompositor(const WestonCompositor&) = delete;
    WestonCompositor& operator=(const WestonCompositor&) = delete;

    // WAYLAND_DISPLAY and XDG_RUNTIME_DIR of a client of this weston.
    const std::string& socketName() const { return socketName_; }
    const std::string& runtimeFolder() const { return runtimeFolder_; }
    // XCURSOR_PATH and XCURSOR_THEME of the see-through cursors.
    const std::string& cursorPath() const { return cursorPath_; }
    static const char* cursorTheme() { return "contract-unseen"; }

    // weston's X window, and where its output is on the X screen.
    e2e::WindowId window() const { return window_; }
    const e2e::Rect& output() const { return output_; }

    // The toplevel windows of the scene graph, the topmost first.
    std::vector<WestonView> toplevels();
    // weston's dump of the protocol, which grows as long as weston runs.
    const std::string& protocolDumpPath() const { return dumpPath_; }

    // Throws with the tail of weston's log when weston has exited.
    void requireRunning();
    std::string logTail() const;

private:
    void startDump();

    e2e::Desktop& desktop_;
    std::string scratchFolder_;
    std::string runtimeFolder_;
    std::string socketName_ = "contract-weston";
    std::string cursorPath_;
    std::string logPath_;
    std::string dumpPath_;
    e2e::Process weston_;
    e2e::Process dump_;
    e2e::WindowId window_ = 0;
    e2e::Rect output_;
};

}  // namespace contract
