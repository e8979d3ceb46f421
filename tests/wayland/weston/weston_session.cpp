/*
 * Holds one weston for a whole test binary and hands out probes that fill its output. The first
 * request starts it, and later ones get the same object after a check that its process still runs;
 * stopping it empties the holder. A probe takes its size and environment from the weston it is
 * given, and is returned only once a screenshot shows nothing but its colour.
 */
#include "weston_session.h"

#include "harness/session.h"

#include <memory>
#include <stdexcept>

namespace wayland_e2e {

namespace {

std::unique_ptr<Weston> shared;

} // namespace

Weston& sessionWeston()
{
    if (!shared) {
        auto& session = e2e::Session::get();
        WestonOptions options;
        options.logFolder = session.artifactsDir();
        shared = std::make_unique<Weston>(session.desktop(), session.xserver().displayName(), options);
    }
    shared->requireRunning();
    return *shared;
}

void stopSessionWeston()
{
    shared.reset();
}

ColourProbe showFullOutputProbe(Weston& weston, const std::string& title)
{
    ColourProbeOptions options;
    options.colour = kProbeColour;
    options.width = weston.options().outputWidth;
    options.height = weston.options().outputHeight;
    options.title = title;
    options.environment = weston.clientEnvironment();
    options.outputFolder = e2e::Session::get().artifactsDir();
    ColourProbe probe(options);
    probe.waitUntilShown();
    // The frame callback comes once weston has drawn the frame; the X
    // server may not have processed weston's picture of it yet.
    const bool covered = e2e::waitUntil(
        [&] {
            const e2e::Image output = weston.grabOutput();
            // At the default 1024x768 the count must reach 786432, so a single pixel of cursor or
            // background keeps the wait going.
            return output.count({0, 0, output.width, output.height}, kProbeColour) == output.width * output.height;
        },
        std::chrono::seconds(5), std::chrono::milliseconds(20));
    if (!covered) {
        throw std::runtime_error("the probe " + title + " was shown but does not cover weston's output in " +
                                 e2e::colourName(kProbeColour) + "\n" + probe.describe());
    }
    return probe;
}

} // namespace wayland_e2e
