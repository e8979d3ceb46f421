// A plain top-level window as any ordinary program makes one: managed by the
// window manager (framed, given the focus when clicked, listed by a
// taskbar), titled, and taking part in WM_DELETE_WINDOW. It records close
// requests instead of acting on them, so a test can tell whether a close
// meant for another window reached it. It uses its own X connection.
#pragma once

#include "harness/desktop.h"
#include "harness/image.h"

#include <cstdint>
#include <string>

namespace e2e {

class OrdinaryWindow {
public:
    // Creates the window, asks for `bounds` (client area, USPosition so the
    // window manager keeps the place), maps it and returns once the window
    // manager has mapped it.
    OrdinaryWindow(const std::string& displayName, const std::string& title, const Rect& bounds, std::uint32_t rgb);
    ~OrdinaryWindow();
    OrdinaryWindow(const OrdinaryWindow&) = delete;
    OrdinaryWindow& operator=(const OrdinaryWindow&) = delete;

    // The client window, as _NET_ACTIVE_WINDOW names it.
    WindowId id() const { return window_; }
    std::uint32_t colour() const { return colour_; }
    // Still exists and is mapped.
    bool mapped();
    // WM_DELETE_WINDOW messages received so far.
    int closeRequests();

private:
    void drainPending();

    _XDisplay* display_ = nullptr;
    WindowId window_ = 0;
    std::uint32_t colour_ = 0;
    int closeRequests_ = 0;
};

} // namespace e2e
