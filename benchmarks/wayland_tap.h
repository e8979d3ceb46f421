// A relay between Wayland clients and the compositor that reads the
// messages passing through it and notes, on the benchmark's own clock, the
// few the benchmarks time: each configure that reaches a client's toplevel,
// each commit of its surface (with the size of the buffer it carries), the
// pointer events it gets and the interactive resize it asks for. Every
// client is measured the same way through it and runs unchanged; the relay
// costs each message one more local socket hop.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

using TapClock = std::chrono::steady_clock;

struct TapEvent {
    enum class Kind {
        Connected,      // a client connected to the tap
        Configure,      // xdg_surface.configure to a toplevel: width x height of its xdg_toplevel.configure
        Commit,         // wl_surface.commit of a toplevel's surface; width x height of a buffer attached since the last
        PointerEnter,   // x, y on the surface
        PointerMotion,  // x, y on the surface
        PointerButton,  // pressed
        ResizeAsked,    // xdg_toplevel.resize
        ProtocolError,  // wl_display.error to the client
    };
    Kind kind = Kind::Commit;
    TapClock::time_point at;
    int width = 0;
    int height = 0;
    bool withBuffer = false;  // a commit that carries a new buffer
    double x = 0;
    double y = 0;
    bool pressed = false;
};

class WaylandTap {
public:
    // Listens on <runtimeDir>/<name> and relays each client that connects
    // there to the compositor listening on <runtimeDir>/<compositorName>.
    WaylandTap(const std::string& runtimeDir, const std::string& name, const std::string& compositorName);
    ~WaylandTap();
    WaylandTap(const WaylandTap&) = delete;
    WaylandTap& operator=(const WaylandTap&) = delete;

    // The value for WAYLAND_DISPLAY.
    const std::string& name() const { return name_; }

    // Everything noted since the last clear().
    std::vector<TapEvent> events() const;
    std::size_t eventCount() const;
    void clear();
    // Waits until `done` holds for the events noted so far; false when
    // `timeout` passes first.
    bool waitFor(const std::function<bool(const std::vector<TapEvent>&)>& done, std::chrono::milliseconds timeout) const;
    // Messages relayed either way since the tap began, timed or not.
    long long messageCount() const { return messages_; }
    // Clients connected now.
    int connections() const;
    // Waits until no client is connected; false when `timeout` passes first.
    bool waitForNoConnection(std::chrono::milliseconds timeout) const;

private:
    struct Connection;
    void acceptLoop();
    void note(const TapEvent& event);
    void ended();

    std::string name_;
    std::string compositorPath_;
    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::thread acceptor_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<TapEvent> events_;
    std::atomic<long long> messages_{0};
    int open_ = 0;
    std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace bench
