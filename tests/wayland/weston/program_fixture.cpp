/*
 * Shows the program over a probe of one colour, so that a window can be found in a screenshot as
 * the pixels of any other colour, and drives it with the pointer. SetUp moves the pointer away,
 * starts the probe and then the program, and looks for a window of the first commit's size. The
 * place found is kept in window_, from which window-local points are translated and windowPixels
 * crops, so it must be brought up to date through settleAt after a move or resize. The X11 picture
 * used for comparison comes from a separate server.
 */
#include "program_fixture.h"

#include "harness/desktop.h"
#include "harness/session.h"
#include "harness/xserver.h"
#include "program/program.h"
#include "program/window_look.h"

#include <memory>
#include <stdexcept>

namespace wayland_e2e {

using namespace std::chrono_literals;

namespace {

// A grab point on the title strip, left of the close button.
constexpr e2e::Point kTitleGrip{150, 10};

e2e::Image takeX11Reference()
{
    // An X server of its own: the shared one shows weston.
    e2e::XServer server(1280, 1024);
    e2e::Desktop desktop(server.displayName());
    // With the desktop in the probe's colour, see-through pixels come out the same here as under
    // weston, and the two pictures can be compared pixel by pixel.
    desktop.setRootBackground(kProbeColour);
    desktop.moveTo(desktop.width() - 1, desktop.height() - 1);
    e2e::ProcessOptions options;
    options.environment = {{"DISPLAY", server.displayName()}, {"PEEKABOO_BACKEND", "x11"}};
    options.stderrPath = peekaboo_e2e::artifactPath("x11-reference.err");
    e2e::Process program =
        e2e::Process::start({peekaboo_e2e::programPath(e2e::ProgramKind::Native, "peekaboo")}, options);
    desktop.requireWindow(peekaboo_e2e::mainWindowOf(program.pid()), 20s, "of the X11 program");
    if (!desktop.settle(150ms, 5s)) {
        throw std::runtime_error("the X11 program's screen was still changing 5 s after it showed");
    }
    // Read again once still: the first reading may predate a move.
    const e2e::Rect bounds =
        desktop.requireWindow(peekaboo_e2e::mainWindowOf(program.pid()), 1s, "of the X11 program").bounds;
    e2e::Image pixels = desktop.grab(bounds);
    program.terminate(2s);
    return pixels;
}

} // namespace

const e2e::Image& x11Reference()
{
    static std::unique_ptr<e2e::Image> reference;
    // If taking the picture throws, the pointer stays null and the next call tries again.
    if (!reference) {
        reference = std::make_unique<e2e::Image>(takeX11Reference());
    }
    return *reference;
}

std::string differencesFromArtwork(const e2e::Image& shown, const Size& layout)
{
    using namespace peekaboo_e2e;
    const e2e::Image expected = expectedWindowLook(layout.width, layout.height, kProbeColour);
    const e2e::Rect slot = labelSlotArea(layout.width);
    // A difference is excused only if the pixel shows the probe's colour and also lies in the
    // label's slot. A probe-coloured pixel elsewhere, or a wrong colour inside the slot, is still
    // reported.
    auto labelHole = [&](int x, int y, std::uint32_t seen) { return seen == kProbeColour && slot.contains(x, y); };
    return e2e::describeDifferences(shown, expected, {0, 0, shown.width, shown.height}, labelHole);
}

void WestonProgram::SetUp()
{
    // The pointer goes away before the window is looked for, because that search leaves out no
    // cursor area: a cursor drawn on the output would widen the bounds, and the size would no
    // longer match.
    weston_ = &sessionWeston();
    // A corner that no new window covers: weston places a 600 x 520 window
    // with its right and bottom edges short of the output's.
    desktop().moveTo(weston_->toScreen(
        e2e::Point{weston_->options().outputWidth - 1, weston_->options().outputHeight - 1}));
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    probe_.emplace(showFullOutputProbe(*weston_, std::string("probe-") + test->name()));
    program_.emplace(*weston_);
    const Size first = program_->waitForFirstCommit();
    const auto found = waitForWindowOfSize(*weston_, kProbeColour, first, 10s);
    ASSERT_TRUE(found) << "no window of the first commit's size " << first << " showed over the probe\n"
                       << program_->describe();
    window_ = *found;
}

void WestonProgram::TearDown()
{
    // The reverse of SetUp's order: the program goes while the probe is still there. Resetting an
    // empty optional does nothing, so this also works after a SetUp that stopped halfway.
    program_.reset();
    probe_.reset();
}

e2e::Desktop& WestonProgram::desktop() const
{
    return e2e::Session::get().desktop();
}

e2e::Point WestonProgram::onScreen(e2e::Point local) const
{
    // With the window at (100, 50), the local point (150, 10) is (250, 60) on the output, which
    // toScreen then turns into a screen point.
    return weston_->toScreen(e2e::Point{window_.x + local.x, window_.y + local.y});
}

void WestonProgram::parkOnProbe()
{
    const int right = weston_->options().outputWidth - 1;
    const int bottom = weston_->options().outputHeight - 1;
    const e2e::Point corners[] = {{right, bottom}, {0, bottom}, {right, 0}, {0, 0}};
    for (e2e::Point corner : corners) {
        if (!window_.contains(corner)) {
            desktop().moveTo(weston_->toScreen(corner));
            return;
        }
    }
    throw std::runtime_error("the window " + e2e::toString(window_) + " covers every corner of the output");
}

bool WestonProgram::settleAt(const e2e::Rect& where, std::chrono::milliseconds timeout)
{
    // Set before parking, since parkOnProbe picks its corner by window_. It keeps this value even
    // when the wait below fails.
    window_ = where;
    parkOnProbe();
    return waitForWindowAt(*weston_, kProbeColour, where, timeout);
}

bool WestonProgram::showsWindowAt(const e2e::Rect& where) const
{
    const e2e::Point pointer = desktop().pointer();
    const e2e::Rect& output = weston_->outputOnScreen();
    // The pointer is read in screen coordinates while the screenshot starts at the output's own
    // origin, so that origin is subtracted first.
    const e2e::Rect cursor = Weston::cursorAround({pointer.x - output.x, pointer.y - output.y});
    return boundsOfAllBut(weston_->grabOutput(), kProbeColour, cursor) == std::optional<e2e::Rect>(where);
}

e2e::Image WestonProgram::windowPixels() const
{
    return weston_->grabOutput().crop(window_);
}

std::size_t WestonProgram::dragThrough(e2e::Point from, const std::vector<DragLeg>& legs, int steps,
                                      std::chrono::milliseconds timeout)
{
    e2e::Point at = onScreen(from);
    desktop().moveTo(at);
    desktop().press();
    std::size_t followed = 0;
    for (const DragLeg& leg : legs) {
        const e2e::Point start = at;
        for (int i = 1; i <= steps; ++i) {
            // Each step is reckoned from the leg's start, so rounding does not add up: 50 pixels
            // in 12 steps gives 4, 8, 12 and so on, and exactly 50 at the last, where adding 50 /
            // 12 = 4 each time would end at 48.
            at = {start.x + leg.by.x * i / steps, start.y + leg.by.y * i / steps};
            desktop().moveTo(at);
            e2e::pause(10ms);
        }
        // A move or resize the compositor begins after the last step (a
        // slow program asks late) follows only motion that comes after it:
        // while waiting, the pointer goes a pixel aside and back now and then.
        auto lastNudge = std::chrono::steady_clock::now();
        const bool caughtUp = e2e::waitUntil(
            [&] {
                if (leg.followed())
                    return true;
                if (std::chrono::steady_clock::now() - lastNudge > 250ms) {
                    desktop().moveTo({at.x + 1, at.y});
                    desktop().moveTo(at);
                    lastNudge = std::chrono::steady_clock::now();
                }
                return false;
            },
            timeout, 20ms);
        // Later legs start from where this one should have ended, so they are not tried; the
        // release below still happens.
        if (!caughtUp) {
            break;
        }
        ++followed;
    }
    desktop().release();
    return followed;
}

std::string WestonProgram::describeOutput() const
{
    const auto shown = boundsOfAllBut(weston_->grabOutput(), kProbeColour);
    return shown ? "the output shows something other than the probe at " + e2e::toString(*shown)
                 : std::string("the output shows the probe alone");
}

bool WestonProgram::moveWindowTo(e2e::Point topLeft)
{
    const e2e::Rect target{topLeft.x, topLeft.y, window_.width, window_.height};
    const e2e::Point by{topLeft.x - window_.x, topLeft.y - window_.y};
    if (by.x == 0 && by.y == 0) {
        return true;
    }
    // While the button is down window_ keeps the old place, so the check compares with target
    // instead. Only after the release does settleAt park the pointer and record the new place; if
    // the drag was not followed, window_ stays as it was.
    const bool followed = dragHolding(kTitleGrip, by, [&] { return showsWindowAt(target); });
    return followed && settleAt(target);
}

} // namespace wayland_e2e
