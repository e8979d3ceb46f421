/*
 * Runs a command to its end by sending its two output streams to files in a scratch folder, then
 * reading them back into the result once it has exited. The scratch folder lives as long as the
 * call, so the text must be copied out before returning; a timeout throws and the output goes with
 * the folder.
 */
#include "command.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace install_tests {

TemporaryFolder::TemporaryFolder(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so the pattern holds the real path only after it
    // succeeds.
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot make a folder like " + pattern + ": " + std::strerror(errno));
    }
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // The error code overload keeps a failed removal from throwing out of a destructor, which
    // would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string CommandResult::describe() const
{
    return command + " ended with " + std::to_string(exitCode) + ":\n" + out + err;
}

CommandResult runCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                         e2e::ProcessOptions options)
{
    TemporaryFolder scratch("install-test-command-");
    // Replaces any output paths the caller set in its options.
    options.stdoutPath = scratch.path() + "/out";
    options.stderrPath = scratch.path() + "/err";
    CommandResult result;
    for (const std::string& word : argv) {
        result.command += (result.command.empty() ? "" : " ") + word;
    }
    e2e::Process process = e2e::Process::start(argv, options);
    const std::optional<int> exitCode = process.waitExit(timeout);
    if (!exitCode) {
        process.kill();
        throw std::runtime_error(result.command + " had not ended after " + std::to_string(timeout.count()) +
                                 " ms");
    }
    result.exitCode = *exitCode;
    result.out = readFile(options.stdoutPath);
    result.err = readFile(options.stderrPath);
    return result;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    // "a\n\nb\n" gives "a", "", "b": blank lines stay, and a final newline adds none.
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace install_tests
