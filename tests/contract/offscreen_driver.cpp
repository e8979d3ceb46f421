// The contract tests on the in-memory window system: input is queued by
// the backend itself, and the move loop's pointer is scripted through its
// moveLoop hook.
#include "driver.h"

#include "platform/offscreen/offscreen_platform.h"

namespace contract {
namespace {

// Reported wherever no window's frame covers the point, so a test can tell bare desktop from
// window content.
constexpr std::uint32_t kDesktop = 0x3A6EA5;

platform::Button ButtonOf(int button)
{
    // A number other than 1 or 2 becomes the right button; there is no check for a bad one.
    return button == 1 ? platform::Button::Left : button == 2 ? platform::Button::Middle : platform::Button::Right;
}

WPARAM VirtualKeyOf(Key key)
{
    return key == Key::Enter ? VK_RETURN : key == Key::Escape ? VK_ESCAPE : VK_SPACE;
}

// Keeps no state of its own: its methods act on the one platform object that screen() returns,
// which is both the backend under test and the window system around it. That is why settle() has
// nothing to wait for.
class OffscreenDriver : public Driver {
public:
    platform::Platform& platform() override { return screen(); }
    std::string name() const override { return "offscreen"; }
    void settle() override {}

    void movePointer(Point to) override { screen().moveMouse(to.x, to.y); }
    void pressButton(int button) override { screen().press(ButtonOf(button)); }
    void releaseButton(int button) override { screen().release(ButtonOf(button)); }

    std::uint32_t screenPixel(Point at) override
    {
        HWND top = screen().windowAt(at.x, at.y);
        if (!top)
            return kDesktop;
        // The frame is indexed from the window's own corner: with bounds.left at 100, a point at x
        // 130 reads column 30. The frame can be smaller than the bounds, and a point beyond it
        // reads as desktop.
        const platform::OffscreenPlatform::Window& w = *screen().window(top);
        const int x = at.x - w.bounds.left;
        const int y = at.y - w.bounds.top;
        return x < w.frame.width && y < w.frame.height ? w.frame.at(x, y) : kDesktop;
    }

    std::optional<bool> takesClicksAt(HWND window, Point at) override { return screen().windowAt(at.x, at.y) == window; }

    platform::Bounds actualBounds(HWND window) override { return screen().window(window)->bounds; }

    void moveFromOutside(HWND window, const platform::Bounds& bounds) override { screen().systemMoves(window, bounds); }

    void dragDuringMove(Point to) override
    {
        // The hook runs after this call has returned, so it holds its own copy of the target. The
        // start is read when the hook runs, not when it is set.
        screen().moveLoop = [this, to](HWND) {
            const POINT from = screen().cursorPos();
            // Multiplying before dividing makes the fifth step land exactly on the target: a
            // distance of 7 gives offsets 1, 2, 4, 5 and 7.
            for (int step = 1; step <= 5; ++step)
                screen().moveMouse(from.x + (to.x - from.x) * step / 5, from.y + (to.y - from.y) * step / 5);
            screen().release(platform::Button::Left);
        };
    }

    // Without this, a later interactive move would replay the same drag.
    void endDrag() override { screen().moveLoop = nullptr; }

    void pressKey(Key key) override { screen().keyDown(VirtualKeyOf(key)); }
    void releaseKey(Key key) override { screen().keyUp(VirtualKeyOf(key)); }
    bool hasKeyboardFocus(HWND window) override { return screen().activeWindow() == window; }

    void closeFromOutside(HWND window) override { screen().askToClose(window); }

    bool activateFromOutside(HWND appWindow, std::string&) override
    {
        screen().activateByUser(appWindow);
        return true;
    }

    std::optional<platform::Size> publishedMinimum(HWND window) override { return screen().window(window)->minimum; }

private:
    static platform::OffscreenPlatform& screen()
    {
        // The cast is unchecked, so this driver may only be linked with the backend whose default
        // platform is an OffscreenPlatform.
        return static_cast<platform::OffscreenPlatform&>(platform::defaultPlatform());
    }
};

}  // namespace

Driver& driver()
{
    static OffscreenDriver instance;
    return instance;
}

}  // namespace contract
