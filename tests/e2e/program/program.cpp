/*
 * Starts and ends the program under test, as a Windows executable under Wine or as a native
 * process, and loads the files and pictures that tests compare it with. The overloads without a
 * kind take it from the session's configuration and pass on to those with one. start launches,
 * waits for the main window, then for a still screen, and only then records the window; stop kills
 * the process and waits for its windows to go. Both work on the desktop of the one shared Session.
 */
#include "program/program.h"

#include "forms/bitmap_file.h"
#include "harness/session.h"
#include "program/window_look.h"
#include "tools/restable/icon_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#ifndef PEEKABOO_WINDOWS_PROGRAMS
#error "PEEKABOO_WINDOWS_PROGRAMS must name the folder holding the cross-built executables (may be empty)"
#endif
#ifndef PEEKABOO_NATIVE_PROGRAMS
#error "PEEKABOO_NATIVE_PROGRAMS must name the folder the native build puts its programs in"
#endif
#ifndef PEEKABOO_ART_DIR
#error "PEEKABOO_ART_DIR must name the folder holding the drawn artwork"
#endif

namespace peekaboo_e2e {

using namespace std::chrono_literals;

namespace {

std::string windowsProgramPath(const std::string& exeFileName)
{
    const std::string folder = PEEKABOO_WINDOWS_PROGRAMS;
    if (folder.empty()) {
        throw std::runtime_error("no folder of Windows programs was configured: build with "
                                 "PEEKABOO_BUILD_WINDOWS=ON so that the cross-built executables exist");
    }
    const std::string path = (std::filesystem::path(folder) / exeFileName).string();
    // Also false when the folder itself does not exist, so that case ends in the same message.
    if (!std::filesystem::is_regular_file(path)) {
        throw std::runtime_error("the Windows program '" + path +
                                 "' is missing: build the peekaboo_windows target first (scripts/build.sh)");
    }
    return path;
}

} // namespace

bool windowsProgramsBuilt()
{
    // Tells only whether a folder was configured. An executable can still be absent from it, which
    // programPath reports by throwing.
    return !std::string(PEEKABOO_WINDOWS_PROGRAMS).empty();
}

e2e::ProgramKind configuredProgram()
{
    const e2e::ProgramKind kind = e2e::Session::get().configuration().program;
    // Stops here, before a path is looked up, because programPath would treat None like the native
    // kind.
    if (kind == e2e::ProgramKind::None) {
        throw std::runtime_error("this test binary was started without naming the program it tests: "
                                 "pass --program=windows or --program=native");
    }
    return kind;
}

std::string programPath(const std::string& name)
{
    return programPath(configuredProgram(), name);
}

std::string programPath(e2e::ProgramKind kind, const std::string& name)
{
    // Only the Windows build adds a suffix: "peekaboo" becomes "peekaboo.exe" there and stays
    // "peekaboo" in the native folder.
    if (kind == e2e::ProgramKind::Windows) {
        return windowsProgramPath(name + ".exe");
    }
    const std::string path = (std::filesystem::path(PEEKABOO_NATIVE_PROGRAMS) / name).string();
    if (!std::filesystem::is_regular_file(path)) {
        throw std::runtime_error("the native program '" + path + "' is missing: build the native " + name +
                                 " first (scripts/build.sh)");
    }
    return path;
}

e2e::Process launch(const std::string& name, const std::vector<std::string>& args, e2e::ProcessOptions options)
{
    return launch(configuredProgram(), name, args, std::move(options));
}

e2e::Process launch(e2e::ProgramKind kind, const std::string& name, const std::vector<std::string>& args,
                    e2e::ProcessOptions options)
{
    // The path first: a missing build should not wait for Wine to boot.
    const std::string path = programPath(kind, name);
    auto& session = e2e::Session::get();
    if (kind == e2e::ProgramKind::Windows) {
        // The session is asked for Wine on this branch alone, so a native launch never needs it.
        return session.wine().start(path, args, std::move(options));
    }
    // Replaces any DISPLAY the caller put in the options: the window has to open on the session's
    // server, where start and stop look for it.
    options.environment["DISPLAY"] = session.xserver().displayName();
    // By convention the first element is the program itself; the caller's arguments follow.
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    return e2e::Process::start(argv, options);
}

RunningProgram start(const std::string& name, e2e::ProcessOptions options)
{
    return start(configuredProgram(), name, std::move(options));
}

RunningProgram start(e2e::ProgramKind kind, const std::string& name, e2e::ProcessOptions options)
{
    auto& desktop = e2e::Session::get().desktop();
    parkPointer();
    RunningProgram program;
    program.process = launch(kind, name, {}, std::move(options));
    // Used for both searches below, so the second reading applies the same test as the first.
    const e2e::WindowPredicate shown = mainWindowOf(program.process.pid());
    desktop.requireWindow(shown, 20s, "of " + name);
    // A still screen is a drawn window that no longer moves either: on the
    // flat desktop any change of its bounds changes pixels.
    if (!desktop.settle(150ms, 5s)) {
        throw std::runtime_error("the screen was still changing 5 s after " + name + " showed its window");
    }
    // Read again once still: the first reading may predate a move.
    program.window = desktop.requireWindow(shown, 1s, "of " + name + " once still");
    return program;
}

void stop(e2e::Process& process, e2e::WindowPredicate windows)
{
    // Taken before the kill, so the window search does not depend on what the process object
    // reports afterwards. 0 means there is no process to end.
    const int pid = process.pid();
    if (pid == 0) {
        return;
    }
    process.kill();
    auto& desktop = e2e::Session::get().desktop();
    // A predicate left empty tests false and falls back to the pid; one that is given replaces the
    // pid test rather than narrowing it.
    if (!desktop.waitForNoWindow(windows ? windows : e2e::ownedByPid(pid), 5s)) {
        throw std::runtime_error("the windows of " + process.describe() + " stayed 5 s after it was killed:\n" +
                                 desktop.describeWindows());
    }
}

bool isMainWindow(const e2e::TopLevelWindow& window)
{
    // Both sides must reach the minimum: 600 x 520 passes, while 599 x 520 or a wide but flat 1280
    // x 30 does not.
    return window.viewable && window.bounds.width >= kMinimumWidth && window.bounds.height >= kMinimumHeight;
}

e2e::WindowPredicate mainWindowOf(int pid)
{
    return [pid](const e2e::TopLevelWindow& window) {
        // The pid is optional, so its presence is tested before it is read; a window without one
        // never matches.
        return window.pid && *window.pid == pid && isMainWindow(window);
    };
}

void parkPointer()
{
    // On the primary monitor, where the window shows first: with two
    // monitors, the nested Xephyr lets the pointer onto only as much of the
    // second as the primary's size.
    auto& session = e2e::Session::get();
    // Relies on the server listing at least one monitor, with the primary first.
    const e2e::Rect primary = session.xserver().monitors().front();
    // On a 1280 x 1024 monitor at the origin this is (1200, 1000), clear of kFirstShowing, which
    // ends at x 944 and y 789.
    session.desktop().moveTo(primary.right() - 80, primary.bottom() - 24);
}

std::string artifactPath(const std::string& fileName)
{
    const std::filesystem::path folder = e2e::Session::get().artifactsDir();
    std::filesystem::create_directories(folder);
    // Made absolute because a launched program may resolve a relative path against another working
    // directory.
    return std::filesystem::absolute(folder / fileName).string();
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // For a file that is empty or did not open, this only sets the fail bit of `text`, so the
    // result is "" and a caller cannot tell the two apart.
    text << in.rdbuf();
    return text.str();
}

namespace {

// The bytes of an artwork file and the path they came from; throws naming
// the file when it is missing.
std::pair<std::string, std::string> readArt(const std::string& fileName)
{
    const std::string path = (std::filesystem::path(PEEKABOO_ART_DIR) / fileName).string();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("the artwork file '" + path + "' is missing: build the peekaboo_art target first");
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    // The path goes along with the bytes so that callers can name the file when decoding fails.
    return {path, bytes.str()};
}

} // namespace

platform::Pixels loadArt(const std::string& fileName)
{
    const auto [path, bytes] = readArt(fileName);
    try {
        return forms::DecodeBitmapFile(bytes);
    } catch (const std::exception& error) {
        throw std::runtime_error("cannot decode the artwork file '" + path + "': " + error.what());
    }
}

e2e::Image loadArtImage(const std::string& fileName)
{
    const platform::Pixels pixels = loadArt(fileName);
    e2e::Image image(pixels.width, pixels.height);
    // Replaces the buffer the constructor made, so the decoded data must hold width times height
    // pixels, in the image's own order.
    image.pixels = pixels.data;
    return image;
}

e2e::Image loadMainIcon(std::uint32_t background)
{
    const auto [path, bytes] = readArt("mainicon.ico");
    IconPicture icon;
    try {
        icon = DecodeIcon(bytes);
    } catch (const std::exception& error) {
        throw std::runtime_error("cannot decode the icon file '" + path + "': " + error.what());
    }
    e2e::Image image(icon.width, icon.height);
    for (std::size_t i = 0; i < icon.pixels.size(); ++i) {
        const std::uint32_t pixel = icon.pixels[i];
        // The top byte is the opacity: 0 leaves just the background, 255 just the icon's colour.
        const std::uint32_t alpha = pixel >> 24;
        std::uint32_t blended = 0;
        // Shifts 0, 8 and 16 take the three colour channels in turn. The top byte of `blended`
        // stays 0, as in colours such as kLime, so that whole values can be compared.
        for (int shift = 0; shift <= 16; shift += 8) {
            const std::uint32_t front = (pixel >> shift) & 0xFF;
            const std::uint32_t back = (background >> shift) & 0xFF;
            // Adding 127 rounds to the nearest value instead of down. Front 200 and back 100 at
            // alpha 127 give 25400 + 12800 = 38200, and (38200 + 127) / 255 is 150, where plain
            // division gives 149. The result never exceeds 255, so no channel spills into the
            // next.
            blended |= ((front * alpha + back * (255 - alpha) + 127) / 255) << shift;
        }
        image.pixels[i] = blended;
    }
    return image;
}

} // namespace peekaboo_e2e
