// The move a caption press starts: asked of the window manager
// (_NET_WM_MOVERESIZE) when it can move windows, or a modal move loop of
// our own on a pointer grab.
#include "platform/x11/x11_backend.h"

#include <algorithm>
#include <cstdio>

namespace platform::x11 {

void X11Platform::beginMove(HWND window, POINT from)
{
    X11Window& w = windowOf(window, "beginMove");
    sendBounds(w);  // the move starts from where the client has the window
    const bool asked = windowManagerMoves();
    if (Debugging()) {
        std::fprintf(stderr, "%s: moving the window %s\n", ProgramName().c_str(),
                     asked ? "through the window manager (_NET_WM_MOVERESIZE)" : "with a move loop of its own");
    }
    if (asked)
        askWindowManagerToMove(window, from);
    else
        runMoveLoop(window, from);
}

void X11Platform::askWindowManagerToMove(HWND window, POINT from)
{
    X11Window& w = *windows_.at(window);
    // From where the press was, as on Windows: moves since then count.
    const POINT at = from;
    // The window manager can only grab the pointer once we let go of it.
    ungrabPressHold();
    if (capture_) {
        const HWND previous = capture_;
        capture_ = nullptr;
        reportCaptureLost(previous, nullptr);
    }
    // Asked only while the button is down (a press event's state does not
    // have the button it presses): a move the window manager starts after
    // the release would follow the pointer with no button held.
    unsigned buttons = 0;
    queryPointer(&buttons);
    if (!(buttons & Button1Mask)) {
        swallowLeftRelease_ = window;  // released already: its release is still on its way
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w.xid;
    event.xclient.message_type = atoms_.netWmMoveResize;
    event.xclient.format = 32;
    event.xclient.data.l[0] = at.x;
    event.xclient.data.l[1] = at.y;
    event.xclient.data.l[2] = 8;  // _NET_WM_MOVERESIZE_MOVE
    event.xclient.data.l[3] = 1;  // the left button
    event.xclient.data.l[4] = 1;  // asked for by an application
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
    // Where the pointer goes meanwhile, only the window manager sees.
    pointerKnown_ = false;
    swallowLeftRelease_ = window;
    moveAsked_ = window;
}

// The release came to us, so the window manager never took the pointer:
// it must not take it now, with the button up.
void X11Platform::cancelAskedMove(X11Window& w)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w.xid;
    event.xclient.message_type = atoms_.netWmMoveResize;
    event.xclient.format = 32;
    event.xclient.data.l[2] = 11;  // _NET_WM_MOVERESIZE_CANCEL
    event.xclient.data.l[3] = 1;
    event.xclient.data.l[4] = 1;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
    if (Debugging())
        std::fprintf(stderr, "%s: the button came up before the window manager moved the window: move cancelled\n",
                     ProgramName().c_str());
}

// The window follows the pointer until the left button comes up; the
// application's loop does not run meanwhile.
void X11Platform::runMoveLoop(HWND window, POINT from)
{
    unsigned buttons = 0;
    const POINT now = queryPointer(&buttons);
    if (!(buttons & Button1Mask)) {
        swallowLeftRelease_ = window;  // released already: its release is still on its way
        return;
    }
    // From where the press was, as on Windows: moves since then count.
    const POINT start = from;
    const Bounds origin = windows_.at(window)->bounds;
    const int grabbed = XGrabPointer(display_, windows_.at(window)->xid, False, ButtonReleaseMask | PointerMotionMask,
                                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    if (grabbed != GrabSuccess)
        return;
    moving_ = true;
    if (now.x != start.x || now.y != start.y)
        changeBoundsOnOwn(*windows_.at(window), {origin.left + now.x - start.x, origin.top + now.y - start.y,
                                                 origin.width, origin.height});
    for (;;) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MotionNotify) {
            // Only the latest of a burst of moves matters.
            while (XPending(display_) > 0) {
                XEvent next;
                XPeekEvent(display_, &next);
                if (next.type != MotionNotify)
                    break;
                XNextEvent(display_, &event);
            }
            notePointer(event.xmotion.x_root, event.xmotion.y_root, event.xmotion.time);
            Bounds to = origin;
            to.left += event.xmotion.x_root - start.x;
            to.top += event.xmotion.y_root - start.y;
            changeBoundsOnOwn(*windows_.at(window), to);
        } else if (event.type == ButtonRelease && event.xbutton.button == 1) {
            notePointer(event.xbutton.x_root, event.xbutton.y_root, event.xbutton.time);
            break;
        } else if (event.type == ButtonPress || event.type == ButtonRelease || event.type == KeyPress ||
                   event.type == KeyRelease) {
            continue;  // input waits for the move to end
        } else {
            handleEvent(event);
        }
        if (!windows_.count(window))
            break;  // destroyed meanwhile
    }
    moving_ = false;
    XUngrabPointer(display_, CurrentTime);
    XFlush(display_);
    if (capture_) {
        // The move took the pointer from whoever held it.
        const HWND previous = capture_;
        capture_ = nullptr;
        reportCaptureLost(previous, nullptr);
    }
}

}  // namespace platform::x11
