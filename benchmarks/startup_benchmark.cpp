// Start-up time of the real programs on a private Xvfb: from starting the
// process to the first complete frame, i.e. the first screenshot (XGetImage
// of the root, taken every couple of milliseconds) in which the window's
// place shows exactly the expected pixels outside Label1's box. The native
// program with no window manager, then the Windows build under Wine (warm
// wineserver, prefix booted beforehand). Prints every run and the median;
// never fails on speed.
//
//   startup_benchmark [runs per program, 10 by default]
#include "program/program.h"
#include "program/window_look.h"

#include "harness/desktop.h"
#include "harness/process.h"
#include "harness/wine_prefix.h"
#include "harness/xserver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool ShowsTheLook(const e2e::Image& shown, const e2e::Image& expected, const e2e::Rect& label)
{
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
            if (shown.at(x, y) != expected.at(x, y) && !label.contains(x, y))
                return false;
    return true;
}

// Milliseconds from the start to the first complete frame, or -1.
double TimeOneStart(e2e::Desktop& desktop, const std::function<e2e::Process()>& start, const e2e::Rect& place,
                    const e2e::Image& expected)
{
    const e2e::Rect label = peekaboo_e2e::labelSlotArea(place.width);
    const Clock::time_point began = Clock::now();
    e2e::Process program = start();
    double elapsed = -1;
    while (Clock::now() - began < std::chrono::seconds(30)) {
        if (ShowsTheLook(desktop.grab(place), expected, label)) {
            elapsed = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
            break;
        }
        if (!program.running())
            break;
        e2e::pause(std::chrono::milliseconds(2));
    }
    program.kill();
    // The next start must not see this one's window.
    desktop.waitForNoWindow(e2e::ownedByPid(program.pid()), std::chrono::seconds(10));
    desktop.settle();
    return elapsed;
}

void Report(const char* what, std::vector<double> times)
{
    std::printf("%s:", what);
    for (double t : times)
        std::printf(" %.0f", t);
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    std::printf(" ms\n  median %.0f ms, fastest %.0f ms, slowest %.0f ms (%zu runs)\n", median, times.front(),
                times.back(), n);
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    e2e::XServer xserver;
    e2e::Desktop desktop(xserver.displayName());
    desktop.setRootBackground(0xFF00FF);
    const e2e::Rect place{(xserver.width() - peekaboo_e2e::kDesignWidth) / 2,
                          (xserver.height() - peekaboo_e2e::kDesignHeight) / 2, peekaboo_e2e::kMinimumWidth,
                          peekaboo_e2e::kMinimumHeight};
    const e2e::Image expected = peekaboo_e2e::expectedWindowLook(place.width, place.height, 0xFF00FF);

    std::vector<double> native;
    for (int i = 0; i < runs; ++i) {
        native.push_back(TimeOneStart(
            desktop,
            [&] {
                e2e::ProcessOptions options;
                options.environment["DISPLAY"] = xserver.displayName();
                return e2e::Process::start({PEEKABOO_NATIVE_PROGRAM}, options);
            },
            place, expected));
    }
    Report("native peekaboo, start to first complete frame", native);

    e2e::WinePrefix wine(xserver.displayName());
    std::vector<double> windows;
    for (int i = 0; i < runs; ++i) {
        windows.push_back(TimeOneStart(
            desktop, [&] { return wine.start(PEEKABOO_WINDOWS_PROGRAM); }, place, expected));
    }
    Report("peekaboo.exe under Wine, start to first complete frame", windows);
    return 0;
}
