#include "forms/graphics.h"

#include "forms/bitmap_file.h"
#include "platform/resources.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Whether every pixel of the row is the colour of its first.
bool OfOneColour(const std::uint32_t* row, int width)
{
    return std::all_of(row, row + width, [row](std::uint32_t p) { return p == row[0]; });
}

// Whether every row is the same as the first.
bool RowsAreAlike(const platform::Pixels& pixels)
{
    for (int y = 1; y < pixels.height; ++y)
        if (!std::equal(pixels.row(y), pixels.row(y) + pixels.width, pixels.row(0)))
            return false;
    return true;
}

}  // namespace

// --- TBitmap -------------------------------------------------------------

TBitmap::~TBitmap()
{
    ReleaseHandle();
}

void TBitmap::ReleaseHandle()
{
    if (handle_) {
        platform::resources().deleteBitmap(handle_);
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
        pixels = platform::resources().bitmapPixels(bitmap);
    ReleaseHandle();
    handle_ = bitmap;
    pixels_ = std::move(pixels);
    PixelsChanged();
}

void TBitmap::LoadFromBitmapFile(const std::string& bytes)
{
    platform::Pixels pixels = forms::DecodeBitmapFile(bytes);
    ReleaseHandle();
    pixels_ = std::move(pixels);
    PixelsChanged();
}

void TBitmap::PixelsChanged()
{
    rowsOfOneColour_ = Answer::Unknown;
    rowsAlike_ = Answer::Unknown;
    if (OnChange)
        OnChange();
}

bool TBitmap::RowsOfOneColour() const
{
    if (rowsOfOneColour_ == Answer::Unknown) {
        bool yes = true;
        for (int y = 0; y < pixels_.height && yes; ++y)
            yes = OfOneColour(pixels_.row(y), pixels_.width);
        rowsOfOneColour_ = yes ? Answer::Yes : Answer::No;
    }
    return rowsOfOneColour_ == Answer::Yes;
}

bool TBitmap::RowsAlike() const
{
    if (rowsAlike_ == Answer::Unknown)
        rowsAlike_ = RowsAreAlike(pixels_) ? Answer::Yes : Answer::No;
    return rowsAlike_ == Answer::Yes;
}

// --- TCanvas -------------------------------------------------------------

namespace {

// The row loops are written without branches so that the compiler turns
// them into vector selects.

// Copies a row, keeping the destination's pixel wherever the source has
// the transparent colour.
void CopyRowExceptKey(const std::uint32_t* __restrict source, std::uint32_t* __restrict out, int count,
                      std::uint32_t key)
{
    for (int i = 0; i < count; ++i) {
        const std::uint32_t pixel = source[i];
        out[i] = pixel == key ? out[i] : pixel;
    }
}

// A narrow row (a border's few columns) is copied in place, in blocks of a
// size the compiler knows, rather than through the library's call, whose
// cost would be most of the row's.
void CopyRow(const std::uint32_t* __restrict source, std::uint32_t* __restrict out, int count)
{
    constexpr int kNarrowRow = 16;
    if (count >= kNarrowRow) {
        std::memcpy(out, source, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
        return;
    }
    int i = 0;
    for (; i + 4 <= count; i += 4)
        std::memcpy(out + i, source + i, 4 * sizeof(std::uint32_t));
    if (count - i >= 2) {
        std::memcpy(out + i, source + i, 2 * sizeof(std::uint32_t));
        i += 2;
    }
    if (i < count)
        out[i] = source[i];
}

// Sets the row's pixels where the mask is not zero.
void FillRowThroughMask(const std::uint8_t* __restrict mask, std::uint32_t* __restrict out, int count,
                        std::uint32_t pixel)
{
    for (int i = 0; i < count; ++i)
        out[i] = mask[i] ? pixel : out[i];
}

// The source row of each destination row, from the first one drawn on,
// stepped without a division per row.
class SourceRows {
public:
    SourceRows(long long firstDestRow, int sourceHeight, int destHeight)
        : whole_(sourceHeight / destHeight), part_(sourceHeight % destHeight), destHeight_(destHeight)
    {
        const long long scaled = firstDestRow * sourceHeight;
        row_ = static_cast<int>(scaled / destHeight);
        remainder_ = static_cast<int>(scaled % destHeight);
    }
    int row() const { return row_; }
    void next()
    {
        row_ += whole_;
        remainder_ += part_;
        if (remainder_ >= destHeight_) {
            remainder_ -= destHeight_;
            ++row_;
        }
    }

private:
    int whole_;
    int part_;
    int destHeight_;
    int row_ = 0;
    int remainder_ = 0;
};

}  // namespace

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
    if (area.Width() <= 0)
        return;
    // A wide area's first row is filled pixel by pixel and copied to the
    // others: the library's copy moves wider blocks than the fill loop can.
    constexpr int kWideRow = 64;
    if (area.Width() < kWideRow) {
        for (int y = area.Top; y < area.Bottom; ++y)
            std::fill_n(&target_->at(area.Left, y), area.Width(), pixel);
        return;
    }
    const std::uint32_t* first = &target_->at(area.Left, area.Top);
    std::fill_n(&target_->at(area.Left, area.Top), area.Width(), pixel);
    const std::size_t bytes = static_cast<std::size_t>(area.Width()) * sizeof(std::uint32_t);
    for (int y = area.Top + 1; y < area.Bottom; ++y)
        std::memcpy(&target_->at(area.Left, y), first, bytes);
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
    SourceRows rows(area.Top - destTop, source.height, dest.Height());
    // Drawn at its own width: each row is a copy of the source's row.
    if (source.width == dest.Width()) {
        for (int y = area.Top; y < area.Bottom; ++y, rows.next()) {
            const std::uint32_t* row = source.row(rows.row()) + firstColumn;
            if (transparent)
                CopyRowExceptKey(row, &target_->at(area.Left, y), width, key);
            else
                CopyRow(row, &target_->at(area.Left, y), width);
        }
        return;
    }
    // Source column of each destination column, worked out once per draw.
    std::vector<int> columns(static_cast<std::size_t>(width));
    for (int x = area.Left; x < area.Right; ++x)
        columns[static_cast<std::size_t>(x - area.Left)] = static_cast<int>((x - destLeft) * source.width / dest.Width());
    // Opaque, a source whose rows are all alike (a side border stretched
    // down) draws the same row all the way: it is worked out once and
    // copied.
    const bool rowsAlike = !transparent && RowsAreAlike(source);
    const std::uint32_t* firstOut = &target_->at(area.Left, area.Top);
    for (int y = area.Top; y < area.Bottom; ++y, rows.next()) {
        const std::uint32_t* row = source.row(rows.row());
        std::uint32_t* out = &target_->at(area.Left, y);
        if (rowsAlike && y > area.Top) {
            CopyRow(firstOut, out, width);
            continue;
        }
        // A row of one colour stretched (the title strip's gradient) is a fill.
        if (OfOneColour(row, source.width)) {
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
        FillRowThroughMask(mask + (area.Left - textLeft), &target_->at(area.Left, py), area.Width(), pixel);
    }
}
