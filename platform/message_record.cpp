/*
 * Translates between typed events and Win32 message records. MessageFor builds a record from an
 * event and EventFor an event from a message, and both use the same pair of flag conversions for
 * the held buttons and keys. Nothing is kept between calls.
 */
#include "platform/message_record.h"

namespace platform {

namespace {

UINT ButtonMessage(MouseButton button, bool down)
{
    switch (button) {
    case MouseButton::Left:
        return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case MouseButton::Right:
        return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case MouseButton::Middle:
        break;
    }
    return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
}

}  // namespace

// The flags are translated one by one because the two sets use different bits: left button with
// Shift is 1 + 8 = 9 in HeldBits, but 1 + 4 = 5 in MK_* flags.
WPARAM MouseKeysFor(unsigned held)
{
    WPARAM keys = 0;
    if (held & kLeftHeld)
        keys |= MK_LBUTTON;
    if (held & kRightHeld)
        keys |= MK_RBUTTON;
    if (held & kMiddleHeld)
        keys |= MK_MBUTTON;
    if (held & kShiftHeld)
        keys |= MK_SHIFT;
    if (held & kControlHeld)
        keys |= MK_CONTROL;
    return keys;
}

// Flags without a counterpart in HeldBits are dropped.
unsigned HeldFromMouseKeys(WPARAM keys)
{
    unsigned held = 0;
    if (keys & MK_LBUTTON)
        held |= kLeftHeld;
    if (keys & MK_RBUTTON)
        held |= kRightHeld;
    if (keys & MK_MBUTTON)
        held |= kMiddleHeld;
    if (keys & MK_SHIFT)
        held |= kShiftHeld;
    if (keys & MK_CONTROL)
        held |= kControlHeld;
    return held;
}

MSG MessageFor(const Event& event)
{
    // Everything starts at zero, so a close, a paint or a wake carries zero parameters, and a key
    // message a zero lParam.
    MSG msg{};
    msg.hwnd = event.window;
    msg.time = event.time;
    msg.pt.x = event.screen.x;
    msg.pt.y = event.screen.y;
    // The three pointer kinds leave the switch by break and get their flags and position below it;
    // the other kinds return from inside.
    switch (event.kind) {
    case EventKind::PointerMoved:
        msg.message = WM_MOUSEMOVE;
        break;
    case EventKind::PointerPressed:
        msg.message = ButtonMessage(event.button, true);
        break;
    case EventKind::PointerReleased:
        msg.message = ButtonMessage(event.button, false);
        break;
    case EventKind::KeyPressed:
        msg.message = WM_KEYDOWN;
        msg.wParam = event.key;
        return msg;
    case EventKind::KeyReleased:
        msg.message = WM_KEYUP;
        msg.wParam = event.key;
        return msg;
    case EventKind::CloseAsked:
        msg.message = WM_CLOSE;
        return msg;
    case EventKind::Paint:
        msg.message = WM_PAINT;
        return msg;
    case EventKind::Wake:
        msg.message = WM_NULL;
        return msg;
    default:
        // Posted, and whatever a program posts that stands for an event.
        msg.message = event.message;
        msg.wParam = event.wParam;
        msg.lParam = event.lParam;
        return msg;
    }
    msg.wParam = MouseKeysFor(event.held);
    // Each coordinate keeps its low 16 bits: the position (-1, 5) packs into 0x0005FFFF, and an x
    // of 70000 would become 4464.
    msg.lParam = MAKELPARAM(event.position.x, event.position.y);
    return msg;
}

bool EventFor(HWND window, UINT message, WPARAM wParam, LPARAM lParam, POINT screen, Event& event)
{
    // The caller's event is reset even when the answer turns out to be false, so nothing of its
    // former contents survives. Its time stays 0.
    event = Event{};
    event.window = window;
    event.screen = {screen.x, screen.y};
    switch (message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        event.kind = message == WM_MOUSEMOVE ? EventKind::PointerMoved
                     : (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN)
                         ? EventKind::PointerPressed
                         : EventKind::PointerReleased;
        // A move falls through to Middle here; the button has a meaning just for presses and
        // releases.
        event.button = (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)   ? MouseButton::Left
                       : (message == WM_RBUTTONDOWN || message == WM_RBUTTONUP) ? MouseButton::Right
                                                                                 : MouseButton::Middle;
        event.position = {MouseX(lParam), MouseY(lParam)};
        event.held = HeldFromMouseKeys(wParam);
        return true;
    case WM_KEYDOWN:
    case WM_KEYUP:
        event.kind = message == WM_KEYDOWN ? EventKind::KeyPressed : EventKind::KeyReleased;
        event.key = static_cast<unsigned>(wParam);
        return true;
    case WM_CLOSE:
        event.kind = EventKind::CloseAsked;
        return true;
    case WM_PAINT:
        event.kind = EventKind::Paint;
        return true;
    case WM_CAPTURECHANGED:
        event.kind = EventKind::CaptureLost;
        // Win32 passes the window that gains the pointer in lParam, null when there is none.
        event.other = reinterpret_cast<HWND>(lParam);
        return true;
    case WM_CANCELMODE:
        event.kind = EventKind::CancelMode;
        return true;
    default:
        // Messages from WM_USER up belong to the program and are carried over unchanged, so
        // MessageFor can give the same message and parameters back. Lower ones without a case
        // above are refused.
        if (message < WM_USER)
            return false;
        event.kind = EventKind::Posted;
        event.message = message;
        event.wParam = wParam;
        event.lParam = lParam;
        return true;
    }
}

}  // namespace platform
