// peekaboo_iconpng <in.ico> <size> <out.png>
//
// The program's icon as the desktop's icon themes want it: the <size> x
// <size> image of the .ico file the program carries as MAINICON, written as
// an 8-bit RGBA PNG, the pixels its mask leaves out fully transparent.
#include "tools/restable/icon_file.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WritePng(const IconPicture& picture, const std::string& path)
{
    std::vector<png_byte> rows(static_cast<std::size_t>(picture.width) * picture.height * 4);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const std::uint32_t argb = picture.pixels[i];
        rows[4 * i + 0] = static_cast<png_byte>(argb >> 16);
        rows[4 * i + 1] = static_cast<png_byte>(argb >> 8);
        rows[4 * i + 2] = static_cast<png_byte>(argb);
        rows[4 * i + 3] = static_cast<png_byte>(argb >> 24);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rows.data(), 0, nullptr)) {
        const std::string why = image.message;
        png_image_free(&image);
        throw std::runtime_error("cannot write " + path + ": " + why);
    }
}

int ParseSize(const std::string& text)
{
    std::size_t used = 0;
    int size = 0;
    try {
        size = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || size < 1 || size > 256)
        throw std::runtime_error("the size must be a number of pixels from 1 to 256, not \"" + text + "\"");
    return size;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: peekaboo_iconpng <in.ico> <size> <out.png>\n";
        return 2;
    }
    const std::string in = argv[1];
    const std::string out = argv[3];
    try {
        const int size = ParseSize(argv[2]);
        IconPicture picture;
        try {
            picture = DecodeIcon(ReadFile(in));
        } catch (const std::exception& error) {
            throw std::runtime_error(in + ": " + error.what());
        }
        // DecodeIcon takes the 32 x 32 image, else the largest: anything
        // else would be scaled by whoever shows it, so it is an error.
        if (picture.width != size || picture.height != size) {
            throw std::runtime_error(in + " has no " + std::to_string(size) + " x " + std::to_string(size) +
                                     " image (the one it has is " + std::to_string(picture.width) + " x " +
                                     std::to_string(picture.height) + ")");
        }
        WritePng(picture, out);
    } catch (const std::exception& error) {
        std::cerr << "peekaboo_iconpng: " << error.what() << "\n";
        std::remove(out.c_str());
        return 1;
    }
    return 0;
}
