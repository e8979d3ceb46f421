/*
 * Paints the window's picture into a caller's pixel buffer, then finds which of its pixels are
 * shown. Embedded files are looked up by name and decoded into an Art, which Render paints through
 * a Frame that limits fills, pictures and masks to the buffer. Later drawing covers earlier
 * drawing, so the order of calls in Render decides what is seen. Lime is both a colour and a
 * marker: Render puts it where the window is to be cut out, and ShownRectangles reads that exact
 * value as a gap, so it belongs after Render.
 */
#include "scene.h"

#include "scene_art.h"

#include "forms/bitmap_file.h"
#include "forms/exceptions.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace scene {

namespace {

using platform::Pixels;

constexpr std::uint32_t kBody = 0xF3F3F3;  // the form's colour
constexpr int kBorder = 5;                 // the border panels' thickness

// Half-open: right and bottom lie one past the last column and row, so right - left is the width.
struct Box {
    int left, top, right, bottom;
};

// Boxes that do not meet come out inverted rather than zeroed: columns 0 to 5 and 8 to 10 give
// left 8, right 5.
Box Intersect(const Box& a, const Box& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

class Frame {
public:
    Frame(std::uint32_t* pixels, int stride, int width, int height)
        : pixels_(pixels), stride_(stride), all_{0, 0, width, height}
    {
    }

    void Fill(const Box& box, std::uint32_t colour)
    {
        const Box area = Intersect(box, all_);
        for (int y = area.top; y < area.bottom; ++y)
            std::fill(Row(y) + area.left, Row(y) + area.right, colour);
    }

    // A picture drawn into a control's box: at its own size from the box's
    // corner, or stretched over the whole box (nearest neighbour), clipped
    // to the box. Transparent: the picture's bottom-left colour is skipped.
    void Draw(const Pixels& picture, const Box& box, bool stretch, bool transparent)
    {
        const int destWidth = stretch ? box.right - box.left : picture.width;
        const int destHeight = stretch ? box.bottom - box.top : picture.height;
        // Both destination sizes are divisors below, and an empty picture has no bottom-left pixel
        // to read as the key.
        if (destWidth <= 0 || destHeight <= 0 || picture.width <= 0 || picture.height <= 0)
            return;
        // The unclipped placement. Source positions are measured from it, so a picture cut off at
        // the buffer's edge loses that part instead of shifting or shrinking.
        const Box dest{box.left, box.top, box.left + destWidth, box.top + destHeight};
        const Box area = Intersect(Intersect(dest, box), all_);
        // A negative width would turn into a huge size in the resize below. An empty height needs
        // no test, as the row loop then does not run.
        if (area.right <= area.left)
            return;
        const std::uint32_t key = picture.at(0, picture.height - 1);
        // The source column of each destination column, once per draw.
        columns_.resize(static_cast<std::size_t>(area.right - area.left));
        // Since x - dest.left stays below destWidth, the result stays below picture.width: 5
        // columns stretched over 590 map offset 589 to 2945 / 590 = 4, the last one. Unstretched,
        // both widths are equal and the mapping is the identity. The product is taken in long long
        // so that it cannot overflow an int.
        for (int x = area.left; x < area.right; ++x)
            columns_[x - area.left] = static_cast<int>(static_cast<long long>(x - dest.left) * picture.width / destWidth);
        for (int y = area.top; y < area.bottom; ++y) {
            const std::uint32_t* source =
                picture.row(static_cast<int>(static_cast<long long>(y - dest.top) * picture.height / destHeight));
            std::uint32_t* out = Row(y) + area.left;
            for (std::size_t i = 0; i < columns_.size(); ++i) {
                const std::uint32_t pixel = source[columns_[i]];
                if (!transparent || pixel != key)
                    out[i] = pixel;
            }
        }
    }

    void DrawMask(const Mask& mask, std::uint32_t colour)
    {
        const Box area = Intersect({mask.left, mask.top, mask.left + mask.width, mask.top + mask.height}, all_);
        for (int y = area.top; y < area.bottom; ++y) {
            // Counted from the mask's own top, so rows clipped away above the frame are skipped in
            // the mask too.
            const std::uint8_t* covered = &mask.mask[static_cast<std::size_t>(y - mask.top) * mask.width];
            for (int x = area.left; x < area.right; ++x)
                if (covered[x - mask.left])
                    Row(y)[x] = colour;
        }
    }

private:
    // The stride counts pixels, not bytes. Nothing is checked here: callers pass rows already
    // clipped to all_.
    std::uint32_t* Row(int y) { return pixels_ + static_cast<std::size_t>(y) * stride_; }

    std::uint32_t* pixels_;
    int stride_;
    Box all_;
    // Kept between draws so that its storage is reused; Draw refills it before reading it.
    std::vector<int> columns_;
};

Box At(int left, int top, int width, int height)
{
    return {left, top, left + width, top + height};
}

// Decodes afresh on every call. The bytes go into the string with their explicit size, because a
// bitmap holds zero bytes that would end a C string.
Pixels Picture(const std::string& name)
{
    for (std::size_t i = 0; i < embedded::kFileCount; ++i) {
        const embedded::File& file = embedded::kFiles[i];
        if (name == file.name)
            return forms::DecodeBitmapFile(std::string(reinterpret_cast<const char*>(file.bytes), file.size));
    }
    throw EInvalidGraphic("the program holds no picture " + name);
}

}  // namespace

// One unreadable picture throws out of here, so a caller gets a complete Art or none.
Art ArtWith(Mask mouth)
{
    Art a;
    a.titleLeft = Picture("title-left.bmp");
    a.titleStrip = Picture("title-strip.bmp");
    a.titleRight = Picture("title-right.bmp");
    a.close = Picture("close-normal.bmp");
    a.edgeLeft = Picture("edge-left.bmp");
    a.edgeRight = Picture("edge-right.bmp");
    a.edgeBottom = Picture("edge-bottom.bmp");
    a.cornerLeft = Picture("corner-bottom-left.bmp");
    a.cornerRight = Picture("corner-bottom-right.bmp");
    a.face = Picture("face-disc.bmp");
    a.eyeLeft = Picture("eye-left.bmp");
    a.eyeRight = Picture("eye-right.bmp");
    a.mouth = std::move(mouth);
    return a;
}

// The static is initialised once, even with several threads calling. If decoding throws, it stays
// uninitialised and the next call tries again.
const Art& EmbeddedArt()
{
    static const Art art = [] {
        Mask mouth;
        mouth.left = embedded::kMouthLeft;
        mouth.top = embedded::kMouthTop;
        mouth.width = embedded::kMouthWidth;
        mouth.height = embedded::kMouthHeight;
        mouth.mask.assign(embedded::kMouthMask,
                          embedded::kMouthMask + static_cast<std::size_t>(mouth.width) * mouth.height);
        return ArtWith(std::move(mouth));
    }();
    return art;
}

void Render(const Art& art, std::uint32_t* pixels, int stride, int width, int height)
{
    Frame frame(pixels, stride, width, height);
    const int inner = height - kBorder;  // above the bottom border
    frame.Fill(At(0, 0, width, height), kBody);
    // The form's own pictures, in the layout's order; FormResize keeps the
    // strip between the borders and the close button 62 left of the right one.
    frame.Draw(art.titleStrip, At(kBorder, 0, width - 2 * kBorder, kTitleHeight), true, false);
    // At width 600 this is column 533, and the button's box ends at 579.
    frame.Draw(art.close, At(width - kBorder - 62, 0, 46, 20), false, false);
    frame.Draw(art.face, At(232, 160, 150, 150), false, true);
    frame.Draw(art.eyeLeft, At(163, 120, 75, 75), false, true);
    frame.Draw(art.eyeRight, At(371, 120, 75, 75), false, true);
    // Comes after the face and eyes so that the lime replaces their pixels wherever they overlap.
    frame.DrawMask(art.mouth, kSeeThrough);
    // The border panels (lime) and their pictures, drawn over the form's.
    frame.Fill(At(0, inner, width, kBorder), kSeeThrough);
    frame.Draw(art.cornerLeft, At(0, inner, kBorder, kBorder), false, false);
    frame.Draw(art.cornerRight, At(width - kBorder, inner, kBorder, kBorder), false, false);
    frame.Draw(art.edgeBottom, At(kBorder, inner, width - 2 * kBorder, kBorder), true, false);
    // Left panel, then right: columns 0 and 595 at width 600. Both stop at inner, which leaves the
    // bottom corners drawn above untouched.
    for (int left : {0, width - kBorder}) {
        frame.Fill(At(left, 0, kBorder, inner), kSeeThrough);
        frame.Draw(left == 0 ? art.titleLeft : art.titleRight, At(left, 0, kBorder, kTitleHeight), false, false);
        frame.Draw(left == 0 ? art.edgeLeft : art.edgeRight, At(left, kTitleHeight, kBorder, inner - kTitleHeight),
                   true, false);
    }
}

// Works in bands, groups of rows with identical runs. If rows 0 and 1 both have runs [0,3) and
// [5,9), out holds {0,0,3,2} and {5,0,4,2}; a row 2 with the single run [0,9) then starts a new
// band with {0,2,9,1}.
void ShownRectangles(const std::uint32_t* pixels, int stride, int width, int height, std::vector<Rectangle>& out)
{
    out.clear();
    std::size_t bandStart = 0;  // the previous row's rectangles are out[bandStart..]
    std::vector<std::pair<int, int>> runs, previous;
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = pixels + static_cast<std::size_t>(y) * stride;
        runs.clear();
        const std::uint32_t* const end = row + width;
        for (const std::uint32_t* p = row; p < end;) {
            // When only lime is left, both searches stop at end, start equals p and no run is
            // added.
            p = std::find_if(p, end, [](std::uint32_t pixel) { return pixel != kSeeThrough; });
            const std::uint32_t* start = p;
            p = std::find(p, end, kSeeThrough);
            if (p > start)
                runs.emplace_back(static_cast<int>(start - row), static_cast<int>(p - row));
        }
        // Row 0 has no row above, and an empty first row would otherwise match the empty previous.
        // Two neighbouring rows without shown pixels do match, and the band they extend has no
        // rectangles.
        if (y > 0 && runs == previous) {
            for (std::size_t i = bandStart; i < out.size(); ++i)
                ++out[i].height;
            continue;
        }
        // Must be taken before the new rectangles are added, or the next equal row would extend
        // the wrong ones.
        bandStart = out.size();
        for (const auto& [x0, x1] : runs)
            out.push_back({x0, y, x1 - x0, 1});
        // Hands this row's runs on without copying; the old ones are cleared at the next row.
        std::swap(runs, previous);
    }
}

}  // namespace scene
