// The contract tests on the X11 backend, on a private Xvfb of their own,
// with no window manager or, when CONTRACT_WINDOW_MANAGER names one (say
// "openbox"), under it. Input goes through XTest, the eyes are XGetImage
// of the root and the window's input shape, and the window system's own
// moves come from another client.
#include "driver.h"
#include "x_window_system.h"

#include "harness/desktop.h"
#include "harness/xserver.h"
#include "platform/x11/x11_platform.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace contract {
namespace {

std::string WindowManager()
{
    const char* name = std::getenv("CONTRACT_WINDOW_MANAGER");
    return name ? name : "";
}

// CONTRACT_NO_SHM=1: a server without MIT-SHM, so that presents take the
// plain XPutImage way.
bool WithoutSharedMemory()
{
    const char* value = std::getenv("CONTRACT_NO_SHM");
    return value && std::string(value) == "1";
}

std::vector<std::string> ServerArguments()
{
    if (WithoutSharedMemory())
        return {"-extension", "MIT-SHM"};
    return {};
}

class X11Driver : public Driver {
public:
    X11Driver()
        : server_(1280, 1024, ServerArguments()), desktop_(server_.displayName()), dragDesktop_(server_.displayName()), manager_(WindowManager())
    {
        desktop_.setRootBackground(0x3A6EA5);
        if (!manager_.empty())
            server_.startWindowManager({manager_});
        setenv("DISPLAY", server_.displayName().c_str(), 1);
        std::string error;
        if (!platform::x11::Connect(error))
            throw std::runtime_error(error);
        if (platform::x11::UsesSharedMemory() == WithoutSharedMemory())
            throw std::runtime_error(std::string("the backend ") +
                                     (WithoutSharedMemory() ? "uses" : "does not use") + " MIT-SHM on this server");
        std::printf("[ contract ] %s, presents through %s\n", name().c_str(),
                    WithoutSharedMemory() ? "XPutImage" : "MIT-SHM");
    }

    platform::Platform& platform() override { return platform::current(); }
    std::string name() const override
    {
        return (manager_.empty() ? std::string("x11") : "x11 under " + manager_) +
               (WithoutSharedMemory() ? " without MIT-SHM" : "");
    }

    void settle() override
    {
        XSync(platform::x11::Connection(), False);
        desktop_.sync();
        if (!manager_.empty()) {
            // The window manager answers what the server passed it.
            pause(10);
            desktop_.sync();
        }
    }

    void movePointer(Point to) override { desktop_.moveTo(to.x, to.y); }
    void pressButton(int button) override { desktop_.press(button); }
    void releaseButton(int button) override { desktop_.release(button); }

    std::uint32_t screenPixel(Point at) override { return desktop_.pixel(at.x, at.y); }

    std::optional<bool> takesClicksAt(HWND window, Point at) override
    {
        return TakesClicksAt(desktop_.connection(), platform::x11::WindowId(window), at.x, at.y);
    }

    platform::Bounds actualBounds(HWND window) override
    {
        const std::optional<XBounds> b = ScreenBoundsOf(desktop_.connection(), platform::x11::WindowId(window));
        if (!b)
            throw std::runtime_error("no geometry for the window");
        return {b->left, b->top, b->width, b->height};
    }

    void moveFromOutside(HWND window, const platform::Bounds& b) override
    {
        XMoveResizeWindow(desktop_.connection(), platform::x11::WindowId(window), b.left, b.top,
                          static_cast<unsigned>(b.width), static_cast<unsigned>(b.height));
        desktop_.sync();
    }

    void dragDuringMove(Point to) override
    {
        drag_ = std::make_unique<Background>([this, to] {
            const e2e::Point from = dragDesktop_.pointer();
            pause(200);
            for (int step = 1; step <= 8; ++step) {
                dragDesktop_.moveTo(from.x + (to.x - from.x) * step / 8, from.y + (to.y - from.y) * step / 8);
                pause(30);
            }
            pause(100);
            dragDesktop_.release(1);
        });
    }

    void endDrag() override { drag_.reset(); }

    void pressKey(Key key) override { desktop_.keyDown(KeysymName(key)); }
    void releaseKey(Key key) override { desktop_.keyUp(KeysymName(key)); }
    bool hasKeyboardFocus(HWND window) override
    {
        return FocusWindow(desktop_.connection()) == platform::x11::WindowId(window);
    }

    void closeFromOutside(HWND window) override
    {
        SendDeleteWindow(desktop_.connection(), platform::x11::WindowId(window));
    }

    bool activateFromOutside(HWND, std::string& why) override
    {
        why = "the X11 backend gives the application window no X window of its own: the window manager "
              "activates the window that carries the taskbar entry itself, as platform.h allows";
        return false;
    }

    std::optional<platform::Size> publishedMinimum(HWND window) override
    {
        const std::optional<XBounds> minimum =
            MinimumSizeHint(desktop_.connection(), platform::x11::WindowId(window));
        if (!minimum)
            return std::nullopt;
        return platform::Size{minimum->width, minimum->height};
    }

private:
    static std::string KeysymName(Key key)
    {
        return key == Key::Enter ? "Return" : key == Key::Escape ? "Escape" : "space";
    }

    e2e::XServer server_;
    e2e::Desktop desktop_;
    // Used by the drag's thread only.
    e2e::Desktop dragDesktop_;
    std::string manager_;
    std::unique_ptr<Background> drag_;
};

}  // namespace

Driver& driver()
{
    static X11Driver instance;
    return instance;
}

}  // namespace contract
