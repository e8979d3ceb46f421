// main() of the sway test binaries: Google Test, the shared session, and a
// screenshot and the list of views at each test's first failure.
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

std::string fileNameFor(const std::string& name)
{
    std::string safe;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        safe += plain ? c : '_';
    }
    return safe.empty() ? "screenshot" : safe;
}

class FailureScreenshots : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        name_ = std::string(test.test_suite_name()) + "." + test.name();
        taken_ = false;
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        name_ = "outside-a-test";
        taken_ = false;
    }
    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (!result.failed() || taken_ || !shared) {
            return;
        }
        taken_ = true;
        try {
            const std::string path = shared->saveScreenshot(artifactsDir(), fileNameFor(name_));
            std::printf("[ e2e      ] screenshot of the failure: %s\n[ e2e      ] views at the failure:\n%s",
                        path.c_str(), shared->describeViews().c_str());
        } catch (const std::exception& error) {
            std::printf("[ e2e      ] could not save a failure screenshot: %s\n", error.what());
        }
        std::fflush(stdout);
    }

private:
    std::string name_ = "outside-a-test";
    bool taken_ = false;
};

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
    const char* configured = std::getenv("E2E_ARTIFACTS_DIR");
    std::string folder = configured && *configured ? configured : "e2e-artifacts";
    const char* name = std::getenv("E2E_ARTIFACTS_NAME");
    if (name && *name) {
        folder += "/" + fileNameFor(name);
    }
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
    ::testing::UnitTest::GetInstance()->listeners().Append(new sway_e2e::FailureScreenshots);
    const int result = RUN_ALL_TESTS();
    sway_e2e::shared.reset();
    return result;
}
