// weston 10 for the end-to-end tests: its X11 backend shows its output as
// one X window on the test's own Xvfb, so a screenshot is XGetImage of that
// window's area on the root, and XTest input into the Xvfb reaches weston
// as a real pointer and keyboard. It runs with a private runtime folder, its
// own socket name and its own weston.ini: the desktop shell with no panel,
// a flat background of a known colour, no animations, no screen lock.
#pragma once

#include "output_lines.h"

#include "harness/desktop.h"
#include "harness/image.h"
#include "harness/process.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace wayland_e2e {

struct WestonOptions {
    int outputWidth = 1024;
    int outputHeight = 768;
    // What the desktop shell draws behind every window. Nothing the program
    // or the probes draw uses it.
    std::uint32_t background = 0x204060;
    // weston's log (its --log file) goes here.
    std::string logFolder;
    // weston's debug protocol (--debug), through which weston-debug reads
    // its scene graph and its protocol dump.
    bool debugProtocol = false;
    // More of weston's environment (say XCURSOR_PATH, which its clients
    // read for their cursors).
    std::map<std::string, std::string> environment;
};

class Weston {
public:
    // Starts weston on `desktop`'s X server and returns once it is up: its
    // socket answers, its X window is mapped and the desktop shell has drawn
    // the background over the whole output. The pointer is parked outside
    // the output first, so that no cursor is drawn in it. Throws with
    // weston's log when it does not get there.
    Weston(e2e::Desktop& desktop, const std::string& displayName, const WestonOptions& options);
    ~Weston();
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    const WestonOptions& options() const { return options_; }
    const std::string& socketName() const { return socketName_; }
    const std::string& runtimeFolder() const { return runtimeFolder_; }
    std::string socketPath() const { return runtimeFolder_ + "/" + socketName_; }
    // WAYLAND_DISPLAY and XDG_RUNTIME_DIR for a client of this weston.
    std::map<std::string, std::string> clientEnvironment() const;

    bool running() { return process_.running(); }
    // Throws with the log's tail when weston has exited.
    void requireRunning();
    e2e::WindowId window() const { return window_; }

    // Where the output shows on the X screen.
    const e2e::Rect& outputOnScreen() const { return outputOnScreen_; }
    // The screen point that shows the output point `p` (the X window shows
    // the output 1:1, which the harness tests measure).
    e2e::Point toScreen(e2e::Point p) const { return {outputOnScreen_.x + p.x, outputOnScreen_.y + p.y}; }
    e2e::Rect toScreen(const e2e::Rect& r) const
    {
        return {outputOnScreen_.x + r.x, outputOnScreen_.y + r.y, r.width, r.height};
    }
    // What the output shows, in output coordinates. weston draws its cursor
    // into the output, and leaves it where it was when the X pointer leaves
    // its window: a test that wants no cursor in the picture keeps the
    // pointer over a probe, which shows none.
    e2e::Image grabOutput() const;

    // weston's pointer starts at (100, 100) of the output, and weston may
    // draw its cursor there before the pointer has moved: around there.
    static constexpr e2e::Rect kStartingCursor{90, 90, 48, 48};
    // Where weston's cursor shows when its pointer is at the output point
    // `p`: cursors are smaller than this around their hot spot.
    static e2e::Rect cursorAround(e2e::Point p) { return {p.x - 32, p.y - 32, 64, 64}; }
    // How many pixels outside `cursor` the background does not cover (0
    // once the desktop shell has drawn it and no window shows).
    int backgroundPixelsMissing(const e2e::Rect& cursor = kStartingCursor) const;

    std::string logTail(std::size_t limit = 4000) const { return log_.tail(limit); }
    const std::string& logPath() const { return log_.path(); }

private:
    e2e::Desktop& desktop_;
    WestonOptions options_;
    std::string scratchFolder_;
    std::string runtimeFolder_;
    std::string socketName_;
    OutputLines log_;
    e2e::Process process_;
    e2e::WindowId window_ = 0;
    e2e::Rect outputOnScreen_;
};

} // namespace wayland_e2e
