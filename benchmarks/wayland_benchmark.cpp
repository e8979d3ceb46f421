// Whole-process figures of the native program as a Wayland client, against
// wayland_minimal (benchmarks/programs), under weston 10 on its X11 backend
// inside a private Xvfb. The two take turns over several rounds; in each
// round each of them is started and measured for:
//   start-up: from starting the process to its first commit of a full-size
//   buffer;
//   a drag of its left edge one pixel at a time (XTest pointer motion into
//   weston's window, each step waiting for the client's commit of the new
//   size): the time from each configure the client gets to its commit of
//   that size, the steps per second, the CPU per step;
//   CPU and context switches while it sits idle after the drag.
// The times come from a relay in front of weston that reads the protocol
// (wayland_tap.h): both clients run unchanged and are timed alike.
// Prints the table's rows (see table.h); other lines are detail. Never fails
// on a figure; it fails only when it cannot measure.
//
//   wayland_benchmark [--rounds N] [--steps N] [--idle-seconds N] [--trace]
// --trace prints every drag's protocol events as the tap saw them.
#include "process_counters.h"
#include "table.h"
#include "wayland_tap.h"

#include "harness/desktop.h"
#include "harness/process.h"
#include "harness/xserver.h"

#include <wayland-client.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = bench::TapClock;
using Kind = bench::TapEvent::Kind;
using Events = std::vector<bench::TapEvent>;
using namespace std::chrono_literals;

constexpr int kOutputWidth = 1600;
constexpr int kOutputHeight = 1000;
constexpr std::uint32_t kBackground = 0xFF00FF;
constexpr std::uint32_t kBody = 0xF3F3F3;
constexpr int kWidth = 600;
constexpr int kHeight = 520;
// Where the pointer rests between drags: weston draws its cursor there, in
// its output's corner, clear of the title bars the windows are found by.
const e2e::Point kParked{kOutputWidth - 1, kOutputHeight - 1};
// The least room left of a window for its drag.
constexpr int kLeftRoom = 50;

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}

double Median(const std::vector<double>& values)
{
    return Percentile(values, 0.5);
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// --- weston --------------------------------------------------------------------

// weston on the X server, in a runtime folder of its own, with the tap in
// front of its socket.
class Weston {
public:
    Weston(const e2e::XServer& xserver, const e2e::Desktop& desktop)
    {
        char folder[] = "/tmp/peekaboo-wayland-bench.XXXXXX";  // mkdtemp makes it 0700
        if (!mkdtemp(folder))
            throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
        folder_ = folder;
        const std::string ini = folder_ + "/weston.ini";
        std::ofstream(ini) << "[core]\nidle-time=0\n"
                              "[shell]\npanel-position=none\nanimation=none\nstartup-animation=none\n"
                              "close-animation=none\nbackground-color=0xffff00ff\n";
        log_ = folder_ + "/weston.log";
        e2e::ProcessOptions options;
        options.environment["DISPLAY"] = xserver.displayName();
        options.environment["XDG_RUNTIME_DIR"] = folder_;
        options.stdoutPath = folder_ + "/weston.out";
        options.stderrPath = folder_ + "/weston.out";
        process_ = e2e::Process::start({"weston", "--backend=x11-backend.so", "--width=" + std::to_string(kOutputWidth),
                                        "--height=" + std::to_string(kOutputHeight), "--socket=weston",
                                        "--config=" + ini, "--log=" + log_},
                                       options);
        // Up once its socket is there and its window shows the shell's background.
        const e2e::Rect output{0, 0, kOutputWidth, kOutputHeight};
        const bool up = e2e::waitUntil(
            [&] {
                struct stat info {};
                return process_.running() && stat((folder_ + "/weston").c_str(), &info) == 0 &&
                       desktop.grab(output).count(output, kBackground) > kOutputWidth * kOutputHeight / 2;
            },
            20s, 50ms);
        if (!up)
            throw std::runtime_error("weston did not come up within 20 s; its log:\n" + logTail());
        tap_ = std::make_unique<bench::WaylandTap>(folder_, "tap", "weston");
    }

    // Whether weston draws its cursor where the X pointer is moved, in a
    // few tries: now and then a weston that has just come up takes no
    // pointer input from the X server at all, for as long as it runs.
    bool followsPointer(e2e::Desktop& desktop)
    {
        const e2e::Rect output{0, 0, kOutputWidth, kOutputHeight};
        const e2e::Point spots[] = {{400, 300}, {1200, 700}, {800, 500}};
        for (const e2e::Point& spot : spots) {
            desktop.moveTo(spot);
            const bool drawn = e2e::waitUntil(
                [&] {
                    // The cursor is all that is not background on the empty output.
                    const e2e::Image image = desktop.grab(output);
                    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
                        if (image.pixels[i] != kBackground) {
                            const int x = static_cast<int>(i % kOutputWidth);
                            const int y = static_cast<int>(i / kOutputWidth);
                            return std::abs(x - spot.x) < 32 && std::abs(y - spot.y) < 32;
                        }
                    }
                    return false;
                },
                2s, 20ms);
            if (drawn)
                return true;
        }
        return false;
    }
    ~Weston()
    {
        tap_.reset();
        process_.terminate(2s);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    const std::string& runtimeDir() const { return folder_; }
    bench::WaylandTap& tap() { return *tap_; }
    bool running() { return process_.running(); }
    std::string logTail() const
    {
        std::ifstream in(log_);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.size() > 3000 ? text.substr(text.size() - 3000) : text;
    }

private:
    std::string folder_;
    std::string log_;
    e2e::Process process_;
    std::unique_ptr<bench::WaylandTap> tap_;
};

// --- where weston put the window -----------------------------------------------

// The window's top-left corner in weston's output, found from its title
// bar: the first row with a long run of one colour that is neither the
// background nor the body (the top row of the blue gradient, which starts
// right of the 5-pixel left cap).
std::optional<e2e::Point> FindWindow(const e2e::Image& output)
{
    for (int y = 0; y < output.height; ++y) {
        const std::uint32_t* row = output.pixels.data() + static_cast<std::size_t>(y) * output.width;
        for (int x = 0; x < output.width;) {
            const std::uint32_t colour = row[x];
            int end = x + 1;
            while (end < output.width && row[end] == colour)
                ++end;
            if (colour != kBackground && colour != kBody && end - x >= kWidth * 3 / 4)
                return e2e::Point{x - 5, y};
            x = end;
        }
    }
    return std::nullopt;
}

// --- the clients -----------------------------------------------------------------

struct Subject {
    std::string name;
    std::vector<std::string> argv;
    std::map<std::string, std::string> environment;
};

struct Round {
    double startupMs = 0;
    double connectMs = 0;  // of the start-up, until the client connected
    std::vector<double> stepMs;  // configure to commit, per step
    int steps = 0;
    double stepsPerSecond = 0;
    double cpuMsPerStep = 0;     // from the clock ticks of /proc/<pid>/stat
    double schedCpuMsPerStep = 0;  // from the scheduler's nanoseconds
    long long idleTicks = 0;
    long long idleSwitches = 0;
    long long idleMessages = 0;
    int nudges = 0;
    int configures = 0;     // of a new size, in the drag
    int strayCommits = 0;   // of a size other than the latest configure's
    e2e::Image frame;  // the first frame, as weston shows it
};

std::string Describe(const bench::TapEvent& e)
{
    switch (e.kind) {
    case Kind::Connected: return "connected";
    case Kind::Configure: return "configure(" + std::to_string(e.width) + "x" + std::to_string(e.height) + ")";
    case Kind::Commit:
        return e.withBuffer ? "commit(" + std::to_string(e.width) + "x" + std::to_string(e.height) + ")" : "commit()";
    case Kind::PointerEnter: return "enter(" + bench::Fixed(e.x, 1) + ", " + bench::Fixed(e.y, 1) + ")";
    case Kind::PointerMotion: return "motion(" + bench::Fixed(e.x, 1) + ", " + bench::Fixed(e.y, 1) + ")";
    case Kind::PointerButton: return e.pressed ? "press" : "release";
    case Kind::ResizeAsked: return "resize";
    case Kind::ProtocolError: return "error";
    }
    return "?";
}

// The first event from `from` on that `match` accepts, if any.
std::optional<bench::TapEvent> FirstFrom(const Events& events, std::size_t from,
                                         const std::function<bool(const bench::TapEvent&)>& match)
{
    for (std::size_t i = from; i < events.size(); ++i) {
        if (match(events[i]))
            return events[i];
    }
    return std::nullopt;
}

// Every configure since `from` is answered by a commit.
bool Answered(const Events& events, std::size_t from)
{
    bool waiting = false;
    for (std::size_t i = from; i < events.size(); ++i) {
        if (events[i].kind == Kind::Configure)
            waiting = true;
        else if (events[i].kind == Kind::Commit)
            waiting = false;
    }
    return !waiting;
}

// Per configure in [from, to) of a size other than the one before (the
// first: other than width x height): the time to the first commit of a
// buffer of that size, unless another size was asked for first.
std::vector<double> ConfigureToCommit(const Events& events, std::size_t from, std::size_t to, int width, int height)
{
    std::vector<double> times;
    int lastWidth = width, lastHeight = height;
    for (std::size_t i = from; i < to; ++i) {
        const bench::TapEvent& configure = events[i];
        if (configure.kind != Kind::Configure || configure.width <= 0 || configure.height <= 0)
            continue;
        if (configure.width == lastWidth && configure.height == lastHeight)
            continue;
        lastWidth = configure.width;
        lastHeight = configure.height;
        for (std::size_t j = i + 1; j < to; ++j) {
            const bench::TapEvent& e = events[j];
            if (e.kind == Kind::Configure && (e.width != configure.width || e.height != configure.height))
                break;
            if (e.kind == Kind::Commit && e.withBuffer && e.width == configure.width && e.height == configure.height) {
                times.push_back(Milliseconds(e.at - configure.at));
                break;
            }
        }
    }
    return times;
}

// Commits in [from, to) of a buffer of a size the latest configure before
// them did not ask for (the first size known: width x height).
int StrayCommits(const Events& events, std::size_t from, std::size_t to, int width, int height)
{
    int stray = 0;
    for (std::size_t i = from; i < to; ++i) {
        const bench::TapEvent& e = events[i];
        if (e.kind == Kind::Configure && e.width > 0 && e.height > 0) {
            width = e.width;
            height = e.height;
        } else if (e.kind == Kind::Commit && e.withBuffer && (e.width != width || e.height != height)) {
            ++stray;
        }
    }
    return stray;
}

// Configures in [from, to) of a size other than the one before.
int NewSizes(const Events& events, std::size_t from, std::size_t to, int width, int height)
{
    int count = 0;
    for (std::size_t i = from; i < to; ++i) {
        const bench::TapEvent& e = events[i];
        if (e.kind == Kind::Configure && e.width > 0 && e.height > 0 && (e.width != width || e.height != height)) {
            ++count;
            width = e.width;
            height = e.height;
        }
    }
    return count;
}

class Bench {
public:
    Bench(e2e::Desktop& desktop, Weston& weston, int steps, int idleSeconds, bool trace)
        : desktop_(desktop), weston_(weston), tap_(weston.tap()), steps_(steps), idleSeconds_(idleSeconds), trace_(trace)
    {
    }

    e2e::Process start(const Subject& subject)
    {
        e2e::ProcessOptions options;
        options.environment = subject.environment;
        options.environment["XDG_RUNTIME_DIR"] = weston_.runtimeDir();
        options.environment["WAYLAND_DISPLAY"] = tap_.name();
        options.environment.erase("DISPLAY");
        // What it says goes to a file, the latest run's, for when it fails.
        options.stderrPath = logOf(subject);
        options.stdoutPath = options.stderrPath;
        return e2e::Process::start(subject.argv, options);
    }

    // Started and shown once, unmeasured: the files it reads are in the
    // page cache for the rounds.
    void warm(const Subject& subject)
    {
        tap_.clear();
        e2e::Process process = start(subject);
        waitForFullFrame(subject);
        stop(process, subject);
    }

    // With `idle`, the figures of the idle client after the drag too.
    Round measure(const Subject& subject, bool idle = true)
    {
        try {
            // weston places each window where it likes: one too near the
            // output's left side leaves no room to drag the left edge out.
            for (int attempt = 1;; ++attempt) {
                std::optional<Round> round = measureOnce(subject, idle);
                if (round)
                    return *round;
                if (attempt == 10)
                    throw std::runtime_error("weston put the window of " + subject.name + " within " +
                                             std::to_string(kLeftRoom) + " pixels of its left side 10 times");
            }
        } catch (const std::exception& error) {
            std::ifstream in(logOf(subject));
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (text.size() > 3000)
                text = text.substr(text.size() - 3000);
            throw std::runtime_error(std::string(error.what()) + "\n  what " + subject.name + " printed:\n" + text);
        }
    }

private:
    // Nothing when the window is too near the output's left side.
    std::optional<Round> measureOnce(const Subject& subject, bool idle)
    {
        Round round;
        desktop_.moveTo(kParked);
        tap_.clear();
        const Clock::time_point started = Clock::now();
        e2e::Process process = start(subject);
        round.startupMs = Milliseconds(waitForFullFrame(subject) - started);
        if (auto connected = FirstFrom(tap_.events(), 0, [](const bench::TapEvent& e) { return e.kind == Kind::Connected; }))
            round.connectMs = Milliseconds(connected->at - started);

        // Where weston put it: found on the screen, then confirmed by where
        // the client is told the pointer is.
        std::optional<e2e::Point> corner;
        const e2e::Rect output{0, 0, kOutputWidth, kOutputHeight};
        if (!e2e::waitUntil([&] { return (corner = FindWindow(desktop_.grab(output))).has_value(); }, 10s))
            throw std::runtime_error("weston shows no window of " + subject.name);
        if (corner->x < 0 || corner->y < 0 || corner->x + kWidth > kOutputWidth || corner->y + kHeight > kOutputHeight)
            throw std::runtime_error("the window of " + subject.name + " is not whole on the output: at " +
                                     e2e::toString(*corner));
        if (corner->x < kLeftRoom) {
            std::fprintf(stderr, "  %s: weston put the window at x %d, too near its left side: started again\n",
                         subject.name.c_str(), corner->x);
            stop(process, subject);
            return std::nullopt;
        }
        round.frame = desktop_.grab({corner->x, corner->y, kWidth, kHeight});
        const int y = corner->y + 300;
        int x = corner->x + 2;  // on the left border
        // In over the border and onto it, as a hand would come: the client
        // knows the pointer is over its border before the press.
        std::size_t mark = tap_.eventCount();
        desktop_.moveTo(x + 1, y);
        require(mark,
                [](const bench::TapEvent& e) {
                    return (e.kind == Kind::PointerEnter || e.kind == Kind::PointerMotion) && e.x == 3 && e.y == 300;
                },
                subject,
                "the pointer coming in at " + e2e::toString(e2e::Point{x + 1, y}) + " (the window found at " +
                    e2e::toString(*corner) + ")");
        mark = tap_.eventCount();
        desktop_.moveTo(x, y);
        require(mark,
                [](const bench::TapEvent& e) { return e.kind == Kind::PointerMotion && e.x == 2 && e.y == 300; },
                subject, "the pointer on its left border, at 2, 300 of the window found at " + e2e::toString(*corner));

        // The press, and a first move out past the left edge: the client
        // asks weston to resize it from the left edge (the program asks
        // once the pointer moves, its left edge following the pointer).
        mark = tap_.eventCount();
        desktop_.press(1);
        require(mark, [](const bench::TapEvent& e) { return e.kind == Kind::PointerButton && e.pressed; }, subject,
                "the press");
        x -= 3;
        desktop_.moveTo(x, y);
        require(mark, [](const bench::TapEvent& e) { return e.kind == Kind::ResizeAsked; }, subject,
                "its ask for a resize from the left edge");
        // weston's own configure for the start of the resize answered too,
        // whenever it comes: the drag's first step would take its answer.
        waitForQuiet(100ms);
        if (!tap_.waitFor([&](const Events& events) { return Answered(events, mark); }, 10s))
            throw std::runtime_error(subject.name + " did not answer a configure at the start of the resize");
        int width = lastCommittedWidth();
        const int widthBefore = width;

        // Out to the left and back, one pixel a step.
        const int reach = std::max(1, std::min(steps_ / 2, x - 1));
        const int startX = x;
        const std::size_t dragFrom = tap_.eventCount();
        const bench::ProcessCounters before = bench::ReadCounters(process.pid());
        const long long nanosecondsBefore = bench::ReadCpuNanoseconds(process.pid());
        const Clock::time_point dragStarted = Clock::now();
        for (int i = 1; i <= steps_; ++i) {
            const int along = i % (2 * reach);
            x = startX - (along <= reach ? along : 2 * reach - along);
            mark = tap_.eventCount();
            desktop_.moveTo(x, y);
            const Clock::time_point moved = Clock::now();
            bool nudged = false;
            std::optional<bench::TapEvent> commit;
            // The step is done once the client has committed after the
            // latest configure the move brought: a frame of whatever size
            // (the program's first few are of sizes of its own), or the ack
            // alone when it has shown that size already.
            auto answered = [&](const Events& events) {
                std::size_t latest = events.size();
                for (std::size_t e = mark; e < events.size(); ++e) {
                    if (events[e].kind == Kind::Configure && events[e].width > 0)
                        latest = e;
                }
                if (latest == events.size())
                    return false;
                commit = FirstFrom(events, latest + 1, [](const bench::TapEvent& e) { return e.kind == Kind::Commit; });
                return commit.has_value();
            };
            while (!tap_.waitFor(answered, 1s)) {
                // A busy machine's window system sometimes loses a motion:
                // a pixel's nudge and back makes new ones. Counted, and printed.
                if (!nudged) {
                    nudged = true;
                    ++round.nudges;
                    desktop_.moveTo(x, y + 1);
                    desktop_.moveTo(x, y);
                } else if (Clock::now() - moved > 10s) {
                    std::string lately;
                    const Events events = tap_.events();
                    for (std::size_t e = events.size() > 24 ? events.size() - 24 : 0; e < events.size(); ++e)
                        lately += " " + Describe(events[e]);
                    throw std::runtime_error(subject.name + " committed no new size at resize step " +
                                             std::to_string(i) + " (width " + std::to_string(width) +
                                             "); the tap's latest events:" + lately);
                }
            }
            if (commit->withBuffer)
                width = commit->width;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - dragStarted).count();
        const bench::ProcessCounters after = bench::ReadCounters(process.pid());
        const long long nanosecondsAfter = bench::ReadCpuNanoseconds(process.pid());
        const std::size_t dragTo = tap_.eventCount();
        round.steps = steps_;
        round.stepsPerSecond = steps_ / seconds;
        round.cpuMsPerStep = static_cast<double>(after.cpuTicks - before.cpuTicks) * bench::TickMilliseconds() / steps_;
        round.schedCpuMsPerStep = static_cast<double>(nanosecondsAfter - nanosecondsBefore) / 1e6 / steps_;
        const Events drag = tap_.events();
        round.stepMs = ConfigureToCommit(drag, dragFrom, dragTo, widthBefore, kHeight);
        round.configures = NewSizes(drag, dragFrom, dragTo, widthBefore, kHeight);
        round.strayCommits = StrayCommits(drag, dragFrom, dragTo, widthBefore, kHeight);
        if (trace_) {
            const Events events = tap_.events();
            std::fprintf(stderr, "  %s, the drag as the tap saw it (ms from its start):", subject.name.c_str());
            for (std::size_t i = dragFrom; i < dragTo; ++i)
                std::fprintf(stderr, "%s%.3f %s", (i - dragFrom) % 8 == 0 ? "\n   " : "  ",
                             Milliseconds(events[i].at - dragStarted), Describe(events[i]).c_str());
            std::fprintf(stderr, "\n");
        }

        // weston's resize takes the release itself; the client hears of it
        // only as the configure that ends the resize.
        desktop_.release(1);
        desktop_.moveTo(kParked);
        if (!idle) {
            stop(process, subject);
            return round;
        }
        // Idle once nothing has passed between it and weston for a while.
        waitForQuiet(500ms);
        const bench::ProcessCounters idleBefore = bench::ReadCounters(process.pid());
        const long long messagesBefore = tap_.messageCount();
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds_));
        const bench::ProcessCounters idleAfter = bench::ReadCounters(process.pid());
        round.idleTicks = idleAfter.cpuTicks - idleBefore.cpuTicks;
        round.idleSwitches = idleAfter.contextSwitches - idleBefore.contextSwitches;
        round.idleMessages = tap_.messageCount() - messagesBefore;
        stop(process, subject);
        return round;
    }

    // Until nothing has passed through the tap for `quiet` (at most 5 s).
    void waitForQuiet(std::chrono::milliseconds quiet)
    {
        long long messages = -1;
        e2e::waitUntil(
            [&] {
                const long long now = tap_.messageCount();
                const bool still = now == messages;
                messages = now;
                return still;
            },
            5s, quiet);
    }

    std::string logOf(const Subject& subject) const
    {
        std::string name = subject.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return weston_.runtimeDir() + "/" + name + ".log";
    }

    // The time of the client's first commit of a full-size buffer.
    Clock::time_point waitForFullFrame(const Subject& subject)
    {
        std::optional<bench::TapEvent> full;
        const bool shown = tap_.waitFor(
            [&](const Events& events) {
                full = FirstFrom(events, 0, [](const bench::TapEvent& e) {
                    return e.kind == Kind::Commit && e.withBuffer && e.width == kWidth && e.height == kHeight;
                });
                return full.has_value();
            },
            30s);
        if (!shown)
            throw std::runtime_error(subject.name + " committed no " + std::to_string(kWidth) + "x" +
                                     std::to_string(kHeight) + " frame within 30 s");
        return full->at;
    }

    bench::TapEvent require(std::size_t from, const std::function<bool(const bench::TapEvent&)>& match,
                            const Subject& subject, const std::string& what)
    {
        std::optional<bench::TapEvent> found;
        const bool seen = tap_.waitFor(
            [&](const Events& events) {
                found = FirstFrom(events, from, match);
                return found.has_value();
            },
            10s);
        if (!seen) {
            std::string seenSince;
            const Events events = tap_.events();
            for (std::size_t i = from; i < events.size(); ++i)
                seenSince += " " + Describe(events[i]);
            throw std::runtime_error("no sign of " + what + " from " + subject.name + " within 10 s; the tap saw since:" +
                                     (seenSince.empty() ? " nothing" : seenSince));
        }
        return *found;
    }

    int lastCommittedWidth() const
    {
        const Events events = tap_.events();
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (it->kind == Kind::Commit && it->withBuffer)
                return it->width;
        }
        return 0;
    }

    // Ends the client, and waits until weston has let its window go.
    void stop(e2e::Process& process, const Subject& subject)
    {
        process.kill();
        if (!tap_.waitForNoConnection(10s))
            throw std::runtime_error("the connection of " + subject.name + " stayed open after it ended");
        const e2e::Rect output{0, 0, kOutputWidth, kOutputHeight};
        if (!e2e::waitUntil([&] { return !FindWindow(desktop_.grab(output)).has_value(); }, 10s))
            throw std::runtime_error("weston still shows the window of " + subject.name + " after it ended");
        if (!weston_.running())
            throw std::runtime_error("weston ended; its log:\n" + weston_.logTail());
    }

    e2e::Desktop& desktop_;
    Weston& weston_;
    bench::WaylandTap& tap_;
    int steps_;
    int idleSeconds_;
    bool trace_;  // print every drag's events
};

// --- what the tap itself costs -------------------------------------------------------

// Median time of a wl_display round trip to the display named, over `count`.
double RoundTripMicroseconds(const std::string& runtimeDir, const std::string& name, int count)
{
    setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    wl_display* display = wl_display_connect(name.c_str());
    if (!display)
        throw std::runtime_error("cannot connect to " + name);
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const Clock::time_point start = Clock::now();
        wl_display_roundtrip(display);
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    wl_display_disconnect(display);
    return Median(times);
}

int Argument(int argc, char** argv, const std::string& name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == name)
            return std::atoi(argv[i + 1]);
    return fallback;
}

std::string Pair(long long a, long long b)
{
    return std::to_string(a) + " / " + std::to_string(b);
}

void PrintRounds(const char* what, const std::string& name, const std::vector<Round>& rounds,
                 const std::function<std::string(const Round&)>& figure)
{
    std::fprintf(stderr, "  %s, %s, per round:", what, name.c_str());
    for (const Round& round : rounds)
        std::fprintf(stderr, " %s", figure(round).c_str());
    std::fprintf(stderr, "\n");
}

}  // namespace

int main(int argc, char** argv)
{
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("PEEKABOO_BACKEND");
    const int rounds = std::max(1, Argument(argc, argv, "--rounds", 5));
    const int steps = std::max(2, Argument(argc, argv, "--steps", 600));
    const int idleSeconds = std::max(1, Argument(argc, argv, "--idle-seconds", 5));
    const bool trace = std::find(argv + 1, argv + argc, std::string("--trace")) != argv + argc;
    try {
        e2e::prepareXlib();
        // weston's window is the whole screen; the root is black, so that
        // the background shows only once weston draws it.
        e2e::XServer xserver(kOutputWidth, kOutputHeight);
        e2e::Desktop desktop(xserver.displayName());
        desktop.setRootBackground(0x000000);
        std::unique_ptr<Weston> started;
        for (int attempt = 1; !started; ++attempt) {
            started = std::make_unique<Weston>(xserver, desktop);
            if (!started->followsPointer(desktop)) {
                std::fprintf(stderr, "  weston takes no pointer input: started again\n");
                started.reset();
                if (attempt == 3)
                    throw std::runtime_error("weston took no pointer input in 3 starts");
            }
        }
        Weston& weston = *started;
        std::fprintf(stderr, "weston on its X11 backend on Xvfb %s, %dx%d; load average %s; %d rounds of %d steps\n",
                     xserver.displayName().c_str(), kOutputWidth, kOutputHeight, LoadAverage().c_str(), rounds, steps);

        const Subject program{"peekaboo", {PEEKABOO_NATIVE_PROGRAM}, {{"PEEKABOO_BACKEND", "wayland"}}};
        const Subject baseline{"wayland_minimal", {PEEKABOO_WAYLAND_BASELINE}, {}};
        // The measurement's floor: a client that answers each configure with
        // an undrawn buffer of its size.
        const Subject floor{"wayland_minimal --commit-only", {PEEKABOO_WAYLAND_BASELINE, "--commit-only"}, {}};
        desktop.moveTo(kParked);
        Bench bench(desktop, weston, steps, idleSeconds, trace);
        bench.warm(program);
        bench.warm(baseline);

        std::vector<Round> programRounds, baselineRounds, floorRounds;
        for (int r = 0; r < rounds; ++r) {
            floorRounds.push_back(bench.measure(floor, false));
            // Turn about, so that neither always goes first.
            if (r % 2 == 0) {
                programRounds.push_back(bench.measure(program));
                baselineRounds.push_back(bench.measure(baseline));
            } else {
                baselineRounds.push_back(bench.measure(baseline));
                programRounds.push_back(bench.measure(program));
            }
        }

        // Both show the same pixels, or the comparison is of unlike work.
        const std::string unlike = e2e::describeDifferences(programRounds[0].frame, baselineRounds[0].frame);
        std::fprintf(stderr, "  first frames of the two as weston shows them: %s\n",
                     unlike.empty() ? "the same, pixel for pixel" : unlike.c_str());

        auto gather = [](const std::vector<Round>& of, const std::function<double(const Round&)>& figure) {
            std::vector<double> values;
            for (const Round& round : of)
                values.push_back(figure(round));
            return values;
        };
        auto allSteps = [](const std::vector<Round>& of) {
            std::vector<double> values;
            for (const Round& round : of)
                values.insert(values.end(), round.stepMs.begin(), round.stepMs.end());
            return values;
        };
        const std::string roundsText = "median of " + std::to_string(rounds) + " rounds";

        const double startProgram = Median(gather(programRounds, [](const Round& r) { return r.startupMs; }));
        const double startBaseline = Median(gather(baselineRounds, [](const Round& r) { return r.startupMs; }));
        bench::PrintRow({"start-up to first full-size commit, Wayland (" + roundsText + ")",
                         bench::Fixed(startProgram, 1, " ms"), bench::Fixed(startBaseline, 1, " ms"),
                         bench::Ratio(startProgram, startBaseline), "report"});

        const std::vector<double> programSteps = allSteps(programRounds);
        const std::vector<double> baselineSteps = allSteps(baselineRounds);
        const double stepProgram = Median(programSteps);
        const double stepBaseline = Median(baselineSteps);
        bench::PrintRow({"configure to commit per resize step, Wayland (median of " +
                             std::to_string(programSteps.size()) + " / " + std::to_string(baselineSteps.size()) +
                             " steps)",
                         bench::Duration(stepProgram * 1e6), bench::Duration(stepBaseline * 1e6),
                         bench::Ratio(stepProgram, stepBaseline), "<= 0.5x"});
        std::fprintf(stderr, "  configure to commit, 90th percentile: peekaboo %s, wayland_minimal %s\n",
                     bench::Duration(Percentile(programSteps, 0.9) * 1e6).c_str(),
                     bench::Duration(Percentile(baselineSteps, 0.9) * 1e6).c_str());
        const std::vector<double> floorSteps = allSteps(floorRounds);
        std::fprintf(stderr,
                     "  configure to commit of a client that draws nothing (%s): median %s of %zu steps, the part of "
                     "both figures that is the protocol, the relay and the wake-ups\n",
                     floor.name.c_str(), bench::Duration(Median(floorSteps) * 1e6).c_str(), floorSteps.size());

        const double rateProgram = Median(gather(programRounds, [](const Round& r) { return r.stepsPerSecond; }));
        const double rateBaseline = Median(gather(baselineRounds, [](const Round& r) { return r.stepsPerSecond; }));
        bench::PrintRow({"resize steps per second, Wayland (" + roundsText + ")", bench::Fixed(rateProgram, 0),
                         bench::Fixed(rateBaseline, 0), bench::Ratio(rateProgram, rateBaseline), "report"});

        const double cpuProgram = Median(gather(programRounds, [](const Round& r) { return r.cpuMsPerStep; }));
        const double cpuBaseline = Median(gather(baselineRounds, [](const Round& r) { return r.cpuMsPerStep; }));
        bench::PrintRow({"CPU per resize step, Wayland (" + roundsText + ")", bench::Fixed(cpuProgram, 3, " ms"),
                         bench::Fixed(cpuBaseline, 3, " ms"), bench::Ratio(cpuProgram, cpuBaseline), "report"});

        const double idleTicksProgram = Median(gather(programRounds, [](const Round& r) { return double(r.idleTicks); }));
        const double idleSwitchesProgram =
            Median(gather(programRounds, [](const Round& r) { return double(r.idleSwitches); }));
        const double idleTicksBaseline = Median(gather(baselineRounds, [](const Round& r) { return double(r.idleTicks); }));
        const double idleSwitchesBaseline =
            Median(gather(baselineRounds, [](const Round& r) { return double(r.idleSwitches); }));
        bench::PrintRow({"idle for " + std::to_string(idleSeconds) + " s after the drag, Wayland: CPU ticks / context switches (" +
                             roundsText + ")",
                         Pair(static_cast<long long>(idleTicksProgram), static_cast<long long>(idleSwitchesProgram)),
                         Pair(static_cast<long long>(idleTicksBaseline), static_cast<long long>(idleSwitchesBaseline)),
                         "-", "0 / 0"});

        for (const auto* side : {&programRounds, &baselineRounds}) {
            const std::string& name = side == &programRounds ? program.name : baseline.name;
            PrintRounds("start-up (ms)", name, *side, [](const Round& r) { return bench::Fixed(r.startupMs, 1); });
            PrintRounds("of which until it connected (ms)", name, *side,
                        [](const Round& r) { return bench::Fixed(r.connectMs, 1); });
            PrintRounds("configure to commit, median (ms)", name, *side,
                        [](const Round& r) { return bench::Fixed(Median(r.stepMs), 3); });
            PrintRounds("configures of a new size / answered with a commit of that size / commits of a size not asked for",
                        name, *side, [](const Round& r) {
                            return Pair(r.configures, static_cast<long long>(r.stepMs.size())) + " / " +
                                   std::to_string(r.strayCommits);
                        });
            PrintRounds("CPU per step (ms)", name, *side, [](const Round& r) { return bench::Fixed(r.cpuMsPerStep, 3); });
            PrintRounds("CPU per step, scheduler's count (ms)", name, *side,
                        [](const Round& r) { return bench::Fixed(r.schedCpuMsPerStep, 3); });
            PrintRounds("idle: ticks / switches / messages", name, *side, [](const Round& r) {
                return Pair(r.idleTicks, r.idleSwitches) + " / " + std::to_string(r.idleMessages);
            });
            PrintRounds("nudged steps", name, *side, [](const Round& r) { return std::to_string(r.nudges); });
        }
        std::fprintf(stderr, "  wl_display round trip: straight to weston %.1f us, through the tap %.1f us\n",
                     RoundTripMicroseconds(weston.runtimeDir(), "weston", 200),
                     RoundTripMicroseconds(weston.runtimeDir(), weston.tap().name(), 200));
        std::fprintf(stderr, "  load average at the end: %s\n", LoadAverage().c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "wayland_benchmark: %s\n", error.what());
        return 1;
    }
    return 0;
}
