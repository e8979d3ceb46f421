// Whether a screen point lies inside a window's shape, as the X server
// holds it at the moment. The program's shape follows a size change only
// once it has painted the new size: until then a press on the newly grown
// part goes through the window to the desktop, so the soak waits for the
// shape before it presses there.
#pragma once

#include "harness/desktop.h"
#include "harness/image.h"

#include <string>

struct _XDisplay;

namespace soak {

class ShapeProbe {
public:
    // A connection of its own to the display; throws when there is none.
    explicit ShapeProbe(const std::string& displayName);
    ~ShapeProbe();
    ShapeProbe(const ShapeProbe&) = delete;
    ShapeProbe& operator=(const ShapeProbe&) = delete;

    // False too when the window is gone.
    bool contains(e2e::WindowId window, e2e::Point screen) const;

private:
    _XDisplay* display_;
};

} // namespace soak
