// The layout on a screen of another resolution: the X server's Xft.dpi
// resource (set on the root before the program starts, as xrdb does) is
// the screen's pixels per inch. The form font is scaled by the ratio to 96
// first; if its text height then differs from the designed 13, every
// control's place and size and the window's client size are scaled by the
// new text height over 13. The minimum size and the title bar's constants
// are not.
#include "harness/session.h"
#include "program/program.h"
#include "program/window_look.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

namespace peekaboo_e2e {
namespace {

using namespace std::chrono_literals;

struct ScalingCase {
    const char* name;
    int dotsPerInch;
    // The form font the layout is scaled for, as the program's debug output
    // names it: at 144 the designed 11 pixels become 17, and the file
    // fontconfig gives for it here (fonts-dejavu-core) is 20 pixels high,
    // so everything scales by 20 / 13. At 96 the designed text height
    // holds whatever the font.
    const char* formFont;
    e2e::Rect bounds; // centred for the scaled client size, at least 600 x 520
    // Window-local places of Image10, Image11, Image12 and Label1; the
    // pictures keep their size, drawn at the top-left of their controls.
    e2e::Point disc;
    e2e::Point leftEye;
    e2e::Point rightEye;
    e2e::Point label;
    // Image9: 62 left of Panel4, whose width is scaled (8 at 144).
    int closeButtonLeft;
};

void PrintTo(const ScalingCase& c, std::ostream* out)
{
    *out << c.name;
}

const ScalingCase kScalingCases[] = {
    // 592 x 486 scaled to 911 x 748; (1280 - 911) / 2, (1024 - 748) / 2.
    // 232, 160 to 357, 246; 163, 120 to 251, 185; 371 to 571; 144, 248 to
    // 222, 382; 911 - 8 - 62.
    {"at_144_the_layout_grows_by_the_text_height", 144, "font 'MS Sans Serif' at -17 px: \\S*/DejaVuSans\\.ttf\\n",
     {184, 138, 911, 748}, {357, 246}, {251, 185}, {571, 185}, {222, 382}, 841},
    {"at_96_it_stays_as_designed", 96, nullptr, kFirstShowing, {kDiscBox.x, kDiscBox.y},
     {kLeftEyeBox.x, kLeftEyeBox.y}, {kRightEyeBox.x, kRightEyeBox.y}, {kLabelBox.x, kLabelBox.y},
     closeButtonLeft(kMinimumWidth)},
};

class Scaling : public ::testing::TestWithParam<ScalingCase> {
protected:
    void TearDown() override
    {
        stop(program_);
        desktop().setResources("");
    }

    static e2e::Desktop& desktop() { return e2e::Session::get().desktop(); }

    RunningProgram program_;
};

// The face's pictures as the case places them, drawn in their order (the
// left eye overlaps the disc at 96) on a window of `width` x `height`.
e2e::Image faceAt(const ScalingCase& c, int width, int height)
{
    e2e::Image face(width, height, kBodyGrey);
    drawPicture(face, loadArt("face-disc.bmp"), c.disc.x, c.disc.y, true);
    drawPicture(face, loadArt("eye-left.bmp"), c.leftEye.x, c.leftEye.y, true);
    drawPicture(face, loadArt("eye-right.bmp"), c.rightEye.x, c.rightEye.y, true);
    return face;
}

// How many pixels of `area` disagree about being see-through: the face's
// lime pixels must show the desktop and no other pixel may.
int holesOutOfPlace(const e2e::Image& window, const e2e::Image& face, const e2e::Rect& area)
{
    int wrong = 0;
    for (int y = area.y; y < area.bottom(); ++y) {
        for (int x = area.x; x < area.right(); ++x) {
            wrong += (face.at(x, y) == kLime) != (window.at(x, y) == e2e::Session::rootColour);
        }
    }
    return wrong;
}

TEST_P(Scaling, WindowAndControlsTakeTheScaledPlaces)
{
    const ScalingCase& c = GetParam();
    desktop().setResources("Xft.dpi:\t" + std::to_string(c.dotsPerInch) + "\n");
    e2e::ProcessOptions options;
    options.environment["PEEKABOO_DEBUG"] = "1";
    options.stderrPath = artifactPath(std::string("scaling-") + c.name + ".stderr");
    program_ = start("peekaboo", options);
    const std::string log = readText(options.stderrPath);
    if (c.formFont) {
        ASSERT_TRUE(std::regex_search(log, std::regex(c.formFont)))
            << "the places below are for another form font than the program got:\n" << log;
    }

    const e2e::Rect& bounds = program_.window.bounds;
    std::printf("[ measured ] Xft.dpi %d: window %s\n", c.dotsPerInch, e2e::toString(bounds).c_str());
    ASSERT_EQ(bounds, c.bounds);
    const e2e::Image window = desktop().grab(bounds);

    const e2e::Image face = faceAt(c, window.width, window.height);
    EXPECT_EQ(holesOutOfPlace(window, face, {c.disc.x, c.disc.y, kDiscBox.width, kDiscBox.height}), 0)
        << "Image10 is not at " << c.disc;
    EXPECT_EQ(holesOutOfPlace(window, face, {c.leftEye.x, c.leftEye.y, kLeftEyeBox.width, kLeftEyeBox.height}), 0)
        << "Image11 is not at " << c.leftEye;
    EXPECT_EQ(holesOutOfPlace(window, face, {c.rightEye.x, c.rightEye.y, kRightEyeBox.width, kRightEyeBox.height}),
              0)
        << "Image12 is not at " << c.rightEye;

    const e2e::Image closeButton = loadArtImage("close-normal.bmp");
    EXPECT_EQ(e2e::describeDifferences(window.crop({c.closeButtonLeft, 0, closeButton.width, closeButton.height}),
                                       closeButton),
              "")
        << "Image9 is not at x " << c.closeButtonLeft;

    // The label's underscores: a wide see-through bar starting at its left,
    // below its top.
    const e2e::Rect below{c.label.x, c.label.y, bounds.width - kBorder - c.label.x,
                          bounds.height - kBorder - c.label.y};
    const PixelRun bar = widestRun(window, below, e2e::Session::rootColour);
    std::printf("[ measured ] Xft.dpi %d: label bar at row %d, x %d..%d\n", c.dotsPerInch, bar.y, bar.left,
                bar.right() - 1);
    EXPECT_GE(bar.width, 250) << "no see-through bar at the label";
    EXPECT_GE(bar.left, c.label.x);
    EXPECT_LE(bar.left, c.label.x + 15) << "the bar should start at Label1's left, " << c.label.x;

    // The minimum size is not scaled: the right edge dragged far inwards
    // stops at 600.
    const e2e::Point grip{bounds.right() - 3, bounds.y + 300};
    desktop().moveTo(grip.x, grip.y - 20);
    e2e::pause(100ms);
    desktop().drag(grip, {bounds.x + 200, grip.y}, 10, 20ms);
    const e2e::Rect narrowest = desktop().waitForStillBounds(program_.window.id);
    EXPECT_EQ(narrowest, (e2e::Rect{bounds.x, bounds.y, kMinimumWidth, bounds.height}));
}

INSTANTIATE_TEST_SUITE_P(XftDpi, Scaling, ::testing::ValuesIn(kScalingCases),
                         [](const ::testing::TestParamInfo<ScalingCase>& info) { return info.param.name; });

} // namespace
} // namespace peekaboo_e2e
