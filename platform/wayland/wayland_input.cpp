// The pointer and the keyboard: what the seat reports becomes typed events
// at the window's virtual origin; cursors from the cursor theme; the move
// and the resize the compositor runs.
#include "platform/wayland/wayland_backend.h"

#include "xdg-shell-client.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-cursor.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform::wayland {
namespace {

WaylandPlatform& Self(void* data)
{
    return *static_cast<WaylandPlatform*>(data);
}

void OnEnter(void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y)
{
    Self(data).onPointerEnter(serial, surface, wl_fixed_to_double(x), wl_fixed_to_double(y));
}

void OnLeave(void* data, wl_pointer*, std::uint32_t, wl_surface* surface)
{
    Self(data).onPointerLeave(surface);
}

void OnMotion(void* data, wl_pointer*, std::uint32_t time, wl_fixed_t x, wl_fixed_t y)
{
    Self(data).onPointerMotion(time, wl_fixed_to_double(x), wl_fixed_to_double(y));
}

void OnButton(void* data, wl_pointer*, std::uint32_t serial, std::uint32_t time, std::uint32_t button,
              std::uint32_t state)
{
    Self(data).onPointerButton(serial, time, button, state == WL_POINTER_BUTTON_STATE_PRESSED);
}

void OnAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void OnFrame(void*, wl_pointer*) {}
void OnAxisSource(void*, wl_pointer*, std::uint32_t) {}
void OnAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void OnAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

// Bound at version 5 at most: axis_value120 never comes.
const wl_pointer_listener kPointerListener = {OnEnter,      OnLeave,    OnMotion,       OnButton, OnAxis, OnFrame,
                                              OnAxisSource, OnAxisStop, OnAxisDiscrete, nullptr};

void OnKeymap(void*, wl_keyboard*, std::uint32_t, int fd, std::uint32_t)
{
    close(fd);  // the keys the program knows are the same on every layout
}

void OnKeyboardEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*)
{
    Self(data).onKeyboardEnter(surface);
}

void OnKeyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface)
{
    Self(data).onKeyboardLeave(surface);
}

void OnKey(void* data, wl_keyboard*, std::uint32_t serial, std::uint32_t time, std::uint32_t key, std::uint32_t state)
{
    Self(data).onKey(serial, time, key, state == WL_KEYBOARD_KEY_STATE_PRESSED);
}

void OnModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void OnRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

const wl_keyboard_listener kKeyboardListener = {OnKeymap, OnKeyboardEnter, OnKeyboardLeave,
                                                OnKey,    OnModifiers,     OnRepeatInfo};

// The keys the program acts on, by their evdev codes.
unsigned VirtualKeyOf(std::uint32_t key)
{
    switch (key) {
    case KEY_ENTER:
    case KEY_KPENTER: return VK_RETURN;
    case KEY_ESC: return VK_ESCAPE;
    case KEY_SPACE: return VK_SPACE;
    default: return 0;
    }
}

// The cursor theme's names for each shape, the newer names last.
std::vector<const char*> CursorNames(CursorShape shape)
{
    switch (shape) {
    case CursorShape::SizeNESW: return {"fd_double_arrow", "bottom_left_corner", "nesw-resize"};
    case CursorShape::SizeNWSE: return {"bd_double_arrow", "bottom_right_corner", "nwse-resize"};
    case CursorShape::SizeNS: return {"sb_v_double_arrow", "bottom_side", "ns-resize"};
    case CursorShape::SizeWE: return {"sb_h_double_arrow", "right_side", "ew-resize"};
    case CursorShape::Arrow:
    default: return {"left_ptr", "default"};
    }
}

}  // namespace

void WaylandPlatform::onSeatCapabilities(std::uint32_t capabilities)
{
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !pointer_) {
        pointer_ = wl_seat_get_pointer(seat_);
        wl_pointer_add_listener(pointer_, &kPointerListener, this);
    } else if (!(capabilities & WL_SEAT_CAPABILITY_POINTER) && pointer_) {
        wl_pointer_destroy(pointer_);
        pointer_ = nullptr;
        pointerWindow_ = nullptr;
    }
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard_) {
        keyboard_ = wl_seat_get_keyboard(seat_);
        wl_keyboard_add_listener(keyboard_, &kKeyboardListener, this);
    } else if (!(capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && keyboard_) {
        wl_keyboard_destroy(keyboard_);
        keyboard_ = nullptr;
        keyboardWindow_ = nullptr;
    }
}

// --- where the pointer is ----------------------------------------------------

POINT WaylandPlatform::screenPointer() const
{
    if (pointerWindow_ && windows_.count(pointerWindow_)) {
        const Bounds& origin = windows_.at(pointerWindow_)->bounds;
        return {origin.left + local_.x, origin.top + local_.y};
    }
    return lastScreen_;
}

POINT WaylandPlatform::cursorPos()
{
    POINT at = screenPointer();
    // While the compositor resizes, the pointer is on the edges it drags:
    // a size worked out from it is the size the window has.
    if (compositorResize_ && windows_.count(compositorResize_)) {
        const Bounds& b = windows_.at(compositorResize_)->bounds;
        if (resizeEdges_ & XDG_TOPLEVEL_RESIZE_EDGE_LEFT)
            at.x = b.left;
        else if (resizeEdges_ & XDG_TOPLEVEL_RESIZE_EDGE_RIGHT)
            at.x = b.left + b.width;
        if (resizeEdges_ & XDG_TOPLEVEL_RESIZE_EDGE_TOP)
            at.y = b.top;
        else if (resizeEdges_ & XDG_TOPLEVEL_RESIZE_EDGE_BOTTOM)
            at.y = b.top + b.height;
    }
    return at;
}

// Reports a pointer event to the window holding the capture, else to the
// one under the pointer, at its own origin.
void WaylandPlatform::reportPointer(EventKind kind, MouseButton button, DWORD time)
{
    HWND target = capture_ && windows_.count(capture_) ? capture_ : pointerWindow_;
    if (!target || !windows_.count(target))
        return;
    const POINT screen = cursorPos();
    const Bounds& origin = windows_.at(target)->bounds;
    Event event;
    event.kind = kind;
    event.window = target;
    event.button = button;
    event.held = held_;
    event.screen = {screen.x, screen.y};
    event.position = {screen.x - origin.left, screen.y - origin.top};
    event.time = time;
    lastTime_ = time;
    report(event);
}

void WaylandPlatform::onPointerEnter(std::uint32_t serial, wl_surface* surface, double x, double y)
{
    WaylandWindow* w = bySurface(surface);
    enterSerial_ = serial;
    if (!w)
        return;
    // Back from the compositor's resize: its release comes before the
    // pointer is where the compositor says.
    if (resizeRunning_)
        endCompositorResize();
    else
        compositorResize_ = nullptr;
    pointerWindow_ = w->handle;
    local_ = {static_cast<int>(std::floor(x * scale_)), static_cast<int>(std::floor(y * scale_))};
    lastScreen_ = screenPointer();
    applyCursor();
    // Coming in is a move, as a window learns of it elsewhere: no motion
    // event follows an enter until the pointer moves again.
    reportPointer(EventKind::PointerMoved, MouseButton::Left, lastTime_);
}

void WaylandPlatform::onPointerLeave(wl_surface* surface)
{
    WaylandWindow* w = bySurface(surface);
    if (w && pointerWindow_ == w->handle) {
        lastScreen_ = screenPointer();
        pointerWindow_ = nullptr;
    }
}

void WaylandPlatform::onPointerMotion(std::uint32_t time, double x, double y)
{
    if (!resizeRunning_)
        compositorResize_ = nullptr;
    if (!pointerWindow_)
        return;
    local_ = {static_cast<int>(std::floor(x * scale_)), static_cast<int>(std::floor(y * scale_))};
    lastScreen_ = screenPointer();
    reportPointer(EventKind::PointerMoved, MouseButton::Left, time);
}

void WaylandPlatform::onPointerButton(std::uint32_t serial, std::uint32_t time, std::uint32_t button, bool pressed)
{
    MouseButton which;
    unsigned bit;
    switch (button) {
    case BTN_LEFT: which = MouseButton::Left; bit = kLeftHeld; break;
    case BTN_RIGHT: which = MouseButton::Right; bit = kRightHeld; break;
    case BTN_MIDDLE: which = MouseButton::Middle; bit = kMiddleHeld; break;
    default: return;
    }
    if (pressed)
        pressSerial_ = serial;
    if (resizeRunning_ && which == MouseButton::Left && !pressed) {
        // The compositor let the release through: it is not resizing.
        endCompositorResize();
        return;
    }
    if (!resizeRunning_)
        compositorResize_ = nullptr;
    if (which == MouseButton::Left) {
        if (!pressed && swallowLeftRelease_) {
            swallowLeftRelease_ = nullptr;  // a move took this press
            held_ &= ~bit;
            return;
        }
        if (pressed)
            swallowLeftRelease_ = nullptr;
    }
    held_ = pressed ? held_ | bit : held_ & ~bit;
    reportPointer(pressed ? EventKind::PointerPressed : EventKind::PointerReleased, which, time);
}

void WaylandPlatform::endCompositorResize()
{
    const HWND window = compositorResize_;
    // The release comes where the compositor left the edges, so that a
    // size worked out from it is the one the window has; the pointer stays
    // there until the compositor tells where it is.
    held_ &= ~kLeftHeld;
    resizeRunning_ = false;
    if (window)
        reportPointer(EventKind::PointerReleased, MouseButton::Left, lastTime_);
    if (Debugging())
        std::fprintf(stderr, "%s: wayland: the compositor's resize ended\n", ProgramName().c_str());
}

void WaylandPlatform::onKeyboardEnter(wl_surface* surface)
{
    if (WaylandWindow* w = bySurface(surface))
        keyboardWindow_ = w->handle;
}

void WaylandPlatform::onKeyboardLeave(wl_surface* surface)
{
    if (WaylandWindow* w = bySurface(surface); w && keyboardWindow_ == w->handle)
        keyboardWindow_ = nullptr;
}

void WaylandPlatform::onKey(std::uint32_t serial, std::uint32_t time, std::uint32_t key, bool pressed)
{
    const unsigned virtualKey = VirtualKeyOf(key);
    if (!virtualKey || !keyboardWindow_)
        return;
    if (pressed)
        pressSerial_ = serial;
    Event event;
    event.kind = pressed ? EventKind::KeyPressed : EventKind::KeyReleased;
    event.window = keyboardWindow_;
    event.key = virtualKey;
    const POINT screen = cursorPos();
    event.screen = {screen.x, screen.y};
    event.time = time;
    lastTime_ = time;
    report(event);
}

// --- capture -------------------------------------------------------------------

void WaylandPlatform::capturePointer(HWND window)
{
    windowOf(window, "capturePointer");
    if (capture_ == window)
        return;
    // The compositor keeps the pointer on the surface while a button is
    // held; more than that no Wayland client can take.
    const HWND previous = capture_;
    capture_ = window;
    if (previous)
        reportCaptureLost(previous, window);
}

void WaylandPlatform::releasePointer()
{
    if (!capture_)
        return;
    const HWND previous = capture_;
    capture_ = nullptr;
    reportCaptureLost(previous, nullptr);
}

void WaylandPlatform::reportCaptureLost(HWND window, HWND other)
{
    Event event;
    event.kind = EventKind::CaptureLost;
    event.window = window;
    event.other = other;
    const POINT screen = cursorPos();
    event.screen = {screen.x, screen.y};
    event.time = lastTime_;
    report(event);
}

// --- the move ----------------------------------------------------------------

void WaylandPlatform::beginMove(HWND window, POINT)
{
    WaylandWindow& w = windowOf(window, "beginMove");
    // Asked only while the button is down: a move the compositor starts
    // after the release would follow the pointer with no button held.
    const bool asked = (held_ & kLeftHeld) && w.toplevel && seat_ && pressSerial_;
    if (Debugging()) {
        std::fprintf(stderr, "%s: wayland: %s\n", ProgramName().c_str(),
                     asked ? "the compositor moves the window" : "the button is up already: no move");
    }
    if (capture_) {
        const HWND previous = capture_;
        capture_ = nullptr;
        reportCaptureLost(previous, nullptr);
    }
    if (!asked)
        return;
    xdg_toplevel_move(w.toplevel, seat_, pressSerial_);
    wl_display_flush(display_);
    // The compositor takes the release; should it come after all, it is
    // the move's.
    held_ &= ~kLeftHeld;
    swallowLeftRelease_ = window;
}

// --- cursors -------------------------------------------------------------------

void WaylandPlatform::setCursorShape(HWND window, CursorShape shape)
{
    WaylandWindow& w = windowOf(window, "setCursorShape");
    if (w.cursor == shape)
        return;
    w.cursor = shape;
    if (pointerWindow_ == window)
        applyCursor();
}

void WaylandPlatform::applyCursor()
{
    if (!pointer_ || !pointerWindow_ || !windows_.count(pointerWindow_))
        return;
    if (!cursorTheme_) {
        const char* theme = std::getenv("XCURSOR_THEME");
        const char* sizeText = std::getenv("XCURSOR_SIZE");
        const int size = sizeText && std::atoi(sizeText) > 0 ? std::atoi(sizeText) : 24;
        cursorTheme_ = wl_cursor_theme_load(theme, size * scale_, shm_);
        cursorSurface_ = wl_compositor_create_surface(compositor_);
        if (!cursorTheme_)
            return;
    }
    wl_cursor* cursor = nullptr;
    for (const char* name : CursorNames(windows_.at(pointerWindow_)->cursor)) {
        if ((cursor = wl_cursor_theme_get_cursor(cursorTheme_, name)))
            break;
    }
    if (!cursor || cursor->image_count == 0)
        return;
    wl_cursor_image* image = cursor->images[0];
    wl_buffer* buffer = wl_cursor_image_get_buffer(image);
    if (!buffer)
        return;
    wl_pointer_set_cursor(pointer_, enterSerial_, cursorSurface_, static_cast<int>(image->hotspot_x) / scale_,
                          static_cast<int>(image->hotspot_y) / scale_);
    wl_surface_set_buffer_scale(cursorSurface_, scale_);
    wl_surface_attach(cursorSurface_, buffer, 0, 0);
    wl_surface_damage(cursorSurface_, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_commit(cursorSurface_);
    wl_display_flush(display_);
}

}  // namespace platform::wayland
