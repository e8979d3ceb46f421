// main() of the weston suite: the shared X server of e2e::Session, with
// weston on it, stopped before the server.
#include "weston_session.h"

#include "harness/session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace {

// Google Test tears environments down in the reverse order of their
// adding: this one, added after the session's, goes first.
class WestonEnvironment : public ::testing::Environment {
public:
    void TearDown() override { wayland_e2e::stopSessionWeston(); }
};

} // namespace

int main(int argc, char** argv)
{
    try {
        e2e::setUpSession(argc, argv);
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    // The probes and weston write their output into the artifacts folder.
    std::filesystem::create_directories(e2e::Session::get().artifactsDir());
    ::testing::AddGlobalTestEnvironment(new WestonEnvironment);
    return RUN_ALL_TESTS();
}
