#include "harness/png.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace e2e {

namespace {

const std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A stored deflate block holds at most 65535 bytes.
const std::size_t maxStoredBlock = 65535;

const std::array<std::uint32_t, 256>& crcTable()
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    return table;
}

void appendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

std::uint32_t readBigEndian32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

void appendChunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data)
{
    appendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
    std::size_t typeStart = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The chunk CRC covers the type and the data, not the length.
    appendBigEndian32(out, crc32(out.data() + typeStart, out.size() - typeStart));
}

// zlib stream of `raw` made of stored deflate blocks.
std::vector<std::uint8_t> storedZlib(const std::vector<std::uint8_t>& raw)
{
    std::vector<std::uint8_t> out;
    out.reserve(raw.size() + raw.size() / maxStoredBlock * 5 + 16);
    // CMF 0x78: deflate, 32K window. FLG 0x01 makes (CMF*256 + FLG) a multiple of 31.
    out.push_back(0x78);
    out.push_back(0x01);
    std::size_t offset = 0;
    do {
        std::size_t length = std::min(maxStoredBlock, raw.size() - offset);
        bool last = offset + length == raw.size();
        out.push_back(last ? 1 : 0); // BFINAL bit, BTYPE 00 (stored)
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(~length));
        out.push_back(static_cast<std::uint8_t>(~length >> 8));
        out.insert(out.end(), raw.begin() + offset, raw.begin() + offset + length);
        offset += length;
    } while (offset < raw.size());
    appendBigEndian32(out, adler32(raw.data(), raw.size()));
    return out;
}

std::vector<std::uint8_t> inflateStored(const std::vector<std::uint8_t>& zlib)
{
    if (zlib.size() < 6) {
        throw std::runtime_error("PNG image data is too short to be a zlib stream");
    }
    if ((zlib[0] & 0x0F) != 8 || ((zlib[0] << 8) | zlib[1]) % 31 != 0) {
        throw std::runtime_error("PNG image data does not start with a valid zlib header");
    }
    if (zlib[1] & 0x20) {
        throw std::runtime_error("PNG image data asks for a preset dictionary, which PNG forbids");
    }
    std::vector<std::uint8_t> raw;
    std::size_t pos = 2;
    bool last = false;
    while (!last) {
        if (pos + 5 > zlib.size()) {
            throw std::runtime_error("PNG image data ends inside a deflate block header");
        }
        std::uint8_t header = zlib[pos];
        last = header & 1;
        if (((header >> 1) & 3) != 0) {
            throw std::runtime_error("PNG image data uses compressed deflate blocks; only stored blocks are read");
        }
        std::size_t length = zlib[pos + 1] | (zlib[pos + 2] << 8);
        std::size_t inverse = zlib[pos + 3] | (zlib[pos + 4] << 8);
        if ((length ^ 0xFFFF) != inverse) {
            throw std::runtime_error("PNG stored block length and its complement disagree");
        }
        pos += 5;
        if (pos + length > zlib.size()) {
            throw std::runtime_error("PNG stored block runs past the end of the image data");
        }
        raw.insert(raw.end(), zlib.begin() + pos, zlib.begin() + pos + length);
        pos += length;
    }
    if (pos + 4 > zlib.size()) {
        throw std::runtime_error("PNG image data lacks the Adler-32 checksum");
    }
    if (readBigEndian32(zlib.data() + pos) != adler32(raw.data(), raw.size())) {
        throw std::runtime_error("PNG image data fails its Adler-32 checksum");
    }
    return raw;
}

} // namespace

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t previous)
{
    const auto& table = crcTable();
    std::uint32_t c = previous ^ 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(const std::uint8_t* data, std::size_t size, std::uint32_t previous)
{
    const std::uint32_t modulus = 65521;
    std::uint32_t a = previous & 0xFFFF;
    std::uint32_t b = previous >> 16;
    for (std::size_t i = 0; i < size; ++i) {
        a = (a + data[i]) % modulus;
        b = (b + a) % modulus;
    }
    return (b << 16) | a;
}

std::vector<std::uint8_t> encodePng(const Image& image)
{
    if (image.width <= 0 || image.height <= 0) {
        throw std::invalid_argument("cannot encode an empty " + std::to_string(image.width) + "x" +
                                    std::to_string(image.height) + " image as PNG");
    }
    if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) {
        throw std::invalid_argument("image holds " + std::to_string(image.pixels.size()) + " pixels but claims " +
                                    std::to_string(image.width) + "x" + std::to_string(image.height));
    }
    // Each scanline: filter type 0 (none), then R, G, B per pixel.
    std::vector<std::uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(image.height) * (1 + 3 * static_cast<std::size_t>(image.width)));
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < image.width; ++x) {
            std::uint32_t p = image.pixels[static_cast<std::size_t>(y) * image.width + x];
            raw.push_back(static_cast<std::uint8_t>(p >> 16));
            raw.push_back(static_cast<std::uint8_t>(p >> 8));
            raw.push_back(static_cast<std::uint8_t>(p));
        }
    }

    std::vector<std::uint8_t> header;
    appendBigEndian32(header, static_cast<std::uint32_t>(image.width));
    appendBigEndian32(header, static_cast<std::uint32_t>(image.height));
    header.push_back(8); // bit depth
    header.push_back(2); // colour type: RGB
    header.push_back(0); // compression: deflate
    header.push_back(0); // filter method 0
    header.push_back(0); // no interlace

    std::vector<std::uint8_t> png(pngSignature, pngSignature + 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", storedZlib(raw));
    appendChunk(png, "IEND", {});
    return png;
}

void writePng(const Image& image, const std::string& path)
{
    std::vector<std::uint8_t> png = encodePng(image);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("cannot open '" + path + "' to write a PNG");
    }
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out) {
        throw std::runtime_error("failed writing PNG to '" + path + "'");
    }
}

Image decodePng(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() < 8 || std::memcmp(bytes.data(), pngSignature, 8) != 0) {
        throw std::runtime_error("data does not start with the PNG signature");
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<std::uint8_t> zlib;
    bool sawHeader = false;
    bool sawEnd = false;
    std::size_t pos = 8;
    while (!sawEnd) {
        if (pos + 12 > bytes.size()) {
            throw std::runtime_error("PNG ends before its IEND chunk");
        }
        std::uint32_t length = readBigEndian32(bytes.data() + pos);
        if (length > bytes.size() - pos - 12) {
            throw std::runtime_error("PNG chunk length " + std::to_string(length) + " runs past the end of the file");
        }
        std::string type(reinterpret_cast<const char*>(bytes.data() + pos + 4), 4);
        const std::uint8_t* data = bytes.data() + pos + 8;
        if (readBigEndian32(data + length) != crc32(bytes.data() + pos + 4, length + 4)) {
            throw std::runtime_error("PNG chunk " + type + " fails its CRC");
        }
        if (type == "IHDR") {
            if (length != 13) {
                throw std::runtime_error("PNG IHDR chunk has length " + std::to_string(length) + ", not 13");
            }
            width = static_cast<int>(readBigEndian32(data));
            height = static_cast<int>(readBigEndian32(data + 4));
            int depth = data[8];
            int colourType = data[9];
            if (depth != 8 || (colourType != 2 && colourType != 6) || data[12] != 0) {
                throw std::runtime_error("PNG has bit depth " + std::to_string(depth) + ", colour type " +
                                         std::to_string(colourType) + ", interlace " + std::to_string(data[12]) +
                                         "; only 8-bit non-interlaced RGB/RGBA is read");
            }
            channels = colourType == 2 ? 3 : 4;
            sawHeader = true;
        } else if (type == "IDAT") {
            zlib.insert(zlib.end(), data, data + length);
        } else if (type == "IEND") {
            sawEnd = true;
        }
        pos += 12 + length;
    }
    if (!sawHeader) {
        throw std::runtime_error("PNG has no IHDR chunk");
    }
    std::vector<std::uint8_t> raw = inflateStored(zlib);
    std::size_t stride = 1 + static_cast<std::size_t>(width) * channels;
    if (raw.size() != stride * static_cast<std::size_t>(height)) {
        throw std::runtime_error("PNG image data holds " + std::to_string(raw.size()) + " bytes, expected " +
                                 std::to_string(stride * height));
    }
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* line = raw.data() + y * stride;
        if (line[0] != 0) {
            throw std::runtime_error("PNG row " + std::to_string(y) + " uses filter " + std::to_string(line[0]) +
                                     "; only unfiltered rows are read");
        }
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = line + 1 + x * channels;
            image.pixels[static_cast<std::size_t>(y) * width + x] =
                (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
        }
    }
    return image;
}

Image readPng(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open PNG '" + path + "'");
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        return decodePng(bytes);
    } catch (const std::exception& error) {
        throw std::runtime_error("'" + path + "': " + error.what());
    }
}

} // namespace e2e
