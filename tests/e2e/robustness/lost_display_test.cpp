// The native program when its X server dies under it: it must end within a
// second, saying why on standard error, with exit code 1 rather than a
// signal (no hang, no core).
#include "program/program.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace robustness {
namespace {

using namespace std::chrono_literals;

std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(LostDisplay, KillingTheXServerEndsTheNativeProgramWithinASecondSayingWhy)
{
    // A server of its own: the session's must live on.
    auto server = std::make_unique<e2e::XServer>();
    const std::string display = server->displayName();
    const std::string errors =
        (std::filesystem::temp_directory_path() / ("peekaboo-lost-display-" + std::to_string(::getpid()))).string();
    e2e::ProcessOptions options;
    options.environment["DISPLAY"] = display;
    options.stderrPath = errors;
    e2e::Process program = e2e::Process::start({peekaboo_e2e::programPath("peekaboo")}, options);
    {
        e2e::Desktop desktop(display);
        desktop.requireWindow(peekaboo_e2e::mainWindowOf(program.pid()), 20s, "of peekaboo");
        // Busy, as when a person uses it: the pointer on the window.
        desktop.moveTo(640, 512);
    }

    const auto killed = std::chrono::steady_clock::now();
    server->kill();
    const std::optional<int> code = program.waitExit(10s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed);
    server.reset();
    const std::string said = readText(errors);
    std::filesystem::remove(errors);

    ASSERT_TRUE(code.has_value()) << "still running 10 s after its X server was killed";
    std::printf("[ measured ] ended %lld ms after its X server was killed, exit code %d\n",
                static_cast<long long>(took.count()), *code);
    EXPECT_LT(took, 1000ms) << "it took more than a second to notice";
    EXPECT_EQ(*code, 1) << "ended by a signal (128 + N) or with another code";
    EXPECT_EQ(said, "peekaboo: lost the connection to the X display \"" + display + "\"\n");
}

} // namespace
} // namespace robustness
