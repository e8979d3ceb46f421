// The close button of the real program: its pressed look while any button
// holds it, its normal look again after every release (wherever that
// happens), and closing on a left click only.
#include "title_bar/title_bar_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

namespace peekaboo_e2e {
namespace {

// Without a window manager Wine waits 2 s per window for a withdrawal that
// nobody confirms, so a clean exit takes about 4 s here.
constexpr auto kExitTimeout = 10s;

long long millisecondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// Where the release happens, relative to the window.
enum class ReleaseAt { OnButton, OnBody, OnStrip, OnDesktop };

struct PressCase {
    std::string name;
    int button;
    ReleaseAt releaseAt;
};

std::ostream& operator<<(std::ostream& out, const PressCase& c)
{
    return out << c.name;
}

// A left release on the button would close the window; that is the closing
// test's business.
const PressCase kPressCases[] = {
    {"left_released_on_body", kLeftButton, ReleaseAt::OnBody},
    {"left_released_on_strip", kLeftButton, ReleaseAt::OnStrip},
    {"left_released_on_desktop", kLeftButton, ReleaseAt::OnDesktop},
    {"right_released_on_button", kRightButton, ReleaseAt::OnButton},
    {"right_released_on_body", kRightButton, ReleaseAt::OnBody},
    {"right_released_on_desktop", kRightButton, ReleaseAt::OnDesktop},
    {"middle_released_on_button", kMiddleButton, ReleaseAt::OnButton},
    {"middle_released_on_body", kMiddleButton, ReleaseAt::OnBody},
    {"middle_released_on_desktop", kMiddleButton, ReleaseAt::OnDesktop},
};

class CloseButtonPress : public TitleBarTest, public ::testing::WithParamInterface<PressCase> {
protected:
    e2e::Point releasePoint(ReleaseAt where)
    {
        const e2e::Rect window = bounds();
        switch (where) {
        case ReleaseAt::OnButton:
            // Off the middle, still well inside the button.
            return onScreen({closeButtonArea(window.width).x + 10, 14});
        case ReleaseAt::OnBody:
            return onScreen({300, 450});
        case ReleaseAt::OnStrip:
            return onScreen({200, 10});
        case ReleaseAt::OnDesktop:
            return {window.x - 150, window.y + 200};
        }
        throw std::logic_error("unknown release place");
    }
};

TEST_P(CloseButtonPress, ShowsThePressedLookWhileHeldAndTheNormalLookAfterTheRelease)
{
    const PressCase& c = GetParam();
    startProgram();
    const e2e::Rect before = bounds();

    desktop().moveTo(closeButtonCentre());
    press(c.button);
    EXPECT_EQ(waitForLook(Look::Pressed), "") << "while pressed";

    const e2e::Point away = releasePoint(c.releaseAt);
    desktop().moveTo(away);
    // Still held: the look stays pressed wherever the pointer goes.
    e2e::pause(200ms);
    EXPECT_EQ(waitForLook(Look::Pressed), "") << "held, with the pointer at " << away;

    release(c.button);
    EXPECT_EQ(waitForLook(Look::Normal), "") << "after the release at " << away;

    EXPECT_EQ(bounds(), before) << "the window moved";
    // Nothing but a left click closes the window.
    expectStillResponds();
}

INSTANTIATE_TEST_SUITE_P(Cases, CloseButtonPress, ::testing::ValuesIn(kPressCases),
                         [](const ::testing::TestParamInfo<PressCase>& info) { return info.param.name; });

TEST_F(TitleBarTest, LeftClickOnTheCloseButtonEndsTheProgram)
{
    startProgram();
    const int pid = process().pid();

    desktop().moveTo(closeButtonCentre());
    press(kLeftButton);
    ASSERT_EQ(waitForLook(Look::Pressed), "");
    const auto released = std::chrono::steady_clock::now();
    release(kLeftButton);

    const bool windowGone = desktop().waitForNoWindow(mainWindowOf(pid), kExitTimeout);
    const auto gone = std::chrono::steady_clock::now();
    std::optional<int> exitCode = process().waitExit(kExitTimeout);
    const auto exited = std::chrono::steady_clock::now();
    ASSERT_TRUE(windowGone) << "the window still shows after the left click on the close button:\n"
                            << desktop().describeWindows();
    ASSERT_TRUE(exitCode) << "the program still runs " << kExitTimeout.count()
                          << " ms after the left click on the close button";
    std::printf("[ measured ] window gone %lld ms and program ended (exit code %d) %lld ms after the release\n",
                static_cast<long long>(millisecondsBetween(released, gone)), *exitCode,
                static_cast<long long>(millisecondsBetween(released, exited)));
    EXPECT_EQ(*exitCode, 0);
    // Not even the application object's small window is left.
    EXPECT_FALSE(desktop().findWindow(e2e::ownedByPid(pid))) << desktop().describeWindows();
}

// Wine reports a fault inside a window procedure on its "seh" channel and
// carries on, so the exit code alone would not show one.
TEST_F(TitleBarTest, ClosingRaisesNoFaultInTheProgram)
{
    const std::string log = e2e::Session::get().artifactsDir() + "/closing-wine-errors.txt";
    std::filesystem::create_directories(e2e::Session::get().artifactsDir());
    e2e::ProcessOptions options;
    options.environment["WINEDEBUG"] = "-all,err+seh";
    options.stderrPath = log;
    startProgram("peekaboo", options);

    desktop().moveTo(closeButtonCentre());
    press(kLeftButton);
    ASSERT_EQ(waitForLook(Look::Pressed), "");
    release(kLeftButton);
    std::optional<int> exitCode = process().waitExit(kExitTimeout);
    ASSERT_TRUE(exitCode) << "the program still runs after the left click on the close button";
    EXPECT_EQ(*exitCode, 0);

    std::ifstream in(log);
    ASSERT_TRUE(in) << "wine's error output '" << log << "' was not written";
    std::string faults;
    for (std::string line; std::getline(in, line);) {
        if (line.find(":seh:") != std::string::npos) {
            faults += "  " + line + "\n";
        }
    }
    EXPECT_EQ(faults, "") << "wine caught faults of the program while it closed (full output in " << log << ")";
}

// A left press that leaves the button and comes back to it before the
// release is still a click.
TEST_F(TitleBarTest, LeftPressThatLeavesAndReturnsToTheCloseButtonStillCloses)
{
    startProgram();
    desktop().moveTo(closeButtonCentre());
    press(kLeftButton);
    ASSERT_EQ(waitForLook(Look::Pressed), "");
    desktop().moveTo(onScreen({300, 200}));
    e2e::pause(150ms);
    desktop().moveTo(closeButtonCentre());
    e2e::pause(150ms);
    release(kLeftButton);

    std::optional<int> exitCode = process().waitExit(kExitTimeout);
    ASSERT_TRUE(exitCode) << "the program still runs " << kExitTimeout.count()
                          << " ms after the release back on the close button";
    EXPECT_EQ(*exitCode, 0);
}

} // namespace
} // namespace peekaboo_e2e
