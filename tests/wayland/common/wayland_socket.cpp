/*
 * Tells whether a Wayland compositor is serving at a path, by being a short-lived client of it;
 * waitForSocket() repeats that whole attempt on each poll.
 */
#include "wayland_socket.h"

#include "harness/process.h"

#include <wayland-client.h>

#include <sys/stat.h>

namespace wayland_e2e {

bool answersRoundTrip(const std::string& socketPath)
{
    struct stat info {};
    if (stat(socketPath.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
        return false;
    }
    // An absolute name is taken as the socket's path, whatever
    // XDG_RUNTIME_DIR says.
    wl_display* display = wl_display_connect(socketPath.c_str());
    if (!display) {
        return false;
    }
    // The call returns the number of events dispatched, or -1 on error, so zero counts as an
    // answer.
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_display_disconnect(display);
    return answered;
}

bool waitForSocket(const std::string& socketPath, std::chrono::milliseconds timeout)
{
    return e2e::waitUntil([&] { return answersRoundTrip(socketPath); }, timeout);
}

} // namespace wayland_e2e
