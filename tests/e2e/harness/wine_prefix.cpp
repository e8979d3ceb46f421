#include "harness/wine_prefix.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace {

std::string readTail(const std::string& path, std::size_t keep)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    return all.size() > keep ? all.substr(all.size() - keep) : all;
}

} // namespace

WinePrefix::WinePrefix(const std::string& displayName, std::chrono::milliseconds bootTimeout)
    : displayName_(displayName)
{
    auto started = std::chrono::steady_clock::now();
    std::string pattern = (std::filesystem::temp_directory_path() / "e2e-wine-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a folder for the Wine prefix from '" + pattern +
                                 "': " + std::strerror(errno));
    }
    // Wine wants the prefix itself to be created by wine (or be empty): keep
    // logs beside it, not inside it.
    std::string folder = pattern;
    path_ = folder + "/prefix";
    std::filesystem::create_directory(path_);

    try {
        ProcessOptions serverOptions;
        serverOptions.environment = environment();
        serverOptions.stdoutPath = folder + "/wineserver.log";
        serverOptions.stderrPath = folder + "/wineserver.log";
        // -f keeps it in the foreground, so it is ours to stop; -p keeps it
        // alive between programs, which is what makes later starts fast.
        server_ = Process::start({"wineserver", "-f", "-p"}, serverOptions);

        ProcessOptions bootOptions;
        bootOptions.environment = environment();
        bootOptions.stdoutPath = folder + "/wineboot.log";
        bootOptions.stderrPath = folder + "/wineboot.log";
        Process boot = Process::start({"wine", "wineboot", "-i"}, bootOptions);
        std::optional<int> code = boot.waitExit(bootTimeout);
        if (!code) {
            throw std::runtime_error("wineboot -i did not finish within " + std::to_string(bootTimeout.count()) +
                                     " ms");
        }
        if (*code != 0) {
            throw std::runtime_error("wineboot -i failed with exit code " + std::to_string(*code));
        }
        if (!server_.running()) {
            throw std::runtime_error("the persistent wineserver exited during boot (" + server_.describe() + ")");
        }

        // Right after the first boot, Wine's desktop process may be on its
        // way out while the desktop still names its X window for clipping
        // the cursor; a program that then clips it (the move loop does) dies
        // of an X BadWindow error. A fresh server starts from a clean
        // desktop, so the boot ends with one.
        Process stopper = Process::start({"wineserver", "-k"}, serverOptions);
        if (!stopper.waitExit(std::chrono::seconds(10)))
            throw std::runtime_error("'wineserver -k' did not finish within 10 s after the boot");
        if (!server_.waitExit(std::chrono::seconds(5)))
            server_.kill();
        server_ = Process::start({"wineserver", "-f", "-p"}, serverOptions);
    } catch (const std::exception& error) {
        std::string logs = readTail(folder + "/wineboot.log", 3000) + readTail(folder + "/wineserver.log", 1000);
        server_.kill();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        throw std::runtime_error("cannot set up a Wine prefix in " + path_ + ": " + error.what() + "\n" + logs);
    }
    creationTime_ =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
}

WinePrefix::~WinePrefix()
{
    try {
        ProcessOptions options;
        options.environment = environment();
        Process stopper = Process::start({"wineserver", "-k"}, options);
        stopper.waitExit(std::chrono::seconds(10));
    } catch (const std::exception&) {
        // Killing our own server below still ends the prefix's processes.
    }
    if (!server_.waitExit(std::chrono::seconds(5))) {
        server_.kill();
    }
    server_.kill();
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path_).parent_path(), ignored);
}

std::map<std::string, std::string> WinePrefix::environment() const
{
    return {
        {"WINEPREFIX", path_},
        // Quiet, unless E2E_WINEDEBUG asks for Wine's traces (e.g. "+event").
        {"WINEDEBUG", std::getenv("E2E_WINEDEBUG") ? std::getenv("E2E_WINEDEBUG") : "-all"},
        // No Mono or Gecko install prompts.
        {"WINEDLLOVERRIDES", "mscoree,mshtml="},
        {"DISPLAY", displayName_},
    };
}

Process WinePrefix::start(const std::string& exePath, const std::vector<std::string>& args,
                          ProcessOptions options) const
{
    // A bare name ("notepad") is one of wine's own programs.
    if (exePath.find('/') != std::string::npos && !std::filesystem::is_regular_file(exePath)) {
        throw std::runtime_error("cannot run '" + exePath + "' under wine: no such file");
    }
    std::map<std::string, std::string> merged = environment();
    for (const auto& [key, value] : options.environment) {
        merged[key] = value;
    }
    options.environment = merged;
    std::vector<std::string> argv = {"wine", exePath};
    argv.insert(argv.end(), args.begin(), args.end());
    return Process::start(argv, options);
}

int WinePrefix::run(const std::string& exePath, const std::vector<std::string>& args,
                    std::chrono::milliseconds timeout, ProcessOptions options) const
{
    Process program = start(exePath, args, std::move(options));
    std::optional<int> code = program.waitExit(timeout);
    if (!code) {
        std::string what = program.describe();
        program.kill();
        throw std::runtime_error(what + " did not exit within " + std::to_string(timeout.count()) + " ms");
    }
    return *code;
}

std::string windowsPathOf(const std::string& unixPath)
{
    if (unixPath.empty() || unixPath[0] != '/') {
        throw std::invalid_argument("'" + unixPath + "' is not an absolute path, so it has no place on Wine's Z: drive");
    }
    std::string path = "Z:" + unixPath;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

} // namespace e2e
