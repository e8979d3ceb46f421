// A fresh application on an in-memory window system, for one test.
#pragma once

#include "forms/event_queue.h"
#include "forms/forms.h"
#include "platform/offscreen/offscreen_platform.h"

#include <gtest/gtest.h>

#include <string>

class OffscreenAppTest : public ::testing::Test {
protected:
    OffscreenAppTest();
    ~OffscreenAppTest() override;

    // Handles every queued message, as the application's loop would.
    void Pump() { app_->ProcessMessages(); }

    // Input in screen coordinates, handled at once.
    void MoveTo(int x, int y);
    void Press(platform::Button button = platform::Button::Left);
    void Release(platform::Button button = platform::Button::Left);

    platform::OffscreenPlatform screen;
    // The loop's queue over `screen`.
    forms::ScopedQueue queue{screen};

    TApplication& App() { return *app_; }

private:
    TApplication* previous_;
    TApplication* app_;
};

// The program's own resources, as the build made them: the packed layout
// TFORM1 and the bitmaps ID_B1 and ID_B2.
void AddProgramResources(platform::OffscreenPlatform& screen);

// Reads a file of the build tree; fails the test when it is missing.
std::string ReadBuildFile(const std::string& path);

// Writes a frame as a PNG-free portable pixmap next to the test binary, so
// a failing comparison leaves something to look at.
void SaveFrame(const platform::Pixels& frame, const std::string& name);

// The bytes of a 24-bit .bmp file holding `pixels`.
std::string MakeBitmapFile(const platform::Pixels& pixels);

// A description as a test name: every character but letters and digits
// becomes '_'.
std::string TestName(std::string description);
