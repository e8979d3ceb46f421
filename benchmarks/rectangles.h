// The rectangles X requests take, made from a picture's pixels.
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace bench {

// Rectangles covering the pixels `inside` says, built from each row's runs:
// a run with the same ends as one on the row above extends its rectangle.
template <typename Inside>
std::vector<XRectangle> RectanglesOf(int width, int height, Inside inside)
{
    std::vector<XRectangle> done;
    std::vector<XRectangle> open;  // those reaching the row above
    for (int y = 0; y < height; ++y) {
        std::vector<XRectangle> row;
        for (int x = 0; x < width;) {
            if (!inside(x, y)) {
                ++x;
                continue;
            }
            const int left = x;
            while (x < width && inside(x, y))
                ++x;
            row.push_back({static_cast<short>(left), static_cast<short>(y), static_cast<unsigned short>(x - left), 1});
        }
        std::vector<XRectangle> next;
        std::size_t o = 0;
        for (XRectangle run : row) {
            while (o < open.size() && open[o].x < run.x)
                done.push_back(open[o++]);
            if (o < open.size() && open[o].x == run.x && open[o].width == run.width) {
                run = open[o++];
                ++run.height;
            }
            next.push_back(run);
        }
        while (o < open.size())
            done.push_back(open[o++]);
        open = next;
    }
    done.insert(done.end(), open.begin(), open.end());
    return done;
}

}  // namespace bench
