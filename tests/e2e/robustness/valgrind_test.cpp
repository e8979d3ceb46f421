// The native program under valgrind's memcheck through a whole session of
// use: start, a move, a resize by each grip, a hundred presses of the close
// button, and the close. Memcheck must report no error and no definitely
// lost byte; its exit code says so (suppressions: valgrind.supp).
#include "harness/session.h"
#include "program/program.h"
#include "program/window_look.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#ifndef PEEKABOO_VALGRIND_SUPPRESSIONS
#error "PEEKABOO_VALGRIND_SUPPRESSIONS must name the suppression file"
#endif

namespace robustness {
namespace {

using namespace std::chrono_literals;
using e2e::Point;
using e2e::Rect;

constexpr int kMemcheckFound = 99; // the exit code memcheck gives when it reports

// Memcheck cannot run a program built with the address sanitizer (both
// take over the allocator); the tree is built one way, the test with it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kBuiltWithAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kBuiltWithAddressSanitizer = true;
#else
constexpr bool kBuiltWithAddressSanitizer = false;
#endif
#else
constexpr bool kBuiltWithAddressSanitizer = false;
#endif

std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Valgrind, MemcheckFindsNoErrorAndNoDefiniteLeakThroughAWholeSession)
{
    if (kBuiltWithAddressSanitizer) {
        GTEST_SKIP() << "built with the address sanitizer, which memcheck cannot run; the plain build runs it";
    }
    auto& session = e2e::Session::get();
    auto& desktop = session.desktop();
    const std::string log =
        (std::filesystem::temp_directory_path() / ("peekaboo-memcheck-" + std::to_string(::getpid()))).string();
    e2e::ProcessOptions options;
    options.environment["DISPLAY"] = session.xserver().displayName();
    peekaboo_e2e::parkPointer();
    const auto began = std::chrono::steady_clock::now();
    e2e::Process program = e2e::Process::start(
        {"valgrind", "--tool=memcheck", "--leak-check=full", "--errors-for-leak-kinds=definite",
         "--error-exitcode=" + std::to_string(kMemcheckFound), "--suppressions=" PEEKABOO_VALGRIND_SUPPRESSIONS,
         "--log-file=" + log, peekaboo_e2e::programPath("peekaboo")},
        options);
    const e2e::TopLevelWindow shown =
        desktop.requireWindow(peekaboo_e2e::mainWindowOf(program.pid()), 120s, "of peekaboo under memcheck");
    auto still = [&] { return desktop.waitForStillBounds(shown.id, 500ms, 60s); };
    auto drag = [&](Point from, Point to) {
        desktop.moveTo(from.x + 1, from.y);
        e2e::pause(100ms);
        desktop.moveTo(from);
        e2e::pause(200ms);
        desktop.press(e2e::kLeftButton);
        e2e::pause(500ms);
        for (int i = 1; i <= 5; ++i) {
            desktop.moveTo(from.x + (to.x - from.x) * i / 5, from.y + (to.y - from.y) * i / 5);
            e2e::pause(100ms);
        }
        e2e::pause(500ms);
        desktop.release(e2e::kLeftButton);
        return still();
    };

    Rect at = still();
    const Rect start = at;
    // A move by the strip, then each grip outwards.
    at = drag({at.x + 200, at.y + 10}, {at.x + 150, at.y - 40});
    EXPECT_EQ(at, (Rect{start.x - 50, start.y - 50, start.width, start.height}));
    at = drag({at.right() - 2, at.y + 200}, {at.right() + 40, at.y + 200});
    at = drag({at.x + 300, at.bottom() - 2}, {at.x + 300, at.bottom() + 30});
    at = drag({at.right() - 2, at.bottom() - 2}, {at.right() + 20, at.bottom() + 20});
    at = drag({at.x, at.y + 200}, {at.x - 30, at.y + 200});
    at = drag({at.x, at.bottom() - 2}, {at.x - 20, at.bottom() + 20});
    EXPECT_GT(at.width, start.width + 100) << e2e::toString(at);
    EXPECT_GT(at.height, start.height + 60) << e2e::toString(at);

    // A hundred presses of the close button (the right button never closes).
    const Rect close = peekaboo_e2e::closeButtonArea(at.width);
    const Point middle{at.x + close.centre().x, at.y + close.centre().y};
    desktop.moveTo(middle);
    for (int i = 0; i < 100; ++i) {
        desktop.press(e2e::kRightButton);
        e2e::pause(20ms);
        desktop.release(e2e::kRightButton);
        e2e::pause(20ms);
    }
    // Let it take them all before the click that closes.
    e2e::pause(3s);
    desktop.click(middle);
    const std::optional<int> code = program.waitExit(120s);
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began);
    const std::string report = readText(log);
    std::filesystem::remove(log);
    ASSERT_TRUE(code.has_value()) << "still running 120 s after the click on its close button";

    std::smatch found;
    const std::string summary =
        std::regex_search(report, found, std::regex("ERROR SUMMARY: [^\n]*")) ? found.str() : "no error summary";
    const std::string lost =
        std::regex_search(report, found, std::regex("definitely lost: [^\n]*")) ? found.str() : "definitely lost: none";
    std::printf("[ measured ] memcheck after %lld s: %s; %s; exit code %d\n", static_cast<long long>(took.count()),
                summary.c_str(), lost.c_str(), *code);
    EXPECT_EQ(*code, 0) << (*code == kMemcheckFound ? "memcheck reported:\n" + report : report);
    EXPECT_NE(summary.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
}

} // namespace
} // namespace robustness
