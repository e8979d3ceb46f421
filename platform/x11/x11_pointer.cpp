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
    // Ends the press's hold on the pointer too, as ReleaseCapture does.
    // While a grab of ours holds the pointer no press starts a hold of
    // its own, so ours can go whenever it was made.
    if (explicitGrab_)
        XUngrabPointer(display_, CurrentTime);
    else
        ungrabPressHold();
    explicitGrab_ = false;
    XFlush(display_);
    reportCaptureLost(previous, nullptr);
}

// Ends the hold on the pointer that the server gave the press behind the
// message being handled. The loop may be behind: the buttons may have come
// up and a newer press have begun a hold of its own since, which must
// stay, or its release would go to whatever lies under the pointer.
void X11Platform::ungrabPressHold()
{
    const Event* taken = sink_ ? sink_->takenEvent() : nullptr;
    if (!taken || !taken->time) {
        XUngrabPointer(display_, CurrentTime);
        return;
    }
    // With every button up the press's hold is over already.
    constexpr unsigned kButtonsHeld = kLeftHeld | kMiddleHeld | kRightHeld;
    if (IsPointerEvent(taken->kind) && !(taken->held & kButtonsHeld))
        return;
    // The server ends a hold only for a time no earlier than its start,
    // so the message's time leaves a newer hold alone.
    XUngrabPointer(display_, static_cast<Time>(taken->time));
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
