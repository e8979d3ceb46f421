/*
 * Rereads the file from the start on every query and cuts it at newlines; nothing is kept between
 * calls. An index from one find() still fits the next as long as the writer only appends.
 * waitFor() polls find(), which searches what read() returns.
 */
#include "output_lines.h"

#include "harness/process.h"

#include <fstream>
#include <sstream>

namespace wayland_e2e {

namespace {

std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

LineTest startingWith(const std::string& prefix)
{
    // The prefix is captured by value, since the test can outlive the argument. A line shorter
    // than the prefix compares unequal.
    return [prefix](const std::string& line) { return line.compare(0, prefix.size(), prefix) == 0; };
}

std::vector<std::string> OutputLines::read() const
{
    const std::string text = readWhole(path_);
    std::vector<std::string> lines;
    std::size_t begin = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', begin)) {
        // For "a\nbc" this stores "a" and moves begin to 2; "bc" has no newline yet and is
        // dropped.
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

std::optional<FoundLine> OutputLines::find(const LineTest& test, std::size_t from) const
{
    const std::vector<std::string> lines = read();
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (test(lines[i])) {
            return FoundLine{i, lines[i]};
        }
    }
    return std::nullopt;
}

std::optional<FoundLine> OutputLines::waitFor(const LineTest& test, std::chrono::milliseconds timeout,
                                              std::size_t from) const
{
    std::optional<FoundLine> found;
    e2e::waitUntil([&] { return (found = find(test, from)).has_value(); }, timeout);
    return found;
}

std::string OutputLines::tail(std::size_t limit) const
{
    const std::string text = readWhole(path_);
    return text.size() > limit ? "..." + text.substr(text.size() - limit) : text;
}

} // namespace wayland_e2e
