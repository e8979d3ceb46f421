// A small bitmap font compiled into the program, for text that must show
// on a machine without any font file: the error box's. Printable ASCII in
// glyphs of 5 x 9 pixels (7 above the baseline, 2 below) on a cell of
// 6 x 10, scaled by whole pixels to come near the requested size; any other
// character is drawn as a box. Bold doubles every stroke one pixel to the
// right; italic is drawn upright.
#pragma once

#include "platform/text.h"

#include <vector>

namespace platform::text::builtin {

// Both throw std::invalid_argument for a height of 0 or of more than 10000
// pixels either way, as the FreeType text does.
TextMetrics Metrics(const FontRequest& font);
TextImage Render(const FontRequest& font, const std::vector<char32_t>& codePoints);

}  // namespace platform::text::builtin
