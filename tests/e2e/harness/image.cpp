/*
 * Holds a picture as rows of 32-bit pixels, top row first, and compares two of them in words a
 * test failure can print. Pixel (x, y) sits at index y * width + x; reading, cropping and building
 * all rely on that layout. Access outside the picture throws instead of reading a neighbouring
 * row, and counting and comparing inherit that check through crop() and at().
 */
#include "harness/image.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace e2e {

std::string toString(Point p)
{
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

std::string toString(const Rect& r)
{
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ") " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

std::ostream& operator<<(std::ostream& out, Point p)
{
    return out << toString(p);
}

std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << toString(r);
}

std::string colourName(std::uint32_t rgb)
{
    char text[16];
    // The mask drops the top byte, which keeps the name at six digits: 0xFF00FF00 gives "#00FF00".
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFFu));
    return text;
}

Image::Image(int w, int h, std::uint32_t fill)
    : width(w), height(h)
{
    if (w < 0 || h < 0) {
        throw std::invalid_argument("Image size must not be negative, got " + std::to_string(w) + "x" +
                                    std::to_string(h));
    }
    // Widened before multiplying, so the product is not computed in int. A zero width or height
    // gives an image without pixels.
    pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill);
}

static void checkInside(const Image& image, int x, int y)
{
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
        throw std::out_of_range("pixel " + toString(Point{x, y}) + " is outside the " +
                                std::to_string(image.width) + "x" + std::to_string(image.height) + " image");
    }
}

std::uint32_t Image::at(int x, int y) const
{
    checkInside(*this, x, y);
    return pixels[static_cast<std::size_t>(y) * width + x];
}

std::uint32_t& Image::at(int x, int y)
{
    checkInside(*this, x, y);
    return pixels[static_cast<std::size_t>(y) * width + x];
}

Image Image::crop(const Rect& area) const
{
    // The right and bottom edges are exclusive, so they may equal the image's size: in a 100x50
    // image, a 10x10 area at (90, 40) just fits. An empty area passes too.
    if (area.width < 0 || area.height < 0 || area.x < 0 || area.y < 0 || area.right() > width ||
        area.bottom() > height) {
        throw std::out_of_range("crop area " + toString(area) + " leaves the " + std::to_string(width) + "x" +
                                std::to_string(height) + " image");
    }
    Image part(area.width, area.height);
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            // In a 10 wide image with the area at (2, 3), the part's pixel (1, 0) comes from index
            // 3 * 10 + 2 + 1 = 33.
            part.pixels[static_cast<std::size_t>(y) * area.width + x] =
                pixels[static_cast<std::size_t>(area.y + y) * width + area.x + x];
        }
    }
    return part;
}

int Image::count(const Rect& area, std::uint32_t rgb) const
{
    Image part = crop(area);
    int matches = 0;
    for (std::uint32_t pixel : part.pixels) {
        if (pixel == rgb) {
            ++matches;
        }
    }
    return matches;
}

// An empty result means the area matches. The area must lie inside both images, or at() throws.
std::string describeDifferences(const Image& actual, const Image& expected, const Rect& area,
                                const PixelExcuse& excuse, int limit)
{
    std::ostringstream first;
    int differing = 0;
    for (int y = area.y; y < area.bottom(); ++y) {
        for (int x = area.x; x < area.right(); ++x) {
            const std::uint32_t seen = actual.at(x, y);
            const std::uint32_t wanted = expected.at(x, y);
            // The excuse is asked only about pixels that differ, and may be left empty to accept
            // none.
            if (seen == wanted || (excuse && excuse(x, y, seen))) {
                continue;
            }
            // The limit shortens the list, not the count: with 50 differing pixels and a limit of
            // 5, five are listed and 50 reported.
            if (differing < limit) {
                first << "\n  " << toString(Point{x, y}) << ": expected " << colourName(wanted) << ", saw "
                      << colourName(seen);
            }
            ++differing;
        }
    }
    if (differing == 0) {
        return "";
    }
    return std::to_string(differing) + " of " + std::to_string(area.width * area.height) + " pixels in " +
           toString(area) + " differ, the first ones:" + first.str();
}

std::string describeDifferences(const Image& actual, const Image& expected)
{
    // Compared first because the area below is taken from `actual` alone: a smaller `expected`
    // would make at() throw, and a larger one would go partly unchecked.
    if (actual.width != expected.width || actual.height != expected.height) {
        return "the sizes differ: " + std::to_string(actual.width) + "x" + std::to_string(actual.height) +
               " seen, " + std::to_string(expected.width) + "x" + std::to_string(expected.height) + " expected";
    }
    return describeDifferences(actual, expected, {0, 0, actual.width, actual.height});
}

} // namespace e2e
