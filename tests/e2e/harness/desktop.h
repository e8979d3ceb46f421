// What a person at the X display sees and does: the top-level windows, the
// pixels on screen, and a pointer (and keyboard) driven through XTest.
#pragma once

#include "harness/image.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace e2e {

// An X window id (XID); kept free of Xlib's headers and macros.
using WindowId = unsigned long;

// The X pointer buttons; 4 and 5 are the wheel.
constexpr int kLeftButton = 1;
constexpr int kMiddleButton = 2;
constexpr int kRightButton = 3;

struct TopLevelWindow {
    WindowId id = 0;         // the child of the root (a frame, when a window manager runs)
    WindowId client = 0;     // the window carrying the properties below (id itself without a window manager)
    Rect bounds;             // absolute, inside the X border
    std::string title;       // _NET_WM_NAME, else WM_NAME; empty when neither is set
    std::string className;   // WM_CLASS class part (wine sets it to the exe name), may be empty
    std::optional<int> pid;  // _NET_WM_PID
    bool viewable = false;   // mapped and all ancestors mapped
    bool overrideRedirect = false;
};

std::string toString(const TopLevelWindow& window);

using WindowPredicate = std::function<bool(const TopLevelWindow&)>;
WindowPredicate titled(const std::string& title);
WindowPredicate ownedByPid(int pid);
WindowPredicate withId(WindowId id);

// Sends `window` the WM_DELETE_WINDOW client message a window manager sends
// for its close button; returns once the server has processed it.
void askToClose(_XDisplay* display, WindowId window);

class Desktop {
public:
    // Connects to `displayName` (e.g. ":5") and checks for XTest. Throws naming
    // the display if either fails.
    explicit Desktop(const std::string& displayName);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    _XDisplay* connection() const { return display_; }
    WindowId root() const { return root_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Round trip: every request sent so far has been processed by the server.
    void sync() const;

    // ---- windows ----
    // Children of the root, bottom of the stack first (so the last one is on
    // top). Viewable ones only unless `includeUnmapped`.
    std::vector<TopLevelWindow> topLevelWindows(bool includeUnmapped = false) const;
    std::optional<TopLevelWindow> findWindow(const WindowPredicate& predicate) const;
    // Polls topLevelWindows() until a viewable window matches.
    std::optional<TopLevelWindow> waitForWindow(const WindowPredicate& predicate,
                                                std::chrono::milliseconds timeout) const;
    // As waitForWindow, but throws (listing every window) when none appears.
    TopLevelWindow requireWindow(const WindowPredicate& predicate, std::chrono::milliseconds timeout,
                                 const std::string& what) const;
    // True once no viewable window matches (within `timeout`).
    bool waitForNoWindow(const WindowPredicate& predicate, std::chrono::milliseconds timeout) const;
    // The same facts for any window id; nothing if it no longer exists.
    std::optional<TopLevelWindow> window(WindowId id) const;
    std::optional<Rect> geometry(WindowId id) const;
    // Polls the window's bounds until they have stayed the same for `quiet`
    // and returns them; throws if it vanishes or keeps changing for `timeout`.
    Rect waitForStillBounds(WindowId id, std::chrono::milliseconds quiet = std::chrono::milliseconds(300),
                            std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // One line per top-level window (unmapped ones too), for failure messages.
    std::string describeWindows() const;

    // ---- what the window manager says (EWMH and ICCCM) ----
    // The client window the root's _NET_ACTIVE_WINDOW names; 0 when none.
    WindowId activeWindow() const;
    // The WM_STATE a window manager gave a client window: 1 normal, 3
    // iconic; nothing when it carries none (withdrawn, or no window manager).
    std::optional<int> wmState(WindowId client) const;

    // ---- pixels ----
    // What the screen shows (XGetImage of the root), as 0x00RRGGBB.
    Image grabScreen() const;
    Image grab(const Rect& area) const;
    std::uint32_t pixel(int x, int y) const;
    // Paints the root (the desktop behind every window, and what shows
    // through holes) in one flat colour.
    void setRootBackground(std::uint32_t rgb);
    // The same colour as the root pixmap that a compositor draws the root
    // from (_XROOTPMAP_ID), instead of the root's background.
    void publishRootPixmap(std::uint32_t rgb);
    // Waits until the screen has not changed for `quiet` (grabbing it every
    // 20 ms); false if it was still changing when `timeout` ran out.
    bool settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(150),
                std::chrono::milliseconds timeout = std::chrono::seconds(3)) const;

    // ---- the X resources programs read as they connect ----
    // Sets the root's RESOURCE_MANAGER as xrdb does, e.g. "Xft.dpi:\t144\n";
    // an empty text removes it. Programs that connect later see it.
    void setResources(const std::string& text);

    // ---- pointer (XTest; each call returns after the server processed it) ----
    // On monitors that are screens of their own under Xinerama (a nested
    // Xephyr), a move onto another monitor than the pointer's is a warp:
    // the server moves XTest's pointer only within the screen it is on. It
    // reaches clients as the same motion.
    void moveTo(int x, int y);
    void moveTo(Point p) { moveTo(p.x, p.y); }
    // Buttons 1 (left), 2 (middle), 3 (right); 4 and 5 are the wheel.
    void press(int button = 1);
    void release(int button = 1);
    void click(int x, int y, int button = 1);
    void click(Point p, int button = 1) { click(p.x, p.y, button); }
    // Press at `from`, move in `steps` equal steps to `to` pausing `stepDelay`
    // after each, release at `to`.
    void drag(Point from, Point to, int steps = 10,
              std::chrono::milliseconds stepDelay = std::chrono::milliseconds(10), int button = 1);
    Point pointer() const;
    // The name of the cursor the screen shows now (XFixes), as the client
    // that made it named it: a cursor loaded from a theme carries its name
    // there. Empty for an unnamed cursor.
    std::string cursorName() const;

    // ---- keyboard (XTest), by keysym name: "Escape", "F4", "Alt_L", "a" ----
    void keyDown(const std::string& keysymName);
    void keyUp(const std::string& keysymName);
    void tapKey(const std::string& keysymName);

private:
    unsigned keycodeFor(const std::string& keysymName) const;
    void waitForPointer(const std::function<bool(int x, int y, unsigned buttons)>& processed) const;
    std::optional<TopLevelWindow> describeTopLevel(WindowId id) const;
    // The window's parent now; 0 when it no longer exists.
    WindowId parentOf(WindowId id) const;

    _XDisplay* display_ = nullptr;
    std::string displayName_;
    WindowId root_ = 0;
    int screen_ = 0;
    int width_ = 0;
    int height_ = 0;
    // The Xinerama heads when there are several, else none.
    std::vector<Rect> heads_;
};

// Called by the harness before its first Xlib call: turns on Xlib's thread
// support (a test may drive a probe from a second thread) and replaces the
// fatal protocol-error handler with one that records errors, since windows
// can vanish between two requests.
void prepareXlib();
// The code of the last recorded X protocol error (0 if none); clears it.
int takeLastXError();

} // namespace e2e
