// Reading the compositor's events and waiting for them: configures become
// the bounds the compositor gave, its close a close asked; the wake pipe
// ends a wait from any thread.
#include "platform/wayland/wayland_backend.h"

#include "xdg-shell-client.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace platform::wayland {

LRESULT WaylandPlatform::report(const Event& event)
{
    return sink_ ? sink_->report(event) : 0;
}

void WaylandPlatform::onToplevelConfigure(WaylandWindow& w, int width, int height, bool resizing)
{
    w.configuredSize = {std::max(0, width) * scale_, std::max(0, height) * scale_};
    w.resizingState = resizing;
}

void WaylandPlatform::onSurfaceConfigure(WaylandWindow& w, std::uint32_t serial)
{
    w.configureSerial = serial;
    w.ackPending = true;
    w.configured = true;
    bool resizeEnds = false;
    if (resizeRunning_ && compositorResize_ == w.handle) {
        if (w.resizingState)
            resizeSeen_ = true;
        else if (resizeSeen_)
            resizeEnds = true;
    }
    const Size asked = w.configuredSize;
    // A compositor may repeat the size it asked for last with a new state
    // (weston does, on activation): that is not news, and the size the
    // window took on its own since stands.
    const bool news = asked.width != w.lastAsked.width || asked.height != w.lastAsked.height || w.resizingState;
    w.lastAsked = asked;
    if (Debugging())
        std::fprintf(stderr, "%s: wayland: configured %dx%d\n", ProgramName().c_str(), asked.width, asked.height);
    if (news && asked.width > 0 && asked.height > 0 &&
        (asked.width != w.bounds.width || asked.height != w.bounds.height || w.cut.width > 0)) {
        // The compositor's size, laid out at no less than the minimum; a
        // smaller one cuts the buffer to it.
        const Size laid = {std::max(asked.width, w.minimum.width), std::max(asked.height, w.minimum.height)};
        const Size cut = laid.width != asked.width || laid.height != asked.height ? asked : Size{};
        if (cut.width != w.cut.width || cut.height != w.cut.height) {
            w.cut = cut;
            w.latestCommitted = false;  // the same frame, cut otherwise
        }
        if (laid.width != w.bounds.width || laid.height != w.bounds.height) {
            w.bounds.width = laid.width;
            w.bounds.height = laid.height;
            Event event;
            event.kind = EventKind::BoundsChanged;
            event.window = w.handle;
            event.bounds = w.bounds;
            report(event);  // the client lays itself out and presents
        }
    }
    // Answered with the frame presented for it, or with the one there is.
    if (windows_.count(w.handle) && w.ackPending)
        commit(w);
    if (resizeEnds)
        endCompositorResize();
}

void WaylandPlatform::onClose(WaylandWindow& w)
{
    // The compositor's close goes the way of the window's own close button.
    Event event;
    event.kind = EventKind::CloseAsked;
    event.window = w.handle;
    const POINT screen = cursorPos();
    event.screen = {screen.x, screen.y};
    event.time = lastTime_;
    report(event);
}

void WaylandPlatform::pollEvents()
{
    std::vector<Event> decided;
    decided.swap(pendingBounds_);
    for (Event& event : decided) {
        if (windows_.count(event.window)) {
            windows_.at(event.window)->bounds = event.bounds;
            report(event);
        }
    }
    if (wakePending_.exchange(false)) {
        drainWakePipe();
        Event wake;
        wake.kind = EventKind::Wake;
        const POINT screen = cursorPos();
        wake.screen = {screen.x, screen.y};
        wake.time = lastTime_;
        report(wake);
    }
    readEvents(0);
}

// Reads what the compositor sent, waiting up to `timeout` ms for it, and
// hands it to the listeners.
void WaylandPlatform::readEvents(int timeout)
{
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0)
            connectionLost();
    }
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display_);
        connectionLost();
    }
    pollfd source{wl_display_get_fd(display_), POLLIN, 0};
    int ready;
    while ((ready = poll(&source, 1, timeout)) < 0 && errno == EINTR) {
    }
    if (ready > 0 && (source.revents & POLLIN)) {
        if (wl_display_read_events(display_) < 0)
            connectionLost();
    } else {
        wl_display_cancel_read(display_);
        if (ready > 0 && (source.revents & (POLLERR | POLLHUP)))
            connectionLost();
    }
    if (wl_display_dispatch_pending(display_) < 0 || wl_display_dispatch_queue_pending(display_, bufferQueue_) < 0)
        connectionLost();
}

void WaylandPlatform::waitEvents()
{
    if (wl_display_prepare_read(display_) != 0)
        return;  // read already, not handed out yet
    if (wakePending_ || !pendingBounds_.empty()) {
        wl_display_cancel_read(display_);
        return;
    }
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display_);
        connectionLost();
    }
    pollfd sources[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    while (poll(sources, 2, -1) < 0) {
        if (errno != EINTR) {
            wl_display_cancel_read(display_);
            throw std::runtime_error(std::string("waiting for Wayland events: ") + std::strerror(errno));
        }
    }
    if (sources[0].revents & POLLIN) {
        if (wl_display_read_events(display_) < 0)
            connectionLost();
    } else {
        wl_display_cancel_read(display_);
        if (sources[0].revents & (POLLERR | POLLHUP))
            connectionLost();
    }
    // The flag is the wake; the byte only ends the wait.
    if (sources[1].revents)
        drainWakePipe();
}

void WaylandPlatform::wake()
{
    if (!wakePending_.exchange(true)) {
        const char byte = 1;
        // A full pipe already wakes the loop: nothing is lost then.
        [[maybe_unused]] ssize_t written = write(wakePipe_[1], &byte, 1);
    }
}

void WaylandPlatform::drainWakePipe()
{
    char bytes[64];
    while (read(wakePipe_[0], bytes, sizeof bytes) > 0) {
    }
}

}  // namespace platform::wayland
