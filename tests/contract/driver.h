// What the platform contract tests need from the window system around a
// backend, beyond the backend itself: a person's pointer, eyes on the
// screen, and a window system that may move a window on its own. Each test
// binary links one backend and the driver made for it.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace contract {

struct Point {
    int x = 0;
    int y = 0;
};

// The keys the framework uses.
enum class Key { Enter, Escape, Space };

class Driver {
public:
    virtual ~Driver() = default;

    // The backend under test, as the framework gets it.
    virtual platform::Platform& platform() = 0;
    // "offscreen", "x11", "x11 under openbox", "win32 under Wine".
    virtual std::string name() const = 0;

    // Why the case of the list (its full name, "Contract.cursorPos_is_...")
    // cannot hold on this window system; empty when it can.
    virtual std::string whyNot(const std::string& test) const { return {}; }
    // Whether the window system puts a window where the program says and
    // tells it where the window is. Not on Wayland: the compositor places
    // and moves windows and never says where, so the bounds the program
    // sets and reads have only their size in common with the window's, and
    // actualBounds has the window's place on the compositor's own output.
    virtual bool programPlacesWindows() const { return true; }
    // Whether the program can read where the pointer is wherever it is. Not
    // on Wayland: a client learns of the pointer only over its own windows.
    virtual bool pointerSeenEverywhere() const { return true; }

    // Lets the window system catch up with everything asked of it so far,
    // by the backend and by this driver.
    virtual void settle() = 0;

    // Pointer input as a person gives it, in screen coordinates. Buttons:
    // 1 left, 2 middle, 3 right.
    virtual void movePointer(Point to) = 0;
    virtual void pressButton(int button) = 0;
    virtual void releaseButton(int button) = 0;

    // What the screen shows at a point, 0x00RRGGBB.
    virtual std::uint32_t screenPixel(Point at) = 0;
    // Whether a click at the point reaches `window`; nothing when this
    // window system cannot be asked.
    virtual std::optional<bool> takesClicksAt(HWND window, Point at) = 0;
    // The window's bounds as the window system has them, read without the
    // backend.
    virtual platform::Bounds actualBounds(HWND window) = 0;

    // The window system (or another program) moves and sizes the window
    // on its own; returns once it has been asked to. Where the program
    // does not place windows, the window system can only size it: the
    // window keeps its place and its origin, and gets the size.
    virtual void moveFromOutside(HWND window, const platform::Bounds& bounds) = 0;

    // Arranges that, once an interactive move has begun, the pointer goes
    // to `to` in steps and the left button comes up there. The press must
    // be down already. endDrag() returns once all of it has been done.
    virtual void dragDuringMove(Point to) = 0;
    virtual void endDrag() = 0;

    // A key goes down or up on the keyboard, as a person presses it; it
    // goes to whichever window the window system gives the keyboard.
    virtual void pressKey(Key key) = 0;
    virtual void releaseKey(Key key) = 0;
    // Whether `window` has the keyboard focus, as the window system has it.
    virtual bool hasKeyboardFocus(HWND window) = 0;

    // The window system asks the window to close, as a window manager's
    // close button does; returns once it has been asked.
    virtual void closeFromOutside(HWND window) = 0;

    // Activates the application's window from outside, as a click on its
    // taskbar entry does; false when this window system has no such window
    // to activate (the reason in `why`).
    virtual bool activateFromOutside(HWND appWindow, std::string& why) = 0;

    // The smallest size the window system will let anyone give the window,
    // read without the backend; nothing when the window system keeps none.
    virtual std::optional<platform::Size> publishedMinimum(HWND window) = 0;
};

// The driver of this test binary.
Driver& driver();

// Runs a function on a thread of its own (Win32 threads where the C++
// library has none).
class Background {
public:
    explicit Background(std::function<void()> work);
    ~Background();
    void join();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

private:
    struct Thread;
    Thread* thread_;
};

// Sleeps for `milliseconds`.
void pause(int milliseconds);
// A monotonic clock in milliseconds.
long long nowMs();

}  // namespace contract
