// Making, destroying, showing and activating windows. What each window
// tells the window manager is in x11_window_manager.cpp.
#include "platform/x11/x11_backend.h"

#include <X11/extensions/shape.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace platform::x11 {

HWND X11Platform::createApplicationWindow(const std::string& title, WindowClient* client)
{
    // No X window: the window manager minimises, restores, activates and
    // closes the window that carries the taskbar entry itself, so the
    // client hears of none of it.
    auto w = std::make_unique<X11Window>();
    w->isApplication = true;
    w->title = title;
    w->client = client;
    return adopt(std::move(w));
}

HWND X11Platform::createWindow(const Bounds& bounds, HWND owner, std::uint32_t colorKey, WindowClient* client)
{
    if (!client)
        throw std::invalid_argument("createWindow without a window client");
    if (colorKey > 0xFFFFFF && colorKey != kNoColorKey)
        throw std::invalid_argument("colour key " + std::to_string(colorKey) + " is not a 0x00RRGGBB colour");
    RequireNonNegativeSize(bounds.width, bounds.height, "createWindow");
    X11Window* ownerState = owner ? &stateOf(owner, "createWindow (owner)") : nullptr;
    X11Window* app = ownerState && ownerState->isApplication ? ownerState : nullptr;

    auto w = std::make_unique<X11Window>();
    w->owner = owner;
    w->client = client;
    w->colorKey = colorKey;
    w->bounds = bounds;
    w->parent = root_;
    // Under a compositor the key is made see-through by alpha, which it
    // honours, and not by the bounding shape, which it does not.
    w->translucent = colorKey != kNoColorKey && argbVisual_ && compositorRunning();
    w->visual = w->translucent ? argbVisual_ : visual_;
    w->depth = w->translucent ? 32 : depth_;
    if (Debugging()) {
        std::fprintf(stderr, "%s: %s\n", ProgramName().c_str(),
                     w->translucent ? "a compositor runs: see-through pixels have alpha 0 (32-bit visual)"
                                    : "see-through pixels are cut out by the window's shape");
    }

    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;  // every pixel comes from the frame
    attributes.border_pixel = 0;
    attributes.bit_gravity = NorthWestGravity;
    attributes.colormap = w->translucent ? argbColormap_ : DefaultColormap(display_, screen_);
    attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask;
    w->xid = XCreateWindow(display_, root_, bounds.left, bounds.top, std::max(1, bounds.width),
                           std::max(1, bounds.height), 0, w->depth, InputOutput, w->visual,
                           CWBackPixmap | CWBorderPixel | CWBitGravity | CWColormap | CWEventMask, &attributes);
    XGCValues gcValues{};
    gcValues.graphics_exposures = False;
    w->gc = XCreateGC(display_, w->xid, GCGraphicsExposures, &gcValues);
    // Nothing shows until the first present.
    XShapeCombineRectangles(display_, w->xid, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    if (shmAvailable_ && bounds.width > 0 && bounds.height > 0) {
        // The first frame most likely has the window's size; 32 bits a
        // pixel at depths 24 and 32.
        prepareSegment(static_cast<std::size_t>(bounds.width) * 4 * static_cast<std::size_t>(bounds.height));
    }

    // A window belongs to the one that carries the taskbar entry of its
    // application, or to a plain window that owns it.
    X11Window* belongsTo = nullptr;
    if (app && app->taskbarWindow && windows_.count(app->taskbarWindow))
        belongsTo = windows_.at(app->taskbarWindow).get();
    else if (ownerState && !app)
        belongsTo = ownerState;
    describeToWindowManager(*w, app ? app->title : ProgramName(), belongsTo);
    X11Window& made = *w;
    HWND handle = adopt(std::move(w));
    if (app && !app->taskbarWindow) {
        app->taskbarWindow = handle;
        setTaskbarEntry(made, *app);
    }
    XFlush(display_);
    return handle;
}

void X11Platform::destroyWindow(HWND window)
{
    X11Window& w = stateOf(window, "destroyWindow");
    if (capture_ == window)
        releasePointer();
    if (w.client) {
        Event event;
        event.kind = EventKind::Destroyed;
        event.window = window;
        report(event);
    }
    auto found = windows_.find(window);
    if (found == windows_.end())
        return;  // the client destroyed it itself meanwhile
    std::unique_ptr<X11Window> gone = std::move(found->second);
    windows_.erase(found);
    if (gone->xid) {
        byXid_.erase(gone->xid);
        releaseImage(*gone);
        XFreeGC(display_, gone->gc);
        XDestroyWindow(display_, gone->xid);
        XFlush(display_);
    }
    for (auto& entry : windows_) {
        if (entry.second->taskbarWindow == window)
            entry.second->taskbarWindow = nullptr;
    }
    if (swallowLeftRelease_ == window)
        swallowLeftRelease_ = nullptr;
    if (moveAsked_ == window)
        moveAsked_ = nullptr;
    if (pressWindow_ == window)
        pressWindow_ = nullptr;
}

void X11Platform::showWindow(HWND window, ShowMode mode)
{
    X11Window& w = windowOf(window, "showWindow");
    sendBounds(w);  // mapped where the client has it
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    switch (mode) {
    case ShowMode::Hide:
        w.shown = false;
        XWithdrawWindow(display_, w.xid, screen_);
        break;
    case ShowMode::Normal:
        hints.initial_state = NormalState;
        XSetWMHints(display_, w.xid, &hints);
        w.shown = true;
        w.focusOnMap = true;
        XMapRaised(display_, w.xid);
        break;
    case ShowMode::Maximized:
        hints.initial_state = NormalState;
        XSetWMHints(display_, w.xid, &hints);
        w.shown = true;
        w.focusOnMap = true;
        changeBoundsOnOwn(w, primaryScreen());
        XMapRaised(display_, w.xid);
        break;
    case ShowMode::MinimizedNoActivate:
        // With no window manager nothing can show it iconified: it stays
        // unmapped, as a minimised window does not show either.
        if (windowManagerRunning()) {
            hints.initial_state = IconicState;
            XSetWMHints(display_, w.xid, &hints);
            w.shown = true;
            w.focusOnMap = false;
            XMapWindow(display_, w.xid);
        }
        break;
    }
    if (w.shown)
        endStartupNotification(w);
    XFlush(display_);
}

void X11Platform::activateWindow(HWND window)
{
    X11Window& w = stateOf(window, "activateWindow");
    if (w.isApplication || !w.shown)
        return;
    if (windowManagerRunning()) {
        // The window manager decides; it may refuse a program that is
        // not in front, as it should.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w.xid;
        event.xclient.message_type = atoms_.netActiveWindow;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;  // asked for by an application
        event.xclient.data.l[1] = static_cast<long>(lastTime_);
        XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        const ::Window xid = w.xid;
        XRaiseWindow(display_, xid);
        Trapped(display_, [&] { XSetInputFocus(display_, xid, RevertToParent, CurrentTime); });
    }
    XFlush(display_);
}

bool X11Platform::windowShown(HWND window)
{
    auto found = windows_.find(window);
    return found != windows_.end() && found->second->shown;
}

}  // namespace platform::x11
