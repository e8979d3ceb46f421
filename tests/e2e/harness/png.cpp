/*
 * Converts between the harness's 0x00RRGGBB pixels and PNG files through libpng's simplified API,
 * with a tightly packed RGB byte buffer in between. Both directions use the same byte order, so a
 * written image reads back with equal colours.
 */
#include "harness/png.h"

#include <png.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace e2e {

void writePng(const Image& image, const std::string& path)
{
    if (image.width <= 0 || image.height <= 0) {
        throw std::invalid_argument("cannot write an empty " + std::to_string(image.width) + "x" +
                                    std::to_string(image.height) + " image to '" + path + "'");
    }
    std::vector<std::uint8_t> rgb;
    rgb.reserve(image.pixels.size() * 3);
    for (std::uint32_t pixel : image.pixels) {
        // Red goes first and the casts keep the low eight bits: 0x00123456 becomes 0x12, 0x34,
        // 0x56. The unused top byte is lost.
        rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
        rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
        rgb.push_back(static_cast<std::uint8_t>(pixel));
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    // The 0 after the data is the row stride, which tells libpng that rows follow each other
    // without padding.
    if (!png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr)) {
        throw std::runtime_error("cannot write the PNG file '" + path + "': " + png.message);
    }
}

Image readPng(const std::string& path)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        throw std::runtime_error("cannot read the PNG file '" + path + "': " + png.message);
    }
    // Set after the header is read, because that step fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which computes the buffer size from it.
    png.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        throw std::runtime_error("cannot read the pixels of the PNG file '" + path + "': " + png.message);
    }
    Image image(static_cast<int>(png.width), static_cast<int>(png.height));
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = static_cast<std::uint32_t>(rgb[3 * i]) << 16 | static_cast<std::uint32_t>(rgb[3 * i + 1]) << 8 |
                          rgb[3 * i + 2];
    }
    return image;
}

} // namespace e2e
