/*
 * Runs X servers as child processes for the harness: an Xvfb, or a Xephyr of several monitors
 * drawn inside a hidden Xvfb. Both constructors go through startServer(), which learns the display
 * number from a pipe and returns once a client can connect. A window manager or a compositor can
 * then be started, and both count as running once they own their X selection; they share one
 * process slot, so a second is refused while the first runs. Logs go to a scratch folder that
 * lives as long as the object, and their tail is copied into the error when a server fails to
 * start.
 */
#include "harness/xserver.h"

#include "harness/desktop.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace e2e {

namespace {

std::string makeScratchFolder(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    // mkdtemp() overwrites the six X's in place, so from here on the string is the name of the
    // folder it made.
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a temporary folder from '" + pattern + "': " + std::strerror(errno));
    }
    return pattern;
}

// Reads the display number a server writes to -displayfd once it is ready.
int readDisplayNumber(int fd, Process& server, const std::string& role, std::chrono::milliseconds timeout)
{
    // Collected up to the newline because a read may return part of the number: "10" followed by
    // "4\n" is display 104, not 10.
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (text.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            throw std::runtime_error(role + " did not report its display number within " +
                                     std::to_string(timeout.count()) + " ms");
        }
        pollfd entry{fd, POLLIN, 0};
        // Sleeps at most 100 ms at a time, so a server that dies is noticed by the running() check
        // below long before the timeout. An interrupted poll goes through that check too and then
        // tries again.
        int ready = poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
        if (ready < 0 && errno != EINTR) {
            throw std::runtime_error("poll on " + role + "'s display pipe failed: " + std::strerror(errno));
        }
        if (ready > 0) {
            char buffer[32];
            ssize_t got = read(fd, buffer, sizeof buffer);
            if (got > 0) {
                text.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            // End of file comes when no write end is left open, which relies on startServer()
            // having closed its own copy.
            if (got == 0) {
                throw std::runtime_error(role + " closed its display pipe without naming a display (" +
                                         server.describe() + ")");
            }
        }
        if (!server.running()) {
            throw std::runtime_error(role + " exited during start-up (" + server.describe() + ")");
        }
    }
    try {
        // stoi stops at the newline, so "99\n" gives 99; text without a leading number throws and
        // is reported with its content.
        return std::stoi(text);
    } catch (const std::exception&) {
        throw std::runtime_error(role + " reported an unreadable display number '" + text + "'");
    }
}

bool canConnect(const std::string& displayName)
{
    ::Display* connection = XOpenDisplay(displayName.c_str());
    if (!connection) {
        return false;
    }
    XCloseDisplay(connection);
    return true;
}

} // namespace

XServer::XServer(int width, int height) : XServer(width, height, {}) {}

XServer::XServer(int width, int height, const std::vector<std::string>& extraArguments)
    : width_(width), height_(height), monitors_{{0, 0, width, height}}
{
    // Checked before the scratch folder exists, so a bad size leaves nothing to remove.
    if (width < 1 || height < 1) {
        throw std::invalid_argument("Xvfb screen size must be positive, got " + std::to_string(width) + "x" +
                                    std::to_string(height));
    }
    prepareXlib();
    scratchFolder_ = makeScratchFolder("e2e-xvfb-");
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // The 3 after -displayfd is the descriptor number startServer() gives the pipe in the child.
    // -noreset keeps the server from resetting when its last client leaves, as happens right after
    // the trial connection of canConnect().
    std::vector<std::string> argv{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
    try {
        displayNumber_ = startServer(server_, argv, {}, "xvfb.log", "Xvfb");
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the folder is removed
        // here. The log's tail is already in the exception by then.
        std::filesystem::remove_all(scratchFolder_);
        throw;
    }
}

XServer::XServer(const std::vector<MonitorSize>& sideBySide) : width_(0), height_(0)
{
    if (sideBySide.empty()) {
        throw std::invalid_argument("an X server of monitors side by side needs at least one monitor");
    }
    std::vector<std::string> argv{"Xephyr", "-displayfd", "3"};
    for (const MonitorSize& monitor : sideBySide) {
        if (monitor.width < 1 || monitor.height < 1) {
            throw std::invalid_argument("a monitor's size must be positive, got " + std::to_string(monitor.width) +
                                        "x" + std::to_string(monitor.height));
        }
        // The width summed so far is the left edge of the next monitor, with all tops at 0. For
        // 1280x1024 and 1920x1080 the second starts at x = 1280, and the whole is 3200x1080.
        monitors_.push_back({width_, 0, monitor.width, monitor.height});
        width_ += monitor.width;
        height_ = std::max(height_, monitor.height);
        argv.insert(argv.end(), {"-screen", std::to_string(monitor.width) + "x" + std::to_string(monitor.height)});
    }
    argv.insert(argv.end(), {"+xinerama", "-nolisten", "tcp", "-noreset"});
    prepareXlib();
    scratchFolder_ = makeScratchFolder("e2e-xephyr-");
    try {
        // Room for every monitor's window of the Xephyr.
        const std::string hostScreen = std::to_string(width_) + "x" + std::to_string(height_) + "x24";
        // The host comes first because Xephyr is itself an X client and needs a display to open
        // its windows on.
        const int host = startServer(host_,
                                     {"Xvfb", "-displayfd", "3", "-screen", "0", hostScreen, "-nolisten", "tcp",
                                      "-noreset"},
                                     {}, "host-xvfb.log", "the Xvfb hosting Xephyr");
        ProcessOptions nested;
        nested.environment["DISPLAY"] = ":" + std::to_string(host);
        displayNumber_ = startServer(server_, argv, nested, "xephyr.log", "Xephyr");
    } catch (...) {
        // When Xephyr fails, its host is already up and has to be stopped here, before the folder
        // with its log goes.
        host_.kill();
        std::filesystem::remove_all(scratchFolder_);
        throw;
    }
}

int XServer::startServer(Process& server, std::vector<std::string> argv, ProcessOptions options,
                         const std::string& logName, const std::string& role)
{
    const std::string logPath = scratchFolder_ + "/" + logName;
    // Recorded before the start, so logTail() covers this server even if it fails at once.
    logPaths_.push_back(logPath);
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot create " + role + "'s display pipe: " + std::strerror(errno));
    }
    const int childDescriptor = 3;
    options.stdoutPath = logPath;
    options.stderrPath = logPath + ".err";
    options.passDescriptors = {{pipeEnds[1], childDescriptor}};
    try {
        server = Process::start(argv, options);
        // With this copy left open, the read end would never report end of file after the server
        // closed its own. The -1 tells the handler below that this end is already closed.
        close(pipeEnds[1]);
        pipeEnds[1] = -1;
        const int number = readDisplayNumber(pipeEnds[0], server, role, std::chrono::seconds(15));
        close(pipeEnds[0]);
        pipeEnds[0] = -1;
        const std::string name = ":" + std::to_string(number);
        if (!waitUntil([&] { return canConnect(name); }, std::chrono::seconds(5))) {
            throw std::runtime_error(role + " named display " + name + " but refuses connections");
        }
        return number;
    } catch (const std::exception& error) {
        for (int fd : pipeEnds) {
            if (fd >= 0) {
                close(fd);
            }
        }
        // Read now, since the constructors delete the scratch folder as soon as this exception
        // reaches them.
        std::string log = logTail();
        server.kill();
        throw std::runtime_error(std::string(error.what()) + "\n" + role + " log:\n" + log);
    }
}

XServer::~XServer()
{
    // Clients stop before the server they are connected to: the window manager, then the server,
    // then the Xvfb that hosts a Xephyr. The folder goes last because the servers log into it.
    windowManager_.terminate(std::chrono::seconds(2));
    server_.terminate(std::chrono::seconds(3));
    host_.terminate(std::chrono::seconds(3));
    std::error_code ignored;
    std::filesystem::remove_all(scratchFolder_, ignored);
}

void XServer::startCompositor(const std::vector<std::string>& argv, std::chrono::milliseconds timeout)
{
    // Owning the selection is enough for a compositor, so the connection that watched for it is
    // closed at once.
    XCloseDisplay(startSelectionOwner(argv, "_NET_WM_CM_S0", "compositor", timeout));
}

::Display* XServer::startSelectionOwner(const std::vector<std::string>& argv, const char* selection,
                                        const std::string& role, std::chrono::milliseconds timeout)
{
    // A window manager that has exited may be replaced. On success the caller receives an open
    // connection and must close it; the failure paths close it here.
    if (windowManager_.pid() != 0 && windowManager_.running()) {
        throw std::logic_error("a window manager or compositor is already running on " + displayName());
    }
    ::Display* connection = XOpenDisplay(displayName().c_str());
    if (!connection) {
        throw std::runtime_error("cannot connect to " + displayName() + " to watch for the " + role);
    }
    // False creates the atom if it is missing, as it may be on a fresh server before the window
    // manager has named it.
    const Atom atom = XInternAtom(connection, selection, False);
    ProcessOptions options;
    options.environment["DISPLAY"] = displayName();
    try {
        windowManager_ = Process::start(argv, options);
    } catch (...) {
        XCloseDisplay(connection);
        throw;
    }
    if (!waitUntil([&] { return XGetSelectionOwner(connection, atom) != None; }, timeout)) {
        XCloseDisplay(connection);
        const std::string what = windowManager_.describe();
        windowManager_.kill();
        throw std::runtime_error(role + " " + what + " did not take " + selection + " within " +
                                 std::to_string(timeout.count()) + " ms");
    }
    return connection;
}

std::string XServer::logTail() const
{
    std::string all;
    // Goes through the servers in start order, so for a Xephyr the cut drops the host's output
    // first: of 5000 bytes in total the last 4000 stay. A missing file adds nothing.
    for (const std::string& logPath : logPaths_) {
        for (const std::string& path : {logPath, logPath + ".err"}) {
            std::ifstream in(path);
            std::stringstream text;
            text << in.rdbuf();
            all += text.str();
        }
    }
    const std::size_t keep = 4000;
    return all.size() > keep ? all.substr(all.size() - keep) : all;
}

void XServer::startWindowManager(const std::vector<std::string>& argv, std::chrono::milliseconds timeout)
{
    ::Display* connection = startSelectionOwner(argv, "WM_S0", "window manager", timeout);
    // Owning the selection is not yet handling map requests: openbox takes
    // WM_S0 before it redirects the root's map requests, and loses those that
    // come while it starts. Wait until it has managed a window, a fresh one
    // each try: viewable alone is not enough, since a window mapped before
    // the redirect is viewable at once; managed means put in a frame.
    const Window root = DefaultRootWindow(connection);
    auto managed = [&](Window window) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(connection, window, &attributes) || attributes.map_state != IsViewable) {
            return false;
        }
        Window treeRoot = None, parent = None, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(connection, window, &treeRoot, &parent, &children, &count)) {
            return false;
        }
        if (children) {
            XFree(children);
        }
        // A reparenting window manager puts the window inside its frame, so a parent other than
        // the root shows that the map request was handled.
        return parent != root;
    };
    bool mapping = false;
    // A second, separate timeout after the wait for the selection. It is tested between tries, so
    // with 1000 ms the call can take about 2250 ms: 1000 for the selection, 1000 here and a last
    // try of 250.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!mapping && std::chrono::steady_clock::now() < deadline) {
        Window trial = XCreateSimpleWindow(connection, root, 0, 0, 1, 1, 0, 0, 0);
        XMapWindow(connection, trial);
        // Makes sure the server has processed the map request before the polling starts.
        XSync(connection, False);
        mapping = waitUntil([&] { return managed(trial); }, std::chrono::milliseconds(250));
        XDestroyWindow(connection, trial);
        XSync(connection, False);
    }
    // Closed before the result is looked at, so success and failure both release it.
    XCloseDisplay(connection);
    if (!mapping) {
        std::string what = windowManager_.describe();
        windowManager_.kill();
        throw std::runtime_error("window manager " + what + " took WM_S0 but managed no window within " +
                                 std::to_string(timeout.count()) + " ms");
    }
}

} // namespace e2e
