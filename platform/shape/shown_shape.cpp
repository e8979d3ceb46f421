// The shown mask and its rectangles: see shown_shape.h.
#include "platform/shape/shown_shape.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform::shape {

void ShownMask::reset(int width, int height)
{
    width_ = width;
    height_ = height;
    shown_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), kNotKnown);
}

namespace {

// Records which pixels of one row of the area show; true when that changed.
// Without branches in the loop, so that the compiler vectorises it.
bool UpdateRow(const std::uint32_t* pixels, std::uint8_t* mask, int width, std::uint32_t colorKey)
{
    std::uint8_t changed = 0;
    const bool keyed = colorKey != kNoColorKey;
    for (int x = 0; x < width; ++x) {
        const std::uint8_t shows = !keyed || pixels[x] != colorKey ? ShownMask::kShows : ShownMask::kKey;
        changed |= mask[x] ^ shows;
        mask[x] = shows;
    }
    return changed != 0;
}

}  // namespace

bool ShownMask::update(const Pixels& frame, const Rect& area, std::uint32_t colorKey)
{
    bool changed = false;
    for (int y = area.top; y < area.bottom(); ++y)
        changed |= UpdateRow(frame.row(y) + area.left, shown_.data() + static_cast<std::size_t>(y) * width_ + area.left,
                             area.width, colorKey);
    return changed;
}

bool ShownMask::update(const Pixels& frame, const Rect& area, std::uint32_t colorKey, std::vector<Rect>& changedBands)
{
    bool changed = false;
    int bandTop = -1;  // of the band of changed rows going on, if any
    for (int y = area.top; y <= area.bottom(); ++y) {
        const bool rowChanged =
            y < area.bottom() && UpdateRow(frame.row(y) + area.left,
                                           shown_.data() + static_cast<std::size_t>(y) * width_ + area.left,
                                           area.width, colorKey);
        if (rowChanged && bandTop < 0)
            bandTop = y;
        if (!rowChanged && bandTop >= 0) {
            changedBands.push_back({area.left, bandTop, area.width, y - bandTop});
            bandTop = -1;
        }
        changed |= rowChanged;
    }
    return changed;
}

void ShownMask::keepWithin(int width, int height)
{
    width = std::min(width, width_);
    height = std::min(height, height_);
    if (width == width_ && height == height_)
        return;
    std::vector<std::uint8_t> kept(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(kept.data() + static_cast<std::size_t>(y) * width, row(y), static_cast<std::size_t>(width));
    shown_ = std::move(kept);  // the old storage goes with the vector it leaves
    width_ = width;
    height_ = height;
}

std::vector<Rect> ShownRectangles(const ShownMask& mask, const Rect& area)
{
    std::vector<Rect> rectangles;
    const int width = mask.width();
    std::vector<std::pair<int, int>> bandRuns;
    std::vector<std::pair<int, int>> runs;
    int bandTop = area.top;
    auto closeBand = [&](int bottom) {
        for (const auto& run : bandRuns)
            rectangles.push_back({run.first, bandTop, run.second - run.first, bottom - bandTop});
    };
    for (int y = area.top; y < area.bottom(); ++y) {
        const std::uint8_t* row = mask.row(y);
        // Most rows show what the row above shows: the band goes on.
        if (y > area.top && std::memcmp(row + area.left, row - width + area.left,
                                        static_cast<std::size_t>(area.width)) == 0)
            continue;
        runs.clear();
        int x = area.left;
        while (x < area.right()) {
            while (x < area.right() && row[x] != ShownMask::kShows)
                ++x;
            const int start = x;
            while (x < area.right() && row[x] == ShownMask::kShows)
                ++x;
            if (x > start)
                runs.emplace_back(start, x);
        }
        if (y == area.top || runs != bandRuns) {
            if (y != area.top)
                closeBand(y);
            bandRuns = runs;
            bandTop = y;
        }
    }
    if (area.height > 0)
        closeBand(area.bottom());
    return rectangles;
}

}  // namespace platform::shape
