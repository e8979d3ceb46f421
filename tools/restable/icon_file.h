// Decoding of an .ico file's image, shared by the resource table tool and
// the tests that compare what a panel shows with the application's icon.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct IconPicture {
    int width = 0;
    int height = 0;
    // 0xAARRGGBB, top row first; alpha 0 where the icon's mask leaves the
    // pixel out.
    std::vector<std::uint32_t> pixels;
};

// The 32 x 32 image of the icon file's bytes (else its largest). Throws
// std::runtime_error, saying what is wrong, for what it cannot decode.
IconPicture DecodeIcon(const std::string& file);
