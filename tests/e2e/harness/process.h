// Child processes for end-to-end tests: each runs in its own process group so
// that killing it also ends whatever it started (wine starts helpers), and
// each dies with the test binary if that crashes.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace e2e {

struct ProcessOptions {
    // Added to (or replacing entries of) the test binary's own environment.
    std::map<std::string, std::string> environment;
    // Files that receive the child's output, truncated first. Empty: inherit.
    std::string stdoutPath;
    std::string stderrPath;
    // Empty: the test binary's working directory.
    std::string workingDirectory;
    // Descriptors handed to the child: {descriptor here, number in the child}.
    std::vector<std::pair<int, int>> passDescriptors;
};

class Process {
public:
    // Starts argv[0] (looked up on PATH unless it contains a '/'). Throws with
    // the command and the reason if it cannot be started.
    static Process start(const std::vector<std::string>& argv, const ProcessOptions& options = {});

    Process() = default;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    // Kills the process group if the process has not been reaped yet.
    ~Process();

    // 0 for a default-constructed (or moved-from) Process.
    int pid() const { return pid_; }
    const std::vector<std::string>& argv() const { return argv_; }

    // True until the process has exited (checked without blocking).
    bool running();

    // Waits up to `timeout` for the process to exit. Returns its exit code,
    // or 128 + N if signal N ended it (as shells report), or nothing if it is
    // still running. The exit is noted without reaping, so the process group
    // stays valid for kill().
    std::optional<int> waitExit(std::chrono::milliseconds timeout);

    // The exit code seen by an earlier running()/waitExit()/kill(), if any.
    std::optional<int> exitCode() const { return exitCode_; }

    // SIGKILL to the whole process group, then reap. Safe to call repeatedly.
    void kill();

    // SIGTERM to the group, wait up to `grace`, then kill().
    void terminate(std::chrono::milliseconds grace);

    // "Xvfb -displayfd 3 ... (pid 123, running)" for messages.
    std::string describe() const;

private:
    bool pollExit();
    void reap();

    int pid_ = 0;
    bool reaped_ = false;
    std::optional<int> exitCode_;
    std::vector<std::string> argv_;
};

// Polls `condition` every `interval` until it holds or `timeout` passes;
// returns whether it held.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval = std::chrono::milliseconds(10))
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(interval);
    }
}

// Sleeps; one name so tests read as steps.
void pause(std::chrono::milliseconds duration);

} // namespace e2e
