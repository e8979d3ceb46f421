// The programs the native benchmark compares Peekaboo with keep the
// contract its driver relies on: on a private Xvfb with no window manager,
// each shows Peekaboo's frame (benchmarks/programs/scene.h) at Peekaboo's
// place with the root showing through every lime pixel, carries
// _NET_WM_PID, follows a drag of its right edge one pixel at a time to
// width = pointer x - left + 10, of its bottom-right corner both ways, and
// moves with its title band. The fair Xlib baseline is always checked, and
// its twin that draws the label with fontconfig and FreeType at start;
// PEEKABOO_BENCH_SUBJECTS="name=path,..." adds others (the toolkit peers,
// which only scripts/bench.sh builds). Each case prints the time to the
// first complete frame and the drag's steps per second, as rough figures:
// the benchmark measures them properly.
#include "harness/desktop.h"
#include "harness/process.h"
#include "harness/xserver.h"
#include "scene.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kRoot = 0x7A3D91;  // shows through the holes

struct Subject {
    std::string name;
    std::string path;
};

void PrintTo(const Subject& s, std::ostream* out)
{
    *out << s.name;
}

std::vector<Subject> Subjects()
{
    std::vector<Subject> subjects{{"xlib_shm_minimal", XLIB_SHM_MINIMAL}, {"xlib_shm_text", XLIB_SHM_TEXT}};
    if (const char* more = std::getenv("PEEKABOO_BENCH_SUBJECTS")) {
        std::stringstream list(more);
        std::string item;
        while (std::getline(list, item, ',')) {
            const auto equals = item.find('=');
            if (equals != std::string::npos)
                subjects.push_back({item.substr(0, equals), item.substr(equals + 1)});
        }
    }
    return subjects;
}

// Nanoseconds the process's threads have run (the first field of each
// thread's schedstat).
double CpuSeconds(int pid)
{
    double total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream stat(task.path() / "schedstat");
        double ns = 0;
        if (stat >> ns)
            total += ns / 1e9;
    }
    return total;
}

// The frame as the screen must show it: the scene, with the root in its holes.
e2e::Image Expected(int width, int height)
{
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(width) * height);
    scene::Render(scene::EmbeddedArt(), frame.data(), width, width, height);
    e2e::Image image(width, height);
    for (std::size_t i = 0; i < frame.size(); ++i)
        image.pixels[i] = frame[i] == scene::kSeeThrough ? kRoot : frame[i];
    return image;
}

// How many pixels of `area` on screen differ from `expected` (rows from
// `firstRow` to `lastRow` of it); the first few go into `first`.
int Differences(const e2e::Desktop& desktop, const e2e::Rect& area, const e2e::Image& expected, int firstRow,
                int lastRow, std::string* first = nullptr)
{
    const e2e::Image shown = desktop.grab({area.x, area.y + firstRow, area.width, lastRow - firstRow});
    int wrong = 0;
    for (int y = firstRow; y < lastRow; ++y)
        for (int x = 0; x < area.width; ++x)
            if (shown.at(x, y - firstRow) != expected.at(x, y) && ++wrong <= 3 && first)
                *first += " (" + std::to_string(x) + ", " + std::to_string(y) + ") " +
                          e2e::colourName(shown.at(x, y - firstRow)) + " not " + e2e::colourName(expected.at(x, y));
    return wrong;
}

class BenchmarkSubject : public ::testing::TestWithParam<Subject> {
protected:
    BenchmarkSubject() { desktop.setRootBackground(kRoot); }

    // Starts the subject and waits until its whole first frame shows.
    e2e::TopLevelWindow Start()
    {
        const auto started = Clock::now();
        e2e::ProcessOptions options;
        options.environment["DISPLAY"] = server.displayName();
        options.environment["WAYLAND_DISPLAY"] = "";
        program = e2e::Process::start({GetParam().path}, options);
        const e2e::TopLevelWindow window =
            desktop.requireWindow(e2e::ownedByPid(program.pid()), 20s, GetParam().name + "'s window");
        const e2e::Image expected = Expected(scene::kMinimumWidth, scene::kMinimumHeight);
        const bool shown = e2e::waitUntil(
            [&] { return Differences(desktop, window.bounds, expected, 0, scene::kMinimumHeight) == 0; }, 20s, 1ms);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        std::string first;
        EXPECT_TRUE(shown) << Differences(desktop, window.bounds, expected, 0, scene::kMinimumHeight, &first)
                           << " pixels differ:" << first;
        std::printf("%s: first complete frame %.1f ms after the start\n", GetParam().name.c_str(), ms);
        return window;
    }

    e2e::XServer server{1920, 1080};
    e2e::Desktop desktop{server.displayName()};
    e2e::Process program;
};

TEST_P(BenchmarkSubject, shows_peekaboos_frame_at_peekaboos_place_with_the_root_in_its_holes)
{
    const e2e::TopLevelWindow window = Start();
    EXPECT_EQ(window.bounds, (e2e::Rect{scene::CentredLeft(1920), scene::CentredTop(1080), 600, 520}));
    EXPECT_EQ(window.pid, program.pid());
}

TEST_P(BenchmarkSubject, follows_its_right_edge_a_pixel_at_a_time)
{
    const e2e::TopLevelWindow window = Start();
    const e2e::Rect start = window.bounds;
    int x = start.right() - 4;
    const int y = start.y + 200;
    desktop.moveTo(x, y);
    desktop.press();
    // Inward first: held at the minimum.
    desktop.moveTo(x - 30, y);
    desktop.sync();
    constexpr int kSteps = 200;
    const auto began = Clock::now();
    const double cpuBefore = CpuSeconds(program.pid());
    for (int step = 1; step <= kSteps; ++step) {
        desktop.moveTo(++x, y);
        const int width = std::max(600, x - start.x + 10);
        const bool followed =
            e2e::waitUntil([&] { return desktop.geometry(window.id)->width == width; }, 5s, 0ms);
        ASSERT_TRUE(followed) << "step " << step << ": width " << desktop.geometry(window.id)->width << ", not "
                              << width;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    const double cpu = CpuSeconds(program.pid()) - cpuBefore;
    std::printf("%s: %d right-edge steps, %.0f steps per second, %.2f ms of CPU per step\n", GetParam().name.c_str(),
                kSteps, kSteps / seconds, cpu * 1000 / kSteps);
    const e2e::Rect now = *desktop.geometry(window.id);
    EXPECT_EQ(now, (e2e::Rect{start.x, start.y, x - start.x + 10, 520}));
    std::string first;
    EXPECT_TRUE(e2e::waitUntil(
        [&] { return Differences(desktop, now, Expected(now.width, now.height), 0, now.height) == 0; }, 5s, 5ms))
        << "the frame at " << now.width << " x " << now.height << ":"
        << Differences(desktop, now, Expected(now.width, now.height), 0, now.height, &first) << " differ" << first;
    desktop.release();
}

TEST_P(BenchmarkSubject, follows_its_bottom_right_corner_both_ways)
{
    const e2e::TopLevelWindow window = Start();
    const e2e::Rect start = window.bounds;
    desktop.moveTo(start.right() - 3, start.bottom() - 3);
    desktop.press();
    for (const e2e::Point to : {e2e::Point{start.right() + 40, start.bottom() + 25},
                                e2e::Point{start.right() + 41, start.bottom() + 26},
                                e2e::Point{start.right() - 100, start.bottom() + 60}}) {
        desktop.moveTo(to);
        const e2e::Rect expected{start.x, start.y, std::max(600, to.x - start.x + 10),
                                 std::max(520, to.y - start.y + 10)};
        EXPECT_TRUE(e2e::waitUntil([&] { return *desktop.geometry(window.id) == expected; }, 5s, 1ms))
            << "at " << to << ": " << *desktop.geometry(window.id) << ", not " << expected;
    }
    const e2e::Rect now = *desktop.geometry(window.id);
    EXPECT_TRUE(e2e::waitUntil(
        [&] { return Differences(desktop, now, Expected(now.width, now.height), 0, now.height) == 0; }, 5s, 5ms));
    desktop.release();
}

TEST_P(BenchmarkSubject, moves_with_its_title_band)
{
    const e2e::TopLevelWindow window = Start();
    const e2e::Rect start = window.bounds;
    desktop.moveTo(start.x + 100, start.y + 10);
    desktop.press();
    desktop.moveTo(start.x + 60, start.y - 20);
    desktop.moveTo(start.x + 130, start.y + 45);
    const e2e::Rect expected{start.x + 30, start.y + 35, 600, 520};
    EXPECT_TRUE(e2e::waitUntil([&] { return *desktop.geometry(window.id) == expected; }, 5s, 1ms))
        << desktop.geometry(window.id).value() << ", not " << expected;
    desktop.release();
    EXPECT_TRUE(e2e::waitUntil(
        [&] { return Differences(desktop, expected, Expected(600, 520), 0, scene::kTitleHeight) == 0; }, 5s, 5ms));
}

INSTANTIATE_TEST_SUITE_P(Subjects, BenchmarkSubject, ::testing::ValuesIn(Subjects()),
                         [](const ::testing::TestParamInfo<Subject>& info) { return info.param.name; });

}  // namespace
