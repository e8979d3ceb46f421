// Opening the connection to the X display: the error handlers, the
// extensions the backend needs, the resolution from Xft.dpi, and the
// backend's public entry points (x11_platform.h).
#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_platform.h"

#include <X11/Xresource.h>
#include <X11/extensions/shape.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace platform::x11 {
namespace {

// DISPLAY, or "" when it is unset: then there is no display to try, and
// none is guessed.
std::string DisplayNameToTry()
{
    const char* configured = std::getenv("DISPLAY");
    return configured && *configured ? configured : "";
}

// --- X errors ----------------------------------------------------------------

// The backend's display, for the process-wide Xlib handlers; errors of other
// connections (a test's) go to whatever handler was there before.
Display* ourDisplay = nullptr;
std::string ourDisplayName;
XErrorHandler previousErrorHandler = nullptr;
XIOErrorHandler previousIoErrorHandler = nullptr;

int OnXError(Display* display, XErrorEvent* error)
{
    if (display != ourDisplay)
        return previousErrorHandler ? previousErrorHandler(display, error) : 0;
    if (trappedError) {
        if (*trappedError == 0)
            *trappedError = error->error_code;
        return 0;
    }
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "%s: X error: %s (request %d.%d, resource 0x%lx)\n", ProgramName().c_str(), text,
                 error->request_code, error->minor_code, error->resourceid);
    return 0;
}

int OnXIoError(Display* display)
{
    if (display != ourDisplay && previousIoErrorHandler)
        return previousIoErrorHandler(display);
    // Nothing can be shown any more; statics must not run, they would talk
    // to the dead connection again.
    std::fprintf(stderr, "%s: lost the connection to the X display \"%s\"\n", ProgramName().c_str(),
                 ourDisplayName.c_str());
    std::fflush(stderr);
    _exit(1);
}

}  // namespace

int* trappedError = nullptr;

void RequireNonNegativeSize(int width, int height, const char* what)
{
    if (width < 0 || height < 0) {
        throw std::invalid_argument(std::string(what) + ": negative size " + std::to_string(width) + "x" +
                                    std::to_string(height));
    }
}

X11Platform::X11Platform()
{
    displayName_ = DisplayNameToTry();
    if (displayName_.empty())
        throw std::runtime_error("cannot open an X display: DISPLAY is not set");
    display_ = XOpenDisplay(displayName_.c_str());
    if (!display_)
        throw std::runtime_error("cannot open the X display \"" + displayName_ + "\"");
    ourDisplay = display_;
    ourDisplayName = displayName_;
    previousErrorHandler = XSetErrorHandler(&OnXError);
    previousIoErrorHandler = XSetIOErrorHandler(&OnXIoError);

    screen_ = DefaultScreen(display_);
    root_ = RootWindow(display_, screen_);
    visual_ = DefaultVisual(display_, screen_);
    depth_ = DefaultDepth(display_, screen_);
    if (visual_->c_class != TrueColor) {
        throw std::runtime_error("the X display \"" + displayName_ + "\" has no true-colour default visual");
    }
    int shapeEvent = 0;
    int shapeError = 0;
    if (!XShapeQueryExtension(display_, &shapeEvent, &shapeError)) {
        throw std::runtime_error("the X display \"" + displayName_ +
                                 "\" lacks the SHAPE extension, which see-through pixels need");
    }
    shmAvailable_ = XShmQueryExtension(display_) == True;
    XVisualInfo argb{};
    if (XMatchVisualInfo(display_, screen_, 32, TrueColor, &argb) && argb.red_mask == 0xFF0000 &&
        argb.green_mask == 0x00FF00 && argb.blue_mask == 0x0000FF) {
        argbVisual_ = argb.visual;
        argbColormap_ = XCreateColormap(display_, root_, argbVisual_, AllocNone);
    }
    internAtoms();
    learnScreenExtensions();
    XrmInitialize();
    ppi_ = x11::PixelsPerInchFrom(XResourceManagerString(display_));

    if (const char* launch = std::getenv("DESKTOP_STARTUP_ID"); launch && *launch) {
        startupId_ = launch;
        unsetenv("DESKTOP_STARTUP_ID");  // the program's children are not this launch
    }
    if (pipe2(wakePipe_, O_NONBLOCK | O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("cannot create the wake pipe: ") + std::strerror(errno));
    }
}

X11Platform& X11Platform::instance()
{
    // Never destroyed: the application object, a static of the framework,
    // destroys its forms and their windows at exit, after this would have
    // gone. The process's end closes the connection.
    static X11Platform* backend = new X11Platform;
    return *backend;
}

bool Connect(std::string& error)
{
    try {
        X11Platform::instance();
        return true;
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

std::string DisplayName()
{
    return DisplayNameToTry();
}

namespace {

// The layout is made for 96 and its font heights scale by the resolution
// over 96, halves rounded away from zero: from 48 on, even a font of one
// pixel keeps a pixel; below, small fonts shrink to a height of 0, which no
// font can be drawn at. The top lies far beyond any screen.
constexpr int kLeastPixelsPerInch = 48;
constexpr int kMostPixelsPerInch = 9999;

}  // namespace

int PixelsPerInchFrom(const char* resources)
{
    if (!resources)
        return 96;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (!database)
        return 96;
    char* type = nullptr;
    XrmValue value{};
    int ppi = 96;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        const std::string text(value.addr, value.size && value.addr[value.size - 1] == '\0' ? value.size - 1 : value.size);
        char* end = nullptr;
        const double dpi = std::strtod(text.c_str(), &end);
        const long rounded = end != text.c_str() && std::isfinite(dpi) && std::fabs(dpi) < 1e9 ? std::lround(dpi) : 0;
        if (rounded >= kLeastPixelsPerInch && rounded <= kMostPixelsPerInch) {
            ppi = static_cast<int>(rounded);
        } else {
            std::fprintf(stderr, "%s: Xft.dpi \"%s\" is not a resolution; using 96\n", ProgramName().c_str(),
                         text.c_str());
        }
    }
    XrmDestroyDatabase(database);
    return ppi;
}

_XDisplay* Connection()
{
    return X11Platform::instance().display();
}

unsigned long WindowId(HWND window)
{
    return X11Platform::instance().windowId(window);
}

bool UsesSharedMemory()
{
    return X11Platform::instance().usesSharedMemory();
}

bool CursorFromTheme(CursorShape shape)
{
    return X11Platform::instance().cursorFromTheme(shape);
}

FrameRoom RoomFor(HWND window)
{
    X11Platform& backend = X11Platform::instance();
    return {backend.imageRoom(window), backend.maskRoom(window)};
}

Platform& Backend()
{
    return X11Platform::instance();
}

}  // namespace platform::x11
