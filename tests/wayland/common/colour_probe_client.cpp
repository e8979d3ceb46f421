// A Wayland client for the end-to-end tests: one xdg toplevel filled with a
// single colour, which says on standard output, one flushed line each, what
// happened to it:
//
//   configured <width>x<height>     each configure of the toplevel (0x0: any size)
//   committed <width>x<height>      each commit of a new buffer
//   shown                           the first frame callback: the compositor drew it
//   enter <x> <y>                   the pointer came in, surface-local
//   press <button> <x> <y>          a pointer button went down (Linux button code)
//   release <button> <x> <y>        and up again
//   closed                          the compositor asked it to close; it exits 0
//
// The tests put it beneath the program and read these lines to learn what
// reached it. Usage:
//
//   wayland_colour_probe --colour=RRGGBB --size=<width>x<height> [--title=TEXT]
//
// It hides the pointer while the pointer is over it, so that a screenshot
// shows its colour alone.
#include "xdg-shell-client.h"

#include <wayland-client.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The state shared by the callbacks, which receive its address as their user data. It lives in
// `main` and must stay at that address until the display is disconnected.
struct Probe {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;

    // 0xRRGGBB without alpha; the top byte is filled in when drawing.
    std::uint32_t colour = 0;
    // From --size, at least 1 each; used on an axis where the compositor leaves the choice to the
    // client.
    int wantedWidth = 0;
    int wantedHeight = 0;
    // The size the last configure asked for (0 lets the probe choose).
    int configuredWidth = 0;
    int configuredHeight = 0;
    // The size of the last committed buffer. It starts at 0x0, which no drawn size can equal, so
    // the first configure always draws.
    int bufferWidth = 0;
    int bufferHeight = 0;
    bool reportedShown = false;
    bool closed = false;
    // The last known position, kept because button events carry no coordinates.
    double pointerX = 0;
    double pointerY = 0;
};

// Errors go to standard error, so standard output holds nothing but report lines.
[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "wayland_colour_probe: %s\n", why.c_str());
    std::exit(1);
}

// The attribute lets the compiler check the arguments, from the second on, against the format.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void report(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::putchar('\n');
    // Output to a file is block-buffered by default, so without the flush a reader polling the
    // file could wait for a line already reported.
    std::fflush(stdout);
}

// ---- drawing ----

void onBufferRelease(void*, wl_buffer* buffer)
{
    // Release means the compositor has finished reading the buffer. Each buffer serves one commit,
    // so it is destroyed here and not reused.
    wl_buffer_destroy(buffer);
}
const wl_buffer_listener bufferListener = {onBufferRelease};

void onFrameDone(void* data, wl_callback* callback, std::uint32_t)
{
    auto* probe = static_cast<Probe*>(data);
    wl_callback_destroy(callback);
    // A resize before the first frame is done asks for a second callback, so two can be pending;
    // the flag keeps "shown" to one line.
    if (!probe->reportedShown) {
        probe->reportedShown = true;
        report("shown");
    }
}
const wl_callback_listener frameListener = {onFrameDone};

// One buffer of the probe's colour at `width` x `height`, attached and
// committed; the buffer frees itself once the compositor lets it go.
void drawAndCommit(Probe& probe, int width, int height)
{
    // Four bytes per pixel: 300x200 gives a stride of 1200 and a size of 240000 bytes.
    const int stride = width * 4;
    const std::size_t size = static_cast<std::size_t>(stride) * height;
    // An anonymous file in memory, which can be shared with the compositor by passing its
    // descriptor.
    int fd = memfd_create("wayland_colour_probe", MFD_CLOEXEC);
    if (fd < 0) {
        fail(std::string("memfd_create failed: ") + std::strerror(errno));
    }
    // A new memfd is empty, and writing to a mapping beyond the end of its file would raise
    // SIGBUS.
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        fail(std::string("cannot size the buffer: ") + std::strerror(errno));
    }
    // MAP_SHARED is what makes the pixels reach the file; a private mapping would keep them in
    // this process.
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        fail(std::string("cannot map the buffer: ") + std::strerror(errno));
    }
    auto* pixels = static_cast<std::uint32_t*>(memory);
    const std::uint32_t opaque = 0xFF000000u | probe.colour;
    for (std::size_t i = 0; i < size / 4; ++i) {
        pixels[i] = opaque;
    }
    // The pixels stay in the file, so the mapping is no longer needed once they are written.
    munmap(memory, size);
    wl_shm_pool* pool = wl_shm_create_pool(probe.shm, fd, static_cast<std::int32_t>(size));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive on the compositor's side, and libwayland duplicates
    // the descriptor when it queues the request, so both the pool and `fd` can go now.
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(buffer, &bufferListener, nullptr);

    wl_surface_attach(probe.surface, buffer, 0, 0);
    // This request exists from wl_surface version 4 on, the highest version `onGlobal` asks for;
    // lowering that limit would mean using wl_surface_damage here.
    wl_surface_damage_buffer(probe.surface, 0, 0, width, height);
    // The frame request is part of the pending surface state, so it has to come before the commit.
    // Once "shown" is out, later buffers ask for none.
    if (!probe.reportedShown) {
        wl_callback_add_listener(wl_surface_frame(probe.surface), &frameListener, &probe);
    }
    // Attach, damage and the frame request take effect together here.
    wl_surface_commit(probe.surface);
    probe.bufferWidth = width;
    probe.bufferHeight = height;
    report("committed %dx%d", width, height);
}

// ---- the shell ----

void onPing(void*, xdg_wm_base* wmBase, std::uint32_t serial)
{
    // A client that leaves pings unanswered may be treated as hung by the compositor.
    xdg_wm_base_pong(wmBase, serial);
}
const xdg_wm_base_listener wmBaseListener = {onPing};

// Ends a configure sequence: `onToplevelConfigure` has stored the size by now, and this turns it
// into a buffer. The acknowledgement must precede the commit that answers it. Each axis falls back
// on its own: with --size=300x200, a configure of 0x0 draws 300x200 and one of 640x0 draws
// 640x200.
void onSurfaceConfigure(void* data, xdg_surface* xdgSurface, std::uint32_t serial)
{
    auto* probe = static_cast<Probe*>(data);
    xdg_surface_ack_configure(xdgSurface, serial);
    const int width = probe->configuredWidth > 0 ? probe->configuredWidth : probe->wantedWidth;
    const int height = probe->configuredHeight > 0 ? probe->configuredHeight : probe->wantedHeight;
    if (width != probe->bufferWidth || height != probe->bufferHeight) {
        drawAndCommit(*probe, width, height);
    } else {
        // The size is unchanged, for example when only the activation state differs. The commit
        // applies the acknowledged configure with the old buffer, and no "committed" line is
        // printed.
        wl_surface_commit(probe->surface);
    }
}
const xdg_surface_listener surfaceListener = {onSurfaceConfigure};

// Stores the size but draws nothing, because the configure is complete only when the xdg_surface
// event follows. The line shows the raw request, so 0x0 is printed as such.
void onToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*)
{
    auto* probe = static_cast<Probe*>(data);
    probe->configuredWidth = width;
    probe->configuredHeight = height;
    report("configured %dx%d", width, height);
}
void onToplevelClose(void* data, xdg_toplevel*)
{
    auto* probe = static_cast<Probe*>(data);
    // The loop in `main` sees this after the current dispatch returns, so events already queued
    // may still be reported after "closed".
    probe->closed = true;
    report("closed");
}
// configure_bounds and wm_capabilities come from version 4 on; the probe binds 1.
const xdg_toplevel_listener toplevelListener = {onToplevelConfigure, onToplevelClose, nullptr, nullptr};

// ---- the pointer ----

void onPointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface*, wl_fixed_t x, wl_fixed_t y)
{
    auto* probe = static_cast<Probe*>(data);
    probe->pointerX = wl_fixed_to_double(x);
    probe->pointerY = wl_fixed_to_double(y);
    // No cursor image over the probe: the screenshot shows its colour alone.
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
    report("enter %g %g", probe->pointerX, probe->pointerY);
}
// Handlers with nothing to do still need a function: libwayland aborts the client when an event
// arrives for a null entry.
void onPointerLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
// Motion is not reported; it only keeps the position up to date for the next button line.
void onPointerMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    auto* probe = static_cast<Probe*>(data);
    probe->pointerX = wl_fixed_to_double(x);
    probe->pointerY = wl_fixed_to_double(y);
}
void onPointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button, std::uint32_t state)
{
    auto* probe = static_cast<Probe*>(data);
    // The button is printed in decimal, so the left button, 0x110, at 10.5, 20 gives "press 272
    // 10.5 20".
    report("%s %u %g %g", state == WL_POINTER_BUTTON_STATE_PRESSED ? "press" : "release", button, probe->pointerX,
           probe->pointerY);
}
void onPointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void onPointerFrame(void*, wl_pointer*) {}
void onPointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
void onPointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void onPointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
// The entries follow the order of the events in the protocol, since libwayland picks the handler
// by event number.
const wl_pointer_listener pointerListener = {onPointerEnter,      onPointerLeave,    onPointerMotion,
                                             onPointerButton,     onPointerAxis,     onPointerFrame,
                                             onPointerAxisSource, onPointerAxisStop, onPointerAxisDiscrete,
                                             nullptr}; // axis_value120 comes from version 8 on; the probe binds 5

// Capabilities can be announced again as devices come and go. The null checks keep one pointer
// object at a time, and a pointer that returns gets a new object with the listener attached.
void onSeatCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities)
{
    auto* probe = static_cast<Probe*>(data);
    const bool hasPointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (hasPointer && !probe->pointer) {
        probe->pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(probe->pointer, &pointerListener, probe);
    } else if (!hasPointer && probe->pointer) {
        wl_pointer_destroy(probe->pointer);
        probe->pointer = nullptr;
    }
}
void onSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener = {onSeatCapabilities, onSeatName};

// ---- globals ----

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
    auto* probe = static_cast<Probe*>(data);
    // Asking for more than the compositor offers is a protocol error, and going above `highest`
    // would bring events the listeners leave null. With a limit of 5, an offer of 8 binds 5 and an
    // offer of 3 binds 3.
    auto bind = [&](const wl_interface* wanted, std::uint32_t highest) {
        return wl_registry_bind(registry, name, wanted, version < highest ? version : highest);
    };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        probe->compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        probe->shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        probe->wmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
        // Attached right after binding, before any ping can be dispatched.
        xdg_wm_base_add_listener(probe->wmBase, &wmBaseListener, probe);
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !probe->seat) {
        // The first seat announced is used and later ones are ignored. Its capabilities are sent
        // in answer to this bind.
        probe->seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
        wl_seat_add_listener(probe->seat, &seatListener, probe);
    }
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

// ---- the command line ----

bool startsWith(const std::string& text, const std::string& prefix)
{
    // compare() clamps the length, so a text shorter than the prefix compares unequal and does not
    // throw.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Fills the probe's colour and wanted size, and `title` if given; a repeated option overrides the
// earlier one. Anything unusable ends the process through `fail`, so a return means the required
// values are set.
void parseArguments(int argc, char** argv, Probe& probe, std::string& title)
{
    bool haveColour = false;
    bool haveSize = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (startsWith(argument, "--colour=")) {
            const std::string hex = argument.substr(9);
            char* end = nullptr;
            unsigned long value = std::strtoul(hex.c_str(), &end, 16);
            // The length check rejects "F0F", and the end check rejects "FF00GG", where parsing
            // stops at the first G.
            if (hex.size() != 6 || *end != '\0') {
                fail("--colour takes six hex digits RRGGBB, got '" + hex + "'");
            }
            probe.colour = static_cast<std::uint32_t>(value);
            haveColour = true;
        } else if (startsWith(argument, "--size=")) {
            char tail = 0;
            // The trailing %c detects leftovers: "300x200" converts two values, while "300x200px"
            // converts three and is refused.
            if (std::sscanf(argument.c_str() + 7, "%dx%d%c", &probe.wantedWidth, &probe.wantedHeight, &tail) != 2 ||
                probe.wantedWidth < 1 || probe.wantedHeight < 1) {
                fail("--size takes <width>x<height>, got '" + argument.substr(7) + "'");
            }
            haveSize = true;
        } else if (startsWith(argument, "--title=")) {
            title = argument.substr(8);
        } else {
            fail("unknown argument '" + argument +
                 "'\nusage: wayland_colour_probe --colour=RRGGBB --size=<width>x<height> [--title=TEXT]");
        }
    }
    if (!haveColour || !haveSize) {
        fail("--colour and --size are needed");
    }
}

} // namespace

int main(int argc, char** argv)
{
    Probe probe;
    std::string title = "colour probe";
    parseArguments(argc, argv, probe, title);

    // A null name makes libwayland use WAYLAND_DISPLAY, or "wayland-0" when that is unset, which
    // the error message mirrors.
    probe.display = wl_display_connect(nullptr);
    if (!probe.display) {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        fail(std::string("cannot connect to the Wayland display '") + (name ? name : "wayland-0") +
             "': " + std::strerror(errno));
    }
    wl_registry* registry = wl_display_get_registry(probe.display);
    wl_registry_add_listener(registry, &registryListener, &probe);
    // Blocks until the compositor has handled the registry request, so the initial globals have
    // gone through `onGlobal` before the check below.
    wl_display_roundtrip(probe.display);
    // A seat is not required: without one the probe still draws, but reports no pointer lines.
    if (!probe.compositor || !probe.shm || !probe.wmBase) {
        fail("the compositor lacks wl_compositor, wl_shm or xdg_wm_base");
    }
    // The seat's capabilities arrive in this second round trip.
    wl_display_roundtrip(probe.display);

    probe.surface = wl_compositor_create_surface(probe.compositor);
    // The plain surface becomes a window in two steps, xdg_surface and then toplevel. Both
    // listeners are attached before the first commit, so the configure it brings on is not missed.
    probe.xdgSurface = xdg_wm_base_get_xdg_surface(probe.wmBase, probe.surface);
    xdg_surface_add_listener(probe.xdgSurface, &surfaceListener, &probe);
    probe.toplevel = xdg_surface_get_toplevel(probe.xdgSurface);
    xdg_toplevel_add_listener(probe.toplevel, &toplevelListener, &probe);
    xdg_toplevel_set_title(probe.toplevel, title.c_str());
    xdg_toplevel_set_app_id(probe.toplevel, "wayland_colour_probe");
    // The first commit carries no buffer: the compositor answers with the
    // first configure, and the buffer follows it.
    wl_surface_commit(probe.surface);

    while (!probe.closed) {
        // Sends pending requests, then blocks until events arrive and runs their callbacks;
        // drawing and reporting after this point happen inside this call.
        if (wl_display_dispatch(probe.display) < 0) {
            fail(std::string("lost the Wayland display: ") + std::strerror(errno));
        }
    }
    // The protocol wants the toplevel destroyed before its xdg_surface, and that before the
    // wl_surface.
    xdg_toplevel_destroy(probe.toplevel);
    xdg_surface_destroy(probe.xdgSurface);
    wl_surface_destroy(probe.surface);
    wl_display_disconnect(probe.display);
    return 0;
}
