// The native program's entry point: pick the window system, connect, then
// run the program's WinMain as Windows would.
//
// Wayland when WAYLAND_DISPLAY names a compositor that answers, X11
// otherwise; PEEKABOO_BACKEND=wayland or x11 forces one. What the program
// itself reads stays what a Windows program reads: this is the platform's.
#include "platform/linux/backend_choice.h"
#include "platform/process.h"
#include "platform/text/freetype_text.h"
#include "platform/wayland/wayland_platform.h"
#include "platform/x11/x11_platform.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace platform {
namespace {

Platform* chosen = nullptr;

const char* Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

}  // namespace

Platform& defaultPlatform()
{
    if (!chosen)
        throw std::logic_error("no window system was connected");
    return *chosen;
}

}  // namespace platform

int main(int argc, char** argv)
{
    const char* slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
    const std::string program = slash ? slash + 1 : argc > 0 ? argv[0] : "peekaboo";
    // Two heaps: the main thread's, and one for the font loading thread,
    // which allocates as fast as the main thread does while both start:
    // sharing one heap they would wait for each other's every allocation
    // (fontconfig's loading took a fifth longer). No more, so that few
    // heaps keep free memory; what fontconfig lets go is trimmed from both.
    mallopt(M_ARENA_MAX, 2);
    // The layout's labels need fonts soon after the connection is made;
    // fontconfig loads its configuration meanwhile.
    platform::text::StartLoadingFonts();

    const platform::linux_desktop::BackendChoice choice = platform::linux_desktop::ChooseBackend(
        platform::Environment("PEEKABOO_BACKEND"), platform::Environment("WAYLAND_DISPLAY") != nullptr,
        [](std::string& error) {
            if (!platform::wayland::Connect(error))
                return false;
            platform::chosen = &platform::wayland::Backend();
            return true;
        },
        [](std::string& error) {
            if (!platform::x11::Connect(error))
                return false;
            platform::chosen = &platform::x11::Backend();
            return true;
        });
    if (!choice.connected) {
        // There is no display to show a message box on.
        std::fprintf(stderr, "%s: %s\n", program.c_str(), choice.error.c_str());
        return 1;
    }
    const int code = WinMain(nullptr, nullptr, const_cast<char*>(""), SW_SHOWNORMAL);
    return platform::messagesUnshown() > 0 ? 1 : code;
}
