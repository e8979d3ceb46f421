#include "harness/virtual_pointer.h"

#include "harness/sway_session.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace sway_e2e {

namespace {

// A step waits for sway's roundtrip, which the tests' steady load never
// takes long for; this much means the client or sway hangs.
constexpr auto kAnswerTimeout = std::chrono::seconds(15);

std::string readWhole(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void makePipe(int ends[2])
{
    if (pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("cannot create a pipe for the virtual pointer: ") + std::strerror(errno));
    }
}

} // namespace

VirtualPointer::VirtualPointer(SwaySession& session, const std::string& clientPath, const std::string& stderrPath)
    : stderrPath_(stderrPath)
{
    int toClient[2];
    int fromClient[2];
    makePipe(toClient);
    try {
        makePipe(fromClient);
    } catch (...) {
        close(toClient[0]);
        close(toClient[1]);
        throw;
    }
    ClientOptions options;
    options.stderrPath = stderrPath;
    // The client talks on its standard input and output; they reach it
    // as descriptors 3 and 4, which a shell puts in place.
    options.passDescriptors = {{toClient[0], 3}, {fromClient[1], 4}};
    try {
        process_ = session.startClient({"sh", "-c", "exec \"$0\" \"$@\" <&3 >&4 3<&- 4<&-",
                                        session.readablePath(clientPath), std::to_string(session.width()),
                                        std::to_string(session.height())},
                                       options);
    } catch (...) {
        for (int fd : {toClient[0], toClient[1], fromClient[0], fromClient[1]}) {
            close(fd);
        }
        throw;
    }
    close(toClient[0]);
    close(fromClient[1]);
    commands_ = toClient[1];
    answers_ = fromClient[0];
}

VirtualPointer::~VirtualPointer()
{
    // The end of its input ends the client, which removes the device.
    if (commands_ >= 0) {
        close(commands_);
    }
    if (answers_ >= 0) {
        close(answers_);
    }
    if (process_.pid() && !process_.waitExit(std::chrono::seconds(5))) {
        process_.kill();
    }
}

void VirtualPointer::send(const std::string& line)
{
    const std::string text = line + "\n";
    if (write(commands_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("the virtual pointer does not take '" + line + "' (" + std::strerror(errno) +
                                 "); its errors: " + readWhole(stderrPath_));
    }
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
    for (;;) {
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            const std::string answer = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (answer != "ok") {
                throw std::runtime_error("the virtual pointer could not do '" + line + "': " + answer);
            }
            return;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd wait{answers_, POLLIN, 0};
        const int ready = left.count() > 0 ? poll(&wait, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            throw std::runtime_error("the virtual pointer did not answer '" + line + "' within " +
                                     std::to_string(std::chrono::seconds(kAnswerTimeout).count()) +
                                     " s; its errors: " + readWhole(stderrPath_));
        }
        char buffer[256];
        const ssize_t got = read(answers_, buffer, sizeof buffer);
        if (got <= 0) {
            process_.waitExit(std::chrono::seconds(2));
            throw std::runtime_error("the virtual pointer ended before answering '" + line + "' (" +
                                     process_.describe() + "); its errors: " + readWhole(stderrPath_));
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

void VirtualPointer::moveTo(e2e::Point to)
{
    send("move " + std::to_string(to.x) + " " + std::to_string(to.y));
    position_ = to;
}

void VirtualPointer::approach(e2e::Point to)
{
    // Next to it first: XWayland can let an event it queued before the
    // pointer entered its surface put the X pointer back where it was, and
    // a press right after the entering move then reaches no X window. A
    // second move over the same surface puts the X pointer in place.
    moveTo({to.x > 0 ? to.x - 1 : to.x + 1, to.y});
    moveTo(to);
}

void VirtualPointer::click(e2e::Point at)
{
    approach(at);
    press();
    release();
}

void VirtualPointer::press()
{
    send("press left");
}

void VirtualPointer::release()
{
    send("release left");
}

void VirtualPointer::drag(e2e::Point from, e2e::Point to, int steps, const std::function<void()>& afterPress,
                          const std::function<void(e2e::Point)>& afterStep)
{
    if (steps < 1) {
        throw std::invalid_argument("a drag takes at least one step");
    }
    approach(from);
    press();
    if (afterPress) {
        afterPress();
    }
    for (int i = 1; i <= steps; ++i) {
        const e2e::Point at{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
        moveTo(at);
        if (afterStep) {
            afterStep(at);
        }
    }
    release();
}

} // namespace sway_e2e
