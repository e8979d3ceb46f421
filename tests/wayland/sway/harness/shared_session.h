// The one sway session of a test binary, started by the first test that
// asks for it and ended after the last; and where a test leaves its files.
// Link the binary with sway_e2e_main, which also leaves a screenshot and
// the views at each test's first failure.
#pragma once

#include "harness/sway_session.h"

#include <string>

namespace sway_e2e {

SwaySession& session();

// $E2E_ARTIFACTS_DIR, else ./e2e-artifacts; in it the folder
// $E2E_ARTIFACTS_NAME when that is set (ctest names each test's). Made
// when it is not there yet.
std::string artifactsDir();
// A file of artifactsDir(), for what a program writes (its standard error).
std::string artifactPath(const std::string& fileName);

// The whole of a text file; "" when it cannot be read.
std::string readText(const std::string& path);

} // namespace sway_e2e
