// The framework's own error box, for window systems that have none: how it
// looks, how it is dismissed, and that it is modal.
#include "support/offscreen_app.h"

#include "platform/process.h"
#include "platform/text/freetype_text.h"

#include <algorithm>

#include <functional>
#include <vector>

namespace {

using platform::Button;

// Runs the framework's own error box against the offscreen platform. The box has its own message
// loop, so ShowException does not return while it is up. A test therefore hands its input to
// Script first, then calls Show, and checks afterwards what the steps saw.
class MessageForm : public OffscreenAppTest {
protected:
    MessageForm()
    {
        screen.hasMessageBox = false;
        // The last part of this path, "peekaboo", is the name the standard error test expects in
        // front of the message.
        screen.executable = "/usr/bin/peekaboo";
    }

    // Each time the box's loop waits for input, the next step runs.
    void Script(std::vector<std::function<void()>> steps)
    {
        steps_ = std::move(steps);
        next_ = 0;
        screen.onIdle = [this] {
            if (next_ < steps_.size()) {
                // The index goes up before the step is called, so a step that returns early on a
                // failed ASSERT still counts as run and is not repeated.
                steps_[next_++]();
                return;
            }
            ADD_FAILURE() << "the box is still up after the last step";
            queue.queue().postQuit(1);  // ends the box's loop, so the test ends
        };
    }

    // The box: the topmost visible window.
    HWND Box() const
    {
        // Keeps the last match, so it relies on windows() listing from bottom to top. A visible
        // form matches too, but the box lies above it. The result is null when no such window is
        // visible.
        HWND top = nullptr;
        for (HWND w : screen.windows())
            if (screen.window(w)->visible && !screen.window(w)->isApplicationWindow)
                top = w;
        return top;
    }

    void Show(const String& message)
    {
        // The messages here carry no full stop. The box adds one, which is why the expected texts
        // below end in ".".
        Exception failure(message);
        App().ShowException(&failure);
    }

    std::size_t StepsRun() const { return next_; }

private:
    std::vector<std::function<void()>> steps_;
    std::size_t next_ = 0;
};

struct DismissCase {
    // Serves both as the printed parameter and, through TestName, as the end of the test's name.
    const char* name;
    std::function<void(platform::OffscreenPlatform&, HWND box)> dismiss;
};

void PrintTo(const DismissCase& c, std::ostream* out)
{
    *out << c.name;
}

class Dismissing : public MessageForm, public ::testing::WithParamInterface<DismissCase> {};

TEST_P(Dismissing, ends_the_box_and_takes_its_window_away)
{
    // Declared outside the step because the handle is needed after Show returns, to look up
    // whether its window is gone.
    HWND box = nullptr;
    Script({[&] {
        box = Box();
        ASSERT_NE(box, nullptr);
        GetParam().dismiss(screen, box);
    }});
    Show("Out of paper");
    EXPECT_EQ(StepsRun(), 1u);
    // The ASSERT inside the step leaves only the lambda, so the test itself has to check again.
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(screen.window(box), nullptr) << "the box's window is still there";
    EXPECT_TRUE(screen.messageBoxes.empty()) << "a system box was recorded";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Dismissing,
    ::testing::Values(DismissCase{"Enter", [](platform::OffscreenPlatform& s, HWND) { s.keyDown(VK_RETURN); }},
                      DismissCase{"Escape", [](platform::OffscreenPlatform& s, HWND) { s.keyDown(VK_ESCAPE); }},
                      DismissCase{"a click on OK",
                                  [](platform::OffscreenPlatform& s, HWND box) {
                                      // OK sits centred at the bottom.
                                      const platform::Bounds b = s.window(box)->bounds;
                                      // Half the width across and 20 pixels above the bottom edge:
                                      // in a box 240 wide, 120 pixels from its left.
                                      s.moveMouse(b.left + b.width / 2, b.top + b.height - 20);
                                      s.press(Button::Left);
                                      s.release(Button::Left);
                                  }},
                      DismissCase{"a close from the window system",
                                  [](platform::OffscreenPlatform& s, HWND box) { s.askToClose(box); }}),
    [](const ::testing::TestParamInfo<DismissCase>& info) { return TestName(info.param.name); });

TEST_F(MessageForm, other_keys_and_clicks_beside_OK_leave_it_up)
{
    Script({[&] {
                screen.keyDown(VK_SPACE);
                const platform::Bounds b = screen.window(Box())->bounds;
                // The same height as a click on OK, but near the left edge, so only the horizontal
                // position misses the button.
                screen.moveMouse(b.left + 10, b.top + b.height - 20);
                screen.press(Button::Left);
                screen.release(Button::Left);
            },
            [&] { screen.keyDown(VK_ESCAPE); }});
    Show("Out of paper");
    // The second step can run only if the box outlived the space key and the click of the first.
    EXPECT_EQ(StepsRun(), 2u);
}

TEST_F(MessageForm, is_centred_and_as_wide_as_its_text_needs)
{
    // Long enough to take the box past its minimum width of 240, so that the text alone decides
    // the width.
    const String longText(120, 'W');
    platform::Bounds bounds;
    platform::Pixels frame;
    Script({[&] {
        // Bounds and frame are copied while the box is up, since its window no longer exists once
        // Show returns.
        bounds = screen.window(Box())->bounds;
        frame = screen.window(Box())->frame;
        screen.keyDown(VK_ESCAPE);
    }});
    Show(longText);
    const int textWidth = screen.renderText({"MS Sans Serif", -11, false, false}, longText + ".").width;
    // 16 pixels of margin on either side of the text.
    EXPECT_EQ(bounds.width, textWidth + 32);
    EXPECT_EQ(bounds.left, (screen.screen.width - bounds.width) / 2);
    EXPECT_EQ(bounds.top, (screen.screen.height - bounds.height) / 2);
    ASSERT_EQ(frame.width, bounds.width);
    // Black text in the body, white text on the blue title bar.
    int black = 0;
    int white = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            // Each comparison adds 0 or 1. The title bar is rows 0 to 21, and row 22 is counted in
            // neither sum.
            black += y > 22 && frame.at(x, y) == 0x000000;
            white += y < 22 && frame.at(x, y) == 0xFFFFFF;
        }
    EXPECT_GT(black, 200);
    EXPECT_GT(white, 20);
}

TEST_F(MessageForm, keeps_input_from_the_other_windows_and_the_hook_while_it_is_up)
{
    TForm* form = new TForm(&App());
    form->SetBounds(10, 10, 200, 200);
    auto* image = new TImage(form);
    image->SetBounds(0, 0, 200, 200);
    image->SetParent(form);
    int presses = 0;
    image->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++presses; };
    auto* hook = new TApplicationEvents(form);
    int hooked = 0;
    hook->OnMessage = [&](tagMSG&, bool&) { ++hooked; };
    form->Show();
    Pump();
    // Showing the form may already have sent messages through the hook. Only those that arrive
    // during the box are to count.
    hooked = 0;

    Script({[&] {
                // Lies over the picture, at 40,40 within it, so the press would reach OnMouseDown
                // if the box were not modal.
                screen.moveMouse(50, 50);
                screen.press(Button::Left);
                screen.release(Button::Left);
            },
            [&] { screen.keyDown(VK_RETURN); }});
    Show("Busy");
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(hooked, 0);
    // Afterwards the window takes clicks again.
    MoveTo(50, 50);
    Press();
    EXPECT_EQ(presses, 1);
}

TEST_F(MessageForm, a_quit_ends_the_box_and_is_left_for_the_application)
{
    Script({[&] { queue.queue().postQuit(0); }});
    Show("Bye");
    MSG msg{};
    // getMessage returns false for a quit. Had the box's loop used it up, the application's own
    // loop would not learn that it should end.
    EXPECT_FALSE(queue.queue().getMessage(msg));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
}

TEST_F(MessageForm, without_any_font_file_it_shows_in_the_built_in_font)
{
    screen.textFailure = "no font found for 'MS Sans Serif'";
    platform::Bounds bounds;
    platform::Pixels frame;
    Script({[&] {
        bounds = screen.window(Box())->bounds;
        frame = screen.window(Box())->frame;
        screen.keyDown(VK_RETURN);
    }});
    // Compared as a difference, because earlier tests in the same process may have raised the
    // count.
    const int unshownBefore = platform::messagesUnshown();
    testing::internal::CaptureStderr();
    Show("Out of paper");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(platform::messagesUnshown(), unshownBefore);
    // Without the step the frame would still be empty, and the pixel loops below read from it.
    ASSERT_EQ(StepsRun(), 1u);
    // As wide as the built-in font makes the message, and the same text in
    // its place: its glyphs in black, one row below the label's top.
    const platform::TextImage text = platform::text::BuiltInRender({"MS Sans Serif", -11}, "Out of paper.");
    // Text up to 208 pixels wide gives the minimum of 240; text of 220 would give 252.
    EXPECT_EQ(bounds.width, std::max(240, text.width + 32));
    const int top = 22 + 16;
    int wrong = 0;
    // Counts mismatches both ways: a glyph pixel that is not black, and a black pixel where the
    // glyphs have none.
    for (int y = 0; y < text.height; ++y)
        for (int x = 0; x < text.width; ++x)
            wrong += (frame.at(16 + x, top + y) == 0x000000) != (text.mask[y * text.width + x] != 0);
    EXPECT_EQ(wrong, 0);
    int white = 0;
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < frame.width; ++x)
            white += frame.at(x, y) == 0xFFFFFF;
    EXPECT_GT(white, 20) << "no title on the title bar";
}

TEST_F(MessageForm, when_not_even_the_built_in_font_serves_the_message_goes_to_standard_error_and_counts)
{
    screen.textFailure = "no font found for 'MS Sans Serif'";
    screen.builtInFontFails = true;
    const int unshownBefore = platform::messagesUnshown();
    testing::internal::CaptureStderr();
    // No Script is set, because no box comes up whose loop would need ending.
    Show("Out of paper");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("peekaboo: Out of paper."), std::string::npos) << said;
    EXPECT_NE(said.find("no font found for 'MS Sans Serif'"), std::string::npos) << said;
    EXPECT_EQ(platform::messagesUnshown(), unshownBefore + 1);
    EXPECT_EQ(Box(), nullptr) << "a box was left behind";
}

}  // namespace
