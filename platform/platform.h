// The window-system interface: everything the framework asks of a window
// system, and nothing more. One backend implements it per build:
//   platform/win32      the real Win32 API (the Windows program)
//   platform/offscreen  in memory, for tests
// forms/ talks to the window system only through this header and the Win32
// names of platform/winapi.h (message ids, handles, the message record).
#pragma once

#include "platform/winapi.h"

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
// Windows DIB on a little-endian machine).
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> data;

    Pixels() = default;
    Pixels(int w, int h, std::uint32_t fill = 0)
        : width(w), height(h), data(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill)
    {
    }
    std::uint32_t at(int x, int y) const { return data[static_cast<std::size_t>(y) * width + x]; }
    std::uint32_t& at(int x, int y) { return data[static_cast<std::size_t>(y) * width + x]; }
};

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

class Platform {
public:
    virtual ~Platform() = default;

    // --- process --------------------------------------------------------
    virtual HINSTANCE moduleInstance() = 0;
    virtual std::string executablePath() = 0;
    virtual StartupShow startupShow() = 0;

    // --- screen ---------------------------------------------------------
    virtual Size screenSize() = 0;
    virtual int pixelsPerInch() = 0;

    // --- windows --------------------------------------------------------
    // The application's hidden window: it carries the taskbar entry with
    // the title and the icon resource "MAINICON". Its client gets what the
    // user does to that entry: activating it (WM_ACTIVATE), minimising and
    // restoring it (WM_SIZE with SIZE_MINIMIZED / SIZE_RESTORED), closing
    // it (WM_CLOSE).
    virtual HWND createApplicationWindow(const std::string& title, WindowClient* client) = 0;
    virtual void setApplicationTitle(HWND appWindow, const std::string& title) = 0;
    // A borderless top-level window, owned by `owner`; every pixel presented
    // in `colorKey` (0x00RRGGBB) is invisible and lets clicks through.
    virtual HWND createWindow(const Bounds& bounds, HWND owner, std::uint32_t colorKey, WindowClient* client) = 0;
    virtual void destroyWindow(HWND window) = 0;
    virtual void showWindow(HWND window, ShowMode mode) = 0;
    // Makes `window` the active window, on top, with the keyboard focus.
    virtual void activateWindow(HWND window) = 0;
    // Moves and sizes the window; the window then receives WM_MOVE and/or
    // WM_SIZE before this returns, as with SetWindowPos.
    virtual void setWindowBounds(HWND window, const Bounds& bounds) = 0;
    virtual Bounds windowBounds(HWND window) = 0;
    // Makes `frame` the window's content and shows it now.
    virtual void present(HWND window, const Pixels& frame) = 0;
    // Asks for a WM_PAINT to be delivered once the queue has nothing else.
    virtual void invalidate(HWND window) = 0;
    virtual void setCursorShape(HWND window, CursorShape shape) = 0;
    // Pointer capture: mouse messages go to `window` wherever the pointer is.
    virtual void capturePointer(HWND window) = 0;
    virtual void releasePointer() = 0;
    virtual POINT cursorPos() = 0;

    // --- messages -------------------------------------------------------
    // Takes the next queued message, waiting for one; false on WM_QUIT.
    virtual bool getMessage(MSG& msg) = 0;
    // Like getMessage but never waits; false when the queue is empty.
    virtual bool peekMessage(MSG& msg) = 0;
    virtual void dispatchMessage(const MSG& msg) = 0;
    virtual LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Queues a message for the window; the loop takes it like any other.
    virtual void postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual void postQuit(int exitCode) = 0;
    // A modal box with an error icon and one OK button.
    virtual void messageBox(HWND owner, const std::string& text, const std::string& caption) = 0;

    // --- resources of the executable ------------------------------------
    // Raw bytes of an RCDATA resource; false when there is none.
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
