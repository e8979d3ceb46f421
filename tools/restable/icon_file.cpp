/*
 * Walks an .ico file's directory to choose one image by its width byte, then cuts out that image's
 * bytes for forms::DecodeIconImage and copies the result into an IconPicture. Multi-byte fields go
 * through bounds-checked little-endian readers, so a truncated header throws.
 */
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
        // The width is one byte, so 0 stands for 256.
        const int size = file.at(entry) ? static_cast<unsigned char>(file.at(entry)) : 256;
        // Widths 16, 48, 32, 256 end at 32: it replaces the larger 48, and then nothing replaces
        // it. Equal widths keep the earlier entry.
        if (chosenSize != 32 && (size == 32 || size > chosenSize)) {
            chosen = entry;
            chosenSize = size;
        }
    }
    const std::size_t image = Le32(file, chosen + 12);
    const std::size_t imageSize = Le32(file, chosen + 8);
    // Subtracting, once the offset is known to be within the file, avoids a sum that could wrap
    // where size_t has 32 bits.
    if (image > file.size() || imageSize > file.size() - image)
        throw std::runtime_error("an icon image runs past the end of the file");
    const platform::Pixels pixels = forms::DecodeIconImage(file.substr(image, imageSize));
    IconPicture picture;
    picture.width = pixels.width;
    picture.height = pixels.height;
    picture.pixels = pixels.data;
    return picture;
}
