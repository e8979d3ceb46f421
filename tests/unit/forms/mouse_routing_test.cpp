#include "support/offscreen_app.h"

namespace {

using platform::Button;

// Records what reaches each control, in order.
class MouseRouting : public OffscreenAppTest {
protected:
    MouseRouting()
    {
        form = new TForm(&App());
        form->SetBounds(100, 100, 400, 300);
        form->SetColor(0xF3F3F3);
        Watch(form, "form");
        // a and b overlap in 50..80; b, created later, lies on top.
        a = Picture("a", 10, 10, 70, 70);
        b = Picture("b", 50, 50, 70, 70);
        panel = new TPanel(form);
        panel->SetBounds(200, 0, 100, 100);
        panel->SetParent(form);
        Watch(panel, "panel");
        inPanel = Picture("inPanel", 10, 10, 20, 20, panel);
        // Created after the panel but beneath it: panels lie above pictures.
        under = Picture("under", 190, 50, 60, 60);
        form->Show();
        Pump();
    }

    TImage* Picture(const char* name, int left, int top, int w, int h, TWinControl* parent = nullptr)
    {
        auto* image = new TImage(form);
        image->SetName(name);
        image->SetBounds(left, top, w, h);
        image->SetParent(parent ? parent : form);
        Watch(image, name);
        return image;
    }

    void Watch(TControl* control, std::string name)
    {
        auto button = [](TMouseButton b) { return b == mbLeft ? "L" : b == mbRight ? "R" : "M"; };
        control->OnMouseDown = [this, name, button](TObject*, TMouseButton b, TShiftState, int x, int y) {
            log.push_back(name + " down " + button(b) + " " + std::to_string(x) + "," + std::to_string(y));
        };
        control->OnMouseUp = [this, name, button](TObject*, TMouseButton b, TShiftState, int x, int y) {
            log.push_back(name + " up " + button(b) + " " + std::to_string(x) + "," + std::to_string(y));
        };
        control->OnMouseMove = [this, name](TObject*, TShiftState, int x, int y) {
            log.push_back(name + " move " + std::to_string(x) + "," + std::to_string(y));
        };
        control->OnClick = [this, name](TObject*) { log.push_back(name + " click"); };
    }

    // Screen point of a form-client point.
    void At(int x, int y) { MoveTo(100 + x, 100 + y); }

    TForm* form;
    TImage *a, *b, *inPanel, *under;
    TPanel* panel;
    std::vector<std::string> log;
};

TEST_F(MouseRouting, the_topmost_control_under_the_cursor_gets_the_press)
{
    struct Case {
        int x, y;
        const char* expected;
    };
    for (const Case& c : {Case{20, 20, "a down L 10,10"}, Case{60, 60, "b down L 10,10"}, Case{195, 60, "under down L 5,10"},
                          Case{205, 60, "panel down L 5,60"}, Case{215, 15, "inPanel down L 5,5"}, Case{350, 250, "form down L 350,250"}}) {
        log.clear();
        At(c.x, c.y);
        Press();
        Release();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log[1], c.expected) << c.x << ", " << c.y;
    }
}

TEST_F(MouseRouting, a_click_is_a_left_press_and_release_over_the_same_control_and_comes_before_the_release)
{
    At(20, 20);
    Press();
    Release();
    EXPECT_EQ(log, (std::vector<std::string>{"a move 10,10", "a down L 10,10", "a click", "a up L 10,10"}));

    for (Button button : {Button::Right, Button::Middle}) {
        log.clear();
        Press(button);
        Release(button);
        EXPECT_EQ(std::count(log.begin(), log.end(), "a click"), 0);
    }

    // Pressed on a, released over b: no click anywhere.
    log.clear();
    Press();
    At(110, 110);
    Release();
    EXPECT_EQ(log, (std::vector<std::string>{"a down L 10,10", "a move 100,100", "a up L 100,100"}));
}

// Whatever the button, the pressed control holds the mouse until that
// button comes up, so its release always reaches it.
TEST_F(MouseRouting, the_pressed_control_holds_the_mouse_for_every_button)
{
    for (Button button : {Button::Left, Button::Right, Button::Middle}) {
        SCOPED_TRACE(static_cast<int>(button));
        log.clear();
        At(20, 20);
        Press(button);
        EXPECT_EQ(form->MouseCapture(), a);
        EXPECT_EQ(screen.capture(), form->Handle());
        // Off the control and off the window: still a's.
        At(500, -50);
        Release(button);
        EXPECT_EQ(log.back().rfind("a up ", 0), 0u) << log.back();
        EXPECT_EQ(log[log.size() - 2], "a move 490,-60");
        EXPECT_EQ(form->MouseCapture(), nullptr);
        EXPECT_EQ(screen.capture(), nullptr);
    }
}

TEST_F(MouseRouting, only_the_pressing_buttons_release_ends_the_hold)
{
    At(20, 20);
    Press(Button::Right);
    At(60, 60);  // over b
    Press(Button::Left);
    Release(Button::Left);
    EXPECT_EQ(form->MouseCapture(), a);
    Release(Button::Right);
    EXPECT_EQ(form->MouseCapture(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"a move 10,10", "a down R 10,10", "a move 50,50", "a down L 50,50", "a up L 50,50",
                                             "a up R 50,50"}));
}

TEST_F(MouseRouting, moves_without_a_press_go_to_whatever_is_under_the_cursor_and_set_its_cursor)
{
    b->Cursor = TCursor::crSizeWE;
    At(20, 20);
    EXPECT_EQ(screen.window(form->Handle())->cursor, platform::CursorShape::Arrow);
    At(60, 60);
    EXPECT_EQ(screen.window(form->Handle())->cursor, platform::CursorShape::SizeWE);
    EXPECT_EQ(log, (std::vector<std::string>{"a move 10,10", "b move 10,10"}));
}

TEST_F(MouseRouting, a_destroyed_control_lets_go_of_the_mouse)
{
    At(20, 20);
    Press();
    delete a;
    EXPECT_EQ(form->MouseCapture(), nullptr);
    Release();  // reaches what is under the cursor now
    EXPECT_EQ(log.back(), "form up L 20,20");
}

// Handlers may destroy the control they came from; the routing of the rest
// of the gesture must not touch it again, and the next press goes to
// whatever lies there now.
struct DestroyingHandler {
    const char* handler;
    std::vector<std::string> gesture;  // what reaches a, the last entry from the handler that destroys it
};

void PrintTo(const DestroyingHandler& c, std::ostream* out)
{
    *out << c.handler;
}

class MouseRoutingDestroying : public MouseRouting, public ::testing::WithParamInterface<DestroyingHandler> {};

TEST_P(MouseRoutingDestroying, a_handler_may_destroy_its_sender)
{
    const std::string handler = GetParam().handler;
    // The handler goes with its control: nothing may run after the delete.
    auto destroy = [this](TObject* sender) {
        EXPECT_EQ(sender, a);
        TImage* doomed = a;
        a = nullptr;
        delete doomed;
    };
    if (handler == "OnMouseDown")
        a->OnMouseDown = [this, destroy](TObject* s, TMouseButton, TShiftState, int x, int y) {
            log.push_back("a down L " + std::to_string(x) + "," + std::to_string(y));
            destroy(s);
        };
    else if (handler == "OnMouseMove")
        a->OnMouseMove = [this, destroy](TObject* s, TShiftState shift, int x, int y) {
            log.push_back("a move " + std::to_string(x) + "," + std::to_string(y));
            if (shift.Contains(TShiftState::ssLeft))
                destroy(s);
        };
    else if (handler == "OnClick")
        a->OnClick = [this, destroy](TObject* s) {
            log.push_back("a click");
            destroy(s);
        };
    else
        a->OnMouseUp = [this, destroy](TObject* s, TMouseButton, TShiftState, int x, int y) {
            log.push_back("a up L " + std::to_string(x) + "," + std::to_string(y));
            destroy(s);
        };

    At(20, 20);
    Press();
    At(21, 21);
    Release();
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(log, GetParam().gesture);
    EXPECT_EQ(form->MouseCapture(), nullptr);
    EXPECT_EQ(screen.capture(), nullptr);

    log.clear();
    Press();
    Release();
    EXPECT_EQ(log, (std::vector<std::string>{"form down L 21,21", "form click", "form up L 21,21"}));
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, MouseRoutingDestroying,
    ::testing::Values(
        DestroyingHandler{"OnMouseDown", {"a move 10,10", "a down L 10,10", "form move 21,21", "form up L 21,21"}},
        DestroyingHandler{"OnMouseMove", {"a move 10,10", "a down L 10,10", "a move 11,11", "form up L 21,21"}},
        DestroyingHandler{"OnClick", {"a move 10,10", "a down L 10,10", "a move 11,11", "a click"}},
        DestroyingHandler{"OnMouseUp", {"a move 10,10", "a down L 10,10", "a move 11,11", "a click", "a up L 11,11"}}),
    [](const ::testing::TestParamInfo<DestroyingHandler>& info) { return TestName(info.param.handler); });

// The control holding the mouse can leave the form without being
// destroyed through it: taken out of its parent, or with an ancestor taken
// out. From then on it has no say over the form's mouse, even once it is
// destroyed.
TEST_F(MouseRouting, a_control_taken_off_the_form_while_it_holds_the_mouse_lets_go_of_it)
{
    struct Case {
        const char* what;
        std::function<void()> takeOff;
        std::function<void()> destroy;
    };
    const Case cases[] = {
        {"out of its parent", [this] { inPanel->SetParent(nullptr); }, [this] { delete inPanel; }},
        {"with its panel", [this] { panel->SetParent(nullptr); }, [this] { delete panel; delete inPanel; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        At(215, 15);  // over inPanel
        Press();
        ASSERT_EQ(form->MouseCapture(), inPanel);
        c.takeOff();
        EXPECT_EQ(form->MouseCapture(), nullptr);
        c.destroy();
        log.clear();
        At(350, 250);
        Release();
        EXPECT_EQ(log, (std::vector<std::string>{"form move 350,250", "form up L 350,250"}));
        EXPECT_EQ(screen.capture(), nullptr);

        // Put back for the next case.
        panel = new TPanel(form);
        panel->SetBounds(200, 0, 100, 100);
        panel->SetParent(form);
        Watch(panel, "panel");
        inPanel = Picture("inPanel", 10, 10, 20, 20, panel);
    }
}


// The hook sees the message record as Windows packs it, 16 bits a
// coordinate; the controls get where the pointer really is.
TEST(WideForm, controls_past_32767_pixels_get_their_true_coordinates_while_the_hook_sees_the_packed_record)
{
    platform::OffscreenPlatform screen;
    screen.screen = {70000, 400};
    platform::installOffscreen(&screen);
    forms::ScopedQueue queue(screen);
    TApplication* const previous = Application;
    {
        TApplication app;
        Application = &app;
        auto* form = new TForm(&app);
        form->SetBounds(0, 0, 60000, 100);
        auto* far = new TImage(form);
        far->SetBounds(40000, 10, 100, 50);
        far->SetParent(form);
        std::vector<std::string> log;
        far->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
            log.push_back("down " + std::to_string(x) + "," + std::to_string(y));
        };
        auto* events = new TApplicationEvents(form);
        events->OnMessage = [&](tagMSG& msg, bool&) {
            if (msg.message == WM_LBUTTONDOWN)
                log.push_back("hook " + std::to_string(MouseX(msg.lParam)) + "," + std::to_string(MouseY(msg.lParam)) +
                              " at " + std::to_string(msg.pt.x));
        };
        form->Show();
        app.ProcessMessages();
        screen.moveMouse(40050, 30);
        screen.press(Button::Left);
        app.ProcessMessages();
        // 40050 packed into 16 signed bits is 40050 - 65536.
        EXPECT_EQ(log, (std::vector<std::string>{"hook -25486,30 at 40050", "down 50,20"}));
        screen.release(Button::Left);
        app.ProcessMessages();
        delete form;
        Application = previous;
    }
    platform::installOffscreen(nullptr);
}

}  // namespace
