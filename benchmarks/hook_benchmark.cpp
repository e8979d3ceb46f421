// What the application-wide message hook costs per message, idle and while
// a grip is held, on the in-memory window system: the framework's own work
// (bounds, alignment, the title-bar fit, the whole repaint), without the
// real window system's.
#include "app/Unit1.h"
#include "forms/bitmap_file.h"
#include "platform/offscreen/offscreen_platform.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("missing build file " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The program's window, shown on a fresh in-memory screen.
class Program {
public:
    Program()
    {
        screen_.addRcdata("TFORM1", Read(PEEKABOO_PACKED_FORM));
        screen_.addBitmap("ID_B1", forms::DecodeBitmapFile(Read(std::string(PEEKABOO_ART_DIR) + "/close-normal.bmp")));
        screen_.addBitmap("ID_B2", forms::DecodeBitmapFile(Read(std::string(PEEKABOO_ART_DIR) + "/close-pressed.bmp")));
        platform::install(&screen_);
        previous_ = Application;
        app_ = std::make_unique<TApplication>();
        Application = app_.get();
        app_->CreateForm(&Form1);
        Form1->Show();
        app_->ProcessMessages();
    }
    ~Program()
    {
        app_.reset();
        Form1 = nullptr;
        Application = previous_;
        platform::install(nullptr);
    }
    platform::OffscreenPlatform& screen() { return screen_; }

private:
    platform::OffscreenPlatform screen_;
    std::unique_ptr<TApplication> app_;
    TApplication* previous_;
};

void BM_HookIdle(benchmark::State& state)
{
    Program program;
    MSG msg{};
    msg.message = WM_MOUSEMOVE;
    bool handled = false;
    int x = 0;
    for (auto _ : state) {
        program.screen().warpPointer(++x & 1023, 300);
        Form1->ApplicationEvents1Message(msg, handled);
    }
    benchmark::DoNotOptimize(Form1->CursorPos);
}
BENCHMARK(BM_HookIdle);

// Every message changes the bounds: the cursor alternates between two
// points, so each call re-bounds, realigns, re-fits and repaints.
void BM_HookResizing(benchmark::State& state)
{
    Program program;
    Form1->ResizeMode = static_cast<int>(state.range(0));
    Form1->Resizing = true;
    const int left = Form1->Left();
    const int top = Form1->Top();
    MSG msg{};
    msg.message = WM_MOUSEMOVE;
    bool handled = false;
    bool far = false;
    for (auto _ : state) {
        far = !far;
        const int x = state.range(0) == 4 || state.range(0) == 7 ? left - (far ? 40 : 20) : left + (far ? 700 : 680);
        program.screen().warpPointer(x, top + (far ? 640 : 620));
        Form1->ApplicationEvents1Message(msg, handled);
    }
    state.counters["presents"] = benchmark::Counter(program.screen().window(Form1->Handle())->presents, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HookResizing)->Arg(4)->Arg(5)->Arg(6)->Arg(7)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
