// The native program as a Wayland client of the session's weston, and how
// the tests find its window: in a screenshot of the output over a probe that
// covers all of it, the window is every pixel not of the probe's colour.
#pragma once

#include "output_lines.h"
#include "weston.h"

#include "harness/image.h"
#include "harness/process.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wayland_e2e {

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size& a, const Size& b) { return a.width == b.width && a.height == b.height; }
    friend bool operator!=(const Size& a, const Size& b) { return !(a == b); }
};

std::string toString(const Size& size);
std::ostream& operator<<(std::ostream& out, const Size& size);

class ProgramOnWeston {
public:
    // Starts build/bin/<name> with weston's WAYLAND_DISPLAY and
    // XDG_RUNTIME_DIR, PEEKABOO_BACKEND=wayland and PEEKABOO_DEBUG=1, with
    // no DISPLAY and no X server in reach: it cannot fall back to X11. Its
    // standard error goes to <artifacts>/<name>-<count>.err.
    ProgramOnWeston(Weston& weston, const std::string& name = "peekaboo",
                    const std::map<std::string, std::string>& environment = {});
    ~ProgramOnWeston();
    ProgramOnWeston(ProgramOnWeston&&) = default;

    e2e::Process& process() { return process_; }
    const OutputLines& errors() const { return errors_; }

    // What its debug lines say, oldest first: "peekaboo: wayland:
    // committed WxH" and "... configured WxH".
    std::vector<Size> commits() const;
    std::vector<Size> configures() const;
    // Waits until a commit from the `from`th on is of `size`; false if none
    // comes within `timeout` or the program ends.
    bool waitForCommit(const Size& size, std::chrono::milliseconds timeout, std::size_t from = 0);
    // Waits for the first commit; throws with its output if none comes.
    Size waitForFirstCommit(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Its standard error and how it ended, for failure messages.
    std::string describe() const;

    // SIGTERM, then SIGKILL after `grace`.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(2));

private:
    std::vector<Size> sizesAfter(const std::string& prefix) const;

    OutputLines errors_;
    e2e::Process process_;
};

// The smallest rectangle holding every pixel of `image` that is not
// `colour`, leaving out those inside `ignored` (where a cursor shows);
// nothing when all are.
std::optional<e2e::Rect> boundsOfAllBut(const e2e::Image& image, std::uint32_t colour, const e2e::Rect& ignored = {});

// Waits until the output shows, over a probe of `probeColour` covering it,
// one window of `size` that has stayed put for `quiet`; returns where, in
// output coordinates. Nothing if that does not happen within `timeout`.
std::optional<e2e::Rect> waitForWindowOfSize(const Weston& weston, std::uint32_t probeColour, const Size& size,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(5),
                                             std::chrono::milliseconds quiet = std::chrono::milliseconds(150));
// Waits until the output shows a window exactly at `where`, still for `quiet`.
bool waitForWindowAt(const Weston& weston, std::uint32_t probeColour, const e2e::Rect& where,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5),
                     std::chrono::milliseconds quiet = std::chrono::milliseconds(150));

} // namespace wayland_e2e
