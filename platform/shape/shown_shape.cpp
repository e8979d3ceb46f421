// The shown mask and its rectangles: see shown_shape.h.
#include "platform/shape/shown_shape.h"

#include <cstring>
#include <utility>

namespace platform::shape {

void ShownMask::reset(int width, int height)
{
    width_ = width;
    height_ = height;
    shown_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), kNotKnown);
}

bool ShownMask::update(const Pixels& frame, const Rect& area, std::uint32_t colorKey)
{
    // Without branches in the loop, so that the compiler vectorises it.
    std::uint8_t changed = 0;
    const std::size_t maskStride = static_cast<std::size_t>(width_);
    const bool keyed = colorKey != kNoColorKey;
    const std::uint32_t key = colorKey;
    for (int y = area.top; y < area.bottom(); ++y) {
        const std::uint32_t* pixels = frame.row(y) + area.left;
        std::uint8_t* mask = shown_.data() + static_cast<std::size_t>(y) * maskStride + area.left;
        for (int x = 0; x < area.width; ++x) {
            const std::uint8_t shows = !keyed || pixels[x] != key ? kShows : kKey;
            changed |= mask[x] ^ shows;
            mask[x] = shows;
        }
    }
    return changed != 0;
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
