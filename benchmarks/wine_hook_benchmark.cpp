// What the message hook costs per message in the real Windows program under
// Wine: pointer moves over the body (idle), then a drag of the right edge
// (resizing), on a private Xvfb. Prints figures; never fails on speed.
#include "harness/desktop.h"
#include "harness/process.h"
#include "harness/wine_prefix.h"
#include "harness/xserver.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

namespace {

// Takes whitespace-separated name and number pairs until one fails to parse. A name that occurs
// twice keeps its last value, and a file that cannot be opened gives an empty map, not an error.
std::map<std::string, long long> ReadFigures(const std::string& path)
{
    std::map<std::string, long long> figures;
    std::ifstream in(path);
    std::string name;
    long long value;
    while (in >> name >> value)
        figures[name] = value;
    return figures;
}

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

int main(int argc, char** argv)
{
    // atoi turns text that is no number into 0, and then neither pointer loop runs.
    const int moves = argc > 1 ? std::atoi(argv[1]) : 400;
    const std::string exe = std::string(PEEKABOO_WINDOWS_PROGRAMS) + "/peekaboo_hook_timing.exe";
    // Declared first, so destroyed last: the prefix and the desktop both use this server's
    // display.
    e2e::XServer xserver;
    e2e::WinePrefix wine(xserver.displayName());
    e2e::Desktop desktop(xserver.displayName());

    // A writable array, because mkdtemp puts the folder's real name in place of the X's.
    char folder[] = "/tmp/peekaboo-bench.XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string file = std::string(folder) + "/timing.txt";
    // Wine's Z: drive is the Unix root, so /tmp/a/timing.txt becomes Z:\tmp\a\timing.txt.
    std::string windowsPath = "Z:" + file;
    for (char& c : windowsPath)
        if (c == '/')
            c = '\\';
    e2e::ProcessOptions options;
    options.environment["PEEKABOO_HOOK_TIMING_FILE"] = windowsPath;
    e2e::Process program = wine.start(exe, {}, options);
    const e2e::TopLevelWindow window = desktop.requireWindow(
        [&](const e2e::TopLevelWindow& w) { return w.pid && *w.pid == program.pid() && w.bounds.width == 600; },
        std::chrono::seconds(20), "the program's window");
    const int left = window.bounds.x;
    const int top = window.bounds.y;
    Pause(300);

    // Idle: the pointer wanders over the body.
    for (int i = 0; i < moves; ++i) {
        // Successive positions always differ, so no move leaves the pointer where it was.
        desktop.moveTo(left + 100 + (i % 200), top + 400 + (i % 3));
        if (i % 20 == 0)
            Pause(2);
    }
    // The program is still running when its file is read, so it gets time to catch up with the
    // moves first.
    Pause(300);
    const auto idle = ReadFigures(file);

    // Resizing: the right edge dragged out and back.
    desktop.moveTo(left + 597, top + 300);
    Pause(50);
    desktop.press(1);
    for (int i = 0; i < moves; ++i) {
        // A triangle wave in 4-pixel steps: i = 0 gives 0, 49 gives 196, 50 gives 200, 99 gives 4,
        // and 100 starts again at 0.
        const int dx = (i % 100) < 50 ? (i % 50) * 4 : (50 - i % 50) * 4;
        desktop.moveTo(left + 597 + dx, top + 300);
        if (i % 20 == 0)
            Pause(2);
    }
    desktop.release(1);
    Pause(300);
    const auto all = ReadFigures(file);
    program.kill();

    // Nanoseconds in total to microseconds per call: 1,500,000 ns over 400 calls gives 3.75. No
    // calls gives 0, not a division by zero.
    auto per = [](long long ns, long long calls) { return calls ? static_cast<double>(ns) / calls / 1000.0 : 0.0; };
    std::printf("hook under Wine, %d pointer moves each:\n", moves);
    // A figure the file lacks prints as 0; at() alone would throw.
    std::printf("  idle:     %lld calls, %.2f us per call\n", idle.count("idle_calls") ? idle.at("idle_calls") : 0,
                per(idle.count("idle_ns") ? idle.at("idle_ns") : 0, idle.count("idle_calls") ? idle.at("idle_calls") : 0));
    std::printf("  resizing: %lld calls, %.2f us per call\n", all.count("resizing_calls") ? all.at("resizing_calls") : 0,
                per(all.count("resizing_ns") ? all.at("resizing_ns") : 0, all.count("resizing_calls") ? all.at("resizing_calls") : 0));
    std::remove(file.c_str());
    return 0;
}
