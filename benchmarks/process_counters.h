// What /proc says of a process: the counters the whole-process benchmarks
// read before and after what they measure, summed over all its threads.
#pragma once

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

namespace bench {

struct ProcessCounters {
    // user + system of every thread, living or ended, in clock ticks
    // (/proc/<pid>/stat counts the whole process).
    long long cpuTicks = 0;
    // The scheduler's own count for the threads alive now, in nanoseconds:
    // finer than the ticks, blind to a thread that ended in between.
    long long cpuNanoseconds = 0;
    long long minorFaults = 0;
    // voluntary + involuntary of every thread alive now (each thread's
    // status counts its own only).
    long long contextSwitches = 0;
    int threads = 0;
    long long peakRssKiB = 0;
};

namespace detail {

inline std::vector<std::string> StatFields(const std::string& path)
{
    std::ifstream statFile(path);
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    // Fields after the command name, which is in parentheses and may hold spaces.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        throw std::runtime_error("cannot read " + path);
    std::istringstream fields(stat.substr(close + 2));
    std::vector<std::string> field;
    for (std::string f; fields >> f;)
        field.push_back(f);
    return field;
}

inline long long StatusValue(const std::string& line, const char* key)
{
    return std::stoll(line.substr(std::strlen(key)));
}

}  // namespace detail

inline ProcessCounters ReadCounters(int pid)
{
    ProcessCounters counters;
    const std::string folder = "/proc/" + std::to_string(pid);
    const std::vector<std::string> field = detail::StatFields(folder + "/stat");
    // field[0] is the state (the 3rd field); minflt is the 10th, utime the 14th, stime the 15th.
    counters.minorFaults = std::stoll(field.at(10 - 3));
    counters.cpuTicks = std::stoll(field.at(14 - 3)) + std::stoll(field.at(15 - 3));
    std::ifstream status(folder + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            counters.peakRssKiB = detail::StatusValue(line, "VmHWM:");
    }
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(folder + "/task", error)) {
        ++counters.threads;
        std::ifstream schedstat(task.path() / "schedstat");
        long long onCpu = 0;
        if (schedstat >> onCpu)
            counters.cpuNanoseconds += onCpu;
        std::ifstream taskStatus(task.path() / "status");
        for (std::string line; std::getline(taskStatus, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                counters.contextSwitches += detail::StatusValue(line, "voluntary_ctxt_switches:");
            else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                counters.contextSwitches += detail::StatusValue(line, "nonvoluntary_ctxt_switches:");
        }
    }
    if (error)
        throw std::runtime_error("cannot list " + folder + "/task: " + error.message());
    return counters;
}

// What changed between two readings (peak RSS and threads: the later one's).
inline ProcessCounters Difference(const ProcessCounters& after, const ProcessCounters& before)
{
    ProcessCounters delta;
    delta.cpuTicks = after.cpuTicks - before.cpuTicks;
    delta.cpuNanoseconds = after.cpuNanoseconds - before.cpuNanoseconds;
    delta.minorFaults = after.minorFaults - before.minorFaults;
    delta.contextSwitches = after.contextSwitches - before.contextSwitches;
    delta.threads = after.threads;
    delta.peakRssKiB = after.peakRssKiB;
    return delta;
}

inline ProcessCounters Sum(const ProcessCounters& a, const ProcessCounters& b)
{
    ProcessCounters sum;
    sum.cpuTicks = a.cpuTicks + b.cpuTicks;
    sum.cpuNanoseconds = a.cpuNanoseconds + b.cpuNanoseconds;
    sum.minorFaults = a.minorFaults + b.minorFaults;
    sum.contextSwitches = a.contextSwitches + b.contextSwitches;
    sum.threads = a.threads + b.threads;
    sum.peakRssKiB = a.peakRssKiB + b.peakRssKiB;
    return sum;
}

// The proportional set size: the process's own pages plus its share of
// the pages it shares (libraries), in KiB.
inline long long ReadPssKiB(int pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
        if (line.rfind("Pss:", 0) == 0)
            return detail::StatusValue(line, "Pss:");
    }
    throw std::runtime_error("no Pss in /proc/" + std::to_string(pid) + "/smaps_rollup");
}

// Where the Pss lies: KiB by what each mapping maps (a file's name,
// "[heap]", "[anon]" for the unnamed ones), largest first.
// `smaps` is the text of /proc/<pid>/smaps.
inline std::vector<std::pair<std::string, long long>> PssByMapping(std::istream& smaps)
{
    std::vector<std::pair<std::string, long long>> sums;
    std::string mapping = "[anon]";
    for (std::string line; std::getline(smaps, line);) {
        if (line.rfind("Pss:", 0) == 0) {
            const long long kib = detail::StatusValue(line, "Pss:");
            auto it = std::find_if(sums.begin(), sums.end(), [&](const auto& sum) { return sum.first == mapping; });
            if (it == sums.end())
                sums.emplace_back(mapping, kib);
            else
                it->second += kib;
            continue;
        }
        // A mapping's first line: address range, permissions, offset, device, inode, [name].
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode, name;
        if (!(fields >> range >> permissions >> offset >> device >> inode) || range.find('-') == std::string::npos)
            continue;  // a "Key: value" line
        std::getline(fields >> std::ws, name);
        mapping = name.empty() ? "[anon]" : std::filesystem::path(name).filename().string();
        if (mapping.empty())
            mapping = name;
    }
    std::sort(sums.begin(), sums.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return sums;
}

inline std::vector<std::pair<std::string, long long>> PssByMapping(int pid)
{
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    return PssByMapping(smaps);
}

// The pages the process alone holds (private clean + dirty), in KiB: unlike
// the Pss, not moved by other processes mapping the same libraries.
inline long long ReadPrivateKiB(int pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    long long kib = 0;
    for (std::string line; std::getline(rollup, line);) {
        if (line.rfind("Private_Clean:", 0) == 0)
            kib += detail::StatusValue(line, "Private_Clean:");
        else if (line.rfind("Private_Dirty:", 0) == 0)
            kib += detail::StatusValue(line, "Private_Dirty:");
    }
    return kib;
}

// The wineserver serving the Wine prefix at `prefix`: the process running a
// wineserver executable whose WINEPREFIX is that folder. 0 when none runs.
inline int FindWineserver(const std::string& prefix)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code linkError;
        const std::string exe = std::filesystem::read_symlink(entry.path() / "exe", linkError).filename().string();
        if (linkError || exe.rfind("wineserver", 0) != 0)
            continue;
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        std::string variables((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
        std::istringstream each(variables);
        for (std::string variable; std::getline(each, variable, '\0');) {
            if (variable == "WINEPREFIX=" + prefix)
                return std::stoi(name);
        }
    }
    return 0;
}

// CPU time of the threads alive now, in nanoseconds (see cpuNanoseconds).
inline long long ReadCpuNanoseconds(int pid)
{
    return ReadCounters(pid).cpuNanoseconds;
}

inline double TickMilliseconds()
{
    return 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace bench
