// The pointer: capturing it to a window and reading where it is.

#include "platform/win32/win32_backend.h"

namespace platform {
namespace win32 {

void Win32Platform::capturePointer(HWND window)
{
    requireWindow(window, "capturePointer");
    SetCapture(window);
    rethrowWindowProcedureException();
}

void Win32Platform::releasePointer()
{
    ReleaseCapture();
    rethrowWindowProcedureException();
}

void Win32Platform::beginMove(HWND window, POINT from)
{
    requireWindow(window, "beginMove");
    // The window system's own move loop, as for a press on a caption.
    defaultInOtherLoop(window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(from.x, from.y));
    rethrowWindowProcedureException();
}

POINT Win32Platform::cursorPos()
{
    POINT point{};
    if (!GetCursorPos(&point)) {
        throw std::runtime_error(lastErrorText("GetCursorPos"));
    }
    return point;
}

}  // namespace win32
}  // namespace platform
