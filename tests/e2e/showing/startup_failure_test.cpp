// How the real programs end: a start-up failure is one message box and a
// clean exit; the working program runs until it is ended.
#include "harness/session.h"
#include "program/program.h"
#include "program/window_look.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

namespace peekaboo_e2e {
namespace {

// Remembers every top-level window that turns up while a test waits, so a
// window that flashes up between two checks is still caught.
class WindowWatch {
public:
    explicit WindowWatch(e2e::Desktop& desktop) : desktop_(desktop)
    {
        for (const auto& window : desktop_.topLevelWindows()) {
            alreadyViewable_.insert(window.id);
        }
    }

    void poll()
    {
        for (const auto& window : desktop_.topLevelWindows(true)) {
            if (window.viewable && !alreadyViewable_.count(window.id)) {
                newViewable_[window.id] = window;
            }
            if (window.pid && *window.pid == pid_) {
                // Keyed by size too, so a window that is resized later
                // still shows each size it had.
                ofProcess_[{window.id, e2e::toString(window.bounds)}] = window;
            }
        }
    }

    void watchPid(int pid) { pid_ = pid; }
    const std::map<e2e::WindowId, e2e::TopLevelWindow>& newViewable() const { return newViewable_; }

    bool sawSizeOfProcess(int width, int height) const
    {
        for (const auto& [key, window] : ofProcess_) {
            if (window.bounds.width == width && window.bounds.height == height) {
                return true;
            }
        }
        return false;
    }

    std::string describe() const
    {
        std::string text;
        for (const auto& [id, window] : newViewable_) {
            text += "  new: " + e2e::toString(window) + "\n";
        }
        for (const auto& [key, window] : ofProcess_) {
            text += "  of the process: " + e2e::toString(window) + "\n";
        }
        return text;
    }

private:
    e2e::Desktop& desktop_;
    int pid_ = -1;
    std::set<e2e::WindowId> alreadyViewable_;
    std::map<e2e::WindowId, e2e::TopLevelWindow> newViewable_;
    std::map<std::pair<e2e::WindowId, std::string>, e2e::TopLevelWindow> ofProcess_;
};

// The keys that dismiss the message box: Enter, its OK button's key, and
// Escape.
class StartupFailure : public ::testing::TestWithParam<std::string> {};

TEST_P(StartupFailure, ShowsOneMessageBoxAndExitsWithZeroOnceDismissed)
{
    const std::string key = GetParam();
    auto& desktop = e2e::Session::get().desktop();
    const std::string name = "peekaboo_broken_layout";

    WindowWatch watch(desktop);
    auto started = std::chrono::steady_clock::now();
    e2e::Process program = launch(name);
    watch.watchPid(program.pid());

    auto messageBoxUp = [&] {
        watch.poll();
        return !watch.newViewable().empty();
    };
    ASSERT_TRUE(e2e::waitUntil(messageBoxUp, std::chrono::seconds(15)))
        << "no window appeared for " << name << "\n" << desktop.describeWindows();
    auto shownAfter = std::chrono::steady_clock::now() - started;
    // Let it finish drawing; a second window would show up by then too.
    e2e::waitUntil([&] { watch.poll(); return false; }, std::chrono::milliseconds(500));

    ASSERT_EQ(watch.newViewable().size(), 1u) << "exactly one window should appear:\n" << watch.describe();
    const e2e::TopLevelWindow box = watch.newViewable().begin()->second;
    EXPECT_EQ(box.pid, std::optional<int>(program.pid())) << e2e::toString(box);
    // The application's title: the executable's name without its extension.
    EXPECT_EQ(box.title, "peekaboo_broken_layout") << "the message box's caption should be the application's title";
    EXPECT_TRUE(program.running()) << "the program should wait for the message box to be dismissed";
    EXPECT_FALSE(watch.sawSizeOfProcess(kMinimumWidth, kMinimumHeight)) << watch.describe();
    EXPECT_FALSE(watch.sawSizeOfProcess(kDesignWidth, kDesignHeight)) << watch.describe();

    // Without a window manager the keyboard follows the pointer: point at the
    // box (a window manager gives it the focus anyway) and press the key.
    desktop.moveTo(box.bounds.centre());
    desktop.tapKey(key);
    auto dismissed = std::chrono::steady_clock::now();
    std::optional<int> code;
    e2e::waitUntil([&] {
        watch.poll();
        code = program.waitExit(std::chrono::milliseconds(0));
        return code.has_value();
    }, std::chrono::seconds(6));
    auto exitedAfter = std::chrono::steady_clock::now() - dismissed;
    watch.poll();

    ASSERT_TRUE(code.has_value()) << "the program should end once " << key << " dismissed its message box\n"
                                  << desktop.describeWindows();
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(watch.newViewable().size(), 1u) << watch.describe();
    EXPECT_FALSE(watch.sawSizeOfProcess(kMinimumWidth, kMinimumHeight)) << watch.describe();
    EXPECT_FALSE(desktop.findWindow(mainWindowOf(program.pid())).has_value()) << desktop.describeWindows();
    for (const auto& window : desktop.topLevelWindows(true)) {
        EXPECT_FALSE(window.pid && *window.pid == program.pid()) << "left behind: " << e2e::toString(window);
    }
    std::printf("[ measured ] message box %s titled '%s' after %lld ms; exit code %d %lld ms after %s\n",
                e2e::toString(box.bounds).c_str(), box.title.c_str(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(shownAfter).count()),
                *code,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(exitedAfter).count()),
                key.c_str());
}

INSTANTIATE_TEST_SUITE_P(DismissedBy, StartupFailure, ::testing::Values("Return", "Escape"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(Running, ProgramKeepsRunningUntilKilled)
{
    auto& desktop = e2e::Session::get().desktop();
    RunningProgram program = start();
    const int pid = program.process.pid();

    // Nothing the program does on its own ends it: once the server has
    // processed all it sent up to its window, it still runs.
    desktop.sync();
    ASSERT_TRUE(program.process.running());
    EXPECT_TRUE(desktop.findWindow(e2e::withId(program.window.id)).has_value()) << desktop.describeWindows();

    program.process.kill();
    EXPECT_EQ(program.process.exitCode(), std::optional<int>(128 + 9));
    EXPECT_TRUE(desktop.waitForNoWindow(e2e::ownedByPid(pid), std::chrono::seconds(5)))
        << "the killed program's windows should go\n" << desktop.describeWindows();
}

} // namespace
} // namespace peekaboo_e2e
