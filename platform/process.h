// What the process was started with: its module, its executable's path,
// and how it was asked to show its first window.
#pragma once

#include "platform/winapi.h"

#include <string>

namespace platform {

// How the process was asked to show its first window.
enum class StartupShow { Normal, Maximized, MinimizedNoActivate };

class Process {
public:
    virtual ~Process() = default;
    virtual HINSTANCE moduleInstance() = 0;
    virtual std::string executablePath() = 0;
    virtual StartupShow startupShow() = 0;
};

// The process in use: the build's own unless a test installed another.
Process& process();
void installProcess(Process* process);  // null restores the default
Process& defaultProcess();

// A message for the user that no box of any kind could show, so that it
// went to standard error alone. The native program then ends with exit code
// 1 whatever WinMain returns: a failure that shows nowhere is never a 0.
// Counted for the life of the process.
void noteMessageUnshown();
int messagesUnshown();

}  // namespace platform
