/*
 * Runs a weston of its own as a client window on an X server, and tells where its toplevels are.
 * Starting goes in steps that each need the one before: scratch folder and config, the weston
 * process, its socket, its X window, the drawn background, and last the protocol dump. Later
 * questions are answered by running weston-debug against the same socket and parsing the text it
 * prints. Files pass through one scratch folder, which goes with the object unless it is asked to
 * stay.
 */
#include "weston_compositor.h"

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
    // mkdtemp replaces the six X's in place, so the same string is the path of the new folder
    // afterwards, open to its owner only.
    std::string pattern = (std::filesystem::temp_directory_path() / "contract-weston-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a folder from " + pattern + ": " + std::strerror(errno));
    return pattern;
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Flushing before the check brings out a write that fails late; a file that did not open fails
    // here too, as the stream is already in a failed state.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

// A file that is missing or cannot be opened reads as an empty string, so error messages can be
// built from logs that were perhaps never written.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whatever lies above the low 24 bits is dropped and the alpha is always ff: 0xFF00FF becomes
// "0xffff00ff", ten characters and the terminator in a buffer of 16.
std::string ArgbHex(std::uint32_t rgb)
{
    char text[16];
    std::snprintf(text, sizeof text, "0xff%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
    return text;
}

// Nothing that changes the picture by itself: no panel, no animations, no
// lock, no on-screen keyboard.
std::string WestonIni(std::uint32_t background)
{
    // The background has to be the very colour the constructor later counts on the output, and the
    // cursor theme the one WriteUnseenTheme creates.
    return std::string("[core]\n"
                       "idle-time=0\n"
                       "\n"
                       "[shell]\n"
                       "background-color=") +
           ArgbHex(background) +
           "\n"
           "panel-position=none\n"
           "locking=false\n"
           "animation=none\n"
           "close-animation=none\n"
           "startup-animation=none\n"
           "focus-animation=none\n"
           "cursor-theme=" +
           WestonCompositor::cursorTheme() +
           "\n"
           "\n"
           "[input-method]\n"
           "path=\n";
}

// Lowest byte first, as Xcursor files have it, whatever the machine's own order: 0xFFFD0002 goes
// out as 02 00 FD FF.
void PutWord(std::string& out, std::uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
}

// An Xcursor file of one 1 x 1 image with alpha 0.
std::string UnseenCursor()
{
    // The offsets must agree with the words written below: 16 bytes of file header and a 12-byte
    // table entry put the image at byte 28, and its 36-byte header and one 4-byte pixel end the
    // file at 68.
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
    PutWord(file, kFileHeader + kTocEntry);  // where the image starts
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

// Every cursor weston's clients and the backend ask for.
void WriteUnseenTheme(const std::string& folder)
{
    // Xcursor looks for a cursor by name in <path>/<theme>/cursors, so the one image is stored
    // again under each name.
    const std::string cursors = folder + "/" + WestonCompositor::cursorTheme() + "/cursors";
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

bool IsWeston(const e2e::TopLevelWindow& window)
{
    return window.title.rfind("Weston Compositor", 0) == 0;
}

// "(531, 453) -> (781, 703)" into a rectangle.
bool ParseExtent(const std::string& line, e2e::Rect& bounds)
{
    // Scanning starts at the word itself, so indentation before it does not matter. The second
    // point is the far corner, not a size: the example gives 531, 453 and 250 x 250. On failure
    // the rectangle is left as it was.
    const std::size_t at = line.find("position:");
    if (at == std::string::npos)
        return false;
    int left = 0, top = 0, right = 0, bottom = 0;
    if (std::sscanf(line.c_str() + at, "position: (%d, %d) -> (%d, %d)", &left, &top, &right, &bottom) != 4)
        return false;
    bounds = {left, top, right - left, bottom - top};
    return true;
}

}  // namespace

WestonCompositor::WestonCompositor(e2e::Desktop& desktop, const std::string& xDisplay, int width, int height,
                                   std::uint32_t background)
    : desktop_(desktop)
{
    // Refuses only an output that fills the screen in both directions; room in one is enough to
    // pass.
    if (width >= desktop.width() && height >= desktop.height())
        throw std::invalid_argument("weston's output must leave room on the X screen to park the pointer");
    scratchFolder_ = PrivateFolder();
    runtimeFolder_ = scratchFolder_ + "/runtime";
    // libwayland refuses a runtime folder that others may enter.
    if (mkdir(runtimeFolder_.c_str(), 0700) != 0)
        throw std::runtime_error("cannot create " + runtimeFolder_ + ": " + std::strerror(errno));
    cursorPath_ = scratchFolder_ + "/icons";
    WriteUnseenTheme(cursorPath_);
    const std::string ini = scratchFolder_ + "/weston.ini";
    WriteFile(ini, WestonIni(background));
    logPath_ = scratchFolder_ + "/weston.log";
    dumpPath_ = scratchFolder_ + "/protocol.log";

    // Off the output, so that no cursor is drawn into the first pictures.
    desktop.moveTo(desktop.width() - 1, desktop.height() - 1);

    e2e::ProcessOptions options;
    options.environment = {{"DISPLAY", xDisplay},
                           {"XDG_RUNTIME_DIR", runtimeFolder_},
                           {"XCURSOR_PATH", cursorPath_},
                           {"XCURSOR_THEME", cursorTheme()}};
    options.stdoutPath = logPath_ + ".out";
    options.stderrPath = logPath_ + ".err";
    // --debug makes weston offer the debug protocol that weston-debug speaks; without it neither
    // the dump nor the scene graph could be had. Pixman draws in software, so no GPU is needed.
    weston_ = e2e::Process::start({"weston", "--backend=x11-backend.so", "--socket=" + socketName_, "--config=" + ini,
                                   "--width=" + std::to_string(width), "--height=" + std::to_string(height),
                                   "--output-count=1", "--use-pixman", "--debug", "--log=" + logPath_},
                                  options);
    try {
        const std::string socket = runtimeFolder_ + "/" + socketName_;
        // The wait also ends when weston exits, so an early failure is reported at once with its
        // log rather than after 15 s; requireRunning then tells the two outcomes apart.
        if (!e2e::waitUntil([&] { return access(socket.c_str(), F_OK) == 0 || !weston_.running(); }, 15s))
            throw std::runtime_error("weston's socket " + socket + " did not appear within 15 s");
        requireRunning();
        const e2e::TopLevelWindow window = desktop.requireWindow(IsWeston, 10s, "weston's X window");
        window_ = window.id;
        output_ = window.bounds;
        // Keys go to weston wherever the X pointer is.
        XSetInputFocus(desktop.connection(), window_, RevertToPointerRoot, CurrentTime);
        desktop.sync();
        if (output_.width != width || output_.height != height)
            throw std::runtime_error("weston's X window is " + e2e::toString(output_) + ", not " +
                                     std::to_string(width) + "x" + std::to_string(height));
        // The desktop shell is a client of its own: ready once its
        // background covers the output.
        const bool drawn = e2e::waitUntil(
            [&] {
                // Every pixel has to match, 786432 of them for 1024 x 768, so even a small cursor
                // on the output would keep this from passing.
                const e2e::Image shown = desktop.grab(output_);
                return shown.count({0, 0, shown.width, shown.height}, background) == shown.width * shown.height;
            },
            10s, 20ms);
        if (!drawn)
            throw std::runtime_error("weston's desktop shell did not draw the background within 10 s");
        startDump();
    } catch (const std::exception& error) {
        // The state is described before the kills, so that the message tells how weston stood by
        // itself. The processes are ended here because the destructor does not run for a
        // constructor that throws.
        const std::string what = weston_.describe();
        dump_.kill();
        weston_.kill();
        throw std::runtime_error(std::string(error.what()) + " (" + what + ")\nweston's log:\n" + logTail());
    }
}

WestonCompositor::~WestonCompositor()
{
    // weston-debug is a client of weston, so it is ended first, while its compositor is still
    // there.
    dump_.terminate(2s);
    weston_.terminate(3s);
    // CONTRACT_KEEP_WESTON=1 keeps weston's log and protocol dump for a
    // look after a failure.
    if (const char* keep = std::getenv("CONTRACT_KEEP_WESTON"); keep && std::string(keep) == "1") {
        std::fprintf(stderr, "[ contract ] weston's log and protocol dump are kept in %s\n", scratchFolder_.c_str());
        return;
    }
    std::error_code ignored;
    // With an error code, a folder that cannot be removed does not throw out of the destructor.
    std::filesystem::remove_all(scratchFolder_, ignored);
}

void WestonCompositor::startDump()
{
    // weston writes the dump into the file itself, through the descriptor
    // weston-debug hands it: a file never makes weston wait for a reader.
    e2e::ProcessOptions options;
    options.environment = {{"WAYLAND_DISPLAY", socketName_}, {"XDG_RUNTIME_DIR", runtimeFolder_}};
    options.stdoutPath = dumpPath_;
    options.stderrPath = scratchFolder_ + "/weston-debug.err";
    dump_ = e2e::Process::start({"weston-debug", "proto"}, options);
    // Written once a client's messages show in it.
    const std::string socket = runtimeFolder_ + "/" + socketName_;
    // A connection of our own, whose roundtrips give weston protocol messages to log even when no
    // other client is talking. The full socket path makes it independent of this process's
    // WAYLAND_DISPLAY and XDG_RUNTIME_DIR.
    wl_display* probe = wl_display_connect(socket.c_str());
    if (!probe)
        throw std::runtime_error("cannot connect to weston at " + socket);
    const bool written = e2e::waitUntil(
        [&] {
            wl_display_roundtrip(probe);
            std::error_code ignored;
            return std::filesystem::file_size(dumpPath_, ignored) > 0 || !dump_.running();
        },
        10s, 10ms);
    // Disconnected before the outcome is looked at, so the connection is closed when the check
    // below throws as well.
    wl_display_disconnect(probe);
    if (!written || !dump_.running())
        throw std::runtime_error("weston-debug proto wrote no protocol dump: " +
                                 ReadFile(scratchFolder_ + "/weston-debug.err"));
}

// Each call starts a fresh weston-debug and gives a snapshot of that moment; callers who keep the
// result must ask again once windows have moved. All calls write the same scratch file, so two
// must not overlap.
std::vector<WestonView> WestonCompositor::toplevels()
{
    requireRunning();
    const std::string path = scratchFolder_ + "/scene-graph.txt";
    e2e::ProcessOptions options;
    options.environment = {{"WAYLAND_DISPLAY", socketName_}, {"XDG_RUNTIME_DIR", runtimeFolder_}};
    options.stdoutPath = path;
    options.stderrPath = path + ".err";
    e2e::Process reader = e2e::Process::start({"weston-debug", "scene-graph"}, options);
    // The file is read only after the reader has exited with 0, when the graph in it is complete;
    // no exit within 5 s counts as a failure.
    const std::optional<int> status = reader.waitExit(5s);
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
            // Any new view ends the one before, so the position of a cursor or a background is
            // never taken for that of the toplevel above it in the text.
            inToplevel = false;
            const std::size_t role = line.find("role xdg_toplevel, PID ");
            if (role == std::string::npos)
                continue;
            view = {};
            if (std::sscanf(line.c_str() + role, "role xdg_toplevel, PID %d, surface ID %u", &view.pid,
                            &view.surface) == 2)
                inToplevel = true;
        } else if (inToplevel && ParseExtent(line, view.bounds)) {
            // A toplevel is added only once its position is read, and clearing the flag keeps it
            // from being added twice. Views keep weston's order, topmost first, which the driver
            // relies on to find the window under a point.
            views.push_back(view);
            inToplevel = false;
        }
    }
    return views;
}

// Throws with weston's log when it has exited, so that callers report the cause instead of a later
// timeout.
void WestonCompositor::requireRunning()
{
    if (!weston_.running())
        throw std::runtime_error("weston has exited (" + weston_.describe() + "); its log:\n" + logTail());
}

std::string WestonCompositor::logTail() const
{
    // The error output comes last and so survives the cut longest: with a log of 5000 bytes and
    // 200 of errors, the last 3800 of the log and all 200 are kept.
    const std::string log = ReadFile(logPath_) + ReadFile(logPath_ + ".err");
    return log.size() > 4000 ? log.substr(log.size() - 4000) : log;
}

}  // namespace contract
