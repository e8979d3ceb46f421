// Decoding of bitmap files (the bytes of a .bmp file: file header, info
// header, palette, pixels) into 32-bit pixels.
#pragma once

#include "platform/platform.h"

#include <functional>
#include <string>

namespace forms {

// Uncompressed 1, 4, 8, 24 and 32 bits per pixel, bottom-up or top-down.
// Throws EInvalidGraphic, naming what is wrong, for anything else.
platform::Pixels DecodeBitmapFile(const std::string& bytes);

// The same, for a packed DIB (info header, palette, pixels, no file header),
// which is how BITMAP resources are stored inside an executable.
platform::Pixels DecodePackedDib(const std::string& bytes);

// An icon image, as an .ico file or an icon image resource stores it: a
// packed DIB whose header gives twice the image's height, its colour rows
// and then its 1-bit mask (1: the pixel is left out). 0xAARRGGBB: alpha 0
// where the mask leaves a pixel out, else 0xFF, or, at 32 bits per pixel,
// the image's own. Throws EInvalidGraphic naming what is wrong.
platform::Pixels DecodeIconImage(const std::string& bytes);

// Checks an icon resource: its directory (the images' sizes and the ids of
// the icon images holding them) and each image it lists, which `image`
// finds by id (null for none). Throws EInvalidGraphic saying what is wrong
// with it ("its directory lists no images").
void CheckIconGroup(const std::string& group, const std::function<const std::string*(unsigned id)>& image);

}  // namespace forms
