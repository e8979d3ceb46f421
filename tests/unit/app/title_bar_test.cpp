#include "app/main_window_fixture.h"

namespace {

using platform::Button;

class TitleBar : public MainWindowTest {
protected:
    TitleBar() { ShowForm(); }

    // Screen point of a window-client point.
    void At(int x, int y) { MoveTo(Form1->Left() + x, Form1->Top() + y); }
    platform::Pixels CloseLook() const
    {
        const platform::Pixels& f = screen.window(Form1->Handle())->frame;
        platform::Pixels block(46, 20);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 46; ++x)
                block.at(x, y) = f.at(Form1->Image9->Left() + x, y);
        return block;
    }
    int CloseButtonCentreX() const { return Form1->Image9->Left() + 23; }
};

TEST_F(TitleBar, fits_the_strip_and_the_close_button_to_every_width)
{
    const platform::Pixels strip = Art("title-strip.bmp");
    const platform::Pixels normal = Art("close-normal.bmp");
    for (int width : {600, 601, 1000, 1920}) {
        SCOPED_TRACE(width);
        Form1->SetWidth(width);
        Pump();
        EXPECT_EQ(Form1->ClientWidth(), width);
        // The strip runs from x = 5 to ClientWidth - 5...
        EXPECT_EQ(Form1->Image3->Left(), 5);
        EXPECT_EQ(Form1->Image3->Left() + Form1->Image3->Width(), width - 5);
        // ...and the close button's right edge is 21 pixels inside.
        EXPECT_EQ(Form1->Image9->Left() + Form1->Image9->Width(), width - 21);
        EXPECT_EQ(Form1->Image9->Top(), 0);
        // What shows: the gradient at both ends of the strip, the button in
        // its new place, the right end cap at the new right edge.
        const platform::Pixels& frame = Frame();
        ASSERT_EQ(frame.width, width);
        for (int y = 0; y < 22; ++y) {
            EXPECT_EQ(frame.at(5, y), strip.at(0, y));
            EXPECT_EQ(frame.at(width - 6, y), strip.at(0, y));
        }
        EXPECT_EQ(CloseLook().data, normal.data);
        ExpectPicture(Art("title-right.bmp"), width - 5, 0, "right end cap");
    }
}

TEST_F(TitleBar, the_window_repaints_whole_before_the_resize_handler_returns)
{
    const int before = screen.window(Form1->Handle())->presents;
    Form1->SetWidth(800);  // no message pumped: the handler painted
    EXPECT_GT(screen.window(Form1->Handle())->presents, before);
    EXPECT_EQ(screen.window(Form1->Handle())->frame.width, 800);
}

TEST_F(TitleBar, a_left_press_on_the_strip_hands_the_window_to_the_move_loop)
{
    const int left = Form1->Left();
    const int top = Form1->Top();
    bool pressReleasedFirst = false;
    screen.moveLoop = [&](HWND window) {
        // By now the strip has let go of the mouse, without a click.
        pressReleasedFirst = Form1->MouseCapture() == nullptr;
        screen.moveBySystem(window, {left + 37, top - 12, 600, 520});
    };
    At(100, 10);
    Press();
    EXPECT_EQ(screen.moveLoopsRun, 1);
    EXPECT_TRUE(pressReleasedFirst);
    EXPECT_EQ(Form1->Left(), left + 37);
    EXPECT_EQ(Form1->Top(), top - 12);
    Release();
    EXPECT_EQ(Form1->MouseCapture(), nullptr);
    EXPECT_FALSE(App().Terminated());
}

TEST_F(TitleBar, only_a_left_press_on_the_strip_moves_the_window)
{
    struct Case {
        const char* what;
        int x, y;
        Button button;
    };
    for (const Case& c : {Case{"right press on the strip", 100, 10, Button::Right}, Case{"middle press on the strip", 100, 10, Button::Middle},
                          Case{"left press on the close button", -1, 10, Button::Left},
                          Case{"left press on the left end cap", 2, 10, Button::Left},
                          Case{"left press on the right end cap", 597, 10, Button::Left},
                          Case{"left press on the body", 300, 400, Button::Left}}) {
        SCOPED_TRACE(c.what);
        At(c.x < 0 ? CloseButtonCentreX() : c.x, c.y);
        Press(c.button);
        At(c.x < 0 ? 300 : c.x, 300);  // away from the button: no click
        Release(c.button);
        EXPECT_EQ(screen.moveLoopsRun, 0);
    }
    EXPECT_FALSE(App().Terminated());
}

TEST_F(TitleBar, the_close_button_looks_pressed_while_any_button_holds_it)
{
    const platform::Pixels normal = Art("close-normal.bmp");
    const platform::Pixels pressed = Art("close-pressed.bmp");
    ASSERT_NE(normal.data, pressed.data);
    for (Button button : {Button::Left, Button::Right, Button::Middle}) {
        SCOPED_TRACE(static_cast<int>(button));
        At(CloseButtonCentreX(), 10);
        Press(button);
        EXPECT_EQ(CloseLook().data, pressed.data);
        // Moved off and released away from the button: the normal look
        // returns and the window stays.
        At(300, 300);
        Release(button);
        EXPECT_EQ(CloseLook().data, normal.data);
    }
    // A right press and release on the button never closes the window.
    At(CloseButtonCentreX(), 10);
    Press(Button::Right);
    Release(Button::Right);
    EXPECT_EQ(CloseLook().data, normal.data);
    EXPECT_FALSE(App().Terminated());
}

TEST_F(TitleBar, a_left_click_on_the_close_button_ends_the_application)
{
    At(CloseButtonCentreX(), 10);
    Press();
    EXPECT_FALSE(App().Terminated());
    Release();
    EXPECT_TRUE(App().Terminated());
    EXPECT_TRUE(queue.queue().quitAsked());
}

TEST_F(TitleBar, presses_do_not_pile_up_bitmap_handles)
{
    const int before = screen.liveBitmaps();
    HBITMAP first = Form1->Image9->Picture()->Bitmap()->Handle();
    for (int i = 0; i < 1000; ++i) {
        At(CloseButtonCentreX(), 10);
        Press(Button::Right);
        Release(Button::Right);
    }
    EXPECT_EQ(screen.liveBitmaps(), before);
    EXPECT_EQ(screen.badBitmapDeletes, 0);
    EXPECT_FALSE(screen.isBitmap(first));
    EXPECT_TRUE(screen.isBitmap(Form1->Image9->Picture()->Bitmap()->Handle()));
}

}  // namespace
