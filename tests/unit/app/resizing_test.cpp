#include "app/main_window_fixture.h"

namespace {

using platform::Button;

struct Bounds {
    int left, top, width, height;
    friend bool operator==(const Bounds& a, const Bounds& b)
    {
        return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
    }
    friend std::ostream& operator<<(std::ostream& out, const Bounds& b)
    {
        return out << '(' << b.left << ", " << b.top << ", " << b.width << " x " << b.height << ')';
    }
};

class Resizing : public MainWindowTest {
protected:
    Resizing() { ShowForm(); }
    Bounds Now() const { return {Form1->Left(), Form1->Top(), Form1->Width(), Form1->Height()}; }
    // Screen point of a window-client point.
    void At(int x, int y) { MoveTo(Form1->Left() + x, Form1->Top() + y); }
};

struct StepCase {
    const char* what;
    int mode;
    Bounds start;
    int x, y;  // the cursor, in screen coordinates
    Bounds expected;
};

void PrintTo(const StepCase& c, std::ostream* out)
{
    *out << c.what;
}

class ResizeSteps : public Resizing, public ::testing::WithParamInterface<StepCase> {};

TEST_P(ResizeSteps, put_the_window_where_the_mode_says)
{
    const StepCase& c = GetParam();
    Form1->SetBounds(c.start.left, c.start.top, c.start.width, c.start.height);
    Form1->ResizeMode = c.mode;
    Form1->Resizing = true;
    screen.warpPointer(c.x, c.y);
    MSG msg{};
    msg.message = WM_MOUSEMOVE;
    bool handled = false;
    Form1->ApplicationEvents1Message(msg, handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(Form1->CursorPos.x, c.x);
    EXPECT_EQ(Form1->CursorPos.y, c.y);
    EXPECT_EQ(Now(), c.expected);
    // The window system agrees, and the title bar followed.
    const platform::Bounds b = screen.windowBounds(Form1->Handle());
    EXPECT_EQ((Bounds{b.left, b.top, b.width, b.height}), c.expected);
    EXPECT_EQ(Form1->Image3->Width(), c.expected.width - 10);
    EXPECT_EQ(Form1->Image9->Left(), c.expected.width - 67);
}

const Bounds kStart{300, 200, 700, 600};

INSTANTIATE_TEST_SUITE_P(
    Cases, ResizeSteps,
    ::testing::Values(
        // Right edge: 10 pixels beyond the cursor, never narrower than 600.
        StepCase{"right_edge_out", 8, kStart, 1200, 50, {300, 200, 910, 600}},
        StepCase{"right_edge_past_the_minimum", 8, kStart, 500, 50, {300, 200, 600, 600}},
        // Bottom edge: 10 pixels below the cursor, never lower than 520.
        StepCase{"bottom_edge_out", 6, kStart, 10, 900, {300, 200, 700, 710}},
        StepCase{"bottom_edge_past_the_minimum", 6, kStart, 10, 300, {300, 200, 700, 520}},
        StepCase{"bottom_right_out", 5, kStart, 1200, 900, {300, 200, 910, 710}},
        StepCase{"bottom_right_past_both_minimums", 5, kStart, 100, 100, {300, 200, 600, 520}},
        // Left edge: the left edge at the cursor; held at 600 wide, the
        // window slides along instead of shrinking.
        StepCase{"left_edge_out", 7, kStart, 200, 50, {200, 200, 800, 600}},
        StepCase{"left_edge_in", 7, kStart, 350, 50, {350, 200, 650, 600}},
        StepCase{"left_edge_past_the_minimum_slides", 7, kStart, 500, 50, {500, 200, 600, 600}},
        StepCase{"left_edge_far_past_the_minimum", 7, kStart, 900, 50, {900, 200, 600, 600}},
        // Bottom-left corner: no allowance below; held at 520 high, the
        // window moves so that its bottom edge stays at the cursor.
        StepCase{"bottom_left_out", 4, kStart, 200, 900, {200, 200, 800, 700}},
        StepCase{"bottom_left_up_past_the_minimum", 4, kStart, 200, 500, {200, -20, 800, 520}},
        StepCase{"bottom_left_right_past_the_minimum", 4, kStart, 500, 1000, {500, 200, 600, 800}},
        StepCase{"bottom_left_past_both_minimums", 4, kStart, 1000, 300, {1000, -220, 600, 520}},
        // Anything else does nothing.
        StepCase{"mode_0", 0, kStart, 1200, 900, kStart},
        StepCase{"mode_3", 3, kStart, 1200, 900, kStart},
        StepCase{"mode_9", 9, kStart, 1200, 900, kStart},
        StepCase{"mode_minus_1", -1, kStart, 1200, 900, kStart}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.what); });

TEST_F(Resizing, the_hook_only_refreshes_the_cursor_while_idle)
{
    const Bounds before = Now();
    Form1->ResizeMode = 8;
    screen.warpPointer(1234, 567);
    MSG msg{};
    bool handled = false;
    Form1->ApplicationEvents1Message(msg, handled);
    EXPECT_EQ(Form1->CursorPos.x, 1234);
    EXPECT_EQ(Form1->CursorPos.y, 567);
    EXPECT_EQ(Now(), before);
    EXPECT_FALSE(handled);
}

TEST_F(Resizing, each_grip_sets_the_mode_from_the_last_digit_of_its_name)
{
    struct Grip {
        TControl* control;
        int mode;
    };
    for (const Grip& g : {Grip{Form1->Image4, 4}, Grip{Form1->Image5, 5}, Grip{Form1->Image6, 6}, Grip{Form1->Image7, 7},
                          Grip{Form1->Image8, 8}}) {
        SCOPED_TRACE(g.control->Name());
        int x = g.control->Left() + 2, y = g.control->Top() + 2;
        for (TControl* p = g.control->Parent(); p != Form1; p = p->Parent()) {
            x += p->Left();
            y += p->Top();
        }
        At(x, y);
        EXPECT_EQ(Form1->ResizeMode, g.mode);
    }
    // Elsewhere the mode stays as it was.
    At(300, 400);
    EXPECT_EQ(Form1->ResizeMode, 8);
}

TEST_F(Resizing, a_grip_whose_name_has_no_final_digit_raises_a_conversion_error)
{
    Form1->Image8->SetName("RightGrip");
    At(597, 200);
    ASSERT_EQ(screen.messageBoxes.size(), 1u);
    EXPECT_EQ(screen.messageBoxes[0].text, "'p' is not a valid integer value.");
    // The window goes on working.
    At(2, 200);
    EXPECT_EQ(Form1->ResizeMode, 7);
}

TEST_F(Resizing, a_left_drag_on_the_right_edge_resizes_until_the_release)
{
    const Bounds start = Now();
    At(597, 200);
    Press();
    EXPECT_TRUE(Form1->Resizing);
    for (int dx = 10; dx <= 200; dx += 10)
        MoveTo(start.left + 597 + dx, start.top + 200);
    EXPECT_EQ(Now(), (Bounds{start.left, start.top, 597 + 200 + 10, start.height}));
    // Released anywhere: the resize ends.
    MoveTo(5, 5);
    Release();
    EXPECT_FALSE(Form1->Resizing);
    const Bounds end = Now();
    MoveTo(900, 900);
    EXPECT_EQ(Now(), end);
}

// The window system has the release and the moves after it before the
// loop takes them: the drag still ends where the button came up.
TEST_F(Resizing, a_program_behind_its_input_ends_the_drag_where_the_button_came_up)
{
    for (Button button : {Button::Left, Button::Right}) {
        SCOPED_TRACE(button == Button::Left ? "left" : "right");
        Form1->SetBounds(300, 200, 600, 520);
        Pump();
        At(597, 200);  // right edge
        Press(button);
        screen.moveMouse(300 + 700, 400);
        screen.release(button);
        screen.moveMouse(300 + 900, 400);
        screen.moveMouse(300 + 950, 450);
        Pump();
        EXPECT_FALSE(Form1->Resizing);
        EXPECT_EQ(Now(), (Bounds{300, 200, 700 + 10, 520}));
    }
}

TEST_F(Resizing, a_right_press_resizes_too_and_its_release_far_from_every_grip_ends_it)
{
    const Bounds start = Now();
    At(300, 517);  // bottom edge
    Press(Button::Right);
    EXPECT_TRUE(Form1->Resizing);
    MoveTo(start.left + 300, start.top + 700);
    EXPECT_EQ(Now().height, 700 + 10);
    // Far from the grips; the grip still gets the release.
    MoveTo(5, 5);
    Release(Button::Right);
    EXPECT_FALSE(Form1->Resizing);
    const Bounds end = Now();
    MoveTo(start.left + 300, start.top + 900);
    MoveTo(start.left + 800, start.top + 950);
    EXPECT_EQ(Now(), end);
}

// Every step of a drag shows the new size and the frame painted for it
// together, presented once, whichever grip is dragged.
TEST_F(Resizing, each_step_presents_one_frame_of_the_new_size_with_the_size_change)
{
    struct Grip {
        const char* name;
        int x, y;    // where it is pressed, in window coordinates
        int dx, dy;  // one step of the pointer
    };
    for (const Grip& g : {Grip{"right edge", 597, 200, 3, 0}, Grip{"bottom edge", 300, 517, 0, 3},
                          Grip{"left edge", 2, 200, -3, 0}, Grip{"bottom-right corner", 597, 517, 3, 3},
                          Grip{"bottom-left corner", 2, 517, -3, 3}}) {
        SCOPED_TRACE(g.name);
        Form1->SetBounds(300, 200, 600, 520);
        Pump();
        At(g.x, g.y);
        Press();
        const platform::OffscreenPlatform::Window& w = *screen.window(Form1->Handle());
        for (int i = 1; i <= 5; ++i) {
            const int presentsBefore = w.presents;
            MoveTo(300 + g.x + i * g.dx, 200 + g.y + i * g.dy);
            EXPECT_EQ(w.presents, presentsBefore + 1) << "step " << i;
            EXPECT_EQ(w.frame.width, Form1->Width());
            EXPECT_EQ(w.frame.height, Form1->Height());
        }
        Release();
        EXPECT_TRUE(Now().width > 600 || Now().height > 520) << "the drag resized nothing";
        EXPECT_EQ(w.sizeChangesWithoutTheirFrame, 0);
    }
}

// A step presents the strips it changed, not the whole window, and what
// shows is what a whole repaint of the new size would show.
TEST_F(Resizing, a_step_presents_only_what_it_changed)
{
    for (const char* grip : {"right edge", "bottom-right corner"}) {
        SCOPED_TRACE(grip);
        Form1->SetBounds(100, 100, 1200, 900);
        Pump();
        const bool corner = std::string(grip) == "bottom-right corner";
        At(1197, corner ? 897 : 400);
        Press();
        MoveTo(100 + 1197 + 4, 100 + (corner ? 897 + 4 : 400));
        const platform::OffscreenPlatform::Window& w = *screen.window(Form1->Handle());
        long long presented = 0;
        for (const platform::Rect& r : w.lastChanged)
            presented += static_cast<long long>(r.width) * r.height;
        const long long whole = static_cast<long long>(Form1->Width()) * Form1->Height();
        EXPECT_LT(presented * 10, whole) << "presented " << presented << " of " << whole << " pixels";
        platform::Pixels expected(Form1->ClientWidth(), Form1->ClientHeight());
        TCanvas canvas(expected);
        Form1->PaintAll(canvas);
        int wrong = 0;
        for (int y = 0; y < expected.height; ++y)
            for (int x = 0; x < expected.width; ++x)
                wrong += w.frame.at(x, y) != expected.at(x, y);
        EXPECT_EQ(wrong, 0);
        Release();
    }
}

TEST_F(Resizing, many_small_steps_end_where_the_last_cursor_position_says)
{
    const Bounds start = Now();
    At(597, 517);  // bottom-right corner
    Press();
    int x = 0, y = 0;
    for (int i = 0; i < 400; ++i) {
        x = start.left + 597 + (i % 7) * 13 - 30 + i / 2;
        y = start.top + 517 + ((i * 5) % 11) * 9 - 40 + i / 3;
        MoveTo(x, y);
    }
    Release();
    const int width = std::max(600, x - start.left + 10);
    const int height = std::max(520, y - start.top + 10);
    EXPECT_EQ(Now(), (Bounds{start.left, start.top, width, height}));
}

}  // namespace
