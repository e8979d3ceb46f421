// The message queue: getMessage and peekMessage take what is ready (queued
// messages, then a wake, then paints), waiting on the connection and the
// wake pipe; sendMessage applies the window system's own behaviour to what
// the client left alone.
#include "platform/x11/x11_backend.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace platform::x11 {

bool X11Platform::getMessage(MSG& msg)
{
    for (;;) {
        if (takeReady(msg))
            return true;
        if (quitPending_) {
            quitPending_ = false;
            msg = MSG{};
            msg.message = WM_QUIT;
            msg.wParam = static_cast<WPARAM>(quitCode_);
            return false;
        }
        waitForInput();
    }
}

bool X11Platform::peekMessage(MSG& msg)
{
    return takeReady(msg);
}

void X11Platform::dispatchMessage(const MSG& msg)
{
    if (msg.hwnd && windows_.count(msg.hwnd))
        sendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

LRESULT X11Platform::sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    X11Window& w = stateOf(window, "sendMessage");
    LRESULT result = 0;
    if (w.client && w.client->windowMessage(window, message, wParam, lParam, result))
        return result;
    if (!windows_.count(window))
        return 0;  // the client destroyed it
    // The window system's own behaviour for what the client left alone.
    if (message == WM_PAINT && w.xid) {
        repaintFromImage(w);
    } else if (message == WM_NCLBUTTONDOWN && wParam == HTCAPTION && w.xid) {
        beginMove(window);
    }
    return 0;
}

void X11Platform::postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window && !windows_.count(window))
        throw std::invalid_argument("postMessage: not a window handle");
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = lastTime_;
    msg.pt = pointer_;
    queue_.push_back(msg);
}

void X11Platform::postQuit(int exitCode)
{
    quitPending_ = true;
    quitCode_ = exitCode;
}

void X11Platform::wake()
{
    if (!wakePending_.exchange(true)) {
        const char byte = 1;
        // A full pipe already wakes the loop: nothing is lost then.
        [[maybe_unused]] ssize_t written = write(wakePipe_[1], &byte, 1);
    }
}

bool X11Platform::takeWake(MSG& msg)
{
    if (!wakePending_.exchange(false))
        return false;
    drainWakePipe();
    msg = MSG{};
    msg.message = WM_NULL;
    msg.time = lastTime_;
    msg.pt = pointer_;
    return true;
}

void X11Platform::drainWakePipe()
{
    char bytes[64];
    while (read(wakePipe_[0], bytes, sizeof bytes) > 0) {
    }
}

bool X11Platform::takePaint(MSG& msg)
{
    for (auto& entry : windows_) {
        X11Window& w = *entry.second;
        if (w.needsPaint && w.shown && w.client) {
            msg = MSG{};
            msg.hwnd = w.handle;
            msg.message = WM_PAINT;
            msg.time = lastTime_;
            msg.pt = pointer_;
            return true;
        }
    }
    return false;
}

// Queued messages first, then a wake, then (unless a quit waits) paints.
bool X11Platform::takeReady(MSG& msg)
{
    readEvents();
    if (!queue_.empty()) {
        msg = queue_.front();
        queue_.pop_front();
        messagePos_ = msg.pt;
        return true;
    }
    if (takeWake(msg))
        return true;
    if (quitPending_)
        return false;
    return takePaint(msg);
}

void X11Platform::waitForInput()
{
    XFlush(display_);
    // A round trip made while handling a message may have read events.
    if (XEventsQueued(display_, QueuedAlready) > 0 || wakePending_)
        return;
    pollfd sources[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    while (poll(sources, 2, -1) < 0) {
        if (errno != EINTR)
            throw std::runtime_error(std::string("waiting for X events: ") + std::strerror(errno));
    }
    if (sources[1].revents)
        drainWakePipe();
}

}  // namespace platform::x11
