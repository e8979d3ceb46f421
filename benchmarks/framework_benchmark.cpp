// The framework's hot paths on the in-memory window system, each against a
// baseline measured in the same run:
//   - composing every control into the framebuffer, against one memset of
//     a framebuffer of the same size;
//   - one resize step (a mouse move taken as the loop takes it: the hook in
//     a grip's mode, the setters, FormResize, the repaint and its present),
//     the window growing by one pixel a step near 1920 x 1080, against the
//     floor of what the step must change: copying exactly the pixels that
//     differ between the frames before and after a 1-pixel step of that
//     grip (found by composing both);
//   - the hook on a message while idle, against an empty function call;
//   - start-up of a form of many sibling panels (layout read, shown,
//     painted), 50,000 against ten times the figure for 5,000: what the
//     framework does per component must not grow with their number.
// Prints the table's rows (see table.h) after Google Benchmark's own report.
#include "collector.h"
#include "offscreen_program.h"
#include "table.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Size {
    int width;
    int height;
};
const Size kSizes[] = {{600, 520}, {1280, 1024}, {1920, 1080}};

void BM_Memset(benchmark::State& state)
{
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(state.range(0) * state.range(1)));
    int fill = 0;
    for (auto _ : state) {
        std::memset(frame.data(), ++fill & 0xFF, frame.size() * sizeof(std::uint32_t));
        benchmark::ClobberMemory();
    }
}

void BM_ComposeWhole(benchmark::State& state)
{
    bench::OffscreenProgram program;
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    Form1->SetBounds(0, 0, width, height);
    platform::Pixels frame(width, height);
    for (auto _ : state) {
        Form1->Compose(frame, {0, 0, width, height});
        benchmark::ClobberMemory();
    }
}

// The window grows by one pixel at each step, in the grip's direction, from
// 1900 x 1060 to 1920 x 1080 and again; the cursor is where a drag of that
// grip would put it.
void BM_ResizeStep(benchmark::State& state)
{
    bench::OffscreenProgram program;
    const int mode = static_cast<int>(state.range(0));
    const int left0 = 1000;
    const int top0 = 100;
    const int span = 20;
    auto reset = [&] { Form1->SetBounds(left0, top0, 1920 - span, 1080 - span); };
    reset();
    Form1->ResizeMode = mode;
    Form1->Resizing = true;
    // Taken from the queue as the loop takes it: through the hooks, then to
    // the form.
    MSG msg{};
    msg.hwnd = Form1->Handle();
    msg.message = WM_MOUSEMOVE;
    msg.wParam = MK_LBUTTON;
    int step = 0;
    for (auto _ : state) {
        if (++step > span) {
            state.PauseTiming();
            step = 1;
            reset();
            state.ResumeTiming();
        }
        // Where the cursor stands for the window to be `step` pixels larger
        // than at the reset, by the grip's own rule.
        const int x = mode == 4 || mode == 7 ? left0 - step : left0 + (1920 - span + step) - 10;
        const int y = mode == 4 ? top0 + 1080 - span + step : top0 + (1080 - span + step) - 10;
        program.screen().warpPointer(x, y);
        msg.lParam = MAKELPARAM(x - Form1->Left(), y - Form1->Top());
        Application->HandleMessage(msg);
    }
}

// A row's run of pixels a step changes.
struct Run {
    int y;
    int left;
    int width;
};

struct StepChange {
    std::vector<Run> runs;
    platform::Pixels after;  // the frame after the step
    long long pixels = 0;
};

// What a 1-pixel step of grip `mode` changes at 1920 x 1080: the pixels of
// the frame after it that differ from the frame before (in window
// coordinates, as a framebuffer holds them) or are new.
StepChange ChangeOfAStep(int mode)
{
    bench::OffscreenProgram program;
    const int wider = mode == 6 ? 0 : 1;
    const int taller = mode == 4 || mode == 5 || mode == 6 ? 1 : 0;
    const int leftward = mode == 4 || mode == 7 ? 1 : 0;
    auto compose = [](int left, int width, int height) {
        Form1->SetBounds(left, 100, width, height);
        Application->ProcessMessages();
        platform::Pixels frame(width, height);
        Form1->Compose(frame, {0, 0, width, height});
        return frame;
    };
    const platform::Pixels before = compose(1000, 1920 - wider, 1080 - taller);
    StepChange change;
    change.after = compose(1000 - leftward, 1920, 1080);
    for (int y = 0; y < change.after.height; ++y) {
        for (int x = 0; x < change.after.width;) {
            auto differs = [&](int px) {
                return px >= before.width || y >= before.height || before.at(px, y) != change.after.at(px, y);
            };
            if (!differs(x)) {
                ++x;
                continue;
            }
            const int left = x;
            while (x < change.after.width && differs(x))
                ++x;
            change.runs.push_back({y, left, x - left});
            change.pixels += x - left;
        }
    }
    return change;
}

std::map<int, StepChange>& StepChanges()
{
    static std::map<int, StepChange> changes;
    return changes;
}

// The floor of a step of grip `mode`: its changed pixels copied into a
// framebuffer, run by run.
void BM_StepFloor(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    if (!StepChanges().count(mode))
        StepChanges()[mode] = ChangeOfAStep(mode);
    const StepChange& change = StepChanges().at(mode);
    platform::Pixels framebuffer(change.after.width, change.after.height);
    for (auto _ : state) {
        for (const Run& run : change.runs)
            std::memcpy(framebuffer.row(run.y) + run.left, change.after.row(run.y) + run.left,
                        static_cast<std::size_t>(run.width) * sizeof(std::uint32_t));
        benchmark::ClobberMemory();
    }
}

void BM_HookIdle(benchmark::State& state)
{
    bench::OffscreenProgram program;
    MSG msg{};
    msg.message = WM_MOUSEMOVE;
    bool handled = false;
    int x = 0;
    // As the loop calls it: through the event.
    const TMessageEvent& hook = Form1->ApplicationEvents1->OnMessage;
    for (auto _ : state) {
        program.screen().warpPointer(++x & 1023, 300);
        hook(msg, handled);
    }
    benchmark::DoNotOptimize(Form1->CursorPos);
}

// A form of `count` sibling panels in rows of 100, 6 x 6 pixels each.
std::string SiblingsLayout(int count)
{
    std::string layout = "object Siblings: TSiblings\n  ClientWidth = 800\n  ClientHeight = 600\n";
    for (int i = 0; i < count; ++i) {
        layout += "  object Panel" + std::to_string(i + 1) + ": TPanel\n    Left = " + std::to_string(i % 100 * 8) +
                  "\n    Top = " + std::to_string(i / 100 % 75 * 8) + "\n    Width = 6\n    Height = 6\n  end\n";
    }
    return layout + "end\n";
}

// Read from its layout, shown and painted once, as a program starts; taken
// down outside the timing.
void BM_StartSiblings(benchmark::State& state)
{
    platform::OffscreenPlatform screen;
    screen.screen = {1920, 1080};
    screen.addRcdata("TSIBLINGS", SiblingsLayout(static_cast<int>(state.range(0))));
    platform::installOffscreen(&screen);
    {
        forms::ScopedQueue queue(screen);
        TApplication* previous = Application;
        TApplication application;
        Application = &application;
        static const HandlerTable noHandlers;
        for (auto _ : state) {
            auto* form = new TForm(&application, "TSiblings", noHandlers);
            form->Show();
            application.ProcessMessages();
            state.PauseTiming();
            delete form;
            state.ResumeTiming();
        }
        Application = previous;
    }
    platform::installOffscreen(nullptr);
}

std::string SizeName(const Size& size)
{
    return std::to_string(size.width) + "/" + std::to_string(size.height);
}

}  // namespace

int main(int argc, char** argv)
{
    // Google Benchmark names each run after the benchmark and its arguments:
    // "BM_Memset/600/520", "BM_ResizeStep/8".
    for (const Size& size : kSizes) {
        benchmark::RegisterBenchmark("BM_Memset", BM_Memset)->Args({size.width, size.height});
        benchmark::RegisterBenchmark("BM_ComposeWhole", BM_ComposeWhole)->Args({size.width, size.height});
    }
    for (int mode : {4, 5, 6, 7, 8}) {
        benchmark::RegisterBenchmark("BM_ResizeStep", BM_ResizeStep)->Arg(mode);
        benchmark::RegisterBenchmark("BM_StepFloor", BM_StepFloor)->Arg(mode);
    }
    benchmark::RegisterBenchmark("BM_HookIdle", BM_HookIdle);
    benchmark::RegisterBenchmark("BM_EmptyCall", bench::BM_EmptyCall);
    for (int count : {5000, 50000})
        benchmark::RegisterBenchmark("BM_StartSiblings", BM_StartSiblings)->Arg(count)->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    bench::Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    for (const Size& size : kSizes) {
        if (!collector.has("BM_Memset/" + SizeName(size)) || !collector.has("BM_ComposeWhole/" + SizeName(size)))
            continue;  // left out by --benchmark_filter
        const double base = collector["BM_Memset/" + SizeName(size)];
        const double value = collector["BM_ComposeWhole/" + SizeName(size)];
        bench::PrintRow({"full repaint, " + std::to_string(size.width) + " x " + std::to_string(size.height),
                         bench::Duration(value), bench::Duration(base) + " (memset)", bench::Ratio(value, base),
                         "<= 2x"});
    }
    const char* gripNames[] = {"bottom-left corner", "bottom-right corner", "bottom edge", "left edge", "right edge"};
    for (int mode : {4, 5, 6, 7, 8}) {
        const std::string step = "BM_ResizeStep/" + std::to_string(mode);
        const std::string floor = "BM_StepFloor/" + std::to_string(mode);
        if (!collector.has(step) || !collector.has(floor))
            continue;  // left out by --benchmark_filter
        const StepChange& change = StepChanges().at(mode);
        std::printf("floor: a 1-px step of the %s at 1920 x 1080 changes %lld pixels in %zu row runs\n",
                    gripNames[mode - 4], change.pixels, change.runs.size());
        const double value = collector[step];
        const double base = collector[floor];
        bench::PrintRow({std::string("resize step at 1920 x 1080, ") + gripNames[mode - 4] + " (mode " +
                             std::to_string(mode) + ")",
                         bench::Duration(value),
                         bench::Duration(base) + " (copying the " + std::to_string(change.pixels) + " pixels it changes)",
                         bench::Ratio(value, base), "report"});
    }
    if (collector.has("BM_HookIdle") && collector.has("BM_EmptyCall")) {
        const double idle = collector["BM_HookIdle"];
        const double empty = collector["BM_EmptyCall"];
        bench::PrintRow({"hook per idle message, offscreen (cursor from memory)", bench::Duration(idle),
                         bench::Duration(empty) + " (empty call)", bench::Ratio(idle, empty), "report"});
    }
    if (collector.has("BM_StartSiblings/5000")) {
        const double few = collector["BM_StartSiblings/5000"];
        bench::PrintRow({"start-up, 5,000 sibling panels, offscreen", bench::Duration(few), "-", "-", "report"});
        if (collector.has("BM_StartSiblings/50000")) {
            const double many = collector["BM_StartSiblings/50000"];
            bench::PrintRow({"start-up, 50,000 sibling panels, offscreen", bench::Duration(many),
                             bench::Duration(10 * few) + " (10 x 5,000)", bench::Ratio(many, 10 * few), "<= 1.5x"});
        }
    }
    return 0;
}
