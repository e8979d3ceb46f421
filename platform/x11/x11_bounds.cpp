// A window's bounds: setWindowBounds answers from its own cache and asks
// the server, a new size together with the frame presented for it; a
// ConfigureNotify that answers an older request is dropped, and one that
// says the window system put the window elsewhere is reported.
#include "platform/x11/x11_backend.h"

#include <algorithm>

namespace platform::x11 {

namespace {

// Serial numbers wrap around; a is before b when the difference is negative.
bool SerialBefore(unsigned long a, unsigned long b)
{
    return static_cast<long>(a - b) < 0;
}

}  // namespace

void X11Platform::setWindowBounds(HWND window, const Bounds& bounds)
{
    X11Window& w = stateOf(window, "setWindowBounds");
    RequireNonNegativeSize(bounds.width, bounds.height, "setWindowBounds");
    if (w.isApplication) {
        w.bounds = bounds;
        return;
    }
    if (bounds == w.bounds && w.requested.empty() && !w.boundsUnsent)
        return;
    const bool sized = bounds.width != w.bounds.width || bounds.height != w.bounds.height;
    w.bounds = bounds;
    w.boundsUnsent = true;
    // A new size goes to the server with the frame for it (present); a
    // move alone goes now.
    if (!sized || !w.presented)
        sendBounds(w);
}

Bounds X11Platform::windowBounds(HWND window)
{
    return stateOf(window, "windowBounds").bounds;
}

void X11Platform::sendBounds(X11Window& w)
{
    if (!w.boundsUnsent || !w.xid)
        return;
    w.boundsUnsent = false;
    const Bounds& b = w.bounds;
    w.requested.push_back(b);
    while (w.requested.size() > 64)
        w.requested.pop_front();  // answers that never came
    w.lastRequestSerial = NextRequest(display_);
    XMoveResizeWindow(display_, w.xid, b.left, b.top, static_cast<unsigned>(std::max(1, b.width)),
                      static_cast<unsigned>(std::max(1, b.height)));
    XFlush(display_);
}

void X11Platform::sendAllBounds()
{
    for (auto& entry : windows_)
        sendBounds(*entry.second);
}

void X11Platform::changeBoundsOnOwn(X11Window& w, const Bounds& bounds)
{
    if (bounds == w.bounds)
        return;
    w.bounds = bounds;
    w.boundsUnsent = true;
    sendBounds(w);
    reportBounds(w);
}

void X11Platform::reportBounds(const X11Window& w)
{
    Event event;
    event.kind = EventKind::BoundsChanged;
    event.window = w.handle;
    event.bounds = w.bounds;
    event.screen = {pointer_.x, pointer_.y};
    event.time = lastTime_;
    report(event);
}

void X11Platform::onConfigure(const XConfigureEvent& event)
{
    X11Window* w = byXid(event.window);
    if (!w)
        return;
    Bounds seen{event.x, event.y, event.width, event.height};
    // A synthetic event (any client can send one) tells where the window
    // is; its size is taken only from the server. A window manager that
    // refuses a size answers with a synthetic event of the size the window
    // kept, so a size other than the one the client set is asked of the
    // server (a round trip, only then).
    if (event.send_event) {
        seen.width = w->bounds.width;
        seen.height = w->bounds.height;
        if (event.width != w->bounds.width || event.height != w->bounds.height) {
            ::Window root = 0;
            int x = 0;
            int y = 0;
            unsigned width = 0;
            unsigned height = 0;
            unsigned border = 0;
            unsigned depth = 0;
            if (XGetGeometry(display_, w->xid, &root, &x, &y, &width, &height, &border, &depth)) {
                seen.width = static_cast<int>(width);
                seen.height = static_cast<int>(height);
            }
        }
    }
    // A real event of a reparented window is relative to the window
    // manager's frame; only the window manager's own (synthetic) ones
    // and those of a child of the root say where the window is.
    const bool placed = event.send_event || w->parent == root_;
    if (!placed) {
        int x = 0;
        int y = 0;
        ::Window child = 0;
        XTranslateCoordinates(display_, w->xid, root_, 0, 0, &x, &y, &child);
        seen.left = x;
        seen.top = y;
    }
    auto answered = std::find_if(w->requested.begin(), w->requested.end(), [&](const Bounds& request) {
        return placed ? request == seen : request.width == seen.width && request.height == seen.height;
    });
    if (answered != w->requested.end()) {
        const bool latest = answered + 1 == w->requested.end();
        w->requested.erase(w->requested.begin(), answered + 1);
        if (!latest)
            return;  // an answer to an older request: a newer one is on its way
    } else if (!w->requested.empty() && SerialBefore(event.serial, w->lastRequestSerial)) {
        return;  // the server had not seen our latest request yet
    } else {
        w->requested.clear();  // the window system decided otherwise
    }
    if (w->boundsUnsent || seen == w->bounds)
        return;  // the client has newer bounds on their way
    if (!windowManagerRunning() &&
        (seen.width < w->minimum.width || seen.height < w->minimum.height)) {
        // Another program sized the window below its minimum, and no
        // window manager decides sizes: the minimum goes back.
        seen.width = std::max(seen.width, w->minimum.width);
        seen.height = std::max(seen.height, w->minimum.height);
        const bool moved = seen != w->bounds;
        w->bounds = seen;
        w->boundsUnsent = true;
        sendBounds(*w);
        if (moved)
            reportBounds(*w);
        return;
    }
    w->bounds = seen;
    reportBounds(*w);
}

}  // namespace platform::x11
