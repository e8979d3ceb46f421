// X11 as the window system of a program or test that runs on nothing else.
#include "platform/x11/x11_platform.h"

namespace platform {

Platform& defaultPlatform()
{
    return x11::Backend();
}

}  // namespace platform
