// Shared by the title-bar tests of the real peekaboo.exe under Wine: finding
// the cross-built programs and the artwork, starting a fresh program per
// test, the title bar's places in window coordinates, and telling the close
// button's two looks apart on screen.
#pragma once

#include "program/peekaboo_program.h"
#include "harness/desktop.h"
#include "harness/image.h"
#include "harness/process.h"
#include "harness/session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace title_bar_e2e {

using namespace std::chrono_literals;

// X pointer buttons.
constexpr int kLeft = 1;
constexpr int kMiddle = 2;
constexpr int kRight = 3;

using peekaboo_e2e::windowsProgram;
// The drawn pictures, as images of the harness.
inline e2e::Image loadArt(const std::string& fileName)
{
    return peekaboo_e2e::loadArtImage(fileName);
}

// The title bar's parts, window-local. The strip runs between the 5-pixel
// border columns; the close button keeps its left 67 pixels inside the
// window's right edge, whatever the width.
e2e::Rect stripArea(int windowWidth);
e2e::Rect closeButtonArea(int windowWidth);

// Wine maps a 1x1 window for the application object beside the program's
// real window; only a bigger one of the process is the program's window.
using peekaboo_e2e::realWindowOf;

// "" when `actual` equals `expected` pixel for pixel, else how many pixels
// differ and the first few of them.
std::string describeMismatches(const e2e::Image& actual, const e2e::Image& expected);

enum class Look { Normal, Pressed };
std::string toString(Look look);

// Each test starts its own program and leaves nothing behind: the program
// is ended and every button the test pressed is released, even when an
// assertion stopped the test half-way.
class TitleBarTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    e2e::Desktop& desktop() const { return e2e::Session::get().desktop(); }

    // Starts the program and waits until its window is on screen, drawn and
    // still, with the close button in its normal look.
    void startProgram(const std::string& exeFileName = "peekaboo.exe", e2e::ProcessOptions options = {});

    e2e::Process& process() { return process_; }
    // The program's window as the X server has it now; throws if it is gone.
    e2e::Rect bounds() const;
    // True while the program runs and its window is on screen.
    bool windowShows();
    // Where a window-local point is on screen now.
    e2e::Point onScreen(e2e::Point local) const;
    // The close button's middle, on screen now.
    e2e::Point closeButtonCentre() const;

    // The pointer, remembering which buttons are down.
    void press(int button);
    void release(int button);
    // Press at `from`, move by `delta` in `steps` pauses, release there.
    void dragBy(e2e::Point from, e2e::Point delta, int button, int steps = 8);

    // What the close button's block shows now, as pixels.
    e2e::Image closeButtonPixels() const;
    // Waits until the block shows `look` exactly; "" then, else what the
    // block showed instead when `timeout` ran out.
    std::string waitForLook(Look look, std::chrono::milliseconds timeout = 3s) const;

    // The program still runs and handles input: its window shows, and a
    // right press on the close button (which never closes) brings the
    // pressed look and its release the normal look. A program that has
    // begun to close no longer repaints, long before its window goes.
    void expectStillResponds();

    // Waits until the window's bounds have stayed the same for `quiet`;
    // returns them.
    e2e::Rect waitForStillBounds(std::chrono::milliseconds quiet = 300ms, std::chrono::milliseconds timeout = 5s) const;

private:
    e2e::Process process_;
    e2e::WindowId window_ = 0;
    std::set<int> held_;
    e2e::Image normalLook_;
    e2e::Image pressedLook_;
};

} // namespace title_bar_e2e
