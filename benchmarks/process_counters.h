// What /proc says of a process: the counters the whole-process benchmarks
// read before and after what they measure.
#pragma once

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace bench {

struct ProcessCounters {
    long long cpuTicks = 0;      // user + system, in clock ticks
    long long minorFaults = 0;
    long long contextSwitches = 0;  // voluntary + involuntary
    long long peakRssKiB = 0;
};

inline ProcessCounters ReadCounters(int pid)
{
    ProcessCounters counters;
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    // Fields after the command name, which is in parentheses and may hold spaces.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        throw std::runtime_error("cannot read /proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(close + 2));
    std::vector<std::string> field;
    for (std::string f; fields >> f;)
        field.push_back(f);
    // field[0] is the state (the 3rd field); minflt is the 10th, utime the 14th, stime the 15th.
    counters.minorFaults = std::stoll(field.at(10 - 3));
    counters.cpuTicks = std::stoll(field.at(14 - 3)) + std::stoll(field.at(15 - 3));
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        auto valueOf = [&](const char* key) { return std::stoll(line.substr(std::strlen(key))); };
        if (line.rfind("VmHWM:", 0) == 0)
            counters.peakRssKiB = valueOf("VmHWM:");
        else if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            counters.contextSwitches += valueOf("voluntary_ctxt_switches:");
        else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            counters.contextSwitches += valueOf("nonvoluntary_ctxt_switches:");
    }
    return counters;
}

// CPU time of all the process's threads, in nanoseconds (the scheduler's
// own count, finer than the clock ticks of /proc/<pid>/stat).
inline long long ReadCpuNanoseconds(int pid)
{
    long long total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream in(task.path() / "schedstat");
        long long onCpu = 0;
        if (in >> onCpu)
            total += onCpu;
    }
    return total;
}

inline double TickMilliseconds()
{
    return 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace bench
