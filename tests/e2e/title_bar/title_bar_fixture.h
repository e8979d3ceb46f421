// Shared by the title-bar tests of the real program: a fresh program per
// test, the title bar's places in window coordinates, and telling the
// close button's two looks apart on screen.
#pragma once

#include "harness/desktop.h"
#include "harness/image.h"
#include "harness/process.h"
#include "harness/session.h"
#include "program/program.h"
#include "program/window_look.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

namespace peekaboo_e2e {

using namespace std::chrono_literals;

using e2e::kLeftButton;
using e2e::kMiddleButton;
using e2e::kRightButton;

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
    void startProgram(const std::string& name = "peekaboo", e2e::ProcessOptions options = {});

    e2e::Process& process() { return program_.process; }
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

    // The window's bounds once they have stayed the same for a while.
    e2e::Rect waitForStillBounds() const { return desktop().waitForStillBounds(program_.window.id); }

private:
    RunningProgram program_;
    std::set<int> held_;
    e2e::Image normalLook_;
    e2e::Image pressedLook_;
};

} // namespace peekaboo_e2e
