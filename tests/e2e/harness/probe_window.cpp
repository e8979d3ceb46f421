/*
 * Shows a solid-coloured window outside the window manager's control and records the button and
 * key events that land on it. The constructor returns after MapNotify has arrived; from then on
 * events collect in the X queue until takeEvents moves them through drainPending into recorded_
 * and hands that list over. Calls that change position or stacking end with XSync, so the server
 * has processed the request by the time they return.
 */
#include "harness/probe_window.h"

#include "harness/process.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <stdexcept>

namespace e2e {

namespace {

// Asks the default colormap for the pixel value instead of assuming a layout. X channels have 16
// bits, so each byte is multiplied by 0x101 to fill the range: 0x80 becomes 0x8080 and 0xFF
// becomes 0xFFFF.
unsigned long pixelFor(Display* display, std::uint32_t rgb)
{
    XColor colour{};
    colour.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 0x101);
    colour.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 0x101);
    colour.blue = static_cast<unsigned short>((rgb & 0xFF) * 0x101);
    colour.flags = DoRed | DoGreen | DoBlue;
    if (!XAllocColor(display, DefaultColormap(display, DefaultScreen(display)), &colour)) {
        throw std::runtime_error("cannot allocate probe colour " + colourName(rgb));
    }
    return colour.pixel;
}

} // namespace

std::string toString(const ProbeEvent& event)
{
    std::string what;
    switch (event.kind) {
    case ProbeEvent::Kind::ButtonDown:
        what = "press button " + std::to_string(event.button);
        break;
    case ProbeEvent::Kind::ButtonUp:
        what = "release button " + std::to_string(event.button);
        break;
    case ProbeEvent::Kind::KeyDown:
        what = "press key " + event.key;
        break;
    case ProbeEvent::Kind::KeyUp:
        what = "release key " + event.key;
        break;
    }
    return what + " at " + toString(event.local) + " (screen " + toString(event.screen) + ")";
}

ProbeWindow::ProbeWindow(const std::string& displayName, const Rect& bounds, std::uint32_t rgb)
    : bounds_(bounds), colour_(rgb)
{
    if (bounds.width <= 0 || bounds.height <= 0) {
        throw std::invalid_argument("probe window needs a positive size, got " + toString(bounds));
    }
    prepareXlib();
    display_ = XOpenDisplay(displayName.c_str());
    if (!display_) {
        throw std::runtime_error("probe window cannot connect to X display '" + displayName + "'");
    }
    try {
        XSetWindowAttributes attributes{};
        // Keeps the window manager from framing or placing the window, so the requested bounds are
        // the ones on screen.
        attributes.override_redirect = True;
        attributes.background_pixel = pixelFor(display_, rgb);
        attributes.event_mask =
            ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask | StructureNotifyMask | ExposureMask;
        window_ = XCreateWindow(display_, DefaultRootWindow(display_), bounds.x, bounds.y,
                                static_cast<unsigned>(bounds.width), static_cast<unsigned>(bounds.height), 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
        XStoreName(display_, window_, "e2e probe");
        XMapRaised(display_, window_);
        XSync(display_, False);
        bool mapped = waitUntil(
            [this] {
                // Takes just the MapNotify out of the queue; other events stay there for
                // drainPending.
                XEvent event;
                return XCheckTypedWindowEvent(display_, window_, MapNotify, &event) == True;
            },
            std::chrono::seconds(5), std::chrono::milliseconds(2));
        if (!mapped) {
            throw std::runtime_error("probe window at " + toString(bounds) + " was not mapped within 5 s");
        }
    } catch (...) {
        // No destructor runs after a throwing constructor, so the connection, and the window with
        // it, is released here.
        XCloseDisplay(display_);
        throw;
    }
}

ProbeWindow::~ProbeWindow()
{
    if (display_) {
        XDestroyWindow(display_, window_);
        XSync(display_, False);
        XCloseDisplay(display_);
    }
}

void ProbeWindow::raise()
{
    XRaiseWindow(display_, window_);
    XSync(display_, False);
}

void ProbeWindow::moveTo(Point topLeft)
{
    XMoveWindow(display_, window_, topLeft.x, topLeft.y);
    XSync(display_, False);
    // Noted from the request, without waiting for a ConfigureNotify; bounds() would otherwise keep
    // the old place.
    bounds_.x = topLeft.x;
    bounds_.y = topLeft.y;
}

void ProbeWindow::lower()
{
    XLowerWindow(display_, window_);
    XSync(display_, False);
}

void ProbeWindow::drainPending()
{
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        ProbeEvent recorded;
        if (event.type == ButtonPress || event.type == ButtonRelease) {
            recorded.kind = event.type == ButtonPress ? ProbeEvent::Kind::ButtonDown : ProbeEvent::Kind::ButtonUp;
            recorded.button = static_cast<int>(event.xbutton.button);
            recorded.local = {event.xbutton.x, event.xbutton.y};
            recorded.screen = {event.xbutton.x_root, event.xbutton.y_root};
        } else if (event.type == KeyPress || event.type == KeyRelease) {
            recorded.kind = event.type == KeyPress ? ProbeEvent::Kind::KeyDown : ProbeEvent::Kind::KeyUp;
            // Index 0 is the unshifted keysym, so Shift with the A key is recorded as "a". A
            // keysym without a name gives null, which becomes an empty key.
            const char* name = XKeysymToString(XLookupKeysym(&event.xkey, 0));
            recorded.key = name ? name : "";
            recorded.local = {event.xkey.x, event.xkey.y};
            recorded.screen = {event.xkey.x_root, event.xkey.y_root};
        } else {
            // MapNotify, Expose and the like are consumed but not recorded, so they do not count
            // towards atLeast.
            continue;
        }
        recorded_.push_back(recorded);
    }
}

std::vector<ProbeEvent> ProbeWindow::takeEvents(std::size_t atLeast, std::chrono::milliseconds timeout)
{
    // The round trip makes the server flush every event it already queued
    // for this connection.
    XSync(display_, False);
    drainPending();
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (recorded_.size() < atLeast) {
        // Worked out afresh on each pass, so an unrelated event that wakes poll does not extend
        // the deadline. With atLeast 2 and one press recorded, a release 30 ms later ends the wait
        // at once.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd entry{ConnectionNumber(display_), POLLIN, 0};
        // The result is not needed: after a timeout, an interruption or new data, the loop drains
        // and checks the count and the clock again.
        poll(&entry, 1, static_cast<int>(left.count()));
        drainPending();
    }
    std::vector<ProbeEvent> events;
    // Swapping empties recorded_, so each event is returned once, even when the timeout left fewer
    // than atLeast.
    events.swap(recorded_);
    return events;
}

} // namespace e2e
