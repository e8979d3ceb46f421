// The baseline of the whole-process benchmarks under Wine: about the least a
// Win32 program does to show a colour-keyed window like Peekaboo's and to
// resize it by dragging. One layered popup of 600 x 520, centred as Peekaboo
// centres its window, painted with GDI: a grey body, a blue title strip and
// a lime (see-through) square. A left press anywhere holds the mouse; each
// move while it is held sets the width to the cursor's x - left + 10, as
// Peekaboo's right edge does, with one SetWindowPos, and repaints.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

const COLORREF kLime = RGB(0, 255, 0);
bool dragging = false;

void Paint(HWND window)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    HBRUSH body = CreateSolidBrush(RGB(0xF3, 0xF3, 0xF3));
    HBRUSH strip = CreateSolidBrush(RGB(0x31, 0x5F, 0xB7));
    HBRUSH hole = CreateSolidBrush(kLime);
    FillRect(dc, &client, body);
    RECT top{0, 0, client.right, 22};
    FillRect(dc, &top, strip);
    RECT square{232, 160, 382, 310};
    FillRect(dc, &square, hole);
    DeleteObject(body);
    DeleteObject(strip);
    DeleteObject(hole);
    EndPaint(window, &paint);
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
        dragging = true;
        SetCapture(window);
        return 0;
    case WM_MOUSEMOVE:
        if (dragging) {
            POINT cursor;
            GetCursorPos(&cursor);
            RECT bounds;
            GetWindowRect(window, &bounds);
            int width = cursor.x - bounds.left + 10;
            if (width < 600)
                width = 600;
            SetWindowPos(window, nullptr, 0, 0, width, bounds.bottom - bounds.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return 0;
    case WM_LBUTTONUP:
        dragging = false;
        ReleaseCapture();
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = "MinimalLayeredWindow";
    RegisterClassA(&windowClass);
    const int left = (GetSystemMetrics(SM_CXSCREEN) - 592) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - 486) / 2;
    HWND window = CreateWindowExA(WS_EX_LAYERED, "MinimalLayeredWindow", "", WS_POPUP, left, top, 600, 520, nullptr,
                                  nullptr, instance, nullptr);
    SetLayeredWindowAttributes(window, kLime, 0, LWA_COLORKEY);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
