// What the backend answers about the screen, and its message box, which
// X11 has none of: the framework shows its own.
#include "platform/x11/x11_backend.h"

#include "platform/x11/x11_libraries.h"

namespace platform::x11 {

// Which of RandR's monitors and Xinerama's heads the server has: a
// connection's extensions and their versions stay what they were, so they
// are asked once, while connecting, not each time a screen is placed on.
void X11Platform::learnScreenExtensions()
{
    int event = 0;
    int error = 0;
    const XineramaLibrary* xinerama = Xinerama();
    xinerama_ = xinerama && xinerama->queryExtension(display_, &event, &error);
    const RandrLibrary* randr = Randr();
    int major = 0;
    int minor = 0;
    randrMonitors_ = randr && randr->queryExtension(display_, &event, &error) &&
                     randr->queryVersion(display_, &major, &minor) && (major > 1 || (major == 1 && minor >= 5));
}

// The primary monitor: RandR's, when RandR knows the monitors (a nested
// server may offer one RandR monitor over several Xinerama heads); else
// Xinerama's first head; else the whole root.
Bounds X11Platform::primaryScreen()
{
    int heads = 0;
    XineramaScreenInfo* xinerama = nullptr;
    if (xinerama_ && Xinerama()->isActive(display_))
        xinerama = Xinerama()->queryScreens(display_, &heads);
    Bounds primary{0, 0, DisplayWidth(display_, screen_), DisplayHeight(display_, screen_)};
    bool found = false;
    if (randrMonitors_) {
        int count = 0;
        XRRMonitorInfo* monitors = Randr()->getMonitors(display_, root_, True, &count);
        if (monitors && count >= heads) {
            for (int i = 0; i < count && !found; ++i) {
                if (monitors[i].primary && monitors[i].width > 0 && monitors[i].height > 0) {
                    primary = {monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height};
                    found = true;
                }
            }
        }
        if (monitors)
            Randr()->freeMonitors(monitors);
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
