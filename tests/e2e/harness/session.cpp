#include "harness/session.h"

#include "harness/failure_record.h"
#include "harness/png.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#ifndef E2E_I3_CONFIG
#error "E2E_I3_CONFIG must name the config file i3 runs with"
#endif

namespace e2e {

namespace {

Session* currentSession = nullptr;

const char* const usage = "usage: <test binary> [gtest flags] [--program=windows|native] "
                          "[--window-manager=none|openbox|i3|xcompmgr|xinerama]";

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

Configuration parseConfiguration(int argc, char** argv)
{
    Configuration configuration;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--program=windows") {
            configuration.program = ProgramKind::Windows;
        } else if (argument == "--program=native") {
            configuration.program = ProgramKind::Native;
        } else if (argument == "--window-manager=none") {
            configuration.windowManager = WindowManager::None;
        } else if (argument == "--window-manager=openbox") {
            configuration.windowManager = WindowManager::Openbox;
        } else if (argument == "--window-manager=i3") {
            configuration.windowManager = WindowManager::I3;
        } else if (argument == "--window-manager=xcompmgr") {
            configuration.windowManager = WindowManager::Xcompmgr;
        } else if (argument == "--window-manager=xinerama") {
            configuration.windowManager = WindowManager::Xinerama;
        } else {
            throw std::invalid_argument("unknown argument '" + argument + "'\n" + usage);
        }
    }
    return configuration;
}


} // namespace

std::string describe(const Configuration& configuration)
{
    const std::string program = configuration.program == ProgramKind::Windows ? "the Windows program"
                                : configuration.program == ProgramKind::Native ? "the native program"
                                                                                : "no program";
    switch (configuration.windowManager) {
    case WindowManager::Openbox:
        return program + ", under openbox";
    case WindowManager::I3:
        return program + ", under i3";
    case WindowManager::Xcompmgr:
        return program + ", no window manager, the xcompmgr compositor";
    case WindowManager::Xinerama:
        return program + ", no window manager, two monitors (Xephyr with Xinerama)";
    case WindowManager::None:
        break;
    }
    return program + ", no window manager";
}

Session& Session::get()
{
    if (!currentSession) {
        throw std::logic_error("no e2e::Session: link the test binary with e2e_harness_main or call "
                               "e2e::setUpSession() from main()");
    }
    return *currentSession;
}

XServer& Session::xserver()
{
    if (!xserver_) {
        std::unique_ptr<XServer> server;
        if (configuration_.windowManager == WindowManager::Xinerama) {
            // The primary at the root's origin, the second to its right: a
            // window centred on the whole root would straddle the two.
            server = std::make_unique<XServer>(std::vector<MonitorSize>{{1280, 1024}, {1920, 1080}});
        } else {
            int width = 1280;
            int height = 1024;
            parseScreenSize(width, height);
            server = std::make_unique<XServer>(width, height);
        }
        // First: under openbox no override-redirect window may exist before it.
        if (configuration_.windowManager == WindowManager::Openbox) {
            server->startWindowManager({"openbox", "--sm-disable"});
        } else if (configuration_.windowManager == WindowManager::I3) {
            // With a config of its own: without one i3 starts its first-run wizard.
            server->startWindowManager({"i3", "-c", E2E_I3_CONFIG});
        } else if (configuration_.windowManager == WindowManager::Xcompmgr) {
            // With its shadows (-c), which show through a window that
            // is cut out by its bounding shape alone: a compositor draws
            // the window whole.
            server->startCompositor({"xcompmgr", "-c"});
        }
        xserver_ = std::move(server);
    }
    return *xserver_;
}

Desktop& Session::desktop()
{
    if (!desktop_) {
        desktop_ = std::make_unique<Desktop>(xserver().displayName());
        desktop_->setRootBackground(rootColour);
        if (configuration_.windowManager == WindowManager::Xcompmgr)
            desktop_->publishRootPixmap(rootColour);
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
    return artifactsFolder();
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

const Configuration& setUpSession(int& argc, char** argv)
{
    if (currentSession) {
        throw std::logic_error("e2e::setUpSession() was called twice");
    }
    ::testing::InitGoogleTest(&argc, argv);
    const Configuration configuration = parseConfiguration(argc, argv);
    // The programs these tests start run on the session's X server, even
    // when the tests themselves run inside a Wayland session.
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("PEEKABOO_BACKEND");
    // Nor were they started by the launch that started the tests.
    unsetenv("DESKTOP_STARTUP_ID");
    // Google Test owns environments and listeners once they are added.
    Session* session = new Session(configuration);
    currentSession = session;
    ::testing::AddGlobalTestEnvironment(session);
    recordFirstFailures([](const std::string& testName) {
        // A test that never touched the screen has nothing to show.
        if (!currentSession || !currentSession->hasXServer())
            return;
        const std::string path = currentSession->saveScreenshot(testName);
        std::printf("[ e2e      ] screenshot of the failure: %s\n[ e2e      ] windows at the failure:\n%s",
                    path.c_str(), currentSession->desktop().describeWindows().c_str());
    });
    return session->configuration();
}

int runAllTests(int argc, char** argv)
{
    try {
        setUpSession(argc, argv);
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    return RUN_ALL_TESTS();
}

} // namespace e2e
