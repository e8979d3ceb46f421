// The program's window, constructed and shown on a fresh in-memory window
// system, for benchmarks of the framework's own work.
#pragma once

#include "app/Unit1.h"
#include "forms/bitmap_file.h"
#include "forms/event_queue.h"
#include "platform/offscreen/offscreen_platform.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace bench {

inline std::string ReadBuildFile(const std::string& path)
{
    // Binary mode keeps the packed form and bitmap bytes free of newline translation.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("missing build file " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class OffscreenProgram {
public:
    OffscreenProgram()
    {
        // The step benchmarks' 1920 x 1080 window at (1000, 100) ends at (2920, 1180), within this
        // screen.
        screen_.screen = {3840, 2160};
        // All files are read before any global changes, so a missing one throws with Application
        // and Form1 untouched. TForm1's constructor loads ID_B1, so the resources must precede
        // CreateForm.
        screen_.addRcdata("TFORM1", ReadBuildFile(PEEKABOO_PACKED_FORM));
        screen_.addBitmap("ID_B1", forms::DecodeBitmapFile(ReadBuildFile(std::string(PEEKABOO_ART_DIR) + "/close-normal.bmp")));
        screen_.addBitmap("ID_B2", forms::DecodeBitmapFile(ReadBuildFile(std::string(PEEKABOO_ART_DIR) + "/close-pressed.bmp")));
        platform::installOffscreen(&screen_);
        queue_ = std::make_unique<forms::ScopedQueue>(screen_);
        previous_ = Application;
        app_ = std::make_unique<TApplication>();
        Application = app_.get();
        app_->CreateForm(&Form1);
        Form1->Show();
        // Start-up messages are handled here, ahead of a benchmark's timed loop.
        app_->ProcessMessages();
    }
    ~OffscreenProgram()
    {
        // Reset explicitly, since members are destroyed only after this body, when the platform is
        // already uninstalled. Application still points to the object while it goes.
        app_.reset();
        Form1 = nullptr;
        Application = previous_;
        queue_.reset();
        platform::installOffscreen(nullptr);
    }
    // The installed platform pointer is the address of screen_, so the object must stay where it
    // was built.
    OffscreenProgram(const OffscreenProgram&) = delete;
    OffscreenProgram& operator=(const OffscreenProgram&) = delete;

    platform::OffscreenPlatform& screen() { return screen_; }

private:
    platform::OffscreenPlatform screen_;
    std::unique_ptr<forms::ScopedQueue> queue_;
    std::unique_ptr<TApplication> app_;
    TApplication* previous_ = nullptr;
};

}  // namespace bench
