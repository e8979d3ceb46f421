/*
 * Puts a real, window-manager-handled window on the screen and counts the polite close requests it
 * gets. The constructor opens a private X connection, sets title, hints and protocols before
 * mapping, then waits for MapNotify, so a constructed object has been seen mapped. Later calls
 * read the server's state or the queue of that same connection; the close count is a running total
 * that no method resets.
 */
#include "harness/ordinary_window.h"

#include "harness/process.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace e2e {

OrdinaryWindow::OrdinaryWindow(const std::string& displayName, const std::string& title, const Rect& bounds,
                               std::uint32_t rgb)
    : colour_(rgb)
{
    if (bounds.width <= 0 || bounds.height <= 0) {
        throw std::invalid_argument("an ordinary window needs a positive size, got " + toString(bounds));
    }
    prepareXlib();
    display_ = XOpenDisplay(displayName.c_str());
    if (!display_) {
        throw std::runtime_error("ordinary window cannot connect to X display '" + displayName + "'");
    }
    try {
        // A TrueColor visual of depth 24 (what the harness's Xvfb runs):
        // the pixel value is the colour itself.
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), bounds.x, bounds.y,
                                      static_cast<unsigned>(bounds.width), static_cast<unsigned>(bounds.height), 0, 0,
                                      rgb);
        XStoreName(display_, window_, title.c_str());
        XSizeHints size{};
        size.flags = USPosition | USSize;
        size.x = bounds.x;
        size.y = bounds.y;
        size.width = bounds.width;
        size.height = bounds.height;
        XSetWMNormalHints(display_, window_, &size);
        XWMHints hints{};
        hints.flags = InputHint | StateHint;
        hints.input = True;
        hints.initial_state = NormalState;
        XSetWMHints(display_, window_, &hints);
        // Announcing WM_DELETE_WINDOW makes a window manager send a ClientMessage on close instead
        // of cutting the client's connection, which is what makes the request countable.
        Atom deleteWindow = XInternAtom(display_, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(display_, window_, &deleteWindow, 1);
        // Must come before XMapWindow: MapNotify goes only to clients that have already selected
        // StructureNotifyMask.
        XSelectInput(display_, window_, StructureNotifyMask);
        XMapWindow(display_, window_);
        XSync(display_, False);
        bool shown = waitUntil(
            [this] {
                XEvent event;
                return XCheckTypedWindowEvent(display_, window_, MapNotify, &event) == True;
            },
            std::chrono::seconds(5), std::chrono::milliseconds(2));
        if (!shown) {
            throw std::runtime_error("ordinary window '" + title + "' was not mapped within 5 s");
        }
    } catch (...) {
        // The destructor does not run when a constructor throws, so the connection is closed here;
        // the server then drops the window with it.
        XCloseDisplay(display_);
        display_ = nullptr;
        throw;
    }
}

OrdinaryWindow::~OrdinaryWindow()
{
    if (display_) {
        XDestroyWindow(display_, window_);
        XSync(display_, False);
        XCloseDisplay(display_);
    }
}

bool OrdinaryWindow::mapped()
{
    XWindowAttributes attributes{};
    bool exists = XGetWindowAttributes(display_, window_, &attributes) != 0;
    takeLastXError();
    // IsViewable also needs the ancestors mapped, so a window inside an unmapped frame counts as
    // not mapped.
    return exists && attributes.map_state == IsViewable;
}

int OrdinaryWindow::closeRequests()
{
    // The round trip brings in messages the server has already queued for this connection before
    // they are counted.
    XSync(display_, False);
    drainPending();
    return closeRequests_;
}

void OrdinaryWindow::drainPending()
{
    Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
    Atom deleteWindow = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        // The protocol's atom travels in data.l[0]; other events are taken off the queue and
        // dropped.
        if (event.type == ClientMessage && event.xclient.message_type == protocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) {
            ++closeRequests_;
        }
    }
}

} // namespace e2e
