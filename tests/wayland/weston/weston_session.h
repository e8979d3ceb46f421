// The one weston of a test binary, started on first use on the session's
// Xvfb (e2e::Session) and stopped before it. Link with weston_main.cpp.
#pragma once

#include "colour_probe.h"
#include "weston.h"

#include <cstdint>

namespace wayland_e2e {

// The probes' colour: the X11 suite's desktop colour, which nothing the
// program draws uses, so any pixel of it inside the program's window is a
// hole showing the probe beneath.
constexpr std::uint32_t kProbeColour = 0xFF00FF;

// The binary's weston; throws with its log when it cannot start or has
// exited since.
Weston& sessionWeston();

// Stops sessionWeston(), if it was started; weston_main.cpp calls it
// before the X server goes.
void stopSessionWeston();

// A probe of kProbeColour as big as the output (weston places a window that
// big at the output's origin), shown and drawn: the output shows its colour
// everywhere. Throws with what it said when it does not get there.
ColourProbe showFullOutputProbe(Weston& weston, const std::string& title = "probe");

} // namespace wayland_e2e
