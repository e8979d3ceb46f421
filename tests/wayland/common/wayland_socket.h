// Whether a compositor is up: its socket accepts a client and answers a
// round trip.
#pragma once

#include <chrono>
#include <string>

namespace wayland_e2e {

// Connects to the socket at `path` (absolute), makes one round trip and
// disconnects; false if any of it fails.
bool answersRoundTrip(const std::string& socketPath);

// Polls answersRoundTrip() until it holds or `timeout` runs out.
bool waitForSocket(const std::string& socketPath, std::chrono::milliseconds timeout);

} // namespace wayland_e2e
