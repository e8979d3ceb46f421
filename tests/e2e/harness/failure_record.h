// What a failing end-to-end test leaves behind, shared by every suite's
// main(): where its files go, and a hook run at each test's first failure,
// while whatever went wrong is still on the screen.
#pragma once

#include <functional>
#include <string>

namespace e2e {

// `name` with every character a file name should not have made '_'.
std::string fileNameFor(const std::string& name);

// $E2E_ARTIFACTS_DIR (else ./e2e-artifacts), and in it $E2E_ARTIFACTS_NAME
// when that is set: tests that ctest runs side by side write files of the
// same names, so each gets a folder of its own.
std::string artifactsFolder();

// Calls `record` with "Suite.test" at the first failure of each test, and
// says on stdout what it could not record. Google Test owns it once added.
void recordFirstFailures(std::function<void(const std::string& testName)> record);

} // namespace e2e
