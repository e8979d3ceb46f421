// What the backend answers about the screen, and its message box, which
// X11 has none of: the framework shows its own.
#include "platform/x11/x11_backend.h"

namespace platform::x11 {

Size X11Platform::screenSize()
{
    return {DisplayWidth(display_, screen_), DisplayHeight(display_, screen_)};
}

int X11Platform::pixelsPerInch()
{
    return ppi_;
}

bool X11Platform::messageBox(HWND, const std::string&, const std::string&)
{
    return false;
}

}  // namespace platform::x11
