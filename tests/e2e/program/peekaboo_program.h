// What every end-to-end test of the Windows programs needs: where the
// cross-built executables and the drawn artwork are, and which window of a
// process is the program's own.
#pragma once

#include "harness/desktop.h"
#include "harness/image.h"
#include "platform/platform.h"

#include <string>

namespace peekaboo_e2e {

// The full path of one of the cross-built programs. Throws (so the test
// fails, never skips) when the build did not leave it where it should be.
std::string windowsProgram(const std::string& exeFileName);

// One of the pictures the artwork tool drew, decoded. Throws naming the file
// when it is missing or cannot be decoded.
platform::Pixels loadArt(const std::string& fileName);
// The same as an image of the harness.
e2e::Image loadArtImage(const std::string& fileName);

// Wine maps a 1x1 window for the application object beside the program's
// real windows, so a window of the process is only one of its own when it is
// bigger than that.
e2e::WindowPredicate realWindowOf(int pid);

}  // namespace peekaboo_e2e
