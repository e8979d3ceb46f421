#include "tools/restable/icon_file.h"

#include "forms/bitmap_file.h"

#include <stdexcept>

namespace {

std::uint32_t Le16(const std::string& bytes, std::size_t at)
{
    if (at + 2 > bytes.size())
        throw std::runtime_error("icon data ends early");
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

std::uint32_t Le32(const std::string& bytes, std::size_t at)
{
    return Le16(bytes, at) | Le16(bytes, at + 2) << 16;
}

}  // namespace

// Each image of an .ico file is a DIB of twice the height holding the
// colour rows and then the 1-bit AND mask (1: the pixel is left out).
IconPicture DecodeIcon(const std::string& file)
{
    if (Le16(file, 0) != 0 || Le16(file, 2) != 1)
        throw std::runtime_error("not an icon file");
    const unsigned count = Le16(file, 4);
    if (count == 0)
        throw std::runtime_error("an icon file without images");
    std::size_t chosen = 0;
    int chosenSize = -1;
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * i;
        const int size = file.at(entry) ? static_cast<unsigned char>(file.at(entry)) : 256;
        if (chosenSize != 32 && (size == 32 || size > chosenSize)) {
            chosen = entry;
            chosenSize = size;
        }
    }
    const std::size_t image = Le32(file, chosen + 12);
    const std::size_t imageSize = Le32(file, chosen + 8);
    if (image + imageSize > file.size())
        throw std::runtime_error("an icon image runs past the end of the file");
    std::string dib = file.substr(image, imageSize);
    if (dib.compare(0, 4, "\x89PNG") == 0)
        throw std::runtime_error("PNG icon images are not supported");

    const std::uint32_t headerSize = Le32(dib, 0);
    const int width = static_cast<int>(Le32(dib, 4));
    const int height = static_cast<int>(Le32(dib, 8)) / 2;
    const unsigned bitsPerPixel = Le16(dib, 14);
    std::uint32_t colours = Le32(dib, 32);
    if (colours == 0 && bitsPerPixel <= 8)
        colours = 1u << bitsPerPixel;
    // The colour half alone is a packed DIB of half the height.
    std::string colourHalf = dib;
    for (int i = 0; i < 4; ++i)
        colourHalf[8 + i] = static_cast<char>((static_cast<std::uint32_t>(height) >> (8 * i)) & 0xFF);
    const platform::Pixels colour = forms::DecodePackedDib(colourHalf);

    const std::size_t colourStride = (static_cast<std::size_t>(width) * bitsPerPixel + 31) / 32 * 4;
    const std::size_t colourRows = headerSize + 4 * colours;
    const std::size_t mask = colourRows + colourStride * height;
    const std::size_t maskStride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    if (mask + maskStride * height > dib.size())
        throw std::runtime_error("an icon image without its mask");

    IconPicture picture;
    picture.width = width;
    picture.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t row = mask + static_cast<std::size_t>(height - 1 - y) * maskStride;
            const bool leftOut = (static_cast<unsigned char>(dib[row + x / 8]) & (0x80 >> (x % 8))) != 0;
            std::uint32_t alpha = leftOut ? 0 : 0xFF;
            if (bitsPerPixel == 32) {
                // A 32-bit image carries its own alpha.
                const std::size_t pixel = colourRows + static_cast<std::size_t>(height - 1 - y) * colourStride + 4 * x;
                alpha = static_cast<unsigned char>(dib[pixel + 3]);
            }
            picture.pixels.push_back(alpha << 24 | colour.at(x, y));
        }
    }
    return picture;
}
