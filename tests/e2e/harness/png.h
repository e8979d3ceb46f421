// A small PNG writer (and a reader for the files it writes), so failing tests
// can leave screenshots behind without pulling in an image library.
#pragma once

#include "harness/image.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

// 8-bit RGB PNG of `image`; the zlib stream uses stored (uncompressed) blocks.
std::vector<std::uint8_t> encodePng(const Image& image);

// Writes encodePng(image) to `path`; throws naming the path if that fails.
void writePng(const Image& image, const std::string& path);

// Reads back 8-bit RGB or RGBA PNGs whose zlib stream holds only stored
// blocks (what encodePng makes). Anything else throws, saying what it found.
Image decodePng(const std::vector<std::uint8_t>& bytes);
Image readPng(const std::string& path);

// The checksums PNG needs: CRC-32 (ISO 3309) of chunks, Adler-32 of zlib data.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t previous = 0);
std::uint32_t adler32(const std::uint8_t* data, std::size_t size, std::uint32_t previous = 1);

} // namespace e2e
