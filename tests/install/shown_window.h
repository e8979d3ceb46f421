// The installed or unpacked program's window as a person sees it: shown,
// still, and drawn as the layout and the artwork say.
#pragma once

#include "harness/desktop.h"
#include "harness/process.h"

#include <string>

namespace install_tests {

struct ShownWindow {
    e2e::TopLevelWindow window;
    // How its pixels differ from what they must be; empty when they agree.
    std::string mismatches;
};

// Waits until the main window of `program` shows and the screen stands
// still, then compares its pixels with the expected picture (the label's
// characters, whose shape the font decides, aside; some of them must show).
// Throws, listing the windows, when none shows.
ShownWindow awaitMainWindow(const e2e::Process& program, const std::string& what);

} // namespace install_tests
