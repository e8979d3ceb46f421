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

TCanvas::TCanvas(platform::Pixels& target, int originX, int originY, const TRect& clip)
    : target_(&target), originX_(originX), originY_(originY), clip_(clip)
{
}

TCanvas TCanvas::Sub(const TRect& area) const
{
    TRect clip{std::max(clip_.Left, originX_ + area.Left), std::max(clip_.Top, originY_ + area.Top),
               std::min(clip_.Right, originX_ + area.Right), std::min(clip_.Bottom, originY_ + area.Bottom)};
    if (clip.Right < clip.Left)
        clip.Right = clip.Left;
    if (clip.Bottom < clip.Top)
        clip.Bottom = clip.Top;
    return TCanvas(*target_, originX_ + area.Left, originY_ + area.Top, clip);
}

void TCanvas::FillRect(const TRect& rect, TColor color)
{
    const std::uint32_t pixel = ColorToPixel(color);
    const int left = std::max(clip_.Left, originX_ + rect.Left);
    const int right = std::min(clip_.Right, originX_ + rect.Right);
    const int top = std::max(clip_.Top, originY_ + rect.Top);
    const int bottom = std::min(clip_.Bottom, originY_ + rect.Bottom);
    for (int y = top; y < bottom; ++y)
        std::fill_n(&target_->at(left, y), std::max(0, right - left), pixel);
}

void TCanvas::Draw(const platform::Pixels& source, const TRect& dest, bool transparent)
{
    if (source.width <= 0 || source.height <= 0 || dest.Width() <= 0 || dest.Height() <= 0)
        return;
    const std::uint32_t key = source.at(0, source.height - 1);
    const int left = std::max(clip_.Left, originX_ + dest.Left);
    const int right = std::min(clip_.Right, originX_ + dest.Right);
    const int top = std::max(clip_.Top, originY_ + dest.Top);
    const int bottom = std::min(clip_.Bottom, originY_ + dest.Bottom);
    if (left >= right)
        return;
    // Source column of each destination column, worked out once per draw.
    std::vector<int> columns(static_cast<std::size_t>(right - left));
    for (int x = left; x < right; ++x)
        columns[static_cast<std::size_t>(x - left)] =
            static_cast<int>(static_cast<long long>(x - originX_ - dest.Left) * source.width / dest.Width());
    for (int y = top; y < bottom; ++y) {
        const int sy = static_cast<int>(static_cast<long long>(y - originY_ - dest.Top) * source.height / dest.Height());
        const std::uint32_t* row = &source.data[static_cast<std::size_t>(sy) * source.width];
        std::uint32_t* out = &target_->at(left, y);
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
    const int left = std::max(clip_.Left, originX_ + x);
    const int right = std::min(clip_.Right, originX_ + x + text.width);
    const int top = std::max(clip_.Top, originY_ + y);
    const int bottom = std::min(clip_.Bottom, originY_ + y + text.height);
    for (int py = top; py < bottom; ++py) {
        const std::uint8_t* mask = &text.mask[static_cast<std::size_t>(py - originY_ - y) * text.width];
        for (int px = left; px < right; ++px) {
            if (mask[px - originX_ - x])
                target_->at(px, py) = pixel;
        }
    }
}
