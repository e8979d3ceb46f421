/*
 * Runs a private sway in its own mount and network namespaces and lets tests start clients in it,
 * query it and take pictures. The constructor's order matters: a holder process makes the
 * namespaces, the configuration goes into their /tmp, sway starts there, and waitUntilReady()
 * finds the socket names that startClient() hands to later clients. Queries run swaymsg or grim
 * through runClient() and read back the output file. Files for the inside are written through the
 * holder's root under /proc, so the holder has to stay alive throughout.
 */
#include "harness/sway_session.h"

#include "harness/png.h"
#include "harness/virtual_pointer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace sway_e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Where the session's user lives inside the namespaces.
const char* const kRuntimeDir = "/tmp/runtime";
// The path as sway sees it; writeConfig() reaches the same file from outside as
// insideTmp("sway.conf"), so the two must change together.
const char* const kConfigPath = "/tmp/sway.conf";

std::string readWhole(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string hexColour(std::uint32_t rgb)
{
    // Eight bytes hold the '#', six digits and the closing null. The mask keeps it to six digits:
    // 0xFF102030 gives "#102030".
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFFu);
    return text;
}

// A missing member reads as null, on which integer() throws, so an incomplete rectangle is not
// mistaken for zeros.
e2e::Rect rectOf(const Json& json)
{
    return {json["x"].integer(), json["y"].integer(), json["width"].integer(), json["height"].integer()};
}

// Walks the tree depth first and appends each window found. The floating flag is passed down, so
// everything below a floating container counts as floating too.
void collectViews(const Json& node, bool floating, std::vector<View>& views)
{
    if (node["type"].isNull()) {
        return;
    }
    const std::string type = node["type"].string();
    // Containers that only group others carry no pid, which is how windows are told from them.
    if ((type == "con" || type == "floating_con") && node.has("pid") && !node["pid"].isNull()) {
        View view;
        view.id = node["id"].integer();
        view.pid = node["pid"].integer();
        view.shell = node["shell"].isNull() ? "" : node["shell"].string();
        view.appId = node["app_id"].kind() == Json::Kind::String ? node["app_id"].string() : "";
        const Json& properties = node["window_properties"];
        // A Wayland client has no window_properties; the lookup then goes through a null value and
        // ends as an empty class.
        view.xClass = properties["class"].kind() == Json::Kind::String ? properties["class"].string() : "";
        view.name = node["name"].kind() == Json::Kind::String ? node["name"].string() : "";
        view.floating = floating || type == "floating_con";
        view.focused = node["focused"].kind() == Json::Kind::Boolean && node["focused"].boolean();
        view.container = rectOf(node["rect"]);
        const e2e::Rect inner = rectOf(node["window_rect"]);
        // window_rect is relative to the container: a container at 100,50 with an inner offset of
        // 2,26 puts the content at 102,76 on the output.
        view.content = {view.container.x + inner.x, view.container.y + inner.y, inner.width, inner.height};
        views.push_back(view);
    }
    for (const char* list : {"nodes", "floating_nodes"}) {
        if (node[list].kind() != Json::Kind::Array) {
            continue;
        }
        for (const Json& child : node[list].array()) {
            collectViews(child, floating || std::string(list) == "floating_nodes", views);
        }
    }
}

// Whether the user `nobody` can read (and, for a program, run) the file:
// every folder on the way lets others through, the file lets them read it.
bool othersCanRead(const fs::path& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || (info.st_mode & S_IROTH) == 0) {
        return false;
    }
    // A file its owner may run is taken for a program, so others need the execute bit too: 0744 is
    // refused, while 0755 and a plain 0644 file pass.
    if (S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR) && !(info.st_mode & S_IXOTH)) {
        return false;
    }
    for (fs::path folder = path.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        // Passing through a folder takes only its execute bit; being able to list it is not
        // needed.
        if (stat(folder.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) {
            return false;
        }
        // The parent of the root is the root itself, so without this the loop would not end.
        if (folder == folder.root_path()) {
            break;
        }
    }
    return true;
}

} // namespace

std::string toString(const View& view)
{
    std::ostringstream text;
    text << "con " << view.id << " pid " << view.pid << " " << view.shell;
    if (!view.appId.empty()) {
        text << " app_id '" << view.appId << "'";
    }
    if (!view.xClass.empty()) {
        text << " class '" << view.xClass << "'";
    }
    text << " '" << view.name << "' " << (view.floating ? "floating" : "tiled") << (view.focused ? " focused" : "")
         << " container " << e2e::toString(view.container) << " content " << e2e::toString(view.content);
    return text.str();
}

// When a step throws, the destructor does not run; only the members already built are destroyed.
SwaySession::SwaySession(const std::string& scratchDir, SwayConfig config)
    : config_(config), scratchDir_(fs::absolute(scratchDir).string())
{
    fs::create_directories(scratchDir_);
    startNamespaces();
    writeConfig();
    startSway();
    waitUntilReady();
}

SwaySession::~SwaySession()
{
    // The pointer goes first because it works through this session, and the holder last because
    // its pid names the namespaces that the others live in.
    pointer_.reset();
    // sway ends XWayland and swaybg on its way out.
    sway_.terminate(5s);
    holder_.kill();
}

std::string SwaySession::logPath() const
{
    return scratchDir_ + "/sway.log";
}

std::string SwaySession::insideTmp(const std::string& relative) const
{
    // /proc/PID/root shows the file system as that process sees it, which opens the private /tmp
    // to this one. With pid 4321, "sway.conf" becomes /proc/4321/root/tmp/sway.conf; the argument
    // must not begin with "/tmp/" itself.
    return "/proc/" + std::to_string(holder_.pid()) + "/root/tmp/" + relative;
}

std::string SwaySession::endOfLog() const
{
    const std::string log = readWhole(logPath());
    const std::size_t keep = 3000;
    return log.size() > keep ? "..." + log.substr(log.size() - keep) : log;
}

void SwaySession::startNamespaces()
{
    // The holder mounts the private /tmp and then only waits; sleep shows
    // that the mount is done.
    holder_ = e2e::Process::start({"unshare", "--mount", "--net", "--propagation", "private", "--", "sh", "-c",
                                   "mount -t tmpfs -o mode=1777 sway-e2e /tmp && exec sleep infinity"},
                                  {{}, scratchDir_ + "/namespaces.log", scratchDir_ + "/namespaces.log", "", {}});
    // This file names the program the pid runs now. unshare, sh and sleep replace one another
    // under one pid, so it reads "sleep" only after the mount has succeeded. The kernel ends the
    // name with a newline, hence the comparison below.
    const std::string comm = "/proc/" + std::to_string(holder_.pid()) + "/comm";
    const bool mounted = e2e::waitUntil(
        [&] {
            // A dead holder ends the wait at once instead of using up the ten seconds; the check
            // after the wait sorts out which case it was.
            if (!holder_.running()) {
                return true;
            }
            return readWhole(comm) == "sleep\n";
        },
        10s);
    if (!mounted || !holder_.running()) {
        throw std::runtime_error("the private namespaces did not come up (" + holder_.describe() +
                                 "): " + readWhole(scratchDir_ + "/namespaces.log"));
    }
    fs::create_directory(insideTmp("runtime"));
    // Clients run under another user, who must own this folder. Mode 0700 is what the XDG rules
    // ask of a runtime directory.
    if (chown(insideTmp("runtime").c_str(), kSessionUid, kSessionGid) != 0 ||
        chmod(insideTmp("runtime").c_str(), 0700) != 0) {
        throw std::runtime_error("cannot give the session's user its runtime folder " + insideTmp("runtime"));
    }
}

void SwaySession::writeConfig()
{
    std::ostringstream text;
    text << "# The tests' desktop: one output, a plain background, XWayland.\n"
         << "output * resolution " << config_.width << "x" << config_.height << " position 0 0 bg "
         << hexColour(config_.background) << " solid_color\n"
         << "xwayland enable\n"
         // The program's window is a dialog-sized skin: floated, as a user
         // of a tiling desktop would configure it.
         << "for_window [app_id=\"^peekaboo$\"] floating enable\n"
         << "for_window [class=\"^[Pp]eekaboo$\"] floating enable\n";
    const std::string config = text.str();
    // This copy is for people to read after the run; the one sway loads lives in the private /tmp
    // and goes away with it.
    std::ofstream(scratchDir_ + "/sway.conf") << config;
    const std::string inside = insideTmp("sway.conf");
    std::ofstream out(inside);
    out << config;
    // Closing before the check flushes the text, so a failed write shows in the stream's state.
    out.close();
    if (!out || chmod(inside.c_str(), 0644) != 0) {
        throw std::runtime_error("cannot write sway's configuration to " + inside);
    }
}

void SwaySession::startSway()
{
    ClientOptions options;
    // The headless backend gives an output without a monitor and pixman draws in software, so
    // neither a graphics card nor input devices are needed.
    options.environment = {{"WLR_BACKENDS", "headless"},
                           {"WLR_RENDERER", "pixman"},
                           {"WLR_LIBINPUT_NO_DEVICES", "1"}};
    // Every request and event of every client in sway's log, to see what
    // went where.
    if (const char* debug = std::getenv("E2E_SWAY_WAYLAND_DEBUG"); debug && *debug) {
        options.environment["WAYLAND_DEBUG"] = "server";
    }
    options.unset = {"WAYLAND_DISPLAY", "SWAYSOCK"};
    options.stdoutPath = logPath();
    options.stderrPath = logPath();
    sway_ = startClient({"sway", "--config", kConfigPath}, options);
}

void SwaySession::waitUntilReady()
{
    // Its sockets: the IPC one carries sway's pid, the Wayland one is the
    // first free wayland-N.
    swaySocket_ = std::string(kRuntimeDir) + "/sway-ipc." + std::to_string(kSessionUid) + "." +
                  std::to_string(sway_.pid()) + ".sock";
    const std::regex waylandSocket("wayland-[0-9]+");
    const std::regex xSocket("X([0-9]+)");
    // Runs once per poll and keeps what it has found: each folder is searched only while its name
    // is still empty.
    auto socketsThere = [&] {
        if (!sway_.running()) {
            return true;
        }
        if (waylandDisplay_.empty()) {
            for (const auto& entry : fs::directory_iterator(insideTmp("runtime"))) {
                const std::string name = entry.path().filename().string();
                // The pattern must match the whole name, so the lock file "wayland-1.lock" is not
                // taken for the socket.
                if (std::regex_match(name, waylandSocket) && entry.is_socket()) {
                    waylandDisplay_ = name;
                }
            }
        }
        if (xDisplay_.empty() && fs::exists(insideTmp(".X11-unix"))) {
            for (const auto& entry : fs::directory_iterator(insideTmp(".X11-unix"))) {
                std::smatch number;
                const std::string name = entry.path().filename().string();
                if (std::regex_match(name, number, xSocket)) {
                    // The socket X0 becomes the display ":0".
                    xDisplay_ = ":" + number[1].str();
                }
            }
        }
        // insideTmp() wants a path relative to /tmp, so the leading "/tmp/" is cut:
        // "/tmp/runtime/s" becomes "runtime/s".
        return !waylandDisplay_.empty() && !xDisplay_.empty() &&
               fs::exists(insideTmp(swaySocket_.substr(std::string("/tmp/").size())));
    };
    if (!e2e::waitUntil(socketsThere, 20s, 20ms) || !sway_.running()) {
        throw std::runtime_error("sway did not make its sockets (" + sway_.describe() + ", Wayland '" +
                                 waylandDisplay_ + "', X '" + xDisplay_ + "'); its log:\n" + endOfLog());
    }
    // It answers, with the output at the size asked for.
    const Json outputs = Json::parse(swaymsg({"-t", "get_outputs"}));
    // With a single output at 0,0, positions in sway's tree are also pixel positions in a
    // screenshot; cropping a window by its content rectangle rests on this.
    if (outputs.array().size() != 1 || rectOf(outputs.array()[0]["rect"]) != e2e::Rect{0, 0, width(), height()}) {
        throw std::runtime_error("sway's outputs are not one " + std::to_string(width()) + "x" +
                                 std::to_string(height()) + " at 0,0: " + swaymsg({"-t", "get_outputs"}));
    }
    // swaybg draws the background a moment after sway starts.
    parkPointer();
    const e2e::Rect cursor = parkedCursorArea();
    const bool drawn = e2e::waitUntil(
        [&] {
            const e2e::Image shot = screenshot();
            // The cursor's square is left out of both the count and the expected total. At 800x600
            // with a 32x32 square, 480000 - 1024 = 478976 pixels must have the background colour.
            const int seen = shot.count({0, 0, width(), height()}, background()) - shot.count(cursor, background());
            return seen == width() * height() - cursor.width * cursor.height;
        },
        20s, 50ms);
    if (!drawn) {
        const std::string path = saveScreenshot(scratchDir_, "background-not-drawn");
        throw std::runtime_error("sway's background is not " + e2e::colourName(background()) +
                                 " everywhere, see " + path + "; sway's log:\n" + endOfLog());
    }
}

e2e::Process SwaySession::startClient(const std::vector<std::string>& argv, const ClientOptions& options)
{
    // Built in layers, where a later one wins: these defaults, the session's sockets, the
    // sanitizer options, then the caller's values. Removals come last, so a name that is both set
    // and unset ends up absent.
    std::map<std::string, std::string> environment = {{"PATH", "/usr/local/bin:/usr/bin:/bin"},
                                                      {"HOME", kRuntimeDir},
                                                      {"XDG_RUNTIME_DIR", kRuntimeDir},
                                                      {"LANG", "C.UTF-8"}};
    // Empty while sway itself is being started, since waitUntilReady() finds the name only
    // afterwards.
    if (!waylandDisplay_.empty()) {
        environment["WAYLAND_DISPLAY"] = waylandDisplay_;
    }
    if (!swaySocket_.empty()) {
        environment["SWAYSOCK"] = swaySocket_;
    }
    // A sanitizer build's programs need their options (the leak
    // suppressions) wherever they run.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name); value && *value) {
            environment[name] = value;
        }
    }
    for (const auto& [name, value] : options.environment) {
        environment[name] = value;
    }
    for (const std::string& name : options.unset) {
        environment.erase(name);
    }
    // nsenter and setpriv replace themselves with env, env with the
    // client: one pid all the way. The parent-death signal is set again
    // after the user changes (the change clears it), so that a crashed
    // test binary leaves nothing running.
    std::vector<std::string> command = {"nsenter", "--target", std::to_string(holder_.pid()), "--mount", "--net",
                                        "--", "setpriv", "--reuid=" + std::to_string(kSessionUid),
                                        "--regid=" + std::to_string(kSessionGid), "--clear-groups",
                                        "--pdeathsig", "KILL", "--", "env", "-i"};
    for (const auto& [name, value] : environment) {
        // env reads NAME=value words until the first word without '=', which it runs. The
        // variables must therefore come before argv, and the program's path must not contain '='.
        // Because of -i, nothing else is inherited from the test's environment.
        command.push_back(name + "=" + value);
    }
    command.insert(command.end(), argv.begin(), argv.end());
    e2e::ProcessOptions processOptions;
    processOptions.stdoutPath = options.stdoutPath;
    processOptions.stderrPath = options.stderrPath;
    processOptions.passDescriptors = options.passDescriptors;
    processOptions.workingDirectory = "/";
    return e2e::Process::start(command, processOptions);
}

std::string SwaySession::runClient(const std::vector<std::string>& argv, std::chrono::milliseconds timeout)
{
    // The output files are named after the program, so two runs of the same one must not overlap,
    // and a result has to be read before the next run. An empty argv throws here.
    const std::string name = fs::path(argv.at(0)).filename().string();
    ClientOptions options;
    options.stdoutPath = scratchDir_ + "/" + name + ".out";
    options.stderrPath = scratchDir_ + "/" + name + ".err";
    e2e::Process client = startClient(argv, options);
    // No exit code means the time ran out: the client is killed before the throw so that it does
    // not linger.
    const std::optional<int> code = client.waitExit(timeout);
    if (!code) {
        client.kill();
        throw std::runtime_error(client.describe() + " did not end within " + std::to_string(timeout.count()) +
                                 " ms: " + readWhole(options.stderrPath));
    }
    if (*code != 0) {
        throw std::runtime_error(client.describe() + ": " + readWhole(options.stderrPath) +
                                 readWhole(options.stdoutPath));
    }
    return readWhole(options.stdoutPath);
}

std::string SwaySession::swaymsg(const std::vector<std::string>& arguments)
{
    // Raw output is plain JSON, which Json::parse() needs.
    std::vector<std::string> argv = {"swaymsg", "--raw"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runClient(argv);
}

void SwaySession::command(const std::string& commands)
{
    const Json replies = Json::parse(swaymsg({commands}));
    // One call may hold several commands, each with its own reply. The first refusal throws, and
    // commands accepted before it are not undone.
    for (const Json& reply : replies.array()) {
        if (!reply["success"].boolean()) {
            throw std::runtime_error("sway refused '" + commands + "': " +
                                     (reply["error"].isNull() ? "(no reason)" : reply["error"].string()));
        }
    }
}

Json SwaySession::tree()
{
    return Json::parse(swaymsg({"-t", "get_tree"}));
}

std::vector<View> SwaySession::views()
{
    std::vector<View> found;
    collectViews(tree(), false, found);
    return found;
}

std::optional<View> SwaySession::viewOfPid(int pid)
{
    // Each call fetches a new tree by running swaymsg. For a process with several windows, the
    // first in tree order is returned.
    for (const View& view : views()) {
        if (view.pid == pid) {
            return view;
        }
    }
    return std::nullopt;
}

std::string SwaySession::describeViews()
{
    std::string text;
    for (const View& view : views()) {
        text += "  " + toString(view) + "\n";
    }
    return text.empty() ? "  (no views)\n" : text;
}

e2e::Image SwaySession::screenshot()
{
    // Uncompressed: the file only goes from grim to us.
    runClient({"grim", "-l", "0", "-"});
    // grim writes the PNG to its standard output, which runClient() directs to this file; the next
    // screenshot uses the same one.
    return e2e::readPng(scratchDir_ + "/grim.out");
}

std::string SwaySession::saveScreenshot(const std::string& dir, const std::string& name)
{
    fs::create_directories(dir);
    const std::string path = fs::absolute(dir + "/" + name + ".png").string();
    e2e::writePng(screenshot(), path);
    return path;
}

std::string SwaySession::readablePath(const std::string& hostPath)
{
    // Links are resolved first, so that a link elsewhere pointing into /tmp is recognised as a
    // file under /tmp.
    const fs::path path = fs::weakly_canonical(fs::absolute(hostPath));
    // The session's /tmp is its own: a file under the machine's /tmp is
    // not there.
    const std::string text = path.string();
    // The closing slash matters: "/tmp/a" matches, "/tmpfiles/a" does not.
    const bool underTmp = text.compare(0, 5, "/tmp/") == 0;
    if (!underTmp && othersCanRead(path)) {
        return path.string();
    }
    if (!fs::exists(insideTmp("copies"))) {
        fs::create_directory(insideTmp("copies"));
        // Set explicitly because the umask may have taken away the rights that the session's user
        // needs to pass through.
        chmod(insideTmp("copies").c_str(), 0755);
    }
    // A folder per copy keeps the file's own name: a program's X class is
    // made from it.
    const std::string folder = "copies/" + std::to_string(++copies_);
    fs::create_directory(insideTmp(folder));
    chmod(insideTmp(folder).c_str(), 0755);
    const std::string name = folder + "/" + path.filename().string();
    fs::copy_file(path, insideTmp(name));
    chmod(insideTmp(name).c_str(), 0755);
    // Returned as clients see it, for example "/tmp/copies/1/peekaboo", not as the path through
    // /proc used for writing.
    return "/tmp/" + name;
}

VirtualPointer& SwaySession::pointer()
{
    // Made on first use, when sway has to be running already. waitUntilReady() parks the pointer,
    // so a finished session has one.
    if (!pointer_) {
        pointer_ = std::make_unique<VirtualPointer>(*this, PEEKABOO_SWAY_VIRTUAL_POINTER,
                                                    scratchDir_ + "/virtual-pointer.err");
    }
    return *pointer_;
}

void SwaySession::parkPointer()
{
    // The last pixel of the output, 799,599 at 800x600, keeps the cursor as far out of the picture
    // as it can go.
    pointer().moveTo({width() - 1, height() - 1});
}

e2e::Rect SwaySession::parkedCursorArea() const
{
    // The cursor's picture reaches up and left of its hot spot by less
    // than a cursor's size.
    const int size = 32;
    // At 800x600 this is the square from 768,568 to the corner. It holds only while the pointer is
    // parked; the pointer's real position is not consulted.
    return {width() - size, height() - size, size, size};
}

} // namespace sway_e2e
