// Inside the Wayland backend: what it keeps per window and the backend
// class, whose member functions are defined across the wayland_*.cpp files
// by concern. Only those files include this.
//
// How the contract the framework expects is kept on a window system where
// a client never learns where its windows are, nor where the pointer is on
// the screen, and only the compositor moves a window:
// - Each window has a virtual origin: the bounds the framework gave it.
//   The compositor places the window wherever it likes; the origin only
//   makes the screen position of the pointer (cursorPos) mean something:
//   origin + the pointer's position on the surface. While a button is held
//   the surface keeps the pointer (the implicit grab), so a size computed
//   from cursorPos follows the pointer even outside the window.
// - A new size is committed with the frame that follows it. A configure
//   with a size of the compositor's becomes BoundsChanged, laid out at no
//   less than the minimum: when the compositor asks for less (tiled, or a
//   compositor that ignores the minimum), the buffer has the configured
//   size and shows the top-left part of the frame.
// - A caption press becomes xdg_toplevel.move; bounds that move the left or
//   top edge while a button is held become xdg_toplevel.resize on those
//   edges. While the compositor resizes, the pointer is where the edge it
//   drags is (so a size computed from cursorPos stays what the compositor
//   gave), and when it ends the window gets the left button's release there.
// - The colour key's pixels have alpha 0, and the surface's input region
//   is made from the runs of the other pixels, for click-through.
// - Buffers live in one shared-memory pool per window and size class, a
//   few of them, reused once the compositor releases them; each is brought
//   up to date only where it is older than the frame.
// - The application window has no surface: the first window it owns
//   carries the title and the app id.
#pragma once

#include "platform/linux/diagnostics.h"
#include "platform/platform.h"
#include "platform/shape/shown_shape.h"

#include <wayland-client.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct xdg_wm_base;
struct xdg_surface;
struct xdg_toplevel;
struct zxdg_decoration_manager_v1;
struct zxdg_toplevel_decoration_v1;
struct xdg_activation_v1;
struct wl_cursor_theme;

namespace platform::wayland {

// --- shared helpers (wayland_connection.cpp) ---------------------------------

using linux_desktop::Debugging;
using linux_desktop::ProgramName;

struct WaylandWindow;

// One buffer of a window's pool: its place in the shared memory, and the
// areas of the latest frame it does not hold yet.
struct BufferSlot {
    WaylandWindow* window = nullptr;
    std::size_t offset = 0;
    wl_buffer* buffer = nullptr;
    int width = 0;   // of `buffer`
    int height = 0;
    bool busy = false;  // the compositor may still read it
    bool holdsFrame = false;  // has ever been written
    std::vector<Rect> stale;
};

// Shared memory for a window's buffers, every one `capacityWidth` pixels
// across whatever its width, so that a buffer keeps its pixels in place when
// the window changes size.
struct BufferPool {
    int fd = -1;
    void* memory = nullptr;
    std::size_t bytes = 0;
    wl_shm_pool* pool = nullptr;
    int capacityWidth = 0;
    int capacityHeight = 0;
    std::vector<std::unique_ptr<BufferSlot>> slots;

    std::size_t slotBytes() const
    {
        return static_cast<std::size_t>(capacityWidth) * static_cast<std::size_t>(capacityHeight) * 4;
    }
    std::uint32_t* pixels(const BufferSlot& slot) const
    {
        return reinterpret_cast<std::uint32_t*>(static_cast<char*>(memory) + slot.offset);
    }
};

// What the backend keeps for each window handle.
struct WaylandWindow {
    HWND handle = nullptr;
    bool isApplication = false;
    std::string title;             // the application window's
    HWND taskbarWindow = nullptr;  // the application window's: the first window it owns
    HWND owner = nullptr;
    WindowClient* client = nullptr;
    std::uint32_t colorKey = kNoColorKey;
    Bounds bounds;  // the virtual origin, and the size the form has
    Size minimum;
    CursorShape cursor = CursorShape::Arrow;

    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    zxdg_toplevel_decoration_v1* decoration = nullptr;

    bool shown = false;       // asked to be shown
    bool configured = false;  // the compositor's first configure of this showing came
    std::uint32_t configureSerial = 0;
    bool ackPending = false;
    // The latest xdg_toplevel.configure, applied with the xdg_surface's.
    Size configuredSize;  // in buffer pixels; 0 x 0: ours to choose
    Size lastAsked;       // the size of the configure before
    bool resizingState = false;  // an interactive resize runs
    // The compositor's size when it is smaller than the form's: the buffer
    // is cut to it. 0 when the buffer has the frame's size.
    Size cut;

    std::unique_ptr<BufferPool> pool;
    BufferSlot* latest = nullptr;  // holds the latest frame
    bool latestCommitted = false;
    std::vector<Rect> damage;      // changed since the latest commit
    shape::ShownMask opaque;       // per frame pixel: whether it shows
    wl_region* inputRegion = nullptr;  // as last set, from the mask
    bool inputRegionSet = false;
    bool regionWhole = true;           // to be made again from the whole mask
    std::vector<Rect> regionAreas;     // where the mask changed since it was set
    int frameWidth = 0;
    int frameHeight = 0;
    int committedWidth = 0;  // of the buffer last committed
    int committedHeight = 0;
    bool presented = false;
};

class WaylandPlatform final : public Platform {
public:
    static WaylandPlatform& instance();

    WaylandPlatform();

    // --- the screen, the message box (wayland_connection.cpp) -----------
    Bounds primaryScreen() override;
    int pixelsPerInch() override;
    bool messageBox(HWND, const std::string&, const std::string&) override { return false; }

    // --- windows (wayland_window.cpp) -------------------------------------
    HWND createApplicationWindow(const std::string& title, WindowClient* client) override;
    void setApplicationTitle(HWND appWindow, const std::string& title) override;
    HWND createWindow(const Bounds& bounds, HWND owner, std::uint32_t colorKey, WindowClient* client) override;
    void destroyWindow(HWND window) override;
    void showWindow(HWND window, ShowMode mode) override;
    bool windowShown(HWND window) override;
    void activateWindow(HWND window) override;
    void setMinimumSize(HWND window, Size minimum) override;
    void setWindowBounds(HWND window, const Bounds& bounds) override;
    Bounds windowBounds(HWND window) override;

    // --- frames (wayland_present.cpp) -------------------------------------
    void present(HWND window, const Pixels& frame, const std::vector<Rect>& changed) override;
    void showLastFrame(HWND window) override;

    // --- the pointer and the keyboard (wayland_input.cpp) -----------------
    void setCursorShape(HWND window, CursorShape shape) override;
    void capturePointer(HWND window) override;
    void releasePointer() override;
    POINT cursorPos() override;
    void beginMove(HWND window, POINT from) override;

    // --- events (wayland_events.cpp) --------------------------------------
    void attach(EventSink* sink) override { sink_ = sink; }
    WindowClient* clientOf(HWND window) override;
    void pollEvents() override;
    void waitEvents() override;
    void wake() override;

    // --- for the backend's own entry points -------------------------------
    wl_display* display() const { return display_; }
    const std::string& displayName() const { return displayName_; }
    int scale() const { return scale_; }
    bool hasDecorationManager() const { return decorationManager_ != nullptr; }
    bool hasActivation() const { return activation_ != nullptr; }

    // --- what the listeners call ------------------------------------------
    void onGlobal(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
    void onOutputMode(wl_output* output, int width, int height, bool current);
    void onOutputScale(wl_output* output, int scale);
    void onToplevelConfigure(WaylandWindow& w, int width, int height, bool resizing);
    void onSurfaceConfigure(WaylandWindow& w, std::uint32_t serial);
    void onClose(WaylandWindow& w);
    void onBufferRelease(BufferSlot& slot);
    void onSeatCapabilities(std::uint32_t capabilities);
    void onPointerEnter(std::uint32_t serial, wl_surface* surface, double x, double y);
    void onPointerLeave(wl_surface* surface);
    void onPointerMotion(std::uint32_t time, double x, double y);
    void onPointerButton(std::uint32_t serial, std::uint32_t time, std::uint32_t button, bool pressed);
    void onKeyboardEnter(wl_surface* surface);
    void onKeyboardLeave(wl_surface* surface);
    void onKey(std::uint32_t serial, std::uint32_t time, std::uint32_t key, bool pressed);
    void onActivationToken(const char* token, wl_surface* surface);

private:
    HWND adopt(std::unique_ptr<WaylandWindow> w);
    WaylandWindow& stateOf(HWND window, const char* operation);
    WaylandWindow& windowOf(HWND window, const char* operation);
    WaylandWindow* bySurface(wl_surface* surface);
    LRESULT report(const Event& event);
    void reportCaptureLost(HWND window, HWND other);

    // --- windows (wayland_window.cpp) -------------------------------------
    void makeToplevel(WaylandWindow& w);
    void dropToplevel(WaylandWindow& w);
    void setSizeLimits(WaylandWindow& w);
    const std::string& titleOf(const WaylandWindow& w) const;

    // --- frames (wayland_present.cpp) -------------------------------------
    BufferSlot& freeSlot(WaylandWindow& w, int width, int height);
    void makePool(WaylandWindow& w, int capacityWidth, int capacityHeight);
    void releasePool(WaylandWindow& w);
    void copyPixels(const WaylandWindow& w, BufferSlot& slot, const Pixels& frame, const Rect& area);
    // Commits the latest frame (with the configure it answers), when the
    // compositor is ready for it.
    void commit(WaylandWindow& w);
    void updateInputRegion(WaylandWindow& w);

    // --- the pointer (wayland_input.cpp) ----------------------------------
    void applyCursor();
    POINT screenPointer() const;
    void reportPointer(EventKind kind, MouseButton button, DWORD time);
    void endCompositorResize();

    // --- waiting (wayland_events.cpp) -------------------------------------
    void dispatch();
    void readEvents(int timeout);
    void drainWakePipe();
    [[noreturn]] void connectionLost();

    wl_display* display_ = nullptr;
    std::string displayName_;
    wl_registry* registry_ = nullptr;
    wl_event_queue* bufferQueue_ = nullptr;  // the buffers' releases
    wl_compositor* compositor_ = nullptr;
    std::uint32_t compositorVersion_ = 0;
    wl_shm* shm_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    xdg_wm_base* wmBase_ = nullptr;
    zxdg_decoration_manager_v1* decorationManager_ = nullptr;
    xdg_activation_v1* activation_ = nullptr;
    struct Output {
        wl_output* output = nullptr;
        Size mode;
        int scale = 1;
    };
    std::vector<Output> outputs_;
    int scale_ = 1;
    int ppi_ = 96;

    wl_cursor_theme* cursorTheme_ = nullptr;
    wl_surface* cursorSurface_ = nullptr;

    std::map<HWND, std::unique_ptr<WaylandWindow>> windows_;  // creation order
    std::uintptr_t nextHandle_ = 0x1000;

    EventSink* sink_ = nullptr;
    std::atomic<bool> wakePending_{false};
    int wakePipe_[2] = {-1, -1};

    // The pointer as the compositor last told it: on which window, where
    // on it (in buffer pixels), and what is held.
    HWND pointerWindow_ = nullptr;
    Point local_;
    POINT lastScreen_{0, 0};
    unsigned held_ = 0;
    std::uint32_t enterSerial_ = 0;
    std::uint32_t pressSerial_ = 0;  // of the latest button press, for move and resize
    DWORD lastTime_ = 0;
    HWND keyboardWindow_ = nullptr;

    HWND capture_ = nullptr;
    HWND swallowLeftRelease_ = nullptr;
    // The compositor resizes this window interactively from these edges
    // (xdg_toplevel resize edges), since the bounds asked of it moved them;
    // the pointer is on those edges for the program until the compositor
    // tells where it is after the resize.
    HWND compositorResize_ = nullptr;
    std::uint32_t resizeEdges_ = 0;
    bool resizeRunning_ = false;
    bool resizeSeen_ = false;  // a configure said the resize runs
    // Bounds the window system decided inside a call, reported at the next
    // pollEvents.
    std::vector<Event> pendingBounds_;
};

}  // namespace platform::wayland
