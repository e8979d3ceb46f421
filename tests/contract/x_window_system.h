// What the contract drivers read and do on an X server from outside the
// backend under test, as a window manager or a person's tools would: the
// X11 driver, and the Wine runner on behalf of the Win32 driver.
#pragma once

#include <optional>

struct _XDisplay;

namespace contract {

// Kept free of Xlib's headers and their macros.
using XDisplay = _XDisplay;
using XWindow = unsigned long;

struct XBounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The window's bounds on the screen; nothing when it is gone.
std::optional<XBounds> ScreenBoundsOf(XDisplay* display, XWindow window);
// Whether a click at the screen point reaches `window`: the server delivers
// it where both the bounding shape and the input shape (the whole window
// unless set) hold the point.
bool TakesClicksAt(XDisplay* display, XWindow window, int screenX, int screenY);
// The WM_DELETE_WINDOW client message a window manager sends for its close
// button. Returns once the server has processed it.
void SendDeleteWindow(XDisplay* display, XWindow window);
// The minimum size of the window's WM_NORMAL_HINTS; nothing when the hints
// carry none.
std::optional<XBounds> MinimumSizeHint(XDisplay* display, XWindow window);
// The window with the keyboard focus; 0 for none (or PointerRoot).
XWindow FocusWindow(XDisplay* display);

}  // namespace contract
