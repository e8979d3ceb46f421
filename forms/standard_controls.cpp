#include "forms/standard_controls.h"

#include "forms/class_info.h"
#include "platform/text.h"

#include <typeinfo>

// --- TImage --------------------------------------------------------------

TImage::TImage(TComponent* Owner) : TControl(Owner)
{
    picture_.Bitmap()->OnChange = [this] { Invalidate(); };
}

const ClassInfo& TImage::Class() const
{
    return TImageClass();
}

void TImage::SetStretch(bool value)
{
    stretch_ = value;
    Invalidate();
}

void TImage::SetTransparent(bool value)
{
    transparent_ = value;
    Invalidate();
}

void TImage::Paint(TCanvas& canvas)
{
    const TBitmap& bitmap = *picture_.Bitmap();
    if (bitmap.Empty())
        return;
    const TRect dest = stretch_ ? TRect{0, 0, Width(), Height()} : TRect{0, 0, bitmap.Width(), bitmap.Height()};
    canvas.Draw(bitmap.Pixels(), dest, transparent_);
}

TResizePaint TImage::PaintOnResize(int newWidth, int newHeight) const
{
    if (typeid(*this) != typeid(TImage))
        return {};
    // At its own size the picture stays where it is, whatever the control's
    // size. Stretched, a picture whose rows are each of one colour (the
    // title strip's gradient) depends on the height alone, and one whose
    // rows are all alike on the width alone.
    const TBitmap& bitmap = *picture_.Bitmap();
    const bool keeps = !stretch_ || bitmap.Empty() || (newHeight == Height() && bitmap.RowsOfOneColour()) ||
                       (newWidth == Width() && bitmap.RowsAlike());
    return {keeps, 0};
}

// --- TLabel --------------------------------------------------------------

TLabel::TLabel(TComponent* Owner) : TControl(Owner) {}

const ClassInfo& TLabel::Class() const
{
    return TLabelClass();
}

void TLabel::SetCaption(const String& caption)
{
    caption_ = caption;
    TextChanged();
}

void TLabel::SetFont(const TFont& font)
{
    font_ = font;
    TextChanged();
}

void TLabel::SetAutoSize(bool value)
{
    autoSize_ = value;
    TextChanged();
}

void TLabel::Loaded()
{
    TControl::Loaded();
    TextChanged();
}

void TLabel::ScaleBy(int m, int d)
{
    TControl::ScaleBy(m, d);
    font_.Height = ScaleInt(font_.Height, m, d);
    TextChanged();
}

const platform::TextImage& TLabel::Text()
{
    if (!text_) {
        try {
            text_ = platform::textRenderer().renderText(font_.Request(), caption_);
        } catch (const std::exception& e) {
            // A label without its font is an error the user should see.
            throw Exception("Cannot draw the text of " + Name() + ": " + e.what());
        }
    }
    return *text_;
}

void TLabel::TextChanged()
{
    text_.reset();
    Invalidate();
    if (Loading() || !autoSize_)
        return;
    const platform::TextImage& text = Text();
    SetBounds(Left(), Top(), text.width, text.height);
}

void TLabel::Paint(TCanvas& canvas)
{
    if (!Transparent)
        canvas.FillRect({0, 0, Width(), Height()}, Color());
    canvas.DrawText(Text(), 0, 0, font_.Color);
}

TResizePaint TLabel::PaintOnResize(int newWidth, int newHeight) const
{
    // The background and the text start at the top-left, whatever the size.
    return {typeid(*this) == typeid(TLabel), 0};
}

// --- TPanel --------------------------------------------------------------

TPanel::TPanel(TComponent* Owner) : TWinControl(Owner) {}

const ClassInfo& TPanel::Class() const
{
    return TPanelClass();
}

void TPanel::PaintBackground(TCanvas& canvas)
{
    TWinControl::PaintBackground(canvas);
    const int w = Width();
    const int h = Height();
    // One-pixel bevels: light on the lit sides, dark on the shaded ones.
    TRect edge{0, 0, w, h};
    for (TBevelCut cut : {BevelOuter, BevelInner}) {
        if (cut == TBevelCut::bvNone)
            continue;
        const TColor lit = cut == TBevelCut::bvRaised ? clWhite : 0x808080;
        const TColor shaded = cut == TBevelCut::bvRaised ? 0x808080 : clWhite;
        canvas.FillRect({edge.Left, edge.Top, edge.Right, edge.Top + 1}, lit);
        canvas.FillRect({edge.Left, edge.Top, edge.Left + 1, edge.Bottom}, lit);
        canvas.FillRect({edge.Left, edge.Bottom - 1, edge.Right, edge.Bottom}, shaded);
        canvas.FillRect({edge.Right - 1, edge.Top, edge.Right, edge.Bottom}, shaded);
        edge = {edge.Left + 1, edge.Top + 1, edge.Right - 1, edge.Bottom - 1};
    }
}

TResizePaint TPanel::PaintOnResize(int newWidth, int newHeight) const
{
    if (typeid(*this) != typeid(TPanel))
        return {};
    // One colour, and a pixel of bevel inside each edge for each bevel.
    const int bevels = (BevelOuter != TBevelCut::bvNone ? 1 : 0) + (BevelInner != TBevelCut::bvNone ? 1 : 0);
    return {true, bevels};
}
