// Checks the end-to-end harness itself on a private Xvfb: what it lists,
// grabs, clicks and drags must match what the X server really did.
#include "harness/desktop.h"
#include "harness/image.h"
#include "harness/png.h"
#include "harness/probe_window.h"
#include "harness/process.h"
#include "harness/session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>
#include <unistd.h>

using namespace std::chrono_literals;
using e2e::Point;
using e2e::ProbeEvent;
using e2e::Rect;

namespace {

// A folder for this run's files, removed when the binary exits.
struct ScratchFolder {
    // The process id in the name keeps two runs of the binary at the same time apart: process 4711
    // works in e2e-selftest-4711 below the system's temporary folder.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("e2e-selftest-" + std::to_string(::getpid()));
    ~ScratchFolder()
    {
        // The overload that takes an error code reports a failure instead of throwing it; an
        // exception leaving a destructor would terminate the program.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// Only names a file and makes its folder; the file itself may be absent or still hold what an
// earlier caller wrote under the same name.
std::string scratchPath(const std::string& name)
{
    // Built on the first call and destroyed at normal exit, so a run that asks for no scratch file
    // leaves the disk alone.
    static ScratchFolder scratch;
    std::filesystem::create_directories(scratch.path);
    return (scratch.path / name).string();
}

// Gives an empty string for a missing file as well as for an empty one, which lets a caller poll
// for a file that another process has yet to write.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A state letter from /proc, or 0 once the process is gone entirely.
char processState(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // The stat file cannot be opened once the process has been reaped, so the read fails and the
    // answer is 0.
    if (!std::getline(stat, line)) {
        return 0;
    }
    // The command name stands in parentheses and may hold blanks and parentheses itself, so the
    // last one is searched for. In "1234 (a) b) S 1" that is the one before " S", and two
    // characters on is the state. A line without it gives '?', which no caller takes for a dead
    // process.
    std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

} // namespace

// ---------------------------------------------------------------- images

TEST(Image, CropAndCountUseAbsoluteCoordinates)
{
    e2e::Image image(10, 8, 0x000000);
    // Paints columns 3 to 6 of rows 2 to 4, which makes 4 * 3 = 12 pixels.
    for (int y = 2; y < 5; ++y) {
        for (int x = 3; x < 7; ++x) {
            image.at(x, y) = 0x123456;
        }
    }
    EXPECT_EQ(image.count({0, 0, 10, 8}, 0x123456), 12);
    EXPECT_EQ(image.count({3, 2, 4, 3}, 0x123456), 12);
    // One column further right the area covers columns 4 to 7; column 7 is unpainted, which leaves
    // 3 * 3 = 9.
    EXPECT_EQ(image.count({4, 2, 4, 3}, 0x123456), 9);
    e2e::Image part = image.crop({2, 1, 3, 3});
    // A crop counts from its own corner: (0, 0) is the image's (2, 1), still black, and (1, 1) is
    // its (3, 2), the first painted pixel.
    EXPECT_EQ(part.at(0, 0), 0x000000u);
    EXPECT_EQ(part.at(1, 1), 0x123456u);
}

TEST(Image, OutOfRangeAccessNamesTheCoordinates)
{
    e2e::Image image(4, 4);
    try {
        // Columns run from 0 to 3, so 4 is the first one outside. An exception of another type
        // would not be caught below and would fail the test.
        image.at(4, 1);
        FAIL() << "reading outside the image was accepted";
    } catch (const std::out_of_range& error) {
        EXPECT_NE(std::string(error.what()).find("(4, 1)"), std::string::npos) << error.what();
    }
    // Three columns from column 2 would need column 4, one more than there is.
    EXPECT_THROW(image.crop({2, 2, 3, 1}), std::out_of_range);
}

TEST(Image, DifferencesAreCountedAndTheFirstOnesNamed)
{
    e2e::Image expected(6, 4, 0x101010);
    e2e::Image actual = expected;
    actual.at(1, 0) = 0xFF0000;
    actual.at(4, 2) = 0x00FF00;
    actual.at(5, 3) = 0x0000FF;
    EXPECT_EQ(e2e::describeDifferences(expected, expected), "");
    // What was seen comes first and what was expected second; swapped, the message would name the
    // two colours the wrong way round.
    const std::string all = e2e::describeDifferences(actual, expected);
    EXPECT_NE(all.find("3 of 24 pixels"), std::string::npos) << all;
    EXPECT_NE(all.find("(1, 0): expected #101010, saw #FF0000"), std::string::npos) << all;
    // Only the area counts, and the excuse lets pixels pass.
    EXPECT_EQ(e2e::describeDifferences(actual, expected, {2, 0, 2, 4}), "");
    // The excuse is asked with the position and the colour seen. It passes the blue pixel at (5,
    // 3), so two of the three differences remain, while the total stays at the area's 6 * 4 = 24.
    auto blueIsFine = [](int, int, std::uint32_t seen) { return seen == 0x0000FF; };
    const std::string excused = e2e::describeDifferences(actual, expected, {0, 0, 6, 4}, blueIsFine);
    EXPECT_NE(excused.find("2 of 24 pixels"), std::string::npos) << excused;
    EXPECT_NE(e2e::describeDifferences(actual, e2e::Image(6, 5)).find("sizes differ"), std::string::npos);
}

// ---------------------------------------------------------------- processes

struct ExitCase {
    const char* script;
    // The script's own exit status, or 128 plus the signal's number when a signal ended the shell.
    int expectedCode;
};

TEST(Process, ReportsExitCodesAndSignals)
{
    // In the last case $$ is the shell's own process id, so the shell ends itself with SIGTERM,
    // number 15, and 143 is expected.
    const ExitCase cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"exit $CODE_FROM_TEST", 42}, // the extra environment reaches the child
        {"kill -TERM $$", 128 + 15},
    };
    for (const ExitCase& c : cases) {
        e2e::ProcessOptions options;
        options.environment["CODE_FROM_TEST"] = "42";
        e2e::Process process = e2e::Process::start({"sh", "-c", c.script}, options);
        // A timeout gives an empty optional, which equals no code, so a script that hangs fails
        // here too.
        EXPECT_EQ(process.waitExit(5s), std::optional<int>(c.expectedCode)) << c.script;
        EXPECT_FALSE(process.running()) << c.script;
    }
}

TEST(Process, WritesOutputToTheGivenFiles)
{
    e2e::ProcessOptions options;
    options.stdoutPath = scratchPath("out.txt");
    options.stderrPath = scratchPath("err.txt");
    e2e::Process process = e2e::Process::start({"sh", "-c", "echo to-out; echo to-err >&2"}, options);
    // The files are read only after the shell has exited, when both lines are sure to be written.
    ASSERT_EQ(process.waitExit(5s), std::optional<int>(0));
    EXPECT_EQ(readFile(options.stdoutPath), "to-out\n");
    EXPECT_EQ(readFile(options.stderrPath), "to-err\n");
}

TEST(Process, KillEndsTheWholeProcessGroup)
{
    std::string pidFile = scratchPath("grandchild.pid");
    // A file left under this name would satisfy the wait below at once and supply the id of some
    // other process.
    std::filesystem::remove(pidFile);
    // The shell puts the sleep in the background, writes down its id and then waits for it, so
    // that parent and child are both alive when the kill comes.
    e2e::Process process =
        e2e::Process::start({"sh", "-c", "sleep 60 & echo $! > " + pidFile + "; wait"});
    // The redirection creates the file before echo fills it. Waiting for content, not for the
    // file, keeps std::stoi from throwing on an empty string.
    ASSERT_TRUE(e2e::waitUntil([&] { return !readFile(pidFile).empty(); }, 5s));
    int grandchild = std::stoi(readFile(pidFile));

    EXPECT_EQ(process.waitExit(100ms), std::nullopt) << "a sleeping shell cannot have exited";
    EXPECT_TRUE(process.running());
    process.kill();
    // Asked for right after the kill with no wait between, so kill() must have collected the exit
    // status before it returns: 128 + 9 for SIGKILL.
    EXPECT_EQ(process.exitCode(), std::optional<int>(128 + 9));
    // Gone, or a zombie waiting for a parent that does not reap.
    EXPECT_TRUE(e2e::waitUntil([&] { char s = processState(grandchild); return s == 0 || s == 'Z'; }, 5s))
        << "the shell's own child survived";
}

TEST(Process, FailsClearlyForAMissingProgram)
{
    try {
        // The result is dropped and nobody waits for it, so the failure has to come out of start()
        // itself and not as the exit code of a child.
        e2e::Process::start({"no-such-program-e2e"});
        FAIL() << "starting a missing program was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("no-such-program-e2e"), std::string::npos) << error.what();
    }
    // An empty command is the caller's mistake and has its own exception type, apart from the
    // runtime_error of a program that cannot be started.
    EXPECT_THROW(e2e::Process::start({}), std::invalid_argument);
}

// ---------------------------------------------------------------- X server

class OnScreen : public ::testing::Test {
protected:
    e2e::Session& session = e2e::Session::get();
    e2e::Desktop& desktop = session.desktop();

    // The session is shared by the tests, so each one first undoes what the one before may have
    // left: another root colour, or the pointer somewhere on the screen where the next probe will
    // appear.
    void SetUp() override
    {
        desktop.setRootBackground(e2e::Session::rootColour);
        desktop.moveTo(0, 0);
    }

    // The probe lives as long as the returned pointer, so a test that drops the result would have
    // no window to look at.
    std::unique_ptr<e2e::ProbeWindow> probe(const Rect& bounds, std::uint32_t rgb)
    {
        return std::make_unique<e2e::ProbeWindow>(session.xserver().displayName(), bounds, rgb);
    }
};

TEST_F(OnScreen, ScreenHasTheServerSize)
{
    EXPECT_EQ(desktop.width(), session.xserver().width());
    EXPECT_EQ(desktop.height(), session.xserver().height());
    e2e::Image screen = desktop.grabScreen();
    EXPECT_EQ(screen.width, desktop.width());
    EXPECT_EQ(screen.height, desktop.height());
}

TEST_F(OnScreen, ListsAProbeWithItsGeometry)
{
    // Four different numbers, so that a mix-up of x with y or of width with height would show.
    const Rect bounds{101, 57, 230, 140};
    auto window = probe(bounds, 0x3366CC);
    auto listed = desktop.findWindow(e2e::withId(window->id()));
    // An assertion that stops the test, because the lines below dereference the result.
    ASSERT_TRUE(listed) << desktop.describeWindows();
    EXPECT_EQ(listed->bounds, bounds);
    EXPECT_EQ(listed->title, "e2e probe");
    EXPECT_TRUE(listed->viewable);
    EXPECT_TRUE(listed->overrideRedirect);
    EXPECT_EQ(listed->pid, std::nullopt) << "the probe sets no _NET_WM_PID";
    EXPECT_EQ(desktop.geometry(window->id()), std::optional<Rect>(bounds));
    EXPECT_EQ(desktop.requireWindow(e2e::titled("e2e probe"), 1s, "titled 'e2e probe'").id, window->id());
}

TEST_F(OnScreen, ForgetsADestroyedWindow)
{
    auto window = probe({10, 10, 50, 50}, 0x336633);
    // The id is copied first, since the object that knows it is gone after the reset.
    e2e::WindowId id = window->id();
    window.reset();
    EXPECT_TRUE(desktop.waitForNoWindow(e2e::withId(id), 1s));
    // The ways to look up a window report its absence differently: window() at once and
    // waitForWindow() after its timeout give an empty optional, while requireWindow() throws. The
    // timeouts run out in full, hence only 50 ms.
    EXPECT_EQ(desktop.window(id), std::nullopt);
    EXPECT_EQ(desktop.waitForWindow(e2e::withId(id), 50ms), std::nullopt);
    EXPECT_THROW(desktop.requireWindow(e2e::withId(id), 50ms, "that was destroyed"), std::runtime_error);
}

TEST_F(OnScreen, GrabShowsTheProbeAndTheRootAroundIt)
{
    const Rect bounds{200, 150, 120, 80};
    auto window = probe(bounds, 0xC83214);
    e2e::Image screen = desktop.grabScreen();
    EXPECT_EQ(screen.count(bounds, 0xC83214), bounds.width * bounds.height);
    // One pixel ring around the probe is bare desktop.
    Rect ring{bounds.x - 1, bounds.y - 1, bounds.width + 2, bounds.height + 2};
    // For the 120 x 80 probe the ring is 122 x 82: two rows of 122 and two columns of 80, 404
    // pixels, with no corner counted twice. The probe fills the inside in another colour, so
    // counting over the whole rectangle finds just the ring.
    int ringPixels = 2 * ring.width + 2 * (ring.height - 2);
    EXPECT_EQ(screen.count(ring, e2e::Session::rootColour), ringPixels);
    EXPECT_EQ(desktop.pixel(bounds.x, bounds.y), 0xC83214u);
    // right() and bottom() are the first column and row beyond the rectangle, here (320, 230), so
    // this pixel is already desktop.
    EXPECT_EQ(desktop.pixel(bounds.right(), bounds.bottom()), e2e::Session::rootColour);

    // A new background must show on the bare desktop and leave the window alone. SetUp puts the
    // usual colour back for the next test.
    desktop.setRootBackground(0x0A0B0C);
    EXPECT_EQ(desktop.pixel(5, 5), 0x0A0B0Cu);
    EXPECT_EQ(desktop.pixel(bounds.x + 5, bounds.y + 5), 0xC83214u);
}

TEST_F(OnScreen, RaiseAndLowerChangeWhatTheOverlapShows)
{
    // The two squares share columns and rows 150 to 199; the point looked at lies in the middle of
    // that.
    auto lowerProbe = probe({100, 100, 100, 100}, 0x112233);
    auto upperProbe = probe({150, 150, 100, 100}, 0x445566);
    const Point overlap{175, 175};
    EXPECT_EQ(desktop.pixel(overlap.x, overlap.y), 0x445566u) << "the later probe starts on top";
    lowerProbe->raise();
    // Read with no wait in between, so raise() has to have taken effect on the server when it
    // returns; the same goes for lower().
    EXPECT_EQ(desktop.pixel(overlap.x, overlap.y), 0x112233u);
    lowerProbe->lower();
    EXPECT_EQ(desktop.pixel(overlap.x, overlap.y), 0x445566u);
    auto stack = desktop.topLevelWindows();
    ASSERT_FALSE(stack.empty());
    EXPECT_EQ(stack.back().id, upperProbe->id()) << "the list runs bottom to top";
}

TEST_F(OnScreen, ClicksReachTheProbeWithTheirCoordinates)
{
    const Rect bounds{300, 200, 200, 100};
    auto window = probe(bounds, 0x20A040);
    for (int button : {1, 2, 3}) {
        // Each button gets a place of its own, (40, 21), (70, 22) and (100, 23), so that an event
        // left over from the click before would not pass for the new one.
        const Point local{10 + button * 30, 20 + button};
        desktop.click(bounds.x + local.x, bounds.y + local.y, button);
        std::vector<ProbeEvent> events = window->takeEvents(2);
        ASSERT_EQ(events.size(), 2u) << "button " << button;
        EXPECT_EQ(events[0].kind, ProbeEvent::Kind::ButtonDown);
        EXPECT_EQ(events[1].kind, ProbeEvent::Kind::ButtonUp);
        for (const ProbeEvent& event : events) {
            EXPECT_EQ(event.button, button) << e2e::toString(event);
            EXPECT_EQ(event.local, local) << e2e::toString(event);
            EXPECT_EQ(event.screen, (Point{bounds.x + local.x, bounds.y + local.y})) << e2e::toString(event);
        }
    }
}

TEST_F(OnScreen, ClicksOutsideTheProbeDoNotReachIt)
{
    const Rect bounds{300, 200, 200, 100};
    auto window = probe(bounds, 0x20A040);
    // x = 500 is the first column right of the probe, and (299, 199) touches its upper left corner
    // from outside.
    desktop.click(bounds.right(), bounds.centre().y);
    desktop.click(bounds.x - 1, bounds.y - 1);
    EXPECT_TRUE(window->takeEvents(1, 200ms).empty());
    // The click at (499, 299) also proves that the probe was listening, so the silence before it
    // means something.
    desktop.click(bounds.right() - 1, bounds.bottom() - 1);
    EXPECT_EQ(window->takeEvents(2).size(), 2u) << "the last pixel inside still counts";
}

TEST_F(OnScreen, DragEndsAtItsTargetAndReleasesThere)
{
    const Rect bounds{400, 300, 100, 100};
    auto window = probe(bounds, 0x6040A0);
    const Point from{420, 330};
    const Point to{700, 610};
    desktop.drag(from, to, 8, 5ms);
    EXPECT_EQ(desktop.pointer(), to);
    std::vector<ProbeEvent> events = window->takeEvents(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, ProbeEvent::Kind::ButtonDown);
    EXPECT_EQ(events[0].screen, from);
    // The press grabbed the pointer, so the release outside still comes here.
    EXPECT_EQ(events[1].kind, ProbeEvent::Kind::ButtonUp);
    EXPECT_EQ(events[1].screen, to);
    // Coordinates relative to the window may lie outside it: 700 - 400 = 300 and 610 - 300 = 310
    // in a window of 100 x 100.
    EXPECT_EQ(events[1].local, (Point{to.x - bounds.x, to.y - bounds.y}));
}

TEST_F(OnScreen, KeysReachTheProbeUnderThePointer)
{
    const Rect bounds{50, 600, 100, 100};
    auto window = probe(bounds, 0x808000);
    // The test gives no window the keyboard focus; the pointer decides where keys go, so it must
    // be over the probe before the first tap.
    desktop.moveTo(bounds.centre());
    desktop.tapKey("Escape");
    desktop.tapKey("a");
    // Two taps make four events, a press and a release for each, in the order of the taps.
    std::vector<ProbeEvent> events = window->takeEvents(4);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, ProbeEvent::Kind::KeyDown);
    EXPECT_EQ(events[0].key, "Escape");
    EXPECT_EQ(events[1].kind, ProbeEvent::Kind::KeyUp);
    EXPECT_EQ(events[2].key, "a");
    EXPECT_EQ(events[3].kind, ProbeEvent::Kind::KeyUp);
    EXPECT_THROW(desktop.tapKey("NoSuchKeyName"), std::invalid_argument);
}

TEST_F(OnScreen, RejectsButtonsThatDoNotExist)
{
    // Button numbers are refused on both ends, 0 and 6, and a drag refuses 0 as its third
    // argument.
    EXPECT_THROW(desktop.press(0), std::invalid_argument);
    EXPECT_THROW(desktop.click(10, 10, 6), std::invalid_argument);
    EXPECT_THROW(desktop.drag({0, 0}, {5, 5}, 0), std::invalid_argument);
    // Ten columns starting five before the right edge would need five that do not exist.
    EXPECT_THROW(desktop.grab({desktop.width() - 5, 0, 10, 10}), std::out_of_range);
}

TEST_F(OnScreen, CursorNameIsTheOneOfTheWindowUnderThePointer)
{
    const Rect bounds{300, 600, 100, 100};
    auto window = probe(bounds, 0x207050);
    // Another client gives the probe a cursor of its own, as a program does.
    Display* other = XOpenDisplay(session.xserver().displayName().c_str());
    ASSERT_NE(other, nullptr);
    const Cursor cursor = XCreateFontCursor(other, XC_crosshair);
    XFixesSetCursorName(other, cursor, "e2e-selftest-cursor");
    XDefineCursor(other, window->id(), cursor);
    // The server keeps the order of requests only within one connection. Without this round trip
    // the cursor requests could still be in this client's buffer when the desktop's connection
    // moves the pointer.
    XSync(other, False);

    desktop.moveTo(bounds.centre());
    // A failed expectation does not leave the test, so the cursor and the connection are still
    // released below.
    EXPECT_EQ(desktop.cursorName(), "e2e-selftest-cursor");
    desktop.moveTo(bounds.x - 20, bounds.y - 20);
    EXPECT_NE(desktop.cursorName(), "e2e-selftest-cursor") << "the root's cursor is not the probe's";
    XFreeCursor(other, cursor);
    XCloseDisplay(other);
}

TEST_F(OnScreen, ResourcesReachTheProgramsThatConnectAfterwards)
{
    const std::string display = session.xserver().displayName();
    // Xlib fetches the resource string once, while it opens a connection, so each look needs a
    // fresh one.
    auto resourcesSeen = [&] {
        Display* later = XOpenDisplay(display.c_str());
        const char* text = later ? XResourceManagerString(later) : nullptr;
        // The text belongs to the connection and has to be copied before that is closed.
        const std::string seen = text ? text : "(none)";
        if (later) {
            XCloseDisplay(later);
        }
        return seen;
    };
    desktop.setResources("Xft.dpi:\t144\n");
    EXPECT_EQ(resourcesSeen(), "Xft.dpi:\t144\n");
    desktop.setResources("");
    // Empty resources must read as if none were set, a null pointer and not an empty string. This
    // also clears the server for the tests that follow.
    EXPECT_EQ(resourcesSeen(), "(none)");
}

TEST_F(OnScreen, SettleWaitsForAChangingScreen)
{
    EXPECT_TRUE(desktop.settle(100ms, 1s)) << "nothing moves on a bare desktop";

    // Another connection slides a probe along, never showing the same
    // picture twice.
    std::atomic<bool> sliding{false};
    // Lets the test end the slide early instead of sitting out all 100 steps.
    std::atomic<bool> stop{false};
    std::string displayName = session.xserver().displayName();
    std::thread slider([&] {
        e2e::ProbeWindow moving(displayName, {600, 100, 80, 80}, 0xFF0000);
        // A hundred steps of at least 10 ms last a second or more, well beyond the 400 ms that
        // settle() gets below, so the slide cannot run out during the check.
        for (int i = 1; i <= 100 && !stop; ++i) {
            moving.moveTo({600 + 2 * i, 100});
            // Set only after a move, so that the check below starts on a screen that is already
            // changing.
            sliding = true;
            e2e::pause(10ms);
        }
    });
    ASSERT_TRUE(e2e::waitUntil([&] { return sliding.load(); }, 5s));
    // Kept for later instead of being checked here, so that the thread is stopped and joined
    // whatever the result.
    bool settledWhileSliding = desktop.settle(100ms, 400ms);
    stop = true;
    // The probe is local to the thread, so after the join it is gone and the desktop is bare and
    // still again.
    slider.join();
    EXPECT_FALSE(settledWhileSliding);
    EXPECT_TRUE(desktop.settle(100ms, 1s));
}

TEST_F(OnScreen, ScreenshotFileHoldsWhatTheScreenShows)
{
    auto window = probe({64, 32, 128, 96}, 0x40C0F0);
    std::string path = session.saveScreenshot("selftest-screen");
    e2e::Image saved = e2e::readPng(path);
    e2e::Image live = desktop.grabScreen();
    ASSERT_EQ(saved.width, live.width);
    ASSERT_EQ(saved.height, live.height);
    // PNG loses nothing, so the file must equal a fresh grab exactly. That holds only while
    // nothing on the screen changes between the two.
    EXPECT_TRUE(saved.pixels == live.pixels);
    // The probe's first pixel, which shows that the two pictures do not agree merely by both being
    // blank.
    EXPECT_EQ(saved.at(64, 32), 0x40C0F0u);
}

// ---------------------------------------------------------------- two monitors

// An X server of its own: a 640 x 480 primary and an 800 x 600 to its right.
TEST(SideBySideMonitors, ListsThemGrabsAcrossTheSeamAndMovesThePointerOntoEither)
{
    e2e::XServer server(std::vector<e2e::MonitorSize>{{640, 480}, {800, 600}});
    const std::vector<Rect> expected{{0, 0, 640, 480}, {640, 0, 800, 600}};
    EXPECT_EQ(server.monitors(), expected);
    // The widths add up, 640 + 800, and the height is that of the taller monitor, 600.
    EXPECT_EQ(server.width(), 1440);
    EXPECT_EQ(server.height(), 600);
    e2e::Desktop desktop(server.displayName());
    EXPECT_EQ(desktop.width(), 1440);
    EXPECT_EQ(desktop.height(), 600);
    desktop.setRootBackground(e2e::Session::rootColour);

    // A window over the seam shows on both sides of it.
    const Rect bounds{600, 100, 100, 80};
    e2e::ProbeWindow window(server.displayName(), bounds, 0x2080C0);
    const e2e::Image screen = desktop.grabScreen();
    // The seam is at x = 640, so of the window's columns 600 to 699 the first 40 are on the
    // primary and the other 60 on the second monitor.
    EXPECT_EQ(screen.count({600, 100, 40, 80}, 0x2080C0), 40 * 80) << "on the primary";
    EXPECT_EQ(screen.count({640, 100, 60, 80}, 0x2080C0), 60 * 80) << "on the second monitor";
    EXPECT_EQ(screen.count({700, 100, 20, 80}, e2e::Session::rootColour), 20 * 80);

    // Drags from the window, one from each side of the seam onto the other
    // monitor, end at their targets.
    for (const auto& [from, to] : {std::pair<Point, Point>{{610, 120}, {1000, 300}}, {{680, 150}, {20, 20}}}) {
        // Both starting points lie in the window, which a drag does not move, so each press
        // reaches the probe and its release follows there.
        desktop.drag(from, to, 6, 5ms);
        EXPECT_EQ(desktop.pointer(), to);
    }
    std::vector<ProbeEvent> events = window.takeEvents(4);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1].kind, ProbeEvent::Kind::ButtonUp);
    // Positions are the root's and run on across the seam: x = 1000 is column 360 of the second
    // monitor.
    EXPECT_EQ(events[1].screen, (Point{1000, 300})) << "the release on the second monitor";
    EXPECT_EQ(events[3].screen, (Point{20, 20})) << "the release back on the primary";
}
