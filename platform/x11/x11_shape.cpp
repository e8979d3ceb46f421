// The window's X SHAPE. Which pixels show, and the rectangles they make,
// come from the window-system-neutral shape unit (platform/shape); here they
// become the server's rectangles. x11_present.cpp sets them on the window.
#include "platform/x11/x11_backend.h"

namespace platform::x11 {

// Records which pixels of the area show. Unless the whole shape is to be
// set, the rows whose see-through pixels changed wait to be sent.
void X11Platform::updateShownMask(X11Window& w, const Pixels& frame, const Rect& area, bool wholeShape)
{
    if (wholeShape)
        w.opaque.update(frame, area, w.colorKey);
    else
        w.opaque.update(frame, area, w.colorKey, w.pendingShapeBands);
}

// The showing pixels of the area as rectangles: runs of each row, with
// rows of the same runs merged into one band.
std::vector<XRectangle> X11Platform::shapeRectangles(const X11Window& w, const Rect& area) const
{
    std::vector<XRectangle> rectangles;
    for (const Rect& shown : shape::ShownRectangles(w.opaque, area)) {
        rectangles.push_back({static_cast<short>(shown.left), static_cast<short>(shown.top),
                              static_cast<unsigned short>(shown.width), static_cast<unsigned short>(shown.height)});
    }
    return rectangles;
}

}  // namespace platform::x11
