// The form-layout reader on any bytes, read as the program's own form: the
// bytes are the TFORM1 resource, and what reads is shown, painted, resized
// and painted again, on the in-memory window system. Every malformed
// layout must end in an Exception with a message; anything else thrown, a
// message box with no text (what the loop shows for a foreign exception), or
// a sanitizer report is a crash.
#include "app/Unit1.h"
#include "forms/bitmap_file.h"
#include "forms/event_queue.h"
#include "platform/offscreen/offscreen_platform.h"

#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "missing %s\n", path.c_str());
        std::abort();
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct Bitmap {
    const char* name;
    std::string file;
};

const Bitmap* ProgramBitmaps()
{
    static const Bitmap bitmaps[] = {{"ID_B1", ReadFile(PEEKABOO_ART_DIR "/close-normal.bmp")},
                                     {"ID_B2", ReadFile(PEEKABOO_ART_DIR "/close-pressed.bmp")},
                                     {nullptr, {}}};
    return bitmaps;
}

void ExpectNoSilentFailure(const platform::OffscreenPlatform& screen)
{
    for (const auto& box : screen.messageBoxes) {
        if (box.text.empty()) {
            std::fprintf(stderr, "a message box without a text: something other than an Exception was thrown\n");
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // fontconfig loads its configuration at the first text drawn and keeps
    // it for the life of the process; loaded here, out of the leak checker's
    // sight, it is not taken for a leak of the first input or at exit.
    __lsan_disable();
    platform::OffscreenPlatform screen;
    screen.textMetrics({"MS Sans Serif", -11, false, false});
    __lsan_enable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::OffscreenPlatform screen;
    screen.addRcdata("TFORM1", std::string(reinterpret_cast<const char*>(data), size));
    for (const Bitmap* b = ProgramBitmaps(); b->name; ++b) {
        screen.addBitmap(b->name, forms::DecodeBitmapFile(b->file));
        screen.addBitmapBytes(b->name, b->file.substr(14));
    }
    platform::installOffscreen(&screen);
    TApplication* const previous = Application;
    {
        forms::ScopedQueue queue(screen);
        TApplication application;
        Application = &application;
        try {
            application.Initialize();
            application.CreateForm(&Form1);
            Form1->Show();
            application.ProcessMessages();
            Form1->SetBounds(Form1->Left(), Form1->Top(), Form1->Width() + 37, Form1->Height() + 11);
            application.ProcessMessages();
        } catch (const Exception& error) {
            if (error.Message.empty()) {
                std::fprintf(stderr, "an Exception without a message\n");
                std::abort();
            }
        }
        ExpectNoSilentFailure(screen);
    }
    Form1 = nullptr;
    Application = previous;
    platform::installOffscreen(nullptr);
    return 0;
}
