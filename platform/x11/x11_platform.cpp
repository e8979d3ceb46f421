// The window-system interface on X11, through Xlib, SHAPE, MIT-SHM and
// Xcursor.
//
// How the Win32 model the framework expects is kept here:
// - Every X event the loop reads becomes a message record. Pointer input,
//   keys, a window manager's close request and exposures are queued (the
//   application's hook sees them); geometry changes are sent to the
//   window's client at once, from inside getMessage/peekMessage.
// - setWindowBounds answers from its own cache: the client hears of the new
//   bounds before the request even leaves, and ConfigureNotify events that
//   describe an older request are recognised and dropped.
// - The colour key is a bounding shape built from the runs of pixels that
//   are not the key, so the key is see-through and click-through without a
//   compositor. It is rebuilt only where a present changed pixels, and set
//   only when it changed.
// - A caption press either asks the window manager to move the window
//   (_NET_WM_MOVERESIZE) or runs a modal move loop on a pointer grab.
// - The application window has no X window: the first window it owns
//   carries the taskbar entry.
#include "platform/x11/x11_platform.h"

#include "platform/embedded_resources.h"

#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

// X.h names a query class CursorShape; the interface names an enum so.
#undef CursorShape

#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace platform {
namespace {

std::string DisplayNameToTry()
{
    const char* configured = std::getenv("DISPLAY");
    return configured && *configured ? configured : ":0";
}

std::string ProgramName()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "peekaboo";
    path[length] = '\0';
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// PEEKABOO_DEBUG=1 makes the backend say what it decided.
bool Debugging()
{
    static const bool debugging = [] {
        const char* value = std::getenv("PEEKABOO_DEBUG");
        return value && std::string(value) == "1";
    }();
    return debugging;
}

void RequireNonNegativeSize(int width, int height, const char* what)
{
    if (width < 0 || height < 0) {
        throw std::invalid_argument(std::string(what) + ": negative size " + std::to_string(width) + "x" +
                                    std::to_string(height));
    }
}

// Serial numbers wrap around; a is before b when the difference is negative.
bool SerialBefore(unsigned long a, unsigned long b)
{
    return static_cast<long>(a - b) < 0;
}

Rect Intersect(const Rect& a, int width, int height)
{
    const int left = std::max(0, a.left);
    const int top = std::max(0, a.top);
    const int right = std::min(width, a.right());
    const int bottom = std::min(height, a.bottom());
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

Rect Union(const Rect& a, const Rect& b)
{
    if (a.width <= 0 || a.height <= 0)
        return b;
    if (b.width <= 0 || b.height <= 0)
        return a;
    const int left = std::min(a.left, b.left);
    const int top = std::min(a.top, b.top);
    return {left, top, std::max(a.right(), b.right()) - left, std::max(a.bottom(), b.bottom()) - top};
}

// --- X errors ----------------------------------------------------------------

// The backend's display, for the process-wide Xlib handlers; errors of other
// connections (a test's) go to whatever handler was there before.
Display* ourDisplay = nullptr;
std::string ourDisplayName;
XErrorHandler previousErrorHandler = nullptr;
XIOErrorHandler previousIoErrorHandler = nullptr;
// While set, protocol errors are recorded here instead of reported.
int* trappedError = nullptr;

int OnXError(Display* display, XErrorEvent* error)
{
    if (display != ourDisplay)
        return previousErrorHandler ? previousErrorHandler(display, error) : 0;
    if (trappedError) {
        if (*trappedError == 0)
            *trappedError = error->error_code;
        return 0;
    }
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "%s: X error: %s (request %d.%d, resource 0x%lx)\n", ProgramName().c_str(), text,
                 error->request_code, error->minor_code, error->resourceid);
    return 0;
}

int OnXIoError(Display* display)
{
    if (display != ourDisplay && previousIoErrorHandler)
        return previousIoErrorHandler(display);
    // Nothing can be shown any more; statics must not run, they would talk
    // to the dead connection again.
    std::fprintf(stderr, "%s: lost the connection to the X display \"%s\"\n", ProgramName().c_str(),
                 ourDisplayName.c_str());
    std::fflush(stderr);
    _exit(1);
}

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

// --- cursors -----------------------------------------------------------------

struct CursorNames {
    const char* theme;
    unsigned coreGlyph;
};

CursorNames NamesOf(CursorShape shape)
{
    switch (shape) {
    case CursorShape::Arrow: return {"default", XC_left_ptr};
    case CursorShape::SizeNESW: return {"nesw-resize", XC_bottom_left_corner};
    case CursorShape::SizeNWSE: return {"nwse-resize", XC_bottom_right_corner};
    case CursorShape::SizeNS: return {"ns-resize", XC_sb_v_double_arrow};
    case CursorShape::SizeWE: return {"ew-resize", XC_sb_h_double_arrow};
    }
    throw std::invalid_argument("unknown cursor shape " + std::to_string(static_cast<int>(shape)));
}

// --- keys --------------------------------------------------------------------

WPARAM VirtualKeyOf(KeySym key)
{
    switch (key) {
    case XK_Return:
    case XK_KP_Enter: return VK_RETURN;
    case XK_Escape: return VK_ESCAPE;
    case XK_space: return VK_SPACE;
    default: return 0;
    }
}

WPARAM HeldKeys(unsigned state)
{
    WPARAM keys = 0;
    if (state & ShiftMask)
        keys |= MK_SHIFT;
    if (state & ControlMask)
        keys |= MK_CONTROL;
    if (state & Button1Mask)
        keys |= MK_LBUTTON;
    if (state & Button2Mask)
        keys |= MK_MBUTTON;
    if (state & Button3Mask)
        keys |= MK_RBUTTON;
    return keys;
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
    std::vector<std::uint8_t> opaque;  // per frame pixel: 1 where it shows, 0 where it is the key
    bool presented = false;
    int frameWidth = 0;   // of the frame last presented; the image has room to grow
    int frameHeight = 0;

    // Presented but not drawn yet (setWindowBounds draws it after its
    // request), and what of the shape has to be rebuilt.
    int deferDepth = 0;
    std::vector<Rect> pendingAreas;
    bool pendingWholeShape = false;
    std::vector<Rect> pendingShapeAreas;

    bool needsPaint = false;
    Rect invalid;

    // Configure requests the server or the window manager may still answer.
    std::deque<Bounds> requested;
    unsigned long lastRequestSerial = 0;
};

class X11Platform final : public Platform {
public:
    static X11Platform& instance();

    X11Platform()
    {
        displayName_ = DisplayNameToTry();
        display_ = XOpenDisplay(displayName_.c_str());
        if (!display_) {
            throw std::runtime_error("cannot open the X display \"" + displayName_ + "\"" +
                                     (std::getenv("DISPLAY") && *std::getenv("DISPLAY") ? ""
                                                                                          : " (DISPLAY is not set)"));
        }
        ourDisplay = display_;
        ourDisplayName = displayName_;
        previousErrorHandler = XSetErrorHandler(&OnXError);
        previousIoErrorHandler = XSetIOErrorHandler(&OnXIoError);

        screen_ = DefaultScreen(display_);
        root_ = RootWindow(display_, screen_);
        visual_ = DefaultVisual(display_, screen_);
        depth_ = DefaultDepth(display_, screen_);
        if (visual_->c_class != TrueColor) {
            throw std::runtime_error("the X display \"" + displayName_ + "\" has no true-colour default visual");
        }
        int shapeEvent = 0;
        int shapeError = 0;
        if (!XShapeQueryExtension(display_, &shapeEvent, &shapeError)) {
            throw std::runtime_error("the X display \"" + displayName_ +
                                     "\" lacks the SHAPE extension, which see-through pixels need");
        }
        shmAvailable_ = XShmQueryExtension(display_) == True;
        internAtoms();
        XrmInitialize();
        ppi_ = x11::PixelsPerInchFrom(XResourceManagerString(display_));

        if (pipe2(wakePipe_, O_NONBLOCK | O_CLOEXEC) != 0) {
            throw std::runtime_error(std::string("cannot create the wake pipe: ") + std::strerror(errno));
        }
    }

    // --- screen ---------------------------------------------------------

    Size screenSize() override { return {DisplayWidth(display_, screen_), DisplayHeight(display_, screen_)}; }
    int pixelsPerInch() override { return ppi_; }

    // --- windows --------------------------------------------------------

    HWND createApplicationWindow(const std::string& title, WindowClient* client) override
    {
        // No X window: the window manager minimises, restores, activates and
        // closes the window that carries the taskbar entry itself, so the
        // client hears of none of it.
        auto w = std::make_unique<X11Window>();
        w->isApplication = true;
        w->title = title;
        w->client = client;
        return adopt(std::move(w));
    }

    void setApplicationTitle(HWND appWindow, const std::string& title) override
    {
        X11Window& app = stateOf(appWindow, "setApplicationTitle");
        app.title = title;
        for (auto& entry : windows_) {
            if (!entry.second->isApplication && entry.second->owner == appWindow)
                setNames(*entry.second, title);
        }
        XFlush(display_);
    }

    HWND createWindow(const Bounds& bounds, HWND owner, std::uint32_t colorKey, WindowClient* client) override
    {
        if (!client)
            throw std::invalid_argument("createWindow without a window client");
        if (colorKey > 0xFFFFFF && colorKey != kNoColorKey)
            throw std::invalid_argument("colour key " + std::to_string(colorKey) + " is not a 0x00RRGGBB colour");
        RequireNonNegativeSize(bounds.width, bounds.height, "createWindow");
        X11Window* ownerState = owner ? &stateOf(owner, "createWindow (owner)") : nullptr;
        X11Window* app = ownerState && ownerState->isApplication ? ownerState : nullptr;

        auto w = std::make_unique<X11Window>();
        w->owner = owner;
        w->client = client;
        w->colorKey = colorKey;
        w->bounds = bounds;
        w->parent = root_;

        XSetWindowAttributes attributes{};
        attributes.background_pixmap = None;  // every pixel comes from the frame
        attributes.border_pixel = 0;
        attributes.bit_gravity = NorthWestGravity;
        attributes.colormap = DefaultColormap(display_, screen_);
        attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                                PointerMotionMask | EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask;
        w->xid = XCreateWindow(display_, root_, bounds.left, bounds.top, std::max(1, bounds.width),
                               std::max(1, bounds.height), 0, depth_, InputOutput, visual_,
                               CWBackPixmap | CWBorderPixel | CWBitGravity | CWColormap | CWEventMask, &attributes);
        XGCValues gcValues{};
        gcValues.graphics_exposures = False;
        w->gc = XCreateGC(display_, w->xid, GCGraphicsExposures, &gcValues);
        // Nothing shows until the first present.
        XShapeCombineRectangles(display_, w->xid, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);

        // A window belongs to the one that carries the taskbar entry of its
        // application, or to a plain window that owns it.
        X11Window* belongsTo = nullptr;
        if (app && app->taskbarWindow && windows_.count(app->taskbarWindow))
            belongsTo = windows_.at(app->taskbarWindow).get();
        else if (ownerState && !app)
            belongsTo = ownerState;
        describeToWindowManager(*w, app ? app->title : ProgramName(), belongsTo);
        X11Window& made = *w;
        HWND handle = adopt(std::move(w));
        if (app && !app->taskbarWindow) {
            app->taskbarWindow = handle;
            setTaskbarEntry(made, *app);
        }
        XFlush(display_);
        return handle;
    }

    void destroyWindow(HWND window) override
    {
        X11Window& w = stateOf(window, "destroyWindow");
        if (capture_ == window)
            releasePointer();
        if (w.client)
            w.client->windowMessage(window, WM_DESTROY, 0, 0, scratchResult_);
        auto found = windows_.find(window);
        if (found == windows_.end())
            return;  // the client destroyed it itself meanwhile
        std::unique_ptr<X11Window> gone = std::move(found->second);
        windows_.erase(found);
        if (gone->xid) {
            byXid_.erase(gone->xid);
            releaseImage(*gone);
            XFreeGC(display_, gone->gc);
            XDestroyWindow(display_, gone->xid);
            XFlush(display_);
        }
        queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [window](const MSG& m) { return m.hwnd == window; }),
                     queue_.end());
        for (auto& entry : windows_) {
            if (entry.second->taskbarWindow == window)
                entry.second->taskbarWindow = nullptr;
        }
        if (swallowLeftRelease_ == window)
            swallowLeftRelease_ = nullptr;
        if (pressWindow_ == window)
            pressWindow_ = nullptr;
    }

    void showWindow(HWND window, ShowMode mode) override
    {
        X11Window& w = windowOf(window, "showWindow");
        XWMHints hints{};
        hints.flags = InputHint | StateHint;
        hints.input = True;
        switch (mode) {
        case ShowMode::Hide:
            w.shown = false;
            XWithdrawWindow(display_, w.xid, screen_);
            break;
        case ShowMode::Normal:
            hints.initial_state = NormalState;
            XSetWMHints(display_, w.xid, &hints);
            w.shown = true;
            w.focusOnMap = true;
            XMapRaised(display_, w.xid);
            break;
        case ShowMode::Maximized:
            hints.initial_state = NormalState;
            XSetWMHints(display_, w.xid, &hints);
            w.shown = true;
            w.focusOnMap = true;
            setWindowBounds(window, {0, 0, DisplayWidth(display_, screen_), DisplayHeight(display_, screen_)});
            XMapRaised(display_, w.xid);
            break;
        case ShowMode::MinimizedNoActivate:
            // With no window manager nothing can show it iconified: it stays
            // unmapped, as a minimised window does not show either.
            if (windowManagerRunning()) {
                hints.initial_state = IconicState;
                XSetWMHints(display_, w.xid, &hints);
                w.shown = true;
                w.focusOnMap = false;
                XMapWindow(display_, w.xid);
            }
            break;
        }
        XFlush(display_);
    }

    void activateWindow(HWND window) override
    {
        X11Window& w = stateOf(window, "activateWindow");
        if (w.isApplication || !w.shown)
            return;
        if (windowManagerRunning()) {
            // The window manager decides; it may refuse a program that is
            // not in front, as it should.
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = w.xid;
            event.xclient.message_type = atoms_.netActiveWindow;
            event.xclient.format = 32;
            event.xclient.data.l[0] = 1;  // asked for by an application
            event.xclient.data.l[1] = static_cast<long>(lastTime_);
            XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        } else {
            const ::Window xid = w.xid;
            XRaiseWindow(display_, xid);
            Trapped(display_, [&] { XSetInputFocus(display_, xid, RevertToParent, CurrentTime); });
        }
        XFlush(display_);
    }

    void setWindowBounds(HWND window, const Bounds& bounds) override
    {
        X11Window& w = stateOf(window, "setWindowBounds");
        RequireNonNegativeSize(bounds.width, bounds.height, "setWindowBounds");
        if (w.isApplication) {
            w.bounds = bounds;
            return;
        }
        if (bounds == w.bounds && w.requested.empty())
            return;
        const Bounds old = w.bounds;
        w.bounds = bounds;
        // What the client presents while it hears of the change is drawn
        // after the request, together with it, so that the new pixels and
        // the new size appear at once.
        ++w.deferDepth;
        try {
            sendBoundsChange(window, old, bounds);
        } catch (...) {
            finishBoundsRequest(window);
            throw;
        }
        finishBoundsRequest(window);
    }

    Bounds windowBounds(HWND window) override { return stateOf(window, "windowBounds").bounds; }

    void setMinimumSize(HWND window, Size minimum) override
    {
        X11Window& w = windowOf(window, "setMinimumSize");
        w.minimum = minimum;
        setSizeHints(w);
        XFlush(display_);
    }

    void present(HWND window, const Pixels& frame, const std::vector<Rect>& changed) override
    {
        X11Window& w = windowOf(window, "present");
        RequireNonNegativeSize(frame.width, frame.height, "present");
        if (!frame.wellFormed()) {
            throw std::invalid_argument("present: a malformed " + std::to_string(frame.width) + "x" +
                                        std::to_string(frame.height) + " frame");
        }
        w.needsPaint = false;
        w.invalid = {};
        // The image keeps room to grow into, so that a size change copies,
        // puts and reshapes only what changed; a frame too big for it gets a
        // new image, drawn whole.
        const bool fits = w.image && frame.width <= w.image->width && frame.height <= w.image->height;
        const bool whole = !w.presented || !fits;
        if (!fits)
            makeImage(w, CapacityFor(frame.width, w.image != nullptr), CapacityFor(frame.height, w.image != nullptr));
        w.presented = true;
        w.frameWidth = frame.width;
        w.frameHeight = frame.height;

        std::vector<Rect> areas;
        if (whole) {
            areas.push_back({0, 0, frame.width, frame.height});
        } else {
            for (const Rect& rect : changed) {
                const Rect area = Intersect(rect, frame.width, frame.height);
                if (area.width > 0 && area.height > 0)
                    areas.push_back(area);
            }
        }
        if (w.shmBusy) {
            XSync(display_, False);  // the server may still be reading the image
            w.shmBusy = false;
        }
        for (const Rect& area : areas) {
            copyPixels(w, frame, area);
            if (updateShownMask(w, frame, area) && !whole)
                w.pendingShapeAreas.push_back(area);
            w.pendingAreas.push_back(area);
        }
        if (whole)
            w.pendingWholeShape = true;
        if (w.deferDepth == 0)
            drawPending(w, false);
    }

    void invalidate(HWND window) override
    {
        X11Window& w = windowOf(window, "invalidate");
        w.needsPaint = true;
        w.invalid = {0, 0, w.bounds.width, w.bounds.height};
    }

    void setCursorShape(HWND window, CursorShape shape) override
    {
        X11Window& w = windowOf(window, "setCursorShape");
        if (w.cursor == shape && w.cursorDefined)
            return;
        w.cursor = shape;
        w.cursorDefined = true;
        const ::Cursor cursor = cursorFor(shape);
        XDefineCursor(display_, w.xid, cursor);
        if (capture_ == window && explicitGrab_) {
            XChangeActivePointerGrab(display_, kCaptureEvents, cursor, CurrentTime);
        }
        XFlush(display_);
    }

    void capturePointer(HWND window) override
    {
        X11Window& w = windowOf(window, "capturePointer");
        if (capture_ == window)
            return;
        const HWND previous = capture_;
        capture_ = window;
        // A press in the window already holds the pointer for it until the
        // buttons come up (the server's implicit grab), which is what a
        // capture taken at a press is for. A grab of our own made then
        // could outlive the press, when the buttons have come up before the
        // grab arrives (the events read ahead of the message being handled
        // may say so already), and take clicks meant for other programs; so
        // it is made only for a window that the latest press was not in.
        explicitGrab_ = pressWindow_ != window;
        if (explicitGrab_) {
            XGrabPointer(display_, w.xid, False, kCaptureEvents, GrabModeAsync, GrabModeAsync, None,
                         cursorFor(w.cursor), CurrentTime);
            XFlush(display_);
        }
        if (previous)
            send(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    }

    void releasePointer() override
    {
        if (!capture_)
            return;
        const HWND previous = capture_;
        capture_ = nullptr;
        explicitGrab_ = false;
        // Ends the press's hold on the pointer too, as ReleaseCapture does.
        XUngrabPointer(display_, CurrentTime);
        XFlush(display_);
        send(previous, WM_CAPTURECHANGED, 0, 0);
    }

    POINT cursorPos() override
    {
        if (pointerKnown_)
            return pointer_;
        return queryPointer(nullptr);
    }

    // --- messages -------------------------------------------------------

    bool getMessage(MSG& msg) override
    {
        for (;;) {
            if (takeReady(msg))
                return true;
            if (quitPending_) {
                quitPending_ = false;
                msg = MSG{};
                msg.message = WM_QUIT;
                msg.wParam = static_cast<WPARAM>(quitCode_);
                return false;
            }
            waitForInput();
        }
    }

    bool peekMessage(MSG& msg) override { return takeReady(msg); }

    void dispatchMessage(const MSG& msg) override
    {
        if (msg.hwnd && windows_.count(msg.hwnd))
            sendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    }

    LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        X11Window& w = stateOf(window, "sendMessage");
        LRESULT result = 0;
        if (w.client && w.client->windowMessage(window, message, wParam, lParam, result))
            return result;
        if (!windows_.count(window))
            return 0;  // the client destroyed it
        // The window system's own behaviour for what the client left alone.
        if (message == WM_PAINT && w.xid) {
            repaintFromImage(w);
        } else if (message == WM_NCLBUTTONDOWN && wParam == HTCAPTION && w.xid) {
            beginMove(window);
        }
        return 0;
    }

    void postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (window && !windows_.count(window))
            throw std::invalid_argument("postMessage: not a window handle");
        MSG msg{};
        msg.hwnd = window;
        msg.message = message;
        msg.wParam = wParam;
        msg.lParam = lParam;
        msg.time = lastTime_;
        msg.pt = pointer_;
        queue_.push_back(msg);
    }

    void postQuit(int exitCode) override
    {
        quitPending_ = true;
        quitCode_ = exitCode;
    }

    void wake() override
    {
        if (!wakePending_.exchange(true)) {
            const char byte = 1;
            // A full pipe already wakes the loop: nothing is lost then.
            [[maybe_unused]] ssize_t written = write(wakePipe_[1], &byte, 1);
        }
    }

    bool messageBox(HWND, const std::string&, const std::string&) override { return false; }

    // --- for the backend's own entry points -----------------------------

    Display* display() const { return display_; }
    const std::string& displayName() const { return displayName_; }
    unsigned long windowId(HWND window)
    {
        auto found = windows_.find(window);
        return found == windows_.end() ? 0 : found->second->xid;
    }
    bool usesSharedMemory() const { return shmAvailable_; }
    bool cursorFromTheme(CursorShape shape)
    {
        cursorFor(shape);
        return cursorFromTheme_[shape];
    }

private:
    static constexpr unsigned kCaptureEvents =
        ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;

    // --- atoms ----------------------------------------------------------

    struct Atoms {
        Atom wmProtocols, wmDeleteWindow, wmTakeFocus, wmState;
        Atom netWmName, utf8String, netWmIcon, netWmPid, netWmWindowType, netWmWindowTypeNormal,
            netWmWindowTypeDialog, netSupported, netSupportingWmCheck, netWmMoveResize, motifWmHints,
            netActiveWindow;
    } atoms_{};

    void internAtoms()
    {
        const char* names[] = {"WM_PROTOCOLS",         "WM_DELETE_WINDOW",
                               "WM_TAKE_FOCUS",        "WM_STATE",
                               "_NET_WM_NAME",         "UTF8_STRING",
                               "_NET_WM_ICON",         "_NET_WM_PID",
                               "_NET_WM_WINDOW_TYPE",  "_NET_WM_WINDOW_TYPE_NORMAL",
                               "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_SUPPORTED",
                               "_NET_SUPPORTING_WM_CHECK", "_NET_WM_MOVERESIZE",
                               "_MOTIF_WM_HINTS",      "_NET_ACTIVE_WINDOW"};
        Atom values[sizeof names / sizeof names[0]];
        XInternAtoms(display_, const_cast<char**>(names), sizeof names / sizeof names[0], False, values);
        Atom* slots[] = {&atoms_.wmProtocols,        &atoms_.wmDeleteWindow,
                         &atoms_.wmTakeFocus,        &atoms_.wmState,
                         &atoms_.netWmName,          &atoms_.utf8String,
                         &atoms_.netWmIcon,          &atoms_.netWmPid,
                         &atoms_.netWmWindowType,    &atoms_.netWmWindowTypeNormal,
                         &atoms_.netWmWindowTypeDialog, &atoms_.netSupported,
                         &atoms_.netSupportingWmCheck, &atoms_.netWmMoveResize,
                         &atoms_.motifWmHints,       &atoms_.netActiveWindow};
        for (std::size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
            *slots[i] = values[i];
    }

    // --- what the window manager is told ---------------------------------

    void describeToWindowManager(X11Window& w, const std::string& title, const X11Window* belongsTo)
    {
        Atom protocols[] = {atoms_.wmDeleteWindow, atoms_.wmTakeFocus};
        XSetWMProtocols(display_, w.xid, protocols, 2);

        // No frame: the window draws all of its own chrome.
        const long motifHints[5] = {2 /* decorations field */, 0, 0 /* no decorations */, 0, 0};
        XChangeProperty(display_, w.xid, atoms_.motifWmHints, atoms_.motifWmHints, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(motifHints), 5);

        // The first window of the application is its taskbar entry; later
        // ones (a message box) belong to it.
        const Atom type = belongsTo ? atoms_.netWmWindowTypeDialog : atoms_.netWmWindowTypeNormal;
        XChangeProperty(display_, w.xid, atoms_.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&type), 1);
        if (belongsTo)
            XSetTransientForHint(display_, w.xid, belongsTo->xid);

        const long pid = static_cast<long>(getpid());
        XChangeProperty(display_, w.xid, atoms_.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) == 0) {
            char* hostList[] = {host};
            XTextProperty machine{};
            if (XStringListToTextProperty(hostList, 1, &machine)) {
                XSetWMClientMachine(display_, w.xid, &machine);
                XFree(machine.value);
            }
        }
        XWMHints hints{};
        hints.flags = InputHint | StateHint;
        hints.input = True;
        hints.initial_state = NormalState;
        XSetWMHints(display_, w.xid, &hints);
        setSizeHints(w);
        setNames(w, title);
    }

    void setSizeHints(X11Window& w)
    {
        XSizeHints* hints = XAllocSizeHints();
        // The program places its window itself.
        hints->flags = USPosition | USSize | PPosition | PSize | PMinSize;
        hints->x = w.bounds.left;
        hints->y = w.bounds.top;
        hints->width = w.bounds.width;
        hints->height = w.bounds.height;
        hints->min_width = std::max(1, w.minimum.width);
        hints->min_height = std::max(1, w.minimum.height);
        XSetWMNormalHints(display_, w.xid, hints);
        XFree(hints);
    }

    // The window's name and class: what a taskbar shows and groups by.
    void setNames(X11Window& w, const std::string& title)
    {
        XChangeProperty(display_, w.xid, atoms_.netWmName, atoms_.utf8String, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
        XStoreName(display_, w.xid, title.c_str());
        std::string className = title;
        if (!className.empty())
            className[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(className[0])));
        XClassHint classHint{};
        classHint.res_name = const_cast<char*>(title.c_str());
        classHint.res_class = const_cast<char*>(className.c_str());
        XSetClassHint(display_, w.xid, &classHint);
    }

    void setTaskbarEntry(X11Window& w, const X11Window& app)
    {
        setNames(w, app.title);
        const EmbeddedResource* icon = FindEmbeddedResource("MAINICON", EmbeddedResource::Kind::Icon);
        if (!icon)
            return;
        // An array of C long, whatever size long has here.
        std::vector<long> data;
        data.reserve(2 + static_cast<std::size_t>(icon->width) * icon->height);
        data.push_back(icon->width);
        data.push_back(icon->height);
        for (int i = 0; i < icon->width * icon->height; ++i)
            data.push_back(static_cast<long>(icon->pixels[i]));
        XChangeProperty(display_, w.xid, atoms_.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    }

    bool windowManagerRunning()
    {
        const std::string selection = "WM_S" + std::to_string(screen_);
        return XGetSelectionOwner(display_, XInternAtom(display_, selection.c_str(), False)) != None;
    }

    // A window property of 32-bit items (returned as longs), or nothing.
    std::vector<long> longProperty(::Window window, Atom property, Atom type)
    {
        std::vector<long> values;
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        int error = Trapped(display_, [&] {
            if (XGetWindowProperty(display_, window, property, 0, 4096, False, type, &actualType, &format, &count,
                                   &after, &data) != Success) {
                data = nullptr;
            }
        });
        if (!error && data && format == 32) {
            const long* items = reinterpret_cast<const long*>(data);
            values.assign(items, items + count);
        }
        if (data)
            XFree(data);
        return values;
    }

    // Whether a window manager is running that can move windows for us.
    bool windowManagerMoves()
    {
        const std::vector<long> check = longProperty(root_, atoms_.netSupportingWmCheck, XA_WINDOW);
        if (check.empty())
            return false;
        // A window manager that has gone leaves its properties behind.
        const std::vector<long> self =
            longProperty(static_cast<::Window>(check[0]), atoms_.netSupportingWmCheck, XA_WINDOW);
        if (self.empty() || self[0] != check[0])
            return false;
        const std::vector<long> supported = longProperty(root_, atoms_.netSupported, XA_ATOM);
        return std::find(supported.begin(), supported.end(), static_cast<long>(atoms_.netWmMoveResize)) !=
               supported.end();
    }

    // --- handles --------------------------------------------------------

    HWND adopt(std::unique_ptr<X11Window> w)
    {
        const HWND handle = reinterpret_cast<HWND>(nextHandle_);
        nextHandle_ += 0x10;
        w->handle = handle;
        if (w->xid)
            byXid_[w->xid] = w.get();
        windows_[handle] = std::move(w);
        return handle;
    }

    X11Window& stateOf(HWND window, const char* operation)
    {
        auto found = windows_.find(window);
        if (found == windows_.end())
            throw std::invalid_argument(std::string(operation) + ": not a window handle");
        return *found->second;
    }

    // A window with an X window of its own (not the application window).
    X11Window& windowOf(HWND window, const char* operation)
    {
        X11Window& w = stateOf(window, operation);
        if (!w.xid)
            throw std::invalid_argument(std::string(operation) + ": the application window has no X window");
        return w;
    }

    X11Window* byXid(::Window xid)
    {
        auto found = byXid_.find(xid);
        return found == byXid_.end() ? nullptr : found->second;
    }

    void send(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto found = windows_.find(window);
        if (found != windows_.end() && found->second->client)
            found->second->client->windowMessage(window, message, wParam, lParam, scratchResult_);
    }

    // --- bounds -----------------------------------------------------------

    void sendBoundsChange(HWND window, const Bounds& old, const Bounds& now)
    {
        if (now.left != old.left || now.top != old.top)
            send(window, WM_MOVE, 0, MAKELPARAM(now.left, now.top));
        if (now.width != old.width || now.height != old.height)
            send(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(now.width, now.height));
    }

    // Sends the configure request for the window's (new) bounds, with
    // whatever the client presented meanwhile.
    void finishBoundsRequest(HWND window)
    {
        auto found = windows_.find(window);
        if (found == windows_.end())
            return;
        X11Window& w = *found->second;
        --w.deferDepth;
        if (w.deferDepth > 0)
            return;
        const bool grab = !w.pendingAreas.empty();
        if (grab)
            XGrabServer(display_);
        const Bounds& b = w.bounds;
        w.requested.push_back(b);
        while (w.requested.size() > 64)
            w.requested.pop_front();  // answers that never came
        w.lastRequestSerial = NextRequest(display_);
        XMoveResizeWindow(display_, w.xid, b.left, b.top, static_cast<unsigned>(std::max(1, b.width)),
                          static_cast<unsigned>(std::max(1, b.height)));
        drawPending(w, grab);
        if (grab)
            XUngrabServer(display_);
        XFlush(display_);
    }

    void onConfigure(const XConfigureEvent& event)
    {
        X11Window* w = byXid(event.window);
        if (!w)
            return;
        Bounds seen{event.x, event.y, event.width, event.height};
        // A real event of a reparented window is relative to the window
        // manager's frame; only the window manager's own (synthetic) ones
        // and those of a child of the root say where the window is.
        const bool placed = event.send_event || w->parent == root_;
        if (!placed) {
            int x = 0;
            int y = 0;
            ::Window child = 0;
            XTranslateCoordinates(display_, w->xid, root_, 0, 0, &x, &y, &child);
            seen.left = x;
            seen.top = y;
        }
        auto answered = std::find_if(w->requested.begin(), w->requested.end(), [&](const Bounds& request) {
            return placed ? request == seen : request.width == seen.width && request.height == seen.height;
        });
        if (answered != w->requested.end()) {
            const bool latest = answered + 1 == w->requested.end();
            w->requested.erase(w->requested.begin(), answered + 1);
            if (!latest)
                return;  // an answer to an older request: a newer one is on its way
        } else if (!w->requested.empty() && SerialBefore(event.serial, w->lastRequestSerial)) {
            return;  // the server had not seen our latest request yet
        } else {
            w->requested.clear();  // the window system decided otherwise
        }
        const Bounds old = w->bounds;
        if (seen == old)
            return;
        w->bounds = seen;
        sendBoundsChange(w->handle, old, seen);
    }

    // --- frames -----------------------------------------------------------

    void releaseImage(X11Window& w)
    {
        if (!w.image)
            return;
        if (w.usesShm) {
            XShmDetach(display_, &w.shm);
            XSync(display_, False);
            XDestroyImage(w.image);  // frees the XImage, not the segment
            shmdt(w.shm.shmaddr);
        } else {
            XDestroyImage(w.image);  // and its data
        }
        w.image = nullptr;
        w.usesShm = false;
        w.shmBusy = false;
    }

    void makeImage(X11Window& w, int width, int height)
    {
        releaseImage(w);
        w.opaque.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 2);  // 2: not known
        if (width == 0 || height == 0)
            return;
        if (shmAvailable_ && makeSharedImage(w, width, height))
            return;
        w.image = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        if (!w.image)
            throw std::runtime_error("cannot make a " + std::to_string(width) + "x" + std::to_string(height) + " image");
        w.image->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(w.image->bytes_per_line), height));
        if (!w.image->data) {
            XDestroyImage(w.image);
            w.image = nullptr;
            throw std::runtime_error("out of memory for a " + std::to_string(width) + "x" + std::to_string(height) +
                                     " frame");
        }
    }

    bool makeSharedImage(X11Window& w, int width, int height)
    {
        w.shm = XShmSegmentInfo{};
        XImage* image = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &w.shm,
                                        static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (!image)
            return false;
        const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height);
        w.shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (w.shm.shmid < 0) {
            XDestroyImage(image);
            return false;
        }
        w.shm.shmaddr = image->data = static_cast<char*>(shmat(w.shm.shmid, nullptr, 0));
        w.shm.readOnly = False;
        const bool mapped = w.shm.shmaddr != reinterpret_cast<char*>(-1);
        // A server on another machine cannot attach: plain puts then.
        const int error = mapped ? Trapped(display_, [&] { XShmAttach(display_, &w.shm); }) : BadAccess;
        shmctl(w.shm.shmid, IPC_RMID, nullptr);  // gone once both sides let go
        if (error) {
            if (mapped)
                shmdt(w.shm.shmaddr);
            image->data = nullptr;
            XDestroyImage(image);
            shmAvailable_ = false;
            return false;
        }
        w.image = image;
        w.usesShm = true;
        return true;
    }

    void copyPixels(X11Window& w, const Pixels& frame, const Rect& area)
    {
        XImage* image = w.image;
        if (!image)
            return;
        const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 &&
                            image->green_mask == 0x00FF00 && image->blue_mask == 0x0000FF &&
                            image->byte_order == LSBFirst;
        for (int y = area.top; y < area.bottom(); ++y) {
            const std::uint32_t* source = frame.row(y);
            if (direct) {
                auto* row = reinterpret_cast<std::uint32_t*>(image->data + static_cast<std::size_t>(y) * image->bytes_per_line);
                std::memcpy(row + area.left, source + area.left, static_cast<std::size_t>(area.width) * 4);
                continue;
            }
            for (int x = area.left; x < area.right(); ++x)
                XPutPixel(image, x, y, serverPixel(image, source[x]));
        }
    }

    static unsigned long Scaled(std::uint32_t channel, unsigned long mask)
    {
        if (!mask)
            return 0;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        int bits = 0;
        while ((mask >> (shift + bits)) & 1)
            ++bits;
        const unsigned long value = bits >= 8 ? channel << (bits - 8) : channel >> (8 - bits);
        return (value << shift) & mask;
    }

    static unsigned long serverPixel(const XImage* image, std::uint32_t rgb)
    {
        return Scaled((rgb >> 16) & 0xFF, image->red_mask) | Scaled((rgb >> 8) & 0xFF, image->green_mask) |
               Scaled(rgb & 0xFF, image->blue_mask);
    }

    // Records which pixels of the area show; true when that changed.
    bool updateShownMask(X11Window& w, const Pixels& frame, const Rect& area)
    {
        // Without branches in the loop, so that the compiler vectorises it.
        std::uint8_t changed = 0;
        const std::size_t maskStride = static_cast<std::size_t>(w.image->width);
        const bool keyed = w.colorKey != kNoColorKey;
        const std::uint32_t key = w.colorKey;
        for (int y = area.top; y < area.bottom(); ++y) {
            const std::uint32_t* pixels = frame.row(y) + area.left;
            std::uint8_t* mask = w.opaque.data() + static_cast<std::size_t>(y) * maskStride + area.left;
            for (int x = 0; x < area.width; ++x) {
                const std::uint8_t shows = !keyed || pixels[x] != key ? 1 : 0;
                changed |= mask[x] ^ shows;
                mask[x] = shows;
            }
        }
        return changed != 0;
    }

    // The showing pixels of the area as rectangles: runs of each row, with
    // rows of the same runs merged into one band.
    std::vector<XRectangle> shapeRectangles(const X11Window& w, const Rect& area) const
    {
        std::vector<XRectangle> rectangles;
        const int width = w.image ? w.image->width : 0;
        std::vector<std::pair<int, int>> bandRuns;
        std::vector<std::pair<int, int>> runs;
        int bandTop = area.top;
        auto closeBand = [&](int bottom) {
            for (const auto& run : bandRuns) {
                rectangles.push_back({static_cast<short>(run.first), static_cast<short>(bandTop),
                                      static_cast<unsigned short>(run.second - run.first),
                                      static_cast<unsigned short>(bottom - bandTop)});
            }
        };
        for (int y = area.top; y < area.bottom(); ++y) {
            const std::uint8_t* row = w.opaque.data() + static_cast<std::size_t>(y) * width;
            // Most rows show what the row above shows: the band goes on.
            if (y > area.top && std::memcmp(row + area.left, row - width + area.left,
                                            static_cast<std::size_t>(area.width)) == 0)
                continue;
            runs.clear();
            int x = area.left;
            while (x < area.right()) {
                while (x < area.right() && row[x] != 1)
                    ++x;
                const int start = x;
                while (x < area.right() && row[x] == 1)
                    ++x;
                if (x > start)
                    runs.emplace_back(start, x);
            }
            if (y == area.top || runs != bandRuns) {
                if (y != area.top)
                    closeBand(y);
                bandRuns = runs;
                bandTop = y;
            }
        }
        if (area.height > 0)
            closeBand(area.bottom());
        return rectangles;
    }

    // Draws what was presented and not drawn yet: the shape first, then the
    // pixels, with the server grabbed when the shape changes so that no
    // other client sees one without the other.
    void drawPending(X11Window& w, bool alreadyGrabbed)
    {
        const bool shapeChanges = w.pendingWholeShape || !w.pendingShapeAreas.empty();
        const bool grab = shapeChanges && !alreadyGrabbed;
        if (grab)
            XGrabServer(display_);
        if (w.pendingWholeShape) {
            std::vector<XRectangle> rectangles = shapeRectangles(w, {0, 0, w.frameWidth, w.frameHeight});
            XShapeCombineRectangles(display_, w.xid, ShapeBounding, 0, 0, rectangles.data(),
                                    static_cast<int>(rectangles.size()), ShapeSet, Unsorted);
        } else {
            for (const Rect& area : w.pendingShapeAreas) {
                XRectangle whole{static_cast<short>(area.left), static_cast<short>(area.top),
                                 static_cast<unsigned short>(area.width), static_cast<unsigned short>(area.height)};
                XShapeCombineRectangles(display_, w.xid, ShapeBounding, 0, 0, &whole, 1, ShapeSubtract, Unsorted);
                std::vector<XRectangle> rectangles = shapeRectangles(w, area);
                if (!rectangles.empty()) {
                    XShapeCombineRectangles(display_, w.xid, ShapeBounding, 0, 0, rectangles.data(),
                                            static_cast<int>(rectangles.size()), ShapeUnion, Unsorted);
                }
            }
        }
        for (const Rect& area : w.pendingAreas)
            putImage(w, area);
        if (grab)
            XUngrabServer(display_);
        XFlush(display_);
        w.pendingAreas.clear();
        w.pendingShapeAreas.clear();
        w.pendingWholeShape = false;
    }

    void putImage(X11Window& w, const Rect& area)
    {
        if (!w.image || area.width <= 0 || area.height <= 0)
            return;
        if (w.usesShm) {
            XShmPutImage(display_, w.xid, w.gc, w.image, area.left, area.top, area.left, area.top,
                         static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), False);
            w.shmBusy = true;
        } else {
            XPutImage(display_, w.xid, w.gc, w.image, area.left, area.top, area.left, area.top,
                      static_cast<unsigned>(area.width), static_cast<unsigned>(area.height));
        }
    }

    // An exposure the client left to the window system: the stored frame.
    void repaintFromImage(X11Window& w)
    {
        w.needsPaint = false;
        if (w.image && w.presented) {
            const Rect area = Intersect(w.invalid, w.frameWidth, w.frameHeight);
            putImage(w, area);
            XFlush(display_);
        }
        w.invalid = {};
    }

    // --- cursors ----------------------------------------------------------

    ::Cursor cursorFor(CursorShape shape)
    {
        auto found = cursors_.find(shape);
        if (found != cursors_.end())
            return found->second;
        const CursorNames names = NamesOf(shape);
        ::Cursor cursor = XcursorLibraryLoadCursor(display_, names.theme);
        cursorFromTheme_[shape] = cursor != None;
        if (cursor == None)
            cursor = XCreateFontCursor(display_, names.coreGlyph);
        cursors_[shape] = cursor;
        return cursor;
    }

    // --- the pointer --------------------------------------------------------

    POINT queryPointer(unsigned* buttons)
    {
        ::Window rootReturn = 0;
        ::Window child = 0;
        int rootX = 0;
        int rootY = 0;
        int x = 0;
        int y = 0;
        unsigned mask = 0;
        XQueryPointer(display_, root_, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask);
        if (buttons)
            *buttons = mask;
        return {rootX, rootY};
    }

    void notePointer(int rootX, int rootY, Time time)
    {
        pointer_ = {rootX, rootY};
        pointerKnown_ = true;
        lastTime_ = static_cast<DWORD>(time);
    }

    void queueInput(X11Window& w, UINT message, WPARAM wParam, LPARAM lParam, Time time)
    {
        MSG msg{};
        msg.hwnd = w.handle;
        msg.message = message;
        msg.wParam = wParam;
        msg.lParam = lParam;
        msg.time = static_cast<DWORD>(time);
        msg.pt = pointer_;
        // As on Windows, one mouse move waits in the queue at most: a newer
        // one replaces it.
        if (message == WM_MOUSEMOVE && !queue_.empty() && queue_.back().message == WM_MOUSEMOVE &&
            queue_.back().hwnd == w.handle) {
            queue_.back() = msg;
            return;
        }
        queue_.push_back(msg);
    }

    void onButton(const XButtonEvent& event)
    {
        X11Window* w = byXid(event.window);
        if (!w)
            return;
        notePointer(event.x_root, event.y_root, event.time);
        if (event.button < 1 || event.button > 3)
            return;  // the wheel
        const bool down = event.type == ButtonPress;
        if (event.button == 1) {
            if (!down && swallowLeftRelease_ == w->handle) {
                swallowLeftRelease_ = nullptr;  // a move took this press
                return;
            }
            if (down)
                swallowLeftRelease_ = nullptr;
        }
        static const UINT messages[3][2] = {{WM_LBUTTONUP, WM_LBUTTONDOWN},
                                            {WM_MBUTTONUP, WM_MBUTTONDOWN},
                                            {WM_RBUTTONUP, WM_RBUTTONDOWN}};
        static const WPARAM bits[3] = {MK_LBUTTON, MK_MBUTTON, MK_RBUTTON};
        // The state is the one before this event.
        if (down && !(event.state & (Button1Mask | Button2Mask | Button3Mask)))
            pressWindow_ = w->handle;  // the server holds the pointer for it now
        WPARAM keys = HeldKeys(event.state);
        keys = down ? keys | bits[event.button - 1] : keys & ~bits[event.button - 1];
        queueInput(*w, messages[event.button - 1][down ? 1 : 0], keys, MAKELPARAM(event.x, event.y), event.time);
    }

    void onMotion(const XMotionEvent& event)
    {
        X11Window* w = byXid(event.window);
        if (!w)
            return;
        notePointer(event.x_root, event.y_root, event.time);
        queueInput(*w, WM_MOUSEMOVE, HeldKeys(event.state), MAKELPARAM(event.x, event.y), event.time);
    }

    void onKey(XKeyEvent& event)
    {
        X11Window* w = byXid(event.window);
        if (!w)
            return;
        const WPARAM key = VirtualKeyOf(XLookupKeysym(&event, 0));
        if (key)
            queueInput(*w, event.type == KeyPress ? WM_KEYDOWN : WM_KEYUP, key, 0, event.time);
    }

    // --- the move ---------------------------------------------------------

    void beginMove(HWND window)
    {
        // The left button's press is over for the window either way.
        queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                    [window](const MSG& m) { return m.hwnd == window && m.message == WM_LBUTTONUP; }),
                     queue_.end());
        const bool asked = windowManagerMoves();
        if (Debugging()) {
            std::fprintf(stderr, "%s: moving the window %s\n", ProgramName().c_str(),
                         asked ? "through the window manager (_NET_WM_MOVERESIZE)" : "with a move loop of its own");
        }
        if (asked)
            askWindowManagerToMove(window);
        else
            runMoveLoop(window);
    }

    void askWindowManagerToMove(HWND window)
    {
        X11Window& w = *windows_.at(window);
        // From where the press was, as on Windows: moves since then count.
        const POINT at = messagePos_;
        // The window manager can only grab the pointer once we let go of it.
        XUngrabPointer(display_, CurrentTime);
        if (capture_) {
            const HWND previous = capture_;
            capture_ = nullptr;
            send(previous, WM_CAPTURECHANGED, 0, 0);
        }
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w.xid;
        event.xclient.message_type = atoms_.netWmMoveResize;
        event.xclient.format = 32;
        event.xclient.data.l[0] = at.x;
        event.xclient.data.l[1] = at.y;
        event.xclient.data.l[2] = 8;  // _NET_WM_MOVERESIZE_MOVE
        event.xclient.data.l[3] = 1;  // the left button
        event.xclient.data.l[4] = 1;  // asked for by an application
        XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(display_);
        // Where the pointer goes meanwhile, only the window manager sees.
        pointerKnown_ = false;
        swallowLeftRelease_ = window;
    }

    // The window follows the pointer until the left button comes up; the
    // application's loop does not run meanwhile.
    void runMoveLoop(HWND window)
    {
        unsigned buttons = 0;
        const POINT now = queryPointer(&buttons);
        if (!(buttons & Button1Mask)) {
            swallowLeftRelease_ = window;  // released already: its release is still on its way
            return;
        }
        // From where the press was, as on Windows: moves since then count.
        const POINT start = messagePos_;
        const Bounds origin = windows_.at(window)->bounds;
        const int grabbed = XGrabPointer(display_, windows_.at(window)->xid, False, ButtonReleaseMask | PointerMotionMask,
                                         GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        if (grabbed != GrabSuccess)
            return;
        moving_ = true;
        if (now.x != start.x || now.y != start.y)
            setWindowBounds(window, {origin.left + now.x - start.x, origin.top + now.y - start.y, origin.width,
                                     origin.height});
        for (;;) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == MotionNotify) {
                // Only the latest of a burst of moves matters.
                while (XPending(display_) > 0) {
                    XEvent next;
                    XPeekEvent(display_, &next);
                    if (next.type != MotionNotify)
                        break;
                    XNextEvent(display_, &event);
                }
                notePointer(event.xmotion.x_root, event.xmotion.y_root, event.xmotion.time);
                Bounds to = origin;
                to.left += event.xmotion.x_root - start.x;
                to.top += event.xmotion.y_root - start.y;
                setWindowBounds(window, to);
            } else if (event.type == ButtonRelease && event.xbutton.button == 1) {
                notePointer(event.xbutton.x_root, event.xbutton.y_root, event.xbutton.time);
                break;
            } else if (event.type == ButtonPress || event.type == ButtonRelease || event.type == KeyPress ||
                       event.type == KeyRelease) {
                continue;  // input waits for the move to end
            } else {
                handleEvent(event);
            }
            if (!windows_.count(window))
                break;  // destroyed meanwhile
        }
        moving_ = false;
        XUngrabPointer(display_, CurrentTime);
        XFlush(display_);
        if (capture_) {
            // The move took the pointer from whoever held it.
            const HWND previous = capture_;
            capture_ = nullptr;
            send(previous, WM_CAPTURECHANGED, 0, 0);
        }
    }

    // --- the queue ----------------------------------------------------------

    void readEvents()
    {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            handleEvent(event);
        }
    }

    void handleEvent(XEvent& event)
    {
        switch (event.type) {
        case ButtonPress:
        case ButtonRelease:
            onButton(event.xbutton);
            break;
        case MotionNotify:
            onMotion(event.xmotion);
            break;
        case KeyPress:
        case KeyRelease:
            onKey(event.xkey);
            break;
        case EnterNotify:
            if (byXid(event.xcrossing.window))
                notePointer(event.xcrossing.x_root, event.xcrossing.y_root, event.xcrossing.time);
            break;
        case LeaveNotify:
            // Out of our windows and not held, the pointer sends no more
            // events: ask the server until it comes back.
            if (!capture_ && !moving_)
                pointerKnown_ = false;
            break;
        case Expose:
            if (X11Window* w = byXid(event.xexpose.window)) {
                w->needsPaint = true;
                w->invalid = Union(w->invalid, {event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height});
            }
            break;
        case ConfigureNotify:
            onConfigure(event.xconfigure);
            break;
        case ReparentNotify:
            if (X11Window* w = byXid(event.xreparent.window))
                w->parent = event.xreparent.parent;
            break;
        case MapNotify:
            if (X11Window* w = byXid(event.xmap.window)) {
                if (w->focusOnMap && !windowManagerRunning()) {
                    const ::Window xid = w->xid;
                    Trapped(display_, [&] { XSetInputFocus(display_, xid, RevertToParent, CurrentTime); });
                }
            }
            break;
        case ClientMessage:
            onClientMessage(event.xclient);
            break;
        case MappingNotify:
            XRefreshKeyboardMapping(&event.xmapping);
            break;
        default:
            break;
        }
    }

    void onClientMessage(const XClientMessageEvent& event)
    {
        X11Window* w = byXid(event.window);
        if (!w || event.message_type != atoms_.wmProtocols)
            return;
        const Atom protocol = static_cast<Atom>(event.data.l[0]);
        if (protocol == atoms_.wmDeleteWindow) {
            // Closed from the taskbar or the window manager: the window
            // decides, as with its own close button.
            postMessage(w->handle, WM_CLOSE, 0, 0);
        } else if (protocol == atoms_.wmTakeFocus) {
            const ::Window xid = w->xid;
            const Time time = static_cast<Time>(event.data.l[1]);
            Trapped(display_, [&] { XSetInputFocus(display_, xid, RevertToParent, time); });
        }
    }

    bool takeWake(MSG& msg)
    {
        if (!wakePending_.exchange(false))
            return false;
        drainWakePipe();
        msg = MSG{};
        msg.message = WM_NULL;
        msg.time = lastTime_;
        msg.pt = pointer_;
        return true;
    }

    void drainWakePipe()
    {
        char bytes[64];
        while (read(wakePipe_[0], bytes, sizeof bytes) > 0) {
        }
    }

    bool takePaint(MSG& msg)
    {
        for (auto& entry : windows_) {
            X11Window& w = *entry.second;
            if (w.needsPaint && w.shown && w.client) {
                msg = MSG{};
                msg.hwnd = w.handle;
                msg.message = WM_PAINT;
                msg.time = lastTime_;
                msg.pt = pointer_;
                return true;
            }
        }
        return false;
    }

    // Queued messages first, then a wake, then (unless a quit waits) paints.
    bool takeReady(MSG& msg)
    {
        readEvents();
        if (!queue_.empty()) {
            msg = queue_.front();
            queue_.pop_front();
            messagePos_ = msg.pt;
            return true;
        }
        if (takeWake(msg))
            return true;
        if (quitPending_)
            return false;
        return takePaint(msg);
    }

    void waitForInput()
    {
        XFlush(display_);
        // A round trip made while handling a message may have read events.
        if (XEventsQueued(display_, QueuedAlready) > 0 || wakePending_)
            return;
        pollfd sources[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        while (poll(sources, 2, -1) < 0) {
            if (errno != EINTR)
                throw std::runtime_error(std::string("waiting for X events: ") + std::strerror(errno));
        }
        if (sources[1].revents)
            drainWakePipe();
    }

    Display* display_ = nullptr;
    std::string displayName_;
    int screen_ = 0;
    ::Window root_ = 0;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    bool shmAvailable_ = false;
    int ppi_ = 96;

    std::map<HWND, std::unique_ptr<X11Window>> windows_;  // creation order
    std::map<::Window, X11Window*> byXid_;
    std::uintptr_t nextHandle_ = 0x1000;
    std::map<CursorShape, ::Cursor> cursors_;
    std::map<CursorShape, bool> cursorFromTheme_;
    LRESULT scratchResult_ = 0;

    std::deque<MSG> queue_;
    bool quitPending_ = false;
    int quitCode_ = 0;
    std::atomic<bool> wakePending_{false};
    int wakePipe_[2] = {-1, -1};

    HWND capture_ = nullptr;
    bool explicitGrab_ = false;  // the capture is a grab of ours, not a press's
    HWND pressWindow_ = nullptr; // the window of the latest press with no button held before
    bool moving_ = false;
    HWND swallowLeftRelease_ = nullptr;
    POINT pointer_{0, 0};
    bool pointerKnown_ = false;
    POINT messagePos_{0, 0};  // where the pointer was for the last message taken
    DWORD lastTime_ = 0;
};

X11Platform& X11Platform::instance()
{
    // Never destroyed: the application object, a static of the framework,
    // destroys its forms and their windows at exit, after this would have
    // gone. The process's end closes the connection.
    static X11Platform* backend = new X11Platform;
    return *backend;
}

}  // namespace

Platform& defaultPlatform()
{
    return X11Platform::instance();
}

namespace x11 {

bool Connect(std::string& error)
{
    try {
        X11Platform::instance();
        return true;
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

std::string DisplayName()
{
    return DisplayNameToTry();
}

int PixelsPerInchFrom(const char* resources)
{
    if (!resources)
        return 96;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (!database)
        return 96;
    char* type = nullptr;
    XrmValue value{};
    int ppi = 96;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        const std::string text(value.addr, value.size && value.addr[value.size - 1] == '\0' ? value.size - 1 : value.size);
        char* end = nullptr;
        const double dpi = std::strtod(text.c_str(), &end);
        if (end != text.c_str() && dpi > 0 && dpi < 10000) {
            ppi = static_cast<int>(std::lround(dpi));
        } else {
            std::fprintf(stderr, "%s: Xft.dpi \"%s\" is not a resolution; using 96\n", ProgramName().c_str(),
                         text.c_str());
        }
    }
    XrmDestroyDatabase(database);
    return ppi;
}

_XDisplay* Connection()
{
    return X11Platform::instance().display();
}

unsigned long WindowId(HWND window)
{
    return X11Platform::instance().windowId(window);
}

bool UsesSharedMemory()
{
    return X11Platform::instance().usesSharedMemory();
}

bool CursorFromTheme(CursorShape shape)
{
    return X11Platform::instance().cursorFromTheme(shape);
}

}  // namespace x11
}  // namespace platform
