// Decoding of bitmap files (the bytes of a .bmp file: file header, info
// header, palette, pixels) into 32-bit pixels.
#pragma once

#include "platform/platform.h"

#include <string>

namespace forms {

// Uncompressed 1, 4, 8, 24 and 32 bits per pixel, bottom-up or top-down.
// Throws EInvalidGraphic, naming what is wrong, for anything else.
platform::Pixels DecodeBitmapFile(const std::string& bytes);

// The same, for a packed DIB (info header, palette, pixels, no file header),
// which is how BITMAP resources are stored inside an executable.
platform::Pixels DecodePackedDib(const std::string& bytes);

}  // namespace forms
