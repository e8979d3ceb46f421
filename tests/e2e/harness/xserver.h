// A private Xvfb server for one test binary.
#pragma once

#include "harness/process.h"

#include <chrono>
#include <string>
#include <vector>

struct _XDisplay;

namespace e2e {

class XServer {
public:
    // Starts Xvfb on a display number it picks itself (-displayfd) and returns
    // once the server accepts connections. Throws with the server's log if it
    // does not come up.
    explicit XServer(int width = 1280, int height = 1024);
    // The same, with more arguments for Xvfb (e.g. {"-extension", "MIT-SHM"}).
    XServer(int width, int height, const std::vector<std::string>& extraArguments);
    // Stops the window manager (if any) and the server.
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    int displayNumber() const { return displayNumber_; }
    // ":N", the value for DISPLAY.
    std::string displayName() const { return ":" + std::to_string(displayNumber_); }
    int width() const { return width_; }
    int height() const { return height_; }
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
    std::string logTail() const;
    // Starts `argv` as the window manager or compositor and waits until it
    // owns `selection`; returns the connection that watched, still open.
    _XDisplay* startSelectionOwner(const std::vector<std::string>& argv, const char* selection,
                                   const std::string& role, std::chrono::milliseconds timeout);

    int width_;
    int height_;
    int displayNumber_ = -1;
    std::string scratchFolder_;
    std::string logPath_;
    Process server_;
    Process windowManager_;
};

} // namespace e2e
