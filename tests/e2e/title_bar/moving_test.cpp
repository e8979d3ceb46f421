// Dragging the real program's window by its title bar: only a left drag
// that starts on the strip moves it, and by exactly the pointer's travel.
#include "title_bar/title_bar_fixture.h"

#include <cstdio>
#include <ostream>
#include <string>

namespace peekaboo_e2e {
namespace {

struct DragCase {
    std::string name;
    int button;
    e2e::Point from;  // window-local
    e2e::Point delta;
    bool moves;
};

std::ostream& operator<<(std::ostream& out, const DragCase& c)
{
    return out << c.name;
}

std::string signedPoint(e2e::Point p)
{
    char text[48];
    std::snprintf(text, sizeof text, "(%+d, %+d)", p.x, p.y);
    return text;
}

const char* buttonName(int button)
{
    return button == kLeftButton ? "left" : button == kMiddleButton ? "middle" : "right";
}

// The window is 600 wide when a test starts: the strip spans x 5..594 and
// the close button x 533..578, both from y 0 to 21 (the button to 19).
const DragCase kDragCases[] = {
    {"left_on_strip_right_and_down", kLeftButton, {100, 10}, {123, 77}, true},
    {"left_on_strip_left_and_up", kLeftButton, {300, 12}, {-211, -143}, true},
    {"left_on_strip_top_row_far_left", kLeftButton, {5, 0}, {37, 410}, true},
    {"left_on_strip_right_of_close_button", kLeftButton, {590, 21}, {-300, 5}, true},
    {"right_on_strip", kRightButton, {100, 10}, {123, 77}, false},
    {"middle_on_strip", kMiddleButton, {100, 10}, {123, 77}, false},
    // Released far from the button, so it does not close either.
    {"left_on_close_button", kLeftButton, {555, 10}, {123, 77}, false},
    {"left_on_left_end_cap", kLeftButton, {2, 15}, {123, 77}, false},
    {"left_on_right_end_cap", kLeftButton, {597, 15}, {-123, 77}, false},
    {"left_on_body", kLeftButton, {300, 100}, {123, 77}, false},
};

class TitleBarDrag : public TitleBarTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(TitleBarDrag, MovesTheWindowByTheDragOnlyForALeftDragOnTheStrip)
{
    const DragCase& c = GetParam();
    startProgram();
    const e2e::Rect before = bounds();
    // The points are chosen for the first showing's width.
    ASSERT_EQ(before.width, 600) << "the window did not start 600 pixels wide";

    dragBy(onScreen(c.from), c.delta, c.button);
    const e2e::Rect after = waitForStillBounds();

    const e2e::Point moved{after.x - before.x, after.y - before.y};
    std::printf("[ measured ] %s drag from window-local %s by %s: window %s -> %s, moved by %s\n",
                buttonName(c.button), e2e::toString(c.from).c_str(), signedPoint(c.delta).c_str(),
                e2e::toString(before).c_str(), e2e::toString(after).c_str(), signedPoint(moved).c_str());

    const e2e::Point expectedMove = c.moves ? c.delta : e2e::Point{0, 0};
    EXPECT_EQ(moved, expectedMove) << "the window moved by " << signedPoint(moved);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_EQ(waitForLook(Look::Normal), "");
    // The press that started the drag is over: the close button, wherever
    // the window now is, takes the next press itself.
    expectStillResponds();
}

INSTANTIATE_TEST_SUITE_P(Cases, TitleBarDrag, ::testing::ValuesIn(kDragCases),
                         [](const ::testing::TestParamInfo<DragCase>& info) { return info.param.name; });

// Two drags in a row: the second starts from where the first left the
// window and adds up with it.
TEST_F(TitleBarTest, SecondDragContinuesFromWhereTheFirstLeftTheWindow)
{
    startProgram();
    const e2e::Rect start = bounds();
    dragBy(onScreen({200, 8}), {150, 90}, kLeftButton);
    const e2e::Rect middle = waitForStillBounds();
    dragBy(onScreen({450, 15}), {-260, 40}, kLeftButton);
    const e2e::Rect end = waitForStillBounds();
    std::printf("[ measured ] two drags: %s -> %s -> %s\n", e2e::toString(start).c_str(),
                e2e::toString(middle).c_str(), e2e::toString(end).c_str());
    EXPECT_EQ((e2e::Point{middle.x - start.x, middle.y - start.y}), (e2e::Point{150, 90}));
    EXPECT_EQ((e2e::Point{end.x - start.x, end.y - start.y}), (e2e::Point{-110, 130}));
    expectStillResponds();
}

// A quick click on the strip, its press and release back to back, and then
// the pointer going on with no button down: the click began no move that
// outlives it, so the window stays where it was. A move asked of the
// window manager for the press must not start after the release (the
// window would follow the pointer with no button held). Three clicks, on
// three points of the strip, each followed by a move across the window.
TEST_F(TitleBarTest, QuickClickOnTheStripThenAPointerMoveLeavesTheWindowWhereItWas)
{
    startProgram();
    const e2e::Rect start = bounds();
    const e2e::Point clicks[] = {{100, 10}, {300, 5}, {450, 18}};
    for (e2e::Point local : clicks) {
        const e2e::Point at = onScreen(local);
        desktop().moveTo(at);
        press(kLeftButton);
        release(kLeftButton);
        const int steps = 8;
        for (int i = 1; i <= steps; ++i) {
            desktop().moveTo(at.x + 160 * i / steps, at.y + 120 * i / steps);
            e2e::pause(30ms);
        }
        const e2e::Rect after = waitForStillBounds();
        std::printf("[ measured ] quick click at window-local %s, then the pointer on by (+160, +120): window %s -> %s\n",
                    e2e::toString(local).c_str(), e2e::toString(start).c_str(), e2e::toString(after).c_str());
        EXPECT_EQ(after, start) << "the window moved after a quick click at window-local " << e2e::toString(local);
        if (after != start) {
            break;  // it follows the pointer now: later clicks would land elsewhere
        }
    }
    expectStillResponds();
}

} // namespace
} // namespace peekaboo_e2e
