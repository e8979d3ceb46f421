/*
 * Runs the program as a client of weston and watches it from two sides: the sizes it reports on
 * its standard error, and the window seen in screenshots of the output. The debug lines are read
 * again on each poll and turned into lists of sizes, which the commit waits search. The window
 * waits share one loop that asks for a matching rectangle and then for unchanged pixels over a
 * quiet time. They rely on the probe filling the rest of the output, since a stray pixel of
 * another colour widens the bounds found.
 */
#include "program_on_weston.h"

#include "harness/session.h"
#include "program/program.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>
#include <stdexcept>

namespace wayland_e2e {

namespace {

// Both prefixes end in a space, so that the size follows directly. They must match the program's
// wording to the letter, or the lists of sizes stay empty.
const std::string kCommitted = "peekaboo: wayland: committed ";
const std::string kConfigured = "peekaboo: wayland: configured ";

// Counts launches across the whole test binary, so two runs of the same program write to different
// files.
int launches = 0;

// Polls the output until `matches` holds for the window found there and
// has gone on holding, with the same pixels, for `quiet`.
std::optional<e2e::Rect> waitForStillWindow(const Weston& weston, std::uint32_t probeColour,
                                            const std::function<bool(const e2e::Rect&)>& matches,
                                            std::chrono::milliseconds timeout, std::chrono::milliseconds quiet)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<e2e::Image> still;
    auto stillSince = std::chrono::steady_clock::now();
    for (;;) {
        e2e::Image output = weston.grabOutput();
        const auto now = std::chrono::steady_clock::now();
        // Worked out before the picture may be moved into `still` below.
        std::optional<e2e::Rect> found = boundsOfAllBut(output, probeColour);
        if (found && matches(*found)) {
            // The first match, or any changed pixel on the whole output, starts the quiet time
            // anew. With a quiet of 150 ms, a window that last changed in the reading at 100 ms is
            // returned by the first unchanged reading at 250 ms or later.
            if (!still || still->pixels != output.pixels) {
                still = std::move(output);
                stillSince = now;
            } else if (now - stillSince >= quiet) {
                return found;
            }
        } else {
            // A reading without a match drops the kept picture, so time spent still before it does
            // not count.
            still.reset();
        }
        // Checked after the reading, so even a timeout of zero takes one screenshot. The timeout
        // has to leave room for the quiet time as well.
        if (now >= deadline) {
            return std::nullopt;
        }
        e2e::pause(std::chrono::milliseconds(20));
    }
}

} // namespace

std::string toString(const Size& size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::ostream& operator<<(std::ostream& out, const Size& size)
{
    return out << toString(size);
}

ProgramOnWeston::ProgramOnWeston(Weston& weston, const std::string& name,
                                 const std::map<std::string, std::string>& environment)
{
    weston.requireRunning();
    const std::string path = peekaboo_e2e::programPath(e2e::ProgramKind::Native, name);
    errors_ = OutputLines(peekaboo_e2e::artifactPath(name + "-" + std::to_string(++launches) + ".err"));
    e2e::ProcessOptions options;
    options.environment = weston.clientEnvironment();
    options.environment["PEEKABOO_BACKEND"] = "wayland";
    options.environment["PEEKABOO_DEBUG"] = "1";
    // Applied last, so a caller's value replaces any set above.
    for (const auto& [key, value] : environment) {
        options.environment[key] = value;
    }
    options.stderrPath = errors_.path();
    options.stdoutPath = errors_.path() + ".out";
    // No X server can be reached from where the program runs: DISPLAY is
    // taken away (the harness can add and replace variables, not remove
    // them), and a mount and network namespace of its own hide every X
    // socket, so a program that fell back to X11 (on ":0", say) could not
    // show up on another test's Xvfb. The Wayland socket is a file and stays
    // in reach. Each step execs the next: the pid is the program's.
    process_ = e2e::Process::start(
        {"unshare", "--mount", "--net", "sh", "-c",
         "if [ -d /tmp/.X11-unix ]; then mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix || exit 125; fi; "
         "exec env -u DISPLAY \"$0\"",
         path},
        options);
}

ProgramOnWeston::~ProgramOnWeston()
{
    stop();
}

std::vector<Size> ProgramOnWeston::sizesAfter(const std::string& prefix) const
{
    std::vector<Size> sizes;
    for (const std::string& line : errors_.read()) {
        if (line.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        Size size;
        char tail = 0;
        // The third conversion catches anything after the height: "600x520" fills two fields and
        // is taken, "600x520 again" fills three and is passed over, and "600x" fills only one.
        if (std::sscanf(line.c_str() + prefix.size(), "%dx%d%c", &size.width, &size.height, &tail) == 2) {
            sizes.push_back(size);
        }
    }
    return sizes;
}

std::vector<Size> ProgramOnWeston::commits() const
{
    return sizesAfter(kCommitted);
}

std::vector<Size> ProgramOnWeston::configures() const
{
    return sizesAfter(kConfigured);
}

bool ProgramOnWeston::waitForCommit(const Size& size, std::chrono::milliseconds timeout, std::size_t from)
{
    bool ended = false;
    const bool committed = e2e::waitUntil(
        [&] {
            const std::vector<Size> all = commits();
            // `from` is an index counted from zero. Passing commits().size() as read before an
            // action skips what came earlier: after three commits, 3 looks at the fourth and
            // later.
            for (std::size_t i = from; i < all.size(); ++i) {
                if (all[i] == size) {
                    return true;
                }
            }
            // Returning true here only cuts the wait short when the program is gone; the flag then
            // turns the result into false.
            ended = !process_.running();
            return ended;
        },
        timeout);
    return committed && !ended;
}

Size ProgramOnWeston::waitForFirstCommit(std::chrono::milliseconds timeout)
{
    std::vector<Size> all;
    // The list is filled inside the condition, so the code below judges the same reading that
    // ended the wait. The wait's own result is not needed: an empty list means failure, by timeout
    // or by the program ending.
    e2e::waitUntil([&] { return !(all = commits()).empty() || !process_.running(); }, timeout);
    if (all.empty()) {
        throw std::runtime_error((process_.running() ? "the program committed no frame within " +
                                                           std::to_string(timeout.count()) + " ms\n"
                                                     : std::string("the program ended before its first commit\n")) +
                                 describe());
    }
    return all.front();
}

std::string ProgramOnWeston::describe() const
{
    return "the program (" + process_.describe() + ") said on its standard error (" + errors_.path() + "):\n" +
           errors_.tail();
}

void ProgramOnWeston::stop(std::chrono::milliseconds grace)
{
    // The destructor comes here too, so this can run again after an explicit stop.
    if (process_.pid() != 0) {
        process_.terminate(grace);
    }
}

std::optional<e2e::Rect> boundsOfAllBut(const e2e::Image& image, std::uint32_t colour, const e2e::Rect& ignored)
{
    // The edges start inside out, so the first pixel that counts sets all four. If none does,
    // right is still -1, which is the test for an empty result.
    int left = image.width;
    int top = image.height;
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.pixels[static_cast<std::size_t>(y) * image.width + x] != colour && !ignored.contains(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return std::nullopt;
    }
    // Both edges are inclusive, hence the + 1: columns 100 to 699 make a width of 600.
    return e2e::Rect{left, top, right - left + 1, bottom - top + 1};
}

std::optional<e2e::Rect> waitForWindowOfSize(const Weston& weston, std::uint32_t probeColour, const Size& size,
                                             std::chrono::milliseconds timeout, std::chrono::milliseconds quiet)
{
    // Only the size is compared, as the compositor chooses the place of a new window.
    return waitForStillWindow(
        weston, probeColour,
        [&](const e2e::Rect& found) { return found.width == size.width && found.height == size.height; }, timeout,
        quiet);
}

bool waitForWindowAt(const Weston& weston, std::uint32_t probeColour, const e2e::Rect& where,
                     std::chrono::milliseconds timeout, std::chrono::milliseconds quiet)
{
    return waitForStillWindow(
               weston, probeColour, [&](const e2e::Rect& found) { return found == where; }, timeout, quiet)
        .has_value();
}

} // namespace wayland_e2e
