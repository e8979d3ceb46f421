// Whole-process figures of the real programs on a private Xvfb, each
// against a minimal program of our own of the same build kind:
//   start-up to the first complete frame (median of several runs), resize
//   one step at a time by the right edge (steps per second, CPU time and
//   minor page faults per step), peak memory after start and after the
//   resize steps, torn frames while resizing, CPU and wake-ups while idle,
//   and the hook's cost per message.
// Prints the table's rows (see table.h); other lines are detail. Never fails
// on a figure; it fails only when it cannot measure.
//
//   process_benchmark windows [--runs N] [--steps N]
#include "process_counters.h"
#include "table.h"

// Before Xlib, whose macros (CursorShape among them) would clash with its names.
#include "forms/bitmap_file.h"

#include "harness/desktop.h"
#include "harness/process.h"
#include "harness/wine_prefix.h"
#include "harness/xserver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint32_t kRootColour = 0xFF00FF;
constexpr std::uint32_t kLime = 0x00FF00;

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

using bench::ProcessCounters;
using bench::ReadCounters;
using bench::TickMilliseconds;

// --- the programs ------------------------------------------------------------

struct Subject {
    std::string name;
    std::function<e2e::Process()> start;
    bool isPeekaboo = false;  // the chrome checks only make sense for Peekaboo
};

// The first window of the process bigger than 1 x 1 (under Wine the
// application object has a 1 x 1 one).
e2e::TopLevelWindow WindowOf(e2e::Desktop& desktop, const e2e::Process& process)
{
    const int pid = process.pid();
    return desktop.requireWindow(
        [pid](const e2e::TopLevelWindow& w) { return w.pid && *w.pid == pid && w.bounds.width > 1; }, 30s,
        "of the measured program");
}

void Stop(e2e::Desktop& desktop, e2e::Process& process)
{
    const int pid = process.pid();
    process.kill();
    desktop.waitForNoWindow([pid](const e2e::TopLevelWindow& w) { return w.pid && *w.pid == pid; }, 10s);
}

// The window's size straight from the server: one round trip.
bool WindowSize(Display* display, Window window, int& width, int& height)
{
    Window root;
    int x, y;
    unsigned w, h, border, depth;
    if (!XGetGeometry(display, window, &root, &x, &y, &w, &h, &border, &depth))
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// --- start-up ----------------------------------------------------------------

// Median time from starting the process to the window's first complete
// frame: the screen shows, where the window will be, exactly what it shows
// once it has settled (learnt in a first, unmeasured run).
double StartupMedian(e2e::Desktop& desktop, const Subject& subject, int runs)
{
    e2e::Process warm = subject.start();
    const e2e::Rect bounds = WindowOf(desktop, warm).bounds;
    desktop.settle(300ms, 10s);
    const e2e::Image complete = desktop.grab(bounds);
    Stop(desktop, warm);

    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        desktop.settle(100ms, 5s);
        const Clock::time_point started = Clock::now();
        e2e::Process process = subject.start();
        bool shown = false;
        while (Clock::now() - started < 30s) {
            if (desktop.grab(bounds).pixels == complete.pixels) {
                shown = true;
                break;
            }
        }
        const double ms = Milliseconds(Clock::now() - started);
        Stop(desktop, process);
        if (!shown)
            throw std::runtime_error(subject.name + " did not show its complete first frame within 30 s");
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::fprintf(stderr, "  %s start-up runs (ms):", subject.name.c_str());
    for (double t : times)
        std::fprintf(stderr, " %.0f", t);
    std::fprintf(stderr, "\n");
    return times[times.size() / 2];
}

// --- resizing ----------------------------------------------------------------

struct ResizeFigures {
    int steps = 0;
    double stepsPerSecond = 0;
    double cpuMsPerStep = 0;
    double minorFaultsPerStep = 0;
    long long peakRssAfterStartKiB = 0;
    long long peakRssAfterStepsKiB = 0;
    int nudges = 0;  // steps whose motion was lost and sent again
};

// Drags the right edge outwards one pixel at a time, each step waiting until
// the window has the width the right edge's rule gives (10 pixels beyond the
// cursor), then back to the start.
ResizeFigures ResizeOneStepAtATime(e2e::Desktop& desktop, const Subject& subject, int steps)
{
    desktop.moveTo(5, 1000);
    e2e::Process process = subject.start();
    const e2e::TopLevelWindow window = WindowOf(desktop, process);
    desktop.settle(300ms, 10s);
    Display* display = desktop.connection();
    ResizeFigures figures;
    figures.steps = steps;
    figures.peakRssAfterStartKiB = ReadCounters(process.pid()).peakRssKiB;

    const int left = window.bounds.x;
    const int grabX = left + window.bounds.width - 3;
    const int y = window.bounds.y + 300;
    desktop.moveTo(grabX, y);
    e2e::pause(100ms);
    desktop.press(1);
    e2e::pause(100ms);
    const ProcessCounters before = ReadCounters(process.pid());
    const Clock::time_point started = Clock::now();
    // Out for the first half, then back in, staying on the screen.
    const int reach = std::min(steps / 2, desktop.width() - 1 - grabX);
    for (int i = 1; i <= steps; ++i) {
        const int along = i % (2 * reach);
        const int offset = along <= reach ? along : 2 * reach - along;
        const int x = grabX + offset;
        desktop.moveTo(x, y);
        const int wanted = std::max(600, x - left + 10);
        int width = 0, height = 0;
        const Clock::time_point stepStarted = Clock::now();
        bool nudged = false;
        while (!(WindowSize(display, window.id, width, height) && width == wanted)) {
            // A busy machine's window system sometimes loses a motion: a
            // pixel's nudge and back makes new ones. Counted, and printed.
            if (!nudged && Clock::now() - stepStarted > 1s) {
                nudged = true;
                ++figures.nudges;
                desktop.moveTo(x, y + 1);
                desktop.moveTo(x, y);
            }
            if (Clock::now() - stepStarted > 10s)
                throw std::runtime_error(subject.name + " did not reach width " + std::to_string(wanted) +
                                         " at resize step " + std::to_string(i) + " (it is " +
                                         std::to_string(width) + ")");
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const ProcessCounters after = ReadCounters(process.pid());
    desktop.release(1);
    figures.stepsPerSecond = steps / seconds;
    figures.cpuMsPerStep = (after.cpuTicks - before.cpuTicks) * TickMilliseconds() / steps;
    figures.minorFaultsPerStep = static_cast<double>(after.minorFaults - before.minorFaults) / steps;
    figures.peakRssAfterStepsKiB = after.peakRssKiB;
    if (figures.nudges > 0)
        std::fprintf(stderr, "  %s: %d of %d steps needed a nudge (a second each)\n", subject.name.c_str(),
                     figures.nudges, steps);
    Stop(desktop, process);
    return figures;
}

// --- tearing -------------------------------------------------------------------

struct TearFigures {
    int samples = 0;
    int torn = 0;
    std::string firstTear;
    // Samples of the still window before the drag: all must be whole, or
    // the check itself is wrong.
    int stillSamples = 0;
    int stillTorn = 0;
};

platform::Pixels LoadArt(const std::string& name)
{
    std::ifstream in(std::string(PEEKABOO_ART_DIR) + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return forms::DecodeBitmapFile(bytes.str());
}

// What the title bar's row band must show at `width`: the right end cap in
// its last 5 columns and the close button 67 columns from the right, and
// nowhere in the chrome a see-through pixel but the caps' lime corners.
std::string TitleBarFault(const e2e::Image& band, int width, const platform::Pixels& cap,
                          const platform::Pixels& closeButton)
{
    for (int y = 0; y < cap.height; ++y) {
        for (int x = 0; x < cap.width; ++x) {
            // The right cap is the left one mirrored.
            const std::uint32_t art = cap.at(cap.width - 1 - x, y);
            const std::uint32_t wanted = art == kLime ? kRootColour : art;
            if (band.at(width - cap.width + x, y) != wanted)
                return "the right end cap is not at the right edge";
        }
    }
    const int closeLeft = width - 67;
    for (int y = 0; y < closeButton.height; ++y) {
        for (int x = 0; x < closeButton.width; ++x) {
            if (band.at(closeLeft + x, y) != closeButton.at(x, y))
                return "the close button is not 67 pixels left of the right edge";
        }
    }
    for (int y = 0; y < band.height; ++y) {
        for (int x = cap.width; x < width - cap.width; ++x) {
            if (band.at(x, y) == kRootColour)
                return "a see-through pixel inside the title bar";
        }
    }
    return "";
}

// While the pointer drags the right edge, a second connection samples the
// window as often as it can, each sample with the server grabbed so that
// its width and its pixels are of the same instant.
TearFigures TornSamplesWhileResizing(e2e::XServer& xserver, e2e::Desktop& desktop, const Subject& subject)
{
    const platform::Pixels leftCap = LoadArt("title-left.bmp");
    const platform::Pixels closeButton = LoadArt("close-normal.bmp");
    desktop.moveTo(5, 1000);
    e2e::Process process = subject.start();
    const e2e::TopLevelWindow window = WindowOf(desktop, process);
    desktop.settle(300ms, 10s);

    TearFigures figures;
    std::atomic<bool> dragging{true};
    std::atomic<bool> still{true};
    std::thread sampler([&] {
        Display* display = XOpenDisplay(xserver.displayName().c_str());
        if (!display)
            return;
        const Window root = DefaultRootWindow(display);
        while (dragging) {
            XGrabServer(display);
            int width = 0, height = 0;
            Window child;
            int x = 0, y = 0;
            const bool known = WindowSize(display, window.id, width, height) &&
                               XTranslateCoordinates(display, window.id, root, 0, 0, &x, &y, &child);
            XImage* image = known ? XGetImage(display, root, x, y, static_cast<unsigned>(width),
                                              static_cast<unsigned>(leftCap.height), AllPlanes, ZPixmap)
                                  : nullptr;
            XUngrabServer(display);
            XFlush(display);
            if (!image)
                continue;
            e2e::Image band(width, leftCap.height);
            for (int row = 0; row < band.height; ++row)
                for (int column = 0; column < width; ++column)
                    band.at(column, row) = static_cast<std::uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFF;
            XDestroyImage(image);
            const std::string fault = TitleBarFault(band, width, leftCap, closeButton);
            if (still) {
                ++figures.stillSamples;
                figures.stillTorn += !fault.empty();
                continue;
            }
            ++figures.samples;
            if (!fault.empty()) {
                if (figures.torn++ == 0)
                    figures.firstTear = fault + " (width " + std::to_string(width) + ")";
            }
        }
        XCloseDisplay(display);
    });
    const int grabX = window.bounds.x + window.bounds.width - 3;
    const int y = window.bounds.y + 300;
    desktop.moveTo(grabX, y);
    e2e::pause(300ms);
    still = false;
    desktop.press(1);
    for (int i = 1; i <= 600; ++i) {
        desktop.moveTo(grabX + (i <= 300 ? i : 600 - i), y);
        e2e::pause(2ms);
    }
    desktop.release(1);
    e2e::pause(200ms);
    dragging = false;
    sampler.join();
    Stop(desktop, process);
    return figures;
}

// --- idle ----------------------------------------------------------------------

ProcessCounters IdleCost(e2e::Desktop& desktop, const Subject& subject, std::chrono::seconds span)
{
    desktop.moveTo(5, 1000);
    e2e::Process process = subject.start();
    WindowOf(desktop, process);
    desktop.settle(500ms, 10s);
    e2e::pause(1s);
    const ProcessCounters before = ReadCounters(process.pid());
    std::this_thread::sleep_for(span);
    const ProcessCounters after = ReadCounters(process.pid());
    Stop(desktop, process);
    ProcessCounters delta;
    delta.cpuTicks = after.cpuTicks - before.cpuTicks;
    delta.contextSwitches = after.contextSwitches - before.contextSwitches;
    return delta;
}

// --- the hook under Wine -----------------------------------------------------------

std::map<std::string, double> ReadFigures(const std::string& path)
{
    std::map<std::string, double> figures;
    std::ifstream in(path);
    std::string name;
    double value;
    while (in >> name >> value)
        figures[name] = value;
    return figures;
}

// The timing variant of the program times each call of the hook (and an
// empty call timed the same way) and writes the sums to a file.
void HookUnderWine(e2e::WinePrefix& wine, e2e::Desktop& desktop, int moves)
{
    char folder[] = "/tmp/peekaboo-bench.XXXXXX";
    if (!mkdtemp(folder))
        throw std::runtime_error("mkdtemp failed");
    const std::string file = std::string(folder) + "/timing.txt";
    e2e::ProcessOptions options;
    options.environment["PEEKABOO_HOOK_TIMING_FILE"] = e2e::windowsPathOf(file);
    e2e::Process program = wine.start(std::string(PEEKABOO_WINDOWS_PROGRAMS) + "/peekaboo_hook_timing.exe", {}, options);
    const e2e::TopLevelWindow window = WindowOf(desktop, program);
    desktop.settle(300ms, 10s);
    for (int i = 0; i < moves; ++i) {
        desktop.moveTo(window.bounds.x + 100 + (i % 200), window.bounds.y + 400 + (i % 3));
        if (i % 20 == 0)
            e2e::pause(2ms);
    }
    e2e::pause(400ms);
    const auto figures = ReadFigures(file);
    Stop(desktop, program);
    std::remove(file.c_str());
    rmdir(folder);
    const double calls = figures.count("idle_calls") ? figures.at("idle_calls") : 0;
    const double ns = figures.count("idle_ns") ? figures.at("idle_ns") : 0;
    const double empty = figures.count("empty_ns_per_call") ? figures.at("empty_ns_per_call") : 0;
    if (calls <= 0)
        throw std::runtime_error("the timing variant recorded no hook calls");
    const double perCall = ns / calls;
    std::fprintf(stderr, "  hook under Wine: %.0f calls for %d pointer moves\n", calls, moves);
    bench::PrintRow({"hook per idle message, Wine (real GetCursorPos)", bench::Duration(perCall),
                     bench::Duration(empty) + " (empty call)", bench::Ratio(perCall, empty), "report"});
}

// --- executable sizes --------------------------------------------------------------

long long FileSize(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<long long>(in.tellg()) : -1;
}

// The stripped size, and the sections it is made of, as the toolchain's
// size tool lists them.
long long StrippedSize(const std::string& path, const std::string& stripTool, const std::string& sizeTool)
{
    char copy[] = "/tmp/peekaboo-stripped.XXXXXX";
    const int fd = mkstemp(copy);
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    close(fd);
    const std::string strip = stripTool + " -o " + copy + " " + path;
    if (std::system(strip.c_str()) != 0)
        throw std::runtime_error("'" + strip + "' failed");
    const long long size = FileSize(copy);
    std::fprintf(stderr, "  sections of %s (stripped):\n", path.c_str());
    std::fflush(stderr);
    const std::string sections = sizeTool + " -A " + copy + " | awk 'NR>2 && $2>0 {printf \"    %-12s %9d bytes\\n\", $1, $2}' >&2";
    std::system(sections.c_str());
    std::remove(copy);
    return size;
}

int Argument(int argc, char** argv, const std::string& name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == name)
            return std::atoi(argv[i + 1]);
    return fallback;
}

}  // namespace

// The figures of one build against its baseline, each row named after the
// build ("Wine" or "native").
struct Build {
    std::string label;
    Subject program;
    Subject baseline;
    std::string startupTarget;
    std::string stripTool;
    std::string sizeTool;
    std::string programFile;
    std::string baselineFile;
};

void MeasureBuild(e2e::XServer& xserver, e2e::Desktop& desktop, const Build& build, int runs, int steps,
                  int idleSeconds)
{
    const std::string& label = build.label;
    const double startProgram = StartupMedian(desktop, build.program, runs);
    const double startBaseline = StartupMedian(desktop, build.baseline, runs);
    bench::PrintRow({"start-up to first complete frame, " + label + " (median of " + std::to_string(runs) + ")",
                     bench::Fixed(startProgram, 0, " ms"), bench::Fixed(startBaseline, 0, " ms"),
                     bench::Ratio(startProgram, startBaseline), build.startupTarget});

    const ResizeFigures resized = ResizeOneStepAtATime(desktop, build.program, steps);
    const ResizeFigures resizedBaseline = ResizeOneStepAtATime(desktop, build.baseline, steps);
    bench::PrintRow({"resize steps per second, " + label, bench::Fixed(resized.stepsPerSecond, 0),
                     bench::Fixed(resizedBaseline.stepsPerSecond, 0),
                     bench::Ratio(resized.stepsPerSecond, resizedBaseline.stepsPerSecond), ">= 1.0x"});
    bench::PrintRow({"CPU per resize step, " + label, bench::Fixed(resized.cpuMsPerStep, 2, " ms"),
                     bench::Fixed(resizedBaseline.cpuMsPerStep, 2, " ms"),
                     bench::Ratio(resized.cpuMsPerStep, resizedBaseline.cpuMsPerStep), "<= 1.5x"});
    bench::PrintRow({"minor page faults per resize step, " + label, bench::Fixed(resized.minorFaultsPerStep, 1),
                     bench::Fixed(resizedBaseline.minorFaultsPerStep, 1),
                     bench::Ratio(resized.minorFaultsPerStep, resizedBaseline.minorFaultsPerStep), "report"});
    bench::PrintRow({"peak RSS after start, " + label, bench::Fixed(resized.peakRssAfterStartKiB / 1024.0, 1, " MiB"),
                     bench::Fixed(resizedBaseline.peakRssAfterStartKiB / 1024.0, 1, " MiB"),
                     bench::Ratio(resized.peakRssAfterStartKiB, resizedBaseline.peakRssAfterStartKiB), "<= 1.5x"});
    bench::PrintRow({"peak RSS after " + std::to_string(steps) + " resize steps, " + label,
                     bench::Fixed(resized.peakRssAfterStepsKiB / 1024.0, 1, " MiB"),
                     bench::Fixed(resizedBaseline.peakRssAfterStepsKiB / 1024.0, 1, " MiB"),
                     bench::Ratio(resized.peakRssAfterStepsKiB, resizedBaseline.peakRssAfterStepsKiB), "<= 1.5x"});

    const TearFigures tears = TornSamplesWhileResizing(xserver, desktop, build.program);
    bench::PrintRow({"torn samples while resizing, " + label,
                     std::to_string(tears.torn) + " of " + std::to_string(tears.samples), "-", "-", "0"});
    std::fprintf(stderr, "  %s: still window before the drag: %d of %d samples torn\n", label.c_str(),
                 tears.stillTorn, tears.stillSamples);
    if (tears.torn > 0)
        std::fprintf(stderr, "  %s: first torn sample: %s\n", label.c_str(), tears.firstTear.c_str());

    const ProcessCounters idle = IdleCost(desktop, build.program, std::chrono::seconds(idleSeconds));
    bench::PrintRow({"idle for " + std::to_string(idleSeconds) + " s, " + label + ": CPU ticks / context switches",
                     std::to_string(idle.cpuTicks) + " / " + std::to_string(idle.contextSwitches), "-", "-",
                     "0 / 0"});

    const long long programSize = StrippedSize(build.programFile, build.stripTool, build.sizeTool);
    const long long baselineSize = StrippedSize(build.baselineFile, build.stripTool, build.sizeTool);
    bench::PrintRow({"executable stripped, " + label, bench::Fixed(programSize / 1024.0, 0, " KiB"),
                     bench::Fixed(baselineSize / 1024.0, 0, " KiB"), bench::Ratio(programSize, baselineSize),
                     "report"});
}

int main(int argc, char** argv)
{
    // The programs measured run on the benchmark's own X server.
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("PEEKABOO_BACKEND");
    const std::string which = argc >= 2 ? argv[1] : "";
    if (which != "windows" && which != "native") {
        std::fprintf(stderr, "usage: process_benchmark windows|native [--runs N] [--steps N] [--idle-seconds N]\n");
        return 2;
    }
    const int runs = Argument(argc, argv, "--runs", 11);
    const int steps = Argument(argc, argv, "--steps", 1000);
    const int idleSeconds = Argument(argc, argv, "--idle-seconds", 10);
    try {
        e2e::prepareXlib();
        e2e::XServer xserver(1920, 1080);  // room for the resize steps right of the window
        e2e::Desktop desktop(xserver.displayName());
        desktop.setRootBackground(kRootColour);
        if (which == "native") {
            e2e::ProcessOptions options;
            options.environment["DISPLAY"] = xserver.displayName();
            auto plain = [options](const std::string& path) {
                return [options, path] { return e2e::Process::start({path}, options); };
            };
            std::fprintf(stderr, "Native build on Xvfb %s\n", xserver.displayName().c_str());
            MeasureBuild(xserver, desktop,
                         {"native", {"peekaboo", plain(PEEKABOO_NATIVE_PROGRAM), true},
                          {"xlib_minimal", plain(PEEKABOO_NATIVE_BASELINE), false}, "<= 1.5x", "strip", "size",
                          PEEKABOO_NATIVE_PROGRAM, PEEKABOO_NATIVE_BASELINE},
                         runs, steps, idleSeconds);
            return 0;
        }
        e2e::WinePrefix wine(xserver.displayName());
        std::fprintf(stderr, "Windows build under Wine on Xvfb %s (prefix ready in %lld ms)\n",
                     xserver.displayName().c_str(), static_cast<long long>(wine.creationTime().count()));
        const std::string programFile = std::string(PEEKABOO_WINDOWS_PROGRAMS) + "/peekaboo.exe";
        const std::string baselineFile = std::string(PEEKABOO_BASELINE_PROGRAMS) + "/win32_minimal.exe";
        MeasureBuild(xserver, desktop,
                     {"Wine", {"peekaboo.exe", [&] { return wine.start(programFile); }, true},
                      {"win32_minimal.exe", [&] { return wine.start(baselineFile); }, false}, "<= 1.1x",
                      "i686-w64-mingw32-strip", "i686-w64-mingw32-size", programFile, baselineFile},
                     runs, steps, idleSeconds);
        HookUnderWine(wine, desktop, 400);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "process_benchmark: %s\n", error.what());
        return 1;
    }
    return 0;
}
