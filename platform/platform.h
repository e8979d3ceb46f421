// The window-system interface: everything the framework asks of a window
// system, and nothing more. Backends implement it:
//   platform/win32      the real Win32 API (the Windows program)
//   platform/wayland    a Wayland client (the native Linux program)
//   platform/x11        Xlib on X11 (the native Linux program)
//   platform/offscreen  in memory, for tests
// The native program links Wayland and X11 and picks one at start.
// forms/ talks to the window system only through this header and the Win32
// names of platform/winapi.h (message ids, handles, the message record).
// What is not the window system has interfaces of its own beside it: the
// executable's resources (resources.h), text (text.h) and the process's
// start-up state (process.h).
#pragma once

#include "platform/events.h"
#include "platform/types.h"
#include "platform/winapi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class CursorShape { Arrow, SizeNESW, SizeNWSE, SizeNS, SizeWE };

enum class ShowMode { Hide, Normal, Maximized, MinimizedNoActivate };

// The framework's side of a window. The backend hands it what happens to
// the window as typed events (platform/events.h). It returns true when it
// handled the event (result then holds the answer, as a window procedure's
// does); otherwise the window system's default applies: a Paint shows the
// frame last presented again.
class WindowClient {
public:
    virtual bool windowEvent(const Event& event, LRESULT& result) = 0;

protected:
    ~WindowClient() = default;
};

// The message loop's queue, with the Win32 meaning of each call. The
// framework has one of its own over the events a backend reports
// (forms/event_queue.h); Win32 has the real one, whose messages the
// application's hook sees as they are (Platform::nativeQueue).
class MessageQueue {
public:
    // Takes the next queued message, waiting (blocked) until one comes;
    // false only for the quit of postQuit, which comes after every message
    // posted before it and before any further WM_PAINT.
    virtual bool getMessage(MSG& msg) = 0;
    // Like getMessage but never waits: false when nothing is queued. It
    // never takes the quit; that is left for getMessage.
    virtual bool peekMessage(MSG& msg) = 0;
    // Hands a message taken from the queue to its window's client.
    virtual void dispatchMessage(const MSG& msg) = 0;
    // Hands a message to the window's client now and returns its result.
    // What the client leaves unhandled gets the window system's default; in
    // particular an unhandled WM_NCLBUTTONDOWN with HTCAPTION begins an
    // interactive move (Platform::beginMove).
    virtual LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Queues a message for getMessage/peekMessage.
    virtual void postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual void postQuit(int exitCode) = 0;
    // Asks for a WM_PAINT to be delivered to the window once the queue has
    // nothing else, while it is shown.
    virtual void invalidate(HWND window) = 0;
    // The window has just been painted: a WM_PAINT asked for it does not
    // come any more.
    virtual void validate(HWND window) = 0;

protected:
    ~MessageQueue() = default;
};

// The contract every backend keeps.
//
// Bounds: the framework owns a window's bounds. setWindowBounds hands them
// down and the window has them when it returns; nothing comes back for
// them. What the window system does to the bounds on its own (a window
// manager's placement or refusal, an interactive move, a maximise) comes up
// once, as a BoundsChanged event with the bounds the window then has, never
// older than the latest request. Win32 sends WM_MOVE/WM_SIZE from inside
// SetWindowPos itself; the framework takes such an echo of its own bounds
// as what it already has.
//
// Events: a backend reports to the sink it was attached to. Input, closes
// and exposes are read from the window system in pollEvents; what a call
// causes (CaptureLost from capturePointer, Destroyed from destroyWindow) is
// reported from inside that call. The framework decides what is queued and
// what goes to the client at once, and builds the message record the
// application's hook sees.
//
// tests/contract holds one test for each of these guarantees; every backend
// runs the same list.
class Platform {
public:
    virtual ~Platform() = default;

    // --- screen ---------------------------------------------------------
    // The primary monitor's area, in screen coordinates: where a window is
    // centred and what it is maximised to. On Win32 it is at (0, 0) always.
    virtual Bounds primaryScreen() = 0;
    // The screen's resolution setting (Win32: the system DPI; X11: the
    // Xft.dpi resource, 96 when it is not set).
    virtual int pixelsPerInch() = 0;

    // --- windows --------------------------------------------------------
    // The application's window: it stands for the program on the taskbar
    // with `title` and the icon resource "MAINICON". Its client gets what the
    // user does to that entry: Activated, Minimized, Restored, CloseAsked,
    // and the window system's offer of the focus (FocusOffered). A backend
    // may give it no window of its own (X11): the first window created with
    // it as owner then carries the taskbar entry, the window manager acts on
    // that window itself, and setApplicationTitle updates it.
    virtual HWND createApplicationWindow(const std::string& title, WindowClient* client) = 0;
    virtual void setApplicationTitle(HWND appWindow, const std::string& title) = 0;
    // A borderless top-level window, owned by `owner`, hidden until shown,
    // with nothing of it visible until its first present. With a colour key
    // (0x00RRGGBB), every pixel presented in that colour is invisible and
    // lets clicks through to whatever lies beneath; kNoColorKey makes a
    // plain window, all of whose pixels show. Other values are refused
    // (std::invalid_argument).
    virtual HWND createWindow(const Bounds& bounds, HWND owner, std::uint32_t colorKey, WindowClient* client) = 0;
    // Reports Destroyed for the window before it goes; the handle is
    // invalid afterwards.
    virtual void destroyWindow(HWND window) = 0;
    virtual void showWindow(HWND window, ShowMode mode) = 0;
    // Shown on the screen: showWindow asked it, and nothing hid it since.
    virtual bool windowShown(HWND window) = 0;
    // Makes `window` the active window, on top, with the keyboard focus (as
    // far as the window system lets a program take it).
    virtual void activateWindow(HWND window) = 0;
    // The window's bounds become `bounds` at once: windowBounds() returns
    // them when this returns (see the contract above).
    virtual void setWindowBounds(HWND window, const Bounds& bounds) = 0;
    virtual Bounds windowBounds(HWND window) = 0;
    // The smallest size the window system should let anyone give the
    // window (X11: WM_NORMAL_HINTS). The framework keeps its own requests
    // above it itself.
    virtual void setMinimumSize(HWND window, Size minimum) = 0;
    // Makes `frame` the window's content and shows it now; the window needs
    // no paint afterwards. Only the pixels inside `changed` (frame
    // coordinates) may differ from the frame presented before at the same
    // place, so a backend need copy only those; this holds when the size
    // changed too, and every pixel a larger frame has that the one before
    // had not lies inside `changed`. The colour key's see-through pixels
    // follow the frame: the new pixels and the new see-through area show
    // together, never one without the other, and together with the bounds
    // set before. What the frame does not cover of the window is
    // see-through (with a colour key) or unspecified (without).
    virtual void present(HWND window, const Pixels& frame, const std::vector<Rect>& changed) = 0;
    // What a paint the client left alone does: shows the frame last
    // presented again where the window system lost it.
    virtual void showLastFrame(HWND window) = 0;
    virtual void setCursorShape(HWND window, CursorShape shape) = 0;
    // Pointer capture: pointer events go to `window` wherever the pointer
    // is, until releasePointer or until another window takes the capture.
    // The window that loses it gets CaptureLost, `other` the window that
    // has it now (null after releasePointer).
    virtual void capturePointer(HWND window) = 0;
    virtual void releasePointer() = 0;
    // The pointer's screen position. Cheap enough for every message: X11
    // answers from the position its latest pointer event carried.
    virtual POINT cursorPos() = 0;
    // An interactive move of the window from `from`, where the pointer was
    // for the press that starts it (motion since then counts):
    // either a modal loop in which the window follows the pointer until the
    // left button comes up, before this returns, while the application's
    // loop and hook do not run (Win32, and X11 with no window manager to
    // ask), or a request to the window manager, which moves the window
    // afterwards, reported as BoundsChanged (X11 with _NET_WM_MOVERESIZE).
    // Either way the left button's press is over for the window when this
    // returns: no release of it is reported, and the framework drops one
    // that is already queued.
    virtual void beginMove(HWND window, POINT from) = 0;

    // --- events -----------------------------------------------------------
    // The real message queue where the window system has one whose messages
    // the hook must see as they are (Win32); null for a backend that
    // reports events, whose queue the framework keeps.
    virtual MessageQueue* nativeQueue() { return nullptr; }
    // Where events go from now on; null stops them.
    virtual void attach(EventSink* sink) = 0;
    // The client a window was created with; null for a handle that is not
    // a live window.
    virtual WindowClient* clientOf(HWND window) = 0;
    // Reads what the window system has for the program and reports it,
    // without waiting.
    virtual void pollEvents() = 0;
    // Waits until the window system has something for the program or
    // wake() is called, then returns without reading it.
    virtual void waitEvents() = 0;
    // Safe from any thread: a waitEvents that is waiting returns, and the
    // next pollEvents reports one Wake. Wakes that come before that Wake is
    // reported make no further ones.
    virtual void wake() = 0;

    // A modal box with an error icon and one OK button; false when the
    // window system has no such box (X11), and the caller shows its own.
    virtual bool messageBox(HWND owner, const std::string& text, const std::string& caption) = 0;
};

// The backend in use: defaultPlatform() is the one a program or test picked
// (the native program's main() picks Wayland or X11; a test binary links
// one, through its platform_*_default library); tests may install another.
Platform& current();
void install(Platform* backend);  // null restores the default
Platform& defaultPlatform();

}  // namespace platform
