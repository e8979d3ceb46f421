// weston 10 as the window system of the contract tests on the Wayland
// backend: the end-to-end suites' weston (tests/wayland/weston/weston.h) on
// its X11 backend inside the driver's Xvfb, whose output is one X window
// (what the screen shows is XGetImage of it) and which takes XTest input
// into that window as a person's pointer and keyboard. Its cursors are all
// see-through here, since weston draws the cursor into the output. What the
// driver reads of it without the backend comes through weston's debug
// protocol: the scene graph (where each window is) and the dump of every
// message between weston and its clients.
#pragma once

#include "weston.h"

#include "harness/desktop.h"
#include "harness/process.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace contract {

// A toplevel window on weston's output.
struct WestonView {
    int pid = 0;
    unsigned surface = 0;  // the client's wl_surface id
    e2e::Rect bounds;      // in output pixels
};

class WestonWindowSystem {
public:
    // Starts weston on `desktop`'s X server with an output of `width` x
    // `height` showing `background`, and its protocol dump; returns once the
    // desktop shell has drawn the background and the dump is being written.
    WestonWindowSystem(e2e::Desktop& desktop, const std::string& xDisplay, int width, int height,
                       std::uint32_t background);
    ~WestonWindowSystem();
    WestonWindowSystem(const WestonWindowSystem&) = delete;
    WestonWindowSystem& operator=(const WestonWindowSystem&) = delete;

    // WAYLAND_DISPLAY and XDG_RUNTIME_DIR of a client of this weston.
    const std::string& socketName() const { return weston_->socketName(); }
    const std::string& runtimeFolder() const { return weston_->runtimeFolder(); }
    // XCURSOR_PATH of the see-through cursors: their theme is the default one.
    const std::string& cursorPath() const { return cursorPath_; }
    // Where the output is on the X screen.
    const e2e::Rect& output() const { return weston_->outputOnScreen(); }

    // The toplevel windows of the scene graph, the topmost first.
    std::vector<WestonView> toplevels();
    // weston's dump of the protocol, which grows as long as weston runs.
    const std::string& protocolDumpPath() const { return dumpPath_; }

    // Throws with the tail of weston's log when weston has exited.
    void requireRunning() { weston_->requireRunning(); }

private:
    void startDump();

    std::string folder_;
    std::string cursorPath_;
    std::string dumpPath_;
    std::unique_ptr<wayland_e2e::Weston> weston_;
    e2e::Process dump_;
};

}  // namespace contract
