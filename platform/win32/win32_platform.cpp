// The window-system interface carried out by the real Win32 API.
//
// A C++ exception must never unwind through a window procedure: the
// procedure is called from inside user32, which has no unwind information.
// So the window procedure catches whatever a client throws, keeps it, and
// the backend rethrows it as soon as the Win32 call that ran the procedure
// (DispatchMessageA, SendMessageA, SetWindowPos, ...) has returned.

#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {
namespace {

const char* const kWindowClassName = "PeekabooLayeredWindow";
const char* const kApplicationClassName = "PeekabooApplicationWindow";
const char* const kWakeClassName = "PeekabooWakeWindow";
const char* const kIconName = "MAINICON";

std::string lastErrorText(const std::string& what)
{
    return what + " failed (Win32 error " + std::to_string(GetLastError()) + ")";
}

COLORREF colorRefFromRgb(std::uint32_t rgb)
{
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// A 32-bit top-down DIB section: its bits are laid out exactly as Pixels.
struct DibSection {
    HBITMAP bitmap = nullptr;
    std::uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;
};

DibSection createDibSection(int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    DibSection dib;
    void* bits = nullptr;
    dib.bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib.bitmap) {
        throw std::runtime_error(lastErrorText("CreateDIBSection " + std::to_string(width) + "x" + std::to_string(height)));
    }
    dib.bits = static_cast<std::uint32_t*>(bits);
    dib.width = width;
    dib.height = height;
    return dib;
}

void deleteDibSection(DibSection& dib)
{
    if (dib.bitmap) {
        DeleteObject(dib.bitmap);
    }
    dib = DibSection{};
}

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

// A GDI font that is deleted when it goes out of scope.
class Font {
public:
    explicit Font(const FontRequest& request)
    {
        if (request.name.empty()) {
            throw std::runtime_error("font request without a face name");
        }
        if (request.name.size() >= LF_FACESIZE) {
            throw std::runtime_error("font face name \"" + request.name + "\" is longer than " +
                                     std::to_string(LF_FACESIZE - 1) + " characters");
        }
        font_ = CreateFontA(request.height, 0, 0, 0, request.bold ? FW_BOLD : FW_NORMAL, request.italic ? TRUE : FALSE,
                            FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                            NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, request.name.c_str());
        if (!font_) {
            throw std::runtime_error(lastErrorText("creating the font \"" + request.name + "\" of height " +
                                                   std::to_string(request.height)));
        }
    }
    ~Font() { DeleteObject(font_); }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    HFONT handle() const { return font_; }

private:
    HFONT font_ = nullptr;
};

LPCSTR standardCursorName(CursorShape shape)
{
    switch (shape) {
    case CursorShape::Arrow: return IDC_ARROW;
    case CursorShape::SizeNESW: return IDC_SIZENESW;
    case CursorShape::SizeNWSE: return IDC_SIZENWSE;
    case CursorShape::SizeNS: return IDC_SIZENS;
    case CursorShape::SizeWE: return IDC_SIZEWE;
    }
    throw std::invalid_argument("unknown cursor shape " + std::to_string(static_cast<int>(shape)));
}

int showCommand(ShowMode mode)
{
    switch (mode) {
    case ShowMode::Hide: return SW_HIDE;
    case ShowMode::Normal: return SW_SHOWNORMAL;
    case ShowMode::Maximized: return SW_SHOWMAXIMIZED;
    case ShowMode::MinimizedNoActivate: return SW_SHOWMINNOACTIVE;
    }
    throw std::invalid_argument("unknown show mode " + std::to_string(static_cast<int>(mode)));
}

void requireNonNegativeSize(int width, int height, const char* what)
{
    if (width < 0 || height < 0) {
        throw std::invalid_argument(std::string(what) + ": negative size " + std::to_string(width) + "x" +
                                    std::to_string(height));
    }
}

// What the backend keeps for each window made by createWindow. The window
// procedure finds it through GWLP_USERDATA from WM_NCCREATE to WM_NCDESTROY.
struct WindowState {
    WindowClient* client = nullptr;
    std::uint32_t colorKey = 0;
    CursorShape cursor = CursorShape::Arrow;
    Size minimum;
    DibSection frame;  // with room to grow into
    int shownWidth = 0;   // of the frame last presented
    int shownHeight = 0;

    WindowState() = default;
    WindowState(const WindowState&) = delete;
    WindowState& operator=(const WindowState&) = delete;
    ~WindowState() { deleteDibSection(frame); }
};

class Win32Platform final : public Platform {
public:
    static Win32Platform& instance();

    Win32Platform()
    {
        // Before any window exists and before the screen is measured, so that
        // the system neither scales our windows nor reports scaled sizes.
        using SetProcessDpiAwareFunction = BOOL(WINAPI*)();
        if (HMODULE user32 = GetModuleHandleA("user32.dll")) {
            auto setAware = reinterpret_cast<SetProcessDpiAwareFunction>(
                reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware")));
            if (setAware) {
                setAware();
            }
        }
        createWakeWindow();
    }

    // --- process --------------------------------------------------------

    HINSTANCE moduleInstance() override { return GetModuleHandleA(nullptr); }

    std::string executablePath() override
    {
        std::vector<char> buffer(MAX_PATH);
        for (;;) {
            DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (length == 0) {
                throw std::runtime_error(lastErrorText("GetModuleFileNameA"));
            }
            if (length < buffer.size()) {
                return std::string(buffer.data(), length);
            }
            buffer.resize(buffer.size() * 2);  // truncated: try a larger buffer
        }
    }

    StartupShow startupShow() override
    {
        STARTUPINFOA info{};
        info.cb = sizeof(info);
        GetStartupInfoA(&info);
        if (info.dwFlags & STARTF_USESHOWWINDOW) {
            if (info.wShowWindow == SW_SHOWMAXIMIZED) {
                return StartupShow::Maximized;
            }
            if (info.wShowWindow == SW_SHOWMINNOACTIVE) {
                return StartupShow::MinimizedNoActivate;
            }
        }
        return StartupShow::Normal;
    }

    // --- screen ---------------------------------------------------------

    Size screenSize() override { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

    int pixelsPerInch() override
    {
        HDC screen = GetDC(nullptr);
        if (!screen) {
            throw std::runtime_error(lastErrorText("GetDC of the screen"));
        }
        int ppi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        return ppi;
    }

    // --- windows --------------------------------------------------------

    HWND createApplicationWindow(const std::string& title, WindowClient* client) override
    {
        if (!client) {
            throw std::invalid_argument("createApplicationWindow without a window client");
        }
        registerClasses();
        // Shown, so that it has a taskbar entry, but of 1 x 1 pixels and
        // with an empty window region, so that not one pixel of it shows
        // (an empty rectangle would make it a window that can never take
        // the focus). It sits at the screen centre because message boxes it
        // owns centre on it.
        Size screen = screenSize();
        creating_ = std::make_unique<WindowState>();
        creating_->client = client;
        WindowState* state = creating_.get();
        HWND window = CreateWindowExA(0, kApplicationClassName, title.c_str(),
                                      WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS,
                                      screen.width / 2, screen.height / 2, 1, 1, nullptr, nullptr, moduleInstance(),
                                      state);
        creating_.reset();
        if (!window) {
            DWORD error = GetLastError();
            forgetState(state);
            rethrowWindowProcedureException();
            SetLastError(error);
            throw std::runtime_error(lastErrorText("creating the application window"));
        }
        SetWindowRgn(window, CreateRectRgn(0, 0, 0, 0), FALSE);  // the system owns the region from here on
        HICON icon = LoadIconA(moduleInstance(), kIconName);
        if (icon) {
            SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
            SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
        }
        ShowWindow(window, SW_SHOWNOACTIVATE);
        rethrowWindowProcedureException();
        return window;
    }

    void setApplicationTitle(HWND appWindow, const std::string& title) override
    {
        if (!SetWindowTextA(appWindow, title.c_str())) {
            throw std::runtime_error(lastErrorText("setting the application title \"" + title + "\""));
        }
    }

    HWND createWindow(const Bounds& bounds, HWND owner, std::uint32_t colorKey, WindowClient* client) override
    {
        if (!client) {
            throw std::invalid_argument("createWindow without a window client");
        }
        if (colorKey > 0xFFFFFF && colorKey != kNoColorKey) {
            throw std::invalid_argument("colour key " + std::to_string(colorKey) + " is not a 0x00RRGGBB colour");
        }
        const bool keyed = colorKey != kNoColorKey;
        requireNonNegativeSize(bounds.width, bounds.height, "createWindow");
        registerClasses();

        // The window procedure adopts the state at WM_NCCREATE; until then,
        // and if creation fails before it, it is still ours here.
        creating_ = std::make_unique<WindowState>();
        creating_->client = client;
        creating_->colorKey = colorKey;
        WindowState* state = creating_.get();
        // WS_EX_LAYERED with a colour key makes every key-coloured pixel
        // invisible and transparent to the mouse; without a key the window
        // is a plain one. Being owned keeps the window off the taskbar: the
        // owner's entry stands for it.
        HWND window = CreateWindowExA(keyed ? WS_EX_LAYERED : 0, kWindowClassName, "", WS_POPUP | WS_CLIPCHILDREN, bounds.left,
                                      bounds.top, bounds.width, bounds.height, owner, nullptr, moduleInstance(), state);
        creating_.reset();
        if (!window) {
            DWORD error = GetLastError();
            forgetState(state);  // in case creation was refused without a WM_NCDESTROY
            rethrowWindowProcedureException();
            SetLastError(error);
            throw std::runtime_error(lastErrorText("creating a window"));
        }
        if (pendingException_) {
            // The client failed while the window was being made: the caller
            // gets no handle, so no window may be left behind either.
            DestroyWindow(window);
            rethrowWindowProcedureException();
        }
        if (keyed && !SetLayeredWindowAttributes(window, colorRefFromRgb(colorKey), 0, LWA_COLORKEY)) {
            std::string message = lastErrorText("SetLayeredWindowAttributes");
            DestroyWindow(window);
            throw std::runtime_error(message);
        }
        return window;
    }

    void destroyWindow(HWND window) override
    {
        requireWindow(window, "destroyWindow");
        // The frame is freed at WM_NCDESTROY, which DestroyWindow sends.
        if (!DestroyWindow(window)) {
            throw std::runtime_error(lastErrorText("DestroyWindow"));
        }
        rethrowWindowProcedureException();
    }

    void showWindow(HWND window, ShowMode mode) override
    {
        requireWindow(window, "showWindow");
        ShowWindow(window, showCommand(mode));
        UpdateWindow(window);
        rethrowWindowProcedureException();
    }

    void activateWindow(HWND window) override
    {
        requireWindow(window, "activateWindow");
        // Brings the window to the top, activates it and gives it the
        // keyboard focus; the window system may refuse while another
        // program is in the foreground, which is not a failure.
        SetForegroundWindow(window);
        rethrowWindowProcedureException();
    }

    void setWindowBounds(HWND window, const Bounds& bounds) override
    {
        requireWindow(window, "setWindowBounds");
        requireNonNegativeSize(bounds.width, bounds.height, "setWindowBounds");
        // DefWindowProc turns the WM_WINDOWPOSCHANGED this sends into WM_MOVE
        // and WM_SIZE before SetWindowPos returns.
        if (!SetWindowPos(window, nullptr, bounds.left, bounds.top, bounds.width, bounds.height,
                          SWP_NOZORDER | SWP_NOACTIVATE)) {
            throw std::runtime_error(lastErrorText("SetWindowPos"));
        }
        rethrowWindowProcedureException();
    }

    Bounds windowBounds(HWND window) override
    {
        RECT rect{};
        if (!GetWindowRect(window, &rect)) {
            throw std::runtime_error(lastErrorText("GetWindowRect"));
        }
        return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    }

    void setMinimumSize(HWND window, Size minimum) override { stateOf(window, "setMinimumSize").minimum = minimum; }

    void present(HWND window, const Pixels& frame, const std::vector<Rect>& changed) override
    {
        WindowState& state = stateOf(window, "present");
        requireNonNegativeSize(frame.width, frame.height, "present");
        if (!frame.wellFormed()) {
            throw std::invalid_argument("present: a malformed " + std::to_string(frame.width) + "x" +
                                        std::to_string(frame.height) + " frame");
        }
        const bool resized = state.shownWidth != frame.width || state.shownHeight != frame.height;
        // The DIB keeps room to grow into, so that a size change copies only
        // what changed; a frame too big for it gets a new one, copied whole.
        bool whole = false;
        if (frame.width > state.frame.width || frame.height > state.frame.height) {
            const bool replacing = state.frame.bitmap != nullptr;
            deleteDibSection(state.frame);
            state.frame = createDibSection(CapacityFor(frame.width, replacing), CapacityFor(frame.height, replacing));
            whole = true;
        }
        state.shownWidth = frame.width;
        state.shownHeight = frame.height;
        std::vector<RECT> areas;
        if (whole) {
            areas.push_back({0, 0, frame.width, frame.height});
        } else {
            for (const Rect& rect : changed) {
                RECT area{std::max(0, rect.left), std::max(0, rect.top), std::min(frame.width, rect.right()),
                          std::min(frame.height, rect.bottom())};
                if (area.left < area.right && area.top < area.bottom) {
                    areas.push_back(area);
                }
            }
        }
        if (state.frame.bits) {
            GdiFlush();  // GDI may still be reading the bits for an earlier BitBlt
            const std::size_t dibStride = static_cast<std::size_t>(state.frame.width);
            for (const RECT& area : areas) {
                for (LONG y = area.top; y < area.bottom; ++y) {
                    std::memcpy(state.frame.bits + static_cast<std::size_t>(y) * dibStride + area.left,
                                frame.row(y) + area.left,
                                static_cast<std::size_t>(area.right - area.left) * sizeof(std::uint32_t));
                }
            }
        }
        HDC dc = GetDC(window);
        if (!dc) {
            throw std::runtime_error(lastErrorText("GetDC of a window"));
        }
        if (resized) {
            drawFrame(dc, window, state);
        } else {
            drawAreas(dc, state, areas);
        }
        ReleaseDC(window, dc);
        ValidateRect(window, nullptr);
    }

    void invalidate(HWND window) override
    {
        requireWindow(window, "invalidate");
        // The system turns an invalid area into WM_PAINT only when the queue
        // holds nothing else, which is the point.
        if (!InvalidateRect(window, nullptr, FALSE)) {
            throw std::runtime_error(lastErrorText("InvalidateRect"));
        }
    }

    void setCursorShape(HWND window, CursorShape shape) override
    {
        WindowState& state = stateOf(window, "setCursorShape");
        LPCSTR name = standardCursorName(shape);
        state.cursor = shape;
        // WM_SETCURSOR comes before the mouse move that made the client pick
        // a new shape; without this the shape would lag one move behind.
        POINT pointer{};
        if (GetCursorPos(&pointer) && (WindowFromPoint(pointer) == window || GetCapture() == window)) {
            SetCursor(LoadCursorA(nullptr, name));
        }
    }

    void capturePointer(HWND window) override
    {
        requireWindow(window, "capturePointer");
        SetCapture(window);
        rethrowWindowProcedureException();
    }

    void releasePointer() override
    {
        ReleaseCapture();
        rethrowWindowProcedureException();
    }

    POINT cursorPos() override
    {
        POINT point{};
        if (!GetCursorPos(&point)) {
            throw std::runtime_error(lastErrorText("GetCursorPos"));
        }
        return point;
    }

    // --- messages -------------------------------------------------------

    bool getMessage(MSG& msg) override
    {
        for (;;) {
            rethrowWindowProcedureException();
            if (takeWake(msg)) {
                return true;
            }
            BOOL got = GetMessageA(&msg, nullptr, 0, 0);
            if (got == -1) {
                throw std::runtime_error(lastErrorText("GetMessageA"));
            }
            if (got == 0) {
                rethrowBeforeQuit(msg);
                return false;
            }
            if (msg.hwnd == wakeWindow_) {
                continue;  // the wake's carrier: takeWake answers for it
            }
            closeRequestAsClose(msg);
            // A failure in a message sent while waiting surfaces with the
            // next call, so that the message taken now is not lost.
            return true;
        }
    }

    bool peekMessage(MSG& msg) override
    {
        for (;;) {
            rethrowWindowProcedureException();
            if (takeWake(msg)) {
                return true;
            }
            if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                rethrowWindowProcedureException();
                return false;
            }
            if (msg.message == WM_QUIT) {
                // Peeking is not the loop's end: leave the quit for getMessage.
                PostQuitMessage(static_cast<int>(msg.wParam));
                rethrowWindowProcedureException();
                return false;
            }
            if (msg.hwnd != wakeWindow_) {
                closeRequestAsClose(msg);
                return true;
            }
        }
    }

    // A close from a window manager or the taskbar is posted as WM_SYSCOMMAND
    // SC_CLOSE, whose default only sends WM_CLOSE: taken as WM_CLOSE itself,
    // it is queued and passes the hook as the other backends' does.
    static void closeRequestAsClose(MSG& msg)
    {
        if (msg.message == WM_SYSCOMMAND && (msg.wParam & 0xFFF0) == SC_CLOSE) {
            msg.message = WM_CLOSE;
            msg.wParam = 0;
            msg.lParam = 0;
        }
    }

    void dispatchMessage(const MSG& msg) override
    {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        rethrowWindowProcedureException();
    }

    LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        LRESULT result = SendMessageA(window, message, wParam, lParam);
        rethrowWindowProcedureException();
        return result;
    }

    void postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (!PostMessageA(window, message, wParam, lParam)) {
            throw std::runtime_error(lastErrorText("PostMessageA"));
        }
    }

    void postQuit(int exitCode) override { PostQuitMessage(exitCode); }

    void wake() override
    {
        // The flag is the wake; the posted message only ends a wait. Another
        // loop (a move loop, a message box) may take the message, but not
        // the flag, which the next getMessage or peekMessage sees.
        if (!wakePending_.exchange(true)) {
            PostMessageA(wakeWindow_, WM_NULL, 0, 0);
        }
    }

    bool messageBox(HWND owner, const std::string& text, const std::string& caption) override
    {
        // MessageBoxA disables only its owner, and the owner is the hidden
        // application window; the windows it owns must wait for the box too.
        std::vector<HWND> disabled = disableThreadWindows(owner);
        UINT style = MB_OK | MB_ICONERROR | (owner ? MB_APPLMODAL : MB_TASKMODAL);
        int answer = MessageBoxA(owner, text.c_str(), caption.c_str(), style);
        DWORD error = GetLastError();
        for (HWND window : disabled) {
            EnableWindow(window, TRUE);
        }
        if (answer == 0) {
            SetLastError(error);
            throw std::runtime_error(lastErrorText("MessageBoxA \"" + caption + "\""));
        }
        // A failure in a window procedure while the box was up is left
        // pending: the caller is usually busy reporting another one.
        return true;
    }

    // --- resources of the executable ------------------------------------

    bool rcdataResource(const std::string& name, std::string& bytes) override
    {
        HMODULE module = moduleInstance();
        HRSRC info = FindResourceA(module, name.c_str(), MAKEINTRESOURCEA(10));  // RT_RCDATA
        if (!info) {
            return false;
        }
        HGLOBAL loaded = LoadResource(module, info);
        const void* data = loaded ? LockResource(loaded) : nullptr;
        if (!data) {
            throw std::runtime_error(lastErrorText("loading the RCDATA resource \"" + name + "\""));
        }
        bytes.assign(static_cast<const char*>(data), SizeofResource(module, info));
        return true;
    }

    HBITMAP loadBitmap(const std::string& name) override { return LoadBitmapA(moduleInstance(), name.c_str()); }

    Pixels bitmapPixels(HBITMAP bitmap) override
    {
        BITMAP description{};
        if (!bitmap || GetObjectType(bitmap) != OBJ_BITMAP ||
            GetObjectA(bitmap, sizeof(description), &description) != sizeof(description)) {
            throw std::runtime_error("bitmapPixels: not a bitmap handle");
        }
        Pixels pixels(description.bmWidth, description.bmHeight);
        if (pixels.data.empty()) {
            return pixels;
        }
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = pixels.width;
        info.bmiHeader.biHeight = -pixels.height;  // negative: top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        HDC screen = GetDC(nullptr);
        int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(pixels.height), pixels.data.data(), &info,
                             DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        if (rows != pixels.height) {
            throw std::runtime_error(lastErrorText("GetDIBits of a " + std::to_string(pixels.width) + "x" +
                                                   std::to_string(pixels.height) + " bitmap"));
        }
        for (std::uint32_t& pixel : pixels.data) {
            pixel &= 0x00FFFFFF;  // the fourth byte of a BI_RGB pixel means nothing
        }
        return pixels;
    }

    void deleteBitmap(HBITMAP bitmap) override
    {
        if (!bitmap) {
            return;  // what loadBitmap gives for a missing resource
        }
        if (!DeleteObject(bitmap)) {
            throw std::runtime_error("deleteBitmap: not a bitmap handle, or one still selected into a DC");
        }
    }

    std::vector<Resource> bitmapResources() override
    {
        HMODULE module = moduleInstance();
        LPCSTR bitmapType = MAKEINTRESOURCEA(2);  // RT_BITMAP
        ResourceNames listed;
        if (!EnumResourceNamesA(module, bitmapType, &Win32Platform::collectResourceName,
                                reinterpret_cast<LONG_PTR>(&listed))) {
            DWORD error = GetLastError();
            if (listed.failed || error != ERROR_RESOURCE_TYPE_NOT_FOUND) {  // none at all is no failure
                SetLastError(error);
                throw std::runtime_error(lastErrorText("listing the BITMAP resources"));
            }
        }
        std::vector<Resource> resources;
        for (const std::string& name : listed.names) {
            HRSRC info = FindResourceA(module, name.c_str(), bitmapType);
            HGLOBAL loaded = info ? LoadResource(module, info) : nullptr;
            const void* data = loaded ? LockResource(loaded) : nullptr;
            if (!data) {
                throw std::runtime_error(lastErrorText("reading the BITMAP resource \"" + name + "\""));
            }
            resources.push_back({name, std::string(static_cast<const char*>(data), SizeofResource(module, info))});
        }
        return resources;
    }

    // --- text -----------------------------------------------------------

    TextMetrics textMetrics(const FontRequest& request) override
    {
        Font font(request);
        MemoryDc dc(font.handle());
        TEXTMETRICA metrics{};
        if (!GetTextMetricsA(dc.dc(), &metrics)) {
            throw std::runtime_error(lastErrorText("GetTextMetricsA of the font \"" + request.name + "\""));
        }
        return {metrics.tmHeight, metrics.tmAscent};
    }

    TextImage renderText(const FontRequest& request, const std::string& text) override
    {
        Font font(request);
        SIZE extent{};
        {
            MemoryDc measuring(font.handle());
            if (!GetTextExtentPoint32A(measuring.dc(), text.c_str(), static_cast<int>(text.size()), &extent)) {
                throw std::runtime_error(lastErrorText("measuring text in the font \"" + request.name + "\""));
            }
        }
        TextImage image;
        image.width = extent.cx;
        image.height = extent.cy;
        if (image.width <= 0 || image.height <= 0) {
            return image;
        }

        DibSection canvas = createDibSection(image.width, image.height);
        {
            MemoryDc drawing(canvas.bitmap);
            HGDIOBJ previousFont = SelectObject(drawing.dc(), font.handle());
            SetBkMode(drawing.dc(), OPAQUE);
            SetBkColor(drawing.dc(), RGB(0, 0, 0));
            SetTextColor(drawing.dc(), RGB(255, 255, 255));
            SetTextAlign(drawing.dc(), TA_LEFT | TA_TOP | TA_NOUPDATECP);
            BOOL drawn = TextOutA(drawing.dc(), 0, 0, text.c_str(), static_cast<int>(text.size()));
            SelectObject(drawing.dc(), previousFont);
            if (!drawn) {
                deleteDibSection(canvas);
                throw std::runtime_error(lastErrorText("drawing text in the font \"" + request.name + "\""));
            }
            GdiFlush();
        }
        image.mask.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
        for (std::size_t i = 0; i < image.mask.size(); ++i) {
            std::uint32_t pixel = canvas.bits[i];
            int brightest = std::max({(pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF});
            image.mask[i] = brightest >= 0x80 ? 1 : 0;
        }
        deleteDibSection(canvas);
        return image;
    }

private:
    // --- window classes and procedures ----------------------------------

    void registerClasses()
    {
        if (classesRegistered_) {
            return;
        }
        HINSTANCE module = moduleInstance();

        // No class cursor (the cursor is chosen at WM_SETCURSOR) and no
        // CS_DBLCLKS (a double click stays two presses).
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &Win32Platform::windowProcedure;
        windowClass.hInstance = module;
        windowClass.lpszClassName = kWindowClassName;
        if (!RegisterClassExA(&windowClass)) {
            throw std::runtime_error(lastErrorText("registering the window class"));
        }

        WNDCLASSEXA appClass{};
        appClass.cbSize = sizeof(appClass);
        appClass.lpfnWndProc = &Win32Platform::windowProcedure;
        appClass.hInstance = module;
        appClass.hIcon = LoadIconA(module, kIconName);
        appClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        appClass.lpszClassName = kApplicationClassName;
        if (!RegisterClassExA(&appClass)) {
            throw std::runtime_error(lastErrorText("registering the application window class"));
        }
        classesRegistered_ = true;
    }

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        Win32Platform& self = instance();
        if (message == WM_NCCREATE) {
            auto* created = reinterpret_cast<CREATESTRUCTA*>(lParam);
            if (self.creating_ && self.creating_.get() == created->lpCreateParams) {
                SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self.creating_.get()));
                self.windows_[window] = std::move(self.creating_);
            }
        }
        WindowState* state = stateFromWindow(window);
        if (!state) {
            return DefWindowProcA(window, message, wParam, lParam);
        }

        LRESULT result = 0;
        bool handled = self.offerToClient(*state, window, message, wParam, lParam, result);
        // The client may have destroyed its own window meanwhile.
        state = stateFromWindow(window);
        if (!state) {
            return handled ? result : DefWindowProcA(window, message, wParam, lParam);
        }

        switch (message) {
        case WM_PAINT:
            // The client may have presented a new frame and validated the
            // window; whatever it left invalid shows the stored frame.
            if (GetUpdateRect(window, nullptr, FALSE)) {
                PAINTSTRUCT paint;
                HDC dc = BeginPaint(window, &paint);
                self.drawFrameQuietly(dc, window, *state);
                EndPaint(window, &paint);
            }
            return 0;
        case WM_NCDESTROY:
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            self.forgetWindow(window);
            return handled ? result : DefWindowProcA(window, message, wParam, lParam);
        default:
            break;
        }
        if (handled) {
            return result;
        }
        switch (message) {
        case WM_ERASEBKGND:
            return 1;  // every pixel comes from the frame: erasing would only flicker
        case WM_GETMINMAXINFO: {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            limits->ptMinTrackSize.x = std::max<LONG>(limits->ptMinTrackSize.x, state->minimum.width);
            limits->ptMinTrackSize.y = std::max<LONG>(limits->ptMinTrackSize.y, state->minimum.height);
            return 0;
        }
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                SetCursor(LoadCursorA(nullptr, standardCursorName(state->cursor)));
                return TRUE;
            }
            break;
        default:
            break;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }

    struct ResourceNames {
        std::vector<std::string> names;
        bool failed = false;
    };

    // Nothing may be thrown through kernel32 either.
    static BOOL CALLBACK collectResourceName(HMODULE, LPCSTR, LPSTR name, LONG_PTR data)
    {
        auto* listed = reinterpret_cast<ResourceNames*>(data);
        try {
            listed->names.push_back(IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name))
                                                         : std::string(name));
            return TRUE;
        } catch (...) {
            listed->failed = true;
            return FALSE;
        }
    }

    // Runs the client with no exception escaping into user32. A client that
    // throws has handled the message with result 0; the exception waits in
    // pendingException_ for the backend to rethrow it.
    bool offerToClient(WindowState& state, HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
    {
        try {
            return state.client->windowMessage(window, message, wParam, lParam, result);
        } catch (...) {
            if (!pendingException_) {
                pendingException_ = std::current_exception();
            }
            result = 0;
            return true;
        }
    }

    void rethrowWindowProcedureException()
    {
        if (pendingException_) {
            std::exception_ptr failure = pendingException_;
            pendingException_ = nullptr;
            std::rethrow_exception(failure);
        }
    }

    void rethrowBeforeQuit(const MSG& quit)
    {
        if (pendingException_) {
            PostQuitMessage(static_cast<int>(quit.wParam));  // the loop still has to see it
            rethrowWindowProcedureException();
        }
    }

    static WindowState* stateFromWindow(HWND window)
    {
        return reinterpret_cast<WindowState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    }

    void forgetWindow(HWND window)
    {
        windows_.erase(window);
    }

    void forgetState(const WindowState* state)
    {
        for (auto it = windows_.begin(); it != windows_.end(); ++it) {
            if (it->second.get() == state) {
                forgetWindow(it->first);
                return;
            }
        }
    }

    // --- frames ---------------------------------------------------------

    // Copies the stored frame to the window; what the frame does not cover
    // gets the colour key, so it is see-through rather than garbage.
    void drawFrame(HDC dc, HWND window, const WindowState& state)
    {
        RECT client{};
        GetClientRect(window, &client);
        if (state.frame.bitmap) {
            MemoryDc source(state.frame.bitmap);
            if (!BitBlt(dc, 0, 0, state.shownWidth, state.shownHeight, source.dc(), 0, 0, SRCCOPY)) {
                throw std::runtime_error(lastErrorText("BitBlt of a frame"));
            }
        }
        HBRUSH key = CreateSolidBrush(colorRefFromRgb(state.colorKey));
        RECT right{state.shownWidth, 0, client.right, client.bottom};
        RECT below{0, state.shownHeight, std::min<LONG>(state.shownWidth, client.right), client.bottom};
        if (right.left < right.right) {
            FillRect(dc, &right, key);
        }
        if (below.top < below.bottom) {
            FillRect(dc, &below, key);
        }
        DeleteObject(key);
    }

    // Copies parts of the stored frame to the window.
    void drawAreas(HDC dc, const WindowState& state, const std::vector<RECT>& areas)
    {
        if (!state.frame.bitmap) {
            return;
        }
        MemoryDc source(state.frame.bitmap);
        for (const RECT& area : areas) {
            if (!BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, source.dc(),
                        area.left, area.top, SRCCOPY)) {
                throw std::runtime_error(lastErrorText("BitBlt of a frame"));
            }
        }
    }

    // Painting from inside the window procedure, where nothing may throw.
    void drawFrameQuietly(HDC dc, HWND window, const WindowState& state)
    {
        try {
            drawFrame(dc, window, state);
        } catch (...) {
            if (!pendingException_) {
                pendingException_ = std::current_exception();
            }
        }
    }

    // --- waking ---------------------------------------------------------

    // A message-only window of the GUI thread: what wake() posts to.
    void createWakeWindow()
    {
        WNDCLASSEXA wakeClass{};
        wakeClass.cbSize = sizeof(wakeClass);
        wakeClass.lpfnWndProc = &DefWindowProcA;
        wakeClass.hInstance = moduleInstance();
        wakeClass.lpszClassName = kWakeClassName;
        if (!RegisterClassExA(&wakeClass)) {
            throw std::runtime_error(lastErrorText("registering the wake window class"));
        }
        wakeWindow_ = CreateWindowExA(0, kWakeClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, moduleInstance(),
                                      nullptr);
        if (!wakeWindow_) {
            throw std::runtime_error(lastErrorText("creating the wake window"));
        }
    }

    bool takeWake(MSG& msg)
    {
        if (!wakePending_.exchange(false)) {
            return false;
        }
        msg = MSG{};
        msg.message = WM_NULL;
        msg.time = GetMessageTime();
        GetCursorPos(&msg.pt);
        return true;
    }

    // --- lookups --------------------------------------------------------

    void requireWindow(HWND window, const char* operation)
    {
        if (!window || !IsWindow(window)) {
            throw std::invalid_argument(std::string(operation) + ": not a window handle");
        }
    }

    WindowState& stateOf(HWND window, const char* operation)
    {
        auto found = windows_.find(window);
        if (found != windows_.end()) {
            return *found->second;
        }
        throw std::invalid_argument(std::string(operation) + ": not a window made by createWindow");
    }

    struct EnabledWindows {
        HWND except = nullptr;
        std::vector<HWND> windows;
    };

    static BOOL CALLBACK collectEnabledWindow(HWND window, LPARAM data)
    {
        auto* collected = reinterpret_cast<EnabledWindows*>(data);
        if (window != collected->except && IsWindowVisible(window) && IsWindowEnabled(window)) {
            collected->windows.push_back(window);
        }
        return TRUE;
    }

    // Disables the visible top-level windows of this thread but `except`,
    // returning them so that they can be enabled again.
    static std::vector<HWND> disableThreadWindows(HWND except)
    {
        EnabledWindows collected;
        collected.except = except;
        EnumThreadWindows(GetCurrentThreadId(), &Win32Platform::collectEnabledWindow,
                          reinterpret_cast<LPARAM>(&collected));
        for (HWND window : collected.windows) {
            EnableWindow(window, FALSE);
        }
        return collected.windows;
    }

    bool classesRegistered_ = false;
    HWND wakeWindow_ = nullptr;
    std::atomic<bool> wakePending_{false};
    std::exception_ptr pendingException_;
    std::unordered_map<HWND, std::unique_ptr<WindowState>> windows_;
    std::unique_ptr<WindowState> creating_;  // between CreateWindowExA and WM_NCCREATE
};

Win32Platform& Win32Platform::instance()
{
    // Never destroyed: the application object, a static of the framework,
    // destroys its forms and their windows at exit, after this would have
    // gone. The process's end frees it.
    static Win32Platform* backend = new Win32Platform;
    return *backend;
}

}  // namespace

Platform& defaultPlatform()
{
    return Win32Platform::instance();
}

}  // namespace platform
