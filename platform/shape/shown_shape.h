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

// Per pixel of a frame: whether it shows or is the colour key, or not known
// yet. It has room for frames up to its size, as the image it goes with
// does. Two bits a pixel, so that a window's mask costs a sixteenth of its
// frame.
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
    std::uint8_t at(int x, int y) const;

    // Whether rows a and b show the same pixels from left to right (not
    // included); pixels not known show not.
    bool rowsShowAlike(int a, int b, int left, int right) const;
    // The first pixel of row y from x on, before right, that shows (or, for
    // false, does not); right when there is none.
    int next(bool shows, int y, int x, int right) const;

private:
    // The words an area's rows cover, and which bits of the first and the
    // last are the area's: the same for every row.
    struct Columns {
        int left, right;
        int firstWord, lastWord;
        std::uint64_t firstSpan, lastSpan;
    };
    static Columns ColumnsOf(const Rect& area);
    bool updateRow(const std::uint32_t* pixels, int y, const Columns& columns, std::uint32_t colorKey);
    std::uint64_t* showsRow(int y) { return shows_.data() + static_cast<std::size_t>(y) * words_; }
    const std::uint64_t* showsRow(int y) const { return shows_.data() + static_cast<std::size_t>(y) * words_; }
    std::uint64_t* knownRow(int y) { return known_.data() + static_cast<std::size_t>(y) * words_; }

    int width_ = 0;
    int height_ = 0;
    int words_ = 0;  // 64-pixel words a row
    std::vector<std::uint64_t> shows_;  // bit per pixel: it shows
    std::vector<std::uint64_t> known_;  // bit per pixel: recorded since reset
};

// The showing pixels of the area (inside the mask) as rectangles that do not
// overlap: the runs of each row, with consecutive rows of the same runs
// merged into one band.
std::vector<Rect> ShownRectangles(const ShownMask& mask, const Rect& area);

}  // namespace platform::shape
