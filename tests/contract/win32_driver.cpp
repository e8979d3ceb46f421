// The contract tests on the Win32 backend, run under Wine on a private X
// server: pointer input through SendInput, the window system's own moves
// from another thread. What a person sees and types, and what a window
// manager sends, is on the X server beneath Wine: the runner
// (wine_runner.cpp) does that for this driver over a local socket, on the
// X window Wine made for the window.
#include "driver.h"

#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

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

// The runner's X connection, lent over TCP (CONTRACT_X_PORT).
class XRequests {
public:
    ~XRequests()
    {
        if (socket_ != INVALID_SOCKET)
            closesocket(socket_);
    }

    // The answer line to one request line; throws on "error ...".
    std::string ask(const std::string& request)
    {
        connectOnce();
        const std::string line = request + "\n";
        if (send(socket_, line.data(), static_cast<int>(line.size()), 0) != static_cast<int>(line.size()))
            throw std::runtime_error("the runner's X connection is lost (sending '" + request + "')");
        std::string answer;
        char byte = 0;
        while (recv(socket_, &byte, 1, 0) == 1 && byte != '\n')
            answer += byte;
        if (byte != '\n')
            throw std::runtime_error("the runner's X connection is lost (waiting for '" + request + "')");
        if (answer.rfind("error", 0) == 0)
            throw std::runtime_error("the runner could not do '" + request + "': " + answer);
        return answer;
    }

private:
    void connectOnce()
    {
        if (socket_ != INVALID_SOCKET)
            return;
        const char* port = std::getenv("CONTRACT_X_PORT");
        if (!port)
            throw std::runtime_error("CONTRACT_X_PORT is not set: run these tests through contract_wine_runner");
        WSADATA data{};
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
            throw std::runtime_error("WSAStartup failed");
        socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<u_short>(std::atoi(port)));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (socket_ == INVALID_SOCKET ||
            connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error(std::string("cannot reach the runner on port ") + port);
    }

    SOCKET socket_ = INVALID_SOCKET;
};

// The X window Wine shows the window in.
std::string XidOf(HWND window)
{
    const auto xid = reinterpret_cast<std::uintptr_t>(GetPropA(window, "__wine_x11_whole_window"));
    if (!xid)
        throw std::runtime_error("Wine has made no X window for the window");
    return std::to_string(xid);
}

const char* KeysymName(Key key)
{
    return key == Key::Enter ? "Return" : key == Key::Escape ? "Escape" : "space";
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

    // The X screen, as a person sees it.
    std::uint32_t screenPixel(Point at) override
    {
        return static_cast<std::uint32_t>(
            std::stoul(x_.ask("pixel " + std::to_string(at.x) + " " + std::to_string(at.y)), nullptr, 16));
    }

    // Wine's WindowFromPoint and SendInput do not look at colour keys; the
    // X server does, through the shape Wine gives the window.
    std::optional<bool> takesClicksAt(HWND window, Point at) override
    {
        return x_.ask("clicks " + XidOf(window) + " " + std::to_string(at.x) + " " + std::to_string(at.y)) == "1";
    }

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

    void pressKey(Key key) override { x_.ask(std::string("keydown ") + KeysymName(key)); }
    void releaseKey(Key key) override { x_.ask(std::string("keyup ") + KeysymName(key)); }

    // Win32's answer. With no window manager Wine leaves the X focus at
    // PointerRoot (it gives it to no window it expects a window manager to
    // manage): the X server hands a key to the Wine window under the
    // pointer, and Wine to the window with the Win32 focus.
    bool hasKeyboardFocus(HWND window) override
    {
        return GetForegroundWindow() == window && GetFocus() == window;
    }

    // What Wine makes of a window manager's close.
    void closeFromOutside(HWND window) override { x_.ask("close " + XidOf(window)); }

    // A taskbar activates the entry's window from outside the program's
    // thread; it hears of it while it looks at its queue.
    bool activateFromOutside(HWND appWindow, std::string&) override
    {
        Background taskbar([appWindow] { SetForegroundWindow(appWindow); });
        return true;
    }

    // Wine gives an unmanaged window no size hints on X, and this window
    // has no frame to size it by: what the window system has is the answer
    // to WM_GETMINMAXINFO, which it asks before any interactive sizing.
    std::optional<platform::Size> publishedMinimum(HWND window) override
    {
        MINMAXINFO limits{};
        SendMessageA(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
        return platform::Size{static_cast<int>(limits.ptMinTrackSize.x), static_cast<int>(limits.ptMinTrackSize.y)};
    }

private:
    std::unique_ptr<Background> drag_;
    XRequests x_;
};

}  // namespace

Driver& driver()
{
    static Win32Driver instance;
    return instance;
}

}  // namespace contract
