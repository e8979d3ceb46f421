// The lines a child process writes to a file (its standard output or
// error), read as they come: the Wayland tests wait on what the probe and
// the program say.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace wayland_e2e {

using LineTest = std::function<bool(const std::string& line)>;

// A line that starts with `prefix`.
LineTest startingWith(const std::string& prefix);

struct FoundLine {
    std::size_t index = 0; // among all complete lines of the file
    std::string text;
};

class OutputLines {
public:
    explicit OutputLines(std::string path = {}) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }
    // The complete lines written so far (a last line without its newline is
    // still being written and is left out); none when the file is missing.
    std::vector<std::string> read() const;
    // The first line from index `from` on that passes `test`, if any yet.
    std::optional<FoundLine> find(const LineTest& test, std::size_t from = 0) const;
    // Polls find() until a line passes or `timeout` runs out.
    std::optional<FoundLine> waitFor(const LineTest& test, std::chrono::milliseconds timeout,
                                     std::size_t from = 0) const;
    // The whole file, its last `limit` characters, for failure messages.
    std::string tail(std::size_t limit = 4000) const;

private:
    std::string path_;
};

} // namespace wayland_e2e
