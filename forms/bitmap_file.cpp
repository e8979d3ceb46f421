#include "forms/bitmap_file.h"

#include "forms/exceptions.h"

#include <cstdint>
#include <optional>
#include <string>

namespace forms {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;  // the smallest header we read
constexpr std::uint32_t kCompressionRgb = 0;
// Far beyond any picture of ours, small enough that width * height * 4
// cannot overflow and that a corrupt header cannot ask for gigabytes.
constexpr std::int64_t kMaxDimension = 16384;

std::uint32_t Read16(const std::string& bytes, std::size_t offset)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + 1])) << 8;
}

std::uint32_t Read32(const std::string& bytes, std::size_t offset)
{
    return Read16(bytes, offset) | Read16(bytes, offset + 2) << 16;
}

[[noreturn]] void Fail(const std::string& what)
{
    throw EInvalidGraphic("Invalid bitmap: " + what);
}

std::uint32_t FromQuad(const std::string& bytes, std::size_t offset)
{
    // B, G, R, then a reserved or alpha byte that we drop.
    return Read32(bytes, offset) & 0x00FFFFFFu;
}

// Decodes the DIB whose info header starts at `headerOffset`. The pixel rows
// start where a file header says (`givenPixelOffset`), or, in a packed DIB,
// right after the colour table.
platform::Pixels DecodeDib(const std::string& bytes, std::size_t headerOffset,
                           std::optional<std::size_t> givenPixelOffset)
{
    if (bytes.size() < headerOffset + 4) {
        Fail("data too short for an info header (" + std::to_string(bytes.size()) + " bytes)");
    }
    const std::uint32_t headerSize = Read32(bytes, headerOffset);
    if (headerSize < kInfoHeaderSize) {
        Fail("unsupported info header of " + std::to_string(headerSize) + " bytes (at least 40 expected)");
    }
    // Offsets and sizes from a header are compared by what is left after
    // them, never summed: a sum could wrap around where size_t has 32 bits.
    if (headerSize > bytes.size() - headerOffset) {
        Fail("data too short for its " + std::to_string(headerSize) + "-byte info header (" +
             std::to_string(bytes.size()) + " bytes)");
    }

    const std::int64_t width = static_cast<std::int32_t>(Read32(bytes, headerOffset + 4));
    const std::int64_t signedHeight = static_cast<std::int32_t>(Read32(bytes, headerOffset + 8));
    const std::uint32_t bitsPerPixel = Read16(bytes, headerOffset + 14);
    const std::uint32_t compression = Read32(bytes, headerOffset + 16);
    const std::uint32_t coloursUsed = Read32(bytes, headerOffset + 32);

    // A negative height means the rows are stored top row first.
    const bool topDown = signedHeight < 0;
    const std::int64_t height = topDown ? -signedHeight : signedHeight;
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension) {
        Fail("absurd size " + std::to_string(width) + " x " + std::to_string(signedHeight) +
             " (each side must be 1 to " + std::to_string(kMaxDimension) + ")");
    }
    if (compression != kCompressionRgb) {
        Fail("unsupported compression " + std::to_string(compression) + " (only uncompressed BI_RGB is supported)");
    }
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) {
        Fail("unsupported bit depth " + std::to_string(bitsPerPixel) + " (1, 4, 8, 24 or 32 bits per pixel)");
    }

    // The colour table: for up to 8 bits per pixel the pixels index it; for
    // deeper pictures it is only an optional hint that we skip.
    std::size_t paletteSize = coloursUsed;
    if (bitsPerPixel <= 8) {
        const std::size_t fullSize = std::size_t{1} << bitsPerPixel;
        if (paletteSize == 0) {
            paletteSize = fullSize;
        } else if (paletteSize > fullSize) {
            Fail("colour table of " + std::to_string(coloursUsed) + " entries is too large for " +
                 std::to_string(bitsPerPixel) + " bits per pixel");
        }
    } else if (paletteSize > 256) {
        Fail("colour table of " + std::to_string(coloursUsed) + " entries is too large");
    }
    const std::size_t paletteOffset = headerOffset + headerSize;
    if (4 * paletteSize > bytes.size() - paletteOffset) {
        Fail("colour table truncated: " + std::to_string(paletteSize) + " entries need " +
             std::to_string(4 * paletteSize) + " bytes, " + std::to_string(bytes.size() - paletteOffset) +
             " present");
    }
    std::vector<std::uint32_t> palette;
    if (bitsPerPixel <= 8) {
        for (std::size_t i = 0; i < paletteSize; ++i) {
            palette.push_back(FromQuad(bytes, paletteOffset + 4 * i));
        }
    }

    const std::size_t tableEnd = paletteOffset + 4 * paletteSize;
    const std::size_t pixelOffset = givenPixelOffset.value_or(tableEnd);
    if (pixelOffset < tableEnd) {
        Fail("pixel data offset " + std::to_string(pixelOffset) + " lies inside the headers (which end at " +
             std::to_string(tableEnd) + ")");
    }

    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t rowBits = w * bitsPerPixel;
    const std::size_t stride = (rowBits + 31) / 32 * 4;
    // The last row's padding may be left off; its pixels may not.
    const std::size_t needed = stride * (h - 1) + (rowBits + 7) / 8;
    const std::size_t present = bytes.size() > pixelOffset ? bytes.size() - pixelOffset : 0;
    if (present < needed) {
        Fail("pixel data truncated: " + std::to_string(w) + " x " + std::to_string(h) + " at " +
             std::to_string(bitsPerPixel) + " bits per pixel needs " + std::to_string(needed) + " bytes, " +
             std::to_string(present) + " present");
    }

    platform::Pixels pixels(static_cast<int>(width), static_cast<int>(height));
    for (std::size_t row = 0; row < h; ++row) {
        const std::size_t y = topDown ? row : h - 1 - row;
        const std::size_t rowStart = pixelOffset + row * stride;
        for (std::size_t x = 0; x < w; ++x) {
            std::uint32_t colour = 0;
            if (bitsPerPixel == 24) {
                const std::size_t at = rowStart + 3 * x;
                colour = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
                         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
                         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16;
            } else if (bitsPerPixel == 32) {
                colour = FromQuad(bytes, rowStart + 4 * x);
            } else {
                // Packed indices, leftmost pixel in the high bits of a byte.
                const std::size_t bit = x * bitsPerPixel;
                const unsigned byte = static_cast<unsigned char>(bytes[rowStart + bit / 8]);
                const unsigned shift = 8 - bitsPerPixel - static_cast<unsigned>(bit % 8);
                const std::size_t index = (byte >> shift) & ((1u << bitsPerPixel) - 1);
                if (index >= palette.size()) {
                    Fail("palette index " + std::to_string(index) + " at pixel (" + std::to_string(x) + ", " +
                         std::to_string(y) + ") is out of range for a colour table of " +
                         std::to_string(palette.size()) + " entries");
                }
                colour = palette[index];
            }
            pixels.at(static_cast<int>(x), static_cast<int>(y)) = colour;
        }
    }
    return pixels;
}

}  // namespace

platform::Pixels DecodeBitmapFile(const std::string& bytes)
{
    if (bytes.size() < kFileHeaderSize + kInfoHeaderSize) {
        Fail("file too short (" + std::to_string(bytes.size()) + " bytes; a bitmap file has at least " +
             std::to_string(kFileHeaderSize + kInfoHeaderSize) + ")");
    }
    if (bytes[0] != 'B' || bytes[1] != 'M') {
        Fail("bad magic: a bitmap file starts with \"BM\"");
    }
    const std::uint32_t pixelOffset = Read32(bytes, 10);
    if (pixelOffset > bytes.size()) {
        Fail("pixel data offset " + std::to_string(pixelOffset) + " lies beyond the end of the file (" +
             std::to_string(bytes.size()) + " bytes)");
    }
    return DecodeDib(bytes, kFileHeaderSize, pixelOffset);
}

platform::Pixels DecodePackedDib(const std::string& bytes)
{
    if (bytes.size() < kInfoHeaderSize) {
        Fail("packed DIB too short (" + std::to_string(bytes.size()) + " bytes; the info header alone has " +
             std::to_string(kInfoHeaderSize) + ")");
    }
    return DecodeDib(bytes, 0, std::nullopt);
}

}  // namespace forms
