#include "program/window_look.h"

#include "program/program.h"

namespace peekaboo_e2e {

void drawPicture(e2e::Image& canvas, const platform::Pixels& picture, int left, int top, bool transparent)
{
    std::uint32_t background = picture.at(0, picture.height - 1);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            std::uint32_t rgb = picture.at(x, y);
            if (!(transparent && rgb == background)) {
                canvas.at(left + x, top + y) = rgb;
            }
        }
    }
}

e2e::Image expectedWindowLook(int width, int height, std::uint32_t rootColour)
{
    e2e::Image look(width, height, kBodyGrey);

    // The face, in creation order, each later one on top.
    for (int y = 0; y < kDiscBox.height; ++y) {
        for (int x = 0; x < kDiscBox.width; ++x) {
            if (insideDisc(x, y)) {
                look.at(kDiscBox.x + x, kDiscBox.y + y) = kLime;
            }
        }
    }
    drawPicture(look, loadArt("eye-left.bmp"), kLeftEyeBox.x, kLeftEyeBox.y, true);
    drawPicture(look, loadArt("eye-right.bmp"), kRightEyeBox.x, kRightEyeBox.y, true);

    // The chrome is the build's pictures (whose pixels the artwork tests
    // hold to the tables), stretched where the layout stretches them.
    const platform::Pixels strip = loadArt("title-strip.bmp");
    const platform::Pixels edgeLeft = loadArt("edge-left.bmp");
    const platform::Pixels edgeRight = loadArt("edge-right.bmp");
    const platform::Pixels edgeBottom = loadArt("edge-bottom.bmp");

    // Title strip between the border columns, the close button over it.
    for (int y = 0; y < kTitleHeight; ++y) {
        for (int x = kBorder; x < width - kBorder; ++x) {
            look.at(x, y) = strip.at(0, y);
        }
    }
    drawPicture(look, loadArt("close-normal.bmp"), closeButtonLeft(width), 0, false);

    // Left and right border columns: end cap on top, edge below.
    const int sideBottom = height - kBorder;
    for (int y = kTitleHeight; y < sideBottom; ++y) {
        for (int i = 0; i < kBorder; ++i) {
            look.at(i, y) = edgeLeft.at(i, 0);
            look.at(width - kBorder + i, y) = edgeRight.at(i, 0);
        }
    }
    drawPicture(look, loadArt("title-left.bmp"), 0, 0, false);
    drawPicture(look, loadArt("title-right.bmp"), width - kBorder, 0, false);

    // Bottom row of pieces: the edge between the two corners.
    for (int row = 0; row < kBorder; ++row) {
        for (int x = kBorder; x < width - kBorder; ++x) {
            look.at(x, sideBottom + row) = edgeBottom.at(0, row);
        }
    }
    drawPicture(look, loadArt("corner-bottom-left.bmp"), 0, sideBottom, false);
    drawPicture(look, loadArt("corner-bottom-right.bmp"), width - kBorder, sideBottom, false);

    // The colour key: lime is not shown, the desktop is.
    for (std::uint32_t& rgb : look.pixels) {
        if (rgb == kLime) {
            rgb = rootColour;
        }
    }
    return look;
}

PixelRun widestRun(const e2e::Image& image, const e2e::Rect& area, std::uint32_t rgb)
{
    PixelRun best;
    for (int y = area.y; y < area.bottom(); ++y) {
        int x = area.x;
        while (x < area.right()) {
            if (image.at(x, y) != rgb) {
                ++x;
                continue;
            }
            int start = x;
            while (x < area.right() && image.at(x, y) == rgb) {
                ++x;
            }
            if (x - start > best.width) {
                best = PixelRun{y, start, x - start};
            }
        }
    }
    return best;
}

std::pair<int, int> rowsHolding(const e2e::Image& image, const e2e::Rect& area, std::uint32_t rgb)
{
    int first = -1;
    int last = -1;
    for (int y = area.y; y < area.bottom(); ++y) {
        for (int x = area.x; x < area.right(); ++x) {
            if (image.at(x, y) == rgb) {
                if (first < 0) {
                    first = y;
                }
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

} // namespace peekaboo_e2e
