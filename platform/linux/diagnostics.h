// What the native program's window-system backends say on standard error,
// and under which name.
#pragma once

#include <string>

namespace platform::linux_desktop {

// This program's file name, for messages on stderr.
std::string ProgramName();

// PEEKABOO_DEBUG=1 makes the backends say what they decided.
bool Debugging();

}  // namespace platform::linux_desktop
