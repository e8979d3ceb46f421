// One X server (with a window manager when the configuration asks for one,
// and a Wine prefix when a test asks for it) shared by all tests of an
// end-to-end test binary. Link the binary with e2e_harness_main, or call
// setUpSession() from your own main().
//
//   TEST(Window, Opens) {
//       auto& session = e2e::Session::get();
//       e2e::Process program = session.wine().start(exePath);
//       auto window = session.desktop().requireWindow(e2e::ownedByPid(program.pid()),
//                                                     std::chrono::seconds(10), "of the program");
//       ...
//   }
//
// A failing test leaves a screenshot and a window listing in artifactsDir(),
// taken at its first failure.
#pragma once

#include "harness/desktop.h"
#include "harness/wine_prefix.h"
#include "harness/xserver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace e2e {

// What the test binary was started to test, from its command line:
//   --program=windows|native     which build of the program the tests drive
//   --window-manager=none|openbox|i3|xcompmgr|xinerama
// where xcompmgr is a compositor and no window manager, and xinerama two
// monitors side by side (1280 x 1024, the primary, then 1920 x 1080 to its
// right) and no window manager.
enum class ProgramKind { None, Windows, Native };
enum class WindowManager { None, Openbox, I3, Xcompmgr, Xinerama };

struct Configuration {
    ProgramKind program = ProgramKind::None;
    WindowManager windowManager = WindowManager::None;
};

// "the Windows program, no window manager", for messages.
std::string describe(const Configuration& configuration);

class Session : public ::testing::Environment {
public:
    // The desktop colour every test starts with: nothing the program draws
    // uses it, so any pixel of it inside a window is a hole.
    static constexpr std::uint32_t rootColour = 0xFF00FF;

    // The session of this test binary; throws if setUpSession() did not set it up.
    static Session& get();

    const Configuration& configuration() const { return configuration_; }

    // Xvfb, started on first use, with the configuration's window manager
    // running on it before anything else connects. Its size is 1280x1024
    // unless E2E_SCREEN_SIZE is set (e.g. "1024x768"). For xinerama, the
    // nested Xephyr of two monitors instead (E2E_SCREEN_SIZE does not apply).
    XServer& xserver();
    // A connection to xserver(); the root is painted rootColour when it opens.
    Desktop& desktop();
    // The Wine prefix, created on first use (several seconds).
    WinePrefix& wine();
    bool hasXServer() const { return xserver_ != nullptr; }

    // Where screenshots go: $E2E_ARTIFACTS_DIR, else ./e2e-artifacts; in its
    // folder $E2E_ARTIFACTS_NAME when that is set (ctest names each test's).
    std::string artifactsDir() const;
    // Saves the whole screen as <artifactsDir>/<name>.png; returns the path.
    std::string saveScreenshot(const std::string& name);

    void TearDown() override;

private:
    explicit Session(Configuration configuration) : configuration_(configuration) {}
    friend const Configuration& setUpSession(int& argc, char** argv);

    Configuration configuration_;
    std::unique_ptr<XServer> xserver_;
    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<WinePrefix> wine_;
};

// InitGoogleTest, then the configuration from the arguments left (throws
// std::invalid_argument, with the usage, for any other), then the Session
// and the failure screenshots. Call once, before RUN_ALL_TESTS().
const Configuration& setUpSession(int& argc, char** argv);

// setUpSession() and RUN_ALL_TESTS(); a bad command line prints why and
// returns 2.
int runAllTests(int argc, char** argv);

} // namespace e2e
