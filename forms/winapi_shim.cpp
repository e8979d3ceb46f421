// The Win32 functions the program calls, for builds that have no Win32:
// each is carried out by the framework's queue or the platform in use.
#include "forms/event_queue.h"
#include "platform/platform.h"
#include "platform/resources.h"

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return forms::Queue().sendMessage(window, message, wParam, lParam);
}

HBITMAP LoadBitmapA(HINSTANCE, LPCSTR name)
{
    return platform::resources().loadBitmap(name ? name : "");
}

BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return 0;
    *point = platform::current().cursorPos();
    return 1;
}

BOOL DeleteObject(HGDIOBJ object)
{
    if (!object)
        return 0;
    platform::resources().deleteBitmap(static_cast<HBITMAP>(object));
    return 1;
}
