#include "platform/text/freetype_text.h"

#include "platform/text/builtin_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

#include <malloc.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace platform::text {

namespace {

std::string Quoted(const std::string& family)
{
    return "'" + family + "'";
}

// PEEKABOO_DEBUG=1: say which font stands for each request.
bool Debugging()
{
    const char* debug = std::getenv("PEEKABOO_DEBUG");
    return debug && std::string(debug) == "1";
}

std::string FreeTypeErrorText(FT_Error error)
{
    std::string text = "FreeType error " + std::to_string(error);
    // Only present when FreeType was built with its error strings.
    if (const char* name = FT_Error_String(error)) {
        text += " (" + std::string(name) + ")";
    }
    return text;
}

// FreeType library handles are not thread-safe for opening and closing
// faces, so every FT_New_Face / FT_Done_Face on the shared one holds this.
std::mutex& LibraryMutex()
{
    static std::mutex mutex;
    return mutex;
}

FT_Library CreateLibrary()
{
    FT_Library library = nullptr;
    FT_Error error = FT_Init_FreeType(&library);
    if (error) {
        throw std::runtime_error("cannot start FreeType: " + FreeTypeErrorText(error));
    }
    return library;
}

// One per process and never closed: faces cached in statics may still be
// released during exit, and they need the library alive.
FT_Library SharedLibrary()
{
    static FT_Library library = CreateLibrary();
    return library;
}

// Synthetic bold widens strokes by about a 24th of the em, as FreeType's own
// emboldening does, but never by less than a pixel: without anti-aliasing a
// fraction of a pixel usually vanishes and bold would look regular.
FT_Pos EmboldenStrength(int emPixels)
{
    FT_Pos strength = (static_cast<FT_Pos>(emPixels) * 64 / 24 + 32) & ~static_cast<FT_Pos>(63);
    return std::max<FT_Pos>(strength, 64);
}

// Far beyond any text a window shows; larger requests are mistakes, and the
// images they would produce could not be allocated.
constexpr int kLargestHeight = 10000;

std::string CodePointText(char32_t codePoint)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(codePoint));
    return text;
}

int RoundToInt(double value)
{
    return static_cast<int>(std::lround(value));
}

bool IsContinuationByte(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Strict UTF-8 (no overlong forms, no surrogates); false on any flaw.
bool DecodeUtf8(const std::string& text, std::vector<char32_t>& codePoints)
{
    codePoints.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t codePoint = 0;
        char32_t smallest = 0;
        if (lead < 0x80) {
            length = 1;
            codePoint = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1F;
            smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0F;
            smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07;
            smallest = 0x10000;
        } else {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (int k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if (!IsContinuationByte(next)) {
                return false;
            }
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            return false;
        }
        codePoints.push_back(codePoint);
        i += length;
    }
    return true;
}

std::vector<char32_t> DecodeText(const std::string& text)
{
    std::vector<char32_t> codePoints;
    if (DecodeUtf8(text, codePoints)) {
        return codePoints;
    }
    // Latin-1 maps every byte to the code point of the same value.
    codePoints.clear();
    for (char byte : text) {
        codePoints.push_back(static_cast<unsigned char>(byte));
    }
    return codePoints;
}

// One glyph's coverage, already thresholded, placed relative to the pen.
struct GlyphInk {
    int left = 0;  // from the pen position
    int top = 0;   // rows above the baseline
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> bits;  // width * rows, 0 or 1
};

GlyphInk CopyInk(const FT_Bitmap& bitmap, int left, int top)
{
    GlyphInk ink;
    ink.left = left;
    ink.top = top;
    ink.width = static_cast<int>(bitmap.width);
    ink.rows = static_cast<int>(bitmap.rows);
    ink.bits.assign(static_cast<std::size_t>(ink.width) * ink.rows, 0);
    int stride = std::abs(bitmap.pitch);
    for (int y = 0; y < ink.rows; ++y) {
        // A negative pitch means the bottom row comes first in memory.
        int memoryRow = bitmap.pitch >= 0 ? y : ink.rows - 1 - y;
        const unsigned char* row = bitmap.buffer + static_cast<std::size_t>(memoryRow) * stride;
        for (int x = 0; x < ink.width; ++x) {
            bool set = false;
            switch (bitmap.pixel_mode) {
            case FT_PIXEL_MODE_MONO:
                set = (row[x / 8] & (0x80 >> (x % 8))) != 0;
                break;
            case FT_PIXEL_MODE_GRAY:
                set = row[x] >= 128;
                break;
            case FT_PIXEL_MODE_BGRA:
                set = row[x * 4 + 3] >= 128;
                break;
            default:
                throw std::runtime_error("unsupported glyph bitmap format " + std::to_string(bitmap.pixel_mode));
            }
            ink.bits[static_cast<std::size_t>(y) * ink.width + x] = set ? 1 : 0;
        }
    }
    return ink;
}

// A font file read with pread as FreeType asks for its parts. FreeType's own
// stream maps the whole file, and the system maps the pages around each one
// it touches: most of a font file the program then holds, though a face
// reads a few tables and the glyphs drawn.
unsigned long ReadFontFile(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count)
{
    if (count == 0)
        return offset <= stream->size ? 0 : 1;  // a seek: 0 when it can be done
    const int file = static_cast<int>(stream->descriptor.value);
    unsigned long done = 0;
    while (done < count) {
        const ssize_t read = pread(file, buffer + done, count - done, static_cast<off_t>(offset + done));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;  // FreeType reports a short read as an error of its own
        done += static_cast<unsigned long>(read);
    }
    return done;
}

void CloseFontFile(FT_Stream stream)
{
    close(static_cast<int>(stream->descriptor.value));
}

}  // namespace

FontFile FindFontFile(FcConfig* config, const FontRequest& font)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) {
        throw std::runtime_error("out of memory looking up font " + Quoted(font.name));
    }
    // The family goes in as a plain string rather than through FcNameParse,
    // which would read '-' and ':' in a family name as size and options.
    if (!font.name.empty()) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(font.name.c_str()));
    }
    FcPatternAddInteger(pattern, FC_WEIGHT, font.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);

    FcChar8* path = nullptr;
    if (!match || FcPatternGetString(match, FC_FILE, 0, &path) != FcResultMatch || !path || !*path) {
        if (match) {
            FcPatternDestroy(match);
        }
        throw std::runtime_error("no font found for " + Quoted(font.name));
    }

    FontFile file;
    file.path = reinterpret_cast<const char*>(path);
    int index = 0;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) {
        file.index = index;
    }
    int weight = FC_WEIGHT_REGULAR;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    FcPatternDestroy(match);

    file.synthesizeBold = font.bold && weight < FC_WEIGHT_DEMIBOLD;
    file.synthesizeItalic = font.italic && slant == FC_SLANT_ROMAN;
    return file;
}

FontFace::FontFace(const FontFile& file, const FontRequest& font)
    : file_(file), family_(font.name)
{
    if (font.height == 0) {
        throw std::invalid_argument("font height 0 for " + Quoted(font.name) +
                                    " is neither a character height (< 0) nor a cell height (> 0)");
    }
    if (font.height < -kLargestHeight || font.height > kLargestHeight) {
        throw std::invalid_argument("font height " + std::to_string(font.height) + " for " + Quoted(font.name) +
                                    " is beyond " + std::to_string(kLargestHeight) + " pixels");
    }
    const int descriptor = open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0) {
        const std::string reason = std::strerror(errno);
        if (descriptor >= 0)
            close(descriptor);
        throw std::runtime_error("no font found for " + Quoted(font.name) + ": cannot open '" + file.path +
                                 "': " + reason);
    }
    stream_ = new FT_StreamRec{};
    stream_->size = static_cast<unsigned long>(status.st_size);
    stream_->descriptor.value = descriptor;
    stream_->read = ReadFontFile;
    stream_->close = CloseFontFile;  // by FreeType, with the face or when it cannot open one
    {
        std::lock_guard<std::mutex> lock(LibraryMutex());
        FT_Open_Args from{};
        from.flags = FT_OPEN_STREAM;
        from.stream = stream_;
        FT_Error error = FT_Open_Face(SharedLibrary(), &from, file.index, &face_);
        if (error) {
            face_ = nullptr;
            delete stream_;
            stream_ = nullptr;
            throw std::runtime_error("no font found for " + Quoted(font.name) + ": cannot open '" + file.path +
                                     "': " + FreeTypeErrorText(error));
        }
    }

    try {
        if (FT_IS_SCALABLE(face_)) {
            double designAscent = static_cast<double>(face_->ascender);
            double designDescent = -static_cast<double>(face_->descender);
            double designCell = designAscent + designDescent;
            bool cellRequest = font.height > 0;
            if (cellRequest && designCell > 0) {
                // The cell is exactly what was asked for; the glyphs get the
                // whole-pixel em size that comes closest to filling it.
                emPixels_ = std::max(1, RoundToInt(font.height * face_->units_per_EM / designCell));
            } else {
                emPixels_ = std::abs(font.height);
            }
            FT_Error error = FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(emPixels_));
            if (error) {
                throw std::runtime_error("cannot size font " + Quoted(font.name) + " to " +
                                         std::to_string(emPixels_) + " pixels: " + FreeTypeErrorText(error));
            }
            if (cellRequest && designCell > 0) {
                metrics_.height = font.height;
                metrics_.ascent = RoundToInt(font.height * designAscent / designCell);
            } else {
                // Ascent and descent are rounded on their own rather than
                // outwards, as hinted TrueType expects; outward rounding
                // would add a row most glyphs never reach.
                FT_Fixed scale = face_->size->metrics.y_scale;
                int ascent = RoundToInt(static_cast<double>(FT_MulFix(face_->ascender, scale)) / 64.0);
                int descent = RoundToInt(-static_cast<double>(FT_MulFix(face_->descender, scale)) / 64.0);
                metrics_.ascent = ascent;
                metrics_.height = ascent + descent;
            }
        } else {
            // A bitmap-only font comes in fixed sizes: take the strike closest
            // to the request.
            if (face_->num_fixed_sizes <= 0) {
                throw std::runtime_error("font file '" + file.path + "' for " + Quoted(font.name) +
                                         " has neither outlines nor bitmaps");
            }
            int wanted = std::abs(font.height);
            int best = 0;
            for (int i = 1; i < face_->num_fixed_sizes; ++i) {
                if (std::abs(face_->available_sizes[i].height - wanted) <
                    std::abs(face_->available_sizes[best].height - wanted)) {
                    best = i;
                }
            }
            FT_Error error = FT_Select_Size(face_, best);
            if (error) {
                throw std::runtime_error("cannot size font " + Quoted(font.name) + ": " + FreeTypeErrorText(error));
            }
            emPixels_ = face_->size->metrics.y_ppem;
            metrics_.ascent = static_cast<int>((face_->size->metrics.ascender + 32) >> 6);
            metrics_.height = metrics_.ascent + static_cast<int>((-face_->size->metrics.descender + 32) >> 6);
            file_.synthesizeItalic = false;  // slanting needs outlines
            file_.synthesizeBold = false;
        }
        if (metrics_.height <= 0) {
            throw std::runtime_error("font " + Quoted(font.name) + " from '" + file.path + "' has no height");
        }
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(LibraryMutex());
            FT_Done_Face(face_);
        }
        delete stream_;
        throw;
    }
}

FontFace::~FontFace()
{
    {
        std::lock_guard<std::mutex> lock(LibraryMutex());
        FT_Done_Face(face_);
    }
    delete stream_;  // FreeType closed the file, and leaves the record to its owner
}

TextImage FontFace::render(const std::string& text)
{
    // Outlines are loaded unrendered so that synthetic bold and italic can
    // be applied before rasterising; bitmap-only fonts have no outlines.
    FT_Int32 loadFlags = FT_LOAD_TARGET_MONO;
    if (FT_IS_SCALABLE(face_)) {
        loadFlags |= FT_LOAD_NO_BITMAP;
    }
    FT_Pos boldStrength = file_.synthesizeBold ? EmboldenStrength(emPixels_) : 0;

    std::vector<GlyphInk> glyphs;
    std::vector<int> penPositions;
    int pen = 0;
    int right = 0;
    for (char32_t codePoint : DecodeText(text)) {
        FT_UInt glyphIndex = FT_Get_Char_Index(face_, codePoint);  // 0: the font's "missing" box
        FT_Error error = FT_Load_Glyph(face_, glyphIndex, loadFlags);
        FT_GlyphSlot slot = face_->glyph;
        if (!error && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            if (file_.synthesizeItalic) {
                FT_GlyphSlot_Oblique(slot);
            }
            if (boldStrength > 0) {
                error = FT_Outline_EmboldenXY(&slot->outline, boldStrength, boldStrength);
                slot->advance.x += boldStrength;
            }
        }
        if (!error && slot->format != FT_GLYPH_FORMAT_BITMAP) {
            error = FT_Render_Glyph(slot, FT_RENDER_MODE_MONO);
        }
        if (error) {
            throw std::runtime_error("cannot draw character " + CodePointText(codePoint) +
                                     " in font " + Quoted(family_) + ": " + FreeTypeErrorText(error));
        }
        glyphs.push_back(CopyInk(slot->bitmap, slot->bitmap_left, slot->bitmap_top));
        penPositions.push_back(pen);
        right = std::max(right, pen + slot->bitmap_left + static_cast<int>(slot->bitmap.width));
        // Hinted advances are whole pixels already; rounding guards the rest.
        pen += static_cast<int>((slot->advance.x + 32) >> 6);
    }

    TextImage image;
    image.width = std::max(pen, right);
    image.height = metrics_.height;
    image.mask.assign(static_cast<std::size_t>(image.width) * image.height, 0);
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
        const GlyphInk& ink = glyphs[g];
        int originX = penPositions[g] + ink.left;
        int originY = metrics_.ascent - ink.top;
        for (int y = 0; y < ink.rows; ++y) {
            int imageY = originY + y;
            if (imageY < 0 || imageY >= image.height) {
                continue;  // ink above or below the cell is clipped
            }
            for (int x = 0; x < ink.width; ++x) {
                int imageX = originX + x;
                if (imageX < 0 || imageX >= image.width) {
                    continue;
                }
                if (ink.bits[static_cast<std::size_t>(y) * ink.width + x]) {
                    image.mask[static_cast<std::size_t>(imageY) * image.width + imageX] = 1;
                }
            }
        }
    }
    return image;
}

namespace {

using FaceKey = std::tuple<std::string, bool, bool, int>;

std::mutex& CacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

// FcInit, run once, on a thread of its own.
std::shared_future<bool>& FontconfigLoaded()
{
    static std::shared_future<bool> loaded = std::async(std::launch::async, [] { return FcInit() == FcTrue; }).share();
    return loaded;
}

// Under CacheMutex: fontconfig was let go (ReleaseFontLookup), and whether
// a font file was looked up since it was loaded.
bool fontconfigReleased = false;
bool fontLookedUp = false;

// Callers hold CacheMutex.
void InitialiseFontconfig()
{
    if (fontconfigReleased) {
        if (FcInit() != FcTrue)
            throw std::runtime_error("fontconfig could not load its configuration");
        fontconfigReleased = false;
        return;
    }
    // FreeType starts while fontconfig may still be loading: a face is
    // opened as soon as the file is found.
    SharedLibrary();
    if (!FontconfigLoaded().get()) {
        throw std::runtime_error("fontconfig could not load its configuration");
    }
}

// Callers hold CacheMutex for as long as they use the face.
FontFace& CachedFace(const FontRequest& font)
{
    // Deliberately never destroyed, like the library the faces belong to.
    static auto* faces = new std::map<FaceKey, std::unique_ptr<FontFace>>();
    FaceKey key(font.name, font.bold, font.italic, font.height);
    auto found = faces->find(key);
    if (found != faces->end()) {
        return *found->second;
    }
    InitialiseFontconfig();
    fontLookedUp = true;
    const FontFile file = FindFontFile(nullptr, font);
    // Which file stands for a family is fontconfig's choice; say which.
    if (Debugging()) {
        std::fprintf(stderr, "peekaboo: font %s%s%s at %d px: %s%s%s\n", Quoted(font.name).c_str(),
                     font.bold ? " bold" : "", font.italic ? " italic" : "", font.height, file.path.c_str(),
                     file.synthesizeBold ? " (bold made up)" : "", file.synthesizeItalic ? " (italic made up)" : "");
    }
    auto face = std::make_unique<FontFace>(file, font);
    FontFace& result = *face;
    faces->emplace(std::move(key), std::move(face));
    return result;
}

}  // namespace

void StartLoadingFonts()
{
    FontconfigLoaded();
}

bool ReleaseFontLookup()
{
    std::lock_guard<std::mutex> lock(CacheMutex());
    if (fontconfigReleased || !fontLookedUp)
        return false;
    FcFini();
    fontconfigReleased = true;
    fontLookedUp = false;
    // What it freed lies amid the heap (and the loading thread's): give it back.
    malloc_trim(0);
    return true;
}

namespace {

// Whether the built-in font stands in for this request for the first time,
// so that the debug output says so once, as it names a file once.
bool FirstFallbackFor(const FontRequest& font)
{
    std::lock_guard<std::mutex> lock(CacheMutex());
    static auto* reported = new std::set<FaceKey>();
    return reported->insert(FaceKey(font.name, font.bold, font.italic, font.height)).second;
}

// Runs `draw` with the request's font file, or, when none can be had and
// the request allows it, `drawBuiltIn`.
template <class Draw, class DrawBuiltIn>
auto WithFallback(const FontRequest& font, Draw draw, DrawBuiltIn drawBuiltIn) -> decltype(draw())
{
    try {
        std::lock_guard<std::mutex> lock(CacheMutex());
        return draw();
    } catch (const std::runtime_error& failure) {
        if (!font.builtInFallback) {
            throw;
        }
        if (Debugging() && FirstFallbackFor(font)) {
            std::fprintf(stderr, "peekaboo: font %s%s at %d px: %s; the built-in bitmap font stands in\n",
                         Quoted(font.name).c_str(), font.bold ? " bold" : "", font.height, failure.what());
        }
    }
    return drawBuiltIn();
}

}  // namespace

TextMetrics Metrics(const FontRequest& font)
{
    return WithFallback(font, [&] { return CachedFace(font).metrics(); }, [&] { return BuiltInMetrics(font); });
}

TextImage Render(const FontRequest& font, const std::string& text)
{
    return WithFallback(font, [&] { return CachedFace(font).render(text); }, [&] { return BuiltInRender(font, text); });
}

TextMetrics BuiltInMetrics(const FontRequest& font)
{
    return builtin::Metrics(font);
}

TextImage BuiltInRender(const FontRequest& font, const std::string& text)
{
    return builtin::Render(font, DecodeText(text));
}

}  // namespace platform::text
