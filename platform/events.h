// What happens to a window, as the backends report it: the window system's
// own events made neutral, with full-width coordinates and typed buttons.
// The framework decides what each kind means for its loop (forms/
// event_queue.h): which ones are queued and pass the application's hook,
// which ones go to the window's client at once, and when a paint comes.
#pragma once

#include "platform/types.h"
#include "platform/winapi.h"

#include <cstdint>

namespace platform {

enum class MouseButton { Left, Right, Middle };

// What is held down while an event happens (Event::held).
enum HeldBits : unsigned {
    kLeftHeld = 1u << 0,
    kRightHeld = 1u << 1,
    kMiddleHeld = 1u << 2,
    kShiftHeld = 1u << 3,
    kControlHeld = 1u << 4,
};

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }
    friend bool operator!=(const Point& a, const Point& b) { return !(a == b); }
};

enum class EventKind {
    // Queued: the loop takes them in order, and each passes the
    // application's hook before its window gets it.
    PointerMoved,     // position, screen, held
    PointerPressed,   // button, position, screen, held (the button included)
    PointerReleased,  // button, position, screen, held (the button no longer)
    KeyPressed,       // key: the VK_* code
    KeyReleased,      // key
    CloseAsked,       // the window system or the taskbar asks the window to close
    Posted,           // message, wParam, lParam as the program posted them
    // Sent: the window's client gets them at once, from inside the call or
    // the reading of the window system's events that caused them.
    BoundsChanged,  // bounds: what the window has now, when the window system changed it
    CaptureLost,    // the pointer went to `other` (null: to nobody)
    CancelMode,     // the window system ends whatever the window was doing with the pointer
    Destroyed,      // the window is going; what is queued for it is dropped
    // The application's window: what the user does to its taskbar entry.
    Activated,     // the entry was activated
    Minimized,     // minimised to the entry
    Restored,      // restored from it
    FocusOffered,  // the window system offers the focus; result MA_ACTIVATE takes it
    // Made by the loop itself.
    Paint,  // the window needs painting; comes when nothing else is queued
    Wake,   // from wake(): window null
};

struct Event {
    EventKind kind = EventKind::Wake;
    HWND window = nullptr;
    Point position;  // pointer events: in the window's client area
    Point screen;    // where the pointer is on the screen
    MouseButton button = MouseButton::Left;
    unsigned held = 0;  // HeldBits
    unsigned key = 0;
    Bounds bounds;
    HWND other = nullptr;
    UINT message = 0;  // Posted: the message as posted
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;  // the window system's time stamp, in milliseconds
};

inline bool IsPointerEvent(EventKind kind)
{
    return kind == EventKind::PointerMoved || kind == EventKind::PointerPressed || kind == EventKind::PointerReleased;
}

// Where a backend reports what happens. The framework's loop is the one
// sink; a backend is given it once (Platform::attach) and may report from
// inside any call, as well as from pollEvents.
class EventSink {
public:
    // Returns the client's answer to an event that goes to it at once
    // (FocusOffered), 0 otherwise.
    virtual LRESULT report(const Event& event) = 0;
    // The event behind the message the loop took last, null before the
    // first. A backend reads events ahead of the loop; what it undoes on
    // the loop's behalf goes by this event, not by the latest it has read.
    virtual const Event* takenEvent() const = 0;

protected:
    ~EventSink() = default;
};

}  // namespace platform
