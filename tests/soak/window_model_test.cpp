// The soak's expectations of a gesture, against bounds worked out by hand
// from the resize and move rules, for a window at (300, 200) 700 x 600
// (right edge 1000, bottom edge 800) and one at its minimum size.
#include "soak/window_model.h"

#include <gtest/gtest.h>

#include <ostream>

namespace soak {
namespace {

const Rect kWindow{300, 200, 700, 600};
const Rect kSmallest{300, 200, 600, 520};

struct Case {
    const char* name;
    Rect start;
    Gesture gesture;
    Expectation expected;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

Range r(int low, int high) { return {low, high}; }
Range at(int value) { return Range::exactly(value); }

const Case kCases[] = {
    // Only the left button moves the window by the strip, by the drag.
    {"StripLeftMoves", kWindow, {Region::Strip, 1, {400, 210}, {350, 260}}, {at(250), at(250), at(950), at(850)}},
    {"StripRightStays", kWindow, {Region::Strip, 3, {400, 210}, {350, 260}}, Expectation::exactly(kWindow)},
    {"BodyStays", kWindow, {Region::Body, 1, {500, 400}, {900, 900}}, Expectation::exactly(kWindow)},
    {"CloseButtonStays", kWindow, {Region::CloseButton, 3, {950, 205}, {700, 700}}, Expectation::exactly(kWindow)},
    // The right and bottom edges land 10 beyond the release, at least 600 x 520.
    {"RightEdgeOut", kWindow, {Region::GripRight, 3, {998, 500}, {1100, 450}}, {at(300), at(200), at(1110), at(800)}},
    {"RightEdgePastMinimum", kWindow, {Region::GripRight, 1, {998, 500}, {500, 500}},
     {at(300), at(200), at(900), at(800)}},
    {"BottomEdgeUp", kWindow, {Region::GripBottom, 2, {600, 798}, {650, 760}}, {at(300), at(200), at(1000), at(770)}},
    {"BottomRightBoth", kWindow, {Region::CornerBottomRight, 1, {998, 798}, {500, 900}},
     {at(300), at(200), at(900), at(910)}},
    // A click on the right edge grows the window to 10 beyond the press.
    {"RightEdgeClick", kWindow, {Region::GripRight, 1, {997, 500}, {997, 500}}, {at(300), at(200), at(1007), at(800)}},
    // The left edge follows the release; the right edge stays while the
    // width is above 600, and is pushed right of the release by 600 past it.
    {"LeftEdgeOut", kWindow, {Region::GripLeft, 1, {300, 500}, {200, 480}}, {at(200), at(200), at(1000), at(800)}},
    {"LeftEdgeInPastMinimum", kWindow, {Region::GripLeft, 1, {300, 500}, {500, 480}},
     {at(500), at(200), at(1100), at(800)}},
    // Pressed right of the outermost column of the smallest window, the
    // press point itself may be seen: the right edge ends anywhere from
    // where it was to 600 beyond the press.
    {"LeftEdgeOutFromInnerColumn", kSmallest, {Region::GripLeft, 1, {303, 400}, {250, 400}},
     {at(250), at(200), r(900, 903), at(720)}},
    // The bottom-left corner puts the bottom at the release; the top rises
    // only for the 520 minimum, as far as the highest row the cursor was seen at.
    {"BottomLeftDown", kWindow, {Region::CornerBottomLeft, 1, {300, 798}, {250, 900}},
     {at(250), at(200), at(1000), at(900)}},
    {"BottomLeftUpPastMinimum", kWindow, {Region::CornerBottomLeft, 3, {300, 798}, {320, 650}},
     {at(320), at(130), at(1000), at(650)}},
    {"BottomLeftDownFromTheSmallest", kSmallest, {Region::CornerBottomLeft, 1, {300, 718}, {300, 760}},
     {at(300), r(198, 200), at(900), at(760)}},
};

class Prediction : public ::testing::TestWithParam<Case> {};

TEST_P(Prediction, GivesTheRangesWorkedOutByHand)
{
    const Case& c = GetParam();
    const Expectation got = predict(c.start, c.gesture);
    EXPECT_EQ(got.describe(), c.expected.describe());
}

INSTANTIATE_TEST_SUITE_P(Gestures, Prediction, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(Expectation, HoldsOnlyForBoundsInsideEveryRange)
{
    const Expectation e{r(10, 12), at(20), r(700, 705), at(600)};
    EXPECT_TRUE(e.holds({10, 20, 690, 580}));
    EXPECT_TRUE(e.holds({12, 20, 693, 580}));
    EXPECT_FALSE(e.holds({13, 20, 690, 580}));
    EXPECT_FALSE(e.holds({10, 21, 690, 579}));
    EXPECT_FALSE(e.holds({10, 20, 696, 580}));
    EXPECT_EQ(e.outermost(), (Rect{10, 20, 695, 580}));
}

TEST(Grips, AreTheBorderPiecesOfTheWindow)
{
    EXPECT_EQ(gripArea(Region::GripRight, 700, 600), (Rect{695, 22, 5, 573}));
    EXPECT_EQ(gripArea(Region::GripBottom, 700, 600), (Rect{5, 595, 690, 5}));
    EXPECT_EQ(gripArea(Region::CornerBottomLeft, 700, 600), (Rect{0, 595, 5, 5}));
    EXPECT_EQ(closeButtonArea(700), (Rect{633, 0, 46, 20}));
    EXPECT_THROW(gripArea(Region::Strip, 700, 600), std::invalid_argument);
}

} // namespace
} // namespace soak
