// The program's main window on the in-memory window system.
#pragma once

#include "app/Unit1.h"
#include "forms/bitmap_file.h"
#include "support/offscreen_app.h"

inline constexpr std::uint32_t kLime = 0x00FF00;
inline constexpr std::uint32_t kGrey = 0xF3F3F3;

inline platform::Pixels Art(const std::string& name)
{
    return forms::DecodeBitmapFile(ReadBuildFile(std::string(PEEKABOO_ART_DIR) + "/" + name));
}

class MainWindowTest : public OffscreenAppTest {
protected:
    MainWindowTest() { AddProgramResources(screen); }
    ~MainWindowTest() override { Form1 = nullptr; }

    TForm1* ShowForm()
    {
        App().Initialize();
        App().CreateForm(&Form1);
        Form1->Show();
        Pump();
        return Form1;
    }
    const platform::Pixels& Frame() { return screen.window(Form1->Handle())->frame; }

    // Compares a block of the frame with a picture; on a mismatch saves the
    // frame for a look.
    void ExpectPicture(const platform::Pixels& picture, int left, int top, const char* what)
    {
        int wrong = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                if (Frame().at(left + x, top + y) != picture.at(x, y) && ++wrong <= 3)
                    ADD_FAILURE() << what << " differs at " << x << ", " << y << ": " << std::hex << Frame().at(left + x, top + y)
                                  << " instead of " << picture.at(x, y);
        if (wrong)
            SaveFrame(Frame(), std::string("frame-") + what);
    }
};

