// What the X11 backend's presents and pointer queries cost, on a private
// Xvfb: the program's own 600 x 520 look presented whole or in part, with
// and without a change of its see-through area, and cursorPos answered
// from events against a round trip to the server. Each present is followed
// by a round trip, so that the server's part is counted. Beside them, the
// floors on this machine: a round trip, a shared-memory put of the whole
// frame, the whole shape set, a memset of the frame, and the least a 1-pixel
// step of the right edge must do (step_floor.h), printed as detail.
// Prints figures; never fails on speed.
#include "forms/event_queue.h"
#include "collector.h"
#include "table.h"

#include "program/program.h"
#include "program/window_look.h"

#include "harness/desktop.h"
#include "harness/xserver.h"
#include "platform/x11/x11_platform.h"

#include <X11/Xlib.h>
// After the harness and the program's headers: Xlib's macros would clash with their names.
#include "step_floor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

class NullClient : public platform::WindowClient {
public:
    bool windowEvent(const platform::Event&, LRESULT&) override { return false; }
};

platform::Pixels ToPixels(const e2e::Image& image)
{
    platform::Pixels pixels(image.width, image.height);
    pixels.data = image.pixels;
    return pixels;
}

struct Stage {
    std::unique_ptr<e2e::XServer> server;
    std::unique_ptr<e2e::Desktop> desktop;
    NullClient client;
    std::unique_ptr<forms::EventQueue> queue;  // the framework's, over the backend's events
    HWND window = nullptr;
    platform::Pixels look;         // the program's look, lime where it is see-through
    platform::Pixels pressed;      // with the close button's pressed look
    platform::Pixels discFilled;   // with the large disc's hole filled in
    platform::Rect closeButton;
};

Stage& TheStage()
{
    static Stage* stage = [] {
        auto* s = new Stage;
        s->server = std::make_unique<e2e::XServer>();
        s->desktop = std::make_unique<e2e::Desktop>(s->server->displayName());
        setenv("DISPLAY", s->server->displayName().c_str(), 1);
        std::string error;
        if (!platform::x11::Connect(error))
            throw std::runtime_error(error);
        s->queue = std::make_unique<forms::EventQueue>(platform::current());
        const int width = peekaboo_e2e::kMinimumWidth;
        const int height = peekaboo_e2e::kMinimumHeight;
        e2e::Image look = peekaboo_e2e::expectedWindowLook(width, height, peekaboo_e2e::kLime);
        s->look = ToPixels(look);
        const int left = peekaboo_e2e::closeButtonLeft(width);
        s->closeButton = {left, 0, peekaboo_e2e::kCloseButtonWidth, peekaboo_e2e::kCloseButtonHeight};
        e2e::Image pressed = look;
        peekaboo_e2e::drawPicture(pressed, peekaboo_e2e::loadArt("close-pressed.bmp"), left, 0, false);
        s->pressed = ToPixels(pressed);
        e2e::Image filled = look;
        const e2e::Rect disc = peekaboo_e2e::kDiscBox;
        for (int y = disc.y; y < disc.bottom(); ++y)
            for (int x = disc.x; x < disc.right(); ++x)
                filled.at(x, y) = peekaboo_e2e::kBodyGrey;
        s->discFilled = ToPixels(filled);

        platform::Platform& system = platform::current();
        s->window = system.createWindow({100, 100, width, height}, nullptr, peekaboo_e2e::kLime, &s->client);
        system.showWindow(s->window, platform::ShowMode::Normal);
        system.present(s->window, s->look, {platform::Rect{0, 0, width, height}});
        XSync(platform::x11::Connection(), False);
        return s;
    }();
    return *stage;
}

void Present(const platform::Pixels& frame, const std::vector<platform::Rect>& changed)
{
    platform::current().present(TheStage().window, frame, changed);
    XSync(platform::x11::Connection(), False);
}

const platform::Rect kWhole{0, 0, peekaboo_e2e::kMinimumWidth, peekaboo_e2e::kMinimumHeight};

// The close button pressed and released, presented as a whole new frame.
void BM_PresentWholeFrame(benchmark::State& state)
{
    Stage& s = TheStage();
    bool pressed = false;
    for (auto _ : state) {
        pressed = !pressed;
        Present(pressed ? s.pressed : s.look, {kWhole});
    }
}
BENCHMARK(BM_PresentWholeFrame)->Unit(benchmark::kMicrosecond);

// The same change, presented as the button's rectangle only.
void BM_PresentChangedRectangle(benchmark::State& state)
{
    Stage& s = TheStage();
    bool pressed = false;
    for (auto _ : state) {
        pressed = !pressed;
        Present(pressed ? s.pressed : s.look, {s.closeButton});
    }
}
BENCHMARK(BM_PresentChangedRectangle)->Unit(benchmark::kMicrosecond);

// A change of the see-through area: the large disc filled in and cut out
// again, so that the shape is rebuilt there and set.
void BM_PresentNewShape(benchmark::State& state)
{
    Stage& s = TheStage();
    bool filled = false;
    const e2e::Rect disc = peekaboo_e2e::kDiscBox;
    for (auto _ : state) {
        filled = !filled;
        Present(filled ? s.discFilled : s.look, {platform::Rect{disc.x, disc.y, disc.width, disc.height}});
    }
}
BENCHMARK(BM_PresentNewShape)->Unit(benchmark::kMicrosecond);

// cursorPos once a pointer event has told the backend where the pointer is.
void BM_CursorPosFromEvents(benchmark::State& state)
{
    Stage& s = TheStage();
    s.desktop->moveTo(300, 300);  // over the window's body
    MSG msg{};
    while (s.queue->peekMessage(msg))
        s.queue->dispatchMessage(msg);
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::current().cursorPos());
}
BENCHMARK(BM_CursorPosFromEvents);

// What asking the server each time would cost instead.
void BM_QueryPointerRoundTrip(benchmark::State& state)
{
    TheStage();
    ::Display* display = platform::x11::Connection();
    for (auto _ : state) {
        ::Window root = 0;
        ::Window child = 0;
        int rootX = 0;
        int rootY = 0;
        int x = 0;
        int y = 0;
        unsigned mask = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask);
        benchmark::DoNotOptimize(rootX);
    }
}
BENCHMARK(BM_QueryPointerRoundTrip);

// --- the floors --------------------------------------------------------------

bench::StepFloor& TheFloor()
{
    static bench::StepFloor* floor = new bench::StepFloor(TheStage().server->displayName());
    return *floor;
}

void BM_FloorRoundTrip(benchmark::State& state)
{
    bench::StepFloor& floor = TheFloor();
    for (auto _ : state)
        floor.RoundTrip();
}
BENCHMARK(BM_FloorRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_FloorShmPutWholeFrame(benchmark::State& state)
{
    bench::StepFloor& floor = TheFloor();
    for (auto _ : state)
        floor.PutWholeFrame();
}
BENCHMARK(BM_FloorShmPutWholeFrame)->Unit(benchmark::kMicrosecond);

void BM_FloorSetWholeShape(benchmark::State& state)
{
    bench::StepFloor& floor = TheFloor();
    for (auto _ : state)
        floor.SetWholeShape();
}
BENCHMARK(BM_FloorSetWholeShape)->Unit(benchmark::kMicrosecond);

void BM_FloorMemsetFrame(benchmark::State& state)
{
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(bench::StepFloor::kWidth) * bench::StepFloor::kHeight);
    int fill = 0;
    for (auto _ : state) {
        std::memset(frame.data(), ++fill & 0xFF, frame.size() * sizeof(std::uint32_t));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FloorMemsetFrame)->Unit(benchmark::kMicrosecond);

// The least a 1-pixel step of the right edge must do, 600 <-> 601 wide.
void BM_FloorRightEdgeStep(benchmark::State& state)
{
    bench::StepFloor& floor = TheFloor();
    for (auto _ : state)
        floor.Step();
}
BENCHMARK(BM_FloorRightEdgeStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("BM_EmptyCall", bench::BM_EmptyCall);
    benchmark::Initialize(&argc, argv);
    bench::Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    auto row = [&](const std::string& figure, const char* value, const char* baseline, const char* baselineName,
                   const std::string& target) {
        if (!collector.has(value) || !collector.has(baseline))
            return;  // left out by --benchmark_filter
        bench::PrintRow({figure, bench::Duration(collector[value]),
                         bench::Duration(collector[baseline]) + " (" + baselineName + ")",
                         bench::Ratio(collector[value], collector[baseline]), target});
    };
    row("hook's cursor query per idle message, X11 (position from events)", "BM_CursorPosFromEvents",
        "BM_EmptyCall", "empty call", "report");
    row("present of the close button's rectangle, X11", "BM_PresentChangedRectangle", "BM_PresentWholeFrame",
        "whole frame", "report");
    // The floors: detail, each as time and this process's CPU time.
    const char* floors[][2] = {
        {"BM_FloorRoundTrip", "X round trip (XSync)"},
        {"BM_QueryPointerRoundTrip", "X round trip (XQueryPointer)"},
        {"BM_FloorShmPutWholeFrame", "XShmPutImage 600 x 520 + round trip"},
        {"BM_FloorSetWholeShape", "XShapeCombineRectangles, the look's whole shape + round trip"},
        {"BM_FloorMemsetFrame", "memset of the 600 x 520 frame"},
        {"BM_FloorRightEdgeStep", "1-px right-edge step: changed pixels written and put, resize, shape there + round trip"},
    };
    for (const auto& floor : floors) {
        if (collector.has(floor[0]))
            std::printf("floor: %s: %s (CPU %s)\n", floor[1], bench::Duration(collector[floor[0]]).c_str(),
                        bench::Duration(collector.cpu(floor[0])).c_str());
    }
    if (collector.has("BM_FloorRightEdgeStep"))
        std::printf("floor: a 1-px right-edge step changes %s\n", TheFloor().Describe().c_str());
    return 0;
}
