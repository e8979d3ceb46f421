/*
 * Tells the backends the program's file name, and whether debugging output was asked for.
 */
#include "platform/linux/diagnostics.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace platform::linux_desktop {

std::string ProgramName()
{
    char path[4096];
    // readlink writes no terminator, so one byte is kept back for it.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "peekaboo";
    path[length] = '\0';
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

bool Debugging()
{
    // The environment is read at the first call; later changes to it have no effect.
    static const bool debugging = [] {
        const char* value = std::getenv("PEEKABOO_DEBUG");
        return value && std::string(value) == "1";
    }();
    return debugging;
}

}  // namespace platform::linux_desktop
