/*
 * Turns stored bitmaps and icon images into 32-bit pixels and checks an icon's directory by
 * decoding its images. The entry points check what is particular to their own layout, then share
 * DecodeDib, which tests the header, colour table and amount of pixel data before it reads a
 * pixel. DecodeIconImage hands it a copy with the height halved and gets back, through RowPlace,
 * where the colour rows lie, so that it can find the mask after them. Bad data leaves as
 * EInvalidGraphic, and no partly decoded picture is returned.
 */
#include "forms/bitmap_file.h"

#include "forms/exceptions.h"

#include <cstdint>
#include <functional>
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

// Little-endian, put together byte by byte, so neither the machine's byte order nor alignment
// matters. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended. Nothing is
// checked here: the caller must know that offset + 1 is inside the data.
std::uint32_t Read16(const std::string& bytes, std::size_t offset)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + 1])) << 8;
}

// The result is unsigned; a caller reading a signed field, such as a height, casts it to int32_t.
std::uint32_t Read32(const std::string& bytes, std::size_t offset)
{
    return Read16(bytes, offset) | Read16(bytes, offset + 2) << 16;
}

// Adds the prefix shared by the decoders' messages. CheckIconGroup throws without it, because its
// messages are worded to follow a subject.
[[noreturn]] void Fail(const std::string& what)
{
    throw EInvalidGraphic("Invalid bitmap: " + what);
}

// Stored bytes 10 20 30 FF (hex) become 0x00302010. The top byte is left zero, which
// DecodeIconImage relies on when it ORs alpha in.
std::uint32_t FromQuad(const std::string& bytes, std::size_t offset)
{
    // B, G, R, then a reserved or alpha byte that we drop.
    return Read32(bytes, offset) & 0x00FFFFFFu;
}

// Where a decoded DIB's pixel rows lie.
struct RowPlace {
    std::size_t first = 0;   // offset of the first stored row
    std::size_t stride = 0;  // bytes from one row to the next
    // Counts the last row's padding even where the data leaves it off, so this may lie past the
    // end of the bytes; compare before subtracting.
    std::size_t end = 0;     // offset just past the last row, padding and all
};

// Decodes the DIB whose info header starts at `headerOffset`. The pixel rows
// start where a file header says (`givenPixelOffset`), or, in a packed DIB,
// right after the colour table.
platform::Pixels DecodeDib(const std::string& bytes, std::size_t headerOffset,
                           std::optional<std::size_t> givenPixelOffset, RowPlace* rows = nullptr)
{
    // Both the read of the header size and the subtraction from bytes.size() further down depend
    // on this check.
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

    // The fields read here end at offset 36, inside the 40 bytes that the checks above have
    // established. The cast through int32_t recovers the sign.
    const std::int64_t width = static_cast<std::int32_t>(Read32(bytes, headerOffset + 4));
    const std::int64_t signedHeight = static_cast<std::int32_t>(Read32(bytes, headerOffset + 8));
    const std::uint32_t bitsPerPixel = Read16(bytes, headerOffset + 14);
    const std::uint32_t compression = Read32(bytes, headerOffset + 16);
    const std::uint32_t coloursUsed = Read32(bytes, headerOffset + 32);

    // A negative height means the rows are stored top row first.
    const bool topDown = signedHeight < 0;
    // Done in 64 bits, so even -2147483648 can be negated; the limit below then rejects it.
    const std::int64_t height = topDown ? -signedHeight : signedHeight;
    // Must come before the size arithmetic: it keeps the products small, and a height of at least
    // 1 keeps h - 1 from wrapping.
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension) {
        Fail("absurd size " + std::to_string(width) + " x " + std::to_string(signedHeight) +
             " (each side must be 1 to " + std::to_string(kMaxDimension) + ")");
    }
    if (compression != kCompressionRgb) {
        Fail("unsupported compression " + std::to_string(compression) + " (only uncompressed BI_RGB is supported)");
    }
    // The depths below 8 divide a byte evenly, so an index never straddles two bytes, which the
    // unpacking below depends on.
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) {
        Fail("unsupported bit depth " + std::to_string(bitsPerPixel) + " (1, 4, 8, 24 or 32 bits per pixel)");
    }

    // The colour table: for up to 8 bits per pixel the pixels index it; for
    // deeper pictures it is only an optional hint that we skip.
    std::size_t paletteSize = coloursUsed;
    if (bitsPerPixel <= 8) {
        const std::size_t fullSize = std::size_t{1} << bitsPerPixel;
        if (paletteSize == 0) {
            // Zero stands for a full table: 256 entries at 8 bits per pixel, 16 at 4.
            paletteSize = fullSize;
        } else if (paletteSize > fullSize) {
            Fail("colour table of " + std::to_string(coloursUsed) + " entries is too large for " +
                 std::to_string(bitsPerPixel) + " bits per pixel");
        }
    } else if (paletteSize > 256) {
        // The table of a deeper picture is skipped, but its size still moves the pixels, so it is
        // bounded too; that also keeps 4 * paletteSize from overflowing.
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
    // A given offset may leave a gap after the table but may not point into it.
    const std::size_t pixelOffset = givenPixelOffset.value_or(tableEnd);
    if (pixelOffset < tableEnd) {
        Fail("pixel data offset " + std::to_string(pixelOffset) + " lies inside the headers (which end at " +
             std::to_string(tableEnd) + ")");
    }

    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t rowBits = w * bitsPerPixel;
    // Rows are padded to whole 4-byte units. At 24 bits, 3 pixels take 72 bits: (72 + 31) / 32 * 4
    // = 12 bytes, 9 of them pixels. Two such rows need 12 + 9 = 21 bytes.
    const std::size_t stride = (rowBits + 31) / 32 * 4;
    // The last row's padding may be left off; its pixels may not.
    const std::size_t needed = stride * (h - 1) + (rowBits + 7) / 8;
    // The comparison guards the unsigned subtraction, which would wrap for an offset past the end.
    const std::size_t present = bytes.size() > pixelOffset ? bytes.size() - pixelOffset : 0;
    if (present < needed) {
        Fail("pixel data truncated: " + std::to_string(w) + " x " + std::to_string(h) + " at " +
             std::to_string(bitsPerPixel) + " bits per pixel needs " + std::to_string(needed) + " bytes, " +
             std::to_string(present) + " present");
    }

    if (rows) {
        rows->first = pixelOffset;
        rows->stride = stride;
        rows->end = pixelOffset + stride * h;
    }
    platform::Pixels pixels(static_cast<int>(width), static_cast<int>(height));
    for (std::size_t row = 0; row < h; ++row) {
        // Stored bottom-up, row 0 of a picture 3 rows high goes to y = 2.
        const std::size_t y = topDown ? row : h - 1 - row;
        const std::size_t rowStart = pixelOffset + row * stride;
        for (std::size_t x = 0; x < w; ++x) {
            std::uint32_t colour = 0;
            if (bitsPerPixel == 24) {
                // Read as three single bytes: Read32 would touch a fourth, which for the last
                // pixel may lie past the end of the data.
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
                // At 4 bits per pixel, x = 0 gives shift 4, the high half of the byte, and x = 1
                // gives shift 0, the low half. At 1 bit, x = 10 is in the second byte with shift
                // 5.
                const unsigned shift = 8 - bitsPerPixel - static_cast<unsigned>(bit % 8);
                const std::size_t index = (byte >> shift) & ((1u << bitsPerPixel) - 1);
                // Possible when the header gives a short table: with 10 entries at 4 bits per
                // pixel, an index of 12 fits the bits but not the table.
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
    // Covers the fixed offsets read from both headers, here and at the start of DecodeDib.
    if (bytes.size() < kFileHeaderSize + kInfoHeaderSize) {
        Fail("file too short (" + std::to_string(bytes.size()) + " bytes; a bitmap file has at least " +
             std::to_string(kFileHeaderSize + kInfoHeaderSize) + ")");
    }
    if (bytes[0] != 'B' || bytes[1] != 'M') {
        Fail("bad magic: a bitmap file starts with \"BM\"");
    }
    const std::uint32_t pixelOffset = Read32(bytes, 10);
    // An offset equal to the size passes here and fails in DecodeDib as truncated pixel data,
    // since a picture needs at least one byte.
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
    // With no offset given, the rows are taken to start directly after the colour table.
    return DecodeDib(bytes, 0, std::nullopt);
}

// An icon image keeps its colour rows as a DIB whose header gives twice the
// image's height, for the colours and the 1-bit mask that follows them.
platform::Pixels DecodeIconImage(const std::string& bytes)
{
    // Comes before the length check, so that a PNG gets its own message however short it is.
    // Comparing from position 0 is valid even for empty data.
    if (bytes.compare(0, 4, "\x89PNG") == 0) {
        Fail("a PNG icon image, which this program does not read");
    }
    if (bytes.size() < kInfoHeaderSize) {
        Fail("icon image too short (" + std::to_string(bytes.size()) + " bytes; the info header alone has " +
             std::to_string(kInfoHeaderSize) + ")");
    }
    const std::int64_t doubleHeight = static_cast<std::int32_t>(Read32(bytes, 8));
    // Refusing negative heights also means DecodeDib treats the rows as bottom-up, which the alpha
    // loop below assumes.
    if (doubleHeight <= 0 || doubleHeight % 2 != 0) {
        Fail("icon image height " + std::to_string(doubleHeight) +
             " is not twice the height of a picture (colours and mask)");
    }
    // With the doubled height DecodeDib would take the mask for further colour rows. The copy
    // changes just the height field, so offsets found in it hold for the original bytes too.
    std::string colourHalf = bytes;
    const std::uint32_t height = static_cast<std::uint32_t>(doubleHeight / 2);
    // Writes the height back in the order Read32 expects: 64 becomes 32, stored as 20 00 00 00
    // (hex).
    for (int i = 0; i < 4; ++i) {
        colourHalf[8 + i] = static_cast<char>((height >> (8 * i)) & 0xFF);
    }
    RowPlace rows;
    platform::Pixels pixels = DecodeDib(colourHalf, 0, std::nullopt, &rows);
    const std::size_t w = static_cast<std::size_t>(pixels.width);
    const std::size_t h = static_cast<std::size_t>(pixels.height);
    const std::size_t maskStride = (w + 31) / 32 * 4;
    const std::size_t maskPresent = bytes.size() > rows.end ? bytes.size() - rows.end : 0;
    // The mask's last row must have its padding, unlike the last colour row in DecodeDib. A 16 x
    // 16 image needs 4 * 16 = 64 bytes.
    if (maskPresent < maskStride * h) {
        Fail("icon mask truncated: " + std::to_string(w) + " x " + std::to_string(h) + " needs " +
             std::to_string(maskStride * h) + " bytes, " + std::to_string(maskPresent) + " present");
    }
    // At 32 bits per pixel the mask's bits do not affect the result, though the mask must still be
    // present.
    const bool ownAlpha = Read16(bytes, 14) == 32;
    for (std::size_t row = 0; row < h; ++row) {
        const int y = static_cast<int>(h - 1 - row);  // bottom row first
        const std::size_t maskRow = rows.end + row * maskStride;
        for (std::size_t x = 0; x < w; ++x) {
            // The leftmost pixel is the high bit: x = 10 tests 0x20 in the row's second byte.
            const bool leftOut = (static_cast<unsigned char>(bytes[maskRow + x / 8]) & (0x80 >> (x % 8))) != 0;
            std::uint32_t alpha = leftOut ? 0 : 0xFF;
            if (ownAlpha) {
                // Taken from the stored bytes again, because FromQuad dropped the fourth byte of
                // each pixel.
                alpha = static_cast<unsigned char>(bytes[rows.first + row * rows.stride + 4 * x + 3]);
            }
            pixels.at(static_cast<int>(x), y) |= alpha << 24;
        }
    }
    return pixels;
}

// Stops at the first thing wrong. The decoded pixels are thrown away; what counts is whether
// decoding throws. The pointer `image` returns must stay valid until that image has been decoded.
void CheckIconGroup(const std::string& group, const std::function<const std::string*(unsigned id)>& image)
{
    constexpr std::size_t kHeaderSize = 6;
    constexpr std::size_t kEntrySize = 14;
    if (group.size() < kHeaderSize) {
        throw EInvalidGraphic("its directory is too short (" + std::to_string(group.size()) +
                              " bytes; its header alone has " + std::to_string(kHeaderSize) + ")");
    }
    const std::uint32_t reserved = Read16(group, 0);
    const std::uint32_t type = Read16(group, 2);
    if (reserved != 0 || type != 1) {
        throw EInvalidGraphic("its directory is not an icon's (its header says " + std::to_string(reserved) + " and " +
                              std::to_string(type) + " where an icon's says 0 and 1)");
    }
    const std::size_t count = Read16(group, 4);
    if (count == 0) {
        throw EInvalidGraphic("its directory lists no images");
    }
    // The count comes from 16 bits, so the product is at most 65535 * 14 and cannot overflow; the
    // length check above keeps the subtraction from wrapping.
    if (count * kEntrySize > group.size() - kHeaderSize) {
        throw EInvalidGraphic("its directory lists " + std::to_string(count) + " images, whose entries need " +
                              std::to_string(kHeaderSize + count * kEntrySize) + " bytes, and has " +
                              std::to_string(group.size()));
    }
    for (std::size_t i = 0; i < count; ++i) {
        // The id is the last two bytes of an entry: for i = 1 it is at 6 + 14 + 12 = 32, and that
        // entry ends at 34.
        const unsigned id = Read16(group, kHeaderSize + kEntrySize * i + 12);
        const std::string* bytes = image(id);
        if (!bytes) {
            throw EInvalidGraphic("its directory lists the image #" + std::to_string(id) +
                                  ", which the executable does not carry");
        }
        // Rethrown to say which image failed; exceptions of other types pass through unchanged.
        try {
            DecodeIconImage(*bytes);
        } catch (const EInvalidGraphic& e) {
            throw EInvalidGraphic("its image #" + std::to_string(id) + ": " + e.Message);
        }
    }
}

}  // namespace forms
