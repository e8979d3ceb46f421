// The comparison programs' scene against Peekaboo itself: the frame it draws
// is the one Peekaboo's main window shows on the in-memory window system,
// and its rectangles are exactly the frame's non-lime pixels. The label's
// mask drawn at start is the one the build embedded.
#include "app/main_window_fixture.h"
#include "scene.h"
#include "scene_text.h"

#include <algorithm>

#include <set>
#include <string>
#include <utility>

namespace {

// The parameter of the frame test; it sits outside the fixture so that a test parameter can be
// written as Size{600, 520}, and PrintTo and the name generator below turn it into text.
struct Size {
    int width, height;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Size; without it a failing parameter would be printed as raw bytes.
void PrintTo(const Size& s, std::ostream* out)
{
    *out << s.width << " x " << s.height;
}

// Renders the scene with the embedded art into a buffer whose rows lie `stride` pixels apart.
// `stride` must be at least `width`; the columns from `width` up to `stride` keep the fill
// 0x123456, which lets a caller see whether Render wrote past the frame's right edge.
platform::Pixels SceneFrame(int width, int height, int stride)
{
    platform::Pixels frame(stride, height, 0x123456);
    // Narrowed only after construction: the buffer was made `stride` wide, so its rows keep that
    // distance while the frame itself ends at `width`.
    frame.width = width;
    scene::Render(scene::EmbeddedArt(), frame.data.data(), stride, width, height);
    return frame;
}

class SceneAgainstPeekaboo : public MainWindowTest, public ::testing::WithParamInterface<Size> {};

TEST_P(SceneAgainstPeekaboo, draws_the_main_windows_frame)
{
    const Size size = GetParam();
    ShowForm();
    // The form keeps its position and only its size changes.
    Form1->SetBounds(Form1->Left(), Form1->Top(), size.width, size.height);
    Pump();
    // These have to hold before the pixel loop, which indexes Frame() with the wanted size; a
    // frame of another size would be read outside its rows.
    ASSERT_EQ(Frame().width, size.width);
    ASSERT_EQ(Frame().height, size.height);
    // A stride wider than the frame, as the programs' images have.
    const platform::Pixels drawn = SceneFrame(size.width, size.height, size.width + 37);
    // Differences are counted separately above and below kTitleHeight, so that a failure tells
    // which part of the drawing has drifted.
    int wrongInBand = 0, wrongBelow = 0;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            if (drawn.at(x, y) != Frame().at(x, y)) {
                // The reference picks the counter for this row, so the increment and the limit of
                // three messages apply to each part by itself. The count goes on after the third
                // message and gives the totals checked below.
                int& wrong = y < scene::kTitleHeight ? wrongInBand : wrongBelow;
                if (++wrong <= 3)
                    ADD_FAILURE() << "differs at " << x << ", " << y << ": " << std::hex << drawn.at(x, y)
                                  << " instead of " << Frame().at(x, y);
            }
    EXPECT_EQ(wrongInBand, 0) << "pixels of the title band";
    EXPECT_EQ(wrongBelow, 0) << "pixels below the title band";
    // The two pictures are saved only when something differs, so a passing run leaves none behind.
    if (wrongInBand || wrongBelow) {
        SaveFrame(Frame(), "scene-expected");
        SaveFrame(drawn, "scene-drawn");
    }
    // The stride's spare columns are the program's: left alone.
    for (int y = 0; y < size.height; ++y)
        ASSERT_EQ(drawn.data[static_cast<std::size_t>(y) * drawn.stride + size.width], 0x123456u) << "row " << y;
}

INSTANTIATE_TEST_SUITE_P(Sizes, SceneAgainstPeekaboo,
                         ::testing::Values(Size{600, 520}, Size{601, 520}, Size{1100, 520}, Size{601, 521},
                                           Size{733, 611}, Size{1100, 900}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             // A test name may hold only letters, digits and underscores, so the
                             // generator joins the numbers with a bare "x", as in 600x520, instead
                             // of using PrintTo's spaced form.
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// Whether a mask covers the frame's pixel (x, y).
bool Covers(const scene::Mask& mask, int x, int y)
{
    // The frame's coordinates become the mask's own: with left = 10, x = 12 is column 2 of the
    // mask.
    x -= mask.left;
    y -= mask.top;
    // The range checks come first and stop the && before the index is formed, so a pixel outside
    // the mask's box is simply not covered. Any nonzero value inside it counts as covered.
    return x >= 0 && y >= 0 && x < mask.width && y < mask.height &&
           mask.mask[static_cast<std::size_t>(y) * mask.width + x];
}

TEST(SceneLabelAtStart, is_the_mask_the_build_drew_with_peekaboos_text_code)
{
    const scene::Mask drawn = scene::LabelMaskFromFont();
    const scene::Mask& built = scene::EmbeddedArt().mouth;
    EXPECT_EQ(drawn.left, built.left);
    EXPECT_EQ(drawn.top, built.top);
    EXPECT_EQ(drawn.width, built.width);
    EXPECT_EQ(drawn.height, built.height);
    // The loop runs over the smallest box that holds both masks. The four checks above do not end
    // the test, so when the boxes differ it still goes on to tell which pixels do.
    const int left = std::min(drawn.left, built.left), top = std::min(drawn.top, built.top);
    const int right = std::max(drawn.left + drawn.width, built.left + built.width);
    const int bottom = std::max(drawn.top + drawn.height, built.top + built.height);
    int differ = 0, covered = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            // Covers gives 0 or 1 here, so this counts the pixels of the build's mask.
            covered += Covers(built, x, y);
            if (Covers(drawn, x, y) != Covers(built, x, y) && ++differ <= 3)
                ADD_FAILURE() << "pixel " << x << ", " << y << (Covers(drawn, x, y) ? " drawn" : " not drawn");
        }
    EXPECT_EQ(differ, 0) << "pixels differ of " << covered << " the build's mask covers";
    // Two empty masks would agree in everything above; this keeps the test from passing on them.
    EXPECT_GT(covered, 0);
}

TEST(SceneLabelAtStart, is_what_a_frame_drawn_with_it_shows)
{
    // Not const, because the second half of the test clears this mask and draws again.
    scene::Mask mouth = scene::LabelMaskFromFont();
    const platform::Pixels embedded = SceneFrame(600, 520, 600);
    // Stride and width are both 600 here and in `embedded`, so neither buffer has spare columns
    // and their data can be compared whole.
    platform::Pixels drawn(600, 520, 0);
    scene::Render(scene::ArtWith(mouth), drawn.data.data(), 600, 600, 520);
    EXPECT_EQ(drawn.data, embedded.data);
    // Without it, no lime where the label's text goes.
    std::fill(mouth.mask.begin(), mouth.mask.end(), 0);
    // This draws over the first frame, so label pixels that Render failed to repaint would still
    // be lime and be counted below.
    scene::Render(scene::ArtWith(mouth), drawn.data.data(), 600, 600, 520);
    int lime = 0;
    for (int y = 0; y < 520; ++y)
        for (int x = 0; x < 600; ++x)
            lime += Covers(scene::EmbeddedArt().mouth, x, y) && drawn.at(x, y) == scene::kSeeThrough;
    EXPECT_EQ(lime, 0);
}

// Checks `rectangles` against the frame pixel by pixel: they cover every
// non-lime pixel, no lime one, none twice, and come in bands (each band's
// rectangles share their top and height, left to right, bands top to
// bottom without overlap), as X is told.
void ExpectExactBands(const platform::Pixels& frame, const std::vector<scene::Rectangle>& rectangles)
{
    // One counter for each pixel of the frame, in rows of frame.width and not of the stride, so
    // spare columns have no counter.
    std::vector<int> cover(static_cast<std::size_t>(frame.width) * frame.height, 0);
    for (const scene::Rectangle& r : rectangles) {
        // Checked before the rectangle is counted, since one that reaches outside the frame would
        // write outside `cover`. A failure leaves this function at once.
        ASSERT_TRUE(r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0 && r.x + r.width <= frame.width &&
                    r.y + r.height <= frame.height)
            << r.x << ", " << r.y << " " << r.width << " x " << r.height;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                ++cover[static_cast<std::size_t>(y) * frame.width + x];
    }
    int wrong = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            // A lime pixel must be counted 0 times and a shown one exactly once, so a gap, an
            // overlap and a covered lime pixel all show up as a wrong count.
            const int expected = frame.at(x, y) == scene::kSeeThrough ? 0 : 1;
            if (cover[static_cast<std::size_t>(y) * frame.width + x] != expected && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << x << ", " << y << " is covered "
                              << cover[static_cast<std::size_t>(y) * frame.width + x] << " times, not " << expected;
        }
    EXPECT_EQ(wrong, 0);
    // Each rectangle is compared with the one before it, so an empty list or a single rectangle
    // has nothing to check here.
    for (std::size_t i = 1; i < rectangles.size(); ++i) {
        const scene::Rectangle& a = rectangles[i - 1];
        const scene::Rectangle& b = rectangles[i];
        // The same top means the same band. The comparison of x is strict: a run at 0 of width 3
        // followed by one at 3 fails, because touching runs should have been one rectangle.
        if (a.y == b.y) {
            EXPECT_EQ(a.height, b.height) << "band at " << a.y;
            EXPECT_LT(a.x + a.width, b.x) << "runs of one band at " << a.y << " touch or are out of order";
        } else {
            // Bands may touch: one at row 0 of height 2 may be followed by one at row 2, but not
            // at row 1.
            EXPECT_GE(b.y, a.y + a.height) << "bands at " << a.y << " and " << b.y;
        }
    }
}

TEST(SceneRectangles, cover_exactly_the_shown_pixels_of_the_frame)
{
    for (const Size size : {Size{600, 520}, Size{601, 520}, Size{1100, 520}, Size{1100, 900}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        // A stride five wider than the frame makes a mix-up of stride and width show as shifted
        // rows.
        const platform::Pixels frame = SceneFrame(size.width, size.height, size.width + 5);
        std::vector<scene::Rectangle> rectangles{{1, 2, 3, 4}};  // replaced, not added to
        scene::ShownRectangles(frame.data.data(), frame.stride, size.width, size.height, rectangles);
        ExpectExactBands(frame, rectangles);
    }
}

// Small frames that show each rule: rows of '#' (shown) and '.' (lime).
struct Pattern {
    // Also the test's name, so it may hold only letters, digits and underscores.
    const char* what;
    // At least one row, and all as long as the first, which gives the frame its width.
    std::vector<std::string> rows;
    std::size_t rectangles;  // after merging equal neighbouring rows
};

void PrintTo(const Pattern& p, std::ostream* out)
{
    *out << p.what;
}

class SceneRectanglePatterns : public ::testing::TestWithParam<Pattern> {};

TEST_P(SceneRectanglePatterns, are_merged_runs_that_cover_exactly_the_shown_pixels)
{
    const Pattern& p = GetParam();
    const int width = static_cast<int>(p.rows[0].size());
    const int height = static_cast<int>(p.rows.size());
    platform::Pixels frame(width + 3, height, 0xABCDEF);  // the spare columns are not the frame's
    frame.width = width;
    // Only '.' becomes lime; any other character gives a shown pixel.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame.at(x, y) = p.rows[y][x] == '.' ? scene::kSeeThrough : 0x112233;
    std::vector<scene::Rectangle> rectangles;
    scene::ShownRectangles(frame.data.data(), frame.stride, width, height, rectangles);
    ExpectExactBands(frame, rectangles);
    // ExpectExactBands would also accept equal rows left unmerged, such as three bands of one row
    // for "all_shown"; the count is what proves that they were merged.
    EXPECT_EQ(rectangles.size(), p.rectangles);
}

// In "a_changed_row_starts_a_band" rows 0 and 1 merge into one rectangle, and rows 2 and 3 give
// one each: 3. In "a_lime_row_between_equal_rows" the empty row keeps the two equal ones apart, so
// each gives 2 runs: 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneRectanglePatterns,
    ::testing::Values(Pattern{"all_lime", {"....", "...."}, 0}, Pattern{"all_shown", {"####", "####", "####"}, 1},
                      Pattern{"runs_touching_both_sides", {"#..#", "#..#"}, 2},
                      Pattern{"a_changed_row_starts_a_band", {"##..", "##..", ".##.", "##.."}, 3},
                      Pattern{"a_lime_row_between_equal_rows", {"#.#.", "....", "#.#."}, 4},
                      Pattern{"one_pixel_runs", {"#.#.#"}, 3}),
    [](const ::testing::TestParamInfo<Pattern>& info) { return std::string(info.param.what); });

}  // namespace
