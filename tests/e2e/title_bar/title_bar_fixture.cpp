#include "title_bar/title_bar_fixture.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace title_bar_e2e {

namespace {

// Width of the side borders, and how far the close button's left lies
// inside the window's right edge.
constexpr int kBorder = 5;
constexpr int kCloseButtonInset = 67;
constexpr int kTitleBarHeight = 22;

// On the bare desktop, far from where the window shows, so a new program
// never starts with the pointer over it.
constexpr e2e::Point kRestingPointer{5, 5};

} // namespace

e2e::Rect stripArea(int windowWidth)
{
    return {kBorder, 0, windowWidth - 2 * kBorder, kTitleBarHeight};
}

e2e::Rect closeButtonArea(int windowWidth)
{
    // The pictures give the button's size.
    static const e2e::Image normal = loadArt("close-normal.bmp");
    return {windowWidth - kCloseButtonInset, 0, normal.width, normal.height};
}

std::string describeMismatches(const e2e::Image& actual, const e2e::Image& expected)
{
    if (actual.width != expected.width || actual.height != expected.height) {
        return "sizes differ: " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + " shown, " +
               std::to_string(expected.width) + "x" + std::to_string(expected.height) + " expected";
    }
    std::ostringstream first;
    int mismatches = 0;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            if (actual.at(x, y) == expected.at(x, y)) {
                continue;
            }
            if (mismatches < 8) {
                first << " (" << x << "," << y << "): " << e2e::colourName(actual.at(x, y)) << " not "
                      << e2e::colourName(expected.at(x, y)) << ";";
            }
            ++mismatches;
        }
    }
    if (mismatches == 0) {
        return "";
    }
    return std::to_string(mismatches) + " of " + std::to_string(actual.width * actual.height) +
           " pixels differ:" + first.str();
}

std::string toString(Look look)
{
    return look == Look::Normal ? "normal look (close-normal.bmp)" : "pressed look (close-pressed.bmp)";
}

void TitleBarTest::SetUp()
{
    normalLook_ = loadArt("close-normal.bmp");
    pressedLook_ = loadArt("close-pressed.bmp");
    // The block must tell the two looks apart, or a look test proves nothing.
    ASSERT_NE(describeMismatches(normalLook_, pressedLook_), "") << "the two close-button pictures are the same";
    desktop().moveTo(kRestingPointer);
}

void TitleBarTest::TearDown()
{
    for (int button : held_) {
        desktop().release(button);
    }
    held_.clear();
    desktop().moveTo(kRestingPointer);
    if (process_.pid() != 0) {
        const int pid = process_.pid();
        process_.kill();
        // The next test's program must not meet this one's window.
        EXPECT_TRUE(desktop().waitForNoWindow(realWindowOf(pid), 5s))
            << "the window of the killed program stayed:\n" << desktop().describeWindows();
    }
}

void TitleBarTest::startProgram(const std::string& exeFileName, e2e::ProcessOptions options)
{
    const std::string path = windowsProgram(exeFileName);
    process_ = e2e::Session::get().wine().start(path, {}, std::move(options));
    e2e::TopLevelWindow window =
        desktop().requireWindow(realWindowOf(process_.pid()), 20s, "of " + exeFileName);
    window_ = window.id;
    if (!desktop().settle(150ms, 5s)) {
        throw std::runtime_error("the screen was still changing 5 s after " + exeFileName + " showed its window");
    }
    const std::string mismatch = waitForLook(Look::Normal);
    if (!mismatch.empty()) {
        throw std::runtime_error(exeFileName + " did not show the close button in its " + toString(Look::Normal) +
                                 " after starting: " + mismatch);
    }
}

e2e::Rect TitleBarTest::bounds() const
{
    std::optional<e2e::Rect> now = desktop().geometry(window_);
    if (!now) {
        throw std::runtime_error("the program's window " + std::to_string(window_) + " no longer exists; the program: " +
                                 process_.describe());
    }
    return *now;
}

bool TitleBarTest::windowShows()
{
    if (!process_.running()) {
        return false;
    }
    std::optional<e2e::TopLevelWindow> window = desktop().window(window_);
    return window && window->viewable;
}

e2e::Point TitleBarTest::onScreen(e2e::Point local) const
{
    e2e::Rect now = bounds();
    return {now.x + local.x, now.y + local.y};
}

e2e::Point TitleBarTest::closeButtonCentre() const
{
    e2e::Rect now = bounds();
    return onScreen(closeButtonArea(now.width).centre());
}

void TitleBarTest::press(int button)
{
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
            shown = closeButtonPixels();
            return shown.pixels == expected.pixels;
        },
        timeout, 20ms);
    if (matched) {
        return "";
    }
    const Look otherLook = look == Look::Normal ? Look::Pressed : Look::Normal;
    const std::string instead =
        describeMismatches(shown, other).empty() ? "it shows the " + toString(otherLook) : "it shows neither look";
    return "the close button did not show its " + toString(look) + " within " + std::to_string(timeout.count()) +
           " ms; " + instead + ": " + describeMismatches(shown, expected);
}

void TitleBarTest::expectStillResponds()
{
    ASSERT_TRUE(windowShows()) << "the program ended or lost its window";
    desktop().moveTo(closeButtonCentre());
    press(kRight);
    EXPECT_EQ(waitForLook(Look::Pressed), "") << "the program no longer answers a press";
    release(kRight);
    EXPECT_EQ(waitForLook(Look::Normal), "") << "the program no longer answers a release";
    EXPECT_TRUE(windowShows()) << "the program ended after a right click on the close button";
}

e2e::Rect TitleBarTest::waitForStillBounds(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) const
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    e2e::Rect last = bounds();
    auto stillSince = std::chrono::steady_clock::now();
    for (;;) {
        e2e::pause(20ms);
        e2e::Rect now = bounds();
        auto time = std::chrono::steady_clock::now();
        if (now != last) {
            last = now;
            stillSince = time;
        } else if (time - stillSince >= quiet) {
            return now;
        }
        if (time >= deadline) {
            throw std::runtime_error("the window was still moving " + std::to_string(timeout.count()) +
                                     " ms later, last at " + e2e::toString(now));
        }
    }
}

} // namespace title_bar_e2e
