// The Win32 backend's own header, for the files of this folder only: the
// backend class, what it keeps for each window, and the few helpers more
// than one of its files needs. Each file defines the part of the class its
// name says; the class is declared here whole.
#pragma once

#include "platform/platform.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "platform/text.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {
namespace win32 {

// The executable's module, whose resources and window classes are the program's.
inline HINSTANCE moduleInstance() { return GetModuleHandleA(nullptr); }

// "what failed (Win32 error N)" with the calling thread's last error.
std::string lastErrorText(const std::string& what);

COLORREF colorRefFromRgb(std::uint32_t rgb);

void requireNonNegativeSize(int width, int height, const char* what);

LPCSTR standardCursorName(CursorShape shape);  // win32_cursor.cpp

// A 32-bit top-down DIB section: its bits are laid out exactly as Pixels.
struct DibSection {
    HBITMAP bitmap = nullptr;
    std::uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;
};

DibSection createDibSection(int width, int height);  // win32_present.cpp
void deleteDibSection(DibSection& dib);

// A memory DC that holds one GDI object selected for its lifetime.
class MemoryDc {
public:
    explicit MemoryDc(HGDIOBJ object)
        : dc_(CreateCompatibleDC(nullptr))
    {
        if (!dc_) {
            throw std::runtime_error(lastErrorText("CreateCompatibleDC"));
        }
        previous_ = SelectObject(dc_, object);
    }
    ~MemoryDc()
    {
        SelectObject(dc_, previous_);
        DeleteDC(dc_);
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
    HDC dc() const { return dc_; }

private:
    HDC dc_;
    HGDIOBJ previous_ = nullptr;
};

// What the backend keeps for each window made by createWindow. The window
// procedure finds it through GWLP_USERDATA from WM_NCCREATE to WM_NCDESTROY.
struct WindowState {
    WindowClient* client = nullptr;
    bool isApplication = false;  // the application's window, with the taskbar entry
    std::uint32_t colorKey = 0;
    CursorShape cursor = CursorShape::Arrow;
    Size minimum;
    DibSection frame;  // with room to grow into
    int shownWidth = 0;   // of the frame last presented
    int shownHeight = 0;
    // invalidate() asked for a paint not yet made; the system hears of it
    // (paintRequested) only when the thread is about to wait for messages.
    bool paintAsked = false;
    bool paintRequested = false;

    WindowState() = default;
    WindowState(const WindowState&) = delete;
    WindowState& operator=(const WindowState&) = delete;
    ~WindowState() { deleteDibSection(frame); }
};

// The process: win32_process.cpp.
class Win32Process final : public Process {
public:
    HINSTANCE moduleInstance() override { return win32::moduleInstance(); }
    std::string executablePath() override;
    StartupShow startupShow() override;
};

// The executable's resource section: win32_resources.cpp.
class Win32Resources final : public Resources {
public:
    bool rcdataResource(const std::string& name, std::string& bytes) override;
    HBITMAP loadBitmap(const std::string& name) override;
    Pixels bitmapPixels(HBITMAP bitmap) override;
    void deleteBitmap(HBITMAP bitmap) override;
    void checkResources() override;
    std::vector<Bitmap> bitmapResources() override;
    Icons iconResources() override;
    void leaveOutIcon(const std::string& name) override;
};

// Whether the start-up check found the icon `name` damaged, so that no
// window may load it (win32_resources.cpp).
bool iconLeftOut(const std::string& name);

// Text by GDI: win32_text.cpp.
class GdiText final : public TextRenderer {
public:
    TextMetrics textMetrics(const FontRequest& request) override;
    TextImage renderText(const FontRequest& request, const std::string& text) override;
};

// The window system and its message queue, which is the real one: the
// application's hook sees its messages as Win32 delivers them, and the
// window procedure turns each into the typed event a client gets.
class Win32Platform final : public Platform, public MessageQueue {
public:
    static Win32Platform& instance();  // win32_backend.cpp

    Win32Platform();

    // --- screen: win32_process.cpp ----------------------------------------

    Bounds primaryScreen() override;
    int pixelsPerInch() override;

    // --- windows: win32_window.cpp ---------------------------------------

    HWND createApplicationWindow(const std::string& title, WindowClient* client) override;
    void setApplicationTitle(HWND appWindow, const std::string& title) override;
    HWND createWindow(const Bounds& bounds, HWND owner, std::uint32_t colorKey, WindowClient* client) override;
    void destroyWindow(HWND window) override;
    void showWindow(HWND window, ShowMode mode) override;
    void activateWindow(HWND window) override;

    // --- bounds: win32_bounds.cpp ----------------------------------------

    void setWindowBounds(HWND window, const Bounds& bounds) override;
    Bounds windowBounds(HWND window) override;
    void setMinimumSize(HWND window, Size minimum) override;

    // --- frames: win32_present.cpp ---------------------------------------

    void present(HWND window, const Pixels& frame, const std::vector<Rect>& changed) override;
    void showLastFrame(HWND window) override;
    bool windowShown(HWND window) override;

    // --- pointer: win32_cursor.cpp, win32_pointer.cpp --------------------

    void setCursorShape(HWND window, CursorShape shape) override;
    void capturePointer(HWND window) override;
    void releasePointer() override;
    POINT cursorPos() override;
    void beginMove(HWND window, POINT from) override;

    // --- events: the queue is the real one (win32_messages.cpp) ---------

    MessageQueue* nativeQueue() override { return this; }
    void attach(EventSink*) override {}
    WindowClient* clientOf(HWND window) override;
    void pollEvents() override {}
    void waitEvents() override;

    bool getMessage(MSG& msg) override;
    bool peekMessage(MSG& msg) override;
    void dispatchMessage(const MSG& msg) override;
    LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void postQuit(int exitCode) override;
    void invalidate(HWND window) override;
    void validate(HWND window) override;
    void wake() override;
    bool messageBox(HWND owner, const std::string& text, const std::string& caption) override;

private:
    // win32_window.cpp
    void registerClasses();

    // win32_procedure.cpp
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool offerToClient(WindowState& state, HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void rethrowWindowProcedureException();
    void rethrowBeforeQuit(const MSG& quit);

    // win32_present.cpp
    void drawFrame(HDC dc, HWND window, const WindowState& state);
    void drawAreas(HDC dc, const WindowState& state, const std::vector<RECT>& areas);
    void fillOutsideFrame(HDC dc, HWND window, const WindowState& state);
    void showLostParts(HDC dc, HWND window, const WindowState& state, const std::vector<RECT>& drawn);
    void drawFrameQuietly(HDC dc, HWND window, const WindowState& state);

    // win32_messages.cpp
    void createWakeWindow();
    bool takeWake(MSG& msg);

    // win32_present.cpp
    void requestAskedPaints();
    LRESULT defaultInOtherLoop(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // win32_backend.cpp
    void requireWindow(HWND window, const char* operation);
    WindowState& stateOf(HWND window, const char* operation);
    static WindowState* stateFromWindow(HWND window);
    void forgetWindow(HWND window);
    void forgetState(const WindowState* state);

    bool classesRegistered_ = false;
    HWND wakeWindow_ = nullptr;
    std::atomic<bool> wakePending_{false};
    int otherLoops_ = 0;  // modal loops of the window system (move, message box) running now
    std::exception_ptr pendingException_;
    std::unordered_map<HWND, std::unique_ptr<WindowState>> windows_;
    std::unique_ptr<WindowState> creating_;  // between CreateWindowExA and WM_NCCREATE
};

}  // namespace win32
}  // namespace platform
