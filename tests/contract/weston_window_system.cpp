/*
 * Runs weston for the tests out of one private folder, which holds the see-through cursors,
 * weston's log and everything weston-debug prints. The constructor writes the cursors, starts
 * weston, gives its X window the focus and then starts the protocol dump, which goes on until the
 * destructor ends it. toplevels() instead runs a short-lived weston-debug on each call and parses
 * the scene graph it printed. Both kinds of output pass through files in the folder, so the folder
 * goes last.
 */
#include "weston_window_system.h"

#include <X11/Xlib.h>
#include <wayland-client.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace contract {
namespace {

using namespace std::chrono_literals;

std::string PrivateFolder()
{
    // mkdtemp writes the unique name over the six X's in place, so it needs a writable string, and
    // that same string is the result.
    std::string pattern = (std::filesystem::temp_directory_path() / "contract-weston-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a folder from " + pattern + ": " + std::strerror(errno));
    return pattern;
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    // A failed open or write leaves the stream in a failed state, so this one check covers those
    // as well as the flush.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as empty, so callers can put the result into an error message
// without a second failure.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Appends the word lowest byte first, as Xcursor files store it on any machine: 24 becomes the
// bytes 18 00 00 00.
void PutWord(std::string& out, std::uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
}

// An Xcursor file of one 1 x 1 image with alpha 0.
std::string UnseenCursor()
{
    constexpr std::uint32_t kImageType = 0xFFFD0002;
    constexpr std::uint32_t kNominalSize = 24;
    constexpr std::uint32_t kFileHeader = 16;
    constexpr std::uint32_t kTocEntry = 12;
    std::string file = "Xcur";
    PutWord(file, kFileHeader);
    PutWord(file, 0x00010000);  // version
    PutWord(file, 1);           // one image
    PutWord(file, kImageType);
    PutWord(file, kNominalSize);
    // The table has a single entry, so the image follows it directly, at 16 + 12 = 28.
    PutWord(file, kFileHeader + kTocEntry);  // where the image starts
    // Nine words of four bytes, from this one through the delay; the pixel comes right after them.
    PutWord(file, 36);  // the image's header
    PutWord(file, kImageType);
    PutWord(file, kNominalSize);
    PutWord(file, 1);  // version
    PutWord(file, 1);  // width
    PutWord(file, 1);  // height
    PutWord(file, 0);  // hot spot
    PutWord(file, 0);
    PutWord(file, 0);  // delay
    PutWord(file, 0);  // the pixel: transparent
    return file;
}

// Every cursor weston's clients and the backend ask for, in the theme they
// take when none is named.
void WriteUnseenTheme(const std::string& folder)
{
    // Xcursor looks for a cursor at theme/cursors/name below each folder of XCURSOR_PATH, so these
    // two levels are part of the lookup.
    const std::string cursors = folder + "/default/cursors";
    std::filesystem::create_directories(cursors);
    const std::string image = UnseenCursor();
    for (const char* name :
         {"left_ptr", "default", "xterm", "text", "hand1", "hand2", "pointer", "watch", "wait", "grabbing",
          "dnd-move", "dnd-copy", "dnd-none", "top_side", "bottom_side", "left_side", "right_side",
          "top_left_corner", "top_right_corner", "bottom_left_corner", "bottom_right_corner", "fd_double_arrow",
          "bd_double_arrow", "sb_v_double_arrow", "sb_h_double_arrow", "nesw-resize", "nwse-resize", "ns-resize",
          "ew-resize"})
        WriteFile(cursors + "/" + name, image);
}

// "(531, 453) -> (781, 703)" into a rectangle.
bool ParseExtent(const std::string& line, e2e::Rect& bounds)
{
    const std::size_t at = line.find("position:");
    if (at == std::string::npos)
        return false;
    int left = 0, top = 0, right = 0, bottom = 0;
    if (std::sscanf(line.c_str() + at, "position: (%d, %d) -> (%d, %d)", &left, &top, &right, &bottom) != 4)
        return false;
    // The second pair is the opposite corner, not a size: the example gives left 531, top 453,
    // width 250 and height 250. On a false return the caller's rectangle is left untouched.
    bounds = {left, top, right - left, bottom - top};
    return true;
}

}  // namespace

WestonWindowSystem::WestonWindowSystem(e2e::Desktop& desktop, const std::string& xDisplay, int width, int height,
                                       std::uint32_t background)
{
    folder_ = PrivateFolder();
    cursorPath_ = folder_ + "/icons";
    // The theme has to be on disk before weston starts with XCURSOR_PATH pointing at it.
    WriteUnseenTheme(cursorPath_);
    dumpPath_ = folder_ + "/protocol.log";
    wayland_e2e::WestonOptions options;
    options.outputWidth = width;
    options.outputHeight = height;
    options.background = background;
    options.logFolder = folder_;
    // startDump() and toplevels() both depend on this, since weston-debug talks to weston through
    // the debug protocol.
    options.debugProtocol = true;
    options.environment = {{"XCURSOR_PATH", cursorPath_}};
    try {
        weston_ = std::make_unique<wayland_e2e::Weston>(desktop, xDisplay, options);
        // Keys go to weston wherever the X pointer is.
        XSetInputFocus(desktop.connection(), weston_->window(), RevertToPointerRoot, CurrentTime);
        desktop.sync();
        startDump();
    } catch (...) {
        // The destructor does not run for a constructor that throws, so both processes and the
        // folder are cleaned up here before the error goes on.
        dump_.kill();
        weston_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        throw;
    }
}

WestonWindowSystem::~WestonWindowSystem()
{
    // The dump ends while weston is still there to serve it, and the folder is removed only after
    // both are done writing to it.
    dump_.terminate(2s);
    weston_.reset();
    // CONTRACT_KEEP_WESTON=1 keeps weston's log and protocol dump for a
    // look after a failure.
    if (const char* keep = std::getenv("CONTRACT_KEEP_WESTON"); keep && std::string(keep) == "1") {
        std::fprintf(stderr, "[ contract ] weston's log and protocol dump are kept in %s\n", folder_.c_str());
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void WestonWindowSystem::startDump()
{
    // weston writes the dump into the file itself, through the descriptor
    // weston-debug hands it: a file never makes weston wait for a reader.
    e2e::ProcessOptions options;
    options.environment = weston_->clientEnvironment();
    options.stdoutPath = dumpPath_;
    options.stderrPath = folder_ + "/weston-debug.err";
    dump_ = e2e::Process::start({"weston-debug", "proto"}, options);
    // Written once a client's messages show in it.
    wl_display* probe = wl_display_connect(weston_->socketPath().c_str());
    if (!probe)
        throw std::runtime_error("cannot connect to weston at " + weston_->socketPath());
    const bool written = e2e::waitUntil(
        [&] {
            // Each round trip is itself traffic between weston and a client, which gives the dump
            // something to record even when no other client is connected.
            wl_display_roundtrip(probe);
            std::error_code ignored;
            return std::filesystem::file_size(dumpPath_, ignored) > 0 || !dump_.running();
        },
        10s, 10ms);
    wl_display_disconnect(probe);
    // The wait also ends when weston-debug exits, so the process is checked again: output followed
    // by an exit still counts as a failure.
    if (!written || !dump_.running())
        throw std::runtime_error("weston-debug proto wrote no protocol dump: " + ReadFile(folder_ + "/weston-debug.err"));
}

std::vector<WestonView> WestonWindowSystem::toplevels()
{
    // Checked first so that a weston that has exited is reported with its own log rather than as a
    // weston-debug failure.
    requireRunning();
    const std::string path = folder_ + "/scene-graph.txt";
    e2e::ProcessOptions options;
    options.environment = weston_->clientEnvironment();
    options.stdoutPath = path;
    options.stderrPath = path + ".err";
    e2e::Process reader = e2e::Process::start({"weston-debug", "scene-graph"}, options);
    const std::optional<int> status = reader.waitExit(5s);
    // No status means weston-debug did not finish within the five seconds; its output is parsed
    // only after a clean exit.
    if (!status || *status != 0)
        throw std::runtime_error("weston-debug scene-graph " + reader.describe() + ": " + ReadFile(path + ".err"));

    // "View 0 (role xdg_toplevel, PID 123, surface ID 3, ...):" and on the
    // next line "position: (x, y) -> (right, bottom)"; the topmost layer
    // and the topmost view first.
    std::vector<WestonView> views;
    std::istringstream lines(ReadFile(path));
    std::string line;
    bool inToplevel = false;
    WestonView view;
    while (std::getline(lines, line)) {
        if (line.find("View ") != std::string::npos && line.find("(role ") != std::string::npos) {
            // Any view header ends the previous view, so the position line of a view with another
            // role is never taken for a toplevel's.
            inToplevel = false;
            const std::size_t role = line.find("role xdg_toplevel, PID ");
            if (role == std::string::npos)
                continue;
            view = {};
            if (std::sscanf(line.c_str() + role, "role xdg_toplevel, PID %d, surface ID %u", &view.pid,
                            &view.surface) == 2)
                inToplevel = true;
        } else if (inToplevel && ParseExtent(line, view.bounds)) {
            views.push_back(view);
            // Only the first position line after a header counts. A toplevel without one is left
            // out of the result.
            inToplevel = false;
        }
    }
    return views;
}

}  // namespace contract
