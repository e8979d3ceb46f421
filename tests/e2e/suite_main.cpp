// The end-to-end suite: every case of the real program, run in the
// configuration its command line names, e.g.
//
//   e2e_suite --program=windows --window-manager=none
//   e2e_suite --program=native --window-manager=openbox
//
// Every case runs in every configuration, except those this file's table
// keeps to some; they are left out through Google Test's filter, and the
// binary says which and why before it starts.
#include "harness/session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <algorithm>
#include <vector>

namespace {

// What some cases need of the configuration they run in. `cases` names a
// test suite as its fixture is called ("Taskbar", also covering parameter
// instantiations such as "Cases/Taskbar") or a single test ("Taskbar.name").
// An empty `program` or `windowManager` is any.
struct CaseNeeds {
    const char* cases;
    std::optional<e2e::ProgramKind> program;
    std::optional<e2e::WindowManager> windowManager;
    const char* why;
};

constexpr auto kWindows = e2e::ProgramKind::Windows;
constexpr auto kNative = e2e::ProgramKind::Native;
constexpr auto kOpenbox = e2e::WindowManager::Openbox;
constexpr auto kNoWindowManager = e2e::WindowManager::None;
constexpr std::nullopt_t kAny = std::nullopt;

const CaseNeeds kCaseNeeds[] = {
    {"Taskbar", kAny, kOpenbox, "they need a window manager and a panel"},
    {"Taskbar.a_program_started_minimised_shows_only_its_entry_until_the_entry_restores_it", kWindows, kOpenbox,
     "it starts the program through start_minimized.exe, a Windows launcher"},
    {"BitmapCensus", kWindows, kAny, "it counts the Windows program's GDI bitmap handles"},
    {"TitleBarTest.ClosingRaisesNoFaultInTheProgram", kWindows, kAny, "it reads the faults Wine reports"},
    {"DebugLog", kNative, kAny, "PEEKABOO_DEBUG is the native program's"},
    {"NativeFailure", kNative, kNoWindowManager,
     "they are the native program's own ways of failing, and no window manager takes part in them"},
    {"NoDisplay", kNative, kNoWindowManager,
     "they start the native program where no display answers, and no window manager takes part in them"},
    {"PlainRun", kNative, kNoWindowManager,
     "it is about the native program's own exit; no window manager takes part in it"},
    {"Scaling", kNative, kAny, "the Windows program does not read Xft.dpi: Wine has a resolution setting of its own"},
    {"LostDisplay", kNative, kAny, "the Windows program's display belongs to Wine"},
    {"Valgrind", kNative, kNoWindowManager,
     "memcheck runs the native program; one run, without a window manager, covers the program's own code"},
    {"BothBuilds", kNative, kNoWindowManager,
     "it starts both programs itself, the Windows one under Wine, so once is enough"},
};

// What runs under a compositor: the cases of what the window shows and
// where clicks go, which it changes; the rest behaves as with no window
// manager, where it runs already.
const char* const kCompositorCases[] = {"FirstShowing", "FirstShowingLook", "ClickThrough"};

// Why the configuration leaves out a case that `matching` entries of the
// table name; empty when it runs. The Windows program under a window
// manager runs only the cases that need one: its other cases already take
// over two minutes under Wine without one.
std::string whyLeftOut(const std::string& fixture, const std::vector<const CaseNeeds*>& matching,
                       const e2e::Configuration& configuration)
{
    if (configuration.windowManager == e2e::WindowManager::Xcompmgr) {
        const bool shown = std::find(std::begin(kCompositorCases), std::end(kCompositorCases), fixture) !=
                           std::end(kCompositorCases);
        if (!shown || configuration.program != kNative)
            return "under a compositor only the native program's see-through and click-through cases run";
    }
    bool needsWindowManager = false;
    for (const CaseNeeds* needs : matching) {
        if ((needs->program && *needs->program != configuration.program) ||
            (needs->windowManager && *needs->windowManager != configuration.windowManager)) {
            return std::string(needs->cases) + ": " + needs->why;
        }
        needsWindowManager = needsWindowManager || needs->windowManager == kOpenbox;
    }
    if (configuration.program == kWindows && configuration.windowManager != kNoWindowManager && !needsWindowManager) {
        return "the cases that need no window manager: the Windows program runs them without one";
    }
    return "";
}

// "Cases/TitleBarDrag" is the suite TitleBarDrag.
std::string fixtureOf(const std::string& suiteName)
{
    const std::size_t slash = suiteName.rfind('/');
    return slash == std::string::npos ? suiteName : suiteName.substr(slash + 1);
}

// The tests this configuration leaves out, as a negative filter, and how
// many each reason left out. Throws when a table entry names no test at
// all, so that a renamed case cannot slip into every configuration.
std::string leftOutCases(const e2e::Configuration& configuration, std::map<std::string, int>& reasons)
{
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    std::set<const CaseNeeds*> used;
    std::string filter;
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        const std::string fixture = fixtureOf(suite.name());
        std::vector<std::string> leftOutOfSuite;
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const std::string testName = suite.GetTestInfo(j)->name();
            // A parameterised test is "Name/param": the table names "Name".
            const std::string single = fixture + "." + testName.substr(0, testName.find('/'));
            std::vector<const CaseNeeds*> matching;
            for (const CaseNeeds& needs : kCaseNeeds) {
                if (fixture == needs.cases || single == needs.cases) {
                    used.insert(&needs);
                    matching.push_back(&needs);
                }
            }
            const std::string why = whyLeftOut(fixture, matching, configuration);
            if (!why.empty()) {
                ++reasons[why];
                leftOutOfSuite.push_back(std::string(suite.name()) + "." + testName);
            }
        }
        if (!leftOutOfSuite.empty() && static_cast<int>(leftOutOfSuite.size()) == suite.total_test_count()) {
            leftOutOfSuite = {std::string(suite.name()) + ".*"};
        }
        for (const std::string& test : leftOutOfSuite) {
            filter += (filter.empty() ? "" : ":") + test;
        }
    }
    for (const CaseNeeds& needs : kCaseNeeds) {
        if (!used.count(&needs)) {
            throw std::logic_error(std::string("the table of what cases need names '") + needs.cases +
                                   "', which is no test of this binary");
        }
    }
    return filter;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const e2e::Configuration& configuration = e2e::setUpSession(argc, argv);
        if (configuration.program == e2e::ProgramKind::None) {
            throw std::invalid_argument("name the program to test: --program=windows or --program=native");
        }
        std::map<std::string, int> reasons;
        const std::string leftOut = leftOutCases(configuration, reasons);
        std::printf("[ e2e      ] configuration: %s\n", e2e::describe(configuration).c_str());
        for (const auto& [why, count] : reasons) {
            std::printf("[ e2e      ] left out %d: %s\n", count, why.c_str());
        }
        std::fflush(stdout);
        if (!leftOut.empty()) {
            std::string filter = ::testing::GTEST_FLAG(filter);
            filter += (filter.find('-') == std::string::npos ? "-" : ":") + leftOut;
            ::testing::GTEST_FLAG(filter) = filter;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "e2e_suite: %s\n", error.what());
        return 2;
    }
    return RUN_ALL_TESTS();
}
