// What the window manager is told about each window (no frame, its type
// and owner, WM_NORMAL_HINTS, _NET_WM_NAME and WM_CLASS, the taskbar entry's
// _NET_WM_ICON), and what the backend asks of it: whether one runs and
// whether it moves windows for us.
#include "platform/x11/x11_backend.h"

#include "platform/embedded_resources.h"

#include <X11/Xatom.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace platform::x11 {

void X11Platform::setApplicationTitle(HWND appWindow, const std::string& title)
{
    X11Window& app = stateOf(appWindow, "setApplicationTitle");
    app.title = title;
    for (auto& entry : windows_) {
        if (!entry.second->isApplication && entry.second->owner == appWindow)
            setNames(*entry.second, title);
    }
    XFlush(display_);
}

void X11Platform::setMinimumSize(HWND window, Size minimum)
{
    X11Window& w = windowOf(window, "setMinimumSize");
    w.minimum = minimum;
    setSizeHints(w);
    XFlush(display_);
}

void X11Platform::describeToWindowManager(X11Window& w, const std::string& title, const X11Window* belongsTo)
{
    Atom protocols[] = {atoms_.wmDeleteWindow, atoms_.wmTakeFocus, atoms_.netWmPing};
    XSetWMProtocols(display_, w.xid, protocols, 3);

    // No frame: the window draws all of its own chrome.
    const long motifHints[5] = {2 /* decorations field */, 0, 0 /* no decorations */, 0, 0};
    XChangeProperty(display_, w.xid, atoms_.motifWmHints, atoms_.motifWmHints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motifHints), 5);

    // The first window of the application is its taskbar entry; later
    // ones (a message box) belong to it.
    const Atom type = belongsTo ? atoms_.netWmWindowTypeDialog : atoms_.netWmWindowTypeNormal;
    XChangeProperty(display_, w.xid, atoms_.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
    if (belongsTo)
        XSetTransientForHint(display_, w.xid, belongsTo->xid);

    const long pid = static_cast<long>(getpid());
    XChangeProperty(display_, w.xid, atoms_.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        char* hostList[] = {host};
        XTextProperty machine{};
        if (XStringListToTextProperty(hostList, 1, &machine)) {
            XSetWMClientMachine(display_, w.xid, &machine);
            XFree(machine.value);
        }
    }
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(display_, w.xid, &hints);
    setSizeHints(w);
    setNames(w, title);
    if (!belongsTo && !startupId_.empty() && !startupIdUsed_) {
        // The launch this window ends, for the window manager to match.
        XChangeProperty(display_, w.xid, atoms_.netStartupId, atoms_.utf8String, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(startupId_.data()),
                        static_cast<int>(startupId_.size()));
    }
}

// Tells the launcher that started the program (DESKTOP_STARTUP_ID) that the
// start is over: its busy cursor ends. Sent once, when the first window
// shows.
void X11Platform::endStartupNotification(X11Window& w)
{
    if (startupId_.empty() || startupIdUsed_)
        return;
    startupIdUsed_ = true;
    std::string message = "remove: ID=";
    for (char c : startupId_) {
        if (c == ' ' || c == '"' || c == '\\')
            message += '\\';
        message += c;
    }
    message += '\0';
    // In pieces of 20 bytes, the first one marked as the beginning.
    for (std::size_t at = 0; at < message.size(); at += 20) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w.xid;
        event.xclient.message_type = at == 0 ? atoms_.netStartupInfoBegin : atoms_.netStartupInfo;
        event.xclient.format = 8;
        for (std::size_t i = 0; i < 20 && at + i < message.size(); ++i)
            event.xclient.data.b[i] = message[at + i];
        XSendEvent(display_, root_, False, PropertyChangeMask, &event);
    }
    XFlush(display_);
}

void X11Platform::setSizeHints(X11Window& w)
{
    XSizeHints* hints = XAllocSizeHints();
    // The program places its window itself.
    hints->flags = USPosition | USSize | PPosition | PSize | PMinSize;
    hints->x = w.bounds.left;
    hints->y = w.bounds.top;
    hints->width = w.bounds.width;
    hints->height = w.bounds.height;
    hints->min_width = std::max(1, w.minimum.width);
    hints->min_height = std::max(1, w.minimum.height);
    XSetWMNormalHints(display_, w.xid, hints);
    XFree(hints);
}

// The window's name and class: what a taskbar shows and groups by.
void X11Platform::setNames(X11Window& w, const std::string& title)
{
    XChangeProperty(display_, w.xid, atoms_.netWmName, atoms_.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XStoreName(display_, w.xid, title.c_str());
    std::string className = title;
    if (!className.empty())
        className[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(className[0])));
    XClassHint classHint{};
    classHint.res_name = const_cast<char*>(title.c_str());
    classHint.res_class = const_cast<char*>(className.c_str());
    XSetClassHint(display_, w.xid, &classHint);
}

void X11Platform::setTaskbarEntry(X11Window& w, const X11Window& app)
{
    setNames(w, app.title);
    // Missing or damaged, the window manager shows its own.
    Pixels icon;
    if (!EmbeddedPicture("MAINICON", EmbeddedResource::Kind::Icon, icon))
        return;
    // An array of C long, whatever size long has here.
    std::vector<long> data;
    data.reserve(2 + icon.data.size());
    data.push_back(icon.width);
    data.push_back(icon.height);
    for (std::uint32_t pixel : icon.data)
        data.push_back(static_cast<long>(pixel));
    XChangeProperty(display_, w.xid, atoms_.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
}

bool X11Platform::windowManagerRunning()
{
    return XGetSelectionOwner(display_, atoms_.windowManagerSelection) != None;
}

// A compositing manager draws the screen: XWayland always has one.
bool X11Platform::compositorRunning()
{
    return XGetSelectionOwner(display_, atoms_.compositorSelection) != None;
}

// A window property of 32-bit items (returned as longs), or nothing.
std::vector<long> X11Platform::longProperty(::Window window, Atom property, Atom type)
{
    std::vector<long> values;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    int error = Trapped(display_, [&] {
        if (XGetWindowProperty(display_, window, property, 0, 4096, False, type, &actualType, &format, &count,
                               &after, &data) != Success) {
            data = nullptr;
        }
    });
    if (!error && data && format == 32) {
        const long* items = reinterpret_cast<const long*>(data);
        values.assign(items, items + count);
    }
    if (data)
        XFree(data);
    return values;
}

// Whether a window manager is running that can move windows for us.
bool X11Platform::windowManagerMoves()
{
    const std::vector<long> check = longProperty(root_, atoms_.netSupportingWmCheck, XA_WINDOW);
    if (check.empty())
        return false;
    // A window manager that has gone leaves its properties behind.
    const std::vector<long> self =
        longProperty(static_cast<::Window>(check[0]), atoms_.netSupportingWmCheck, XA_WINDOW);
    if (self.empty() || self[0] != check[0])
        return false;
    const std::vector<long> supported = longProperty(root_, atoms_.netSupported, XA_ATOM);
    return std::find(supported.begin(), supported.end(), static_cast<long>(atoms_.netWmMoveResize)) !=
           supported.end();
}

}  // namespace platform::x11
