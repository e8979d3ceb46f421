#include "weston.h"

#include "wayland_socket.h"

#include "harness/png.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace wayland_e2e {

namespace {

std::string makePrivateFolder(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a temporary folder from '" + pattern + "': " + std::strerror(errno));
    }
    // mkdtemp makes it 0700 already; said again because libwayland refuses a
    // runtime folder that others can enter.
    if (chmod(pattern.c_str(), 0700) != 0) {
        throw std::runtime_error("cannot make '" + pattern + "' private: " + std::strerror(errno));
    }
    return pattern;
}

std::string argbHex(std::uint32_t rgb)
{
    char text[16];
    std::snprintf(text, sizeof text, "0xff%06x", rgb & 0xFFFFFFu);
    return text;
}

// The desktop shell with nothing on it but a flat background, and nothing
// that moves by itself: no panel, no lock, no animations, no idle blanking,
// no on-screen keyboard.
std::string westonIni(const WestonOptions& options)
{
    return "[core]\n"
           "shell=desktop-shell.so\n"
           "idle-time=0\n"
           "\n"
           "[shell]\n"
           "background-color=" + argbHex(options.background) + "\n"
           "panel-position=none\n"
           "locking=false\n"
           "animation=none\n"
           "close-animation=none\n"
           "startup-animation=none\n"
           "focus-animation=none\n"
           "\n"
           "[input-method]\n"
           "path=\n";
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    if (!out.flush()) {
        throw std::runtime_error("cannot write '" + path + "'");
    }
}

bool isWestonWindow(const e2e::TopLevelWindow& window)
{
    return window.title.rfind("Weston Compositor", 0) == 0;
}

} // namespace

Weston::Weston(e2e::Desktop& desktop, const std::string& displayName, const WestonOptions& options)
    : desktop_(desktop), options_(options)
{
    if (options.outputWidth >= desktop.width() && options.outputHeight >= desktop.height()) {
        throw std::invalid_argument("weston's output (" + std::to_string(options.outputWidth) + "x" +
                                    std::to_string(options.outputHeight) +
                                    ") must leave room on the X screen to park the pointer outside it");
    }
    scratchFolder_ = makePrivateFolder("e2e-weston-");
    runtimeFolder_ = scratchFolder_ + "/runtime";
    if (mkdir(runtimeFolder_.c_str(), 0700) != 0) {
        throw std::runtime_error("cannot create '" + runtimeFolder_ + "': " + std::strerror(errno));
    }
    socketName_ = "weston-e2e";
    const std::string iniPath = scratchFolder_ + "/weston.ini";
    writeFile(iniPath, westonIni(options));
    const std::string logFolder = options.logFolder.empty() ? scratchFolder_ : options.logFolder;
    std::filesystem::create_directories(logFolder);
    log_ = OutputLines(logFolder + "/weston.log");
    // weston adds to a log it finds; this run's alone is wanted.
    std::filesystem::remove(log_.path());

    // Outside the output before weston starts: a pointer over its window
    // would draw weston's cursor into the first screenshots.
    desktop.moveTo(desktop.width() - 1, desktop.height() - 1);

    // The GL renderer (llvmpipe here), weston's default. Not --use-pixman:
    // weston 10's pixman renderer draws a client's shm buffer from the
    // mapping it saw at attach, and a wl_shm_pool.resize moves that mapping
    // under it. The program grows its pool that way when weston holds both
    // of its buffers, and weston then dies of SIGSEGV in
    // pixman_image_composite32.
    e2e::ProcessOptions processOptions;
    processOptions.environment = options.environment;
    processOptions.environment["DISPLAY"] = displayName;
    processOptions.environment["XDG_RUNTIME_DIR"] = runtimeFolder_;
    processOptions.stdoutPath = log_.path() + ".out";
    processOptions.stderrPath = log_.path() + ".err";
    std::vector<std::string> argv = {"weston", "--backend=x11-backend.so", "--socket=" + socketName_,
                                     "--config=" + iniPath, "--width=" + std::to_string(options.outputWidth),
                                     "--height=" + std::to_string(options.outputHeight), "--output-count=1",
                                     "--log=" + log_.path()};
    if (options.debugProtocol) {
        argv.push_back("--debug");
    }
    process_ = e2e::Process::start(argv, processOptions);
    try {
        if (!waitForSocket(socketPath(), std::chrono::seconds(15))) {
            throw std::runtime_error("weston's socket " + socketPath() + " did not answer within 15 s");
        }
        requireRunning();
        auto shown = desktop.waitForWindow(isWestonWindow, std::chrono::seconds(10));
        if (!shown) {
            throw std::runtime_error("weston's X window did not show within 10 s; windows:\n" +
                                     desktop.describeWindows());
        }
        window_ = shown->id;
        outputOnScreen_ = shown->bounds;
        if (outputOnScreen_.width != options.outputWidth || outputOnScreen_.height != options.outputHeight) {
            throw std::runtime_error("weston's X window is " + e2e::toString(outputOnScreen_) + ", not " +
                                     std::to_string(options.outputWidth) + "x" +
                                     std::to_string(options.outputHeight));
        }
        // The desktop shell is a client of its own: ready once its
        // background covers the output (but for the cursor that weston may
        // draw where its pointer starts).
        const bool backgroundDrawn = e2e::waitUntil([&] { return backgroundPixelsMissing() == 0; },
                                                    std::chrono::seconds(10), std::chrono::milliseconds(20));
        if (!backgroundDrawn) {
            const std::string picture = logFolder + "/weston-start.png";
            e2e::writePng(grabOutput(), picture);
            throw std::runtime_error("weston's desktop shell did not draw the background " +
                                     e2e::colourName(options.background) + " within 10 s: " +
                                     std::to_string(backgroundPixelsMissing()) +
                                     " pixels outside the starting cursor are not of it (" + picture + ")");
        }
    } catch (const std::exception& error) {
        const std::string what = process_.describe();
        process_.kill();
        throw std::runtime_error(std::string(error.what()) + " (" + what + ")\nweston's log:\n" + logTail());
    }
}

Weston::~Weston()
{
    process_.terminate(std::chrono::seconds(3));
    std::error_code ignored;
    std::filesystem::remove_all(scratchFolder_, ignored);
}

std::map<std::string, std::string> Weston::clientEnvironment() const
{
    return {{"WAYLAND_DISPLAY", socketName_}, {"XDG_RUNTIME_DIR", runtimeFolder_}};
}

void Weston::requireRunning()
{
    if (!process_.running()) {
        throw std::runtime_error("weston has exited (" + process_.describe() + "); its log:\n" + logTail());
    }
}

int Weston::backgroundPixelsMissing(const e2e::Rect& cursor) const
{
    const e2e::Image output = grabOutput();
    int missing = 0;
    for (int y = 0; y < output.height; ++y) {
        for (int x = 0; x < output.width; ++x) {
            if (!cursor.contains(x, y) && output.at(x, y) != options_.background) {
                ++missing;
            }
        }
    }
    return missing;
}

e2e::Image Weston::grabOutput() const
{
    return desktop_.grab(outputOnScreen_);
}

} // namespace wayland_e2e
