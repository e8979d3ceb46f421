// The atoms the backend uses, and its tables of handles: window handles to
// what it keeps for them, and X windows back to those.
#include "platform/x11/x11_backend.h"

#include <stdexcept>

namespace platform::x11 {

// One round trip for all of them.
void X11Platform::internAtoms()
{
    // These two selections exist once per screen, so the number is part of the name: screen 0
    // gives _NET_WM_CM_S0 and WM_S0. Both strings are named locals because the table below keeps
    // pointers into them until the request is made.
    const std::string compositorSelection = "_NET_WM_CM_S" + std::to_string(screen_);
    const std::string windowManagerSelection = "WM_S" + std::to_string(screen_);
    const char* names[] = {"WM_PROTOCOLS",         "WM_DELETE_WINDOW",
                           "WM_TAKE_FOCUS",        "WM_STATE",
                           "_NET_WM_NAME",         "UTF8_STRING",
                           "_NET_WM_ICON",         "_NET_WM_PID",
                           "_NET_WM_WINDOW_TYPE",  "_NET_WM_WINDOW_TYPE_NORMAL",
                           "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_SUPPORTED",
                           "_NET_SUPPORTING_WM_CHECK", "_NET_WM_MOVERESIZE",
                           "_MOTIF_WM_HINTS",      "_NET_ACTIVE_WINDOW",
                           "_NET_WM_PING",         "_NET_STARTUP_ID",
                           "_NET_STARTUP_INFO_BEGIN", "_NET_STARTUP_INFO",
                           compositorSelection.c_str(), windowManagerSelection.c_str()};
    Atom values[sizeof names / sizeof names[0]];
    // False creates the atoms that do not exist yet, so a name no other client has used still gets
    // a valid atom.
    XInternAtoms(display_, const_cast<char**>(names), sizeof names / sizeof names[0], False, values);
    // Entry i receives the atom of names[i], so a new atom goes at the same position in both
    // tables.
    Atom* slots[] = {&atoms_.wmProtocols,        &atoms_.wmDeleteWindow,
                     &atoms_.wmTakeFocus,        &atoms_.wmState,
                     &atoms_.netWmName,          &atoms_.utf8String,
                     &atoms_.netWmIcon,          &atoms_.netWmPid,
                     &atoms_.netWmWindowType,    &atoms_.netWmWindowTypeNormal,
                     &atoms_.netWmWindowTypeDialog, &atoms_.netSupported,
                     &atoms_.netSupportingWmCheck, &atoms_.netWmMoveResize,
                     &atoms_.motifWmHints,       &atoms_.netActiveWindow,
                     &atoms_.netWmPing,          &atoms_.netStartupId,
                     &atoms_.netStartupInfoBegin, &atoms_.netStartupInfo,
                     &atoms_.compositorSelection, &atoms_.windowManagerSelection};
    // Compares the lengths only; two entries swapped in one table would still compile.
    static_assert(sizeof names / sizeof names[0] == sizeof slots / sizeof slots[0]);
    for (std::size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        *slots[i] = values[i];
}

// Takes ownership of the window and gives it a handle that is a counter's value, not an address:
// 0x1000, then 0x1010 and so on. As the counter moves on with each window, the handle of a
// destroyed one is not given out again here.
HWND X11Platform::adopt(std::unique_ptr<X11Window> w)
{
    const HWND handle = reinterpret_cast<HWND>(nextHandle_);
    nextHandle_ += 0x10;
    w->handle = handle;
    // The X index holds a plain pointer to what windows_ owns, so an entry must leave both tables
    // together. It is filled before the move below empties w. The application window, with xid 0,
    // stays out of it.
    if (w->xid)
        byXid_[w->xid] = w.get();
    windows_[handle] = std::move(w);
    return handle;
}

// Throws for a handle that is not in the table, null included, and names the operation in the
// message. The reference holds until the window is taken out of windows_.
X11Window& X11Platform::stateOf(HWND window, const char* operation)
{
    auto found = windows_.find(window);
    if (found == windows_.end())
        throw std::invalid_argument(std::string(operation) + ": not a window handle");
    return *found->second;
}

// A window with an X window of its own (not the application window).
X11Window& X11Platform::windowOf(HWND window, const char* operation)
{
    X11Window& w = stateOf(window, operation);
    if (!w.xid)
        throw std::invalid_argument(std::string(operation) + ": the application window has no X window");
    return w;
}

// Null for an X window that is not in the table, such as the root, so callers have to test the
// result.
X11Window* X11Platform::byXid(::Window xid)
{
    auto found = byXid_.find(xid);
    return found == byXid_.end() ? nullptr : found->second;
}

LRESULT X11Platform::report(const Event& event)
{
    return sink_ ? sink_->report(event) : 0;
}

// Position and time are the last ones noted, so no request goes to the server. The sink's answer
// is dropped.
void X11Platform::reportCaptureLost(HWND window, HWND other)
{
    Event event;
    event.kind = EventKind::CaptureLost;
    event.window = window;
    event.other = other;
    event.screen = {pointer_.x, pointer_.y};
    event.time = lastTime_;
    report(event);
}

// Unlike stateOf, an unknown handle gives null here instead of an exception.
WindowClient* X11Platform::clientOf(HWND window)
{
    auto found = windows_.find(window);
    return found == windows_.end() ? nullptr : found->second->client;
}

// 0 stands for two cases: an unknown handle, and the application window.
unsigned long X11Platform::windowId(HWND window)
{
    auto found = windows_.find(window);
    return found == windows_.end() ? 0 : found->second->xid;
}

// The size of the image, which can exceed the frame while a drag leaves it room to grow. Before
// the first image it is a default Size; an unknown handle throws.
Size X11Platform::imageRoom(HWND window)
{
    const XImage* image = stateOf(window, "imageRoom").image;
    return image ? Size{image->width, image->height} : Size{};
}

Size X11Platform::maskRoom(HWND window)
{
    const shape::ShownMask& mask = stateOf(window, "maskRoom").opaque;
    return {mask.width(), mask.height()};
}

}  // namespace platform::x11
