// A control resized in place (its top-left staying, as an aligned control's
// does while its form is resized) paints only what the new size changes; the
// window then shows what painting the whole form afresh shows, whatever the
// control is: the classes the framework knows keep their pixels where they
// can, and a class derived from them is painted whole.
#include "support/offscreen_app.h"

#include <algorithm>
#include <functional>

namespace {

constexpr std::uint32_t kGrey = 0xF3F3F3;

// Each row of one colour (a vertical gradient, as the title strip).
platform::Pixels RowsOfOneColour(int w, int h)
{
    platform::Pixels p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.at(x, y) = 0x0A0B0Cu * static_cast<std::uint32_t>(y + 1);
    return p;
}

// Every row alike (a horizontal gradient, as the side borders).
platform::Pixels RowsAlike(int w, int h)
{
    platform::Pixels p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.at(x, y) = 0x0C0B0Au * static_cast<std::uint32_t>(x + 1);
    return p;
}

// Changes across and down.
platform::Pixels Checks(int w, int h)
{
    platform::Pixels p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.at(x, y) = (x + y) % 2 ? 0x102030u * static_cast<std::uint32_t>(x % 5 + 1) : 0x000000u + y;
    return p;
}

TImage* NewPicture(TWinControl& parent, const platform::Pixels& pixels, bool stretch, bool transparent = false)
{
    auto* image = new TImage(&parent);
    image->Picture()->Bitmap()->LoadFromBitmapFile(MakeBitmapFile(pixels));
    image->SetStretch(stretch);
    image->SetTransparent(transparent);
    return image;
}

TPanel* NewPanel(TWinControl& parent, TBevelCut outer, TBevelCut inner)
{
    auto* panel = new TPanel(&parent);
    panel->BevelOuter = outer;
    panel->BevelInner = inner;
    panel->SetColor(0x4080C0);
    return panel;
}

// A picture that paints a mark at its middle: what it paints depends on its
// size in a way the framework cannot know.
class TMarkedImage : public TImage {
public:
    using TImage::TImage;
    void Paint(TCanvas& canvas) override
    {
        TImage::Paint(canvas);
        canvas.FillRect({Width() / 2, 0, Width() / 2 + 1, Height()}, 0x0000FF);
        canvas.FillRect({0, Height() / 2, Width(), Height() / 2 + 1}, 0x0000FF);
    }
};

// A panel whose own painting depends on its size.
class TFramedPanel : public TPanel {
public:
    using TPanel::TPanel;

protected:
    void PaintBackground(TCanvas& canvas) override
    {
        TPanel::PaintBackground(canvas);
        canvas.FillRect({Width() / 3, Height() / 3, Width() / 3 + 4, Height() / 3 + 4}, 0xFF00FF);
    }
};

struct Kind {
    const char* what;
    std::function<TControl*(TForm&)> make;
};

void PrintTo(const Kind& k, std::ostream* out)
{
    *out << k.what;
}

class ResizeInPlace : public OffscreenAppTest, public ::testing::WithParamInterface<Kind> {
protected:
    const platform::Pixels& Frame() { return screen.window(form_->Handle())->frame; }

    long long PixelsUnlikeAWholeRepaint()
    {
        platform::Pixels whole(form_->ClientWidth(), form_->ClientHeight());
        form_->Compose(whole, {0, 0, whole.width, whole.height});
        long long wrong = 0;
        for (int y = 0; y < whole.height; ++y)
            for (int x = 0; x < whole.width; ++x)
                wrong += Frame().at(x, y) != whole.at(x, y);
        if (wrong)
            SaveFrame(Frame(), TestName(std::string("resize-in-place-") + GetParam().what));
        return wrong;
    }

    std::unique_ptr<TForm> form_;
};

TEST_P(ResizeInPlace, shows_what_a_whole_repaint_shows_after_every_size)
{
    form_ = std::make_unique<TForm>(nullptr);
    form_->SetColor(kGrey);
    form_->SetBounds(0, 0, 300, 220);
    // Beneath the control, showing where it shrinks.
    TImage* beneath = NewPicture(*form_, Checks(90, 90), false);
    beneath->SetBounds(60, 70, 90, 90);
    beneath->SetParent(form_.get());
    TControl* control = GetParam().make(*form_);
    control->SetBounds(20, 30, 120, 80);
    control->SetParent(form_.get());
    form_->Show();
    Pump();
    ASSERT_EQ(PixelsUnlikeAWholeRepaint(), 0);

    struct Change {
        int dw, dh;
    };
    std::vector<Change> changes;
    for (Change c : {Change{1, 0}, Change{0, 1}, Change{-1, 0}, Change{0, -1}, Change{1, 1}, Change{-1, -1}})
        for (int i = 0; i < 6; ++i)
            changes.push_back(c);
    for (Change c : {Change{37, 0}, Change{0, 41}, Change{-60, 25}, Change{45, -70}, Change{-100, -50}, Change{150, 120}})
        changes.push_back(c);
    for (const Change& c : changes) {
        const int w = std::max(0, control->Width() + c.dw);
        const int h = std::max(0, control->Height() + c.dh);
        control->SetBounds(20, 30, w, h);
        form_->Repaint();
        ASSERT_EQ(PixelsUnlikeAWholeRepaint(), 0) << "at " << w << " x " << h;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ResizeInPlace,
    ::testing::Values(
        Kind{"picture_at_its_own_size", [](TForm& f) { return NewPicture(f, Checks(100, 70), false); }},
        Kind{"transparent_picture_at_its_own_size", [](TForm& f) { return NewPicture(f, Checks(100, 70), false, true); }},
        Kind{"stretched_picture_whose_rows_are_each_of_one_colour",
             [](TForm& f) { return NewPicture(f, RowsOfOneColour(3, 22), true); }},
        Kind{"stretched_picture_whose_rows_are_alike", [](TForm& f) { return NewPicture(f, RowsAlike(5, 2), true); }},
        Kind{"stretched_transparent_picture_whose_rows_are_alike",
             [](TForm& f) { return NewPicture(f, RowsAlike(5, 2), true, true); }},
        Kind{"stretched_picture_of_checks", [](TForm& f) { return NewPicture(f, Checks(7, 5), true); }},
        Kind{"stretched_picture_of_one_colour", [](TForm& f) { return NewPicture(f, platform::Pixels(4, 4, 0x123456), true); }},
        Kind{"picture_of_a_derived_class_that_paints_by_its_size",
             [](TForm& f) {
                 auto* image = new TMarkedImage(&f);
                 image->Picture()->Bitmap()->LoadFromBitmapFile(MakeBitmapFile(RowsOfOneColour(3, 22)));
                 image->SetStretch(true);
                 return image;
             }},
        Kind{"label",
             [](TForm& f) {
                 auto* label = new TLabel(&f);
                 label->SetAutoSize(false);
                 label->SetColor(0x20A040);
                 label->SetCaption("Wq_");
                 return label;
             }},
        Kind{"panel_without_bevels", [](TForm& f) { return NewPanel(f, TBevelCut::bvNone, TBevelCut::bvNone); }},
        Kind{"raised_panel", [](TForm& f) { return NewPanel(f, TBevelCut::bvRaised, TBevelCut::bvNone); }},
        Kind{"panel_with_two_bevels", [](TForm& f) { return NewPanel(f, TBevelCut::bvRaised, TBevelCut::bvLowered); }},
        Kind{"panel_of_a_derived_class_that_paints_by_its_size",
             [](TForm& f) {
                 auto* panel = new TFramedPanel(&f);
                 panel->BevelOuter = TBevelCut::bvNone;
                 return panel;
             }},
        // Its children: a picture at the right edge, stretched ones filling
        // the rest, and one that stays where it is.
        Kind{"panel_holding_aligned_pictures",
             [](TForm& f) {
                 TPanel* panel = NewPanel(f, TBevelCut::bvNone, TBevelCut::bvNone);
                 TImage* top = NewPicture(*panel, RowsOfOneColour(2, 12), true);
                 top->SetBounds(0, 0, 10, 12);
                 top->SetAlign(TAlign::alTop);
                 top->SetParent(panel);
                 TImage* right = NewPicture(*panel, Checks(6, 6), false);
                 right->SetBounds(0, 0, 6, 6);
                 right->SetAlign(TAlign::alRight);
                 right->SetParent(panel);
                 TImage* rest = NewPicture(*panel, Checks(9, 4), true);
                 rest->SetAlign(TAlign::alClient);
                 rest->SetParent(panel);
                 TImage* fixed = NewPicture(*panel, Checks(30, 30), false, true);
                 fixed->SetBounds(40, 20, 30, 30);
                 fixed->SetParent(panel);
                 return panel;
             }}),
    [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.what); });

// A paint that failed half-way left pixels in the form's frame that the
// window never got: the next paint presents what it paints there, though
// the frame already held those pixels.
class Presenting : public OffscreenAppTest {};

TEST_F(Presenting, a_paint_after_one_that_failed_presents_what_it_paints)
{
    TForm form(nullptr);
    form.SetColor(kGrey);
    form.SetBounds(0, 0, 200, 100);
    auto* panel = NewPanel(form, TBevelCut::bvNone, TBevelCut::bvNone);
    panel->SetBounds(10, 10, 100, 50);
    panel->SetParent(&form);
    // On the panel, so that it is painted after the panel's background.
    auto* label = new TLabel(&form);
    label->SetAutoSize(false);
    label->SetBounds(20, 20, 60, 20);
    label->SetParent(panel);
    label->SetCaption("Hi");
    form.Show();
    Pump();
    const platform::Pixels& shown = screen.window(form.Handle())->frame;
    ASSERT_EQ(shown.at(15, 15), ColorToPixel(0x4080C0));
    // The panel's new colour is painted into the frame, then the label on
    // it fails.
    screen.textFailure = "no font found for 'MS Sans Serif'";
    panel->SetColor(0x0000FF);
    label->SetCaption("Hello");
    Pump();
    ASSERT_EQ(screen.messageBoxes.size(), 1u);
    EXPECT_EQ(shown.at(15, 15), ColorToPixel(0x4080C0)) << "a failed paint presents nothing";
    screen.textFailure.clear();
    panel->Invalidate();
    Pump();
    EXPECT_EQ(shown.at(15, 15), ColorToPixel(0x0000FF));
}

// A whole repaint presents only where pixels changed: nothing when none
// did, and one rectangle around changes far apart (a large area is painted
// and compared in bands).
TEST_F(Presenting, a_whole_repaint_presents_only_the_pixels_that_changed)
{
    TForm form(nullptr);
    form.SetColor(kGrey);
    form.SetBounds(0, 0, 400, 700);
    auto* top = NewPanel(form, TBevelCut::bvNone, TBevelCut::bvNone);
    top->SetBounds(30, 10, 20, 5);
    top->SetParent(&form);
    auto* bottom = NewPanel(form, TBevelCut::bvNone, TBevelCut::bvNone);
    bottom->SetBounds(300, 650, 7, 30);
    bottom->SetParent(&form);
    form.Show();
    Pump();
    const platform::OffscreenPlatform::Window& window = *screen.window(form.Handle());

    form.Invalidate();
    form.Repaint();
    EXPECT_TRUE(window.lastChanged.empty());

    top->SetColor(0x0000FF);
    bottom->SetColor(0x00FFFF);
    form.Invalidate();
    form.Repaint();
    ASSERT_EQ(window.lastChanged.size(), 1u);
    const platform::Rect r = window.lastChanged[0];
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.width, r.height}), (std::vector<int>{30, 10, 277, 670}));
    EXPECT_EQ(window.frame.at(30, 10), ColorToPixel(0x0000FF));
    EXPECT_EQ(window.frame.at(306, 679), ColorToPixel(0x00FFFF));
}

// A paint the window system asks for (the window shown, uncovered) may
// have to show pixels it lost: everything painted is presented, changed or
// not. (Win32 validates the whole window when the frame is presented.)
TEST_F(Presenting, a_paint_the_window_system_asks_for_presents_all_it_paints)
{
    TForm form(nullptr);
    form.SetColor(kGrey);
    form.SetBounds(0, 0, 300, 200);
    form.Show();
    Pump();
    const platform::OffscreenPlatform::Window& window = *screen.window(form.Handle());
    const int presents = window.presents;
    form.InvalidateRect({10, 20, 110, 70});
    Pump();
    ASSERT_EQ(window.presents, presents + 1);
    ASSERT_EQ(window.lastChanged.size(), 1u);
    const platform::Rect r = window.lastChanged[0];
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.width, r.height}), (std::vector<int>{10, 20, 100, 50}));
    // Painted for the program itself, nothing changed is presented.
    form.InvalidateRect({10, 20, 110, 70});
    form.Repaint();
    EXPECT_TRUE(window.lastChanged.empty());
}

}  // namespace
