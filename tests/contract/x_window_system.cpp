#include "x_window_system.h"

#include "harness/desktop.h"

#include <X11/Xlib.h>

#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace contract {
namespace {

bool ShapeHolds(Display* display, Window window, int kind, int x, int y)
{
    int count = 0;
    int ordering = 0;
    XRectangle* rectangles = XShapeGetRectangles(display, window, kind, &count, &ordering);
    bool inside = false;
    for (int i = 0; i < count; ++i) {
        const XRectangle& r = rectangles[i];
        inside = inside || (x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height);
    }
    if (rectangles)
        XFree(rectangles);
    return inside;
}

}  // namespace

std::optional<XBounds> ScreenBoundsOf(XDisplay* display, XWindow window)
{
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (!XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth))
        return std::nullopt;
    Window child = 0;
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    return XBounds{x, y, static_cast<int>(width), static_cast<int>(height)};
}

bool TakesClicksAt(XDisplay* display, XWindow window, int screenX, int screenY)
{
    const std::optional<XBounds> bounds = ScreenBoundsOf(display, window);
    if (!bounds)
        return false;
    const int x = screenX - bounds->left;
    const int y = screenY - bounds->top;
    if (x < 0 || y < 0 || x >= bounds->width || y >= bounds->height)
        return false;
    return ShapeHolds(display, window, ShapeBounding, x, y) && ShapeHolds(display, window, ShapeInput, x, y);
}

void SendDeleteWindow(XDisplay* display, XWindow window)
{
    e2e::askToClose(display, window);
}

std::optional<XBounds> MinimumSizeHint(XDisplay* display, XWindow window)
{
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(display, window, &hints, &supplied) || !(hints.flags & PMinSize))
        return std::nullopt;
    return XBounds{0, 0, hints.min_width, hints.min_height};
}

XWindow FocusWindow(XDisplay* display)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus == PointerRoot ? 0 : focus;
}

}  // namespace contract
