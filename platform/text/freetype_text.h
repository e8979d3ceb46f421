// Measuring and drawing one line of text without anti-aliasing, for the
// Linux builds: fontconfig picks the font file, FreeType rasterises it in
// monochrome. FreetypeText is the Linux builds' text renderer.
#pragma once

#include "platform/text.h"

#include <fontconfig/fontconfig.h>

#include <string>

struct FT_FaceRec_;
struct FT_StreamRec_;

namespace platform::text {

// Both throw std::runtime_error naming the family when no font file can be
// found or opened, unless the request has builtInFallback: then the built-in
// bitmap font draws it. Both throw std::invalid_argument for a height of 0
// or of more than 10000 pixels either way. Unknown family names fall back to
// whatever font fontconfig considers closest. Safe to call from several
// threads.
TextMetrics Metrics(const FontRequest& font);
// `text` is UTF-8; a string that is not valid UTF-8 is read as Latin-1.
TextImage Render(const FontRequest& font, const std::string& text);

// The built-in bitmap font on its own (builtin_font.h), as Metrics and
// Render draw with it when no font file can be had.
TextMetrics BuiltInMetrics(const FontRequest& font);
TextImage BuiltInRender(const FontRequest& font, const std::string& text);

class FreetypeText final : public TextRenderer {
public:
    TextMetrics textMetrics(const FontRequest& font) override { return Metrics(font); }
    TextImage renderText(const FontRequest& font, const std::string& text) override { return Render(font, text); }
};

// Starts loading fontconfig's configuration, which takes milliseconds, on a
// thread of its own, so that a program can do other work meanwhile; the
// first Metrics or Render waits for it. Calling it is never required.
void StartLoadingFonts();

// Lets fontconfig's configuration and font caches go, once files were
// looked up for the fonts in use: a program calls it when it has started.
// A font not drawn before loads them again (milliseconds); the faces
// already open stay. Returns whether there was anything to let go.
bool ReleaseFontLookup();

// The pieces below are what Metrics and Render are made of. They are public
// so that the lookup and the rasteriser can be exercised on their own, e.g.
// against a fontconfig configuration that holds no fonts.

struct FontFile {
    std::string path;
    int index = 0;  // face within a collection file
    // The file lacks the requested style, so it is faked when drawing.
    bool synthesizeBold = false;
    bool synthesizeItalic = false;
};

// Asks `config` (null: the process's default configuration) for the file
// closest to the request's family, weight and slant.
FontFile FindFontFile(FcConfig* config, const FontRequest& font);

// One font file opened at one size. Not safe to use from several threads at
// once; Metrics and Render serialise their use of the shared instances.
class FontFace {
public:
    // `font` supplies the size; its name is only used in error messages.
    FontFace(const FontFile& file, const FontRequest& font);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    TextMetrics metrics() const { return metrics_; }
    TextImage render(const std::string& text);

private:
    FT_FaceRec_* face_ = nullptr;
    FT_StreamRec_* stream_ = nullptr;  // the file, read as FreeType asks
    FontFile file_;
    std::string family_;
    TextMetrics metrics_;
    int emPixels_ = 0;
};

}  // namespace platform::text
