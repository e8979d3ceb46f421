/*
 * Drives the program's window through the X pointer and judges its state by the pixels of the
 * close button. SetUp() loads the two reference pictures that waitForLook() compares with the
 * screen, and startProgram() fills program_, on which the window and coordinate helpers rely, so
 * it has to run before them. Presses and releases go through held_, which lets TearDown() let go
 * of whatever a stopped test left down before it ends the program.
 */
#include "title_bar/title_bar_fixture.h"

#include <optional>
#include <stdexcept>

namespace peekaboo_e2e {

std::string toString(Look look)
{
    return look == Look::Normal ? "normal look (close-normal.bmp)" : "pressed look (close-pressed.bmp)";
}

void TitleBarTest::SetUp()
{
    normalLook_ = loadArtImage("close-normal.bmp");
    pressedLook_ = loadArtImage("close-pressed.bmp");
    // The block must tell the two looks apart, or a look test proves nothing.
    ASSERT_NE(e2e::describeDifferences(normalLook_, pressedLook_), "") << "the two close-button pictures are the same";
}

void TitleBarTest::TearDown()
{
    // Goes to the desktop directly because release() erases from held_, which would invalidate
    // this loop's iterator.
    for (int button : held_) {
        desktop().release(button);
    }
    held_.clear();
    parkPointer();
    stop(program_);
}

void TitleBarTest::startProgram(const std::string& name, e2e::ProcessOptions options)
{
    // Stored before the look is checked, so TearDown() can stop the program even when the throw
    // below ends the test.
    program_ = start(name, std::move(options));
    const std::string mismatch = waitForLook(Look::Normal);
    if (!mismatch.empty()) {
        throw std::runtime_error(name + " did not show the close button in its " + toString(Look::Normal) +
                                 " after starting: " + mismatch);
    }
}

e2e::Rect TitleBarTest::bounds() const
{
    std::optional<e2e::Rect> now = desktop().geometry(program_.window.id);
    if (!now) {
        throw std::runtime_error("the program's window " + std::to_string(program_.window.id) +
                                 " no longer exists; the program: " + program_.process.describe());
    }
    return *now;
}

bool TitleBarTest::windowShows()
{
    if (!program_.process.running()) {
        return false;
    }
    std::optional<e2e::TopLevelWindow> window = desktop().window(program_.window.id);
    return window && window->viewable;
}

e2e::Point TitleBarTest::onScreen(e2e::Point local) const
{
    // Read anew on each call: a point computed before the window moved is stale afterwards.
    e2e::Rect now = bounds();
    return {now.x + local.x, now.y + local.y};
}

e2e::Point TitleBarTest::closeButtonCentre() const
{
    return onScreen(closeButtonArea(bounds().width).centre());
}

void TitleBarTest::press(int button)
{
    // Recorded first, so a press that throws is still released in TearDown(); release() erases
    // last for the same reason.
    held_.insert(button);
    desktop().press(button);
}

void TitleBarTest::release(int button)
{
    desktop().release(button);
    held_.erase(button);
}

void TitleBarTest::dragBy(e2e::Point from, e2e::Point delta, int button, int steps)
{
    desktop().moveTo(from);
    e2e::pause(50ms);
    press(button);
    // Lets the program take the press (and start a move) before the pointer goes.
    e2e::pause(100ms);
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing makes the last step land exactly: a delta of 123 in 8 steps
        // goes 15, 30, 46 and ends at 123, while adding 123 / 8 = 15 each time would end at 120.
        desktop().moveTo(from.x + delta.x * i / steps, from.y + delta.y * i / steps);
        e2e::pause(30ms);
    }
    e2e::pause(100ms);
    release(button);
}

e2e::Image TitleBarTest::closeButtonPixels() const
{
    e2e::Rect now = bounds();
    e2e::Rect button = closeButtonArea(now.width);
    return desktop().grab({now.x + button.x, now.y + button.y, button.width, button.height});
}

std::string TitleBarTest::waitForLook(Look look, std::chrono::milliseconds timeout) const
{
    const e2e::Image& expected = look == Look::Normal ? normalLook_ : pressedLook_;
    const e2e::Image& other = look == Look::Normal ? pressedLook_ : normalLook_;
    e2e::Image shown;
    bool matched = e2e::waitUntil(
        [&] {
            // Kept outside the lambda so that, after a timeout, the message describes the last
            // grab compared.
            shown = closeButtonPixels();
            return shown.pixels == expected.pixels;
        },
        timeout, 20ms);
    if (matched) {
        return "";
    }
    const Look otherLook = look == Look::Normal ? Look::Pressed : Look::Normal;
    const std::string instead = e2e::describeDifferences(shown, other).empty() ? "it shows the " + toString(otherLook)
                                                                               : "it shows neither look";
    return "the close button did not show its " + toString(look) + " within " + std::to_string(timeout.count()) +
           " ms; " + instead + ": " + e2e::describeDifferences(shown, expected);
}

void TitleBarTest::expectStillResponds()
{
    // Stops here when the window is gone, since closeButtonCentre() would throw through bounds().
    // The ASSERT leaves only this function, so the calling test continues.
    ASSERT_TRUE(windowShows()) << "the program ended or lost its window";
    desktop().moveTo(closeButtonCentre());
    press(kRightButton);
    EXPECT_EQ(waitForLook(Look::Pressed), "") << "the program no longer answers a press";
    release(kRightButton);
    EXPECT_EQ(waitForLook(Look::Normal), "") << "the program no longer answers a release";
    EXPECT_TRUE(windowShows()) << "the program ended after a right click on the close button";
}

} // namespace peekaboo_e2e
