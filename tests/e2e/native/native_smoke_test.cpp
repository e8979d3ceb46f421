// The native peekaboo on a private Xvfb, driven as a person would, with no
// window manager or (E2E_WINDOW_MANAGER=openbox) under one: where it first
// shows, that it shows the same pixels as the Windows build must, holes
// that let clicks through, moving, resizing, closing; and how it fails.
// Google Test first: Xlib's None and Bool macros would break its headers.
#include <gtest/gtest.h>

#include "window_look.h"

#include "harness/probe_window.h"
#include "harness/xserver.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#ifndef PEEKABOO_NATIVE_PROGRAMS
#error "PEEKABOO_NATIVE_PROGRAMS must name the folder holding the native programs"
#endif

namespace native_e2e {
namespace {

using namespace std::chrono_literals;
using wine_e2e::kBodyGrey;
using wine_e2e::kLime;

// Turns a program's name into its path and throws when there is no such file, so that a forgotten
// build is reported as one and not as a window that never came.
std::string NativeProgram(const std::string& name)
{
    const std::string path = std::string(PEEKABOO_NATIVE_PROGRAMS) + "/" + name;
    if (!std::filesystem::is_regular_file(path))
        throw std::runtime_error("the native program '" + path + "' is missing: build it first");
    return path;
}

// An unset variable and an empty one both mean no window manager. The value is also the command
// that gets started, and the tests ask for it again to choose what they expect.
std::string WindowManager()
{
    const char* name = std::getenv("E2E_WINDOW_MANAGER");
    // getenv gives a null pointer for an unset variable, and a std::string must not be built from
    // one.
    return name ? name : "";
}

// Gives an empty string when the file cannot be opened, so an expectation of no output does not
// tell a silent program from a missing file.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Running {
    e2e::Process process;
    // As the window was when Start returned. It does not follow later moves; BoundsOf asks the
    // server for the present place.
    e2e::TopLevelWindow window;
    std::string stderrPath;
    // Reads the file anew on each call and so gives what the program has written up to then. Wait
    // for its exit before relying on the whole text.
    std::string errors() const { return ReadText(stderrPath); }
};

std::string ScratchFile(const std::string& name)
{
    const std::string folder = e2e::Session::get().artifactsDir();
    std::filesystem::create_directories(folder);
    // Absolute, because the path is also handed to other programs, as in the fontconfig file and
    // its cache folder.
    return std::filesystem::absolute(folder + "/" + name).string();
}

// Returns as soon as the process is started and waits for no window, which is what the failure
// tests need: there the main window never comes.
e2e::Process StartOn(const std::string& display, const std::string& program, const std::string& stderrPath,
                     std::map<std::string, std::string> environment = {})
{
    e2e::ProcessOptions options;
    options.environment = std::move(environment);
    // Set after the caller's environment has been taken over, so the display given here wins over
    // a DISPLAY in that map.
    options.environment["DISPLAY"] = display;
    options.stderrPath = stderrPath;
    return e2e::Process::start({NativeProgram(program)}, options);
}

// Starts a program on the session's display and waits until its window
// is on the screen and drawn.
Running Start(const std::string& program = "peekaboo", std::map<std::string, std::string> environment = {})
{
    auto& session = e2e::Session::get();
    auto& desktop = session.desktop();
    Running running;
    // Named after the program alone, so two starts of the same program share one file; a test has
    // to read its errors before the next start.
    running.stderrPath = ScratchFile(program + ".stderr");
    running.process = StartOn(session.xserver().displayName(), program, running.stderrPath, std::move(environment));
    // This look only waits for the window to appear; its result is dropped because the place and
    // size may still change.
    desktop.requireWindow(e2e::ownedByPid(running.process.pid()), 10s, "of " + program);
    if (!desktop.settle(150ms, 5s))
        throw std::runtime_error("the screen was still changing 5 s after " + program + " showed its window");
    // Looked up again now that the screen is still, so that the bounds the tests calculate with
    // are the final ones.
    running.window = desktop.requireWindow(e2e::ownedByPid(running.process.pid()), 1s, "of " + program);
    return running;
}

// Where the window is now, as the X server has it.
e2e::Rect BoundsOf(const Running& running)
{
    // The lookup goes by the id of the top-level window, which under a window manager is the
    // frame, so the id stays good while the window moves.
    std::optional<e2e::TopLevelWindow> now = e2e::Session::get().desktop().window(running.window.id);
    if (!now)
        throw std::runtime_error("the program's window is gone");
    return now->bounds;
}

// Waits until the window's bounds satisfy `wanted` (a window manager moves
// it after the pointer, not with it).
template <class Wanted>
e2e::Rect WaitForBounds(const Running& running, Wanted wanted)
{
    e2e::Rect bounds = BoundsOf(running);
    // The outcome of the wait is ignored on purpose: after 3 s without success the caller gets the
    // bounds as they are, and its own comparison then prints both rectangles.
    e2e::waitUntil(
        [&] {
            bounds = BoundsOf(running);
            return wanted(bounds);
        },
        3s);
    e2e::Session::get().desktop().settle();
    // Read once more after the screen has settled, since `wanted` may look at one number only. A
    // drag can have reached its x while its y is still to come.
    return BoundsOf(running);
}

// Clicks the middle of the close button, 10 pixels below the window's top. It uses the present
// bounds, so it also works after a move or resize, and it does not wait for the program to end.
void Close(Running& running)
{
    const e2e::Rect bounds = BoundsOf(running);
    e2e::Session::get().desktop().click(
        {bounds.x + wine_e2e::closeButtonLeft(bounds.width) + wine_e2e::kCloseButtonWidth / 2, bounds.y + 10});
}

// Holds no state: each test starts a program of its own on the shared session.
class NativeSmoke : public ::testing::Test {};

TEST_F(NativeSmoke, first_shows_centred_for_its_design_size_and_grown_to_the_minimum_without_a_frame)
{
    Running program = Start();
    auto& desktop = e2e::Session::get().desktop();
    // The corner is worked out from the design size but the extent is the minimum size. The window
    // therefore does not sit in the middle: what it has grown by lies to the right and below.
    const e2e::Rect expected{(desktop.width() - wine_e2e::kDesignWidth) / 2,
                             (desktop.height() - wine_e2e::kDesignHeight) / 2, wine_e2e::kMinimumWidth,
                             wine_e2e::kMinimumHeight};
    // The strings behind both c_str() calls are temporaries that live until the end of this
    // statement, long enough for printf but not for a pointer kept beyond it.
    std::printf("[ measured ] %s: window %s\n", WindowManager().empty() ? "no window manager" : WindowManager().c_str(),
                e2e::toString(program.window.bounds).c_str());
    // Under a window manager this is its frame: as large as the window.
    EXPECT_EQ(program.window.bounds, expected);
    EXPECT_EQ(program.window.title, "peekaboo");
}

TEST_F(NativeSmoke, shows_the_pixels_the_windows_build_must_show_outside_the_label)
{
    Running program = Start();
    auto& desktop = e2e::Session::get().desktop();
    // The grab takes what is on the screen inside the bounds, so another window on top would be
    // compared as well.
    const e2e::Image shown = desktop.grab(program.window.bounds);
    // The holes show what is behind the window, so the expected picture needs the desktop's
    // colour; the comparison holds only on a root painted with it.
    const e2e::Image expected =
        wine_e2e::expectedWindowLook(shown.width, shown.height, e2e::Session::rootColour);
    // The letters depend on the font that this machine offers, so differences in this box are
    // counted and printed but do not fail the test.
    const e2e::Rect label = wine_e2e::labelSlotArea(shown.width);
    int outside = 0;
    int inside = 0;
    std::string first;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
            if (shown.at(x, y) == expected.at(x, y))
                continue;
            if (label.contains(x, y)) {
                // Pixels outside the label are all counted, but only the first five are described,
                // taken row by row from the top.
                ++inside;
            } else if (++outside <= 5) {
                first += "  " + e2e::toString(e2e::Point{x, y}) + ": " + e2e::colourName(shown.at(x, y)) +
                         " instead of " + e2e::colourName(expected.at(x, y)) + "\n";
            }
        }
    std::printf("[ measured ] pixels that differ from the expected look: %d outside the label's box, %d inside it "
                "(the font's)\n",
                outside, inside);
    EXPECT_EQ(outside, 0) << "first ones:\n" << first;
    // Reached after a failure too, because the expectation above does not leave the test; the
    // picture is kept only when there is something to look at.
    if (outside)
        e2e::Session::get().saveScreenshot("native-look");
}

TEST_F(NativeSmoke, a_hole_lets_a_click_through_and_the_body_does_not)
{
    Running program = Start();
    auto& session = e2e::Session::get();
    const e2e::Rect& bounds = program.window.bounds;
    const e2e::Rect disc = wine_e2e::kDiscBox;
    // Covers just the box around the disc, in a colour that neither the desktop nor the window's
    // body has.
    e2e::ProbeWindow probe(session.xserver().displayName(), {bounds.x + disc.x, bounds.y + disc.y, disc.width, disc.height},
                           0xFF8000);
    // A new window starts on top of the others; it has to go behind the program's to be seen only
    // through the hole.
    probe.lower();
    ASSERT_TRUE(session.desktop().settle());
    const e2e::Point hole{bounds.x + disc.x + 75, bounds.y + disc.y + 72};
    const e2e::Point body{bounds.x + disc.x + 3, bounds.y + disc.y + 3};
    // Both pixels are checked before any click, so that a point that is no hole, or no body, is
    // reported as that and not as a click gone astray.
    EXPECT_EQ(e2e::colourName(session.desktop().pixel(hole.x, hole.y)), e2e::colourName(0xFF8000));
    EXPECT_EQ(e2e::colourName(session.desktop().pixel(body.x, body.y)), e2e::colourName(kBodyGrey));
    session.desktop().click(body);
    // A window manager holds the pointer frozen after a press on a window
    // it manages until it has dealt with it; clicks injected faster than a
    // hand can give them would be taken in another order.
    e2e::pause(300ms);
    session.desktop().click(hole);
    const std::vector<e2e::ProbeEvent> events = probe.takeEvents(2, 3s);
    ASSERT_EQ(events.size(), 2u) << "the probe should get the press and release through the hole only";
    // Had the body let its click through, that press would have come first and with the other
    // position, so this tells the two clicks apart.
    EXPECT_EQ(events[0].screen, hole);
    EXPECT_TRUE(program.process.running());
}

TEST_F(NativeSmoke, a_title_bar_drag_moves_the_window)
{
    // The variable makes the program report on standard error how it moves its window, which is
    // checked at the end.
    Running program = Start("peekaboo", {{"PEEKABOO_DEBUG", "1"}});
    const e2e::Rect start = program.window.bounds;
    // The pointer travels 60 to the right and 40 down, and the window has to do exactly the same.
    e2e::Session::get().desktop().drag({start.x + 100, start.y + 10}, {start.x + 160, start.y + 50}, 12, 25ms);
    // Waits for x alone; y and the size are compared afterwards, so a wrong one shows up with its
    // number instead of as a timeout.
    const e2e::Rect moved = WaitForBounds(program, [&](const e2e::Rect& b) { return b.x == start.x + 60; });
    EXPECT_EQ(moved, (e2e::Rect{start.x + 60, start.y + 40, start.width, start.height}));
    EXPECT_TRUE(program.process.running());
    // A window manager that can move windows is asked to.
    const std::string way = WindowManager().empty() ? "with a move loop of its own"
                                                    : "through the window manager (_NET_WM_MOVERESIZE)";
    EXPECT_NE(program.errors().find("peekaboo: moving the window " + way), std::string::npos) << program.errors();
}

TEST_F(NativeSmoke, a_right_edge_drag_resizes_the_window_never_below_600)
{
    Running program = Start();
    auto& desktop = e2e::Session::get().desktop();
    const e2e::Rect start = program.window.bounds;
    const e2e::Point grip{start.x + start.width - 3, start.y + 200};
    // Comes to rest on the same edge 20 pixels higher, so the program has seen the pointer over
    // the grip before the button goes down.
    desktop.moveTo(grip.x, grip.y - 20);
    desktop.drag(grip, {grip.x + 150, grip.y}, 10, 20ms);
    // The right edge lands 10 pixels beyond where the button came up.
    const int wider = grip.x + 150 - start.x + 10;
    // For a window W wide the press is at W - 3, the release 150 further and the edge 10 beyond
    // that: W + 157.
    e2e::Rect now = WaitForBounds(program, [&](const e2e::Rect& b) { return b.width == wider; });
    EXPECT_EQ(now, (e2e::Rect{start.x, start.y, wider, start.height}));

    // Taken from the bounds just measured, since the edge is no longer where it was at the start.
    const e2e::Point edge{now.x + now.width - 3, now.y + 200};
    desktop.moveTo(edge.x, edge.y - 20);
    // By the same sum this would leave 393 less than the width before. A window that began at 600
    // would go from 757 to 364, so the lower limit has to step in.
    desktop.drag(edge, {edge.x - 400, edge.y}, 10, 20ms);
    now = WaitForBounds(program, [&](const e2e::Rect& b) { return b.width == 600; });
    // The left edge must stay put as well: a limit applied by shifting the window would give the
    // right width and still fail.
    EXPECT_EQ(now, (e2e::Rect{start.x, start.y, 600, start.height})) << "narrower than the minimum";
}

// The cursor the X server shows now, by its theme name.
std::string CursorName()
{
    ::Display* display = e2e::Session::get().desktop().connection();
    // Makes the server deal with the requests already made on this connection, such as pointer
    // moves, before the cursor is read. False keeps queued events.
    XSync(display, False);
    XFixesCursorImage* cursor = XFixesGetCursorImage(display);
    // Copied into a string of its own, because the name goes away with the image that is freed
    // next. No image or no name gives an empty string.
    const std::string name = cursor && cursor->name ? cursor->name : "";
    if (cursor)
        XFree(cursor);
    return name;
}

TEST_F(NativeSmoke, each_grip_shows_its_sizing_cursor_and_the_body_the_arrow)
{
    Running program = Start();
    auto& desktop = e2e::Session::get().desktop();
    const e2e::Rect b = program.window.bounds;
    // Places are inside the window, two or three pixels from the edge they belong to, and 100
    // pixels down for the body.
    struct Spot {
        const char* what;
        e2e::Point at;
        const char* cursor;
    };
    const Spot spots[] = {{"right edge", {b.x + b.width - 3, b.y + 200}, "ew-resize"},
                          {"left edge", {b.x + 2, b.y + 200}, "ew-resize"},
                          {"bottom edge", {b.x + 300, b.y + b.height - 2}, "ns-resize"},
                          {"bottom-left corner", {b.x + 2, b.y + b.height - 2}, "nesw-resize"},
                          {"bottom-right corner", {b.x + b.width - 2, b.y + b.height - 2}, "nwse-resize"},
                          {"body", {b.x + 300, b.y + 100}, "default"}};
    for (const Spot& spot : spots) {
        // The server reports a motion only when the pointer really changes place, so it goes to
        // the neighbouring pixel first and then moves onto the spot.
        desktop.moveTo(spot.at.x, spot.at.y - 1);
        desktop.moveTo(spot.at);
        std::string shown;
        // The program changes the cursor only after it has handled the motion, so the name is
        // polled. The assignment keeps the last one seen for the message below.
        e2e::waitUntil([&] { return (shown = CursorName()) == spot.cursor; }, 2s);
        EXPECT_EQ(shown, spot.cursor) << spot.what;
    }
}

TEST_F(NativeSmoke, the_close_button_ends_the_program_with_exit_code_0)
{
    Running program = Start();
    Close(program);
    const std::optional<int> code = program.process.waitExit(5s);
    // Stops the test here, because the next line dereferences the code.
    ASSERT_TRUE(code.has_value()) << "still running after a click on the close button";
    EXPECT_EQ(*code, 0);
    // Started without PEEKABOO_DEBUG, an ordinary run has to leave standard error empty.
    EXPECT_EQ(program.errors(), "");
}

TEST_F(NativeSmoke, a_close_asked_for_by_the_window_manager_ends_the_program_with_exit_code_0)
{
    Running program = Start();
    ::Display* display = e2e::Session::get().desktop().connection();
    XEvent event{};
    event.xclient.type = ClientMessage;
    // The program's own window and not the top-level one, which under a window manager is a frame
    // that belongs to somebody else.
    event.xclient.window = program.window.client;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 means that the data is read from the array of longs, also where a long has 64
    // bits.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window, whatever that
    // client has selected.
    XSendEvent(display, program.window.client, False, NoEventMask, &event);
    // Without this the message could stay in the connection's buffer: the wait below watches the
    // process and would not send it.
    XSync(display, False);
    const std::optional<int> code = program.process.waitExit(5s);
    ASSERT_TRUE(code.has_value()) << "still running after WM_DELETE_WINDOW";
    EXPECT_EQ(*code, 0);
}

TEST_F(NativeSmoke, a_start_up_failure_shows_its_own_box_which_Escape_dismisses)
{
    Running program = Start("peekaboo_broken_layout");
    EXPECT_EQ(program.window.title, "peekaboo_broken_layout");
    // The main window is never narrower than 600, so a smaller one bearing the program's name can
    // only be the box.
    EXPECT_LT(program.window.bounds.width, 600) << "this is no main window but the error box";
    e2e::Session::get().desktop().tapKey("Escape");
    const std::optional<int> code = program.process.waitExit(5s);
    ASSERT_TRUE(code.has_value()) << "the box is still up after Escape";
    // The failure was reported in the box, and the exit code stays 0 all the same.
    EXPECT_EQ(*code, 0);
}

TEST_F(NativeSmoke, names_the_font_file_it_got_when_asked_to)
{
    Running program = Start("peekaboo", {{"PEEKABOO_DEBUG", "1"}});
    Close(program);
    // The file is complete only after the exit; the code itself is checked by another test.
    program.process.waitExit(5s);
    // Kept in a variable because the match below points into this very string.
    const std::string said = program.errors();
    std::smatch match;
    // The parentheses catch the path, everything up to the next blank, and the following line
    // checks that such a file exists.
    ASSERT_TRUE(std::regex_search(said, match, std::regex("font 'MS Sans Serif' bold at -96 px: (\\S+)"))) << said;
    EXPECT_TRUE(std::filesystem::is_regular_file(match[1].str())) << match[1].str();
    std::printf("[ measured ] Label1's font: %s\n", match[1].str().c_str());
}

TEST(NativeFailure, without_any_font_it_says_so_on_standard_error)
{
    // A fontconfig configuration that knows no fonts at all.
    const std::string config = ScratchFile("no-fonts.conf");
    // The stream is a temporary that is closed at the end of the statement, so the file is fully
    // written before the program starts. The cache gets a scratch folder of its own.
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                             "<fontconfig><cachedir>"
                          << ScratchFile("no-fonts-cache") << "</cachedir></fontconfig>\n";
    const std::string stderrPath = ScratchFile("no-fonts.stderr");
    // FONTCONFIG_FILE replaces the system's configuration for this one process. StartOn is used
    // because Start would throw while waiting for a window.
    e2e::Process program = StartOn(e2e::Session::get().xserver().displayName(), "peekaboo", stderrPath,
                                   {{"FONTCONFIG_FILE", config}});
    const std::optional<int> code = program.waitExit(10s);
    ASSERT_TRUE(code.has_value()) << "still running without fonts";
    // A start-up failure ends as every start does.
    EXPECT_EQ(*code, 0);
    const std::string said = ReadText(stderrPath);
    EXPECT_NE(said.find("peekaboo: Cannot draw the text of Label1: no font found for 'MS Sans Serif'"), std::string::npos)
        << said;
    // The box has text to draw too, so without fonts it cannot appear, and standard error must
    // carry both the reason and this second message.
    EXPECT_NE(said.find("the message box could not be shown"), std::string::npos) << said;
}

TEST(NativeFailure, without_a_display_it_says_which_one_it_tried_and_exits_with_1)
{
    // A display number nothing on this machine serves.
    int number = 9342;
    // A local X server has a socket of this name for its display number. If X9342 exists the loop
    // tries 9343 and so on, up to the first number that is free.
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)))
        ++number;
    const std::string display = ":" + std::to_string(number);
    const std::string stderrPath = ScratchFile("no-display.stderr");
    e2e::Process program = StartOn(display, "peekaboo", stderrPath);
    const std::optional<int> code = program.waitExit(5s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 1);
    // The whole output is compared, so a further line, such as a message from a library, fails the
    // test as well.
    EXPECT_EQ(ReadText(stderrPath), "peekaboo: cannot open the X display \"" + display + "\"\n");
}

TEST(NativeFailure, a_lost_connection_ends_it_at_once_with_exit_code_1)
{
    // A server of its own, because it is stopped in the middle of the test; the session's has to
    // go on serving the others.
    auto server = std::make_unique<e2e::XServer>();
    const std::string display = server->displayName();
    const std::string stderrPath = ScratchFile("lost-connection.stderr");
    e2e::Process program = StartOn(display, "peekaboo", stderrPath);
    {
        // The block closes this connection before the server goes. Xlib by default ends a process
        // that loses its server, and here that would be the test binary.
        e2e::Desktop desktop(display);
        // Waits until the window is up, so that the loss hits a running program and not one that
        // is still connecting.
        desktop.requireWindow(e2e::ownedByPid(program.pid()), 10s, "of peekaboo");
    }
    // Runs the destructor, which stops the server and so cuts the program's connection.
    server.reset();
    const std::optional<int> code = program.waitExit(5s);
    ASSERT_TRUE(code.has_value()) << "still running without its X server";
    EXPECT_EQ(*code, 1);
    EXPECT_EQ(ReadText(stderrPath), "peekaboo: lost the connection to the X display \"" + display + "\"\n");
}

// Starts the window manager, if one is asked for, before any test makes a
// window.
class WindowManagerFirst : public ::testing::Environment {
public:
    // Google Test calls this once, after the arguments have been read and before the first test.
    // With no window manager named, the display stays bare.
    void SetUp() override
    {
        if (!WindowManager().empty())
            e2e::Session::get().xserver().startWindowManager({WindowManager()});
    }
};

}  // namespace
}  // namespace native_e2e

// Google Test takes over the environment object and deletes it itself, so it must come from new.
// It has to be registered before the tests are run.
int main(int argc, char** argv)
{
    ::testing::AddGlobalTestEnvironment(new native_e2e::WindowManagerFirst);
    return e2e::runAllTests(argc, argv);
}
