// The harness side of wayland_colour_probe (colour_probe_client.cpp): starts
// it on a compositor and reads what it reports.
#pragma once

#include "output_lines.h"

#include "harness/process.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wayland_e2e {

// The Linux codes of the buttons the probe reports (BTN_LEFT...).
constexpr unsigned kLinuxLeftButton = 0x110;
constexpr unsigned kLinuxRightButton = 0x111;
constexpr unsigned kLinuxMiddleButton = 0x112;

// One "press" or "release" line: the button and where, surface-local.
struct ButtonReport {
    bool pressed = false;
    unsigned button = 0;
    double x = 0;
    double y = 0;
};

std::string toString(const ButtonReport& report);

struct ColourProbeOptions {
    std::uint32_t colour = 0xFF00FF;
    int width = 0;
    int height = 0;
    std::string title = "colour probe";
    // WAYLAND_DISPLAY and XDG_RUNTIME_DIR of the compositor, and anything else.
    std::map<std::string, std::string> environment;
    // Its standard output goes to <outputFolder>/<title>.out, its errors to .err.
    std::string outputFolder;
};

class ColourProbe {
public:
    // Starts the probe and returns at once; waitUntilShown() waits for its
    // first frame.
    explicit ColourProbe(const ColourProbeOptions& options);
    ~ColourProbe();
    ColourProbe(ColourProbe&&) = default;
    ColourProbe& operator=(ColourProbe&&) = default;

    const ColourProbeOptions& options() const { return options_; }
    std::uint32_t colour() const { return options_.colour; }
    e2e::Process& process() { return process_; }
    const OutputLines& lines() const { return lines_; }

    // Waits until the compositor has drawn the probe once (its "shown"
    // line); throws with its output if it exits or does not get there.
    void waitUntilShown(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The size of its last commit; nothing before the first.
    std::optional<std::pair<int, int>> committedSize() const;

    // Every press and release reported so far, oldest first.
    std::vector<ButtonReport> buttons() const;
    // Waits until at least `atLeast` presses and releases are reported and
    // returns all of them (fewer if `timeout` ran out first).
    std::vector<ButtonReport> waitForButtons(std::size_t atLeast, std::chrono::milliseconds timeout) const;

    // What it said and what went wrong, for failure messages.
    std::string describe() const;

    // Ends it (SIGTERM, then SIGKILL).
    void stop();

private:
    ColourProbeOptions options_;
    OutputLines lines_;
    std::string errorPath_;
    e2e::Process process_;
};

} // namespace wayland_e2e
