// A sway 1.7 session for end-to-end tests: headless, software-rendered,
// without input devices of its own, XWayland enabled, run as an
// unprivileged user (sway refuses root) inside a private mount and network
// namespace. There /tmp is a tmpfs of the session's own, so the X display
// number wlroots picks for XWayland (its lock file in /tmp, its sockets in
// /tmp/.X11-unix and the abstract namespace) meets no other X server of
// the machine.
//
// Every client (the program, swaymsg, grim, the virtual pointer) runs as
// the same user inside the same namespaces, with an environment made here
// and nothing of the test binary's.
#pragma once

#include "harness/image.h"
#include "harness/json.h"
#include "harness/process.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sway_e2e {

class VirtualPointer;

struct SwayConfig {
    int width = 1280;
    int height = 1024;
    // The desktop behind every window (swaybg's solid colour): nothing the
    // program draws uses it, so any pixel of it inside a window is a hole.
    std::uint32_t background = 0xFF00FF;
};

struct ClientOptions {
    // Added to (or replacing) the session's client environment:
    // PATH, HOME, XDG_RUNTIME_DIR, LANG, WAYLAND_DISPLAY, SWAYSOCK and the
    // sanitizers' options the test binary has.
    std::map<std::string, std::string> environment;
    // Names taken out of that environment (WAYLAND_DISPLAY for an X client).
    std::vector<std::string> unset;
    // Files here, outside the namespaces, truncated first. Empty: inherit.
    std::string stdoutPath;
    std::string stderrPath;
    // {descriptor here, number in the client}, as e2e::ProcessOptions.
    std::vector<std::pair<int, int>> passDescriptors;
};

// One toplevel in sway's tree.
struct View {
    int id = 0;      // sway's container id, for [con_id=...] criteria
    int pid = 0;
    std::string shell;   // "xdg_shell" or "xwayland"
    std::string appId;   // xdg_shell
    std::string xClass;  // xwayland: WM_CLASS class
    std::string name;    // the title
    bool floating = false;
    bool focused = false;
    e2e::Rect container; // the container on the layout, sway's decorations included
    e2e::Rect content;   // where the client's surface shows on the layout
};

std::string toString(const View& view);

class SwaySession {
public:
    // Starts the namespaces and sway in them and waits until sway answers,
    // its output has the configured size, XWayland's sockets are there and
    // the background is drawn. `scratchDir` (made if need be) receives
    // sway's configuration and log and the clients' output. Throws, with
    // the end of sway's log, if sway does not get there.
    SwaySession(const std::string& scratchDir, SwayConfig config = {});
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    const SwayConfig& config() const { return config_; }
    int width() const { return config_.width; }
    int height() const { return config_.height; }
    std::uint32_t background() const { return config_.background; }
    // sway's Wayland socket, e.g. "wayland-1", and XWayland's display, ":0".
    const std::string& waylandDisplay() const { return waylandDisplay_; }
    const std::string& xDisplay() const { return xDisplay_; }
    const std::string& scratchDir() const { return scratchDir_; }
    std::string logPath() const;
    // sway's process; its pid is sway's.
    e2e::Process& sway() { return sway_; }

    // Starts a client in the session. Its pid is the client's own: the
    // steps that enter the namespaces and change the user replace
    // themselves with it.
    e2e::Process startClient(const std::vector<std::string>& argv, const ClientOptions& options = {});
    // Runs a client to its end and returns its standard output; throws with
    // its standard error when it fails or does not end within `timeout`.
    std::string runClient(const std::vector<std::string>& argv,
                          std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // swaymsg with these arguments; its output.
    std::string swaymsg(const std::vector<std::string>& arguments);
    // Runs sway commands (one string, as swaymsg takes it); throws with
    // sway's error when one fails.
    void command(const std::string& commands);
    Json tree();
    std::vector<View> views();
    std::optional<View> viewOfPid(int pid);
    // The views, one a line, for messages.
    std::string describeViews();

    // The whole layout as grim shows it (the cursor included: park the
    // pointer away from what you look at).
    e2e::Image screenshot();
    // Saves screenshot() as <dir>/<name>.png; returns the path.
    std::string saveScreenshot(const std::string& dir, const std::string& name);

    // A path under which the session's user can read (and run) the file at
    // `hostPath`: the same path when it can already, else (and for any file
    // under the machine's /tmp, which the session does not see) a copy in
    // the session's private /tmp.
    std::string readablePath(const std::string& hostPath);

    // The session's pointer: one zwlr_virtual_pointer_v1 device, started
    // on first use and parked in the bottom-right corner.
    VirtualPointer& pointer();
    // The pointer to the bottom-right corner, away from every window.
    void parkPointer();
    // Where the parked pointer's cursor may show.
    e2e::Rect parkedCursorArea() const;

private:
    std::string insideTmp(const std::string& relative) const; // a path of the private /tmp, seen from here
    std::string endOfLog() const;
    void startNamespaces();
    void writeConfig();
    void startSway();
    void waitUntilReady();

    SwayConfig config_;
    std::string scratchDir_;
    e2e::Process holder_; // keeps the namespaces; every process of the session enters them through it
    e2e::Process sway_;
    std::string waylandDisplay_;
    std::string swaySocket_;
    std::string xDisplay_;
    std::unique_ptr<VirtualPointer> pointer_;
    int copies_ = 0;
};

// The user the session runs as: nobody.
constexpr int kSessionUid = 65534;
constexpr int kSessionGid = 65534;

} // namespace sway_e2e
