// Reading X events and turning them into messages: pointer input and keys
// are queued for the window, geometry and exposures are noted, the window
// manager's protocols are answered.
#include "platform/x11/x11_backend.h"

#include <X11/keysym.h>

#include <algorithm>

namespace platform::x11 {

namespace {

Rect Union(const Rect& a, const Rect& b)
{
    if (a.width <= 0 || a.height <= 0)
        return b;
    if (b.width <= 0 || b.height <= 0)
        return a;
    const int left = std::min(a.left, b.left);
    const int top = std::min(a.top, b.top);
    return {left, top, std::max(a.right(), b.right()) - left, std::max(a.bottom(), b.bottom()) - top};
}

WPARAM VirtualKeyOf(KeySym key)
{
    switch (key) {
    case XK_Return:
    case XK_KP_Enter: return VK_RETURN;
    case XK_Escape: return VK_ESCAPE;
    case XK_space: return VK_SPACE;
    default: return 0;
    }
}

WPARAM HeldKeys(unsigned state)
{
    WPARAM keys = 0;
    if (state & ShiftMask)
        keys |= MK_SHIFT;
    if (state & ControlMask)
        keys |= MK_CONTROL;
    if (state & Button1Mask)
        keys |= MK_LBUTTON;
    if (state & Button2Mask)
        keys |= MK_MBUTTON;
    if (state & Button3Mask)
        keys |= MK_RBUTTON;
    return keys;
}

}  // namespace

void X11Platform::readEvents()
{
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        handleEvent(event);
    }
}

void X11Platform::handleEvent(XEvent& event)
{
    switch (event.type) {
    case ButtonPress:
    case ButtonRelease:
        onButton(event.xbutton);
        break;
    case MotionNotify:
        onMotion(event.xmotion);
        break;
    case KeyPress:
    case KeyRelease:
        onKey(event.xkey);
        break;
    case EnterNotify:
        if (byXid(event.xcrossing.window))
            notePointer(event.xcrossing.x_root, event.xcrossing.y_root, event.xcrossing.time);
        break;
    case LeaveNotify:
        // Out of our windows and not held, the pointer sends no more
        // events: ask the server until it comes back.
        if (!capture_ && !moving_)
            pointerKnown_ = false;
        break;
    case Expose:
        if (X11Window* w = byXid(event.xexpose.window)) {
            w->needsPaint = true;
            w->invalid = Union(w->invalid, {event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height});
        }
        break;
    case ConfigureNotify:
        onConfigure(event.xconfigure);
        break;
    case ReparentNotify:
        if (X11Window* w = byXid(event.xreparent.window))
            w->parent = event.xreparent.parent;
        break;
    case MapNotify:
        if (X11Window* w = byXid(event.xmap.window)) {
            if (w->focusOnMap && !windowManagerRunning()) {
                const ::Window xid = w->xid;
                Trapped(display_, [&] { XSetInputFocus(display_, xid, RevertToParent, CurrentTime); });
            }
        }
        break;
    case ClientMessage:
        onClientMessage(event.xclient);
        break;
    case MappingNotify:
        XRefreshKeyboardMapping(&event.xmapping);
        break;
    default:
        break;
    }
}

void X11Platform::queueInput(X11Window& w, UINT message, WPARAM wParam, LPARAM lParam, Time time)
{
    MSG msg{};
    msg.hwnd = w.handle;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = static_cast<DWORD>(time);
    msg.pt = pointer_;
    // As on Windows, one mouse move waits in the queue at most: a newer
    // one replaces it.
    if (message == WM_MOUSEMOVE && !queue_.empty() && queue_.back().message == WM_MOUSEMOVE &&
        queue_.back().hwnd == w.handle) {
        queue_.back() = msg;
        return;
    }
    queue_.push_back(msg);
}

void X11Platform::onButton(const XButtonEvent& event)
{
    X11Window* w = byXid(event.window);
    if (!w)
        return;
    notePointer(event.x_root, event.y_root, event.time);
    if (event.button < 1 || event.button > 3)
        return;  // the wheel
    const bool down = event.type == ButtonPress;
    if (event.button == 1) {
        if (!down && swallowLeftRelease_ == w->handle) {
            swallowLeftRelease_ = nullptr;  // a move took this press
            return;
        }
        if (down)
            swallowLeftRelease_ = nullptr;
    }
    static const UINT messages[3][2] = {{WM_LBUTTONUP, WM_LBUTTONDOWN},
                                        {WM_MBUTTONUP, WM_MBUTTONDOWN},
                                        {WM_RBUTTONUP, WM_RBUTTONDOWN}};
    static const WPARAM bits[3] = {MK_LBUTTON, MK_MBUTTON, MK_RBUTTON};
    // The state is the one before this event.
    if (down && !(event.state & (Button1Mask | Button2Mask | Button3Mask)))
        pressWindow_ = w->handle;  // the server holds the pointer for it now
    WPARAM keys = HeldKeys(event.state);
    keys = down ? keys | bits[event.button - 1] : keys & ~bits[event.button - 1];
    queueInput(*w, messages[event.button - 1][down ? 1 : 0], keys, MAKELPARAM(event.x, event.y), event.time);
}

void X11Platform::onMotion(const XMotionEvent& event)
{
    X11Window* w = byXid(event.window);
    if (!w)
        return;
    notePointer(event.x_root, event.y_root, event.time);
    queueInput(*w, WM_MOUSEMOVE, HeldKeys(event.state), MAKELPARAM(event.x, event.y), event.time);
}

void X11Platform::onKey(XKeyEvent& event)
{
    X11Window* w = byXid(event.window);
    if (!w)
        return;
    const WPARAM key = VirtualKeyOf(XLookupKeysym(&event, 0));
    if (key)
        queueInput(*w, event.type == KeyPress ? WM_KEYDOWN : WM_KEYUP, key, 0, event.time);
}

void X11Platform::onClientMessage(const XClientMessageEvent& event)
{
    X11Window* w = byXid(event.window);
    if (!w || event.message_type != atoms_.wmProtocols)
        return;
    const Atom protocol = static_cast<Atom>(event.data.l[0]);
    if (protocol == atoms_.wmDeleteWindow) {
        // Closed from the taskbar or the window manager: the window
        // decides, as with its own close button.
        postMessage(w->handle, WM_CLOSE, 0, 0);
    } else if (protocol == atoms_.wmTakeFocus) {
        const ::Window xid = w->xid;
        const Time time = static_cast<Time>(event.data.l[1]);
        Trapped(display_, [&] { XSetInputFocus(display_, xid, RevertToParent, time); });
    }
}

}  // namespace platform::x11
