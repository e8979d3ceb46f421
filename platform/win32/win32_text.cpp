// Text by GDI: a font's metrics, and a string drawn into a mask of the
// pixels its characters cover (no anti-aliasing, so every pixel is on or
// off).

#include "platform/win32/win32_backend.h"

#include <algorithm>
#include <string>

namespace platform {
namespace win32 {

namespace {

// A GDI font that is deleted when it goes out of scope.
class Font {
public:
    // Throws rather than leave a half-made font, so a constructed Font holds a handle that GDI
    // gave it.
    explicit Font(const FontRequest& request)
    {
        if (request.name.empty()) {
            throw std::runtime_error("font request without a face name");
        }
        // LF_FACESIZE is 32 and counts the terminating null: a name of 31 characters passes, one
        // of 32 is refused here.
        if (request.name.size() >= LF_FACESIZE) {
            throw std::runtime_error("font face name \"" + request.name + "\" is longer than " +
                                     std::to_string(LF_FACESIZE - 1) + " characters");
        }
        // The height goes to GDI with its sign: positive asks for a cell height, negative for a
        // character height. A face that is not installed does not fail here, as GDI picks the
        // nearest font it has.
        font_ = CreateFontA(request.height, 0, 0, 0, request.bold ? FW_BOLD : FW_NORMAL, request.italic ? TRUE : FALSE,
                            FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                            NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, request.name.c_str());
        if (!font_) {
            throw std::runtime_error(lastErrorText("creating the font \"" + request.name + "\" of height " +
                                                   std::to_string(request.height)));
        }
    }
    ~Font() { DeleteObject(font_); }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    HFONT handle() const { return font_; }

private:
    HFONT font_ = nullptr;
};

}  // namespace

TextMetrics GdiText::textMetrics(const FontRequest& request)
{
    // The font is declared before the DC, so the DC is destroyed first and the font is deleted
    // after it.
    Font font(request);
    MemoryDc dc(font.handle());
    TEXTMETRICA metrics{};
    if (!GetTextMetricsA(dc.dc(), &metrics)) {
        throw std::runtime_error(lastErrorText("GetTextMetricsA of the font \"" + request.name + "\""));
    }
    return {metrics.tmHeight, metrics.tmAscent};
}

TextImage GdiText::renderText(const FontRequest& request, const std::string& text)
{
    Font font(request);
    SIZE extent{};
    {
        MemoryDc measuring(font.handle());
        if (!GetTextExtentPoint32A(measuring.dc(), text.c_str(), static_cast<int>(text.size()), &extent)) {
            throw std::runtime_error(lastErrorText("measuring text in the font \"" + request.name + "\""));
        }
    }
    TextImage image;
    image.width = extent.cx;
    image.height = extent.cy;
    // Empty text has no width: the image goes back with its mask empty, before a bitmap without
    // pixels is asked for.
    if (image.width <= 0 || image.height <= 0) {
        return image;
    }

    DibSection canvas = createDibSection(image.width, image.height);
    {
        MemoryDc drawing(canvas.bitmap);
        // The DC was made for the bitmap, so the font is selected by hand and the previous one put
        // back before Font deletes it.
        HGDIOBJ previousFont = SelectObject(drawing.dc(), font.handle());
        SetBkMode(drawing.dc(), OPAQUE);
        // White on black turns coverage into brightness, which the loop below reads back as the
        // mask.
        SetBkColor(drawing.dc(), RGB(0, 0, 0));
        SetTextColor(drawing.dc(), RGB(255, 255, 255));
        SetTextAlign(drawing.dc(), TA_LEFT | TA_TOP | TA_NOUPDATECP);
        BOOL drawn = TextOutA(drawing.dc(), 0, 0, text.c_str(), static_cast<int>(text.size()));
        SelectObject(drawing.dc(), previousFont);
        if (!drawn) {
            deleteDibSection(canvas);
            throw std::runtime_error(lastErrorText("drawing text in the font \"" + request.name + "\""));
        }
        // GDI may batch its drawing calls. The loop below reads the bitmap's memory directly, so
        // they have to be carried out first.
        GdiFlush();
    }
    image.mask.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    for (std::size_t i = 0; i < image.mask.size(); ++i) {
        std::uint32_t pixel = canvas.bits[i];
        // The brightest channel decides, with the cut at half: 0x00FFFFFF gives 255 and so 1,
        // 0x007F7F7F gives 127 and so 0.
        int brightest = std::max({(pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF});
        image.mask[i] = brightest >= 0x80 ? 1 : 0;
    }
    deleteDibSection(canvas);
    return image;
}

}  // namespace win32
}  // namespace platform
