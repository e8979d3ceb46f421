// The contract tests on the Win32 backend, run under Wine on a private X
// server: input through SendInput, eyes through the screen's device
// context, the window system's own moves from another thread.
#include "driver.h"

#include <windows.h>

#include <memory>

namespace contract {
namespace {

void SendMouse(DWORD flags, LONG dx = 0, LONG dy = 0)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof(input));
}

// SendInput's absolute coordinates run from 0 to 65535 across the screen.
void MoveTo(Point to)
{
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    const LONG x = static_cast<LONG>((to.x * 65536LL + width / 2) / width);
    const LONG y = static_cast<LONG>((to.y * 65536LL + height / 2) / height);
    SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, x, y);
}

DWORD ButtonFlag(int button, bool down)
{
    switch (button) {
    case 1: return down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    case 2: return down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP;
    default: return down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
    }
}

class Win32Driver : public Driver {
public:
    platform::Platform& platform() override { return platform::current(); }
    std::string name() const override { return "win32"; }

    void settle() override
    {
        GdiFlush();
        pause(10);
    }

    void movePointer(Point to) override
    {
        MoveTo(to);
        settle();
    }
    void pressButton(int button) override
    {
        SendMouse(ButtonFlag(button, true));
        settle();
    }
    void releaseButton(int button) override
    {
        SendMouse(ButtonFlag(button, false));
        settle();
    }

    std::uint32_t screenPixel(Point at) override
    {
        HDC screen = GetDC(nullptr);
        const COLORREF colour = GetPixel(screen, at.x, at.y);
        ReleaseDC(nullptr, screen);
        return (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    }

    // Wine's WindowFromPoint and SendInput do not look at colour keys
    // (clicks from the X server do: the end-to-end tests click through the
    // program's holes), so this cannot be asked here.
    std::optional<bool> takesClicksAt(HWND, Point) override { return std::nullopt; }

    platform::Bounds actualBounds(HWND window) override
    {
        RECT rect{};
        GetWindowRect(window, &rect);
        return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    }

    void moveFromOutside(HWND window, const platform::Bounds& b) override
    {
        // From another thread the request is posted to the window's own
        // thread, which carries it out while it looks at its queue.
        Background mover([=] {
            SetWindowPos(window, nullptr, b.left, b.top, b.width, b.height,
                         SWP_ASYNCWINDOWPOS | SWP_NOZORDER | SWP_NOACTIVATE);
        });
    }

    void dragDuringMove(Point to) override
    {
        POINT from{};
        GetCursorPos(&from);
        drag_ = std::make_unique<Background>([from, to] {
            pause(200);
            for (int step = 1; step <= 8; ++step) {
                MoveTo({static_cast<int>(from.x + (to.x - from.x) * step / 8),
                        static_cast<int>(from.y + (to.y - from.y) * step / 8)});
                pause(30);
            }
            pause(100);
            SendMouse(MOUSEEVENTF_LEFTUP);
        });
    }

    void endDrag() override { drag_.reset(); }

private:
    std::unique_ptr<Background> drag_;
};

}  // namespace

Driver& driver()
{
    static Win32Driver instance;
    return instance;
}

}  // namespace contract
