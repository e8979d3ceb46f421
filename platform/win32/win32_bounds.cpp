// Where a window is and how large: moving and sizing it, and the smallest
// size it may be dragged to (the window procedure answers WM_GETMINMAXINFO
// with it).

#include "platform/win32/win32_backend.h"

namespace platform {
namespace win32 {

void Win32Platform::setWindowBounds(HWND window, const Bounds& bounds)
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

Bounds Win32Platform::windowBounds(HWND window)
{
    RECT rect{};
    if (!GetWindowRect(window, &rect)) {
        throw std::runtime_error(lastErrorText("GetWindowRect"));
    }
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

void Win32Platform::setMinimumSize(HWND window, Size minimum) { stateOf(window, "setMinimumSize").minimum = minimum; }

}  // namespace win32
}  // namespace platform
