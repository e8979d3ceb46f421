// A private X server for one test binary: an Xvfb, or for several monitors
// an Xephyr with Xinerama nested in an Xvfb of its own.
#pragma once

#include "harness/image.h"
#include "harness/process.h"

#include <chrono>
#include <string>
#include <vector>

struct _XDisplay;

namespace e2e {

struct MonitorSize {
    int width = 0;
    int height = 0;
};

class XServer {
public:
    // Starts Xvfb on a display number it picks itself (-displayfd) and returns
    // once the server accepts connections. Throws with the server's log if it
    // does not come up.
    explicit XServer(int width = 1280, int height = 1024);
    // The same, with more arguments for Xvfb (e.g. {"-extension", "MIT-SHM"}).
    XServer(int width, int height, const std::vector<std::string>& extraArguments);
    // Monitors side by side, left to right along the top, the first one the
    // primary: an Xephyr with one screen over all of them (+xinerama, so
    // Xinerama lists each as a head) hosted on an Xvfb of its own. Its
    // clients, screenshots and XTest input are the Xephyr's; the Xvfb only
    // shows the Xephyr's windows.
    explicit XServer(const std::vector<MonitorSize>& sideBySide);
    // Stops the window manager (if any) and the server.
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    int displayNumber() const { return displayNumber_; }
    // ":N", the value for DISPLAY.
    std::string displayName() const { return ":" + std::to_string(displayNumber_); }
    // The root's size: for monitors side by side, the box around them all.
    int width() const { return width_; }
    int height() const { return height_; }
    // Where each monitor is on the root, the primary first; one covering the
    // root when the server is a plain Xvfb.
    const std::vector<Rect>& monitors() const { return monitors_; }
    bool running() { return server_.running(); }
    // Kills the server at once (SIGKILL), as a crash would end it: its
    // clients lose their connections with no goodbye.
    void kill() { server_.kill(); }

    // Starts a window manager (e.g. {"openbox"}) and waits until it owns the
    // WM_S0 selection and maps the windows it is asked to. Under openbox this must happen before any
    // override-redirect window (such as a ProbeWindow) exists.
    void startWindowManager(const std::vector<std::string>& argv,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Starts a compositing manager (e.g. {"xcompmgr"}) in place of a window
    // manager, and waits until it owns the _NET_WM_CM_S0 selection.
    void startCompositor(const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    // Starts `argv` (which names descriptor 3 for -displayfd) with `options`,
    // logging to `logName` in the scratch folder, and waits until it accepts
    // connections; returns its display number. `role` names it in errors.
    int startServer(Process& server, std::vector<std::string> argv, ProcessOptions options,
                    const std::string& logName, const std::string& role);
    std::string logTail() const;
    // Starts `argv` as the window manager or compositor and waits until it
    // owns `selection`; returns the connection that watched, still open.
    _XDisplay* startSelectionOwner(const std::vector<std::string>& argv, const char* selection,
                                   const std::string& role, std::chrono::milliseconds timeout);

    int width_;
    int height_;
    std::vector<Rect> monitors_;
    int displayNumber_ = -1;
    std::string scratchFolder_;
    std::vector<std::string> logPaths_;
    // The Xvfb an Xephyr shows its monitors on; not started for a plain Xvfb.
    Process host_;
    Process server_;
    Process windowManager_;
};

} // namespace e2e
