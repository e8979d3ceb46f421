// Connecting to the compositor: the globals the backend binds, the outputs'
// sizes and scales, and the backend's public entry points
// (wayland_platform.h).
#include "platform/wayland/wayland_backend.h"
#include "platform/wayland/wayland_platform.h"

#include "xdg-activation-v1-client.h"
#include "xdg-decoration-unstable-v1-client.h"
#include "xdg-shell-client.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace platform::wayland {
namespace {

// Opens the connection to the compositor and records what it offers. The constructor connects,
// then makes two round trips during which the listener functions, given the backend as their data
// pointer, forward each event to the member function that stores it. Only then can it check for
// missing globals and work out the scale. The free functions at the end reach the backend through
// instance(), so the first to call it makes the connection; DisplayName alone reads just the
// environment.
std::string SocketToTry()
{
    const char* configured = std::getenv("WAYLAND_DISPLAY");
    // A variable set to the empty string counts as unset.
    return configured && *configured ? configured : "wayland-0";
}

WaylandPlatform& Self(void* data)
{
    return *static_cast<WaylandPlatform*>(data);
}

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
    Self(data).onGlobal(registry, name, interface, version);
}

// libwayland aborts when an event arrives whose listener entry is null, so events of no interest
// still get an empty function.
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void OnOutputGeometry(void*, wl_output*, int, int, int, int, int, const char*, const char*, int) {}

// An output may announce several modes; the flag tells which one is in use, and onOutputMode drops
// the rest.
void OnOutputMode(void* data, wl_output* output, std::uint32_t flags, int width, int height, int)
{
    Self(data).onOutputMode(output, width, height, (flags & WL_OUTPUT_MODE_CURRENT) != 0);
}

void OnOutputDone(void*, wl_output*) {}

void OnOutputScale(void* data, wl_output* output, int scale)
{
    Self(data).onOutputScale(output, scale);
}

// Bound at version 2 at most: name and description never come.
const wl_output_listener kOutputListener = {OnOutputGeometry, OnOutputMode, OnOutputDone, OnOutputScale, nullptr, nullptr};

// The pong must carry the ping's serial; a compositor may treat a client that does not answer as
// hung.
void OnPing(void*, xdg_wm_base* base, std::uint32_t serial)
{
    xdg_wm_base_pong(base, serial);
}

const xdg_wm_base_listener kWmBaseListener = {OnPing};

void OnSeatCapabilities(void* data, wl_seat*, std::uint32_t capabilities)
{
    Self(data).onSeatCapabilities(capabilities);
}

void OnSeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeatListener = {OnSeatCapabilities, OnSeatName};

}  // namespace

WaylandPlatform::WaylandPlatform()
{
    displayName_ = SocketToTry();
    display_ = wl_display_connect(displayName_.c_str());
    if (!display_) {
        throw std::runtime_error("cannot reach the Wayland compositor \"" + displayName_ + "\"" +
                                 (std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY")
                                      ? ""
                                      : " (WAYLAND_DISPLAY is not set)"));
    }
    // Events on this queue run only when it is dispatched by name, as readEvents does, so buffer
    // releases stay apart from the listeners on the default queue.
    bufferQueue_ = wl_display_create_queue(display_);
    registry_ = wl_display_get_registry(display_);
    // Must come before the first round trip: events for a proxy without a listener are discarded,
    // and no global would be bound.
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    // The globals, then what the bound ones say of themselves (the outputs'
    // modes and scales, the seat's devices).
    if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0)
        throw std::runtime_error("the Wayland compositor \"" + displayName_ + "\" closed the connection");
    // Collects every missing name so that one error lists them all, such as " wl_shm xdg_wm_base".
    // The seat, decorations and activation are optional and not checked.
    std::string missing;
    if (!compositor_)
        missing += " wl_compositor";
    if (!shm_)
        missing += " wl_shm";
    if (!wmBase_)
        missing += " xdg_wm_base";
    if (!missing.empty()) {
        throw std::runtime_error("the Wayland compositor \"" + displayName_ + "\" lacks what windows need:" +
                                 missing);
    }
    // The largest scale wins, and with no output it stays 1. Outputs at 1 and 2 give scale 2 and,
    // below, 192 pixels per inch.
    for (const Output& output : outputs_)
        scale_ = std::max(scale_, output.scale);
    // The layout follows the outputs' scale as it follows Xft.dpi on X11.
    ppi_ = 96 * scale_;
    // Non-blocking matters at both ends: drainWakePipe reads until nothing is left, and wake must
    // not stall on a full pipe.
    if (pipe2(wakePipe_, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot create the wake pipe: ") + std::strerror(errno));
    if (Debugging()) {
        std::fprintf(stderr, "%s: wayland: connected to \"%s\", scale %d%s%s\n", ProgramName().c_str(),
                     displayName_.c_str(), scale_, decorationManager_ ? ", decorations asked" : "",
                     activation_ ? ", activation" : "");
    }
}

// Runs inside the constructor's first round trip, once per global. Binding above the announced
// version is a protocol error that ends the connection, hence the std::min calls; interfaces bound
// at 1 need none.
void WaylandPlatform::onGlobal(wl_registry* registry, std::uint32_t name, const char* interface,
                               std::uint32_t version)
{
    const std::string which = interface;
    if (which == wl_compositor_interface.name) {
        // A compositor announcing 6 is bound at 4, one announcing 3 at 3.
        compositorVersion_ = std::min<std::uint32_t>(version, 4);
        compositor_ = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, compositorVersion_));
    } else if (which == wl_shm_interface.name) {
        shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (which == wl_seat_interface.name && !seat_) {
        // Only the first seat is bound. Its pointer and keyboard inherit this version, so the cap
        // also limits which events their listeners can receive.
        seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, std::min<std::uint32_t>(version, 5)));
        wl_seat_add_listener(seat_, &kSeatListener, this);
    } else if (which == wl_output_interface.name) {
        auto* output = static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, std::min<std::uint32_t>(version, 2)));
        // The scale starts at 1 because an output bound at version 1 never sends one.
        outputs_.push_back({output, {}, 1});
        wl_output_add_listener(output, &kOutputListener, this);
    } else if (which == xdg_wm_base_interface.name) {
        wmBase_ = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(wmBase_, &kWmBaseListener, this);
    } else if (which == zxdg_decoration_manager_v1_interface.name) {
        decorationManager_ = static_cast<zxdg_decoration_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_decoration_manager_v1_interface, 1));
    } else if (which == xdg_activation_v1_interface.name) {
        activation_ =
            static_cast<xdg_activation_v1*>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    }
}

void WaylandPlatform::onOutputMode(wl_output* output, int width, int height, bool current)
{
    for (Output& known : outputs_) {
        if (known.output == output && current)
            known.mode = {width, height};
    }
}

void WaylandPlatform::onOutputScale(wl_output* output, int scale)
{
    // Kept at 1 or more, since the scale multiplies sizes and divides the cursor's hotspot.
    for (Output& known : outputs_) {
        if (known.output == output)
            known.scale = std::max(1, scale);
    }
}

Bounds WaylandPlatform::primaryScreen()
{
    // The first output stands for the screen: where a compositor puts a
    // new window is its own business. Its mode is in buffer pixels, as the
    // framework's bounds are.
    for (const Output& output : outputs_) {
        if (output.mode.width > 0 && output.mode.height > 0)
            return {0, 0, output.mode.width, output.mode.height};
    }
    // Reached when no output has reported a current mode with a usable size, so callers still get
    // a non-empty screen.
    return {0, 0, 1280, 1024};
}

int WaylandPlatform::pixelsPerInch()
{
    return ppi_;
}

void WaylandPlatform::connectionLost()
{
    const int error = wl_display_get_error(display_);
    std::string why = error ? std::string(": ") + std::strerror(error) : "";
    if (error == EPROTO) {
        // The compositor ended the connection over a request of ours.
        const wl_interface* interface = nullptr;
        // For EPROTO the errno text says little, so the message names the object and code instead,
        // as in "wl_surface@12, error 2". The interface can come back null.
        std::uint32_t id = 0;
        const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
        why = ": it refused a request (" + std::string(interface ? interface->name : "unknown interface") + "@" +
              std::to_string(id) + ", error " + std::to_string(code) + ")";
    }
    std::fprintf(stderr, "%s: lost the connection to the Wayland compositor \"%s\"%s\n", ProgramName().c_str(),
                 displayName_.c_str(), why.c_str());
    // _exit skips the flushing of stdio that exit would do.
    std::fflush(stderr);
    // Statics must not run: they would talk to the dead connection again.
    _exit(1);
}

WaylandPlatform& WaylandPlatform::instance()
{
    // Never destroyed, as the X11 backend: the framework's statics destroy
    // their windows at exit, after this would have gone.
    static WaylandPlatform* backend = new WaylandPlatform;
    return *backend;
}

// Turns the constructor's exceptions into text. `error` is written only on failure, and once
// connected further calls return true at once.
bool Connect(std::string& error)
{
    try {
        WaylandPlatform::instance();
        return true;
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

Platform& Backend()
{
    return WaylandPlatform::instance();
}

std::string DisplayName()
{
    return SocketToTry();
}

wl_display* Connection()
{
    return WaylandPlatform::instance().display();
}

int Scale()
{
    return WaylandPlatform::instance().scale();
}

}  // namespace platform::wayland
