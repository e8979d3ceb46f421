// What the native benchmark driver builds its figures from: the rectangles
// a step's floor puts and shapes (benchmarks/rectangles.h), and where a
// process's Pss lies (benchmarks/process_counters.h).
#include "process_counters.h"

#include <gtest/gtest.h>

// After the test framework: Xlib's macros (None among them) would clash with its names.
#include "rectangles.h"

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Mask = std::function<bool(int x, int y)>;

struct MaskCase {
    const char* name;
    int width;
    int height;
    Mask inside;
};

const MaskCase kMasks[] = {
    {"empty", 12, 9, [](int, int) { return false; }},
    {"full", 12, 9, [](int, int) { return true; }},
    {"disc", 40, 40, [](int x, int y) { return std::hypot(x - 19.5, y - 19.5) <= 15; }},
    {"ring", 40, 40,
     [](int x, int y) {
         const double r = std::hypot(x - 19.5, y - 19.5);
         return r <= 18 && r >= 9;
     }},
    {"checkers", 16, 16, [](int x, int y) { return (x + y) % 2 == 0; }},
    {"staircase", 20, 20, [](int x, int y) { return x >= y; }},
    // Runs that start together but end apart, and the other way round.
    {"ragged columns", 30, 12, [](int x, int y) { return (x < 10 + y % 3) || (x >= 20 - y % 2 && x < 25); }},
    {"right edge band", 67, 22, [](int x, int y) { return !(y < 3 && x > 63); }},
};

class Rectangles : public testing::TestWithParam<MaskCase> {};

// Every pixel inside is covered exactly once and nothing outside is.
TEST_P(Rectangles, CoverExactlyThePixelsInside)
{
    const MaskCase& mask = GetParam();
    const std::vector<XRectangle> rectangles = bench::RectanglesOf(mask.width, mask.height, mask.inside);
    std::vector<int> covered(static_cast<std::size_t>(mask.width) * mask.height, 0);
    for (const XRectangle& r : rectangles) {
        ASSERT_GT(r.width, 0);
        ASSERT_GT(r.height, 0);
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) {
                ASSERT_TRUE(x >= 0 && y >= 0 && x < mask.width && y < mask.height) << x << "," << y;
                ++covered[static_cast<std::size_t>(y) * mask.width + x];
            }
    }
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            EXPECT_EQ(covered[static_cast<std::size_t>(y) * mask.width + x], mask.inside(x, y) ? 1 : 0)
                << "pixel " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Masks, Rectangles, testing::ValuesIn(kMasks),
                         [](const testing::TestParamInfo<MaskCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

// Equal runs on following rows make one rectangle, so that a request is as
// short as the picture allows.
TEST(RectanglesMerge, EqualRunsOnFollowingRowsMakeOneRectangle)
{
    EXPECT_EQ(bench::RectanglesOf(12, 9, [](int, int) { return true; }).size(), 1u);
    // Two columns of stripes, and a run that differs on the middle row only.
    EXPECT_EQ(bench::RectanglesOf(10, 6, [](int x, int) { return x < 2 || x >= 7; }).size(), 2u);
    EXPECT_EQ(bench::RectanglesOf(10, 5, [](int x, int y) { return x < (y == 2 ? 4 : 3); }).size(), 3u);
}

const char* const kSmaps =
    "55647daa5000-55647daa7000 r--p 00000000 fe:00 247498                     /usr/lib/libX11.so.6.4.0\n"
    "Size:                  8 kB\n"
    "Rss:                   8 kB\n"
    "Pss:                   6 kB\n"
    "Pss_Dirty:             2 kB\n"
    "VmFlags: rd mr mw me \n"
    "55647daa7000-55647daad000 r-xp 00002000 fe:00 247498                     /usr/lib/libX11.so.6.4.0\n"
    "Pss:                  20 kB\n"
    "VmFlags: rd ex mr mw me \n"
    "55647dab0000-55647dab8000 rw-p 00000000 00:00 0                          [heap]\n"
    "Pss:                  12 kB\n"
    "VmFlags: rd wr mr mw me ac \n"
    "7f0000000000-7f0000400000 rw-p 00000000 00:00 0 \n"
    "Pss:                1024 kB\n"
    "VmFlags: rd wr mr mw me ac \n"
    "7f0000400000-7f0000500000 rw-s 00000000 00:01 32769                      /SYSV00000000 (deleted)\n"
    "Pss:                 300 kB\n"
    "7f0000600000-7f0000700000 rw-p 00000000 00:00 0 \n"
    "Pss:                   4 kB\n";

// A library's mappings add up under its name, unnamed ones as [anon];
// largest first.
TEST(PssByMapping, SumsEachMappedThingLargestFirst)
{
    std::istringstream smaps(kSmaps);
    const std::vector<std::pair<std::string, long long>> parts = bench::PssByMapping(smaps);
    const std::vector<std::pair<std::string, long long>> expected = {
        {"[anon]", 1028}, {"SYSV00000000 (deleted)", 300}, {"libX11.so.6.4.0", 26}, {"[heap]", 12}};
    EXPECT_EQ(parts, expected);
}

}  // namespace
