// The native program when another X client acts on its window: events any
// client can forge, a size forced on the window with no window manager to
// decide it, the window destroyed under it.
#include "harness/session.h"
#include "program/program.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace robustness {
namespace {

using namespace std::chrono_literals;

// Resident memory of a process, in KiB; -1 when it cannot be read.
long residentKib(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // Searching backwards from position 0 can match only at the start of the line. std::stol
        // then skips the blanks and stops at the unit: "VmRSS:   5120 kB" gives 5120.
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// Each test gets a freshly started program and its own X connection, which makes the test a
// separate client from the program whose window it acts on.
class ForeignClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        display_ = XOpenDisplay(e2e::Session::get().xserver().displayName().c_str());
        // A failure here skips the test body but not TearDown, which therefore checks display_
        // before closing it.
        ASSERT_NE(display_, nullptr);
        e2e::ProcessOptions options;
        // Named after the running test, so that said() reads only what this test's program wrote.
        stderrPath_ = peekaboo_e2e::artifactPath(
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".stderr");
        options.stderrPath = stderrPath_;
        program_ = peekaboo_e2e::start("peekaboo", options);
        window_ = program_.window.client;
    }

    void TearDown() override
    {
        peekaboo_e2e::stop(program_);
        if (display_)
            XCloseDisplay(display_);
    }

    // A ConfigureNotify as any client can send one (send_event set).
    void forgeConfigure(int width, int height)
    {
        XEvent event{};
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.event = window_;
        event.xconfigure.window = window_;
        // The position stays the real one, so that only the size is forged.
        event.xconfigure.x = program_.window.bounds.x;
        event.xconfigure.y = program_.window.bounds.y;
        event.xconfigure.width = width;
        event.xconfigure.height = height;
        XSendEvent(display_, window_, False, StructureNotifyMask, &event);
    }

    // Returns once the program has handled every event sent before: it
    // answers a ping after them, in order.
    void waitUntilHandled()
    {
        const Window root = DefaultRootWindow(display_);
        // A client answers a ping by sending the message back to the root window, where this mask
        // lets the test's connection receive it.
        XSelectInput(display_, root, SubstructureNotifyMask);
        const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
        const Atom ping = XInternAtom(display_, "_NET_WM_PING", False);
        // Differs for each ping (1007, then 2007), so a late answer to an earlier one is not taken
        // for this one.
        const long stamp = static_cast<long>(++pings_ * 1000 + 7);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window_;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(ping);
        event.xclient.data.l[1] = stamp;
        event.xclient.data.l[2] = static_cast<long>(window_);
        // With an empty event mask the server delivers the event to the client that created the
        // window, whatever events it selected.
        XSendEvent(display_, window_, False, NoEventMask, &event);
        XFlush(display_);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            // Other events that reach this connection through the root window are read and dropped
            // until the matching answer comes.
            while (XPending(display_) > 0) {
                XEvent answer;
                XNextEvent(display_, &answer);
                if (answer.type == ClientMessage && answer.xclient.message_type == protocols &&
                    static_cast<Atom>(answer.xclient.data.l[0]) == ping && answer.xclient.data.l[1] == stamp)
                    return;
            }
            // Waits in short slices so that the deadline is looked at again even if nothing
            // arrives.
            e2e::waitUntil([&] { return XPending(display_) > 0; }, 100ms);
        }
        FAIL() << "the program did not answer a ping within 10 s";
    }

    e2e::Rect geometry() const
    {
        return e2e::Session::get().desktop().waitForStillBounds(program_.window.id);
    }

    // Reads the whole file again at each call; a missing or empty one gives "".
    std::string said() const
    {
        std::ifstream in(stderrPath_);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    Display* display_ = nullptr;
    peekaboo_e2e::RunningProgram program_;
    Window window_ = 0;
    std::string stderrPath_;
    int pings_ = 0;
};

TEST_F(ForeignClient, ForgedConfiguresChangeNoSizeAndCostNoMemory)
{
    const e2e::Rect before = geometry();
    const int pid = program_.process.pid();
    const long residentBefore = residentKib(pid);
    // One far too large, then a flood of random sizes.
    forgeConfigure(20000, 20000);
    // The fixed seed repeats the same sizes from run to run, so a failure can be reproduced.
    std::mt19937 random(20261225);
    std::uniform_int_distribution<int> size(1, 30000);
    for (int i = 0; i < 3000; ++i)
        forgeConfigure(size(random), size(random));
    // Without this, memory and size could be measured while forged events were still waiting in
    // the program's queue.
    waitUntilHandled();
    const long residentAfter = residentKib(pid);
    std::printf("[ measured ] resident memory %ld KiB before 3,001 forged configures, %ld KiB after\n", residentBefore,
                residentAfter);

    const e2e::Rect after = geometry();
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer keeps freed memory in its quarantine, so the
    // resident size tells nothing there; the plain build checks it.
    std::printf("[ note     ] memory not checked: built with the address sanitizer\n");
#else
    // Allows 2 MiB of growth over all 3,001 events, less than 1 KiB for each.
    EXPECT_LE(residentAfter - residentBefore, 2 * 1024) << "the forged sizes were laid out";
#endif
    EXPECT_EQ(said(), "") << "nothing is wrong that the program should report";
    // And it still closes as asked.
    e2e::askToClose(display_, window_);
    const std::optional<int> code = program_.process.waitExit(10s);
    // Must be fatal: an empty optional means the wait timed out, and there is no code to read
    // below.
    ASSERT_TRUE(code.has_value()) << "still running after WM_DELETE_WINDOW";
    EXPECT_EQ(*code, 0);
}

TEST_F(ForeignClient, ASizeBelowTheMinimumForcedWithNoWindowManagerIsPutBack)
{
    XResizeWindow(display_, window_, 10, 10);
    // Returns after the server has processed the resize, so its notification goes out ahead of the
    // ping that follows.
    XSync(display_, False);
    waitUntilHandled();
    const e2e::Rect after = geometry();
    std::printf("[ measured ] resized to 10x10 by another client: %dx%d\n", after.width, after.height);
    // The program's smallest window is 600 by 520, so 10x10 must not last.
    EXPECT_GE(after.width, 600);
    EXPECT_GE(after.height, 520);
}

TEST_F(ForeignClient, TheWindowDestroyedByAnotherClientEndsTheProgramWith1)
{
    // Taken before the request, so the measured time includes the round trip to the server.
    const auto destroyed = std::chrono::steady_clock::now();
    XDestroyWindow(display_, window_);
    XSync(display_, False);
    // Waits longer than the 1000 ms allowed below, so a program that ends late is reported with
    // its time and exit code.
    const std::optional<int> code = program_.process.waitExit(5s);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - destroyed);
    ASSERT_TRUE(code.has_value()) << "still running 5 s after its window was destroyed";
    std::printf("[ measured ] ended %lld ms after its window was destroyed, exit code %d\n",
                static_cast<long long>(took.count()), *code);
    EXPECT_EQ(*code, 1);
    EXPECT_LT(took, 1000ms);
    std::ostringstream expected;
    // The id is printed in hexadecimal: window 4194305 reads 0x400001. The comparison below is
    // exact, so one more line on stderr fails the test.
    expected << "peekaboo: another program destroyed the window 0x" << std::hex << window_ << "\n";
    EXPECT_EQ(said(), expected.str());
}

} // namespace
} // namespace robustness
