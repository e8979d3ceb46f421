/*
 * Tells whether a screen point is inside a window's bounding shape by asking the X server anew at
 * each call. The shape's rectangles are relative to the window, so contains first finds the
 * window's origin on the root window and shifts each rectangle by it.
 */
#include "soak/window_shape.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <stdexcept>

namespace soak {

// The comma operator makes prepareXlib run before the connection is opened.
ShapeProbe::ShapeProbe(const std::string& displayName) : display_((e2e::prepareXlib(), XOpenDisplay(displayName.c_str())))
{
    if (!display_) {
        throw std::runtime_error("cannot connect to " + displayName + " to read the window's shape");
    }
}

ShapeProbe::~ShapeProbe()
{
    XCloseDisplay(display_);
}

bool ShapeProbe::contains(e2e::WindowId window, e2e::Point screen) const
{
    // A window that is gone answers with an error, which the harness's
    // handler records (see e2e::prepareXlib): the answer is "not inside".
    int originX = 0;
    int originY = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &originX, &originY, &child)) {
        e2e::takeLastXError();
        return false;
    }
    int count = 0;
    int ordering = 0;
    XRectangle* rectangles = XShapeGetRectangles(display_, window, ShapeBounding, &count, &ordering);
    bool inside = false;
    for (int i = 0; i < count && !inside; ++i) {
        const XRectangle& r = rectangles[i];
        inside = e2e::Rect{originX + r.x, originY + r.y, r.width, r.height}.contains(screen);
    }
    // Xlib allocated the list, so it goes back through XFree.
    if (rectangles) {
        XFree(rectangles);
    }
    return inside;
}

} // namespace soak
