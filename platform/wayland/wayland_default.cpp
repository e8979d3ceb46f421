// Wayland as the window system of a test that runs on nothing else.
#include "platform/wayland/wayland_platform.h"

namespace platform {

Platform& defaultPlatform()
{
    return wayland::Backend();
}

}  // namespace platform
