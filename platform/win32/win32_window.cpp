// Making and unmaking windows: the window classes, the application window
// that stands for the program on the taskbar, the skinned windows, and
// showing, activating and titling them.

#include "platform/win32/win32_backend.h"

#include <memory>
#include <string>

namespace platform {
namespace win32 {

namespace {

const char* const kWindowClassName = "PeekabooLayeredWindow";
const char* const kApplicationClassName = "PeekabooApplicationWindow";
const char* const kIconName = "MAINICON";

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

// The program's icon; none, and so the system's, when it is missing or the
// start-up check found it damaged.
HICON programIcon(HINSTANCE module)
{
    return iconLeftOut(kIconName) ? nullptr : LoadIconA(module, kIconName);
}

}  // namespace

HWND Win32Platform::createApplicationWindow(const std::string& title, WindowClient* client)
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
    const Bounds screen = primaryScreen();
    creating_ = std::make_unique<WindowState>();
    creating_->client = client;
    creating_->isApplication = true;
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
    HICON icon = programIcon(moduleInstance());
    if (icon) {
        SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    ShowWindow(window, SW_SHOWNOACTIVATE);
    rethrowWindowProcedureException();
    return window;
}

void Win32Platform::setApplicationTitle(HWND appWindow, const std::string& title)
{
    if (!SetWindowTextA(appWindow, title.c_str())) {
        throw std::runtime_error(lastErrorText("setting the application title \"" + title + "\""));
    }
}

HWND Win32Platform::createWindow(const Bounds& bounds, HWND owner, std::uint32_t colorKey, WindowClient* client)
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

void Win32Platform::destroyWindow(HWND window)
{
    requireWindow(window, "destroyWindow");
    // The frame is freed at WM_NCDESTROY, which DestroyWindow sends.
    if (!DestroyWindow(window)) {
        throw std::runtime_error(lastErrorText("DestroyWindow"));
    }
    rethrowWindowProcedureException();
}

void Win32Platform::showWindow(HWND window, ShowMode mode)
{
    requireWindow(window, "showWindow");
    ShowWindow(window, showCommand(mode));
    UpdateWindow(window);
    rethrowWindowProcedureException();
}

void Win32Platform::activateWindow(HWND window)
{
    requireWindow(window, "activateWindow");
    // Brings the window to the top, activates it and gives it the
    // keyboard focus; the window system may refuse while another
    // program is in the foreground, which is not a failure.
    SetForegroundWindow(window);
    rethrowWindowProcedureException();
}

void Win32Platform::registerClasses()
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
    appClass.hIcon = programIcon(module);
    appClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    appClass.lpszClassName = kApplicationClassName;
    if (!RegisterClassExA(&appClass)) {
        throw std::runtime_error(lastErrorText("registering the application window class"));
    }
    classesRegistered_ = true;
}

}  // namespace win32
}  // namespace platform
