// A resize step paints and presents only what it changes; what the window
// shows after every step is what painting the whole form afresh shows.
#include "app/main_window_fixture.h"

namespace {

using platform::Button;

class ResizeRepaint : public MainWindowTest {
protected:
    ResizeRepaint() { ShowForm(); }

    // Screen point of a window-client point.
    void At(int x, int y) { MoveTo(Form1->Left() + x, Form1->Top() + y); }

    // How many pixels the window shows otherwise than the whole form painted
    // from scratch into a frame of its own at the form's size; the first
    // mismatch leaves both frames to look at.
    long long PixelsUnlikeAWholeRepaint(const std::string& what)
    {
        const platform::Pixels& shown = Frame();
        const int width = Form1->ClientWidth();
        const int height = Form1->ClientHeight();
        if (shown.width != width || shown.height != height) {
            ADD_FAILURE() << what << ": the window shows " << shown.width << " x " << shown.height << ", the form is "
                          << width << " x " << height;
            return static_cast<long long>(width) * height;
        }
        platform::Pixels whole(width, height);
        Form1->Compose(whole, {0, 0, width, height});
        long long wrong = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (shown.at(x, y) == whole.at(x, y))
                    continue;
                if (++wrong == 1)
                    ADD_FAILURE() << what << ": first wrong pixel at " << x << ", " << y << ": " << std::hex
                                  << shown.at(x, y) << " instead of " << whole.at(x, y);
            }
        }
        if (wrong && !savedMismatch_) {
            savedMismatch_ = true;
            SaveFrame(shown, "resize-repaint-shown");
            SaveFrame(whole, "resize-repaint-whole");
        }
        return wrong;
    }

    long long PresentedPixels() const
    {
        long long sum = 0;
        for (const platform::Rect& r : screen.window(Form1->Handle())->lastChanged)
            sum += static_cast<long long>(r.width) * r.height;
        return sum;
    }

private:
    bool savedMismatch_ = false;
};

struct Grip {
    const char* name;
    int x, y;    // where it is pressed, in window coordinates, the window at its minimum
    int dx, dy;  // the pointer's way out: the window grows
};

const Grip kGrips[] = {
    {"right edge", 597, 200, 1, 0},          {"bottom edge", 300, 517, 0, 1},
    {"left edge", 2, 200, -1, 0},            {"bottom-right corner", 597, 517, 1, 1},
    {"bottom-left corner", 2, 517, -1, 1},
};

// Where the pointer goes, in steps of the grip's way out from where it was
// pressed: a pixel at a time out and back, then jumps in and out, below the
// minimum (which holds the size, or slides the window) and back.
std::vector<int> PointerSteps()
{
    std::vector<int> steps;
    for (int i = 1; i <= 200; ++i)
        steps.push_back(i);
    for (int i = 199; i >= 0; --i)
        steps.push_back(i);
    for (int jump : {-120, 0, 260, -37, 1, -300, 90, 0})
        steps.push_back(jump);
    return steps;
}

TEST_F(ResizeRepaint, every_step_of_every_grip_shows_what_a_whole_repaint_shows)
{
    for (const Grip& g : kGrips) {
        SCOPED_TRACE(g.name);
        Form1->SetBounds(340, 252, 600, 520);
        Pump();
        At(g.x, g.y);
        Press();
        ASSERT_TRUE(Form1->Resizing);
        const int pressX = Form1->Left() + g.x;
        const int pressY = Form1->Top() + g.y;
        int sizesSeen = 0;
        int lastWidth = 0;
        int lastHeight = 0;
        for (int step : PointerSteps()) {
            MoveTo(pressX + step * g.dx, pressY + step * g.dy);
            const std::string what = std::string(g.name) + " at " + std::to_string(step) + " (" +
                                     std::to_string(Form1->Width()) + " x " + std::to_string(Form1->Height()) + ")";
            if (PixelsUnlikeAWholeRepaint(what) != 0)
                break;
            sizesSeen += Form1->Width() != lastWidth || Form1->Height() != lastHeight;
            lastWidth = Form1->Width();
            lastHeight = Form1->Height();
        }
        Release();
        EXPECT_FALSE(Form1->Resizing);
        // The drag went through every size out and back, not one jump.
        EXPECT_GT(sizesSeen, 400);
        EXPECT_EQ(PixelsUnlikeAWholeRepaint(std::string(g.name) + ", released"), 0);
    }
}

TEST_F(ResizeRepaint, moving_by_the_title_changes_no_pixel)
{
    const int left = Form1->Left();
    const int top = Form1->Top();
    int steps = 0;
    screen.moveLoop = [&](HWND) {
        for (int i = 1; i <= 300; ++i) {
            // Out a pixel at a time, a jump, and back.
            const int dx = i <= 250 ? i : 250 - 40 * (i - 250);
            screen.moveMouse(left + 200 + dx, top + 10 + dx / 2);
            ++steps;
            if (PixelsUnlikeAWholeRepaint("moved by " + std::to_string(dx)) != 0)
                return;
        }
    };
    At(200, 10);
    Press();
    Release();
    EXPECT_EQ(steps, 300);
    EXPECT_EQ(screen.moveLoopsRun, 1);
    EXPECT_EQ(Form1->Left(), left + 250 - 40 * 50);
    EXPECT_EQ(PixelsUnlikeAWholeRepaint("after the move"), 0);
}

// What a step of one pixel to the right must change: the right border moves
// a pixel, so its columns and the one it uncovers, the whole height; the
// close button moves a pixel, so its columns and one more, its height. The
// title strip and the bottom edge each gain a column, inside the border's.
// Whatever else a step presents is pixels that did not change.
TEST_F(ResizeRepaint, a_one_pixel_step_of_the_right_edge_presents_only_the_border_and_the_close_button)
{
    for (int height : {520, 900}) {
        SCOPED_TRACE(height);
        Form1->SetBounds(100, 50, 600, height);
        Pump();
        At(597, 200);
        Press();
        const int pressX = Form1->Left() + 597;
        const int pressY = Form1->Top() + 200;
        // The first move takes the edge to 10 pixels beyond the pointer.
        MoveTo(pressX, pressY);
        for (int step : PointerSteps()) {
            if (step < 0 || step > 200)
                break;  // the one-pixel steps only
            const int widthBefore = Form1->Width();
            MoveTo(pressX + step, pressY);
            ASSERT_EQ(std::abs(Form1->Width() - widthBefore), 1);
            const long long mustChange = static_cast<long long>(Form1->Panel4->Width() + 1) * Form1->Height() +
                                         static_cast<long long>(Form1->Image9->Width() + 1) * Form1->Image9->Height();
            ASSERT_LE(PresentedPixels(), mustChange) << "at " << Form1->Width() << " x " << Form1->Height() << ", of "
                                                     << static_cast<long long>(Form1->Width()) * Form1->Height();
        }
        Release();
        EXPECT_EQ(PixelsUnlikeAWholeRepaint("after the drag"), 0);
    }
}

// The frame's room to grow serves a drag: it goes when the drag ends, and a
// new drag past the fitted size gets it again.
TEST_F(ResizeRepaint, the_frame_gives_back_its_room_to_grow_when_the_drag_ends)
{
    const platform::Pixels& frame = Form1->Framebuffer();
    for (int drag = 1; drag <= 2; ++drag) {
        SCOPED_TRACE(drag);
        At(597, 517);  // bottom-right corner
        Press();
        const int pressX = Form1->Left() + 597;
        const int pressY = Form1->Top() + 517;
        for (int step = 1; step <= 40 * drag; ++step)
            MoveTo(pressX + 3 * step, pressY + 2 * step);
        // Precondition: the drag made room beyond the window's size.
        ASSERT_EQ(frame.width, Form1->Width());
        ASSERT_EQ(frame.height, Form1->Height());
        ASSERT_GT(frame.data.size(), static_cast<std::size_t>(frame.width) * frame.height);
        Release();
        EXPECT_EQ(frame.width, Form1->Width());
        EXPECT_EQ(frame.height, Form1->Height());
        EXPECT_EQ(frame.stride, frame.width);
        EXPECT_EQ(frame.data.size(), static_cast<std::size_t>(Form1->Width()) * Form1->Height());
        EXPECT_EQ(frame.data.capacity(), frame.data.size());
        // Nothing the window shows changed by it.
        EXPECT_EQ(PixelsUnlikeAWholeRepaint("released"), 0);
        // The next step paints and presents on the fitted frame.
        Form1->SetBounds(Form1->Left(), Form1->Top(), Form1->Width() - 30, Form1->Height() - 20);
        Pump();
        EXPECT_EQ(PixelsUnlikeAWholeRepaint("resized after the drag"), 0);
        Form1->SetBounds(Form1->Left(), Form1->Top(), 600, 520);
        Pump();
    }
}

}  // namespace
