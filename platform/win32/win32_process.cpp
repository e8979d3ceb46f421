// The process and the screen it runs on: the executable's path, how it was
// asked to show at start-up, and the screen's size and resolution.

#include "platform/win32/win32_backend.h"

#include <string>
#include <vector>

namespace platform {
namespace win32 {

std::string Win32Process::executablePath()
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

StartupShow Win32Process::startupShow()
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

Bounds Win32Platform::primaryScreen() { return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

int Win32Platform::pixelsPerInch()
{
    HDC screen = GetDC(nullptr);
    if (!screen) {
        throw std::runtime_error(lastErrorText("GetDC of the screen"));
    }
    int ppi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return ppi;
}

}  // namespace win32
}  // namespace platform
