// The Wayland backend's own entry points, beside the Platform interface it
// implements: connecting (for the native program's main()), and what tests
// need to look at it from outside.
#pragma once

#include "platform/platform.h"

#include <string>

struct wl_display;

namespace platform::wayland {

// Connects to the compositor named by WAYLAND_DISPLAY ("wayland-0" when it
// is unset, as libwayland does), once, and checks it offers what the
// backend needs (wl_compositor, wl_shm, xdg_wm_base). On failure returns
// false with a message that names the compositor's socket.
bool Connect(std::string& error);

// The backend, once Connect succeeded.
Platform& Backend();

// The socket the backend connects (or connected) to.
std::string DisplayName();

// --- for tests -------------------------------------------------------------
wl_display* Connection();
// The buffer scale the backend draws for (the outputs' largest).
int Scale();

}  // namespace platform::wayland
