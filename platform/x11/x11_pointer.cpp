// Capturing the pointer (the press's implicit grab, or a grab of our own),
// and where the pointer is: from the latest event, or asked of the server.
#include "platform/x11/x11_backend.h"

namespace platform::x11 {

void X11Platform::capturePointer(HWND window)
{
    X11Window& w = windowOf(window, "capturePointer");
    if (capture_ == window)
        return;
    const HWND previous = capture_;
    capture_ = window;
    // A press in the window already holds the pointer for it until the
    // buttons come up (the server's implicit grab), which is what a
    // capture taken at a press is for. A grab of our own made then
    // could outlive the press, when the buttons have come up before the
    // grab arrives (the events read ahead of the message being handled
    // may say so already), and take clicks meant for other programs; so
    // it is made only for a window that the latest press was not in.
    explicitGrab_ = pressWindow_ != window;
    if (explicitGrab_) {
        XGrabPointer(display_, w.xid, False, kCaptureEvents, GrabModeAsync, GrabModeAsync, None,
                     cursorFor(w.cursor), CurrentTime);
        XFlush(display_);
    }
    if (previous)
        reportCaptureLost(previous, window);
}

void X11Platform::releasePointer()
{
    if (!capture_)
        return;
    const HWND previous = capture_;
    capture_ = nullptr;
    explicitGrab_ = false;
    // Ends the press's hold on the pointer too, as ReleaseCapture does.
    XUngrabPointer(display_, CurrentTime);
    XFlush(display_);
    reportCaptureLost(previous, nullptr);
}

POINT X11Platform::cursorPos()
{
    if (pointerKnown_)
        return pointer_;
    return queryPointer(nullptr);
}

POINT X11Platform::queryPointer(unsigned* buttons)
{
    ::Window rootReturn = 0;
    ::Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned mask = 0;
    XQueryPointer(display_, root_, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask);
    if (buttons)
        *buttons = mask;
    return {rootX, rootY};
}

void X11Platform::notePointer(int rootX, int rootY, Time time)
{
    pointer_ = {rootX, rootY};
    pointerKnown_ = true;
    lastTime_ = static_cast<DWORD>(time);
}

}  // namespace platform::x11
