// What the install tests share: a scratch folder, and the desktop's own
// tools (validators, packagers, cmake) run to their end with what they
// printed kept for the checks and the failure messages.
#pragma once

#include "harness/process.h"

#include <chrono>
#include <string>
#include <vector>

namespace install_tests {

// A new folder under the system's temporary folder, deleted with everything
// in it when this goes. Throws saying why when it cannot be made.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct CommandResult {
    std::string command;  // as a shell would show it
    int exitCode = -1;
    std::string out;
    std::string err;
    // "<command> ended with 1:\n<out><err>", for failure messages.
    std::string describe() const;
};

// Runs argv[0] (looked up on PATH) to its end. Throws, after killing it,
// when it has not ended within `timeout`.
CommandResult runCommand(const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout = std::chrono::seconds(120),
                         e2e::ProcessOptions options = {});

// The whole of a file; throws naming it when it cannot be read.
std::string readFile(const std::string& path);

// The lines of `text`, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

} // namespace install_tests
