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
    // The backends read events ahead of the loop, so the latest place they
    // know may be ahead of the message being handled. While a pointer
    // message is handled, the pointer is where that message says: a
    // program behind its input still acts on each event where it happened,
    // and a drag's last step is where the button came up, not where the
    // pointer went afterwards.
    const auto* events = dynamic_cast<const platform::EventSink*>(&forms::Queue());
    if (const platform::Event* taken = events ? events->takenEvent() : nullptr;
        taken && platform::IsPointerEvent(taken->kind)) {
        *point = {taken->screen.x, taken->screen.y};
        return 1;
    }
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
