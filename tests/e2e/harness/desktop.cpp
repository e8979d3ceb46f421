#include "harness/desktop.h"

#include "harness/process.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xinerama.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace {

int lastXError = 0;

int recordXError(Display*, XErrorEvent* event)
{
    lastXError = event->error_code;
    return 0;
}

std::optional<std::string> stringProperty(Display* display, Window window, Atom property, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format, &count,
                                    &remaining, &data);
    std::optional<std::string> result;
    if (status == Success && data && actualType == type && format == 8) {
        result = std::string(reinterpret_cast<const char*>(data), count);
    }
    if (data) {
        XFree(data);
    }
    return result;
}

std::optional<long> cardinalProperty(Display* display, Window window, Atom property)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &actualType, &format,
                                    &count, &remaining, &data);
    std::optional<long> result;
    if (status == Success && data && actualType == XA_CARDINAL && format == 32 && count == 1) {
        // Xlib hands 32-bit items back as longs.
        result = *reinterpret_cast<long*>(data);
    }
    if (data) {
        XFree(data);
    }
    return result;
}

bool hasProperty(Display* display, Window window, Atom property)
{
    int count = 0;
    Atom* atoms = XListProperties(display, window, &count);
    bool found = false;
    for (int i = 0; i < count; ++i) {
        found = found || atoms[i] == property;
    }
    if (atoms) {
        XFree(atoms);
    }
    return found;
}

// The window a window manager's frame wraps: the first descendant carrying
// WM_STATE. Without a window manager nothing carries it.
Window findClient(Display* display, Window window, Atom wmState, int depth)
{
    if (hasProperty(display, window, wmState)) {
        return window;
    }
    if (depth == 0) {
        return None;
    }
    Window rootReturn = None;
    Window parentReturn = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &rootReturn, &parentReturn, &children, &count)) {
        return None;
    }
    Window found = None;
    for (unsigned i = 0; i < count && found == None; ++i) {
        found = findClient(display, children[i], wmState, depth - 1);
    }
    if (children) {
        XFree(children);
    }
    return found;
}

int shiftOf(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int bitsOf(unsigned long mask)
{
    mask >>= shiftOf(mask);
    int bits = 0;
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
    return bits;
}

// An 8-bit channel value from a pixel's field under `mask`.
std::uint32_t channelFromPixel(unsigned long pixel, unsigned long mask)
{
    int bits = bitsOf(mask);
    if (bits == 0) {
        return 0;
    }
    unsigned long value = (pixel & mask) >> shiftOf(mask);
    unsigned long maximum = (1ul << bits) - 1;
    return static_cast<std::uint32_t>((value * 255 + maximum / 2) / maximum);
}

unsigned long channelToPixel(std::uint32_t value, unsigned long mask)
{
    int bits = bitsOf(mask);
    unsigned long maximum = (1ul << bits) - 1;
    return (((value & 0xFF) * maximum + 127) / 255) << shiftOf(mask);
}

void checkButton(int button)
{
    if (button < 1 || button > 5) {
        throw std::invalid_argument("pointer button must be 1..5, got " + std::to_string(button));
    }
}

} // namespace

void prepareXlib()
{
    static bool prepared = false;
    if (!prepared) {
        XInitThreads();
        XSetErrorHandler(recordXError);
        prepared = true;
    }
}

int takeLastXError()
{
    int code = lastXError;
    lastXError = 0;
    return code;
}

std::string toString(const TopLevelWindow& window)
{
    std::ostringstream text;
    text << "0x" << std::hex << window.id << std::dec << " " << toString(window.bounds) << " '" << window.title
         << "'";
    if (!window.className.empty()) {
        text << " class '" << window.className << "'";
    }
    if (window.pid) {
        text << " pid " << *window.pid;
    }
    text << (window.viewable ? " viewable" : " unmapped");
    if (window.overrideRedirect) {
        text << " override-redirect";
    }
    return text.str();
}

WindowPredicate titled(const std::string& title)
{
    return [title](const TopLevelWindow& window) { return window.title == title; };
}

WindowPredicate ownedByPid(int pid)
{
    return [pid](const TopLevelWindow& window) { return window.pid && *window.pid == pid; };
}

WindowPredicate withId(WindowId id)
{
    return [id](const TopLevelWindow& window) { return window.id == id; };
}

void askToClose(::Display* display, WindowId window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

Desktop::Desktop(const std::string& displayName)
    : displayName_(displayName)
{
    prepareXlib();
    display_ = XOpenDisplay(displayName.c_str());
    if (!display_) {
        throw std::runtime_error("cannot connect to X display '" + displayName + "'");
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(display_);
        throw std::runtime_error("X display '" + displayName + "' lacks the XTEST extension");
    }
    screen_ = DefaultScreen(display_);
    root_ = RootWindow(display_, screen_);
    width_ = DisplayWidth(display_, screen_);
    height_ = DisplayHeight(display_, screen_);
    if (XineramaQueryExtension(display_, &eventBase, &errorBase) && XineramaIsActive(display_)) {
        int count = 0;
        XineramaScreenInfo* heads = XineramaQueryScreens(display_, &count);
        for (int i = 0; i < count && count > 1; ++i) {
            heads_.push_back({heads[i].x_org, heads[i].y_org, heads[i].width, heads[i].height});
        }
        if (heads) {
            XFree(heads);
        }
    }
}

Desktop::~Desktop()
{
    if (display_) {
        XCloseDisplay(display_);
    }
}

void Desktop::sync() const
{
    XSync(display_, False);
}

WindowId Desktop::parentOf(WindowId id) const
{
    Window rootReturn = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, id, &rootReturn, &parent, &children, &count)) {
        takeLastXError();
        return 0;
    }
    if (children) {
        XFree(children);
    }
    return parent;
}

std::optional<TopLevelWindow> Desktop::describeTopLevel(WindowId id) const
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, id, &attributes)) {
        takeLastXError();
        return std::nullopt;
    }
    TopLevelWindow info;
    info.id = id;
    info.viewable = attributes.map_state == IsViewable;
    info.overrideRedirect = attributes.override_redirect;
    int absoluteX = 0;
    int absoluteY = 0;
    Window child = None;
    if (!XTranslateCoordinates(display_, id, root_, 0, 0, &absoluteX, &absoluteY, &child)) {
        takeLastXError();
        return std::nullopt;
    }
    info.bounds = {absoluteX, absoluteY, attributes.width, attributes.height};

    Atom wmState = XInternAtom(display_, "WM_STATE", False);
    Window client = findClient(display_, id, wmState, 2);
    info.client = client != None ? client : id;
    Atom netWmName = XInternAtom(display_, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    if (auto name = stringProperty(display_, info.client, netWmName, utf8)) {
        info.title = *name;
    } else if (auto legacyName = stringProperty(display_, info.client, XA_WM_NAME, XA_STRING)) {
        info.title = *legacyName;
    }
    XClassHint hint{};
    if (XGetClassHint(display_, info.client, &hint)) {
        if (hint.res_class) {
            info.className = hint.res_class;
            XFree(hint.res_class);
        }
        if (hint.res_name) {
            XFree(hint.res_name);
        }
    }
    if (auto pid = cardinalProperty(display_, info.client, XInternAtom(display_, "_NET_WM_PID", False))) {
        info.pid = static_cast<int>(*pid);
    }
    // A window destroyed half-way through reads as gone.
    XSync(display_, False);
    if (takeLastXError() != 0) {
        return std::nullopt;
    }
    return info;
}

std::vector<TopLevelWindow> Desktop::topLevelWindows(bool includeUnmapped) const
{
    Window rootReturn = None;
    Window parentReturn = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, root_, &rootReturn, &parentReturn, &children, &count)) {
        throw std::runtime_error("XQueryTree on the root of '" + displayName_ + "' failed");
    }
    std::vector<WindowId> ids(children, children + count);
    if (children) {
        XFree(children);
    }
    std::vector<TopLevelWindow> windows;
    for (WindowId id : ids) {
        auto info = describeTopLevel(id);
        // A window manager may have put the window into a frame since the
        // listing, and shown it there: then it is the frame's client, not
        // a top-level window of its own.
        if (info && (includeUnmapped || info->viewable) && parentOf(id) == root_) {
            windows.push_back(*info);
        }
    }
    return windows;
}

std::optional<TopLevelWindow> Desktop::findWindow(const WindowPredicate& predicate) const
{
    for (const TopLevelWindow& window : topLevelWindows()) {
        if (predicate(window)) {
            return window;
        }
    }
    return std::nullopt;
}

std::optional<TopLevelWindow> Desktop::waitForWindow(const WindowPredicate& predicate,
                                                     std::chrono::milliseconds timeout) const
{
    std::optional<TopLevelWindow> found;
    waitUntil([&] { return (found = findWindow(predicate)).has_value(); }, timeout);
    return found;
}

TopLevelWindow Desktop::requireWindow(const WindowPredicate& predicate, std::chrono::milliseconds timeout,
                                      const std::string& what) const
{
    if (auto found = waitForWindow(predicate, timeout)) {
        return *found;
    }
    throw std::runtime_error("no window " + what + " appeared within " + std::to_string(timeout.count()) +
                             " ms; top-level windows:\n" + describeWindows());
}

bool Desktop::waitForNoWindow(const WindowPredicate& predicate, std::chrono::milliseconds timeout) const
{
    return waitUntil([&] { return !findWindow(predicate); }, timeout);
}

std::optional<TopLevelWindow> Desktop::window(WindowId id) const
{
    return describeTopLevel(id);
}

std::optional<Rect> Desktop::geometry(WindowId id) const
{
    if (auto info = describeTopLevel(id)) {
        return info->bounds;
    }
    return std::nullopt;
}

Rect Desktop::waitForStillBounds(WindowId id, std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<Rect> last = geometry(id);
    auto stillSince = std::chrono::steady_clock::now();
    for (;;) {
        if (!last) {
            throw std::runtime_error("the window " + std::to_string(id) + " vanished while its bounds were read");
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - stillSince >= quiet) {
            return *last;
        }
        if (now >= deadline) {
            throw std::runtime_error("the bounds of window " + std::to_string(id) + " were still changing after " +
                                     std::to_string(timeout.count()) + " ms, last " + toString(*last));
        }
        pause(std::chrono::milliseconds(20));
        std::optional<Rect> current = geometry(id);
        if (current != last) {
            last = current;
            stillSince = std::chrono::steady_clock::now();
        }
    }
}

std::string Desktop::describeWindows() const
{
    std::string text;
    for (const TopLevelWindow& window : topLevelWindows(true)) {
        text += "  " + toString(window) + "\n";
    }
    return text.empty() ? "  (none)\n" : text;
}

WindowId Desktop::activeWindow() const
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    Atom property = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    int status = XGetWindowProperty(display_, root_, property, 0, 1, False, XA_WINDOW, &actualType, &format, &count,
                                    &remaining, &data);
    WindowId active = 0;
    if (status == Success && data && actualType == XA_WINDOW && format == 32 && count == 1) {
        active = *reinterpret_cast<unsigned long*>(data);  // 32-bit items come back as longs
    }
    if (data) {
        XFree(data);
    }
    return active;
}

std::optional<int> Desktop::wmState(WindowId client) const
{
    Atom wmStateAtom = XInternAtom(display_, "WM_STATE", False);
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display_, client, wmStateAtom, 0, 2, False, wmStateAtom, &actualType, &format,
                                    &count, &remaining, &data);
    std::optional<int> state;
    if (status == Success && data && actualType == wmStateAtom && format == 32 && count >= 1) {
        state = static_cast<int>(*reinterpret_cast<long*>(data));
    }
    if (data) {
        XFree(data);
    }
    takeLastXError();  // a window that has gone simply has no state
    return state;
}

Image Desktop::grabScreen() const
{
    return grab({0, 0, width_, height_});
}

Image Desktop::grab(const Rect& area) const
{
    if (area.width <= 0 || area.height <= 0 || area.x < 0 || area.y < 0 || area.right() > width_ ||
        area.bottom() > height_) {
        throw std::out_of_range("grab area " + toString(area) + " is empty or leaves the " +
                                std::to_string(width_) + "x" + std::to_string(height_) + " screen");
    }
    XImage* image = XGetImage(display_, root_, area.x, area.y, static_cast<unsigned>(area.width),
                              static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (!image) {
        takeLastXError();
        throw std::runtime_error("XGetImage of the root at " + toString(area) + " failed");
    }
    Image result(area.width, area.height);
    bool plain = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
                 image->green_mask == 0x00FF00 && image->blue_mask == 0x0000FF;
    for (int y = 0; y < area.height; ++y) {
        std::uint32_t* out = result.pixels.data() + static_cast<std::size_t>(y) * area.width;
        if (plain) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
            for (int x = 0; x < area.width; ++x) {
                out[x] = row[x] & 0xFFFFFFu;
            }
        } else {
            for (int x = 0; x < area.width; ++x) {
                unsigned long p = XGetPixel(image, x, y);
                out[x] = (channelFromPixel(p, image->red_mask) << 16) |
                         (channelFromPixel(p, image->green_mask) << 8) | channelFromPixel(p, image->blue_mask);
            }
        }
    }
    XDestroyImage(image);
    return result;
}

std::uint32_t Desktop::pixel(int x, int y) const
{
    return grab({x, y, 1, 1}).pixels[0];
}

void Desktop::setRootBackground(std::uint32_t rgb)
{
    Visual* visual = DefaultVisual(display_, screen_);
    unsigned long pixelValue = channelToPixel(rgb >> 16, visual->red_mask) |
                               channelToPixel(rgb >> 8, visual->green_mask) | channelToPixel(rgb, visual->blue_mask);
    XSetWindowBackground(display_, root_, pixelValue);
    XClearWindow(display_, root_);
    XSync(display_, False);
}

void Desktop::publishRootPixmap(std::uint32_t rgb)
{
    Visual* visual = DefaultVisual(display_, screen_);
    unsigned long pixelValue = channelToPixel(rgb >> 16, visual->red_mask) |
                               channelToPixel(rgb >> 8, visual->green_mask) | channelToPixel(rgb, visual->blue_mask);
    Pixmap tile = XCreatePixmap(display_, root_, 1, 1, static_cast<unsigned>(DefaultDepth(display_, screen_)));
    GC gc = XCreateGC(display_, tile, 0, nullptr);
    XSetForeground(display_, gc, pixelValue);
    XFillRectangle(display_, tile, gc, 0, 0, 1, 1);
    XFreeGC(display_, gc);
    for (const char* name : {"_XROOTPMAP_ID", "_XSETROOT_ID"}) {
        XChangeProperty(display_, root_, XInternAtom(display_, name, False), XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&tile), 1);
    }
    XSync(display_, False);
}

void Desktop::setResources(const std::string& text)
{
    if (text.empty()) {
        XDeleteProperty(display_, root_, XA_RESOURCE_MANAGER);
    } else {
        XChangeProperty(display_, root_, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    }
    XSync(display_, False);
}

bool Desktop::settle(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) const
{
    // Grabs often, so a change that flips back between two grabs far apart
    // is not mistaken for stillness.
    const auto interval = std::chrono::milliseconds(20);
    auto now = std::chrono::steady_clock::now();
    auto deadline = now + timeout;
    auto stillSince = now;
    Image previous = grabScreen();
    for (;;) {
        pause(std::min(interval, quiet));
        Image current = grabScreen();
        now = std::chrono::steady_clock::now();
        if (current.pixels != previous.pixels) {
            stillSince = now;
            previous = std::move(current);
        } else if (now - stillSince >= quiet) {
            return true;
        }
        if (now >= deadline) {
            return false;
        }
    }
}

// A window manager's click-to-focus grab can freeze the pointer for a while
// (until it lets the press through), and the server then holds every event
// sent meanwhile. Each step waits until the server has actually processed
// its event, so the next one happens where a person's would: after it. A
// pointer still frozen after the wait is left to the test to notice.
void Desktop::waitForPointer(const std::function<bool(int x, int y, unsigned buttons)>& processed) const
{
    waitUntil(
        [&] {
            Window root = None;
            Window child = None;
            int rootX = 0;
            int rootY = 0;
            int windowX = 0;
            int windowY = 0;
            unsigned mask = 0;
            XQueryPointer(display_, root_, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask);
            return processed(rootX, rootY, mask);
        },
        std::chrono::seconds(2), std::chrono::milliseconds(1));
}

void Desktop::moveTo(int x, int y)
{
    const int wantedX = std::clamp(x, 0, width_ - 1);
    const int wantedY = std::clamp(y, 0, height_ - 1);
    auto headAt = [this](int px, int py) {
        for (std::size_t i = 0; i < heads_.size(); ++i) {
            if (heads_[i].contains(px, py)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    const Point now = heads_.empty() ? Point{wantedX, wantedY} : pointer();
    if (headAt(now.x, now.y) != headAt(wantedX, wantedY)) {
        XWarpPointer(display_, None, root_, 0, 0, 0, 0, wantedX, wantedY);
    } else {
        XTestFakeMotionEvent(display_, screen_, x, y, CurrentTime);
    }
    XSync(display_, False);
    waitForPointer([&](int px, int py, unsigned) { return px == wantedX && py == wantedY; });
}

namespace {
unsigned buttonMask(int button)
{
    return Button1Mask << (button - 1);
}
} // namespace

void Desktop::press(int button)
{
    checkButton(button);
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), True, CurrentTime);
    XSync(display_, False);
    if (button <= 3)  // the wheel's "buttons" come up at once
        waitForPointer([&](int, int, unsigned held) { return (held & buttonMask(button)) != 0; });
}

void Desktop::release(int button)
{
    checkButton(button);
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), False, CurrentTime);
    XSync(display_, False);
    waitForPointer([&](int, int, unsigned held) { return (held & buttonMask(button)) == 0; });
}

void Desktop::click(int x, int y, int button)
{
    moveTo(x, y);
    press(button);
    release(button);
}

void Desktop::drag(Point from, Point to, int steps, std::chrono::milliseconds stepDelay, int button)
{
    if (steps < 1) {
        throw std::invalid_argument("drag needs at least one step, got " + std::to_string(steps));
    }
    moveTo(from);
    press(button);
    for (int i = 1; i <= steps; ++i) {
        int x = from.x + (to.x - from.x) * i / steps;
        int y = from.y + (to.y - from.y) * i / steps;
        moveTo(x, y);
        pause(stepDelay);
    }
    release(button);
}

Point Desktop::pointer() const
{
    Window rootReturn = None;
    Window childReturn = None;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display_, root_, &rootReturn, &childReturn, &rootX, &rootY, &windowX, &windowY, &mask)) {
        throw std::runtime_error("the pointer is not on the screen of '" + displayName_ + "'");
    }
    return {rootX, rootY};
}

std::string Desktop::cursorName() const
{
    int eventBase = 0;
    int errorBase = 0;
    if (!XFixesQueryExtension(display_, &eventBase, &errorBase)) {
        throw std::runtime_error("the X server of '" + displayName_ + "' has no XFixes, which tells the cursor");
    }
    XFixesCursorImage* cursor = XFixesGetCursorImage(display_);
    if (!cursor) {
        throw std::runtime_error("the X server of '" + displayName_ + "' did not say which cursor it shows");
    }
    std::string name = cursor->name ? cursor->name : "";
    XFree(cursor);
    return name;
}

unsigned Desktop::keycodeFor(const std::string& keysymName) const
{
    KeySym keysym = XStringToKeysym(keysymName.c_str());
    if (keysym == NoSymbol) {
        throw std::invalid_argument("unknown keysym name '" + keysymName + "'");
    }
    KeyCode code = XKeysymToKeycode(display_, keysym);
    if (code == 0) {
        throw std::invalid_argument("keysym '" + keysymName + "' has no key on this keyboard map");
    }
    return code;
}

void Desktop::keyDown(const std::string& keysymName)
{
    XTestFakeKeyEvent(display_, keycodeFor(keysymName), True, CurrentTime);
    XSync(display_, False);
}

void Desktop::keyUp(const std::string& keysymName)
{
    XTestFakeKeyEvent(display_, keycodeFor(keysymName), False, CurrentTime);
    XSync(display_, False);
}

void Desktop::tapKey(const std::string& keysymName)
{
    keyDown(keysymName);
    keyUp(keysymName);
}

} // namespace e2e
