// The shape a colour key cuts out of a frame (platform/shape), against a
// pixel-by-pixel oracle: a pixel shows unless it is exactly the key. Each
// case presents frames as a backend does (the first whole, later ones only
// where they changed) and plays the window system's side: the shape set
// from the whole frame's rectangles, then the bands of rows whose mask
// changed subtracted and their rectangles added.
#include "platform/shape/shown_shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::Pixels;
using platform::Rect;
using platform::kNoColorKey;
using platform::shape::ShownMask;
using platform::shape::ShownRectangles;

constexpr std::uint32_t kLime = 0x00FF00;

// A frame drawn in characters: '.' lime, '#' grey, 'm' magenta, and lime's
// near misses 'g' 00FF01, 'r' 01FF00, 'f' 00FE00.
std::uint32_t ColourOf(char c)
{
    switch (c) {
    case '.': return kLime;
    case '#': return 0x808080;
    case 'm': return 0xFF00FF;
    case 'g': return 0x00FF01;
    case 'r': return 0x01FF00;
    case 'f': return 0x00FE00;
    }
    ADD_FAILURE() << "no colour for '" << c << "'";
    return 0;
}

Pixels FrameOf(const std::vector<std::string>& rows)
{
    const int width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    Pixels frame(width, static_cast<int>(rows.size()));
    for (int y = 0; y < frame.height; ++y) {
        EXPECT_EQ(static_cast<int>(rows[y].size()), width) << "row " << y << " of the drawn frame";
        for (int x = 0; x < width && x < static_cast<int>(rows[y].size()); ++x)
            frame.at(x, y) = ColourOf(rows[y][x]);
    }
    return frame;
}

std::string Drawn(const Pixels& frame)
{
    std::ostringstream out;
    for (int y = 0; y < frame.height; ++y) {
        out << "\n  ";
        for (int x = 0; x < frame.width; ++x)
            out << std::hex << frame.at(x, y) << ' ';
    }
    return out.str();
}

// The oracle.
bool Shows(const Pixels& frame, int x, int y, std::uint32_t colorKey)
{
    return colorKey == kNoColorKey || frame.at(x, y) != colorKey;
}

std::string Describe(const Rect& r)
{
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height) + "}";
}

// "" when the rectangles lie in the area, do not overlap and cover exactly
// the pixels of the area that show; otherwise the first thing wrong.
std::string CoverMismatch(const std::vector<Rect>& rectangles, const Rect& area, const Pixels& frame,
                          std::uint32_t colorKey)
{
    std::vector<int> covered(static_cast<std::size_t>(area.width) * std::max(0, area.height), 0);
    for (const Rect& r : rectangles) {
        if (r.width <= 0 || r.height <= 0 || r.left < area.left || r.top < area.top || r.right() > area.right() ||
            r.bottom() > area.bottom())
            return "rectangle " + Describe(r) + " is empty or leaves the area " + Describe(area);
        for (int y = r.top; y < r.bottom(); ++y) {
            for (int x = r.left; x < r.right(); ++x)
                ++covered[static_cast<std::size_t>(y - area.top) * area.width + (x - area.left)];
        }
    }
    for (int y = area.top; y < area.bottom(); ++y) {
        for (int x = area.left; x < area.right(); ++x) {
            const int times = covered[static_cast<std::size_t>(y - area.top) * area.width + (x - area.left)];
            const int expected = Shows(frame, x, y, colorKey) ? 1 : 0;
            if (times != expected) {
                return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") is covered " +
                       std::to_string(times) + " times, expected " + std::to_string(expected);
            }
        }
    }
    return "";
}

// "" when the bands are as wide as the area, in order, each of consecutive
// rows that differed, and hold every such row and no other, apart; otherwise
// the first thing wrong.
std::string BandMismatch(const std::vector<Rect>& bands, const Rect& area, const std::vector<bool>& rowDiffers)
{
    std::vector<bool> inBand(rowDiffers.size(), false);
    int previousBottom = area.top - 1;
    for (const Rect& band : bands) {
        if (band.left != area.left || band.width != area.width || band.height <= 0 || band.top < area.top ||
            band.bottom() > area.bottom())
            return "band " + Describe(band) + " is not rows of the area " + Describe(area);
        if (band.top <= previousBottom)
            return "band " + Describe(band) + " touches or comes before the one above it";
        previousBottom = band.bottom();
        for (int y = band.top; y < band.bottom(); ++y)
            inBand[static_cast<std::size_t>(y - area.top)] = true;
    }
    for (std::size_t row = 0; row < rowDiffers.size(); ++row) {
        if (inBand[row] != rowDiffers[row]) {
            return "row " + std::to_string(area.top + static_cast<int>(row)) + (rowDiffers[row] ? " changed" : " did not change") +
                   (inBand[row] ? " and is in a band" : " and is in no band");
        }
    }
    return "";
}

// The shape as the window system holds it after the backend's requests.
class ModelShape {
public:
    ModelShape(int width, int height) : width_(width), inside_(static_cast<std::size_t>(width) * height, false) {}
    void set(const std::vector<Rect>& rectangles)
    {
        std::fill(inside_.begin(), inside_.end(), false);
        add(rectangles);
    }
    void subtract(const Rect& area) { fill(area, false); }
    void add(const std::vector<Rect>& rectangles)
    {
        for (const Rect& r : rectangles)
            fill(r, true);
    }
    bool contains(int x, int y) const { return inside_[static_cast<std::size_t>(y) * width_ + x]; }

private:
    void fill(const Rect& r, bool value)
    {
        for (int y = r.top; y < r.bottom(); ++y) {
            for (int x = r.left; x < r.right(); ++x)
                inside_[static_cast<std::size_t>(y) * width_ + x] = value;
        }
    }
    int width_;
    std::vector<bool> inside_;
};

// One present: the frame, and the areas it changed (none: the whole frame,
// as the first present is).
struct Present {
    Pixels frame;
    std::vector<Rect> changed;
};

Rect Clipped(const Rect& r, int width, int height)
{
    const int left = std::max(0, r.left);
    const int top = std::max(0, r.top);
    const int right = std::min(width, r.right());
    const int bottom = std::min(height, r.bottom());
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// Presents each frame into a mask with room for the largest (and a little
// more, so that its rows are wider than any frame's) and checks the mask,
// each set of rectangles and the resulting shape against the oracle.
// Returns the number of rectangles of the first present's whole frame.
std::size_t PresentAll(const std::vector<Present>& presents, std::uint32_t colorKey)
{
    int capacityWidth = 0;
    int capacityHeight = 0;
    for (const Present& p : presents) {
        capacityWidth = std::max(capacityWidth, p.frame.width + 2);
        capacityHeight = std::max(capacityHeight, p.frame.height + 1);
    }
    ShownMask mask;
    mask.reset(capacityWidth, capacityHeight);
    ModelShape shape(capacityWidth, capacityHeight);
    std::size_t firstCount = 0;
    for (std::size_t step = 0; step < presents.size(); ++step) {
        const Pixels& frame = presents[step].frame;
        SCOPED_TRACE("present " + std::to_string(step) + " of a " + std::to_string(frame.width) + "x" +
                     std::to_string(frame.height) + " frame:" + Drawn(frame));
        const Rect whole{0, 0, frame.width, frame.height};
        if (presents[step].changed.empty()) {
            mask.update(frame, whole, colorKey);
            const std::vector<Rect> rectangles = ShownRectangles(mask, whole);
            EXPECT_EQ(CoverMismatch(rectangles, whole, frame, colorKey), "") << "the whole frame's rectangles";
            shape.set(rectangles);
            if (step == 0)
                firstCount = rectangles.size();
        } else {
            // A client tells of every pixel it changed: a case that does not
            // is wrong itself.
            std::vector<bool> inChanged(static_cast<std::size_t>(frame.width) * frame.height, false);
            for (const Rect& changed : presents[step].changed) {
                const Rect area = Clipped(changed, frame.width, frame.height);
                for (int y = area.top; y < area.bottom(); ++y) {
                    for (int x = area.left; x < area.right(); ++x)
                        inChanged[static_cast<std::size_t>(y) * frame.width + x] = true;
                }
            }
            for (int y = 0; y < frame.height; ++y) {
                for (int x = 0; x < frame.width; ++x) {
                    if (!inChanged[static_cast<std::size_t>(y) * frame.width + x] &&
                        (mask.at(x, y) == ShownMask::kShows) != Shows(frame, x, y, colorKey)) {
                        ADD_FAILURE() << "the case changes (" << x << "," << y << ") outside its changed areas";
                    }
                }
            }
            // As the backend does: every area's mask first, noting the bands
            // of rows whose mask changed; then all of those subtracted, and
            // their rectangles, from the mask as it is then, added.
            std::vector<Rect> bands;
            for (const Rect& changed : presents[step].changed) {
                const Rect area = Clipped(changed, frame.width, frame.height);
                if (area.width <= 0 || area.height <= 0)
                    continue;
                // A pixel not known before changes too.
                std::vector<bool> rowDiffers(static_cast<std::size_t>(area.height), false);
                for (int y = area.top; y < area.bottom(); ++y) {
                    for (int x = area.left; x < area.right(); ++x)
                        if (mask.at(x, y) != (Shows(frame, x, y, colorKey) ? ShownMask::kShows : ShownMask::kKey))
                            rowDiffers[static_cast<std::size_t>(y - area.top)] = true;
                }
                const bool differs = std::find(rowDiffers.begin(), rowDiffers.end(), true) != rowDiffers.end();
                std::vector<Rect> areaBands;
                const bool changedMask = mask.update(frame, area, colorKey, areaBands);
                EXPECT_EQ(changedMask, differs) << "whether the mask of " << Describe(area) << " changed";
                EXPECT_EQ(BandMismatch(areaBands, area, rowDiffers), "") << "the changed bands of " << Describe(area);
                bands.insert(bands.end(), areaBands.begin(), areaBands.end());
            }
            for (const Rect& band : bands)
                shape.subtract(band);
            for (const Rect& band : bands) {
                const std::vector<Rect> rectangles = ShownRectangles(mask, band);
                EXPECT_EQ(CoverMismatch(rectangles, band, frame, colorKey), "") << "the rectangles of " << Describe(band);
                shape.add(rectangles);
            }
        }
        std::string wrong;
        for (int y = 0; y < frame.height && wrong.empty(); ++y) {
            for (int x = 0; x < frame.width && wrong.empty(); ++x) {
                const bool shows = Shows(frame, x, y, colorKey);
                if (mask.at(x, y) != (shows ? ShownMask::kShows : ShownMask::kKey))
                    wrong = "mask at (" + std::to_string(x) + "," + std::to_string(y) + ")";
                else if (shape.contains(x, y) != shows)
                    wrong = "shape at (" + std::to_string(x) + "," + std::to_string(y) + ")";
            }
        }
        EXPECT_EQ(wrong, "") << "differs from the oracle";
        EXPECT_EQ(CoverMismatch(ShownRectangles(mask, whole), whole, frame, colorKey), "")
            << "the whole frame's rectangles after the present";
    }
    return firstCount;
}

// --- a table of small frames --------------------------------------------------

struct Step {
    Step(std::vector<std::string> frameRows, std::vector<Rect> changedAreas = {})
        : rows(std::move(frameRows)), changed(std::move(changedAreas))
    {
    }
    std::vector<std::string> rows;
    std::vector<Rect> changed;  // none: the whole frame
};

struct ShapeCase {
    const char* name;
    std::uint32_t colorKey;
    std::vector<Step> steps;
    int rectangles = -1;  // of the first frame, when the bands matter
};

void PrintTo(const ShapeCase& c, std::ostream* out)
{
    *out << c.name;
}

const ShapeCase kCases[] = {
    {"SingleShownPixel", kLime, {{{"#"}}}, 1},
    {"SingleKeyPixel", kLime, {{{"."}}}, 0},
    {"ShownPixelAmongKeys", kLime, {{{"...", ".#.", "..."}}}, 1},
    {"FullRowsAreOneBand", kLime, {{{"####", "####", "####"}}}, 1},
    {"AllKey", kLime, {{{"....", "...."}}}, 0},
    {"HolesAtTheFirstAndLastColumn", kLime, {{{".##.", "####", ".###", "###."}}}},
    {"HolesAtTheFirstAndLastRow", kLime, {{{"#.##", "####", "####", "##.#"}}}},
    {"IdenticalRowsMakeOneBand", kLime, {{{"#..#", "#..#", "#..#"}}}, 2},
    {"DifferingRowsMakeBandsOfTheirOwn", kLime, {{{"#...", ".#..", "..#.", "...#"}}}, 4},
    {"RowsDifferingOnlyInTheLastColumn", kLime, {{{"####", "###.", "####", "###."}}}},
    {"RowsDifferingOnlyInTheFirstColumn", kLime, {{{"####", ".###", "####"}}}},
    {"LimesNearMissesShow", kLime, {{{"g.r.f", "ggggg", ".....", "rrfff"}}}},
    {"NearMissesInTheLastColumn", kLime, {{{"....", "...g", "...r", "...f"}}}},
    {"NoColourKeyShowsEveryPixel", kNoColorKey, {{{"..#", "...", "g.."}}}, 1},
    {"AnotherKeyLetsLimeShow", 0xFF00FF, {{{"m.m", "mmm", "..#"}}}},
    {"ChangedAreasAtTheEdges",
     kLime,
     {{{"#####", "#####", "#####", "#####"}},
      {{".####", ".####", ".####", ".####"}, {{0, 0, 1, 4}}},     // left column
      {{".###.", ".###.", ".###.", ".###."}, {{4, 0, 1, 4}}},     // right column
      {{".....", ".###.", ".###.", ".###."}, {{0, 0, 5, 1}}},     // top row
      {{".....", ".###.", ".###.", "....."}, {{0, 3, 5, 1}}},     // bottom row
      {{"....#", ".###.", ".###.", "#...."}, {{4, 0, 1, 1}, {0, 3, 1, 1}}},  // corners
      {{"....#", ".#.#.", ".###.", "#...."}, {{2, 1, 1, 1}}}}},   // a hole inside
    {"ChangedAreasBeyondTheFrameAreClipped",
     kLime,
     {{{"###", "###", "###"}},
      {{"##.", "##.", "###"}, {{2, -3, 5, 5}}},
      {{"...", "##.", "###"}, {{-4, -4, 9, 5}}}}},
    {"ChangedAreasWhoseMaskStaysTheSame",
     kLime,
     {{{"#..#", "#..#"}},
      {{"g..r", "f..#"}, {{0, 0, 4, 2}}},  // other colours, same shape
      {{"g..r", "f..#"}, {{1, 0, 2, 2}}}}},
    {"OverlappingChangedAreas",
     kLime,
     {{{"####", "####", "####"}},
      {{"#..#", "#..#", "####"}, {{0, 0, 3, 2}, {1, 0, 3, 2}}},
      {{"####", "#..#", "#..."}, {{1, 0, 2, 1}, {0, 0, 4, 3}}}}},
    {"AFrameThatShrinksAndGrows",
     kLime,
     {{{"######", "#....#", "#....#", "######", "......"}},
      {{"####", "#...", "#..."}, {{3, 0, 1, 3}}},               // smaller, the same pixels
      {{"######", "#...##", "#...##", "######", "......"}, {{4, 0, 2, 5}, {0, 3, 6, 2}}},  // grown back: the new part
      {{"##", "#."}, {{0, 0, 2, 2}}},
      {{"#######", "#.....#", "#.....#", "#######", "......."}, {{2, 0, 5, 5}, {0, 2, 2, 3}}}}},
};

class ShapeOfFrames : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeOfFrames, MaskAndRectanglesMatchTheOraclePixelByPixel)
{
    const ShapeCase& c = GetParam();
    std::vector<Present> presents;
    for (const Step& step : c.steps)
        presents.push_back({FrameOf(step.rows), step.changed});
    const std::size_t count = PresentAll(presents, c.colorKey);
    if (c.rectangles >= 0) {
        EXPECT_EQ(count, static_cast<std::size_t>(c.rectangles)) << "rectangles for the first frame";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ShapeOfFrames, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

TEST(ShownMask, IsNotKnownAfterAReset)
{
    ShownMask mask;
    mask.reset(3, 2);
    const Pixels frame = FrameOf({"#.#", "..."});
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(mask.at(x, y), ShownMask::kNotKnown) << x << "," << y;
    }
    EXPECT_TRUE(mask.update(frame, {0, 0, 3, 2}, kLime)) << "a first update always changes it";
    mask.reset(3, 2);
    EXPECT_TRUE(mask.update(frame, {0, 0, 3, 2}, kLime)) << "and so does the first after another reset";
}

// --- the bands a present sends again ---------------------------------------------

// A frame recorded whole, then the next one in one changed area: the rows
// of the area whose see-through pixels changed, as bands, and nothing for
// rows that show as they did (a backend sends no shape for those).
struct BandCase {
    const char* name;
    std::vector<std::string> before;
    std::vector<std::string> after;
    Rect area;
    std::vector<Rect> bands;
};

void PrintTo(const BandCase& c, std::ostream* out)
{
    *out << c.name;
}

const BandCase kBandCases[] = {
    {"ARunChangesInOneRow", {"#####", "#####", "#####", "#####"}, {"#####", "#####", "##.##", "#####"}, {0, 0, 5, 4},
     {{0, 2, 5, 1}}},
    {"ColoursChangeButNoKeyPixel", {"#..#", "#..#", "####"}, {"m..g", "f..#", "rrrr"}, {0, 0, 4, 3}, {}},
    {"ThePixelsStayTheSame", {"#..#", "#..#"}, {"#..#", "#..#"}, {0, 0, 4, 2}, {}},
    {"RowsApartAreBandsOfTheirOwn", {"####", "####", "####", "####"}, {"#.##", "####", "##.#", "####"}, {0, 0, 4, 4},
     {{0, 0, 4, 1}, {0, 2, 4, 1}}},
    {"NeighbouringRowsAreOneBand", {"####", "####", "####", "####"}, {"####", ".###", "###.", "####"}, {0, 0, 4, 4},
     {{0, 1, 4, 2}}},
    {"TheLastRowOfTheArea", {"####", "####", "####"}, {"####", "####", "#..#"}, {0, 0, 4, 3}, {{0, 2, 4, 1}}},
    {"BandsAreAsWideAsTheArea", {"#####", "#####", "#####", "#####"}, {"#####", "##.##", "#####", "#####"},
     {1, 1, 3, 2}, {{1, 1, 3, 1}}},
    {"AKeyPixelThatShowsNow", {"#..#", "#..#", "#..#"}, {"#..#", "#.##", "#..#"}, {0, 0, 4, 3}, {{0, 1, 4, 1}}},
};

class ChangedBands : public ::testing::TestWithParam<BandCase> {};

TEST_P(ChangedBands, AreTheRowsWhoseSeeThroughPixelsChanged)
{
    const BandCase& c = GetParam();
    const Pixels before = FrameOf(c.before);
    const Pixels after = FrameOf(c.after);
    ShownMask mask;
    mask.reset(before.width, before.height);
    mask.update(before, {0, 0, before.width, before.height}, kLime);
    std::vector<Rect> bands;
    const bool changed = mask.update(after, c.area, kLime, bands);
    EXPECT_EQ(changed, !c.bands.empty());
    ASSERT_EQ(bands.size(), c.bands.size());
    for (std::size_t i = 0; i < bands.size(); ++i)
        EXPECT_EQ(Describe(bands[i]), Describe(c.bands[i])) << "band " << i;
}

INSTANTIATE_TEST_SUITE_P(Table, ChangedBands, ::testing::ValuesIn(kBandCases),
                         [](const ::testing::TestParamInfo<BandCase>& info) { return info.param.name; });

TEST(ChangedBands, AfterAResetEveryRowOfTheAreaIsOneBand)
{
    ShownMask mask;
    mask.reset(4, 5);
    std::vector<Rect> bands;
    EXPECT_TRUE(mask.update(FrameOf({"#..#", "....", "####", "#..#", "...."}), {0, 1, 4, 3}, kLime, bands));
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(Describe(bands[0]), Describe({0, 1, 4, 3}));
}

// --- giving up room -----------------------------------------------------------------

TEST(ShownMask, KeepsWhatItRecordedWithinTheSizeItShrinksTo)
{
    const Pixels frame = FrameOf({"#.#..", "..##.", "#...#", "....."});
    ShownMask mask;
    mask.reset(7, 6);
    mask.update(frame, {0, 0, 5, 4}, kLime);
    mask.keepWithin(5, 3);
    ASSERT_EQ(mask.width(), 5);
    ASSERT_EQ(mask.height(), 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(mask.at(x, y), Shows(frame, x, y, kLime) ? ShownMask::kShows : ShownMask::kKey) << x << "," << y;
    }
    std::vector<Rect> bands;
    EXPECT_FALSE(mask.update(frame, {0, 0, 5, 3}, kLime, bands)) << "the same frame changes nothing after the shrink";
    EXPECT_TRUE(bands.empty());
    mask.keepWithin(9, 9);
    EXPECT_EQ(mask.width(), 5) << "it never grows";
    EXPECT_EQ(mask.height(), 3);
}

// --- random frames --------------------------------------------------------------

// Trials of random frames up to the widest and tallest, each shown whole
// and then changed in places as a resize changes it.
void RandomTrials(unsigned seed, int trials, int widest, int tallest)
{
    std::mt19937 random(seed);  // fixed: a failure can be run again
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::uint32_t palette[] = {kLime, kLime, kLime, 0x808080, 0x00FF01, 0x01FF00, 0x00FE00, 0xFF00FF};
    auto colour = [&] { return palette[below(8)]; };
    // Rows like the one above, or like it but one pixel (most often at an
    // end), so that bands start and stop where a comparison can go wrong.
    auto fill = [&](Pixels& frame, const Rect& area) {
        for (int y = area.top; y < area.bottom(); ++y) {
            const int kind = below(4);
            for (int x = area.left; x < area.right(); ++x)
                frame.at(x, y) = (kind > 0 && y > 0) ? frame.at(x, y - 1) : colour();
            if (kind == 2 && area.width > 0) {
                const int ends[] = {area.left, area.right() - 1, area.left + below(area.width)};
                frame.at(ends[below(3)], y) = colour();
            }
        }
    };
    for (int trial = 0; trial < trials; ++trial) {
        const std::uint32_t keys[] = {kLime, kLime, kLime, kNoColorKey, 0x00FF01};
        const std::uint32_t key = keys[below(5)];
        const int capacityWidth = 1 + below(widest);
        const int capacityHeight = 1 + below(tallest);
        std::vector<Present> presents;
        Pixels frame(1 + below(capacityWidth), 1 + below(capacityHeight));
        fill(frame, {0, 0, frame.width, frame.height});
        presents.push_back({frame, {}});
        for (int step = 0; step < 4; ++step) {
            // A new size; the pixels the frames share stay, as a framebuffer's do.
            Pixels next(1 + below(capacityWidth), 1 + below(capacityHeight));
            for (int y = 0; y < std::min(frame.height, next.height); ++y) {
                for (int x = 0; x < std::min(frame.width, next.width); ++x)
                    next.at(x, y) = frame.at(x, y);
            }
            std::vector<Rect> changed;
            if (next.width > frame.width)
                changed.push_back({frame.width, 0, next.width - frame.width, next.height});
            if (next.height > frame.height)
                changed.push_back({0, frame.height, next.width, next.height - frame.height});
            for (const Rect& grown : changed)
                fill(next, grown);
            for (int areas = below(3); areas >= 0; --areas) {
                const Rect area{below(next.width + 2) - 1, below(next.height + 2) - 1, below(next.width + 2),
                                below(next.height + 2)};
                changed.push_back(area);
                fill(next, Clipped(area, next.width, next.height));
            }
            frame = next;
            presents.push_back({frame, changed});
        }
        SCOPED_TRACE("trial " + std::to_string(trial));
        PresentAll(presents, key);
        if (::testing::Test::HasFailure())
            break;  // one trial's failures say enough
    }
}

TEST(ShapeOfRandomFrames, MatchTheOracle)
{
    RandomTrials(20240611, 400, 10, 10);
}

// Rows of several 64-pixel words, with runs, bands and areas that start and
// end on either side of a word's edge.
TEST(ShapeOfRandomFrames, WiderThanAWordMatchTheOracle)
{
    RandomTrials(20241225, 150, 200, 5);
}

}  // namespace
