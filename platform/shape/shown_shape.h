// Which pixels of a frame show through a window's colour key, and those
// pixels as rectangles. A backend whose window system cuts windows to a
// shape (the X SHAPE extension, an input region) builds the shape from
// these, and rebuilds only the areas a present changed. No window system's
// types here.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <vector>

namespace platform::shape {

// Per pixel of a frame: 1 where it shows, 0 where it is the colour key.
// It has room for frames up to its size, as the image it goes with does:
// rows are width() apart whatever the frame's width.
class ShownMask {
public:
    static constexpr std::uint8_t kShows = 1;
    static constexpr std::uint8_t kKey = 0;
    static constexpr std::uint8_t kNotKnown = 2;  // not recorded since reset

    // Room for frames up to width x height, nothing recorded.
    void reset(int width, int height);

    // Records which pixels of the frame's area show (every one with
    // kNoColorKey); true when that changed anywhere in the area. The area
    // lies inside both the frame and the mask.
    bool update(const Pixels& frame, const Rect& area, std::uint32_t colorKey);
    // The same, and adds to `changedBands` the rows of the area whose mask
    // changed, consecutive rows as one band as wide as the area: only those
    // need their shape sent again.
    bool update(const Pixels& frame, const Rect& area, std::uint32_t colorKey, std::vector<Rect>& changedBands);

    // Gives up the room beyond width x height (no more than it has), keeping
    // what was recorded within at the same pixels.
    void keepWithin(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::uint8_t* row(int y) const { return shown_.data() + static_cast<std::size_t>(y) * width_; }
    std::uint8_t at(int x, int y) const { return row(y)[x]; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> shown_;
};

// The showing pixels of the area (inside the mask) as rectangles that do not
// overlap: the runs of each row, with consecutive rows of the same runs
// merged into one band.
std::vector<Rect> ShownRectangles(const ShownMask& mask, const Rect& area);

}  // namespace platform::shape
