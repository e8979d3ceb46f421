// Text for the framework's controls: measuring and drawing one line
// without anti-aliasing, so that text in the see-through colour leaves no
// fringe. Not the window system's: Win32 draws with GDI, the Linux builds
// with FreeType.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct FontRequest {
    std::string name;
    // Below zero: the character height (em size) in pixels, as a negative
    // number. Above zero: the cell height, internal leading included.
    int height = -11;
    bool bold = false;
    bool italic = false;
    // Where no font file can be had (Linux: none installed, or fontconfig
    // broken), draw with the small bitmap font built into the program rather
    // than fail: for the error box, which must show whatever else is missing.
    bool builtInFallback = false;
};

struct TextMetrics {
    int height = 0;  // cell height: ascent + descent
    int ascent = 0;
};

// A line of text drawn without anti-aliasing: mask[y * width + x] is 1 where
// a glyph covers the pixel. width is the text's advance, height its cell.
struct TextImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> mask;
};

class TextRenderer {
public:
    virtual ~TextRenderer() = default;
    // Both throw std::runtime_error when no font can be had.
    virtual TextMetrics textMetrics(const FontRequest& font) = 0;
    virtual TextImage renderText(const FontRequest& font, const std::string& text) = 0;
};

// The renderer in use: the build's own unless a test installed another.
TextRenderer& textRenderer();
void installTextRenderer(TextRenderer* renderer);  // null restores the default
TextRenderer& defaultTextRenderer();

}  // namespace platform
