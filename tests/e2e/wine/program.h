// Starting the Windows programs under the session's Wine prefix and finding
// their windows, plus the artwork files the build drew, for the end-to-end
// tests of the real executables.
#pragma once

#include "program/peekaboo_program.h"
#include "harness/desktop.h"
#include "harness/image.h"
#include "harness/process.h"
#include "harness/session.h"

#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace wine_e2e {

using namespace std::chrono_literals;

constexpr std::uint32_t kLime = 0x00FF00;
constexpr std::uint32_t kBodyGrey = 0xF3F3F3;

using peekaboo_e2e::loadArt;
using peekaboo_e2e::realWindowOf;
using peekaboo_e2e::windowsProgram;

// The title the application object gives itself from the executable's name:
// the folder removed, cut at the first '.', everything after the first
// character in lower case.
inline std::string applicationTitleFor(const std::string& exePath)
{
    std::string name = std::filesystem::path(exePath).filename().string();
    name = name.substr(0, name.find('.'));
    for (std::size_t i = 1; i < name.size(); ++i) {
        name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    }
    return name;
}

struct RunningProgram {
    e2e::Process process;
    e2e::TopLevelWindow window;
};

// Starts `exeFileName` from the programs folder and waits until its first
// real window is on screen and drawn.
inline RunningProgram startProgram(const std::string& exeFileName)
{
    auto& session = e2e::Session::get();
    auto& desktop = session.desktop();
    // The path first: a missing build should not wait for Wine to boot.
    std::string path = windowsProgram(exeFileName);
    RunningProgram program;
    program.process = session.wine().start(path);
    desktop.requireWindow(realWindowOf(program.process.pid()), 15s, "of " + exeFileName);
    if (!desktop.settle(150ms, 5s)) {
        throw std::runtime_error("the screen was still changing 5 s after " + exeFileName + " showed its window");
    }
    // Read again after settling: the first reading may predate a move.
    program.window = desktop.requireWindow(realWindowOf(program.process.pid()), 1s, "of " + exeFileName);
    return program;
}

// Lists up to `limit` pixels where `actual` differs from `expected` inside
// `area` (coordinates of both images), or returns "" when all match.
// `acceptable` may widen what counts as a match for single pixels.
template <typename Acceptable>
std::string describeMismatches(const e2e::Image& actual, const e2e::Image& expected, const e2e::Rect& area,
                               Acceptable acceptable, int limit = 12)
{
    std::ostringstream out;
    int mismatches = 0;
    for (int y = area.y; y < area.bottom(); ++y) {
        for (int x = area.x; x < area.right(); ++x) {
            std::uint32_t seen = actual.at(x, y);
            std::uint32_t wanted = expected.at(x, y);
            if (seen == wanted || acceptable(x, y, seen)) {
                continue;
            }
            if (mismatches < limit) {
                out << "  (" << x << ", " << y << "): expected " << e2e::colourName(wanted) << ", saw "
                    << e2e::colourName(seen) << "\n";
            }
            ++mismatches;
        }
    }
    if (mismatches == 0) {
        return "";
    }
    return std::to_string(mismatches) + " of " + std::to_string(area.width * area.height) +
           " pixels in " + e2e::toString(area) + " differ, first ones:\n" + out.str();
}

inline std::string describeMismatches(const e2e::Image& actual, const e2e::Image& expected, const e2e::Rect& area)
{
    return describeMismatches(actual, expected, area, [](int, int, std::uint32_t) { return false; });
}

// A horizontal run of one colour in a window-local picture.
struct PixelRun {
    int y = 0;
    int left = 0;
    int width = 0;
    int right() const { return left + width; }
};

// The widest run of `rgb` inside `area` (the topmost of equal ones); width 0
// when the colour does not occur there.
inline PixelRun widestRun(const e2e::Image& image, const e2e::Rect& area, std::uint32_t rgb)
{
    PixelRun best;
    for (int y = area.y; y < area.bottom(); ++y) {
        int x = area.x;
        while (x < area.right()) {
            if (image.at(x, y) != rgb) {
                ++x;
                continue;
            }
            int start = x;
            while (x < area.right() && image.at(x, y) == rgb) {
                ++x;
            }
            if (x - start > best.width) {
                best = PixelRun{y, start, x - start};
            }
        }
    }
    return best;
}

// The rows of `area` that hold at least one pixel of `rgb`, as [first, last];
// {-1, -1} when none does.
inline std::pair<int, int> rowsHolding(const e2e::Image& image, const e2e::Rect& area, std::uint32_t rgb)
{
    int first = -1;
    int last = -1;
    for (int y = area.y; y < area.bottom(); ++y) {
        for (int x = area.x; x < area.right(); ++x) {
            if (image.at(x, y) == rgb) {
                if (first < 0) {
                    first = y;
                }
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

} // namespace wine_e2e
