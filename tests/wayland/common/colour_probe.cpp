/*
 * Runs the colour probe as a child process and learns what happened to it from the text it prints.
 * The constructor sends the child's standard output and errors to two files named after the title,
 * and the query methods read and parse the output file afresh on each call instead of keeping
 * their own record. Callers normally construct, then call `waitUntilShown()` before sending input,
 * then read sizes or buttons. The destructor stops the child.
 */
#include "colour_probe.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace wayland_e2e {

namespace {

// The zero padding matters because the client insists on six digits: 0xFF becomes "0000FF".
std::string hexColour(std::uint32_t rgb)
{
    char text[8];
    std::snprintf(text, sizeof text, "%06X", rgb & 0xFFFFFFu);
    return text;
}

// Keeps a title from adding folders to the path. Titles such as "a b" and "a/b" both give "a_b",
// so probes running side by side need titles that differ in letters or digits.
std::string safeFileName(const std::string& name)
{
    std::string safe;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        safe += plain ? c : '_';
    }
    return safe.empty() ? "probe" : safe;
}

std::optional<ButtonReport> parseButton(const std::string& line)
{
    char word[16] = {};
    ButtonReport report;
    // "press 272 10.5 20" yields four values; the width 15 leaves room for the terminator in
    // `word`.
    if (std::sscanf(line.c_str(), "%15s %u %lf %lf", word, &report.button, &report.x, &report.y) != 4) {
        return std::nullopt;
    }
    const std::string kind = word;
    // The count alone is not enough: "enter 10.5 20" also yields four values, as 10, .5 and 20.
    if (kind != "press" && kind != "release") {
        return std::nullopt;
    }
    report.pressed = kind == "press";
    return report;
}

} // namespace

std::string toString(const ButtonReport& report)
{
    std::ostringstream text;
    text << (report.pressed ? "press " : "release ") << report.button << " at (" << report.x << ", " << report.y
         << ")";
    return text.str();
}

ColourProbe::ColourProbe(const ColourProbeOptions& options) : options_(options)
{
    if (options.width < 1 || options.height < 1) {
        throw std::invalid_argument("a colour probe needs a size, got " + std::to_string(options.width) + "x" +
                                    std::to_string(options.height));
    }
    const std::string base = options.outputFolder + "/" + safeFileName(options.title);
    lines_ = OutputLines(base + ".out");
    errorPath_ = base + ".err";
    e2e::ProcessOptions processOptions;
    processOptions.environment = options.environment;
    processOptions.stdoutPath = lines_.path();
    processOptions.stderrPath = errorPath_;
    process_ = e2e::Process::start({WAYLAND_COLOUR_PROBE, "--colour=" + hexColour(options.colour),
                                    "--size=" + std::to_string(options.width) + "x" + std::to_string(options.height),
                                    "--title=" + options.title},
                                   processOptions);
}

ColourProbe::~ColourProbe()
{
    stop();
}

void ColourProbe::waitUntilShown(std::chrono::milliseconds timeout)
{
    bool exited = false;
    const bool shown = e2e::waitUntil(
        [&] {
            // The line is looked for before the process is checked, so a probe that reported
            // "shown" and then exited still counts as shown.
            if (lines_.find([](const std::string& line) { return line == "shown"; })) {
                return true;
            }
            // An exit ends the wait early instead of using up the timeout; the flag then tells it
            // apart from success.
            exited = !process_.running();
            return exited;
        },
        timeout);
    if (!shown || exited) {
        throw std::runtime_error("the colour probe was not shown within " + std::to_string(timeout.count()) +
                                 " ms (" + process_.describe() + ")\n" + describe());
    }
}

std::optional<std::pair<int, int>> ColourProbe::committedSize() const
{
    std::optional<std::pair<int, int>> size;
    for (const std::string& line : lines_.read()) {
        int width = 0;
        int height = 0;
        if (std::sscanf(line.c_str(), "committed %dx%d", &width, &height) == 2) {
            // Each match replaces the one before, so the last commit wins.
            size = std::make_pair(width, height);
        }
    }
    return size;
}

std::vector<ButtonReport> ColourProbe::buttons() const
{
    std::vector<ButtonReport> reports;
    for (const std::string& line : lines_.read()) {
        if (auto report = parseButton(line)) {
            reports.push_back(*report);
        }
    }
    return reports;
}

std::vector<ButtonReport> ColourProbe::waitForButtons(std::size_t atLeast, std::chrono::milliseconds timeout) const
{
    std::vector<ButtonReport> reports;
    // The assignment keeps the latest reading, so a timeout returns what has arrived so far and
    // does not throw.
    e2e::waitUntil([&] { return (reports = buttons()).size() >= atLeast; }, timeout);
    return reports;
}

std::string ColourProbe::describe() const
{
    OutputLines errors(errorPath_);
    std::string text = "the probe said:\n" + lines_.tail();
    const std::string complaints = errors.tail();
    if (!complaints.empty()) {
        text += "\nand on its standard error:\n" + complaints;
    }
    return text;
}

void ColourProbe::stop()
{
    // A pid of 0 is taken to mean there is no process to end.
    if (process_.pid() != 0) {
        process_.terminate(std::chrono::seconds(2));
    }
}

} // namespace wayland_e2e
