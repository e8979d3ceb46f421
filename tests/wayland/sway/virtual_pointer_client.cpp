// The pointer of the sway tests: one zwlr_virtual_pointer_v1 device, held
// for the whole run so that a drag is one device's press, moves and
// release. It reads commands from standard input, one a line:
//
//   move <x> <y>                    to that pixel of the output layout
//   press [left|right|middle]       (left when no button is named)
//   release [left|right|middle]
//
// and answers each line on standard output once the compositor has
// handled it (after a roundtrip): "ok", or "error: <why>" for a line it
// cannot carry out. It ends at the end of its input.
//
//   usage: sway_virtual_pointer <layout width> <layout height>
#include "wlr-virtual-pointer-unstable-v1-client.h"

#include <wayland-client.h>

#include <linux/input-event-codes.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Filled in by announce() while main() waits in its first roundtrip. A member stays null when the
// compositor announces no such global: main() gives up without a manager but goes on without a
// seat.
struct Globals {
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
};

// Runs once for each global the compositor announces, from inside wl_display_roundtrip(). Binding
// at version 1 works with whatever version is announced, and limits the client to version 1
// requests.
void announce(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto* globals = static_cast<Globals*>(data);
    // The first seat wins: a later one fails this test, matches no other name and is ignored.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat) {
        globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        globals->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    }
}

// Does nothing, but has to exist: libwayland aborts when an event arrives for a null listener
// entry.
void withdraw(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener = {announce, withdraw};

// Event timestamps count from an arbitrary start, so the monotonic clock serves and clock changes
// cannot make them jump. 12 s and 345678901 ns give 12345; the 32-bit result wraps after about
// 49.7 days.
uint32_t nowMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// Accepts a whole decimal number from 1 to 100000 and leaves `value` alone otherwise. "1280"
// passes, "1280px" stops at the 'p' and fails, and a number too big for long is clamped by strtol
// and fails the upper limit.
bool parseExtent(const char* text, uint32_t& value)
{
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < 1 || parsed > 100000) {
        return false;
    }
    value = static_cast<uint32_t>(parsed);
    return true;
}

// The button a command names; 0 when it names none we know.
uint32_t buttonNamed(const std::string& name)
{
    if (name.empty() || name == "left") {
        return BTN_LEFT;
    }
    if (name == "right") {
        return BTN_RIGHT;
    }
    if (name == "middle") {
        return BTN_MIDDLE;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    uint32_t width = 0;
    uint32_t height = 0;
    if (argc != 3 || !parseExtent(argv[1], width) || !parseExtent(argv[2], height)) {
        std::fprintf(stderr, "usage: sway_virtual_pointer <layout width> <layout height>\n");
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "sway_virtual_pointer: cannot connect to the Wayland display '%s'\n",
                     std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "(unset)");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    // The globals arrive as events during this wait, so the manager can be tested only after it.
    if (wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "sway_virtual_pointer: the compositor closed the connection\n");
        return 1;
    }
    if (!globals.manager) {
        std::fprintf(stderr, "sway_virtual_pointer: the compositor offers no %s\n",
                     zwlr_virtual_pointer_manager_v1_interface.name);
        return 1;
    }
    // The protocol lets the seat be null; the compositor then picks one.
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager, globals.seat);
    // Creating the device only queued a request. This wait sends it and brings back a protocol
    // error before any command is read.
    if (wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "sway_virtual_pointer: the compositor refused the virtual pointer\n");
        return 1;
    }

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        std::string answer = "ok";
        if (command == "move") {
            long x = -1;
            long y = -1;
            std::string rest;
            // Extracting `rest` must fail, so "move 5 7 9" is refused. On a 1280 wide layout x
            // runs from 0 to 1279; negatives are refused before the casts to unsigned.
            if (!(words >> x >> y) || (words >> rest) || x < 0 || y < 0 || x >= static_cast<long>(width) || y >= static_cast<long>(height)) {
                answer = "error: 'move' takes a pixel of the " + std::to_string(width) + "x" +
                         std::to_string(height) + " layout, got '" + line + "'";
            } else {
                // The position is sent as a fraction of the extents, 640 of 1280 being halfway, so
                // the program's arguments must equal the real layout size for pixels to land where
                // asked.
                zwlr_virtual_pointer_v1_motion_absolute(pointer, nowMilliseconds(), static_cast<uint32_t>(x),
                                                        static_cast<uint32_t>(y), width, height);
                zwlr_virtual_pointer_v1_frame(pointer);
            }
        } else if (command == "press" || command == "release") {
            std::string name;
            std::string rest;
            words >> name;
            // With no word left `name` stays empty, which means the left button.
            const uint32_t button = buttonNamed(name);
            if (!button || (words >> rest)) {
                answer = "error: '" + command + "' takes left, right or middle, got '" + line + "'";
            } else {
                zwlr_virtual_pointer_v1_button(pointer, nowMilliseconds(), button,
                                               command == "press" ? WL_POINTER_BUTTON_STATE_PRESSED
                                                                  : WL_POINTER_BUTTON_STATE_RELEASED);
                zwlr_virtual_pointer_v1_frame(pointer);
            }
        } else {
            answer = "error: unknown command '" + line + "' (move <x> <y>, press, release)";
        }
        // Sends the queued requests and waits until the compositor has processed them, so "ok" is
        // never printed ahead of the event. Refused lines pass through here too.
        if (wl_display_roundtrip(display) < 0) {
            std::printf("error: the compositor closed the connection\n");
            std::fflush(stdout);
            return 1;
        }
        std::printf("%s\n", answer.c_str());
        // Standard output is fully buffered on a pipe; without the flush VirtualPointer::send()
        // would wait for this answer until its timeout.
        std::fflush(stdout);
    }

    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(globals.manager);
    // Disconnecting does not flush, so this roundtrip delivers the two destroy requests first.
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
