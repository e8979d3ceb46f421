// The contract tests on the Wayland backend, under weston 10 on its X11
// backend inside a private Xvfb (weston_window_system.h). Input goes through
// XTest into weston's X window, the eyes are XGetImage of it, and what the
// window system has (where a window is, who has the keyboard, the minimum a
// window published) is read from weston's scene graph and protocol dump.
//
// The contract's screen is the backend's: each window has the virtual
// origin the program gave it (wayland_backend.h), while weston places a new
// window where it likes. Once a window shows its first frame the driver
// drags it, as a person would with the Super key held, to where its origin
// says on weston's output, so that windows stand beside each other as the
// tests put them; from then on a screen point maps to weston's output
// through the window it lies on (its place on the output less its origin),
// and while a button is held, through the window that took the press,
// which keeps the pointer.
#include "driver.h"
#include "protocol_dump.h"
#include "weston_window_system.h"

#include "harness/desktop.h"
#include "harness/xserver.h"
#include "platform/wayland/wayland_platform.h"

#include <wayland-client.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace contract {
namespace {

constexpr int kOutputWidth = 1024;
constexpr int kOutputHeight = 768;
// Nothing the tests present has this colour.
constexpr std::uint32_t kBackground = 0xFF00FF;
// The backend's app id, which tells its client in weston's dump.
constexpr const char* kAppId = "peekaboo";
// How long weston may take to hand on what it was given.
constexpr long long kDeliveryMs = 3000;

// The cases that cannot hold on Wayland under weston 10, and why.
const std::map<std::string, std::string> kCannotHold = {
    {"Contract.activateWindow_gives_the_window_the_keyboard_and_the_keys_go_to_it",
     "weston 10 offers no activation protocol (xdg_activation_v1), and no Wayland client can give itself the "
     "keyboard without one: weston gives it to the window mapped or clicked last"},
    {"Contract.a_close_asked_for_by_the_window_system_is_queued_for_that_window",
     "nothing outside a client can make weston 10 send xdg_toplevel.close: its desktop shell has no close "
     "binding (mod+K kills the client's process)"},
};

class WaylandDriver;

// The backend as the tests get it: every call goes on to it unchanged; the
// driver hears which windows are shown, what they present and when they go.
class WatchedBackend final : public platform::Platform {
public:
    WatchedBackend(platform::Platform& backend, WaylandDriver& driver) : backend_(backend), driver_(driver) {}

    platform::Bounds primaryScreen() override { return backend_.primaryScreen(); }
    int pixelsPerInch() override { return backend_.pixelsPerInch(); }
    HWND createApplicationWindow(const std::string& title, platform::WindowClient* client) override
    {
        return backend_.createApplicationWindow(title, client);
    }
    void setApplicationTitle(HWND appWindow, const std::string& title) override
    {
        backend_.setApplicationTitle(appWindow, title);
    }
    HWND createWindow(const platform::Bounds& bounds, HWND owner, std::uint32_t colorKey,
                      platform::WindowClient* client) override;
    void destroyWindow(HWND window) override;
    void showWindow(HWND window, platform::ShowMode mode) override;
    bool windowShown(HWND window) override { return backend_.windowShown(window); }
    void activateWindow(HWND window) override { backend_.activateWindow(window); }
    void setWindowBounds(HWND window, const platform::Bounds& bounds) override
    {
        backend_.setWindowBounds(window, bounds);
    }
    platform::Bounds windowBounds(HWND window) override { return backend_.windowBounds(window); }
    void setMinimumSize(HWND window, platform::Size minimum) override { backend_.setMinimumSize(window, minimum); }
    void present(HWND window, const platform::Pixels& frame, const std::vector<platform::Rect>& changed) override;
    void showLastFrame(HWND window) override { backend_.showLastFrame(window); }
    void setCursorShape(HWND window, platform::CursorShape shape) override { backend_.setCursorShape(window, shape); }
    void capturePointer(HWND window) override { backend_.capturePointer(window); }
    void releasePointer() override { backend_.releasePointer(); }
    POINT cursorPos() override { return backend_.cursorPos(); }
    void beginMove(HWND window, POINT from) override { backend_.beginMove(window, from); }
    platform::MessageQueue* nativeQueue() override { return backend_.nativeQueue(); }
    void attach(platform::EventSink* sink) override { backend_.attach(sink); }
    platform::WindowClient* clientOf(HWND window) override { return backend_.clientOf(window); }
    void pollEvents() override { backend_.pollEvents(); }
    void waitEvents() override { backend_.waitEvents(); }
    void wake() override { backend_.wake(); }
    bool messageBox(HWND owner, const std::string& text, const std::string& caption) override
    {
        return backend_.messageBox(owner, text, caption);
    }

private:
    platform::Platform& backend_;
    WaylandDriver& driver_;
};

platform::Platform& ConnectedBackend(const WestonWindowSystem& weston)
{
    setenv("WAYLAND_DISPLAY", weston.socketName().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", weston.runtimeFolder().c_str(), 1);
    // The see-through cursors are the default theme there.
    setenv("XCURSOR_PATH", weston.cursorPath().c_str(), 1);
    unsetenv("XCURSOR_THEME");
    std::string error;
    if (!platform::wayland::Connect(error))
        throw std::runtime_error(error);
    return platform::wayland::Backend();
}

e2e::Point operator+(e2e::Point a, e2e::Point b)
{
    return {a.x + b.x, a.y + b.y};
}

class WaylandDriver : public Driver {
public:
    WaylandDriver()
        : server_(1280, 1024),
          desktop_(server_.displayName()),
          dragDesktop_(server_.displayName()),
          weston_(desktop_, server_.displayName(), kOutputWidth, kOutputHeight, kBackground),
          dump_(weston_.protocolDumpPath(), false),
          backend_(ConnectedBackend(weston_)),
          watched_(backend_, *this)
    {
        queue_ = wl_display_create_queue(platform::wayland::Connection());
        std::printf("[ contract ] wayland under weston 10 on a %dx%d output, scale %d\n", kOutputWidth, kOutputHeight,
                    platform::wayland::Scale());
    }

    platform::Platform& platform() override { return watched_; }
    std::string name() const override { return "wayland under weston"; }

    std::string whyNot(const std::string& test) const override
    {
        const auto found = kCannotHold.find(test);
        return found == kCannotHold.end() ? std::string() : found->second;
    }
    bool programPlacesWindows() const override { return false; }
    bool pointerSeenEverywhere() const override { return false; }

    void settle() override
    {
        syncBackend();
        readDump();
        views_.reset();
        // An owner takes the windows it owns with it.
        for (auto gone = windows_.begin(); gone != windows_.end();)
            gone = backend_.clientOf(gone->first) ? std::next(gone) : windows_.erase(gone);
        for (auto& entry : windows_) {
            Watched& w = entry.second;
            if (w.surface && !w.arranged && w.presented && states_.showsBuffer(client_, w.surface) &&
                !states_.configurePending(client_, w.surface))
                arrange(entry.first, w);
        }
    }

    void movePointer(Point to) override
    {
        const e2e::Point target = onScreen(toOutput(to, true));
        lastPoint_ = to;
        if (target == desktop_.pointer())
            return;
        readDump();
        const std::uint64_t before = states_.pointerEvents();
        desktop_.moveTo(target);
        views_.reset();
        awaitPointerEvent(before, "the move to " + e2e::toString(target));
    }

    void pressButton(int button) override
    {
        if (!held_)
            pressedOn_ = windowAt(lastPoint_);
        readDump();
        const std::uint64_t before = states_.pointerEvents();
        desktop_.press(button);
        held_ |= 1u << button;
        awaitPointerEvent(before, "the press of button " + std::to_string(button));
    }

    void releaseButton(int button) override
    {
        readDump();
        const std::uint64_t before = states_.pointerEvents();
        desktop_.release(button);
        held_ &= ~(1u << button);
        views_.reset();
        awaitPointerEvent(before, "the release of button " + std::to_string(button));
    }

    std::uint32_t screenPixel(Point at) override
    {
        const e2e::Point onOutput = toOutput(at, false);
        if (!e2e::Rect{0, 0, kOutputWidth, kOutputHeight}.contains(onOutput))
            throw std::out_of_range("screen point " + std::to_string(at.x) + "," + std::to_string(at.y) +
                                    " is off weston's output");
        const e2e::Point p = onScreen(onOutput);
        return desktop_.pixel(p.x, p.y);
    }

    // A click there, and whether weston gave its buttons to the window.
    std::optional<bool> takesClicksAt(HWND window, Point at) override
    {
        const unsigned surface = watched(window).surface;
        if (held_)
            throw std::logic_error("takesClicksAt with a button held");
        movePointer(at);
        readDump();
        const int before = states_.buttonsOn(client_, surface);
        pressButton(1);
        releaseButton(1);
        return states_.buttonsOn(client_, surface) > before;
    }

    // Where the window is on weston's output, and its size as committed:
    // no Wayland client can know where its window is, so the place has
    // nothing to do with the bounds the backend keeps.
    platform::Bounds actualBounds(HWND window) override
    {
        const e2e::Rect r = viewOf(window).bounds;
        return {r.x, r.y, r.width, r.height};
    }

    // Nothing outside a Wayland client can move its window so that the
    // client learns it; the window system can resize it: the bottom-right
    // corner dragged (Super and the right button) to the new size.
    void moveFromOutside(HWND window, const platform::Bounds& bounds) override
    {
        const Watched& w = watched(window);
        const e2e::Rect r = viewOf(window).bounds;
        // weston resizes from the edges of the third the press is in.
        const e2e::Point grip = solidPoint(w, {r.width * 3 / 4, r.height * 3 / 4, r.width / 4, r.height / 4});
        const e2e::Point from = onScreen({r.x + grip.x, r.y + grip.y});
        const e2e::Point to = from + e2e::Point{bounds.width - r.width, bounds.height - r.height};
        dragWithSuper(from, to, e2e::kRightButton);
    }

    void dragDuringMove(Point to) override
    {
        if (!(held_ & 2u) || !pressedOn_)
            throw std::logic_error("dragDuringMove needs the left button pressed on a window");
        const e2e::Point target = onScreen(toOutput(to, true));
        auto dump = std::make_shared<ProtocolDump>(weston_.protocolDumpPath(), true);
        const std::string client = client_;
        drag_ = std::make_unique<Background>([this, dump, client, target] {
            // Once the program has asked weston to move the window.
            const long long deadline = nowMs() + kDeliveryMs;
            for (bool asked = false; !asked && nowMs() < deadline;) {
                for (const ProtocolMessage& m : dump->readNew())
                    asked |= m.client == client && m.request && m.interface == "xdg_toplevel" && m.name == "move";
                if (!asked)
                    pause(5);
            }
            const e2e::Point from = dragDesktop_.pointer();
            for (int step = 1; step <= 8; ++step) {
                dragDesktop_.moveTo(from.x + (target.x - from.x) * step / 8, from.y + (target.y - from.y) * step / 8);
                pause(30);
            }
            dragDesktop_.release(1);
        });
    }

    void endDrag() override
    {
        drag_.reset();
        held_ &= ~2u;
        views_.reset();
    }

    void pressKey(Key key) override { typeKey(key, true); }
    void releaseKey(Key key) override { typeKey(key, false); }

    bool hasKeyboardFocus(HWND window) override
    {
        syncBackend();
        readDump();
        const unsigned surface = watched(window).surface;
        return surface && states_.keyboardFocus(client_) == surface;
    }

    void closeFromOutside(HWND) override
    {
        throw std::logic_error("weston 10 has no way to ask a window to close from outside");
    }

    bool activateFromOutside(HWND, std::string& why) override
    {
        why = "the Wayland backend gives the application window no surface: nothing of it reaches the "
              "compositor to be activated, as platform.h allows";
        return false;
    }

    // The minimum the window's toplevel committed last, as weston's dump
    // has it.
    std::optional<platform::Size> publishedMinimum(HWND window) override
    {
        syncBackend();
        readDump();
        const std::optional<MinimumSize> minimum = states_.committedMinimum(client_, watched(window).surface);
        if (!minimum)
            return std::nullopt;
        const int scale = platform::wayland::Scale();
        return platform::Size{minimum->width * scale, minimum->height * scale};
    }

    // --- what the watched backend tells ------------------------------------

    void created(HWND window, std::uint32_t colorKey) { windows_[window].colorKey = colorKey; }

    void destroyed(HWND window)
    {
        windows_.erase(window);
        if (pressedOn_ != window)
            return;
        pressedOn_ = nullptr;
        // A test that stopped with a button down leaves it to no window:
        // it comes up, or weston would keep the pointer for a window gone.
        for (int button = 1; button <= 3; ++button) {
            if (held_ & (1u << button))
                desktop_.release(button);
        }
        held_ = 0;
    }

    // The toplevel a showing made carries the window's surface.
    void aboutToShow() { syncAndMark(); }
    void shown(HWND window)
    {
        syncBackend();
        readDump();
        if (client_.empty())
            client_ = states_.clientWithAppId(kAppId);
        const std::vector<ClientStates::NewToplevel> made = states_.toplevelsMade(client_, mark_);
        if (!made.empty() && windows_.count(window)) {
            // A new toplevel: weston places it anew.
            windows_[window].surface = made.back().surface;
            windows_[window].arranged = false;
        }
    }

    void presented(HWND window, const platform::Pixels& frame)
    {
        auto found = windows_.find(window);
        if (found == windows_.end())
            return;
        found->second.frame = frame;
        found->second.presented = true;
    }

private:
    struct Watched {
        std::uint32_t colorKey = platform::kNoColorKey;
        unsigned surface = 0;  // its wl_surface in weston's dump, once shown
        bool arranged = false;
        bool presented = false;
        platform::Pixels frame;  // the latest presented
    };

    Watched& watched(HWND window)
    {
        auto found = windows_.find(window);
        if (found == windows_.end())
            throw std::invalid_argument("not a window of the backend under test");
        return found->second;
    }

    // weston has answered everything the backend asked so far; the events
    // that came meanwhile wait, unread by the backend, in its queue.
    void syncBackend()
    {
        if (wl_display_roundtrip_queue(platform::wayland::Connection(), queue_) < 0)
            throw std::runtime_error("lost the connection to weston");
    }

    void syncAndMark()
    {
        syncBackend();
        readDump();
        mark_ = states_.taken();
    }

    void readDump()
    {
        for (const ProtocolMessage& m : dump_.readNew())
            states_.take(m);
    }

    void awaitPointerEvent(std::uint64_t before, const std::string& what)
    {
        const long long deadline = nowMs() + kDeliveryMs;
        for (;;) {
            readDump();
            if (states_.pointerEvents() > before)
                return;
            if (nowMs() > deadline) {
                weston_.requireRunning();
                throw std::runtime_error("weston handed no client a pointer event for " + what);
            }
            pause(2);
        }
    }

    void typeKey(Key key, bool down)
    {
        const std::string name = key == Key::Enter ? "Return" : key == Key::Escape ? "Escape" : "space";
        readDump();
        const std::uint64_t before = states_.keyboardEvents();
        if (down)
            desktop_.keyDown(name);
        else
            desktop_.keyUp(name);
        const long long deadline = nowMs() + kDeliveryMs;
        for (;;) {
            readDump();
            if (states_.keyboardEvents() > before)
                return;
            if (nowMs() > deadline)
                throw std::runtime_error("weston handed no client the key " + name + (down ? " going down" : " going up"));
            pause(2);
        }
    }

    // The scene graph's toplevels, read once per step of the test.
    const std::vector<WestonView>& views()
    {
        if (!views_)
            views_ = weston_.toplevels();
        return *views_;
    }

    const WestonView* findView(HWND window)
    {
        const unsigned surface = watched(window).surface;
        for (const WestonView& view : views()) {
            if (view.pid == getpid() && view.surface == surface && surface)
                return &view;
        }
        return nullptr;
    }

    WestonView viewOf(HWND window)
    {
        if (const WestonView* view = findView(window))
            return *view;
        throw std::runtime_error("the window is not on weston's output");
    }

    // The topmost window the screen point lies on, as weston stacks them,
    // with the backend's origin and the size weston shows.
    HWND windowAt(Point p)
    {
        for (const WestonView& view : views()) {
            if (view.pid != getpid())
                continue;
            for (const auto& entry : windows_) {
                if (entry.second.surface != view.surface || !backend_.clientOf(entry.first))
                    continue;
                const platform::Bounds origin = backend_.windowBounds(entry.first);
                if (e2e::Rect{origin.left, origin.top, view.bounds.width, view.bounds.height}.contains(p.x, p.y))
                    return entry.first;
            }
        }
        return nullptr;
    }

    // The output point that shows the screen point `p`.
    e2e::Point toOutput(Point p, bool followPress)
    {
        HWND through = followPress && held_ && pressedOn_ && windows_.count(pressedOn_) ? pressedOn_ : windowAt(p);
        if (!through)
            return {p.x, p.y};
        const WestonView* view = findView(through);
        if (!view)
            return {p.x, p.y};
        const platform::Bounds origin = backend_.windowBounds(through);
        return {p.x - origin.left + view->bounds.x, p.y - origin.top + view->bounds.y};
    }

    e2e::Point onScreen(e2e::Point onOutput) const
    {
        return {weston_.output().x + onOutput.x, weston_.output().y + onOutput.y};
    }

    // A point of `area` (in the window) where the frame shows, so that the
    // pointer there is on the window, with the point to its right: the one
    // nearest the middle.
    static e2e::Point solidPoint(const Watched& w, const e2e::Rect& area)
    {
        const e2e::Point middle = area.centre();
        e2e::Point best{-1, -1};
        long long bestDistance = -1;
        for (int y = std::max(0, area.y); y < std::min(w.frame.height, area.bottom()); ++y) {
            for (int x = std::max(0, area.x); x < std::min(w.frame.width, area.right()); ++x) {
                // It and the pixel to its right, so that the pointer can
                // step between them.
                if (x + 1 >= w.frame.width)
                    continue;
                if (w.colorKey != platform::kNoColorKey &&
                    (w.frame.at(x, y) == w.colorKey || w.frame.at(x + 1, y) == w.colorKey))
                    continue;
                const long long distance = 1LL * (x - middle.x) * (x - middle.x) + 1LL * (y - middle.y) * (y - middle.y);
                if (bestDistance < 0 || distance < bestDistance) {
                    best = {x, y};
                    bestDistance = distance;
                }
            }
        }
        if (bestDistance < 0)
            throw std::runtime_error("the window shows no pixel in " + e2e::toString(area) + " to take hold of");
        return best;
    }

    // The pointer takes hold of weston's window at `from` with Super held
    // (a move with the left button, a resize with the right) and lets go
    // at `to`.
    void dragWithSuper(e2e::Point from, e2e::Point to, int button)
    {
        if (from != desktop_.pointer()) {
            readDump();
            const std::uint64_t before = states_.pointerEvents();
            desktop_.moveTo(from);
            awaitPointerEvent(before, "the move to " + e2e::toString(from));
        }
        desktop_.keyDown("Super_L");
        desktop_.press(button);
        for (int step = 1; step <= 6; ++step)
            desktop_.moveTo(from.x + (to.x - from.x) * step / 6, from.y + (to.y - from.y) * step / 6);
        desktop_.release(button);
        desktop_.keyUp("Super_L");
        views_.reset();
    }

    // Drags the window to where its origin says on weston's output.
    void arrange(HWND window, Watched& w)
    {
        w.arranged = true;
        const WestonView* view = findView(window);
        if (!view)
            return;  // not mapped after all: it stays where weston puts it
        const e2e::Point placed{view->bounds.x, view->bounds.y};
        const e2e::Point grip = solidPoint(w, {0, 0, view->bounds.width, view->bounds.height});
        // weston finds a new window under the pointer only once it has
        // drawn it: the pointer goes back and forth on it until weston
        // gives it to the window.
        const long long deadline = nowMs() + kDeliveryMs;
        for (int step = 0; states_.pointerFocus(client_) != w.surface; ++step) {
            if (nowMs() > deadline)
                throw std::runtime_error("weston never gave the pointer to the new window at " + e2e::toString(placed));
            const e2e::Point at = onScreen(placed + grip + e2e::Point{step % 2, 0});
            readDump();
            const std::uint64_t before = states_.pointerEvents();
            desktop_.moveTo(at);
            awaitPointerEvent(before, "the move to " + e2e::toString(at));
        }
        const platform::Bounds origin = backend_.windowBounds(window);
        const e2e::Rect wanted{origin.left, origin.top, view->bounds.width, view->bounds.height};
        if (wanted.x == placed.x && wanted.y == placed.y)
            return;
        if (wanted.x < 0 || wanted.y < 0 || wanted.right() > kOutputWidth || wanted.bottom() > kOutputHeight)
            return;  // it would leave the output: it stays where weston put it
        dragWithSuper(onScreen(placed + grip), onScreen(e2e::Point{wanted.x, wanted.y} + grip), e2e::kLeftButton);
        const bool there = e2e::waitUntil(
            [&] {
                views_.reset();
                const WestonView* now = findView(window);
                return now && now->bounds.x == wanted.x && now->bounds.y == wanted.y;
            },
            std::chrono::milliseconds(kDeliveryMs), std::chrono::milliseconds(5));
        if (!there) {
            const WestonView* now = findView(window);
            throw std::runtime_error("weston did not move the window to " + e2e::toString(wanted) + "; it is at " +
                                     (now ? e2e::toString(now->bounds) : std::string("no place")));
        }
    }

    e2e::XServer server_;
    e2e::Desktop desktop_;
    // Used by the drag's thread only.
    e2e::Desktop dragDesktop_;
    WestonWindowSystem weston_;
    ProtocolDump dump_;
    ClientStates states_;
    platform::Platform& backend_;
    WatchedBackend watched_;
    wl_event_queue* queue_ = nullptr;
    std::string client_;  // weston's name for the backend's connection
    std::uint64_t mark_ = 0;
    std::map<HWND, Watched> windows_;
    std::optional<std::vector<WestonView>> views_;
    Point lastPoint_;
    unsigned held_ = 0;         // bit n: button n
    HWND pressedOn_ = nullptr;  // the window that took the press
    std::unique_ptr<Background> drag_;
};

HWND WatchedBackend::createWindow(const platform::Bounds& bounds, HWND owner, std::uint32_t colorKey,
                                  platform::WindowClient* client)
{
    HWND window = backend_.createWindow(bounds, owner, colorKey, client);
    driver_.created(window, colorKey);
    return window;
}

void WatchedBackend::destroyWindow(HWND window)
{
    backend_.destroyWindow(window);
    driver_.destroyed(window);
}

void WatchedBackend::showWindow(HWND window, platform::ShowMode mode)
{
    driver_.aboutToShow();
    backend_.showWindow(window, mode);
    driver_.shown(window);
}

void WatchedBackend::present(HWND window, const platform::Pixels& frame, const std::vector<platform::Rect>& changed)
{
    backend_.present(window, frame, changed);
    driver_.presented(window, frame);
}

}  // namespace

Driver& driver()
{
    static WaylandDriver instance;
    return instance;
}

}  // namespace contract
