// Reading X events and reporting what the framework needs of them: pointer
// input and keys, exposures, a close asked for, and geometry the window
// system decided; the window manager's protocols are answered.
#include "platform/x11/x11_backend.h"

#include <X11/keysym.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace platform::x11 {

namespace {

unsigned VirtualKeyOf(KeySym key)
{
    switch (key) {
    case XK_Return:
    case XK_KP_Enter: return VK_RETURN;
    case XK_Escape: return VK_ESCAPE;
    case XK_space: return VK_SPACE;
    default: return 0;
    }
}

unsigned HeldOf(unsigned state)
{
    unsigned held = 0;
    if (state & ShiftMask)
        held |= kShiftHeld;
    if (state & ControlMask)
        held |= kControlHeld;
    if (state & Button1Mask)
        held |= kLeftHeld;
    if (state & Button2Mask)
        held |= kMiddleHeld;
    if (state & Button3Mask)
        held |= kRightHeld;
    return held;
}

}  // namespace

void X11Platform::pollEvents()
{
    // Bounds a step set without a frame to go with them leave now.
    sendAllBounds();
    if (wakePending_.exchange(false)) {
        drainWakePipe();
        Event wake;
        wake.kind = EventKind::Wake;
        wake.screen = {pointer_.x, pointer_.y};
        wake.time = lastTime_;
        report(wake);
    }
    readEvents();
}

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
            w->invalid = BoundingUnion(w->invalid, {event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height});
            Event paint;
            paint.kind = EventKind::Paint;
            paint.window = w->handle;
            report(paint);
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
    case DestroyNotify:
        // Our own windows leave the table before they are destroyed: this
        // one another program destroyed, and the program cannot go on
        // without it.
        if (byXid(event.xdestroywindow.window)) {
            std::fprintf(stderr, "%s: another program destroyed the window 0x%lx\n", ProgramName().c_str(),
                         event.xdestroywindow.window);
            std::fflush(stderr);
            _exit(1);
        }
        break;
    case MappingNotify:
        XRefreshKeyboardMapping(&event.xmapping);
        break;
    default:
        break;
    }
}

void X11Platform::reportInput(X11Window& w, Event event, Time time)
{
    event.window = w.handle;
    event.screen = {pointer_.x, pointer_.y};
    event.time = static_cast<DWORD>(time);
    report(event);
}

void X11Platform::onButton(const XButtonEvent& event)
{
    X11Window* w = byXid(event.window);
    if (!w)
        return;
    notePointer(event.x_root, event.y_root, event.time);
    const bool down = event.type == ButtonPress;
    // The state is the one before this event.
    constexpr unsigned kButtonMasks = Button1Mask | Button2Mask | Button3Mask;
    const unsigned releasedMask = !down && event.button >= 1 && event.button <= 3 ? Button1Mask << (event.button - 1) : 0;
    if (down)
        shrinkDue_ = false;  // a drag may begin
    else if (!(event.state & kButtonMasks & ~releasedMask))
        shrinkDue_ = true;
    if (event.button < 1 || event.button > 3)
        return;  // the wheel
    if (event.button == 1) {
        if (!down && swallowLeftRelease_ == w->handle) {
            swallowLeftRelease_ = nullptr;  // a move took this press
            if (moveAsked_ == w->handle)
                cancelAskedMove(*w);
            moveAsked_ = nullptr;
            return;
        }
        if (down) {
            swallowLeftRelease_ = nullptr;
            moveAsked_ = nullptr;
        }
    }
    static const MouseButton buttons[3] = {MouseButton::Left, MouseButton::Middle, MouseButton::Right};
    static const unsigned bits[3] = {kLeftHeld, kMiddleHeld, kRightHeld};
    if (down && !(event.state & kButtonMasks))
        pressWindow_ = w->handle;  // the server holds the pointer for it now
    Event input;
    input.kind = down ? EventKind::PointerPressed : EventKind::PointerReleased;
    input.button = buttons[event.button - 1];
    input.position = {event.x, event.y};
    const unsigned held = HeldOf(event.state);
    input.held = down ? held | bits[event.button - 1] : held & ~bits[event.button - 1];
    reportInput(*w, input, event.time);
}

void X11Platform::onMotion(const XMotionEvent& event)
{
    X11Window* w = byXid(event.window);
    if (!w)
        return;
    notePointer(event.x_root, event.y_root, event.time);
    Event input;
    input.kind = EventKind::PointerMoved;
    input.position = {event.x, event.y};
    input.held = HeldOf(event.state);
    reportInput(*w, input, event.time);
}

void X11Platform::onKey(XKeyEvent& event)
{
    X11Window* w = byXid(event.window);
    if (!w)
        return;
    const unsigned key = VirtualKeyOf(XLookupKeysym(&event, 0));
    if (!key)
        return;
    Event input;
    input.kind = event.type == KeyPress ? EventKind::KeyPressed : EventKind::KeyReleased;
    input.key = key;
    reportInput(*w, input, event.time);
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
        Event close;
        close.kind = EventKind::CloseAsked;
        close.window = w->handle;
        close.screen = {pointer_.x, pointer_.y};
        close.time = lastTime_;
        report(close);
    } else if (protocol == atoms_.netWmPing) {
        // The window manager asks whether the program still answers: the
        // same message goes back to the root.
        XClientMessageEvent pong = event;
        pong.window = root_;
        XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask,
                   reinterpret_cast<XEvent*>(&pong));
        XFlush(display_);
    } else if (protocol == atoms_.wmTakeFocus) {
        const ::Window xid = w->xid;
        const Time time = static_cast<Time>(event.data.l[1]);
        Trapped(display_, [&] { XSetInputFocus(display_, xid, RevertToParent, time); });
    }
}

}  // namespace platform::x11
