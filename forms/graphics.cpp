#include "forms/graphics.h"

#include "forms/bitmap_file.h"

#include <algorithm>
#include <vector>

// --- TBitmap -------------------------------------------------------------

TBitmap::~TBitmap()
{
    ReleaseHandle();
}

void TBitmap::ReleaseHandle()
{
    if (handle_) {
        platform::current().deleteBitmap(handle_);
        handle_ = nullptr;
    }
}

void TBitmap::SetHandle(HBITMAP bitmap)
{
    if (bitmap == handle_)
        return;
    // Read the new pixels first: if that fails, the old bitmap stays intact.
    platform::Pixels pixels;
    if (bitmap)
        pixels = platform::current().bitmapPixels(bitmap);
    ReleaseHandle();
    handle_ = bitmap;
    pixels_ = std::move(pixels);
    if (OnChange)
        OnChange();
}

void TBitmap::LoadFromBitmapFile(const std::string& bytes)
{
    platform::Pixels pixels = forms::DecodeBitmapFile(bytes);
    ReleaseHandle();
    pixels_ = std::move(pixels);
    if (OnChange)
        OnChange();
}

// --- TCanvas -------------------------------------------------------------

TCanvas::TCanvas(platform::Pixels& target) : target_(&target), clip_{0, 0, target.width, target.height} {}

TCanvas::TCanvas(platform::Pixels& target, long long originX, long long originY, const TRect& clip)
    : target_(&target), originX_(originX), originY_(originY), clip_(clip)
{
}

TRect TCanvas::Clipped(const TRect& rect) const
{
    const long long left = std::max<long long>(clip_.Left, originX_ + rect.Left);
    const long long top = std::max<long long>(clip_.Top, originY_ + rect.Top);
    const long long right = std::min<long long>(clip_.Right, originX_ + rect.Right);
    const long long bottom = std::min<long long>(clip_.Bottom, originY_ + rect.Bottom);
    if (left >= right || top >= bottom)
        return {};
    // Inside the clip, so inside int's range.
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom)};
}

TCanvas TCanvas::Sub(const TRect& area) const
{
    return TCanvas(*target_, originX_ + area.Left, originY_ + area.Top, Clipped(area));
}

TCanvas TCanvas::Within(const TRect& area) const
{
    TCanvas within = *this;
    within.clip_ = Clipped(area);
    return within;
}

void TCanvas::FillRect(const TRect& rect, TColor color)
{
    const std::uint32_t pixel = ColorToPixel(color);
    const TRect area = Clipped(rect);
    for (int y = area.Top; y < area.Bottom; ++y)
        std::fill_n(&target_->at(area.Left, y), area.Width(), pixel);
}

void TCanvas::Draw(const platform::Pixels& source, const TRect& dest, bool transparent)
{
    if (source.width <= 0 || source.height <= 0 || dest.Width() <= 0 || dest.Height() <= 0)
        return;
    const TRect area = Clipped(dest);
    if (area.Width() <= 0)
        return;
    const std::uint32_t key = source.at(0, source.height - 1);
    const long long destLeft = originX_ + dest.Left;
    const long long destTop = originY_ + dest.Top;
    const int width = area.Width();
    const int firstColumn = static_cast<int>(area.Left - destLeft);
    // Drawn at its own width: each row is a copy of the source's row.
    if (source.width == dest.Width() && !transparent) {
        for (int y = area.Top; y < area.Bottom; ++y) {
            const int sy = static_cast<int>((y - destTop) * source.height / dest.Height());
            std::copy_n(source.row(sy) + firstColumn, width, &target_->at(area.Left, y));
        }
        return;
    }
    // Source column of each destination column, worked out once per draw.
    std::vector<int> columns(static_cast<std::size_t>(width));
    for (int x = area.Left; x < area.Right; ++x)
        columns[static_cast<std::size_t>(x - area.Left)] = static_cast<int>((x - destLeft) * source.width / dest.Width());
    for (int y = area.Top; y < area.Bottom; ++y) {
        const int sy = static_cast<int>((y - destTop) * source.height / dest.Height());
        const std::uint32_t* row = source.row(sy);
        std::uint32_t* out = &target_->at(area.Left, y);
        // A row of one colour stretched (the title strip's gradient) is a fill.
        if (std::all_of(row + 1, row + source.width, [row](std::uint32_t p) { return p == row[0]; })) {
            if (!transparent || row[0] != key)
                std::fill_n(out, width, row[0]);
            continue;
        }
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::uint32_t pixel = row[columns[i]];
            if (!transparent || pixel != key)
                out[i] = pixel;
        }
    }
}

void TCanvas::DrawText(const platform::TextImage& text, int x, int y, TColor color)
{
    const std::uint32_t pixel = ColorToPixel(color);
    const TRect area = Clipped({x, y, x + text.width, y + text.height});
    const long long textLeft = originX_ + x;
    const long long textTop = originY_ + y;
    for (int py = area.Top; py < area.Bottom; ++py) {
        const std::uint8_t* mask = &text.mask[static_cast<std::size_t>(py - textTop) * text.width];
        for (int px = area.Left; px < area.Right; ++px) {
            if (mask[px - textLeft])
                target_->at(px, py) = pixel;
        }
    }
}
