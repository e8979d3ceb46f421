// A window system in memory, for tests. Windows, the pointer, the message
// queue, bitmaps and message boxes are plain data that a test sets up,
// drives and inspects; input is turned into the same messages a real window
// system would queue. It stands for the executable's resources, its text
// and its process too, so that one object is the whole world of a test.
#pragma once

#include "platform/platform.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "platform/text.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace platform {

enum class Button { Left, Right, Middle };

class OffscreenPlatform : public Platform, public Resources, public TextRenderer, public Process {
public:
    struct Window {
        Bounds bounds;
        HWND owner = nullptr;
        std::uint32_t colorKey = kNoColorKey;
        WindowClient* client = nullptr;
        bool isApplicationWindow = false;
        std::string title;
        bool visible = false;
        bool minimized = false;
        bool hiddenWithOwner = false;  // hidden because its owner was minimised
        ShowMode mode = ShowMode::Hide;
        Pixels frame;  // as last presented
        int presents = 0;
        // Size changes after which the window showed its new size with a
        // frame of another size: on a real screen, a torn step.
        int sizeChangesWithoutTheirFrame = 0;
        std::vector<Rect> lastChanged;  // what the last present said had changed
        bool awaitingFrame = false;     // its size changed, and no frame of that size came yet
        CursorShape cursor = CursorShape::Arrow;
        Size minimum;
    };
    struct MessageBoxShown {
        HWND owner;
        std::string text;
        std::string caption;
    };

    // --- set-up -----------------------------------------------------------
    Size screen{1280, 1024};
    int ppi = 96;
    std::string executable = "C:\\Program Files\\Peekaboo\\peekaboo.exe";
    StartupShow startup = StartupShow::Normal;

    // Resource names are found in any case, as on Windows.
    void addRcdata(const std::string& name, std::string bytes) { rcdata_[ResourceKey(name)] = std::move(bytes); }
    void addBitmap(const std::string& name, Pixels pixels) { bitmapResources_[ResourceKey(name)] = std::move(pixels); }
    // The bytes of a BITMAP resource as bitmapResources() hands them out;
    // loadBitmap takes its pixels from addBitmap all the same.
    void addBitmapBytes(const std::string& name, std::string packedDib) { bitmapBytes_[name] = std::move(packedDib); }
    // The icons as iconResources() hands them out: groups by name, images
    // by id ("#1").
    void addIconGroup(const std::string& name, std::string bytes) { icons_.groups.push_back({name, std::move(bytes)}); }
    void addIconImage(const std::string& name, std::string bytes) { icons_.images.push_back({name, std::move(bytes)}); }
    // When set, checkResources throws DamagedResource with this message, as
    // for a resource whose place in the executable is wrong.
    std::string misplacedResource;
    // The icons leaveOutIcon was told of, in order.
    std::vector<std::string> iconsLeftOut;

    // What a caption press's move loop does; it runs inside beginMove, as
    // the window system's loop would. While it runs,
    // moveMouse moves the window with the pointer and reports nothing. By
    // default the loop ends at once. Either way the left button counts as
    // released, and no release is reported.
    std::function<void(HWND window)> moveLoop;
    int moveLoopsRun = 0;

    // Called before an RCDATA resource is looked up; a test may throw from
    // it to stand for a failure inside the window system.
    std::function<void(const std::string& name)> beforeResource;

    // When set, text can be neither measured nor drawn, as when no font is
    // installed: both throw std::runtime_error with this message, except
    // for requests that fall back to the built-in font, which then draws
    // them as on Linux, unless builtInFontFails too.
    std::string textFailure;
    bool builtInFontFails = false;

    // Called for each message box shown, after it is recorded.
    std::function<void(const MessageBoxShown&)> onMessageBox;
    std::vector<MessageBoxShown> messageBoxes;
    // False: this window system has no message box, as on X11; messageBox
    // then records nothing and the framework shows its own.
    bool hasMessageBox = true;

    // Called by waitEvents, each time the loop finds nothing to take, in
    // place of waiting: a test scripts input, posts messages or quits here,
    // so that the application's real loop runs. Left empty, waitEvents
    // waits until wake() is called from another thread.
    std::function<void()> onIdle;

    // --- input, as a person gives it (screen coordinates) ------------------
    void moveMouse(int x, int y);
    // Puts the pointer somewhere without telling any window.
    void warpPointer(int x, int y) { cursor_ = {x, y}; }
    void press(Button button);
    void release(Button button);
    // A key goes down or up on the window that has the keyboard: the
    // topmost visible one.
    void keyDown(WPARAM virtualKey);
    void keyUp(WPARAM virtualKey);
    // The window system puts the window elsewhere on its own, as a window
    // manager may: the client hears of it from inside the next pollEvents.
    void systemMoves(HWND window, const Bounds& bounds);
    // The same at once, as a move loop does: the client hears of it before
    // this returns.
    void moveBySystem(HWND window, const Bounds& bounds);

    // --- what the window system does to a window, as a taskbar would -------
    // Minimising hides the windows it owns and tells it SIZE_MINIMIZED;
    // restoring shows them again, tells it SIZE_RESTORED and activates it.
    void minimizeByUser(HWND window);
    void restoreByUser(HWND window);
    // Activation from outside, e.g. a click on the taskbar entry.
    void activateByUser(HWND window);
    // The window system offers the window the focus; returns the client's
    // answer (MA_ACTIVATE takes it).
    LRESULT offerFocus(HWND window);
    // Closing from the taskbar or a window manager.
    void askToClose(HWND window);

    // --- inspection ---------------------------------------------------------
    const Window* window(HWND handle) const;
    std::vector<HWND> windows() const;
    // The topmost visible window that shows a pixel at (x, y): a pixel in a
    // window's colour key is see-through and so is not the window's.
    HWND windowAt(int x, int y) const;
    HWND capture() const { return capture_; }
    HWND activeWindow() const { return active_; }
    int liveBitmaps() const { return static_cast<int>(bitmaps_.size()); }
    bool isBitmap(HBITMAP bitmap) const { return bitmaps_.count(bitmap) != 0; }
    // Deletions of handles that were not live bitmaps: always a fault.
    int badBitmapDeletes = 0;

    // --- Process ------------------------------------------------------------
    HINSTANCE moduleInstance() override;
    std::string executablePath() override { return executable; }
    StartupShow startupShow() override { return startup; }

    // --- Platform -----------------------------------------------------------
    Bounds primaryScreen() override { return {0, 0, screen.width, screen.height}; }
    int pixelsPerInch() override { return ppi; }
    HWND createApplicationWindow(const std::string& title, WindowClient* client) override;
    void setApplicationTitle(HWND appWindow, const std::string& title) override;
    HWND createWindow(const Bounds& bounds, HWND owner, std::uint32_t colorKey, WindowClient* client) override;
    void destroyWindow(HWND window) override;
    void showWindow(HWND window, ShowMode mode) override;
    void activateWindow(HWND window) override;
    void setWindowBounds(HWND window, const Bounds& bounds) override;
    Bounds windowBounds(HWND window) override;
    void setMinimumSize(HWND window, Size minimum) override;
    void present(HWND window, const Pixels& frame, const std::vector<Rect>& changed) override;
    void showLastFrame(HWND window) override;
    bool windowShown(HWND window) override;
    void setCursorShape(HWND window, CursorShape shape) override;
    void capturePointer(HWND window) override;
    void releasePointer() override;
    POINT cursorPos() override { return cursor_; }
    void beginMove(HWND window, POINT from) override;
    void attach(EventSink* sink) override;
    WindowClient* clientOf(HWND window) override;
    void pollEvents() override;
    void waitEvents() override;
    void wake() override;
    bool messageBox(HWND owner, const std::string& text, const std::string& caption) override;

    // --- Resources ------------------------------------------------------------
    bool rcdataResource(const std::string& name, std::string& bytes) override;
    HBITMAP loadBitmap(const std::string& name) override;
    Pixels bitmapPixels(HBITMAP bitmap) override;
    void deleteBitmap(HBITMAP bitmap) override;
    std::vector<Bitmap> bitmapResources() override;
    void checkResources() override;
    Icons iconResources() override { return icons_; }
    void leaveOutIcon(const std::string& name) override { iconsLeftOut.push_back(name); }

    // --- TextRenderer ---------------------------------------------------------
    TextMetrics textMetrics(const FontRequest& font) override;
    TextImage renderText(const FontRequest& font, const std::string& text) override;

private:
    static std::string ResourceKey(std::string name);
    Window& Get(HWND handle);
    HWND NewHandle(Window window);
    // Hands an event to the sink, stamped with the pointer and the time;
    // returns the sink's answer.
    LRESULT Report(Event event);
    LRESULT Report(EventKind kind, HWND window);
    void ReportPointer(EventKind kind, Button button);
    void ReportKey(EventKind kind, WPARAM virtualKey);
    void ReportCaptureLost(HWND window, HWND other);
    void DeliverSystemMoves();
    void CountTornSteps();

    EventSink* sink_ = nullptr;
    std::map<HWND, Window> windows_;
    std::vector<HWND> zOrder_;  // bottom first
    std::vector<std::pair<HWND, Bounds>> systemMoves_;
    // The window the move loop is moving, and where the pointer and the
    // window were when it began.
    HWND moving_ = nullptr;
    POINT moveFrom_{0, 0};
    Bounds moveStart_;
    // wake() may come from any thread; everything else is the GUI thread's.
    std::mutex wakeMutex_;
    std::condition_variable wakeSignal_;
    bool wakePending_ = false;
    POINT cursor_{0, 0};
    unsigned buttonsHeld_ = 0;
    HWND capture_ = nullptr;
    HWND active_ = nullptr;
    std::uintptr_t nextHandle_ = 0x1000;
    std::map<std::string, std::string> rcdata_;
    std::map<std::string, Pixels> bitmapResources_;
    Icons icons_;
    std::map<std::string, std::string> bitmapBytes_;
    std::map<HBITMAP, Pixels> bitmaps_;
    DWORD time_ = 0;
};

// Makes `backend` the window system, the resources, the text and the
// process at once; null restores the build's own.
void installOffscreen(OffscreenPlatform* backend);

}  // namespace platform
