#include "harness/session.h"

#include "harness/png.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace e2e {

namespace {

Session* currentSession = nullptr;

void parseScreenSize(int& width, int& height)
{
    const char* text = std::getenv("E2E_SCREEN_SIZE");
    if (!text || !*text) {
        return;
    }
    int w = 0;
    int h = 0;
    char tail = 0;
    if (std::sscanf(text, "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1) {
        throw std::invalid_argument(std::string("E2E_SCREEN_SIZE must look like 1280x1024, got '") + text + "'");
    }
    width = w;
    height = h;
}

std::string fileNameFor(const std::string& name)
{
    std::string safe;
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.';
        safe += plain ? c : '_';
    }
    return safe.empty() ? "screenshot" : safe;
}

// Leaves a screenshot and the window list of every failing test behind.
class FailureScreenshots : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        // A test that never touched the screen has nothing to show.
        if (!test.result()->Failed() || !currentSession || !currentSession->hasXServer()) {
            return;
        }
        try {
            std::string name = std::string(test.test_suite_name()) + "." + test.name();
            std::string path = currentSession->saveScreenshot(name);
            std::printf("[ e2e      ] screenshot of the failure: %s\n[ e2e      ] windows at the failure:\n%s",
                        path.c_str(), currentSession->desktop().describeWindows().c_str());
        } catch (const std::exception& error) {
            std::printf("[ e2e      ] could not save a failure screenshot: %s\n", error.what());
        }
        std::fflush(stdout);
    }
};

} // namespace

Session& Session::get()
{
    if (!currentSession) {
        throw std::logic_error("no e2e::Session: link the test binary with e2e_harness_main or call "
                               "e2e::runAllTests() from main()");
    }
    return *currentSession;
}

XServer& Session::xserver()
{
    if (!xserver_) {
        int width = 1280;
        int height = 1024;
        parseScreenSize(width, height);
        xserver_ = std::make_unique<XServer>(width, height);
    }
    return *xserver_;
}

Desktop& Session::desktop()
{
    if (!desktop_) {
        desktop_ = std::make_unique<Desktop>(xserver().displayName());
        desktop_->setRootBackground(rootColour);
    }
    return *desktop_;
}

WinePrefix& Session::wine()
{
    if (!wine_) {
        wine_ = std::make_unique<WinePrefix>(xserver().displayName());
        std::printf("[ e2e      ] Wine prefix %s ready in %lld ms\n", wine_->path().c_str(),
                    static_cast<long long>(wine_->creationTime().count()));
        std::fflush(stdout);
    }
    return *wine_;
}

std::string Session::artifactsDir() const
{
    const char* configured = std::getenv("E2E_ARTIFACTS_DIR");
    return configured && *configured ? configured : "e2e-artifacts";
}

std::string Session::saveScreenshot(const std::string& name)
{
    std::string folder = artifactsDir();
    std::filesystem::create_directories(folder);
    std::string path = folder + "/" + fileNameFor(name) + ".png";
    writePng(desktop().grabScreen(), path);
    return std::filesystem::absolute(path).string();
}

void Session::TearDown()
{
    // Programs first (they talk to the X server), then the server.
    wine_.reset();
    desktop_.reset();
    xserver_.reset();
}

int runAllTests(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Google Test owns environments and listeners once they are added.
    Session* session = new Session;
    currentSession = session;
    ::testing::AddGlobalTestEnvironment(session);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailureScreenshots);
    return RUN_ALL_TESTS();
}

} // namespace e2e
