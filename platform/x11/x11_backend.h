// Inside the X11 backend: what it keeps per window and the backend class,
// whose member functions are defined across the x11_*.cpp files by concern.
// Only those files include this.
//
// How the contract the framework expects is kept here:
// - Every X event pollEvents reads that the framework needs becomes a typed
//   event for the sink: pointer input with full-width coordinates, keys, a
//   window manager's close request, exposures, and the bounds the window
//   system gave a window on its own.
// - setWindowBounds answers from its own cache and reports nothing back. A
//   new size is sent to the server with the present that follows it, under
//   one server grab, so that the new size, shape and pixels show together;
//   ConfigureNotify events that describe an older request are recognised
//   and dropped.
// - The colour key is a bounding shape built from the runs of pixels that
//   are not the key, so the key is see-through and click-through without a
//   compositor. It is sent again only for the rows of a present's changed
//   areas whose see-through pixels changed. A compositing manager ignores the bounding shape
//   when it draws (XWayland, xcompmgr): where one runs, a keyed window has
//   a 32-bit visual whose key pixels have alpha 0, and the same runs make
//   its input shape, for click-through.
// - A caption press either asks the window manager to move the window
//   (_NET_WM_MOVERESIZE) or runs a modal move loop on a pointer grab.
// - A window resized by a drag keeps room to grow in its image and shown
//   mask until the drag ends: once the buttons are up and every message is
//   handled, they shrink to the frame.
// - The application window has no X window: the first window it owns
//   carries the taskbar entry.
#pragma once

#include "platform/linux/diagnostics.h"
#include "platform/platform.h"
#include "platform/shape/shown_shape.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <future>

// X.h names a query class CursorShape; the interface names an enum so.
#undef CursorShape

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::x11 {

// --- shared helpers (x11_connection.cpp) -----------------------------------

using linux_desktop::Debugging;
using linux_desktop::ProgramName;

void RequireNonNegativeSize(int width, int height, const char* what);

// While set, protocol errors of the backend's display are recorded here
// instead of reported.
extern int* trappedError;

// Runs `requests` and returns the first protocol error they caused (0 for
// none). Costs two round trips.
template <class Requests>
int Trapped(Display* display, Requests requests)
{
    XSync(display, False);
    int error = 0;
    int* outer = trappedError;
    trappedError = &error;
    requests();
    XSync(display, False);
    trappedError = outer;
    return error;
}

// What the backend keeps for each window handle.
struct X11Window {
    HWND handle = nullptr;
    ::Window xid = 0;  // none for the application window
    bool isApplication = false;
    std::string title;           // the application window's
    HWND taskbarWindow = nullptr;  // the application window's: the first window it owns
    HWND owner = nullptr;
    WindowClient* client = nullptr;
    std::uint32_t colorKey = kNoColorKey;
    // See-through by alpha under a compositor: a 32-bit visual, the shape
    // an input shape only.
    bool translucent = false;
    Visual* visual = nullptr;
    int depth = 0;
    Bounds bounds;  // what windowBounds answers
    ::Window parent = 0;
    bool shown = false;   // asked to be shown
    bool focusOnMap = false;
    GC gc = nullptr;
    CursorShape cursor = CursorShape::Arrow;
    bool cursorDefined = false;
    Size minimum;

    // The frame as presented, in the server's pixel format.
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    bool usesShm = false;
    bool shmBusy = false;  // a put may still be reading the image
    shape::ShownMask opaque;  // per frame pixel: whether it shows; as big as the image
    bool presented = false;
    int frameWidth = 0;   // of the frame last presented; the image may have room to grow
    int frameHeight = 0;

    // Presented but not drawn yet, and what of the shape has to be rebuilt.
    std::vector<Rect> pendingAreas;
    bool pendingWholeShape = false;
    std::vector<Rect> pendingShapeBands;  // rows whose see-through pixels changed

    // Bounds set and not yet asked of the server: a new size waits for the
    // present that comes with it.
    bool boundsUnsent = false;

    Rect invalid;  // exposed and not drawn again yet

    // Configure requests the server or the window manager may still answer.
    std::deque<Bounds> requested;
    unsigned long lastRequestSerial = 0;
};

class X11Platform final : public Platform {
public:
    static X11Platform& instance();

    X11Platform();

    // --- the screen, the message box (x11_screen.cpp) --------------------
    Bounds primaryScreen() override;
    int pixelsPerInch() override;
    bool messageBox(HWND, const std::string&, const std::string&) override;

    // --- windows (x11_window.cpp, x11_window_manager.cpp) ---------------
    HWND createApplicationWindow(const std::string& title, WindowClient* client) override;
    void setApplicationTitle(HWND appWindow, const std::string& title) override;
    HWND createWindow(const Bounds& bounds, HWND owner, std::uint32_t colorKey, WindowClient* client) override;
    void destroyWindow(HWND window) override;
    void showWindow(HWND window, ShowMode mode) override;
    void activateWindow(HWND window) override;
    void setMinimumSize(HWND window, Size minimum) override;
    bool windowShown(HWND window) override;

    // --- bounds (x11_bounds.cpp) ----------------------------------------
    void setWindowBounds(HWND window, const Bounds& bounds) override;
    Bounds windowBounds(HWND window) override;

    // --- frames (x11_present.cpp) ---------------------------------------
    void present(HWND window, const Pixels& frame, const std::vector<Rect>& changed) override;
    void showLastFrame(HWND window) override;

    // --- the pointer (x11_cursor.cpp, x11_pointer.cpp) ------------------
    void setCursorShape(HWND window, CursorShape shape) override;
    void capturePointer(HWND window) override;
    void releasePointer() override;
    POINT cursorPos() override;

    // --- the move (x11_move.cpp) ----------------------------------------
    void beginMove(HWND window, POINT from) override;

    // --- events (x11_events.cpp, x11_wait.cpp) --------------------------
    void attach(EventSink* sink) override { sink_ = sink; }
    WindowClient* clientOf(HWND window) override;
    void pollEvents() override;
    void waitEvents() override;
    void wake() override;

    // --- for the backend's own entry points -----------------------------
    Display* display() const { return display_; }
    const std::string& displayName() const { return displayName_; }
    unsigned long windowId(HWND window);
    bool usesSharedMemory() const { return shmAvailable_; }
    bool cursorFromTheme(CursorShape shape);
    Size imageRoom(HWND window);
    Size maskRoom(HWND window);

private:
    static constexpr unsigned kCaptureEvents =
        ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;

    // --- atoms and handles (x11_atoms.cpp) ------------------------------
    struct Atoms {
        Atom wmProtocols, wmDeleteWindow, wmTakeFocus, wmState;
        Atom netWmName, utf8String, netWmIcon, netWmPid, netWmWindowType, netWmWindowTypeNormal,
            netWmWindowTypeDialog, netSupported, netSupportingWmCheck, netWmMoveResize, motifWmHints,
            netActiveWindow, netWmPing, netStartupId, netStartupInfoBegin, netStartupInfo, compositorSelection,
            windowManagerSelection;
    } atoms_{};

    void internAtoms();
    void learnScreenExtensions();
    HWND adopt(std::unique_ptr<X11Window> w);
    X11Window& stateOf(HWND window, const char* operation);
    X11Window& windowOf(HWND window, const char* operation);
    X11Window* byXid(::Window xid);
    // Hands an event to the sink; 0 when there is none.
    LRESULT report(const Event& event);
    void reportCaptureLost(HWND window, HWND other);

    // --- what the window manager is told (x11_window_manager.cpp) -------
    void describeToWindowManager(X11Window& w, const std::string& title, const X11Window* belongsTo);
    void setSizeHints(X11Window& w);
    void setNames(X11Window& w, const std::string& title);
    void setTaskbarEntry(X11Window& w, const X11Window& app);
    bool windowManagerRunning();
    bool compositorRunning();
    std::vector<long> longProperty(::Window window, Atom property, Atom type);
    bool windowManagerMoves();
    void endStartupNotification(X11Window& w);

    // --- bounds (x11_bounds.cpp) ----------------------------------------
    // Asks the server for the window's bounds, if they changed since.
    void sendBounds(X11Window& w);
    void sendAllBounds();
    // The window system puts the window elsewhere on its own: the client
    // hears of it.
    void changeBoundsOnOwn(X11Window& w, const Bounds& bounds);
    void reportBounds(const X11Window& w);
    void onConfigure(const XConfigureEvent& event);

    // --- frames (x11_present.cpp) and their shape (x11_shape.cpp) -------
    void releaseImage(X11Window& w);
    void releaseImage(XImage* image, XShmSegmentInfo& shm, bool usesShm);
    void makeImage(X11Window& w, int width, int height);
    // After a drag: images and masks with room beyond their frame shrink to it.
    void fitImagesToFrames();
    bool fitImageToFrame(X11Window& w);
    bool makeSharedImage(X11Window& w, int width, int height);
    // Shared memory for a window's first image, made on a thread of its own
    // while the window's first frame is painted: making its pages costs
    // about as much as painting them.
    struct Segment {
        int id = -1;
        char* address = nullptr;
        std::size_t bytes = 0;
    };
    void prepareSegment(std::size_t bytes);
    Segment takePreparedSegment(std::size_t bytes);
    static Segment MakeSegment(std::size_t bytes);
    static void ReleaseSegment(const Segment& segment);
    void copyPixels(X11Window& w, const Pixels& frame, const Rect& area);
    static unsigned long Scaled(std::uint32_t channel, unsigned long mask);
    static unsigned long serverPixel(const XImage* image, std::uint32_t rgb);
    void updateShownMask(X11Window& w, const Pixels& frame, const Rect& area, bool wholeShape);
    std::vector<XRectangle> shapeRectangles(const X11Window& w, const Rect& area) const;
    void drawPending(X11Window& w);
    void putImage(X11Window& w, const Rect& area);
    void repaintFromImage(X11Window& w);

    // --- cursors (x11_cursor.cpp) ---------------------------------------
    ::Cursor cursorFor(CursorShape shape);

    // --- the pointer (x11_pointer.cpp) ----------------------------------
    POINT queryPointer(unsigned* buttons);
    void ungrabPressHold();
    void notePointer(int rootX, int rootY, Time time);

    // --- input events (x11_events.cpp) ----------------------------------
    void reportInput(X11Window& w, Event event, Time time);
    void onButton(const XButtonEvent& event);
    void onMotion(const XMotionEvent& event);
    void onKey(XKeyEvent& event);
    void readEvents();
    void handleEvent(XEvent& event);
    void onClientMessage(const XClientMessageEvent& event);

    // --- the move (x11_move.cpp) ----------------------------------------
    void askWindowManagerToMove(HWND window, POINT from);
    void cancelAskedMove(X11Window& w);
    void runMoveLoop(HWND window, POINT from);

    // --- waiting (x11_wait.cpp) -----------------------------------------
    void drainWakePipe();

    Display* display_ = nullptr;
    std::string displayName_;
    int screen_ = 0;
    ::Window root_ = 0;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    Visual* argbVisual_ = nullptr;  // a 32-bit visual with alpha, when the server has one
    Colormap argbColormap_ = 0;
    bool shmAvailable_ = false;
    std::future<Segment> preparedSegment_;
    bool xinerama_ = false;       // the server has Xinerama
    bool randrMonitors_ = false;  // and RandR 1.5, which lists monitors
    int ppi_ = 96;

    std::map<HWND, std::unique_ptr<X11Window>> windows_;  // creation order
    std::map<::Window, X11Window*> byXid_;
    std::uintptr_t nextHandle_ = 0x1000;
    std::map<CursorShape, ::Cursor> cursors_;
    std::map<CursorShape, bool> cursorFromTheme_;

    EventSink* sink_ = nullptr;
    std::atomic<bool> wakePending_{false};
    int wakePipe_[2] = {-1, -1};

    HWND capture_ = nullptr;
    bool explicitGrab_ = false;  // the capture is a grab of ours, not a press's
    HWND pressWindow_ = nullptr; // the window of the latest press with no button held before
    bool moving_ = false;
    // The buttons came up after a press: images grown during the drag
    // shrink once the program waits for events again.
    bool shrinkDue_ = false;
    HWND swallowLeftRelease_ = nullptr;
    HWND moveAsked_ = nullptr;
    // The launch the program was started by (DESKTOP_STARTUP_ID), ended
    // when its first window shows.
    std::string startupId_;
    bool startupIdUsed_ = false;  // the window manager was asked to move it; the release not seen yet
    POINT pointer_{0, 0};
    bool pointerKnown_ = false;
    DWORD lastTime_ = 0;
};

}  // namespace platform::x11
