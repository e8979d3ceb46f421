// A plain coloured override-redirect window that the harness owns, to check
// what the screen shows and where clicks land (for example through a hole
// in the program's window). Keys reach it while it is under the pointer and
// the focus is PointerRoot (the X server's default without a window manager). It uses its own X connection so its events never
// mix with the Desktop's.
//
// Create probes only when a test needs one: under openbox the window manager
// must be running before any override-redirect window exists.
#pragma once

#include "harness/desktop.h"
#include "harness/image.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct ProbeEvent {
    enum class Kind { ButtonDown, ButtonUp, KeyDown, KeyUp };
    Kind kind = Kind::ButtonDown;
    int button = 0;  // for ButtonDown and ButtonUp
    std::string key; // keysym name, for KeyDown and KeyUp
    Point local;     // pointer position relative to the probe's top-left corner
    Point screen;    // absolute pointer position
};

std::string toString(const ProbeEvent& event);

class ProbeWindow {
public:
    // Creates the window at `bounds` filled with `rgb`, maps it on top of the
    // stack and returns once it is on screen.
    ProbeWindow(const std::string& displayName, const Rect& bounds, std::uint32_t rgb);
    ~ProbeWindow();
    ProbeWindow(const ProbeWindow&) = delete;
    ProbeWindow& operator=(const ProbeWindow&) = delete;

    WindowId id() const { return window_; }
    const Rect& bounds() const { return bounds_; }
    std::uint32_t colour() const { return colour_; }

    void raise();
    void lower();
    void moveTo(Point topLeft);

    // Reads the button and key events that reached the probe. Waits until at least
    // `atLeast` have been recorded or `timeout` passes, then returns all of
    // them and forgets them. With atLeast == 0 it returns what the server
    // has delivered by now, without waiting.
    std::vector<ProbeEvent> takeEvents(std::size_t atLeast = 0,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(1));

private:
    void drainPending();

    _XDisplay* display_ = nullptr;
    WindowId window_ = 0;
    Rect bounds_;
    std::uint32_t colour_ = 0;
    std::vector<ProbeEvent> recorded_;
};

} // namespace e2e
