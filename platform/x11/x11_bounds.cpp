// A window's bounds: setWindowBounds answers from its own cache and sends
// the configure request with what the client presented meanwhile; a
// ConfigureNotify that answers an older request is dropped.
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
    if (bounds == w.bounds && w.requested.empty())
        return;
    const Bounds old = w.bounds;
    w.bounds = bounds;
    // What the client presents while it hears of the change is drawn
    // after the request, together with it, so that the new pixels and
    // the new size appear at once.
    ++w.deferDepth;
    try {
        sendBoundsChange(window, old, bounds);
    } catch (...) {
        finishBoundsRequest(window);
        throw;
    }
    finishBoundsRequest(window);
}

Bounds X11Platform::windowBounds(HWND window)
{
    return stateOf(window, "windowBounds").bounds;
}

void X11Platform::sendBoundsChange(HWND window, const Bounds& old, const Bounds& now)
{
    if (now.left != old.left || now.top != old.top)
        send(window, WM_MOVE, 0, MAKELPARAM(now.left, now.top));
    if (now.width != old.width || now.height != old.height)
        send(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(now.width, now.height));
}

// Sends the configure request for the window's (new) bounds, with
// whatever the client presented meanwhile.
void X11Platform::finishBoundsRequest(HWND window)
{
    auto found = windows_.find(window);
    if (found == windows_.end())
        return;
    X11Window& w = *found->second;
    --w.deferDepth;
    if (w.deferDepth > 0)
        return;
    const bool grab = !w.pendingAreas.empty();
    if (grab)
        XGrabServer(display_);
    const Bounds& b = w.bounds;
    w.requested.push_back(b);
    while (w.requested.size() > 64)
        w.requested.pop_front();  // answers that never came
    w.lastRequestSerial = NextRequest(display_);
    XMoveResizeWindow(display_, w.xid, b.left, b.top, static_cast<unsigned>(std::max(1, b.width)),
                      static_cast<unsigned>(std::max(1, b.height)));
    drawPending(w, grab);
    if (grab)
        XUngrabServer(display_);
    XFlush(display_);
}

void X11Platform::onConfigure(const XConfigureEvent& event)
{
    X11Window* w = byXid(event.window);
    if (!w)
        return;
    Bounds seen{event.x, event.y, event.width, event.height};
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
    const Bounds old = w->bounds;
    if (seen == old)
        return;
    w->bounds = seen;
    sendBoundsChange(w->handle, old, seen);
}

}  // namespace platform::x11
