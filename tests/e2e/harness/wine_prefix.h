// A throw-away Wine prefix for one test binary, with a persistent wineserver
// so that each program start costs a fraction of a second rather than the
// seconds a cold start takes.
#pragma once

#include "harness/process.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

class WinePrefix {
public:
    // Creates a prefix in a new temporary folder, keeps `wineserver -p`
    // running in it and boots it (wineboot -i) with DISPLAY=`displayName`.
    // Takes several seconds. Throws with the boot log if booting fails.
    explicit WinePrefix(const std::string& displayName,
                        std::chrono::milliseconds bootTimeout = std::chrono::seconds(120));
    // Ends every process of the prefix (wineserver -k) and deletes the folder.
    ~WinePrefix();
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;

    const std::string& path() const { return path_; }
    const std::string& displayName() const { return displayName_; }
    // How long construction took (folder, server, boot).
    std::chrono::milliseconds creationTime() const { return creationTime_; }

    // WINEPREFIX, WINEDEBUG, WINEDLLOVERRIDES and DISPLAY as every wine
    // process here gets them.
    std::map<std::string, std::string> environment() const;

    // Starts `wine <exe> <args...>` (`exe` is a path, or the bare name of one
    // of wine's own programs such as "notepad"). The unix process is the
    // Windows process: its exit status is the low 8 bits of the program's
    // exit code and its pid is the
    // _NET_WM_PID of its windows. `options.environment` adds to (or
    // overrides) environment().
    Process start(const std::string& exePath, const std::vector<std::string>& args = {},
                  ProcessOptions options = {}) const;

    // Runs the program to its end and returns its exit code; throws (after
    // killing it) if it does not exit within `timeout`.
    int run(const std::string& exePath, const std::vector<std::string>& args = {},
            std::chrono::milliseconds timeout = std::chrono::seconds(30), ProcessOptions options = {}) const;

private:
    std::string path_;
    std::string displayName_;
    std::chrono::milliseconds creationTime_{0};
    Process server_;
};

// The same file as programs under Wine name it, on the Z: drive that Wine
// maps to the unix root: /tmp/a is Z:\tmp\a.
std::string windowsPathOf(const std::string& unixPath);

} // namespace e2e
