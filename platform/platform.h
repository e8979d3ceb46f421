// The window-system interface: everything the framework asks of a window
// system, and nothing more. One backend implements it per build:
//   platform/win32      the real Win32 API (the Windows program)
//   platform/x11        Xlib on X11 (the native Linux program)
//   platform/offscreen  in memory, for tests
// forms/ talks to the window system only through this header and the Win32
// names of platform/winapi.h (message ids, handles, the message record).
#pragma once

#include "platform/winapi.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Outer bounds of a top-level window in screen pixels. The windows have no
// frame, so the outer size is the client size.
struct Bounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Bounds& a, const Bounds& b)
    {
        return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
    }
    friend bool operator!=(const Bounds& a, const Bounds& b) { return !(a == b); }
};

struct Size {
    int width = 0;
    int height = 0;
};

// 32-bit pixels, top row first, each 0x00RRGGBB (the byte order of a 32-bit
// Windows DIB on a little-endian machine). Rows are `stride` pixels apart,
// at least `width`: a framebuffer keeps room to grow into, so that a window
// getting larger keeps its pixels where they are.
struct Pixels {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint32_t> data;

    Pixels() = default;
    Pixels(int w, int h, std::uint32_t fill = 0)
        : width(w), height(h), stride(w), data(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill)
    {
    }
    std::uint32_t at(int x, int y) const { return data[static_cast<std::size_t>(y) * stride + x]; }
    std::uint32_t& at(int x, int y) { return data[static_cast<std::size_t>(y) * stride + x]; }
    const std::uint32_t* row(int y) const { return data.data() + static_cast<std::size_t>(y) * stride; }
    std::uint32_t* row(int y) { return data.data() + static_cast<std::size_t>(y) * stride; }
    // The pixels row by row with no room between them, as a picture file has them.
    std::vector<std::uint32_t> compact() const
    {
        std::vector<std::uint32_t> rows;
        rows.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
            rows.insert(rows.end(), row(y), row(y) + width);
        return rows;
    }
    // Holds what its sizes say: a programmer's mistake otherwise.
    bool wellFormed() const
    {
        return width >= 0 && height >= 0 && stride >= width &&
               data.size() >= static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    }
};

// Room to grow into for a framebuffer that must hold `needed` pixels across:
// a quarter more and a little, so that a window resized a pixel at a time
// seldom needs a new one.
constexpr int GrownCapacity(int needed)
{
    return needed + needed / 4 + 64;
}

// What a framebuffer gets that must hold `needed` pixels across: just that
// the first time, as most windows never change size, and room to grow
// once it had to be replaced, as the window is being resized.
constexpr int CapacityFor(int needed, bool replacing)
{
    return replacing ? GrownCapacity(needed) : needed;
}

// Makes `pixels` at least width x height (with room to grow when it held
// pixels before: see CapacityFor), keeping every pixel it had at the same
// place. Returns whether it had to move them.
inline bool EnsureCapacity(Pixels& pixels, int width, int height)
{
    const std::size_t rows = pixels.stride > 0 ? pixels.data.size() / static_cast<std::size_t>(pixels.stride) : 0;
    if (width <= pixels.stride && static_cast<std::size_t>(height) <= rows) {
        pixels.width = width;
        pixels.height = height;
        return false;
    }
    const bool replacing = !pixels.data.empty();
    Pixels grown;
    grown.stride = CapacityFor(width, replacing);
    grown.data.assign(static_cast<std::size_t>(grown.stride) * static_cast<std::size_t>(CapacityFor(height, replacing)),
                      0);
    const int keepWidth = std::min(pixels.width, width);
    const int keepHeight = std::min(pixels.height, height);
    for (int y = 0; y < keepHeight; ++y)
        std::copy(pixels.row(y), pixels.row(y) + keepWidth, grown.row(y));
    grown.width = width;
    grown.height = height;
    pixels = std::move(grown);
    return true;
}

// Passed as a window's colour key when no colour is to be see-through.
constexpr std::uint32_t kNoColorKey = 0xFFFFFFFF;

enum class CursorShape { Arrow, SizeNESW, SizeNWSE, SizeNS, SizeWE };

// How the process was asked to show its first window.
enum class StartupShow { Normal, Maximized, MinimizedNoActivate };

enum class ShowMode { Hide, Normal, Maximized, MinimizedNoActivate };

struct FontRequest {
    std::string name;
    // Below zero: the character height (em size) in pixels, as a negative
    // number. Above zero: the cell height, internal leading included.
    int height = -11;
    bool bold = false;
    bool italic = false;
};

struct TextMetrics {
    int height = 0;  // cell height: ascent + descent
    int ascent = 0;
};

// A line of text drawn without anti-aliasing: mask[y * width + x] is 1 where
// a glyph covers the pixel. width is the text's advance, height its cell.
struct TextImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> mask;
};

// A rectangle of a frame, in the frame's pixels.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int right() const { return left + width; }
    int bottom() const { return top + height; }
};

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

    // --- process --------------------------------------------------------
    virtual HINSTANCE moduleInstance() = 0;
    virtual std::string executablePath() = 0;
    virtual StartupShow startupShow() = 0;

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

    // --- resources of the executable ------------------------------------
    // Found by name, in any case, as on Windows. Raw bytes of an RCDATA
    // resource; false when there is none.
    virtual bool rcdataResource(const std::string& name, std::string& bytes) = 0;
    virtual HBITMAP loadBitmap(const std::string& name) = 0;  // null when missing
    virtual Pixels bitmapPixels(HBITMAP bitmap) = 0;
    virtual void deleteBitmap(HBITMAP bitmap) = 0;
    // Every BITMAP resource of the executable with its bytes (a packed DIB:
    // info header, colour table, pixels), so that each can be checked before
    // loadBitmap reads it; a name that is a number is given as "#123". The
    // default is for a backend whose executable carries none.
    struct Resource {
        std::string name;
        std::string bytes;
    };
    virtual std::vector<Resource> bitmapResources() { return {}; }

    // --- text -----------------------------------------------------------
    // Both throw std::runtime_error when no font can be had.
    virtual TextMetrics textMetrics(const FontRequest& font) = 0;
    virtual TextImage renderText(const FontRequest& font, const std::string& text) = 0;
};

// The backend in use. A build links exactly one backend, which defines
// defaultPlatform(); tests may install another.
Platform& current();
void install(Platform* backend);  // null restores the default
Platform& defaultPlatform();

}  // namespace platform
