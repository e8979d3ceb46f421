// Making, destroying, showing and activating windows, and their bounds:
// a surface per window, which becomes an xdg_toplevel while it is shown.
#include "platform/wayland/wayland_backend.h"

#include "xdg-activation-v1-client.h"
#include "xdg-decoration-unstable-v1-client.h"
#include "xdg-shell-client.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace platform::wayland {
namespace {

// The name the desktop file and the compositor's rules know the program by.
constexpr const char* kAppId = "peekaboo";

WaylandWindow& Of(void* data)
{
    return *static_cast<WaylandWindow*>(data);
}

WaylandPlatform& Self()
{
    return WaylandPlatform::instance();
}

void OnSurfaceConfigure(void* data, xdg_surface*, std::uint32_t serial)
{
    Self().onSurfaceConfigure(Of(data), serial);
}

const xdg_surface_listener kSurfaceListener = {OnSurfaceConfigure};

void OnToplevelConfigure(void* data, xdg_toplevel*, int width, int height, wl_array* states)
{
    bool resizing = false;
    const auto* state = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
        if (state[i] == XDG_TOPLEVEL_STATE_RESIZING)
            resizing = true;
    }
    Self().onToplevelConfigure(Of(data), width, height, resizing);
}

void OnToplevelClose(void* data, xdg_toplevel*)
{
    Self().onClose(Of(data));
}

// Bound at version 1: configure_bounds and wm_capabilities never come.
const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose, nullptr, nullptr};

void OnActivationDone(void* data, xdg_activation_token_v1* token, const char* text)
{
    Self().onActivationToken(text, static_cast<wl_surface*>(data));
    xdg_activation_token_v1_destroy(token);
}

const xdg_activation_token_v1_listener kTokenListener = {OnActivationDone};

void RequireNonNegativeSize(int width, int height, const char* what)
{
    if (width < 0 || height < 0) {
        throw std::invalid_argument(std::string(what) + ": negative size " + std::to_string(width) + "x" +
                                    std::to_string(height));
    }
}

// The edges the compositor resizes from, for bounds that moved the left or
// the top edge: those, and the other edge of the grip the pointer is on (its
// cursor says which: a first step at the minimum may shift the window
// rather than size it, which alone would not tell).
std::uint32_t ResizeEdges(const Bounds& from, const Bounds& to, CursorShape cursor)
{
    const bool leftMoved = to.left != from.left;
    std::uint32_t edges = 0;
    if (leftMoved) {
        edges |= XDG_TOPLEVEL_RESIZE_EDGE_LEFT;
        if (cursor == CursorShape::SizeNESW)
            edges |= XDG_TOPLEVEL_RESIZE_EDGE_BOTTOM;
        else if (cursor == CursorShape::SizeNWSE)
            edges |= XDG_TOPLEVEL_RESIZE_EDGE_TOP;
        else if (cursor != CursorShape::SizeWE && to.height != from.height)
            edges |= to.top != from.top ? XDG_TOPLEVEL_RESIZE_EDGE_TOP : XDG_TOPLEVEL_RESIZE_EDGE_BOTTOM;
    } else {
        edges |= XDG_TOPLEVEL_RESIZE_EDGE_TOP;
        if (cursor == CursorShape::SizeNESW)
            edges |= XDG_TOPLEVEL_RESIZE_EDGE_RIGHT;
        else if (cursor == CursorShape::SizeNWSE)
            edges |= XDG_TOPLEVEL_RESIZE_EDGE_LEFT;
        else if (cursor != CursorShape::SizeNS && to.width != from.width)
            edges |= XDG_TOPLEVEL_RESIZE_EDGE_RIGHT;
    }
    return edges;
}

}  // namespace

HWND WaylandPlatform::adopt(std::unique_ptr<WaylandWindow> w)
{
    HWND handle = reinterpret_cast<HWND>(nextHandle_);
    nextHandle_ += 0x10;
    w->handle = handle;
    windows_[handle] = std::move(w);
    return handle;
}

WaylandWindow& WaylandPlatform::stateOf(HWND window, const char* operation)
{
    auto found = windows_.find(window);
    if (found == windows_.end())
        throw std::invalid_argument(std::string(operation) + ": not a window handle");
    return *found->second;
}

WaylandWindow& WaylandPlatform::windowOf(HWND window, const char* operation)
{
    WaylandWindow& w = stateOf(window, operation);
    if (!w.surface)
        throw std::invalid_argument(std::string(operation) + ": the application window has no surface");
    return w;
}

WaylandWindow* WaylandPlatform::bySurface(wl_surface* surface)
{
    if (!surface)
        return nullptr;
    for (auto& entry : windows_) {
        if (entry.second->surface == surface)
            return entry.second.get();
    }
    return nullptr;
}

WindowClient* WaylandPlatform::clientOf(HWND window)
{
    auto found = windows_.find(window);
    return found == windows_.end() ? nullptr : found->second->client;
}

HWND WaylandPlatform::createApplicationWindow(const std::string& title, WindowClient* client)
{
    // No surface: the window it owns first carries its title.
    auto w = std::make_unique<WaylandWindow>();
    w->isApplication = true;
    w->title = title;
    w->client = client;
    return adopt(std::move(w));
}

void WaylandPlatform::setApplicationTitle(HWND appWindow, const std::string& title)
{
    WaylandWindow& app = stateOf(appWindow, "setApplicationTitle");
    app.title = title;
    if (app.taskbarWindow && windows_.count(app.taskbarWindow)) {
        WaylandWindow& carrier = *windows_.at(app.taskbarWindow);
        if (carrier.toplevel) {
            xdg_toplevel_set_title(carrier.toplevel, title.c_str());
            wl_display_flush(display_);
        }
    }
}

const std::string& WaylandPlatform::titleOf(const WaylandWindow& w) const
{
    static const std::string none;
    for (const auto& entry : windows_) {
        if (entry.second->isApplication && entry.second->taskbarWindow == w.handle)
            return entry.second->title;
    }
    if (w.owner && windows_.count(w.owner) && windows_.at(w.owner)->isApplication)
        return windows_.at(w.owner)->title;
    return none;
}

HWND WaylandPlatform::createWindow(const Bounds& bounds, HWND owner, std::uint32_t colorKey, WindowClient* client)
{
    if (!client)
        throw std::invalid_argument("createWindow without a window client");
    if (colorKey > 0xFFFFFF && colorKey != kNoColorKey)
        throw std::invalid_argument("colour key " + std::to_string(colorKey) + " is not a 0x00RRGGBB colour");
    RequireNonNegativeSize(bounds.width, bounds.height, "createWindow");
    WaylandWindow* ownerState = owner ? &stateOf(owner, "createWindow (owner)") : nullptr;

    auto w = std::make_unique<WaylandWindow>();
    w->owner = owner;
    w->client = client;
    w->colorKey = colorKey;
    w->bounds = bounds;
    w->surface = wl_compositor_create_surface(compositor_);
    if (!w->surface)
        throw std::runtime_error("the Wayland compositor gave no surface");
    HWND handle = adopt(std::move(w));
    if (ownerState && ownerState->isApplication && !ownerState->taskbarWindow)
        ownerState->taskbarWindow = handle;
    wl_display_flush(display_);
    return handle;
}

// The surface becomes a toplevel: named, limited, and asked to be drawn
// by us. The compositor answers with its first configure.
void WaylandPlatform::makeToplevel(WaylandWindow& w)
{
    w.xdgSurface = xdg_wm_base_get_xdg_surface(wmBase_, w.surface);
    xdg_surface_add_listener(w.xdgSurface, &kSurfaceListener, &w);
    w.toplevel = xdg_surface_get_toplevel(w.xdgSurface);
    xdg_toplevel_add_listener(w.toplevel, &kToplevelListener, &w);
    const std::string& title = titleOf(w);
    xdg_toplevel_set_title(w.toplevel, (title.empty() ? ProgramName() : title).c_str());
    xdg_toplevel_set_app_id(w.toplevel, kAppId);
    if (w.owner && windows_.count(w.owner) && windows_.at(w.owner)->toplevel)
        xdg_toplevel_set_parent(w.toplevel, windows_.at(w.owner)->toplevel);
    setSizeLimits(w);
    if (decorationManager_) {
        // The window draws its own title bar and borders.
        w.decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(decorationManager_, w.toplevel);
        zxdg_toplevel_decoration_v1_set_mode(w.decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE);
    }
    wl_surface_set_buffer_scale(w.surface, scale_);
    w.configured = false;
    wl_surface_commit(w.surface);
    // Started by a launcher that hands over its activation: the window
    // takes the focus it was started with, once.
    if (activation_) {
        if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN"); token && *token) {
            xdg_activation_v1_activate(activation_, token, w.surface);
            unsetenv("XDG_ACTIVATION_TOKEN");
        }
    }
    wl_display_flush(display_);
}

void WaylandPlatform::dropToplevel(WaylandWindow& w)
{
    if (w.decoration)
        zxdg_toplevel_decoration_v1_destroy(w.decoration);
    if (w.toplevel)
        xdg_toplevel_destroy(w.toplevel);
    if (w.xdgSurface)
        xdg_surface_destroy(w.xdgSurface);
    w.decoration = nullptr;
    w.toplevel = nullptr;
    w.xdgSurface = nullptr;
    w.configured = false;
    w.ackPending = false;
    w.latestCommitted = false;
    w.committedWidth = 0;
    w.committedHeight = 0;
    w.lastAsked = {};
}

void WaylandPlatform::setSizeLimits(WaylandWindow& w)
{
    if (!w.toplevel)
        return;
    // In surface units, rounded up so that the buffer is never smaller.
    xdg_toplevel_set_min_size(w.toplevel, (w.minimum.width + scale_ - 1) / scale_,
                              (w.minimum.height + scale_ - 1) / scale_);
}

void WaylandPlatform::destroyWindow(HWND window)
{
    WaylandWindow& w = stateOf(window, "destroyWindow");
    if (capture_ == window)
        releasePointer();
    if (w.client) {
        Event event;
        event.kind = EventKind::Destroyed;
        event.window = window;
        report(event);
    }
    auto found = windows_.find(window);
    if (found == windows_.end())
        return;  // the client destroyed it itself meanwhile
    std::unique_ptr<WaylandWindow> gone = std::move(found->second);
    windows_.erase(found);
    if (gone->surface) {
        dropToplevel(*gone);
        releasePool(*gone);
        wl_surface_destroy(gone->surface);
        wl_display_flush(display_);
    }
    for (auto& entry : windows_) {
        if (entry.second->taskbarWindow == window)
            entry.second->taskbarWindow = nullptr;
    }
    for (HWND* remembered : {&pointerWindow_, &keyboardWindow_, &swallowLeftRelease_, &compositorResize_}) {
        if (*remembered == window)
            *remembered = nullptr;
    }
}

void WaylandPlatform::showWindow(HWND window, ShowMode mode)
{
    WaylandWindow& w = windowOf(window, "showWindow");
    switch (mode) {
    case ShowMode::Hide:
        if (!w.shown)
            return;
        w.shown = false;
        // A null buffer unmaps it; shown again it starts as a new toplevel.
        wl_surface_attach(w.surface, nullptr, 0, 0);
        wl_surface_commit(w.surface);
        dropToplevel(w);
        break;
    case ShowMode::Normal:
    case ShowMode::Maximized:
    case ShowMode::MinimizedNoActivate:
        if (!w.toplevel)
            makeToplevel(w);
        w.shown = true;
        if (mode == ShowMode::Maximized)
            xdg_toplevel_set_maximized(w.toplevel);
        if (mode == ShowMode::MinimizedNoActivate)
            xdg_toplevel_set_minimized(w.toplevel);  // a compositor may ignore it
        commit(w);
        break;
    }
    wl_display_flush(display_);
}

bool WaylandPlatform::windowShown(HWND window)
{
    auto found = windows_.find(window);
    return found != windows_.end() && found->second->shown;
}

void WaylandPlatform::activateWindow(HWND window)
{
    WaylandWindow& w = stateOf(window, "activateWindow");
    if (w.isApplication || !w.shown || !w.surface)
        return;
    // Only with a token of the latest input may a window take the focus;
    // the compositor decides, and may refuse, as it should.
    if (!activation_ || !seat_)
        return;
    xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(activation_);
    xdg_activation_token_v1_add_listener(token, &kTokenListener, w.surface);
    if (pressSerial_)
        xdg_activation_token_v1_set_serial(token, pressSerial_, seat_);
    xdg_activation_token_v1_set_surface(token, w.surface);
    xdg_activation_token_v1_set_app_id(token, kAppId);
    xdg_activation_token_v1_commit(token);
    wl_display_flush(display_);
}

void WaylandPlatform::onActivationToken(const char* token, wl_surface* surface)
{
    if (activation_ && bySurface(surface))
        xdg_activation_v1_activate(activation_, token, surface);
}

void WaylandPlatform::setMinimumSize(HWND window, Size minimum)
{
    WaylandWindow& w = windowOf(window, "setMinimumSize");
    RequireNonNegativeSize(minimum.width, minimum.height, "setMinimumSize");
    w.minimum = minimum;
    setSizeLimits(w);
    // The minimum is the toplevel's double-buffered state: the compositor
    // has it only with a commit, which takes the buffer already attached.
    if (w.toplevel)
        wl_surface_commit(w.surface);
    wl_display_flush(display_);
}

Bounds WaylandPlatform::windowBounds(HWND window)
{
    return stateOf(window, "windowBounds").bounds;
}

void WaylandPlatform::setWindowBounds(HWND window, const Bounds& bounds)
{
    WaylandWindow& w = windowOf(window, "setWindowBounds");
    RequireNonNegativeSize(bounds.width, bounds.height, "setWindowBounds");
    const Bounds old = w.bounds;
    if (bounds == old)
        return;
    // Only the compositor can move an edge that is not the right or the
    // bottom one: while the pointer holds the window, it is asked to
    // resize from the edges that moved, and the window keeps its bounds
    // until it does.
    const bool leftMoved = bounds.left != old.left;
    const bool topMoved = bounds.top != old.top;
    const bool sizeChanges = bounds.width != old.width || bounds.height != old.height;
    if ((leftMoved || topMoved) && sizeChanges && (held_ & kLeftHeld) && w.toplevel && seat_ && pressSerial_ &&
        !resizeRunning_) {
        const std::uint32_t edges = ResizeEdges(old, bounds, w.cursor);
        xdg_toplevel_resize(w.toplevel, seat_, pressSerial_, edges);
        wl_display_flush(display_);
        compositorResize_ = window;
        resizeEdges_ = edges;
        resizeRunning_ = true;
        resizeSeen_ = false;
        if (Debugging())
            std::fprintf(stderr, "%s: wayland: the compositor resizes from edges %u\n", ProgramName().c_str(), edges);
        // The bounds asked for are the window's when this returns (the
        // contract); the compositor's own come back as BoundsChanged.
        w.bounds = bounds;
        Event event;
        event.kind = EventKind::BoundsChanged;
        event.window = window;
        event.bounds = old;
        pendingBounds_.push_back(event);
        return;
    }
    w.bounds = bounds;
    // A size of the program's own: the compositor's cut no longer holds.
    if (sizeChanges)
        w.cut = {};
}

}  // namespace platform::wayland
