// Screenshots as PNG files, written and read with libpng.
#pragma once

#include "harness/image.h"

#include <string>

namespace e2e {

// Writes `image` as an 8-bit RGB PNG; throws naming the path if that fails.
void writePng(const Image& image, const std::string& path);

// Reads any PNG libpng can read, as RGB; throws naming the path if it cannot.
Image readPng(const std::string& path);

} // namespace e2e
