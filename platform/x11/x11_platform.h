// The X11 backend's own entry points, beside the Platform interface it
// implements: opening the connection (for the native program's main()),
// and what tests need to look at it from outside.
#pragma once

#include "platform/platform.h"

#include <string>

struct _XDisplay;

namespace platform::x11 {

// Opens the connection to the X display named by DISPLAY, once. On failure
// (DISPLAY unset included: no display is guessed) returns false with a
// message that names the display.
bool Connect(std::string& error);

// The backend, once Connect succeeded.
Platform& Backend();

// The display the backend connects (or connected) to.
std::string DisplayName();

// The X resource string's Xft.dpi, rounded; 96 when it is absent, not a
// number, or outside 48 to 9999, where the layout's fonts could not all be
// drawn (such a value is reported on stderr).
int PixelsPerInchFrom(const char* resources);

// --- for tests -------------------------------------------------------------
// The backend's connection, and the X window behind a window handle (0 for
// the application window, which has none).
_XDisplay* Connection();
unsigned long WindowId(HWND window);
// Whether presents go through MIT-SHM shared memory.
bool UsesSharedMemory();
// Whether the cursor of that shape came from the cursor theme (true) or the
// core cursor font (false). Loads it if need be.
bool CursorFromTheme(CursorShape shape);
// What a window's image and its shown mask have room for: the frame last
// presented, or more while a resize may still grow it.
struct FrameRoom {
    Size image;
    Size mask;
};
FrameRoom RoomFor(HWND window);

}  // namespace platform::x11
