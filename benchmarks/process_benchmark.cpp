// Whole-process figures of the real programs on a private Xvfb, each
// against programs of our own and, for the native build, the toolkits a
// user might pick instead ("subjects", see the contract they obey):
//   start-up to the first complete frame (median of several rounds, the
//   subjects taking turns round by round), resizing one 1-pixel step at a
//   time by the right edge (steps per second counting only the steps, CPU
//   time, context switches and minor page faults per step over every
//   thread), Pss after start and after the steps once the button is up,
//   torn frames while resizing (one sampler for every subject), CPU and
//   context switches while idle, and the hook's cost per message. Under Wine
//   the wineserver of the benchmark's own prefix is counted beside the
//   program.
// Prints the table's rows (see table.h): the native build as a table of its
// own with a column per subject, the Windows build as rows of the main
// table. Other lines are detail. Never fails on a figure; it fails only
// when it cannot measure.
//
//   process_benchmark native [--compare NAME=PATH]... [--subject NAME=PATH]... [--fair-baseline PATH]
//   process_benchmark windows
//   common options: [--runs N] [--resize-rounds N] [--steps N] [--idle-seconds N]
#include "process_counters.h"
#include "table.h"

// Before Xlib, whose macros (CursorShape among them) would clash with its names.
#include "forms/bitmap_file.h"
#include "program/window_look.h"

#include "harness/desktop.h"
#include "harness/process.h"
#include "harness/wine_prefix.h"
#include "harness/xserver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "step_floor.h"

#include <algorithm>
#include <atomic>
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
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <time.h>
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

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

using bench::ProcessCounters;
using bench::ReadCounters;

// --- the programs ------------------------------------------------------------

struct Subject {
    std::string name;
    std::function<e2e::Process()> start;
    std::string file;  // the executable, for its size
    // A process working for it whose counters count with its own (the
    // wineserver); 0, or no function, when there is none.
    std::function<int()> companion;
};

int CompanionOf(const Subject& subject)
{
    return subject.companion ? subject.companion() : 0;
}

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

// Where a subject's window shows and what it shows once it has settled,
// learnt in a first, unmeasured run.
struct FirstFrame {
    e2e::Rect bounds;
    e2e::Image complete;
};

FirstFrame LearnFirstFrame(e2e::Desktop& desktop, const Subject& subject)
{
    e2e::Process warm = subject.start();
    FirstFrame frame;
    frame.bounds = WindowOf(desktop, warm).bounds;
    desktop.settle(300ms, 10s);
    frame.complete = desktop.grab(frame.bounds);
    Stop(desktop, warm);
    return frame;
}

// Time from starting the process until the screen shows, where the window
// will be, exactly its complete first frame.
double TimeToFirstFrame(e2e::Desktop& desktop, const Subject& subject, const FirstFrame& frame)
{
    desktop.settle(100ms, 5s);
    const Clock::time_point started = Clock::now();
    e2e::Process process = subject.start();
    bool shown = false;
    while (Clock::now() - started < 30s) {
        if (desktop.grab(frame.bounds).pixels == frame.complete.pixels) {
            shown = true;
            break;
        }
    }
    const double ms = Milliseconds(Clock::now() - started);
    Stop(desktop, process);
    if (!shown)
        throw std::runtime_error(subject.name + " did not show its complete first frame within 30 s");
    return ms;
}

// --- resizing ----------------------------------------------------------------

struct ResizeRun {
    int steps = 0;
    // The steps' own time: each from its last motion sent to the width it
    // brings, without the wait before a nudge.
    double stepSeconds = 0;
    double wallSeconds = 0;  // from the first motion to the last width, waits included
    int nudges = 0;          // steps whose motion was lost and sent again
    ProcessCounters program;    // what the steps cost the program
    ProcessCounters companion;  // and the wineserver, when there is one
    bool hasCompanion = false;
    bool threadsEnded = false;  // a thread ended during the steps: its CPU is missing
    long long pssAfterStartKiB = 0;
    long long pssAfterStepsKiB = 0;  // the button up and the window settled
    long long peakRssKiB = 0;
};

// The largest parts of a process's Pss, as a line of the log.
void PrintPssParts(const std::string& name, const char* when, int pid)
{
    std::string line;
    int shown = 0;
    for (const auto& [mapping, kib] : bench::PssByMapping(pid)) {
        if (shown++ == 8)
            break;
        line += (line.empty() ? "" : ", ") + mapping + " " + std::to_string(kib) + " KiB";
    }
    std::fprintf(stderr, "  %s Pss %s %.2f MiB (private pages %.2f MiB), largest parts: %s\n", name.c_str(), when,
                 bench::ReadPssKiB(pid) / 1024.0, bench::ReadPrivateKiB(pid) / 1024.0, line.c_str());
}

// Drags the right edge outwards one pixel at a time, each step waiting until
// the window has the width the right edge's rule gives (10 pixels beyond the
// cursor), then back to the start.
ResizeRun ResizeOneStepAtATime(e2e::Desktop& desktop, const Subject& subject, int steps, bool describeMemory)
{
    desktop.moveTo(5, 1000);
    e2e::Process process = subject.start();
    const e2e::TopLevelWindow window = WindowOf(desktop, process);
    desktop.settle(300ms, 10s);
    Display* display = desktop.connection();
    ResizeRun run;
    run.steps = steps;
    run.pssAfterStartKiB = bench::ReadPssKiB(process.pid());
    if (describeMemory)
        PrintPssParts(subject.name, "after start", process.pid());
    const int companion = CompanionOf(subject);
    run.hasCompanion = companion != 0;

    const int left = window.bounds.x;
    const int grabX = left + window.bounds.width - 3;
    const int y = window.bounds.y + 300;
    desktop.moveTo(grabX, y);
    e2e::pause(100ms);
    desktop.press(1);
    e2e::pause(100ms);
    const ProcessCounters before = ReadCounters(process.pid());
    const ProcessCounters companionBefore = companion ? ReadCounters(companion) : ProcessCounters{};
    const Clock::time_point started = Clock::now();
    Clock::duration stepTime{};
    // Out for the first half, then back in, staying on the screen.
    const int reach = std::min(steps / 2, desktop.width() - 1 - grabX);
    for (int i = 1; i <= steps; ++i) {
        const int along = i % (2 * reach);
        const int offset = along <= reach ? along : 2 * reach - along;
        const int x = grabX + offset;
        const Clock::time_point stepStarted = Clock::now();
        Clock::time_point lastMotion = stepStarted;
        desktop.moveTo(x, y);
        const int wanted = std::max(600, x - left + 10);
        int width = 0, height = 0;
        bool nudged = false;
        while (!(WindowSize(display, window.id, width, height) && width == wanted)) {
            // A busy machine's window system sometimes loses a motion: a
            // pixel's nudge and back makes new ones. The step is timed from
            // the nudge.
            if (!nudged && Clock::now() - stepStarted > 1s) {
                nudged = true;
                ++run.nudges;
                lastMotion = Clock::now();
                desktop.moveTo(x, y + 1);
                desktop.moveTo(x, y);
            }
            if (Clock::now() - stepStarted > 10s)
                throw std::runtime_error(subject.name + " did not reach width " + std::to_string(wanted) +
                                         " at resize step " + std::to_string(i) + " (it is " +
                                         std::to_string(width) + ")");
        }
        stepTime += Clock::now() - lastMotion;
    }
    run.wallSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    run.stepSeconds = std::chrono::duration<double>(stepTime).count();
    const ProcessCounters after = ReadCounters(process.pid());
    run.program = bench::Difference(after, before);
    run.threadsEnded = after.threads < before.threads;
    if (companion)
        run.companion = bench::Difference(ReadCounters(companion), companionBefore);
    run.peakRssKiB = after.peakRssKiB;
    desktop.release(1);
    desktop.settle(300ms, 10s);
    run.pssAfterStepsKiB = bench::ReadPssKiB(process.pid());
    if (describeMemory)
        PrintPssParts(subject.name, "after the steps", process.pid());
    std::fprintf(stderr,
                 "  %s resize: %d steps in %.3f s (%.3f s with waits), %d nudged; %d threads; CPU %.1f ms "
                 "(ticks %lld); peak RSS %.1f MiB; Pss %.2f -> %.2f MiB\n",
                 subject.name.c_str(), steps, run.stepSeconds, run.wallSeconds, run.nudges, after.threads,
                 run.program.cpuNanoseconds / 1e6, run.program.cpuTicks, run.peakRssKiB / 1024.0,
                 run.pssAfterStartKiB / 1024.0, run.pssAfterStepsKiB / 1024.0);
    if (run.threadsEnded)
        std::fprintf(stderr, "  %s: a thread ended during the steps; its CPU time is not counted\n",
                     subject.name.c_str());
    Stop(desktop, process);
    return run;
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
    std::string firstStillFault;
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
            std::string fault;
            try {
                fault = TitleBarFault(band, width, leftCap, closeButton);
            } catch (const std::out_of_range&) {
                fault = "the window is narrower than the title bar's pictures";
            }
            if (still) {
                ++figures.stillSamples;
                if (!fault.empty() && figures.stillTorn++ == 0)
                    figures.firstStillFault = fault + " (width " + std::to_string(width) + ")";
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

struct IdleFigures {
    ProcessCounters program;
    ProcessCounters companion;
    bool hasCompanion = false;
};

IdleFigures IdleCost(e2e::Desktop& desktop, const Subject& subject, std::chrono::seconds span)
{
    desktop.moveTo(5, 1000);
    e2e::Process process = subject.start();
    WindowOf(desktop, process);
    desktop.settle(500ms, 10s);
    e2e::pause(1s);
    const int companion = CompanionOf(subject);
    IdleFigures figures;
    figures.hasCompanion = companion != 0;
    const ProcessCounters before = ReadCounters(process.pid());
    const ProcessCounters companionBefore = companion ? ReadCounters(companion) : ProcessCounters{};
    std::this_thread::sleep_for(span);
    figures.program = bench::Difference(ReadCounters(process.pid()), before);
    if (companion)
        figures.companion = bench::Difference(ReadCounters(companion), companionBefore);
    Stop(desktop, process);
    return figures;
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

std::vector<std::string> Arguments(int argc, char** argv, const std::string& name)
{
    std::vector<std::string> values;
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == name)
            values.push_back(argv[++i]);
    return values;
}

// --- the floor of a step ------------------------------------------------------------

struct FloorFigures {
    double cpuMicroseconds = 0;   // the client's CPU per step
    double wallMicroseconds = 0;  // per step, the server's work and the round trip included
};

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// The least a 1-pixel step of the right edge must do (step_floor.h), on the
// same server in the same run: medians of batches.
FloorFigures MeasureStepFloor(const std::string& displayName)
{
    bench::StepFloor floor(displayName);
    std::fprintf(stderr, "  the floor of a 1-px right-edge step: %s\n", floor.Describe().c_str());
    constexpr int kBatches = 9;
    constexpr int kSteps = 200;
    for (int i = 0; i < kSteps; ++i)
        floor.Step();  // warm
    std::vector<double> cpu, wall;
    for (int batch = 0; batch < kBatches; ++batch) {
        const double cpuStarted = ThreadCpuSeconds();
        const Clock::time_point started = Clock::now();
        for (int i = 0; i < kSteps; ++i)
            floor.Step();
        wall.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count() / kSteps);
        cpu.push_back((ThreadCpuSeconds() - cpuStarted) * 1e6 / kSteps);
    }
    FloorFigures figures{Median(cpu), Median(wall)};
    std::fprintf(stderr, "  the floor of a step: client CPU %.1f us, %.1f us with the server (medians of %d x %d)\n",
                 figures.cpuMicroseconds, figures.wallMicroseconds, kBatches, kSteps);
    return figures;
}

// --- measuring ---------------------------------------------------------------------

struct Settings {
    int runs = 11;
    int resizeRounds = 3;
    int steps = 1000;
    int idleSeconds = 10;
};

// Everything measured of one subject.
struct Figures {
    std::vector<double> startupMs;
    std::vector<ResizeRun> resizes;
    TearFigures tears;
    IdleFigures idle;
    long long sizeBytes = -1;
};

// Each kind of measurement takes every subject in turn, round by round, so
// that a change in the machine's load falls on all of them alike.
std::vector<Figures> MeasureAll(e2e::XServer& xserver, e2e::Desktop& desktop, const std::vector<Subject>& subjects,
                                const Settings& settings, const std::string& stripTool, const std::string& sizeTool)
{
    std::vector<Figures> figures(subjects.size());
    std::vector<FirstFrame> frames;
    for (const Subject& subject : subjects)
        frames.push_back(LearnFirstFrame(desktop, subject));
    for (int run = 0; run < settings.runs; ++run)
        for (std::size_t s = 0; s < subjects.size(); ++s)
            figures[s].startupMs.push_back(TimeToFirstFrame(desktop, subjects[s], frames[s]));
    for (std::size_t s = 0; s < subjects.size(); ++s) {
        std::fprintf(stderr, "  %s start-up rounds (ms, in order):", subjects[s].name.c_str());
        for (double t : figures[s].startupMs)
            std::fprintf(stderr, " %.1f", t);
        std::fprintf(stderr, "\n");
    }
    for (int round = 0; round < settings.resizeRounds; ++round)
        for (std::size_t s = 0; s < subjects.size(); ++s)
            figures[s].resizes.push_back(ResizeOneStepAtATime(desktop, subjects[s], settings.steps, round == 0));
    for (std::size_t s = 0; s < subjects.size(); ++s) {
        figures[s].tears = TornSamplesWhileResizing(xserver, desktop, subjects[s]);
        const TearFigures& tears = figures[s].tears;
        std::fprintf(stderr, "  %s tearing: still window before the drag: %d of %d samples torn; dragging: %d of %d\n",
                     subjects[s].name.c_str(), tears.stillTorn, tears.stillSamples, tears.torn, tears.samples);
        if (tears.stillTorn > 0)
            std::fprintf(stderr, "  %s: the still window fails the check (%s): no tearing figure\n",
                         subjects[s].name.c_str(), tears.firstStillFault.c_str());
        if (tears.torn > 0)
            std::fprintf(stderr, "  %s: first torn sample: %s\n", subjects[s].name.c_str(), tears.firstTear.c_str());
    }
    for (std::size_t s = 0; s < subjects.size(); ++s)
        figures[s].idle = IdleCost(desktop, subjects[s], std::chrono::seconds(settings.idleSeconds));
    for (std::size_t s = 0; s < subjects.size(); ++s)
        if (!subjects[s].file.empty())
            figures[s].sizeBytes = StrippedSize(subjects[s].file, stripTool, sizeTool);
    return figures;
}

double MedianOf(const Figures& f, const std::function<double(const ResizeRun&)>& value)
{
    std::vector<double> values;
    for (const ResizeRun& run : f.resizes)
        values.push_back(value(run));
    return Median(values);
}

// --- the rows ----------------------------------------------------------------------

// One figure for every subject: how it reads, which way is better, and the
// target for the program's ratio to the baseline (or for its value).
struct RowSpec {
    std::string figure;
    // Nothing when the figure does not apply to the subject.
    std::function<std::optional<double>(const Figures&)> value;
    std::function<std::string(double)> text;
    bool higherIsBetter = false;
    std::string target = "report";
    // Whether the program's value (and its ratio to the baseline, when
    // there is one) meets the target; none: the figure is reported only.
    // Nothing when it cannot say (no baseline to take the ratio to).
    std::function<std::optional<bool>(double value, std::optional<double> ratio)> met;
    bool comparePeers = true;  // the size of an executable says little beside shared libraries
    bool takesRatio = true;    // a count of lost motions has no meaningful ratio
};

using Verdict = std::function<std::optional<bool>(double, std::optional<double>)>;

Verdict RatioAtMost(double limit)
{
    return [limit](double, std::optional<double> ratio) -> std::optional<bool> {
        if (!ratio)
            return std::nullopt;
        return *ratio <= limit;
    };
}

Verdict RatioAtLeast(double limit)
{
    return [limit](double, std::optional<double> ratio) -> std::optional<bool> {
        if (!ratio)
            return std::nullopt;
        return *ratio >= limit;
    };
}

Verdict ValueAtMost(double limit)
{
    return [limit](double value, std::optional<double>) -> std::optional<bool> { return value <= limit; };
}

std::string Cell(const RowSpec& row, const Figures& f)
{
    const std::optional<double> value = row.value(f);
    return value ? row.text(*value) : "-";
}

std::optional<double> RatioOf(const RowSpec& row, const Figures& program, const Figures* baseline)
{
    if (!baseline || !row.takesRatio)
        return std::nullopt;
    const std::optional<double> value = row.value(program);
    const std::optional<double> base = row.value(*baseline);
    if (!value || !base || *base <= 0)
        return std::nullopt;
    return *value / *base;
}

std::string TargetCell(const RowSpec& row, const Figures& program, std::optional<double> ratio)
{
    const std::optional<double> value = row.value(program);
    if (!row.met || !value)
        return row.target;
    const std::optional<bool> met = row.met(*value, ratio);
    if (!met)
        return row.target + " (no baseline)";
    return row.target + (*met ? " (met)" : " (short)");
}

// Whether the program is ahead of every peer: "yes", "level with" the peers
// it ties with (and ahead of the rest), or "no: behind" those ahead of it.
std::string LeadCell(const RowSpec& row, const Figures& program, const std::vector<std::string>& peerNames,
                     const std::vector<const Figures*>& peers)
{
    if (!row.comparePeers || peers.empty())
        return "-";
    const std::optional<double> value = row.value(program);
    if (!value)
        return "-";
    std::string behind, level;
    for (std::size_t p = 0; p < peers.size(); ++p) {
        const std::optional<double> theirs = row.value(*peers[p]);
        if (!theirs)
            continue;
        const bool ahead = row.higherIsBetter ? *value > *theirs : *value < *theirs;
        if (ahead)
            continue;
        std::string& list = *value == *theirs ? level : behind;
        list += (list.empty() ? "" : ",") + peerNames[p];
    }
    if (behind.empty() && level.empty())
        return "yes";
    if (behind.empty())
        return "level with " + level;  // e.g. none torn on either side
    return "no: behind " + behind + (level.empty() ? "" : ", level with " + level);
}

// Three decimals below 1, so that a ratio just over a target of 0.25x does
// not read as 0.25x.
std::string RatioText(double ratio)
{
    return bench::Fixed(ratio, ratio < 1 ? 3 : 2, "x");
}

std::string Ms(double ms)
{
    return bench::Fixed(ms, ms < 10 ? 2 : 1, " ms");
}

std::string MiB(double kib)
{
    return bench::Fixed(kib / 1024.0, 2, " MiB");
}

// The rows of a build; `wine` adds the wineserver's share, `floor` the
// steps against the floor of a step.
std::vector<RowSpec> Rows(const Settings& settings, bool wine, const FloorFigures* floor = nullptr)
{
    const std::string rounds = std::to_string(settings.resizeRounds);
    const std::string idle = std::to_string(settings.idleSeconds);
    std::vector<RowSpec> rows;
    rows.push_back({"start-up to first complete frame (median of " + std::to_string(settings.runs) +
                        " interleaved rounds)",
                    [](const Figures& f) { return std::optional<double>(Median(f.startupMs)); }, Ms, false,
                    wine ? "<= 1.1x" : "<= 1.2x", RatioAtMost(wine ? 1.1 : 1.2)});
    rows.push_back({"resize steps per second, one 1-px step at a time (steps only; median of " + rounds + ")",
                    [](const Figures& f) {
                        return std::optional<double>(
                            MedianOf(f, [](const ResizeRun& r) { return r.steps / r.stepSeconds; }));
                    },
                    [](double v) { return bench::Fixed(v, v < 100 ? 1 : 0); }, true, wine ? ">= 1.0x" : ">= 2x",
                    RatioAtLeast(wine ? 1.0 : 2.0)});
    rows.push_back({"resize steps that needed a nudge (a lost motion), of " + std::to_string(settings.steps) +
                        " x " + rounds,
                    [](const Figures& f) {
                        int nudges = 0;
                        for (const ResizeRun& r : f.resizes)
                            nudges += r.nudges;
                        return std::optional<double>(nudges);
                    },
                    [](double v) { return bench::Fixed(v, 0); }, false, "report", nullptr, false, false});
    rows.push_back({"CPU per resize step, all threads (median of " + rounds + ")",
                    [](const Figures& f) {
                        return std::optional<double>(MedianOf(
                            f, [](const ResizeRun& r) { return r.program.cpuNanoseconds / 1e6 / r.steps; }));
                    },
                    [](double v) { return bench::Fixed(v, 3, " ms"); }, false, wine ? "<= 1.5x" : "<= 0.25x",
                    RatioAtMost(wine ? 1.5 : 0.25)});
    if (wine) {
        rows.push_back({"wineserver CPU per resize step (median of " + rounds + ")",
                        [](const Figures& f) -> std::optional<double> {
                            if (f.resizes.empty() || !f.resizes.front().hasCompanion)
                                return std::nullopt;
                            return MedianOf(f, [](const ResizeRun& r) {
                                return r.companion.cpuNanoseconds / 1e6 / r.steps;
                            });
                        },
                        [](double v) { return bench::Fixed(v, 3, " ms"); }, false, "report", nullptr});
    }
    rows.push_back({std::string("context switches per resize step, all threads") + (wine ? " + wineserver" : "") +
                        " (median of " + rounds + ")",
                    [](const Figures& f) {
                        return std::optional<double>(MedianOf(f, [](const ResizeRun& r) {
                            return static_cast<double>(r.program.contextSwitches + r.companion.contextSwitches) /
                                   r.steps;
                        }));
                    },
                    [](double v) { return bench::Fixed(v, 1); }, false, "report", nullptr});
    if (floor) {
        const FloorFigures f = *floor;
        rows.push_back({"time per resize step / the floor of a 1-px step (" + bench::Fixed(f.wallMicroseconds, 0) +
                            " us with the server)",
                        [f](const Figures& s) {
                            return std::optional<double>(
                                MedianOf(s, [](const ResizeRun& r) { return r.stepSeconds / r.steps; }) * 1e6 /
                                f.wallMicroseconds);
                        },
                        [](double v) { return bench::Fixed(v, 1, "x"); }, false, "report", nullptr});
        rows.push_back({"CPU per resize step / the floor's client CPU (" + bench::Fixed(f.cpuMicroseconds, 0) + " us)",
                        [f](const Figures& s) {
                            return std::optional<double>(
                                MedianOf(s, [](const ResizeRun& r) { return r.program.cpuNanoseconds / 1e3 / r.steps; }) /
                                f.cpuMicroseconds);
                        },
                        [](double v) { return bench::Fixed(v, 1, "x"); }, false, "report", nullptr});
    }
    rows.push_back({"minor page faults per resize step (median of " + rounds + ")",
                    [](const Figures& f) {
                        return std::optional<double>(MedianOf(
                            f, [](const ResizeRun& r) { return static_cast<double>(r.program.minorFaults) / r.steps; }));
                    },
                    [](double v) { return bench::Fixed(v, 1); }, false, "report", nullptr});
    rows.push_back({"Pss after start (median of " + rounds + ")",
                    [](const Figures& f) {
                        return std::optional<double>(
                            MedianOf(f, [](const ResizeRun& r) { return static_cast<double>(r.pssAfterStartKiB); }));
                    },
                    MiB, false, wine ? "report" : "<= 1.5x", wine ? nullptr : RatioAtMost(1.5)});
    rows.push_back({"Pss after " + std::to_string(settings.steps) + " resize steps, button up, settled (median of " +
                        rounds + ")",
                    [](const Figures& f) {
                        return std::optional<double>(
                            MedianOf(f, [](const ResizeRun& r) { return static_cast<double>(r.pssAfterStepsKiB); }));
                    },
                    MiB, false, wine ? "report" : "<= 1.5x", wine ? nullptr : RatioAtMost(1.5)});
    rows.push_back({"torn frames while resizing (samples of the title band)",
                    [](const Figures& f) -> std::optional<double> {
                        if (f.tears.stillTorn > 0 || f.tears.samples == 0)
                            return std::nullopt;  // the check does not fit this window
                        return f.tears.torn;
                    },
                    nullptr, false, "0", ValueAtMost(0)});
    rows.push_back({"idle CPU over " + idle + " s, all threads" + (wine ? " + wineserver" : ""),
                    [](const Figures& f) {
                        return std::optional<double>((f.idle.program.cpuNanoseconds + f.idle.companion.cpuNanoseconds) /
                                                     1e6);
                    },
                    [](double v) { return bench::Fixed(v, 2, " ms"); }, false, "report", nullptr});
    rows.push_back({"idle context switches over " + idle + " s, all threads" + (wine ? " + wineserver" : ""),
                    [](const Figures& f) {
                        return std::optional<double>(f.idle.program.contextSwitches + f.idle.companion.contextSwitches);
                    },
                    [](double v) { return bench::Fixed(v, 0); }, false, "report", nullptr});
    rows.push_back({"executable stripped",
                    [](const Figures& f) -> std::optional<double> {
                        if (f.sizeBytes < 0)
                            return std::nullopt;
                        return f.sizeBytes / 1024.0;
                    },
                    [](double v) { return bench::Fixed(v, 0, " KiB"); }, false, "report", nullptr, false});
    return rows;
}

// The torn frames' cell says of how many samples, or why there is none.
std::string TornCell(const RowSpec& row, const Figures& f)
{
    const std::optional<double> value = row.value(f);
    if (value)
        return std::to_string(f.tears.torn) + " of " + std::to_string(f.tears.samples);
    if (f.tears.stillTorn > 0)
        return "n/a (still window fails the check)";
    return "-";
}

std::string AnyCell(const RowSpec& row, const Figures& f)
{
    return row.text ? Cell(row, f) : TornCell(row, f);
}

// The native table: a column per subject, the program first, then the fair
// baseline and the ratio to it, the target, and the others.
void PrintNativeTable(const std::vector<Subject>& subjects, const std::vector<Figures>& figures,
                      const Settings& settings, const FloorFigures& floor, int fairBaseline, int firstPeer)
{
    std::vector<std::string> header = {"figure", subjects[0].name,
                                       fairBaseline >= 0 ? subjects[fairBaseline].name : "xlib_shm_minimal (not built)",
                                       "ratio", "target"};
    std::vector<std::string> peerNames;
    std::vector<const Figures*> peers;
    for (std::size_t s = 1; s < subjects.size(); ++s) {
        if (static_cast<int>(s) == fairBaseline)
            continue;
        header.push_back(subjects[s].name);
        if (static_cast<int>(s) >= firstPeer) {
            peerNames.push_back(subjects[s].name);
            peers.push_back(&figures[s]);
        }
    }
    header.push_back("leads every peer");
    bench::PrintTableLine("native", header);
    const Figures* baseline = fairBaseline >= 0 ? &figures[fairBaseline] : nullptr;
    for (const RowSpec& row : Rows(settings, false, &floor)) {
        const std::optional<double> ratio = RatioOf(row, figures[0], baseline);
        std::vector<std::string> cells = {row.figure, AnyCell(row, figures[0]),
                                          baseline ? AnyCell(row, *baseline) : "-",
                                          ratio ? RatioText(*ratio) : "-", TargetCell(row, figures[0], ratio)};
        for (std::size_t s = 1; s < subjects.size(); ++s)
            if (static_cast<int>(s) != fairBaseline)
                cells.push_back(AnyCell(row, figures[s]));
        cells.push_back(LeadCell(row, figures[0], peerNames, peers));
        bench::PrintTableLine("native", cells);
    }
}

// The Windows build: rows of the main table, the program against its baseline.
void PrintWineRows(const std::vector<Figures>& figures, const Settings& settings)
{
    for (const RowSpec& row : Rows(settings, true)) {
        const std::optional<double> ratio = RatioOf(row, figures[0], &figures[1]);
        bench::PrintRow({row.figure + ", Wine", AnyCell(row, figures[0]), AnyCell(row, figures[1]),
                         ratio ? RatioText(*ratio) : "-", TargetCell(row, figures[0], ratio)});
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // The programs measured run on the benchmark's own X server.
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("PEEKABOO_BACKEND");
    const std::string which = argc >= 2 ? argv[1] : "";
    if (which != "windows" && which != "native") {
        std::fprintf(stderr,
                     "usage: process_benchmark native|windows [--compare NAME=PATH]... [--subject NAME=PATH]... [--fair-baseline PATH]\n"
                     "       [--runs N] [--resize-rounds N] [--steps N] [--idle-seconds N]\n");
        return 2;
    }
    Settings settings;
    settings.runs = std::max(1, Argument(argc, argv, "--runs", settings.runs));
    settings.resizeRounds = std::max(1, Argument(argc, argv, "--resize-rounds", settings.resizeRounds));
    settings.steps = std::max(2, Argument(argc, argv, "--steps", settings.steps));
    settings.idleSeconds = std::max(1, Argument(argc, argv, "--idle-seconds", settings.idleSeconds));
    try {
        e2e::prepareXlib();
        e2e::XServer xserver(1920, 1080);  // room for the resize steps right of the window
        e2e::Desktop desktop(xserver.displayName());
        desktop.setRootBackground(kRootColour);
        if (which == "native") {
            e2e::ProcessOptions options;
            options.environment["DISPLAY"] = xserver.displayName();
            auto plain = [&](const std::string& name, const std::string& path) {
                if (!std::filesystem::is_regular_file(path))
                    throw std::runtime_error("no program " + path + " for " + name);
                return Subject{name, [options, path] { return e2e::Process::start({path}, options); }, path, {}};
            };
            std::vector<Subject> subjects = {plain("peekaboo", PEEKABOO_NATIVE_PROGRAM)};
            const std::vector<std::string> fairArgument = Arguments(argc, argv, "--fair-baseline");
            const std::string fairFile = fairArgument.empty() ? PEEKABOO_NATIVE_FAIR_BASELINE : fairArgument.back();
            int fairBaseline = -1;
            if (!fairFile.empty() && std::filesystem::is_regular_file(fairFile)) {
                fairBaseline = static_cast<int>(subjects.size());
                subjects.push_back(plain("xlib_shm_minimal", fairFile));
            } else {
                std::fprintf(stderr, "no fair baseline (xlib_shm_minimal) built: its column stays empty\n");
            }
            subjects.push_back(plain("xlib_minimal", PEEKABOO_NATIVE_BASELINE));
            // The fair baseline paying for fontconfig and FreeType at start as
            // Peekaboo does: figures only, the targets stay against the fair one.
            const std::string textFile = PEEKABOO_NATIVE_TEXT_BASELINE;
            if (!textFile.empty())
                subjects.push_back(plain("xlib_shm_text", textFile));
            // NAME=PATH: a program measured beside the others (--compare:
            // another build of Peekaboo, say; --subject: a peer to lead).
            auto named = [&](const char* option) {
                for (const std::string& given : Arguments(argc, argv, option)) {
                    const std::size_t equals = given.find('=');
                    if (equals == std::string::npos || equals == 0 || equals + 1 == given.size())
                        throw std::runtime_error(std::string(option) + " wants NAME=PATH, not '" + given + "'");
                    subjects.push_back(plain(given.substr(0, equals), given.substr(equals + 1)));
                }
            };
            named("--compare");
            const int firstPeer = static_cast<int>(subjects.size());
            named("--subject");
            std::fprintf(stderr, "Native build on Xvfb %s; subjects:", xserver.displayName().c_str());
            for (const Subject& subject : subjects)
                std::fprintf(stderr, " %s=%s", subject.name.c_str(), subject.file.c_str());
            std::fprintf(stderr, "\n");
            const std::vector<Figures> figures = MeasureAll(xserver, desktop, subjects, settings, "strip", "size");
            const FloorFigures floor = MeasureStepFloor(xserver.displayName());
            PrintNativeTable(subjects, figures, settings, floor, fairBaseline, firstPeer);
            return 0;
        }
        e2e::WinePrefix wine(xserver.displayName());
        std::fprintf(stderr, "Windows build under Wine on Xvfb %s (prefix ready in %lld ms)\n",
                     xserver.displayName().c_str(), static_cast<long long>(wine.creationTime().count()));
        // The prefix's own wineserver, found once it runs; never another prefix's.
        auto wineserver = [&wine, pid = 0]() mutable {
            if (pid == 0 || !std::filesystem::exists("/proc/" + std::to_string(pid)))
                pid = bench::FindWineserver(wine.path());
            return pid;
        };
        std::fprintf(stderr, "  the prefix's wineserver: pid %d\n", wineserver());
        const std::string programFile = std::string(PEEKABOO_WINDOWS_PROGRAMS) + "/peekaboo.exe";
        const std::string baselineFile = std::string(PEEKABOO_BASELINE_PROGRAMS) + "/win32_minimal.exe";
        const std::vector<Subject> subjects = {
            {"peekaboo.exe", [&] { return wine.start(programFile); }, programFile, wineserver},
            {"win32_minimal.exe", [&] { return wine.start(baselineFile); }, baselineFile, wineserver},
        };
        const std::vector<Figures> figures =
            MeasureAll(xserver, desktop, subjects, settings, "i686-w64-mingw32-strip", "i686-w64-mingw32-size");
        PrintWineRows(figures, settings);
        HookUnderWine(wine, desktop, 400);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "process_benchmark: %s\n", error.what());
        return 1;
    }
    return 0;
}
