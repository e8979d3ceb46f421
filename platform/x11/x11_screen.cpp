// What the backend answers about the screen, and its message box, which
// X11 has none of: the framework shows its own.
#include "platform/x11/x11_backend.h"

#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

namespace platform::x11 {

// The primary monitor: RandR's, when RandR knows the monitors (a nested
// server may offer one RandR monitor over several Xinerama heads); else
// Xinerama's first head; else the whole root.
Bounds X11Platform::primaryScreen()
{
    int heads = 0;
    XineramaScreenInfo* xinerama = nullptr;
    int event = 0;
    int error = 0;
    if (XineramaQueryExtension(display_, &event, &error) && XineramaIsActive(display_))
        xinerama = XineramaQueryScreens(display_, &heads);
    Bounds primary{0, 0, DisplayWidth(display_, screen_), DisplayHeight(display_, screen_)};
    bool found = false;
    int major = 0;
    int minor = 0;
    if (XRRQueryExtension(display_, &event, &error) && XRRQueryVersion(display_, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(display_, root_, True, &count);
        if (monitors && count >= heads) {
            for (int i = 0; i < count && !found; ++i) {
                if (monitors[i].primary && monitors[i].width > 0 && monitors[i].height > 0) {
                    primary = {monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height};
                    found = true;
                }
            }
        }
        if (monitors)
            XRRFreeMonitors(monitors);
    }
    if (!found && xinerama && heads > 0)
        primary = {xinerama[0].x_org, xinerama[0].y_org, xinerama[0].width, xinerama[0].height};
    if (xinerama)
        XFree(xinerama);
    return primary;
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
