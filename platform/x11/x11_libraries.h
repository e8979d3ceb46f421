// Libraries the backend loads when it first needs them rather than at
// start: each one linked costs every start the time to map and relocate it
// (with its own dependencies), before main runs.
#pragma once

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

namespace platform::x11 {

// RandR's monitors (1.5): what the primary screen is found from.
struct RandrLibrary {
    decltype(&XRRQueryExtension) queryExtension = nullptr;
    decltype(&XRRQueryVersion) queryVersion = nullptr;
    decltype(&XRRGetMonitors) getMonitors = nullptr;
    decltype(&XRRFreeMonitors) freeMonitors = nullptr;
};

struct XineramaLibrary {
    decltype(&XineramaQueryExtension) queryExtension = nullptr;
    decltype(&XineramaIsActive) isActive = nullptr;
    decltype(&XineramaQueryScreens) queryScreens = nullptr;
};

// The cursor theme's cursors.
struct XcursorLibrary {
    decltype(&XcursorLibraryLoadCursor) libraryLoadCursor = nullptr;
};

// Loaded on the first call, then kept; null when the library or one of its
// functions cannot be had (a message says so once): the backend then does
// without it, as it does without the extension on a server that lacks it.
const RandrLibrary* Randr();
const XineramaLibrary* Xinerama();
const XcursorLibrary* Xcursor();

}  // namespace platform::x11
