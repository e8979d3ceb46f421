// The window-system interface: everything the framework asks of a window
// system, and nothing more. One backend implements it per build:
//   platform/win32      the real Win32 API (the Windows program)
//   platform/x11        Xlib on X11 (the native Linux program)
//   platform/offscreen  in memory, for tests
// forms/ talks to the window system only through this header and the Win32
// names of platform/winapi.h (message ids, handles, the message record).
// What is not the window system has interfaces of its own beside it: the
// executable's resources (resources.h), text (text.h) and the process's
// start-up state (process.h).
#pragma once

#include "platform/types.h"
#include "platform/winapi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class CursorShape { Arrow, SizeNESW, SizeNWSE, SizeNS, SizeWE };

enum class ShowMode { Hide, Normal, Maximized, MinimizedNoActivate };

// The framework's side of a window. The backend hands it every message that
// is sent or dispatched to the window. It returns true when it handled the
// message (result then holds the answer); otherwise the backend applies the
// window system's default behaviour, e.g. the move loop for a caption press.
class WindowClient {
public:
    virtual bool windowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;

protected:
    ~WindowClient() = default;
};

// The contract every backend keeps. What the framework dispatches on is the
// Win32 message record (tagMSG, WM_*) on every backend, with the meaning it
// has on Windows:
//
// Sent messages go straight to the window's client, on the GUI thread, and
// never pass through getMessage/peekMessage (so the application's hook does
// not see them): WM_MOVE, WM_SIZE, WM_CAPTURECHANGED, WM_DESTROY, and
// whatever sendMessage passes. A backend sends them from inside the call
// that caused them (setWindowBounds, capturePointer, destroyWindow...) or,
// for what the window system does on its own (a window manager's placement,
// an interactive move), from inside getMessage/peekMessage, as Win32
// delivers sent messages while a thread waits for its queue.
//
// Queued messages are returned by getMessage/peekMessage and so pass
// through the hook before they are dispatched: mouse input (WM_MOUSEMOVE,
// WM_?BUTTONDOWN/UP with client coordinates in lParam, MK_* in wParam and
// the screen position in pt), keys (WM_KEYDOWN/WM_KEYUP with a VK_* code;
// X11 reports the keys the framework uses: Enter, Escape and Space),
// posted messages, WM_CLOSE asked for by the window system or the taskbar,
// the WM_NULL of wake(), and WM_PAINT, which comes only when nothing else is
// queued.
//
// tests/contract holds one test for each of these guarantees; every backend
// runs the same list.
class Platform {
public:
    virtual ~Platform() = default;

    // --- screen ---------------------------------------------------------
    virtual Size screenSize() = 0;
    // The screen's resolution setting (Win32: the system DPI; X11: the
    // Xft.dpi resource, 96 when it is not set).
    virtual int pixelsPerInch() = 0;

    // --- windows --------------------------------------------------------
    // The application's window: it stands for the program on the taskbar
    // with `title` and the icon resource "MAINICON". Its client gets what the
    // user does to that entry: activating it (WM_ACTIVATE), minimising and
    // restoring it (WM_SIZE with SIZE_MINIMIZED / SIZE_RESTORED), closing it
    // (WM_CLOSE), and the window system's offer of the focus
    // (WM_MOUSEACTIVATE). A backend may give it no window of its own (X11):
    // the first window created with it as owner then carries the taskbar
    // entry, the window manager acts on that window itself, and
    // setApplicationTitle updates it.
    virtual HWND createApplicationWindow(const std::string& title, WindowClient* client) = 0;
    virtual void setApplicationTitle(HWND appWindow, const std::string& title) = 0;
    // A borderless top-level window, owned by `owner`, hidden until shown,
    // with nothing of it visible until its first present. With a colour key
    // (0x00RRGGBB), every pixel presented in that colour is invisible and
    // lets clicks through to whatever lies beneath; kNoColorKey makes a
    // plain window, all of whose pixels show. Other values are refused
    // (std::invalid_argument).
    virtual HWND createWindow(const Bounds& bounds, HWND owner, std::uint32_t colorKey, WindowClient* client) = 0;
    // Sends WM_DESTROY to the window's client before the window goes; the
    // handle is invalid afterwards and its queued messages are dropped.
    virtual void destroyWindow(HWND window) = 0;
    virtual void showWindow(HWND window, ShowMode mode) = 0;
    // Makes `window` the active window, on top, with the keyboard focus (as
    // far as the window system lets a program take it).
    virtual void activateWindow(HWND window) = 0;
    // The window's bounds become `bounds` at once: windowBounds() returns
    // them, and the client has been sent WM_MOVE (when the place changed)
    // and WM_SIZE (when the size changed) for them before this returns.
    // When the window system later puts the window elsewhere (a window
    // manager's placement or refusal, an interactive move), the backend
    // sends WM_MOVE/WM_SIZE with the bounds it then has, from inside
    // getMessage/peekMessage. It never sends bounds older than the latest
    // request (no bouncing back while requests are on their way).
    virtual void setWindowBounds(HWND window, const Bounds& bounds) = 0;
    virtual Bounds windowBounds(HWND window) = 0;
    // The smallest size the window system should let anyone give the
    // window (X11: WM_NORMAL_HINTS). The framework keeps its own requests
    // above it itself.
    virtual void setMinimumSize(HWND window, Size minimum) = 0;
    // Makes `frame` the window's content and shows it now; the window needs
    // no WM_PAINT afterwards. Only the pixels inside `changed` (frame
    // coordinates) may differ from the frame presented before at the same
    // place, so a backend need copy only those; this holds when the size
    // changed too, and every pixel a larger frame has that the one before
    // had not lies inside `changed`. The colour key's see-through pixels
    // follow the frame: the new pixels and the new see-through area show
    // together, never one without the other. What the frame does not cover
    // of the window is see-through (with a colour key) or unspecified
    // (without).
    virtual void present(HWND window, const Pixels& frame, const std::vector<Rect>& changed) = 0;
    // Asks for a WM_PAINT to be delivered once the queue has nothing else.
    virtual void invalidate(HWND window) = 0;
    virtual void setCursorShape(HWND window, CursorShape shape) = 0;
    // Pointer capture: mouse messages go to `window` wherever the pointer
    // is, until releasePointer or until another window takes the capture.
    // The window that loses it is sent WM_CAPTURECHANGED, lParam the window
    // that has it now (null after releasePointer).
    virtual void capturePointer(HWND window) = 0;
    virtual void releasePointer() = 0;
    // The pointer's screen position. Cheap enough for every message: X11
    // answers from the position its latest pointer event carried.
    virtual POINT cursorPos() = 0;

    // --- messages -------------------------------------------------------
    // Takes the next queued message, waiting (blocked) until one comes;
    // false only for the quit of postQuit, which comes after every message
    // posted before it and before any further WM_PAINT.
    virtual bool getMessage(MSG& msg) = 0;
    // Like getMessage but never waits: false when nothing is queued. It
    // never takes the quit; that is left for getMessage.
    virtual bool peekMessage(MSG& msg) = 0;
    // Hands a queued message to its window's client (sendMessage).
    virtual void dispatchMessage(const MSG& msg) = 0;
    // Calls the window's client now and returns its result. What the client
    // leaves unhandled gets the window system's default; in particular an
    // unhandled WM_NCLBUTTONDOWN with HTCAPTION begins an interactive move
    // from where the pointer was for the last message taken from the queue
    // (the press; pointer motion since then counts): either a modal loop in
    // which the window
    // follows the pointer until the left button comes up, before this
    // returns, while the application's loop and hook do not run (Win32, and
    // X11 with no window manager to ask), or a request to the window
    // manager, which moves the window afterwards with WM_MOVE arriving
    // through getMessage (X11 with _NET_WM_MOVERESIZE). Either way the left
    // button's press is over for the window when this returns: no release
    // of it is reported.
    virtual LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Queues a message for getMessage/peekMessage.
    virtual void postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual void postQuit(int exitCode) = 0;
    // Safe from any thread: a getMessage that is waiting returns a WM_NULL
    // message (window null); if none is waiting, the next getMessage or
    // peekMessage does. Wakes that come before that WM_NULL is taken make
    // no further ones.
    virtual void wake() = 0;
    // A modal box with an error icon and one OK button; false when the
    // window system has no such box (X11), and the caller shows its own.
    virtual bool messageBox(HWND owner, const std::string& text, const std::string& caption) = 0;
};

// The backend in use. A build links exactly one backend, which defines
// defaultPlatform(); tests may install another.
Platform& current();
void install(Platform* backend);  // null restores the default
Platform& defaultPlatform();

}  // namespace platform
