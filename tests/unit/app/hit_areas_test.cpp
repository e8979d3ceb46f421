// Where each part of the window that takes the mouse begins and ends: the
// last pixel of a part takes the pointer, the pixel past it does not. All
// points are window-client points of the window at its first size, 600 x 520.
#include "app/main_window_fixture.h"

namespace {

// What a press there does. The grips are named by the resize mode they set.
enum class Part { Nothing, CloseButton, TitleStrip, BottomLeft = 4, BottomRight = 5, Bottom = 6, Left = 7, Right = 8 };

// What the pointer did at one point: moved there, pressed the left button and
// released it without moving.
struct Effect {
    int modeOnMove = 0;
    bool looksPressed = false;
    bool movesWindow = false;
    bool resizes = false;
    bool closes = false;
    friend bool operator==(const Effect& a, const Effect& b)
    {
        return a.modeOnMove == b.modeOnMove && a.looksPressed == b.looksPressed && a.movesWindow == b.movesWindow &&
               a.resizes == b.resizes && a.closes == b.closes;
    }
    friend std::ostream& operator<<(std::ostream& out, const Effect& e)
    {
        return out << "{mode on move " << e.modeOnMove << (e.looksPressed ? ", close button looks pressed" : "")
                   << (e.movesWindow ? ", moves the window" : "") << (e.resizes ? ", resizes" : "")
                   << (e.closes ? ", closes" : "") << '}';
    }
};

Effect EffectOf(Part part)
{
    Effect e;
    switch (part) {
    case Part::Nothing:
        break;
    case Part::CloseButton:
        e.looksPressed = true;
        e.closes = true;
        break;
    case Part::TitleStrip:
        e.movesWindow = true;
        break;
    default:
        e.modeOnMove = static_cast<int>(part);
        e.resizes = true;
        break;
    }
    return e;
}

class HitAreaTest : public MainWindowTest {
protected:
    HitAreaTest()
    {
        ShowForm();
        // The left button is up again when the move loop ends.
        screen.moveLoop = [](HWND) {};
    }
    void At(int x, int y) { MoveTo(Form1->Left() + x, Form1->Top() + y); }
    bool CloseButtonLooksPressed() const
    {
        return Form1->Image9->Picture()->Bitmap()->Pixels().data == Art("close-pressed.bmp").data;
    }
    void ExpectFirstSize()
    {
        ASSERT_EQ(Form1->Width(), 600);
        ASSERT_EQ(Form1->Height(), 520);
    }
};

struct PressCase {
    const char* what;
    int x, y;
    Part part;
};

void PrintTo(const PressCase& c, std::ostream* out)
{
    *out << c.what;
}

class PressAt : public HitAreaTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(PressAt, reaches_the_part_that_holds_the_point)
{
    const PressCase& c = GetParam();
    ExpectFirstSize();
    Effect seen;
    Form1->ResizeMode = 0;
    At(c.x, c.y);
    seen.modeOnMove = Form1->ResizeMode;
    Press();
    seen.looksPressed = CloseButtonLooksPressed();
    seen.movesWindow = screen.moveLoopsRun > 0;
    seen.resizes = Form1->Resizing;
    Release();
    seen.closes = App().Terminated();
    EXPECT_EQ(seen, EffectOf(c.part));
}

// The close button spans x 533..578, y 0..19, over the strip (x 5..594,
// y 0..21) between the end caps; the grips frame the body: the left and
// right edges x 0..4 and 595..599 from y 22 to 514, the bottom row y 515..519
// with the corners in its first and last five columns.
INSTANTIATE_TEST_SUITE_P(
    Cases, PressAt,
    ::testing::Values(
        PressCase{"close_button_top_left", 533, 0, Part::CloseButton},
        PressCase{"strip_left_of_the_close_button", 532, 0, Part::TitleStrip},
        PressCase{"close_button_top_right", 578, 0, Part::CloseButton},
        PressCase{"strip_right_of_the_close_button", 579, 0, Part::TitleStrip},
        PressCase{"close_button_bottom_left", 533, 19, Part::CloseButton},
        PressCase{"close_button_bottom_right", 578, 19, Part::CloseButton},
        PressCase{"strip_below_the_close_button", 556, 20, Part::TitleStrip},
        PressCase{"strip_first_column", 5, 10, Part::TitleStrip},
        PressCase{"left_end_cap", 4, 10, Part::Nothing},
        PressCase{"strip_last_column", 594, 10, Part::TitleStrip},
        PressCase{"right_end_cap", 595, 10, Part::Nothing},
        PressCase{"strip_first_row", 100, 0, Part::TitleStrip},
        PressCase{"strip_last_row", 100, 21, Part::TitleStrip},
        PressCase{"body_below_the_strip", 100, 22, Part::Nothing},
        PressCase{"strip_bottom_left", 5, 21, Part::TitleStrip},
        PressCase{"strip_bottom_right", 594, 21, Part::TitleStrip},
        PressCase{"left_edge_top", 0, 22, Part::Left},
        PressCase{"left_end_cap_above_the_left_edge", 0, 21, Part::Nothing},
        PressCase{"left_edge_inner_column", 4, 200, Part::Left},
        PressCase{"body_right_of_the_left_edge", 5, 200, Part::Nothing},
        PressCase{"left_edge_bottom", 0, 514, Part::Left},
        PressCase{"left_edge_bottom_inner_column", 4, 514, Part::Left},
        PressCase{"bottom_left_corner_top_left", 0, 515, Part::BottomLeft},
        PressCase{"bottom_left_corner_top_right", 4, 515, Part::BottomLeft},
        PressCase{"bottom_left_corner_last_row", 4, 519, Part::BottomLeft},
        PressCase{"bottom_edge_right_of_the_bottom_left_corner", 5, 519, Part::Bottom},
        PressCase{"bottom_edge_top_left", 5, 515, Part::Bottom},
        PressCase{"bottom_edge_top", 300, 515, Part::Bottom},
        PressCase{"body_above_the_bottom_edge", 300, 514, Part::Nothing},
        PressCase{"bottom_edge_last_row", 300, 519, Part::Bottom},
        PressCase{"bottom_edge_top_right", 594, 515, Part::Bottom},
        PressCase{"bottom_edge_last_pixel", 594, 519, Part::Bottom},
        PressCase{"bottom_right_corner_top_left", 595, 515, Part::BottomRight},
        PressCase{"bottom_right_corner_last_pixel", 599, 519, Part::BottomRight},
        PressCase{"right_edge_top", 599, 22, Part::Right},
        PressCase{"right_end_cap_above_the_right_edge", 599, 21, Part::Nothing},
        PressCase{"right_edge_inner_column", 595, 200, Part::Right},
        PressCase{"body_left_of_the_right_edge", 594, 200, Part::Nothing},
        PressCase{"right_edge_bottom", 599, 514, Part::Right},
        PressCase{"right_edge_bottom_inner_column", 595, 514, Part::Right}),
    [](const ::testing::TestParamInfo<PressCase>& info) { return std::string(info.param.what); });

struct ReleaseCase {
    const char* what;
    int x, y;  // where the release comes, after a press in the button's middle
    bool closes;
};

void PrintTo(const ReleaseCase& c, std::ostream* out)
{
    *out << c.what;
}

class CloseButtonReleaseAt : public HitAreaTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(CloseButtonReleaseAt, clicks_only_inside_the_button)
{
    const ReleaseCase& c = GetParam();
    ExpectFirstSize();
    At(556, 10);
    Press();
    At(c.x, c.y);
    Release();
    EXPECT_EQ(App().Terminated(), c.closes);
    EXPECT_FALSE(CloseButtonLooksPressed());
    EXPECT_EQ(Form1->MouseCapture(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CloseButtonReleaseAt,
    ::testing::Values(ReleaseCase{"first_column", 533, 10, true}, ReleaseCase{"left_of_it", 532, 10, false},
                      ReleaseCase{"last_column", 578, 10, true}, ReleaseCase{"right_of_it", 579, 10, false},
                      ReleaseCase{"first_row", 556, 0, true}, ReleaseCase{"above_the_window", 556, -1, false},
                      ReleaseCase{"last_row", 556, 19, true}, ReleaseCase{"below_it", 556, 20, false},
                      ReleaseCase{"last_pixel", 578, 19, true}, ReleaseCase{"past_the_last_pixel", 579, 20, false}),
    [](const ::testing::TestParamInfo<ReleaseCase>& info) { return std::string(info.param.what); });

}  // namespace
