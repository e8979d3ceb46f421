// One X server (and, when a test asks for it, one Wine prefix) shared by all
// tests of an end-to-end test binary. Link the binary with e2e_harness_main,
// or call runAllTests() from your own main().
//
//   TEST(Window, Opens) {
//       auto& session = e2e::Session::get();
//       e2e::Process program = session.wine().start(exePath);
//       auto window = session.desktop().requireWindow(e2e::ownedByPid(program.pid()),
//                                                     std::chrono::seconds(10), "of the program");
//       ...
//   }
//
// A failing test leaves a screenshot and a window listing in artifactsDir().
#pragma once

#include "harness/desktop.h"
#include "harness/wine_prefix.h"
#include "harness/xserver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace e2e {

class Session : public ::testing::Environment {
public:
    // The desktop colour every test starts with: nothing the program draws
    // uses it, so any pixel of it inside a window is a hole.
    static constexpr std::uint32_t rootColour = 0xFF00FF;

    // The session of this test binary; throws if runAllTests() did not set it up.
    static Session& get();

    // Xvfb, started on first use. Its size is 1280x1024 unless
    // E2E_SCREEN_SIZE is set (e.g. "1024x768").
    XServer& xserver();
    // A connection to xserver(); the root is painted rootColour when it opens.
    Desktop& desktop();
    // The Wine prefix, created on first use (several seconds).
    WinePrefix& wine();
    bool hasXServer() const { return xserver_ != nullptr; }
    bool hasWine() const { return wine_ != nullptr; }

    // Where screenshots go: $E2E_ARTIFACTS_DIR, else ./e2e-artifacts.
    std::string artifactsDir() const;
    // Saves the whole screen as <artifactsDir>/<name>.png; returns the path.
    std::string saveScreenshot(const std::string& name);

    void TearDown() override;

private:
    Session() = default;
    friend int runAllTests(int argc, char** argv);

    std::unique_ptr<XServer> xserver_;
    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<WinePrefix> wine_;
};

// InitGoogleTest, install the Session and the failure screenshots, run.
int runAllTests(int argc, char** argv);

} // namespace e2e
