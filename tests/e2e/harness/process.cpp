/*
 * Starts child processes and keeps track of them until they are reaped. start() prepares strings
 * and descriptors, forks, and learns through a close-on-exec pipe whether exec worked, so a bad
 * command throws in the caller. Afterwards an exit is first noted without reaping, which keeps the
 * process id, and so the group id, reserved until kill() has signalled the group and reaped the
 * leader. pid_, reaped_ and exitCode_ carry that state, and a pid_ of 0 means there is nothing to
 * manage.
 */
#include "harness/process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace e2e {

namespace {

// Descriptors the harness opens for a child are moved up here so that they
// cannot collide with the numbers the child is asked to receive.
const int firstPrivateDescriptor = 64;

std::string joinCommand(const std::vector<std::string>& argv)
{
    std::string text;
    for (const std::string& part : argv) {
        if (!text.empty()) {
            text += ' ';
        }
        text += part;
    }
    return text;
}

// Takes over fd: it is closed whether or not the duplicate succeeds. errno is saved first because
// close may overwrite it.
int moveHigh(int fd)
{
    int high = fcntl(fd, F_DUPFD_CLOEXEC, firstPrivateDescriptor);
    int saved = errno;
    close(fd);
    if (high < 0) {
        throw std::runtime_error(std::string("cannot duplicate a descriptor: ") + std::strerror(saved));
    }
    return high;
}

bool isExecutableFile(const std::string& path)
{
    // The regular-file test matters because directories usually pass the X_OK check too.
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string findExecutable(const std::string& name, const std::string& searchPath)
{
    if (name.find('/') != std::string::npos) {
        if (!isExecutableFile(name)) {
            throw std::runtime_error("cannot start '" + name + "': no such executable file");
        }
        return name;
    }
    std::size_t begin = 0;
    // An empty entry means the current directory, so "/a::/b" tries "/a", "." and "/b". The <=
    // lets a trailing colon, or an entirely empty path, yield that one empty entry as well.
    while (begin <= searchPath.size()) {
        std::size_t end = searchPath.find(':', begin);
        if (end == std::string::npos) {
            end = searchPath.size();
        }
        std::string folder = searchPath.substr(begin, end - begin);
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (isExecutableFile(candidate)) {
            return candidate;
        }
        begin = end + 1;
    }
    throw std::runtime_error("cannot start '" + name + "': not found on PATH (" + searchPath + ")");
}

std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& extra)
{
    std::vector<std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        std::string key = text.substr(0, text.find('='));
        // Inherited entries that extra replaces are left out, so the child does not see two values
        // for one name.
        if (extra.count(key) == 0) {
            merged.push_back(text);
        }
    }
    for (const auto& [key, value] : extra) {
        if (key.empty() || key.find('=') != std::string::npos) {
            throw std::invalid_argument("invalid environment variable name '" + key + "'");
        }
        merged.push_back(key + "=" + value);
    }
    return merged;
}

int openOutputFile(const std::string& path)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error("cannot open '" + path + "' for a child's output: " + std::strerror(errno));
    }
    return moveHigh(fd);
}

// The pointers refer into the given strings, so that vector must stay alive and unchanged while
// they are used. The closing null is the end mark execve expects.
std::vector<char*> pointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Runs in the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void becomeChild(pid_t parent, int errorPipe, int stdoutFd, int stderrFd,
                              const std::vector<std::pair<int, int>>& passDescriptors, const char* workingDirectory,
                              const char* path, char* const* argv, char* const* envp)
{
    // Sends errno to the parent, which turns it into an exception. _exit skips the exit handlers
    // and stdio buffers inherited from the test binary.
    auto fail = [errorPipe]() {
        int error = errno;
        ssize_t ignored = write(errorPipe, &error, sizeof error);
        (void)ignored;
        _exit(127);
    };
    setpgid(0, 0);
    // Die with the test binary, so a crashed test leaves no X server behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would ever come; a changed
    // parent id reveals that case.
    if (getppid() != parent) {
        _exit(127);
    }
    // A blocked signal mask and ignored signals survive exec, so both are reset to keep SIGTERM
    // and SIGPIPE working in the child.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    if (stdoutFd >= 0 && dup2(stdoutFd, STDOUT_FILENO) < 0) {
        fail();
    }
    if (stderrFd >= 0 && dup2(stderrFd, STDERR_FILENO) < 0) {
        fail();
    }
    for (const auto& [from, to] : passDescriptors) {
        // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
        // cleared by hand. In the other branch the new descriptor starts without it.
        if (from == to) {
            int flags = fcntl(from, F_GETFD);
            if (flags < 0 || fcntl(from, F_SETFD, flags & ~FD_CLOEXEC) < 0) {
                fail();
            }
        } else if (dup2(from, to) < 0) {
            fail();
        }
    }
    if (workingDirectory && chdir(workingDirectory) != 0) {
        fail();
    }
    // Returns only on failure. On success the close-on-exec error pipe closes, which the parent
    // reads as end of file.
    execve(path, argv, envp);
    fail();
    _exit(127);
}

} // namespace

void pause(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

Process Process::start(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    if (argv.empty() || argv[0].empty()) {
        throw std::invalid_argument("Process::start needs a command, got an empty argv");
    }
    for (const auto& [from, to] : options.passDescriptors) {
        // Targets stop at 63 because the error pipe and output files live from 64 up, and a dup2
        // onto one of those would replace it. Numbers 0 to 2 are refused since the standard
        // streams are set separately.
        if (from < 0 || to < 0 || to >= firstPrivateDescriptor || to <= STDERR_FILENO) {
            throw std::invalid_argument("cannot pass descriptor " + std::to_string(from) + " as " +
                                        std::to_string(to) + " (targets must be 3.." +
                                        std::to_string(firstPrivateDescriptor - 1) + ")");
        }
    }
    // A PATH given in the options wins, so the command is looked up on the same PATH the child
    // will receive.
    auto pathEntry = options.environment.find("PATH");
    const char* inheritedPath = getenv("PATH");
    std::string searchPath = pathEntry != options.environment.end() ? pathEntry->second
                             : inheritedPath                       ? inheritedPath
                                                                   : "/usr/bin:/bin";
    std::string executable = findExecutable(argv[0], searchPath);

    // Everything that allocates is built before the fork, because the child may not use the heap
    // safely between fork and exec.
    std::vector<std::string> argvCopy = argv;
    std::vector<std::string> envCopy = mergedEnvironment(options.environment);
    std::vector<char*> argvPointers = pointersTo(argvCopy);
    std::vector<char*> envPointers = pointersTo(envCopy);

    int stdoutFd = options.stdoutPath.empty() ? -1 : openOutputFile(options.stdoutPath);
    int stderrFd = -1;
    int errorPipe[2] = {-1, -1};
    auto closeAll = [&]() {
        for (int fd : {stdoutFd, stderrFd, errorPipe[0], errorPipe[1]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    };
    try {
        stderrFd = options.stderrPath.empty() ? -1 : openOutputFile(options.stderrPath);
        if (pipe2(errorPipe, O_CLOEXEC) != 0) {
            throw std::runtime_error(std::string("cannot create a pipe: ") + std::strerror(errno));
        }
        errorPipe[0] = moveHigh(errorPipe[0]);
        errorPipe[1] = moveHigh(errorPipe[1]);
    } catch (...) {
        closeAll();
        throw;
    }

    const char* workingDirectory = options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        int error = errno;
        closeAll();
        throw std::runtime_error("cannot fork to start '" + joinCommand(argv) + "': " + std::strerror(error));
    }
    if (pid == 0) {
        becomeChild(parent, errorPipe[1], stdoutFd, stderrFd, options.passDescriptors, workingDirectory,
                    executable.c_str(), argvPointers.data(), envPointers.data());
    }
    // Also set here: whoever runs first, the group exists before we signal it.
    setpgid(pid, pid);
    // The parent must drop its write end, or the read below would never reach end of file after a
    // successful exec.
    close(errorPipe[1]);
    errorPipe[1] = -1;

    int childError = 0;
    ssize_t got;
    do {
        got = read(errorPipe[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    closeAll();
    // A whole int means the child failed before or at exec, for example ENOENT from chdir. It is
    // reaped here since no Process object will own it; a read of 0 bytes means exec succeeded.
    if (got == static_cast<ssize_t>(sizeof childError)) {
        int status = 0;
        waitpid(pid, &status, 0);
        throw std::runtime_error("cannot start '" + joinCommand(argv) + "': " + std::strerror(childError));
    }

    Process process;
    process.pid_ = pid;
    process.argv_ = argv;
    return process;
}

Process::Process(Process&& other) noexcept
    : pid_(other.pid_), reaped_(other.reaped_), exitCode_(other.exitCode_), argv_(std::move(other.argv_))
{
    // With pid_ at 0 the source's kill() returns early, so its destructor leaves the moved process
    // alone.
    other.pid_ = 0;
}

Process& Process::operator=(Process&& other) noexcept
{
    if (this != &other) {
        // The process held so far is ended first; overwriting pid_ would lose track of it.
        kill();
        pid_ = other.pid_;
        reaped_ = other.reaped_;
        exitCode_ = other.exitCode_;
        argv_ = std::move(other.argv_);
        other.pid_ = 0;
    }
    return *this;
}

Process::~Process()
{
    kill();
}

// Notes an exit without blocking. WNOWAIT leaves the child a zombie, so its id cannot be reused
// before kill() signals the group. An unstarted Process counts as exited.
bool Process::pollExit()
{
    if (pid_ == 0 || exitCode_) {
        return true;
    }
    siginfo_t info {};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno == EINTR) {
            // An interrupted call tells nothing, so the process is taken as still running and the
            // next poll decides.
            return false;
        }
        throw std::runtime_error("cannot wait for " + describe() + ": " + std::strerror(errno));
    }
    // With WNOHANG, waitid also succeeds when nothing has exited; the zeroed si_pid tells that
    // case apart.
    if (info.si_pid == 0) {
        return false;
    }
    // For an exit si_status is the code, otherwise the signal number: exit(3) gives 3, SIGKILL (9)
    // gives 137.
    exitCode_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    return true;
}

bool Process::running()
{
    return !pollExit();
}

std::optional<int> Process::waitExit(std::chrono::milliseconds timeout)
{
    if (pid_ == 0) {
        throw std::logic_error("waitExit on a Process that was never started");
    }
    // Short polls first: most waits here are for quick exits.
    auto interval = std::chrono::milliseconds(1);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The exit is polled before the clock is checked, so a zero timeout still makes one check.
    // Sleeps grow 1, 2, 4, 8 and then stay at 10 ms.
    while (!pollExit()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(interval);
        interval = std::min(interval * 2, std::chrono::milliseconds(10));
    }
    return exitCode_;
}

void Process::reap()
{
    int status = 0;
    pid_t result;
    do {
        result = waitpid(pid_, &status, 0);
    } while (result < 0 && errno == EINTR);
    // From here the id may belong to another process, so kill() and terminate() check this flag
    // before signalling. An exit code noted earlier by pollExit is kept.
    reaped_ = true;
    if (!exitCode_ && result == pid_) {
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
}

// Signals the group even when the leader has already exited, which ends helpers it left behind in
// that group.
void Process::kill()
{
    if (pid_ == 0 || reaped_) {
        return;
    }
    // The leader is not reaped yet (at worst a zombie), so its group id cannot
    // have been handed to anyone else.
    ::kill(-pid_, SIGKILL);
    reap();
}

void Process::terminate(std::chrono::milliseconds grace)
{
    if (pid_ == 0 || reaped_) {
        return;
    }
    // SIGTERM is sent only while the leader runs. The result of waitExit is not needed, since
    // kill() follows either way and clears up the rest of the group.
    if (!pollExit()) {
        ::kill(-pid_, SIGTERM);
        waitExit(grace);
    }
    kill();
}

std::string Process::describe() const
{
    // Uses the last noted state without polling, so a process that has just exited can still be
    // described as running.
    std::string state = pid_ == 0       ? "not started"
                        : exitCode_     ? "exited with " + std::to_string(*exitCode_)
                                        : "running";
    return "'" + joinCommand(argv_) + "' (pid " + std::to_string(pid_) + ", " + state + ")";
}

} // namespace e2e
