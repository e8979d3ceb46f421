/*
 * Checks painting pixel by pixel: a form is shown on an offscreen screen, controls are placed on
 * it, and the frame it paints is compared with colours worked out from the source picture.
 * ShownForm has to come first, because Picture and Frame both use the form it stores. Changes
 * reach the frame through Pump, which delivers pending paints, or through Repaint. The tests go
 * from plain pictures through stretching, transparency and stacking to labels, and end with
 * controls that lie partly or wholly outside the frame.
 */
#include "support/offscreen_app.h"

#include <limits>

namespace {

// All three bytes are equal, so the value is the same in the BGR order of control colours and the
// RGB order of the frame.
constexpr std::uint32_t kGrey = 0xF3F3F3;

class Drawing : public OffscreenAppTest {
protected:
    // A shown form of the given size with a grey body.
    TForm& ShownForm(int w, int h)
    {
        // The form has no owner; the fixture's pointer keeps it alive until the test ends or
        // another call replaces it.
        form_ = std::make_unique<TForm>(nullptr);
        form_->SetColor(kGrey);
        form_->SetBounds(0, 0, w, h);
        form_->Show();
        Pump();
        return *form_;
    }
    const platform::Pixels& Frame() { return screen.window(form_->Handle())->frame; }

    // The form owns the picture returned, but a test may delete it earlier to clear the way for
    // the next one. The pixels travel through a bitmap file, so loading is exercised as well as
    // drawing.
    TImage* Picture(const platform::Pixels& pixels, int left, int top, int w, int h)
    {
        auto* image = new TImage(form_.get());
        image->SetBounds(left, top, w, h);
        image->SetParent(form_.get());
        image->Picture()->Bitmap()->LoadFromBitmapFile(MakeBitmapFile(pixels));
        return image;
    }

    std::unique_ptr<TForm> form_;
};

// Gives each pixel its own colour at the sizes used here, so a picture shifted by a single row or
// column shows up. Row and column sit in different bytes: (2, 1) is 0x020020. Counting rows from 1
// keeps the first pixel from being 0.
platform::Pixels Gradient(int w, int h)
{
    platform::Pixels p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.at(x, y) = 0x000010u * static_cast<std::uint32_t>(y + 1) + 0x010000u * static_cast<std::uint32_t>(x);
    return p;
}

TEST_F(Drawing, natural_size_draws_the_bitmap_at_the_top_left_and_clips_to_the_control)
{
    ShownForm(100, 80);
    const platform::Pixels source = Gradient(8, 6);
    // The control is narrower and taller than the 8 x 6 bitmap, so it cuts off three columns and
    // leaves 24 rows unpainted. The loops run over the full eight columns to catch drawing beyond
    // the control's right edge.
    Picture(source, 10, 20, 5, 30);
    Pump();
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool inside = x < 5 && y < 6;
            EXPECT_EQ(Frame().at(10 + x, 20 + y), inside ? source.at(x, y) : kGrey) << x << ", " << y;
        }
    }
}

TEST_F(Drawing, stretch_scales_nearest_neighbour_with_no_seams)
{
    ShownForm(700, 60);
    // A vertical gradient two pixels wide, as the title strip is.
    platform::Pixels strip(2, 22);
    for (int y = 0; y < 22; ++y)
        strip.at(0, y) = strip.at(1, y) = 0x0A0A0Au * static_cast<std::uint32_t>(y);
    // Both columns of the strip are alike, so every pixel of a row must have the same colour
    // whatever the width; a gap or seam would stand out. The height stays 22, so rows map one to
    // one.
    for (int width : {2, 3, 590, 601, 690}) {
        SCOPED_TRACE(width);
        TImage* image = Picture(strip, 5, 0, width, 22);
        image->SetStretch(true);
        form_->Repaint();
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(Frame().at(5 + x, y), strip.at(0, y)) << x << ", " << y;
        delete image;
    }
    // Scaling up and down in both directions picks source pixel x * w / W.
    const platform::Pixels source = Gradient(4, 3);
    TImage* image = Picture(source, 0, 30, 10, 7);
    image->SetStretch(true);
    form_->Repaint();
    // Integer division rounds down: column 7 of 10 takes source column 7 * 4 / 10 = 2, and row 5
    // of 7 takes source row 5 * 3 / 7 = 2.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(Frame().at(x, 30 + y), source.at(x * 4 / 10, y * 3 / 7)) << x << ", " << y;
}

// A side border: every row alike, stretched down and across, partly off
// the frame, over a picture that changes from row to row. Transparent, its
// first column (its bottom-left colour) shows the picture beneath.
TEST_F(Drawing, a_stretched_picture_whose_rows_are_alike_shows_its_row_on_every_row)
{
    ShownForm(60, 300);
    const platform::Pixels beneath = Gradient(60, 300);
    Picture(beneath, 0, 0, 60, 300);
    // The colour depends on the column alone, which makes the three rows identical, while the
    // picture beneath differs from row to row. Copying a finished row downwards would therefore go
    // wrong wherever the background shows through.
    platform::Pixels border(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            border.at(x, y) = 0x101010u * static_cast<std::uint32_t>(x + 1);
    for (bool transparent : {false, true}) {
        for (int width : {5, 3, 13}) {
            SCOPED_TRACE(std::to_string(width) + (transparent ? ", transparent" : ""));
            // Two columns and four rows fall outside the frame, leaving width - 2 by 286 pixels to
            // compare.
            TImage* image = Picture(border, -2, -4, width, 290);
            image->SetStretch(true);
            image->SetTransparent(transparent);
            form_->Repaint();
            for (int y = 0; y < 286; ++y) {
                for (int x = 0; x < width - 2; ++x) {
                    // Adds back the two hidden columns before scaling. At width 13 the first
                    // visible pixel is 2 * 5 / 13 = 0, the transparent column; at widths 5 and 3
                    // it is already column 2 or 3, so no background shows there.
                    const int column = (x + 2) * 5 / width;
                    const std::uint32_t expected = transparent && column == 0 ? beneath.at(x, y) : border.at(column, 0);
                    ASSERT_EQ(Frame().at(x, y), expected) << x << ", " << y;
                }
            }
            delete image;
            // Restores the plain background before the next border is placed.
            form_->Repaint();
        }
    }
}

// Whatever the sizes, and however much of the picture lies off the frame,
// each pixel shows source pixel (x * w / W, y * h / H); narrow and wide rows,
// opaque and transparent, take different paths.
TEST_F(Drawing, clipped_pictures_show_the_source_pixels_of_their_place_at_any_size)
{
    struct Sizes {
        int sourceWidth, sourceHeight, width, height;
    };
    ShownForm(120, 500);
    // With three columns and five rows cut off, a width of 3 or less or a height of 4 leaves
    // nothing on the frame. Those cases compare no pixels and simply have to be painted without
    // trouble.
    for (const Sizes& c : {Sizes{1, 1, 3, 40}, Sizes{5, 3, 5, 459}, Sizes{4, 9, 17, 4}, Sizes{16, 2, 16, 5},
                           Sizes{3, 7, 3, 7}, Sizes{2, 22, 1, 22}, Sizes{17, 5, 17, 5}, Sizes{40, 6, 40, 13}}) {
        for (bool transparent : {false, true}) {
            SCOPED_TRACE(std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight) + " drawn " +
                         std::to_string(c.width) + "x" + std::to_string(c.height) +
                         (transparent ? ", transparent" : ""));
            const platform::Pixels source = Gradient(c.sourceWidth, c.sourceHeight);
            // The bottom-left pixel sets the transparent colour. In a gradient no other source
            // pixel shares it, so exactly one source pixel lets the grey through.
            const std::uint32_t key = source.at(0, c.sourceHeight - 1);
            // Three columns and five rows of it lie above and left of the frame.
            TImage* image = Picture(source, -3, -5, c.width, c.height);
            image->SetStretch(true);
            image->SetTransparent(transparent);
            form_->Repaint();
            int wrong = 0;
            for (int y = 0; y < c.height - 5; ++y) {
                for (int x = 0; x < c.width - 3; ++x) {
                    // The hidden part is added before scaling, not after: for 40 x 6 drawn 40 x
                    // 13, the first visible row is 5 * 6 / 13 = 2.
                    const std::uint32_t picked =
                        source.at((x + 3) * c.sourceWidth / c.width, (y + 5) * c.sourceHeight / c.height);
                    const std::uint32_t expected = transparent && picked == key ? kGrey : picked;
                    // Counts all wrong pixels but reports just the first three, so one fault does
                    // not flood the log.
                    if (Frame().at(x, y) != expected && ++wrong <= 3)
                        ADD_FAILURE() << "at " << x << ", " << y;
                }
            }
            delete image;
        }
    }
}

TEST_F(Drawing, transparent_leaves_out_the_bottom_left_colour)
{
    ShownForm(50, 50);
    platform::Pixels face(5, 5, 0x112233);  // its background, also bottom-left
    face.at(2, 2) = 0x00FF00;
    // Black is a colour like the others: a pixel of value 0 has to be drawn, not taken for an
    // empty one.
    face.at(1, 1) = 0x000000;
    TImage* image = Picture(face, 10, 10, 5, 5);
    image->SetTransparent(true);
    Pump();
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            const std::uint32_t expected = face.at(x, y) == 0x112233 ? kGrey : face.at(x, y);
            EXPECT_EQ(Frame().at(10 + x, 10 + y), expected) << x << ", " << y;
        }
    }
}

TEST_F(Drawing, later_controls_paint_over_earlier_ones_and_panels_over_pictures)
{
    ShownForm(60, 60);
    Picture(platform::Pixels(20, 20, 0x0000AA), 0, 0, 20, 20);
    Picture(platform::Pixels(20, 20, 0x00AA00), 10, 10, 20, 20);
    // The panel is a windowed control and the pictures are not; such controls are painted after
    // the pictures whatever the order of creation.
    auto* panel = new TPanel(form_.get());
    panel->BevelOuter = TBevelCut::bvNone;
    panel->SetColor(0x0000CC);  // stored as BGR: red CC
    panel->SetBounds(15, 15, 10, 10);
    panel->SetParent(form_.get());
    // A picture created after the panel still lies beneath it.
    Picture(platform::Pixels(30, 30, 0xAA0000), 12, 12, 30, 30);
    Pump();
    // The four points climb the stack: (5, 5) lies in the first picture alone, (11, 11) where the
    // second covers it, (13, 13) where the third covers both, and (20, 20) in the panel above them
    // all.
    EXPECT_EQ(Frame().at(5, 5), 0x0000AAu);
    EXPECT_EQ(Frame().at(11, 11), 0x00AA00u);
    EXPECT_EQ(Frame().at(13, 13), 0xAA0000u);
    EXPECT_EQ(Frame().at(20, 20), 0xCC0000u);
}

TEST_F(Drawing, a_transparent_label_paints_only_its_characters_without_blending)
{
    ShownForm(400, 150);
    auto* label = new TLabel(form_.get());
    TFont font;
    font.Height = -96;
    font.Bold = true;
    // Pure green occupies the middle byte, so it reads 0x00FF00 in either byte order.
    font.Color = clLime;
    label->SetFont(font);
    label->Transparent = true;
    label->SetParent(form_.get());
    // The 1 x 1 size is a placeholder: the label grows to its text once the caption is set, which
    // the width check confirms.
    label->SetBounds(10, 5, 1, 1);
    label->SetCaption("______");
    Pump();
    // The same text rendered directly gives the mask that the label's pixels must match one by
    // one.
    const platform::TextImage ink = screen.renderText(font.Request(), "______");
    EXPECT_EQ(label->Width(), ink.width);
    int lime = 0;
    for (int y = 0; y < ink.height; ++y) {
        for (int x = 0; x < ink.width; ++x) {
            const std::uint32_t pixel = Frame().at(10 + x, 5 + y);
            // Every pixel is exactly lime or exactly the body: no fringe.
            ASSERT_TRUE(pixel == 0x00FF00 || pixel == kGrey) << std::hex << pixel << " at " << x << ", " << y;
            lime += pixel == 0x00FF00;
            EXPECT_EQ(pixel == 0x00FF00, ink.mask[static_cast<std::size_t>(y) * ink.width + x] != 0);
        }
    }
    // A wide bar: at least one full row of lime across the text.
    EXPECT_GE(lime, ink.width);
}

// Controls wholly or partly outside the frame: what lies inside is drawn,
// nothing else is touched, and no pixel address outside the frame is ever
// formed (the sanitizer build checks every index).
struct OffFrame {
    const char* what;
    std::function<void(TForm&)> place;
    // Right and bottom are exclusive, so {90, 70, 100, 80} covers 10 x 10 pixels. An empty
    // rectangle means that the frame must stay grey throughout.
    TRect visible;  // where red shows in the 100 x 80 frame
};

void PrintTo(const OffFrame& c, std::ostream* out)
{
    *out << c.what;
}

constexpr std::uint32_t kRed = 0xCC0000;

// Without the bevel the whole panel has one colour, so a simple rectangle describes what should be
// visible.
void RedPanel(TForm& form, int left, int top, int w, int h)
{
    auto* panel = new TPanel(&form);
    panel->BevelOuter = TBevelCut::bvNone;
    panel->SetColor(0x0000CC);  // stored as BGR
    panel->SetBounds(left, top, w, h);
    panel->SetParent(&form);
}

// Takes kRed as it is, since bitmap pixels are in the frame's RGB order, unlike the control
// colours of the panel and the label.
void RedPicture(TForm& form, int left, int top)
{
    auto* image = new TImage(&form);
    image->SetBounds(left, top, 20, 20);
    image->SetParent(&form);
    image->Picture()->Bitmap()->LoadFromBitmapFile(MakeBitmapFile(platform::Pixels(20, 20, kRed)));
}

// Placed at 1 x 1 and sized by its caption, so an empty caption is expected to leave nothing to
// paint.
void RedLabel(TForm& form, int left, int top, const char* caption)
{
    auto* label = new TLabel(&form);
    label->SetColor(0x0000CC);
    label->SetBounds(left, top, 1, 1);
    label->SetParent(&form);
    label->SetCaption(caption);
}

// The fixture already derives from a test class, so the parameter is added through
// WithParamInterface; TestWithParam would bring in a second test base.
class DrawingOffFrame : public Drawing, public ::testing::WithParamInterface<OffFrame> {};

TEST_P(DrawingOffFrame, draws_only_what_lies_inside_the_frame)
{
    TForm& form = ShownForm(100, 80);
    GetParam().place(form);
    // The controls were added after the form was first shown, so a full repaint brings them into
    // the frame before the comparison.
    form.Repaint();
    const TRect& red = GetParam().visible;
    int wrong = 0;
    // Goes over the whole frame, not just the red part, so that stray painting elsewhere is
    // noticed too.
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 100; ++x) {
            const std::uint32_t expected = red.Contains(x, y) ? kRed : kGrey;
            if (Frame().at(x, y) != expected && ++wrong <= 3)
                ADD_FAILURE() << std::hex << Frame().at(x, y) << " instead of " << expected << std::dec << " at " << x << ", " << y;
        }
    }
    // Keeps the picture of a failing case, named after it, for looking at later.
    if (wrong)
        SaveFrame(Frame(), "frame-" + TestName(GetParam().what));
}

constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

// The expected rectangle is the control cut to the frame: a 30 x 30 panel at (-20, -25) ends at
// (10, 5), which leaves {0, 0, 10, 5}. At kIntMax - 10 with a size of 30000 the far edge exceeds
// int, so adding position and size in plain int would overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawingOffFrame,
    ::testing::Values(
        OffFrame{"panel right of the frame", [](TForm& f) { RedPanel(f, 100, 60, 30, 30); }, {}},
        OffFrame{"panel far right of the frame", [](TForm& f) { RedPanel(f, 5000, 10, 30, 30); }, {}},
        OffFrame{"panel below the frame", [](TForm& f) { RedPanel(f, 10, 80, 30, 30); }, {}},
        OffFrame{"panel far right and below", [](TForm& f) { RedPanel(f, 5000, 9000, 30, 30); }, {}},
        OffFrame{"panel across the bottom right corner", [](TForm& f) { RedPanel(f, 90, 70, 30, 30); }, {90, 70, 100, 80}},
        OffFrame{"panel across the top left corner", [](TForm& f) { RedPanel(f, -20, -25, 30, 30); }, {0, 0, 10, 5}},
        OffFrame{"panel at the end of the coordinates", [](TForm& f) { RedPanel(f, kIntMax - 10, kIntMax - 10, 30000, 30000); }, {}},
        OffFrame{"panel at the start of the coordinates", [](TForm& f) { RedPanel(f, kIntMin, kIntMin, 30000, 30000); }, {}},
        // Marked for painting with another area, so that the two are joined.
        OffFrame{"panel at the start of the coordinates beside one inside",
                 [](TForm& f) {
                     // The joined area runs from kIntMin to 30, a width of 2147483678 that int
                     // cannot hold. The panel inside must be painted all the same.
                     RedPanel(f, kIntMin, 10, 30, 30);
                     RedPanel(f, 10, 10, 20, 20);
                 },
                 {10, 10, 30, 30}},
        OffFrame{"panels at both ends of the coordinates",
                 [](TForm& f) {
                     // Here the joined area spans nearly the whole int range in both directions,
                     // with the frame in its middle and neither panel touching it.
                     RedPanel(f, kIntMin, kIntMin, 30, 30);
                     RedPanel(f, kIntMax - 10, kIntMax - 10, 30, 30);
                 },
                 {}},
        OffFrame{"picture right of the frame", [](TForm& f) { RedPicture(f, 100, 60); }, {}},
        OffFrame{"picture below the frame", [](TForm& f) { RedPicture(f, 0, 80); }, {}},
        OffFrame{"picture across the right edge", [](TForm& f) { RedPicture(f, 95, 60); }, {95, 60, 100, 80}},
        OffFrame{"label right of the frame", [](TForm& f) { RedLabel(f, 100, 60, "Hi"); }, {}},
        OffFrame{"label without a caption", [](TForm& f) { RedLabel(f, 10, 10, ""); }, {}}),
    [](const ::testing::TestParamInfo<OffFrame>& info) { return TestName(info.param.what); });

}  // namespace
