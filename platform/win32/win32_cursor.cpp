// The pointer's shape over a window: one of the system's standard cursors,
// set at WM_SETCURSOR (in the window procedure) and at once when the
// client picks a new one.

#include "platform/win32/win32_backend.h"

namespace platform {
namespace win32 {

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

void Win32Platform::setCursorShape(HWND window, CursorShape shape)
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

}  // namespace win32
}  // namespace platform
