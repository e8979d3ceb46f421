// Plain values shared by the window-system interface and the interfaces
// beside it (resources, text): sizes, rectangles and 32-bit pixels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform {

// Outer bounds of a top-level window in screen pixels. The windows have no
// frame, so the outer size is the client size.
struct Bounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Bounds& a, const Bounds& b)
    {
        return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
    }
    friend bool operator!=(const Bounds& a, const Bounds& b) { return !(a == b); }
};

struct Size {
    int width = 0;
    int height = 0;
};

// 32-bit pixels, top row first, each 0x00RRGGBB (the byte order of a 32-bit
// Windows DIB on a little-endian machine). Rows are `stride` pixels apart,
// at least `width`: a framebuffer keeps room to grow into, so that a window
// getting larger keeps its pixels where they are.
struct Pixels {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint32_t> data;

    Pixels() = default;
    Pixels(int w, int h, std::uint32_t fill = 0)
        : width(w), height(h), stride(w), data(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill)
    {
    }
    std::uint32_t at(int x, int y) const { return data[static_cast<std::size_t>(y) * stride + x]; }
    std::uint32_t& at(int x, int y) { return data[static_cast<std::size_t>(y) * stride + x]; }
    const std::uint32_t* row(int y) const { return data.data() + static_cast<std::size_t>(y) * stride; }
    std::uint32_t* row(int y) { return data.data() + static_cast<std::size_t>(y) * stride; }
    // The pixels row by row with no room between them, as a picture file has them.
    std::vector<std::uint32_t> compact() const
    {
        std::vector<std::uint32_t> rows;
        rows.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
            rows.insert(rows.end(), row(y), row(y) + width);
        return rows;
    }
    // Holds what its sizes say: a programmer's mistake otherwise.
    bool wellFormed() const
    {
        return width >= 0 && height >= 0 && stride >= width &&
               data.size() >= static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    }
};

// Room to grow into for a framebuffer that must hold `needed` pixels across:
// a quarter more and a little, so that a window resized a pixel at a time
// seldom needs a new one.
constexpr int GrownCapacity(int needed)
{
    return needed + needed / 4 + 64;
}

// What a framebuffer gets that must hold `needed` pixels across: just that
// the first time, as most windows never change size, and room to grow
// once it had to be replaced, as the window is being resized.
constexpr int CapacityFor(int needed, bool replacing)
{
    return replacing ? GrownCapacity(needed) : needed;
}

// Makes `pixels` at least width x height (with room to grow when it held
// pixels before: see CapacityFor), keeping every pixel it had at the same
// place. Returns whether it had to move them.
inline bool EnsureCapacity(Pixels& pixels, int width, int height)
{
    const std::size_t rows = pixels.stride > 0 ? pixels.data.size() / static_cast<std::size_t>(pixels.stride) : 0;
    if (width <= pixels.stride && static_cast<std::size_t>(height) <= rows) {
        pixels.width = width;
        pixels.height = height;
        return false;
    }
    const bool replacing = !pixels.data.empty();
    Pixels grown;
    grown.stride = CapacityFor(width, replacing);
    grown.data.assign(static_cast<std::size_t>(grown.stride) * static_cast<std::size_t>(CapacityFor(height, replacing)),
                      0);
    const int keepWidth = std::min(pixels.width, width);
    const int keepHeight = std::min(pixels.height, height);
    for (int y = 0; y < keepHeight; ++y)
        std::copy(pixels.row(y), pixels.row(y) + keepWidth, grown.row(y));
    grown.width = width;
    grown.height = height;
    pixels = std::move(grown);
    return true;
}

// Passed as a window's colour key when no colour is to be see-through.
constexpr std::uint32_t kNoColorKey = 0xFFFFFFFF;

// A rectangle of a frame, in the frame's pixels.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int right() const { return left + width; }
    int bottom() const { return top + height; }
    bool empty() const { return width <= 0 || height <= 0; }
};

// The part of `a` inside a frame of width x height (empty when none).
inline Rect ClipToFrame(const Rect& a, int width, int height)
{
    const int left = a.left > 0 ? a.left : 0;
    const int top = a.top > 0 ? a.top : 0;
    const int right = a.right() < width ? a.right() : width;
    const int bottom = a.bottom() < height ? a.bottom() : height;
    return {left, top, right > left ? right - left : 0, bottom > top ? bottom - top : 0};
}

// The smallest rectangle holding both; an empty one adds nothing.
inline Rect BoundingUnion(const Rect& a, const Rect& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    const int left = a.left < b.left ? a.left : b.left;
    const int top = a.top < b.top ? a.top : b.top;
    const int right = a.right() > b.right() ? a.right() : b.right();
    const int bottom = a.bottom() > b.bottom() ? a.bottom() : b.bottom();
    return {left, top, right - left, bottom - top};
}

}  // namespace platform
