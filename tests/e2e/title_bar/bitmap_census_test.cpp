// A thousand presses of the close button of the census variant of the
// program under Wine: every press and every release gives the button a new
// bitmap handle, and every handle it gives up is really gone.
#include "title_bar/title_bar_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace peekaboo_e2e {
namespace {

constexpr int kPresses = 1000;
// The presses go as fast as XTest takes them: the program under Wine still
// handles every one (about 1,400 events a second here). After each batch
// the test waits for the program to catch up, so its queue stays short and
// a lost event shows near where it was lost.
constexpr int kBatch = 100;

// What the program's census file says (lines "name value").
struct Census {
    long handlesSeen = 0;
    long replacedStillValid = 0;
    long currentIsBitmap = 0;
    long gdiObjectsAtStart = 0;
    long gdiObjectsNow = 0;
};

Census parseCensus(const std::string& text, const std::string& path)
{
    std::map<std::string, long> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name;
        long value = 0;
        std::string rest;
        if (!(fields >> name >> value) || (fields >> rest)) {
            throw std::runtime_error("census file '" + path + "' has a line that is not 'name number': '" + line + "'");
        }
        values[name] = value;
    }
    auto take = [&](const std::string& name) {
        auto found = values.find(name);
        if (found == values.end()) {
            throw std::runtime_error("census file '" + path + "' has no '" + name + "' line; it holds:\n" + text);
        }
        return found->second;
    };
    Census census;
    census.handlesSeen = take("handles_seen");
    census.replacedStillValid = take("replaced_still_valid");
    census.currentIsBitmap = take("current_is_bitmap");
    census.gdiObjectsAtStart = take("gdi_objects_at_start");
    census.gdiObjectsNow = take("gdi_objects_now");
    return census;
}

std::string describe(const Census& c)
{
    return "handles_seen " + std::to_string(c.handlesSeen) + ", replaced_still_valid " +
           std::to_string(c.replacedStillValid) + ", current_is_bitmap " + std::to_string(c.currentIsBitmap) +
           ", gdi_objects_at_start " + std::to_string(c.gdiObjectsAtStart) + ", gdi_objects_now " +
           std::to_string(c.gdiObjectsNow);
}

class BitmapCensus : public TitleBarTest {
protected:
    void SetUp() override
    {
        TitleBarTest::SetUp();
        folder_ = std::filesystem::temp_directory_path() / ("e2e-title-bar-census-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        path_ = (folder_ / "census.txt").string();
    }

    void TearDown() override
    {
        TitleBarTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string windowsPath() const { return e2e::windowsPathOf(path_); }

    // The program replaces the file whole, so a read never sees half of it.
    std::optional<Census> read() const
    {
        std::ifstream in(path_);
        if (!in) {
            return std::nullopt;
        }
        std::stringstream text;
        text << in.rdbuf();
        return parseCensus(text.str(), path_);
    }

    // Waits until handles_seen reaches `atLeast`; the last reading either way.
    Census waitForHandles(long atLeast, std::chrono::milliseconds timeout) const
    {
        std::optional<Census> last;
        e2e::waitUntil(
            [&] {
                last = read();
                return last && last->handlesSeen >= atLeast;
            },
            timeout, 10ms);
        if (!last) {
            throw std::runtime_error("the census file '" + path_ + "' never appeared: is " + windowsPath() +
                                     " reaching the program as PEEKABOO_CENSUS_FILE?");
        }
        return *last;
    }

    // A reading that no longer changes: the program rewrites the file every
    // 50 ms, so four unchanged rewrites mean it has caught up.
    Census stillCensus() const
    {
        Census last = waitForHandles(1, 10s);
        auto stillSince = std::chrono::steady_clock::now();
        auto deadline = stillSince + 10s;
        while (std::chrono::steady_clock::now() - stillSince < 200ms) {
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("the census kept changing for 10 s: " + describe(last));
            }
            e2e::pause(20ms);
            Census now = waitForHandles(1, 1s);
            if (now.handlesSeen != last.handlesSeen || now.replacedStillValid != last.replacedStillValid) {
                stillSince = std::chrono::steady_clock::now();
            }
            last = now;
        }
        return last;
    }

    std::filesystem::path folder_;
    std::string path_;
};

TEST_F(BitmapCensus, AThousandPressesReplaceEveryHandleAndLeaveNoneBehind)
{
    e2e::ProcessOptions options;
    options.environment["PEEKABOO_CENSUS_FILE"] = windowsPath();
    startProgram("peekaboo_census", options);

    const Census before = stillCensus();
    std::printf("[ measured ] census before: %s\n", describe(before).c_str());
    ASSERT_EQ(before.currentIsBitmap, 1) << "the close button holds no bitmap before the presses";
    ASSERT_EQ(before.replacedStillValid, 0);

    desktop().moveTo(closeButtonCentre());
    e2e::pause(50ms);
    const auto started = std::chrono::steady_clock::now();
    std::chrono::milliseconds waitedForProgram{0};
    for (int done = 0; done < kPresses;) {
        for (int i = 0; i < kBatch && done < kPresses; ++i, ++done) {
            press(kRightButton);
            release(kRightButton);
        }
        // A press and its release each leave a new handle behind.
        const long expected = before.handlesSeen + 2L * done;
        const auto waitStart = std::chrono::steady_clock::now();
        Census now = waitForHandles(expected, 10s);
        waitedForProgram +=
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - waitStart);
        ASSERT_GE(now.handlesSeen, expected) << "after " << done << " presses the program had seen only "
                                             << now.handlesSeen - before.handlesSeen << " new handles";
    }
    const auto pressing =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);

    const Census after = stillCensus();
    std::printf("[ measured ] %d right presses in %lld ms (%lld ms of it waiting for the program to catch up)\n",
                kPresses, static_cast<long long>(pressing.count()), static_cast<long long>(waitedForProgram.count()));
    std::printf("[ measured ] census after: %s\n", describe(after).c_str());
    if (after.gdiObjectsAtStart == 0 && after.gdiObjectsNow == 0) {
        std::printf("[ measured ] GDI object count: this Wine reports 0 for GR_GDIOBJECTS, so it gives no count; "
                    "replaced_still_valid is the check\n");
    } else {
        std::printf("[ measured ] GDI objects: %ld at start, %ld now\n", after.gdiObjectsAtStart, after.gdiObjectsNow);
    }

    EXPECT_EQ(after.handlesSeen - before.handlesSeen, 2L * kPresses);
    EXPECT_EQ(after.replacedStillValid, 0) << "replaced bitmap handles were not deleted";
    EXPECT_EQ(after.currentIsBitmap, 1) << "the close button's current handle is not a bitmap";
    EXPECT_EQ(waitForLook(Look::Normal), "");
    EXPECT_TRUE(windowShows());
}

} // namespace
} // namespace peekaboo_e2e
