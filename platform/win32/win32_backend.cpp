// The backend object: the one instance of the process, which the
// framework reaches through defaultPlatform(), the helpers its files share,
// and how a window handle leads to what the backend keeps for it.

#include "platform/win32/win32_backend.h"

#include <string>

namespace platform {
namespace win32 {

std::string lastErrorText(const std::string& what)
{
    return what + " failed (Win32 error " + std::to_string(GetLastError()) + ")";
}

COLORREF colorRefFromRgb(std::uint32_t rgb)
{
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

void requireNonNegativeSize(int width, int height, const char* what)
{
    if (width < 0 || height < 0) {
        throw std::invalid_argument(std::string(what) + ": negative size " + std::to_string(width) + "x" +
                                    std::to_string(height));
    }
}

Win32Platform::Win32Platform()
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

Win32Platform& Win32Platform::instance()
{
    // Never destroyed: the application object, a static of the framework,
    // destroys its forms and their windows at exit, after this would have
    // gone. The process's end frees it.
    static Win32Platform* backend = new Win32Platform;
    return *backend;
}

void Win32Platform::requireWindow(HWND window, const char* operation)
{
    if (!window || !IsWindow(window)) {
        throw std::invalid_argument(std::string(operation) + ": not a window handle");
    }
}

WindowState& Win32Platform::stateOf(HWND window, const char* operation)
{
    auto found = windows_.find(window);
    if (found != windows_.end()) {
        return *found->second;
    }
    throw std::invalid_argument(std::string(operation) + ": not a window made by createWindow");
}

WindowState* Win32Platform::stateFromWindow(HWND window)
{
    return reinterpret_cast<WindowState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

void Win32Platform::forgetWindow(HWND window)
{
    windows_.erase(window);
}

void Win32Platform::forgetState(const WindowState* state)
{
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
        if (it->second.get() == state) {
            forgetWindow(it->first);
            return;
        }
    }
}

}  // namespace win32

Platform& defaultPlatform()
{
    return win32::Win32Platform::instance();
}

// The program's own, beside its window system; they live as long as the
// process.
Resources& defaultResources()
{
    static win32::Win32Resources* resources = new win32::Win32Resources;
    return *resources;
}

TextRenderer& defaultTextRenderer()
{
    static win32::GdiText* text = new win32::GdiText;
    return *text;
}

Process& defaultProcess()
{
    static win32::Win32Process* process = new win32::Win32Process;
    return *process;
}

}  // namespace platform
