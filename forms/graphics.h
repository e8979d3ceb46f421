// Fonts, bitmaps, pictures, and the canvas that draws into a framebuffer.
#pragma once

#include "forms/types.h"
#include "platform/platform.h"
#include "platform/text.h"

#include <functional>
#include <set>

enum class TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };

class TFont {
public:
    String Name = "MS Sans Serif";
    // Below zero: character height in pixels, negated; above: cell height.
    int Height = -11;
    bool Bold = false;
    bool Italic = false;
    TColor Color = clWindowText;
    // See platform::FontRequest: the error box's fonts have it.
    bool BuiltInFallback = false;

    platform::FontRequest Request() const { return {Name, Height, Bold, Italic, BuiltInFallback}; }
};

// A bitmap's pixels, and the window-system bitmap handle it owns, if any.
class TBitmap {
public:
    TBitmap() = default;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;
    ~TBitmap();

    // Takes ownership of `bitmap` and releases the handle held before.
    void SetHandle(HBITMAP bitmap);
    HBITMAP Handle() const { return handle_; }

    // Replaces the bitmap by one decoded from the bytes of a .bmp file.
    void LoadFromBitmapFile(const std::string& bytes);

    bool Empty() const { return pixels_.data.empty(); }
    int Width() const { return pixels_.width; }
    int Height() const { return pixels_.height; }
    const platform::Pixels& Pixels() const { return pixels_; }

    // Every row is of one colour (a vertical gradient): stretched, its
    // pixels depend on the height drawn, never on the width.
    bool RowsOfOneColour() const;
    // Every row is the same (a horizontal gradient): stretched, its pixels
    // depend on the width drawn, never on the height.
    bool RowsAlike() const;

    std::function<void()> OnChange;

private:
    void ReleaseHandle();
    void PixelsChanged();
    HBITMAP handle_ = nullptr;
    platform::Pixels pixels_;
    // Worked out when first asked, for the pixels there are now.
    enum class Answer { Unknown, Yes, No };
    mutable Answer rowsOfOneColour_ = Answer::Unknown;
    mutable Answer rowsAlike_ = Answer::Unknown;
};

class TPicture {
public:
    TBitmap* Bitmap() { return &bitmap_; }
    const TBitmap* Bitmap() const { return &bitmap_; }

private:
    TBitmap bitmap_;
};

// A view into a framebuffer: coordinates are relative to `origin`, and
// nothing is drawn outside `clip` (in framebuffer coordinates).
class TCanvas {
public:
    explicit TCanvas(platform::Pixels& target);

    // A canvas for a child area given in this canvas's coordinates.
    TCanvas Sub(const TRect& area) const;
    // This canvas, drawing only inside `area` (in its coordinates).
    TCanvas Within(const TRect& area) const;

    void FillRect(const TRect& rect, TColor color);
    // Draws `source` into `dest`, scaled nearest-neighbour when the sizes
    // differ. With `transparent`, pixels of the source's bottom-left colour
    // are left out.
    void Draw(const platform::Pixels& source, const TRect& dest, bool transparent);
    // Sets the pixels where `text` has ink, at (x, y), to `color`.
    void DrawText(const platform::TextImage& text, int x, int y, TColor color);

private:
    TCanvas(platform::Pixels& target, long long originX, long long originY, const TRect& clip);
    // The part of `rect`, given in this canvas's coordinates, that lies
    // inside the clip, in framebuffer coordinates; empty when none does.
    TRect Clipped(const TRect& rect) const;
    platform::Pixels* target_;
    // Wide enough for any sum of control positions: nested controls may lie
    // anywhere in int's range.
    long long originX_ = 0;
    long long originY_ = 0;
    TRect clip_;  // always inside the framebuffer
};
