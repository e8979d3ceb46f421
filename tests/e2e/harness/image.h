// Plain geometry and pixel types shared by the end-to-end harness.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }
    friend bool operator!=(const Point& a, const Point& b) { return !(a == b); }
};

// A rectangle in screen pixels; x and y are absolute (relative to the root).
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
    bool contains(Point p) const { return contains(p.x, p.y); }
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    Point centre() const { return {x + width / 2, y + height / 2}; }

    friend bool operator==(const Rect& a, const Rect& b)
    {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }
    friend bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }
};

std::string toString(Point p);
std::string toString(const Rect& r);
std::ostream& operator<<(std::ostream& out, Point p);
std::ostream& operator<<(std::ostream& out, const Rect& r);

// "#RRGGBB" for a 0x00RRGGBB colour, for readable failure messages.
std::string colourName(std::uint32_t rgb);

// Pixels top row first, each 0x00RRGGBB.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    Image() = default;
    Image(int w, int h, std::uint32_t fill = 0);

    // Throw std::out_of_range naming the coordinates when outside the image.
    std::uint32_t at(int x, int y) const;
    std::uint32_t& at(int x, int y);

    // The part of this image inside `area`; throws if `area` leaves the image.
    Image crop(const Rect& area) const;

    // How many pixels of `area` are exactly `rgb`.
    int count(const Rect& area, std::uint32_t rgb) const;
};

// Lets one differing pixel pass: its coordinates and the colour seen there.
using PixelExcuse = std::function<bool(int x, int y, std::uint32_t seen)>;

// "" when `actual` and `expected` agree at every pixel of `area` (in the
// coordinates of both) that `excuse` does not let pass; else how many
// differ and the first `limit` of them.
std::string describeDifferences(const Image& actual, const Image& expected, const Rect& area,
                                const PixelExcuse& excuse = {}, int limit = 12);
// The same over the whole of two images, which must be of one size.
std::string describeDifferences(const Image& actual, const Image& expected);

} // namespace e2e
