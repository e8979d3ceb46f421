// The fixture of the program's cases under weston: a probe covering the
// output, the program above it, its window found in the screenshot.
#pragma once

#include "program_on_weston.h"
#include "weston_session.h"

#include "harness/desktop.h"
#include "harness/image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace wayland_e2e {

// The window-local pixels the native X11 program shows at its first
// showing (600 x 520) on an Xvfb of its own whose desktop is kProbeColour:
// what the Wayland window must show over the probe. Taken once per binary.
const e2e::Image& x11Reference();

// The program's window compared with the artwork at `layout` size, cropped
// to `shown`'s size from the top-left: "" when they agree, but for the
// label's holes, whose shape is the font's.
std::string differencesFromArtwork(const e2e::Image& shown, const Size& layout);

class WestonProgram : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Weston& weston() { return *weston_; }
    e2e::Desktop& desktop() const;
    ColourProbe& probe() { return *probe_; }
    ProgramOnWeston& program() { return *program_; }
    // Where the window shows now, in output coordinates (as last found).
    const e2e::Rect& window() const { return window_; }

    // The screen point of a window-local point.
    e2e::Point onScreen(e2e::Point local) const;
    // Moves the pointer onto the probe, at an output corner the window
    // does not cover: there weston draws no cursor.
    void parkOnProbe();
    // Parks the pointer, waits until the window shows still at `where`,
    // then takes it as the window's place; false if it does not get there.
    bool settleAt(const e2e::Rect& where, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Whether the output shows the window at `where` now, telling the
    // cursor around the pointer apart from the window's edges.
    bool showsWindowAt(const e2e::Rect& where) const;
    // The window's pixels as the output shows them now.
    e2e::Image windowPixels() const;

    // One straight stretch of a drag: the pointer goes `by` further in even
    // steps, then the button stays down until `followed` holds (weston and
    // the program have caught up with the pointer).
    struct DragLeg {
        e2e::Point by;
        std::function<bool()> followed;
    };
    // Presses at the window-local `from`, goes through `legs` and releases.
    // Returns how many legs were followed within `timeout` each; it stops
    // at the first that was not, and the button comes up either way.
    std::size_t dragThrough(e2e::Point from, const std::vector<DragLeg>& legs, int steps = 12,
                            std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // A drag of one leg; whether it was followed.
    bool dragHolding(e2e::Point from, e2e::Point by, const std::function<bool()>& followed)
    {
        return dragThrough(from, {{by, followed}}) == 1;
    }
    // What the output shows now: the bounds of everything but the probe.
    std::string describeOutput() const;
    // Drags the title bar so that the window's top-left corner goes to
    // `topLeft`; false if the window does not get there.
    bool moveWindowTo(e2e::Point topLeft);

private:
    Weston* weston_ = nullptr;
    std::optional<ColourProbe> probe_;
    std::optional<ProgramOnWeston> program_;
    e2e::Rect window_;
};

} // namespace wayland_e2e
