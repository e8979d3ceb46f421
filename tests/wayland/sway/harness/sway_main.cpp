// main() of the sway test binaries: Google Test, the shared session, and a
// screenshot and the list of views at each test's first failure.
#include "harness/failure_record.h"
#include "harness/shared_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <sstream>

namespace sway_e2e {

namespace {

std::unique_ptr<SwaySession> shared;
// Why the session could not start, so that the tests after the first
// fail at once with the same reason.
std::string startFailure;


} // namespace

SwaySession& session()
{
    if (!startFailure.empty()) {
        throw std::runtime_error("the sway session did not start: " + startFailure);
    }
    if (!shared) {
        try {
            shared = std::make_unique<SwaySession>(artifactsDir() + "/sway-session");
        } catch (const std::exception& error) {
            startFailure = error.what();
            throw;
        }
        std::printf("[ e2e      ] sway on %s, XWayland on %s, %dx%d; its files in %s\n",
                    shared->waylandDisplay().c_str(), shared->xDisplay().c_str(), shared->width(),
                    shared->height(), shared->scratchDir().c_str());
        std::fflush(stdout);
    }
    return *shared;
}

std::string artifactsDir()
{
    const std::string folder = e2e::artifactsFolder();
    std::filesystem::create_directories(folder);
    return std::filesystem::absolute(folder).string();
}

std::string artifactPath(const std::string& fileName)
{
    return artifactsDir() + "/" + fileName;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace sway_e2e

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A client that dies leaves its pipe to us broken: a write then fails
    // with an error we report, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    e2e::recordFirstFailures([](const std::string& testName) {
        if (!sway_e2e::shared)
            return;
        const std::string path =
            sway_e2e::shared->saveScreenshot(sway_e2e::artifactsDir(), e2e::fileNameFor(testName));
        std::printf("[ e2e      ] screenshot of the failure: %s\n[ e2e      ] views at the failure:\n%s",
                    path.c_str(), sway_e2e::shared->describeViews().c_str());
    });
    const int result = RUN_ALL_TESTS();
    sway_e2e::shared.reset();
    return result;
}
