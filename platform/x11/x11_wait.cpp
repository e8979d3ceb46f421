// Waiting for the window system: on the connection and on the wake pipe,
// which wake() writes to from any thread.
#include "platform/x11/x11_backend.h"

#include "platform/text/freetype_text.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace platform::x11 {

void X11Platform::wake()
{
    if (!wakePending_.exchange(true)) {
        const char byte = 1;
        // A full pipe already wakes the loop: nothing is lost then.
        [[maybe_unused]] ssize_t written = write(wakePipe_[1], &byte, 1);
    }
}

void X11Platform::drainWakePipe()
{
    char bytes[64];
    while (read(wakePipe_[0], bytes, sizeof bytes) > 0) {
    }
}

void X11Platform::waitEvents()
{
    sendAllBounds();
    // Every message of the drag is handled: what it grew goes back to size.
    fitImagesToFrames();
    // The fonts of what is shown are open: finding more font files can
    // wait until one is asked for.
    text::ReleaseFontLookup();
    XFlush(display_);
    // A round trip made while handling a message may have read events.
    if (XEventsQueued(display_, QueuedAlready) > 0 || wakePending_)
        return;
    pollfd sources[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    while (poll(sources, 2, -1) < 0) {
        if (errno != EINTR)
            throw std::runtime_error(std::string("waiting for X events: ") + std::strerror(errno));
    }
    // The flag is the wake; the byte only ends the wait.
    if (sources[1].revents)
        drainWakePipe();
}

}  // namespace platform::x11
