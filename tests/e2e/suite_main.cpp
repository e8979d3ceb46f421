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
constexpr auto kI3 = e2e::WindowManager::I3;
constexpr auto kXinerama = e2e::WindowManager::Xinerama;
constexpr auto kNoWindowManager = e2e::WindowManager::None;
constexpr std::nullopt_t kAny = std::nullopt;

const CaseNeeds kCaseNeeds[] = {
    {"Taskbar", kAny, kOpenbox, "they need a window manager and a panel"},
    {"Taskbar.a_program_started_minimised_shows_only_its_entry_until_the_entry_restores_it", kWindows, kOpenbox,
     "it starts the program through start_minimized.exe, a Windows launcher"},
    {"BitmapCensus", kWindows, kAny, "it counts the Windows program's GDI bitmap handles"},
    {"TitleBarTest.ClosingRaisesNoFaultInTheProgram", kWindows, kAny, "it reads the faults Wine reports"},
    {"TitleBarTest.QuickClickOnTheStripThenAPointerMoveLeavesTheWindowWhereItWas", kAny, kOpenbox,
     "the move it must not start is the one the program asks of a window manager"},
    {"TitleBarTest.QuickClickOnTheStripThenAPointerMoveLeavesTheWindowWhereItWas", kNative, kAny,
     "under Wine the window follows the pointer after the click: Wine's X11 driver asks the window manager for "
     "the move by the button its thread last saw down, not the X server's, and never cancels it"},
    {"DebugLog", kNative, kAny, "PEEKABOO_DEBUG is the native program's"},
    {"NativeFailure", kNative, kNoWindowManager,
     "they are the native program's own ways of failing, and no window manager takes part in them"},
    {"NoDisplay", kNative, kNoWindowManager,
     "they start the native program where no display answers, and no window manager takes part in them"},
    {"PlainRun", kNative, kNoWindowManager,
     "it is about the native program's own exit; no window manager takes part in it"},
    {"Scaling", kNative, kAny, "the Windows program does not read Xft.dpi: Wine has a resolution setting of its own"},
    {"LostDisplay", kNative, kAny, "the Windows program's display belongs to Wine"},
    {"ForeignClient", kNative, kAny, "the Windows program's X windows belong to Wine"},
    {"ForeignClient.ASizeBelowTheMinimumForcedWithNoWindowManagerIsPutBack", kNative, kNoWindowManager,
     "under a window manager a size below the minimum is the manager's, and the form shows part of itself"},
    {"Valgrind", kNative, kNoWindowManager,
     "memcheck runs the native program; one run, without a window manager, covers the program's own code"},
    {"BothBuilds", kNative, kNoWindowManager,
     "it starts both programs itself, the Windows one under Wine, so once is enough"},
    {"WindowManagerPing", kNative, kOpenbox,
     "the native program's own answer to a window manager's ping (Wine answers for the Windows one)"},
    {"StartupNotification", kNative, kOpenbox,
     "DESKTOP_STARTUP_ID is the native program's; a window manager is what a launch ends under"},
    {"Monitors", kNative, kXinerama, "they drag the window from one monitor onto the other"},
    {"Tiling", kNative, kI3, "they need a tiling window manager"},
    {"TiledFromTheStart", kNative, kI3, "they need a tiling window manager"},
};

// The configurations that run only some cases, those of what they change;
// the rest behaves there as in a configuration that runs them already.
struct OnlySome {
    e2e::WindowManager windowManager;
    std::vector<const char*> cases; // as in CaseNeeds
    const char* why;
};

const OnlySome kOnlySome[] = {
    {e2e::WindowManager::Xcompmgr,
     {"FirstShowing", "FirstShowingLook", "ClickThrough"},
     "under a compositor only the native program's see-through and click-through cases run"},
    {kXinerama,
     {"FirstShowing", "FirstShowingLook", "Monitors", "TitleBarDrag",
      "TitleBarTest.SecondDragContinuesFromWhereTheFirstLeftTheWindow"},
     "on two monitors only the native program's cases of where the window first shows and of moving it run: "
     "the rest behaves as on one screen without a window manager"},
    {kI3,
     {"Tiling", "TiledFromTheStart", "FirstShowing", "FirstShowingLook", "TitleBarDrag", "TitleBarTest",
      "CloseButtonPress", "WindowManagerClose", "ResizingTest", "GripDragTest", "NoGripTest", "OtherButtonTest"},
     "under i3 only the native program's tiling cases run, and with the program floating those of moving, "
     "closing and resizing it: the rest behaves as under openbox"},
};

// Whether `cases` (a suite or a single test, as CaseNeeds has them) names
// the test `single` ("Fixture.name") of `fixture`.
bool names(const std::string& cases, const std::string& fixture, const std::string& single)
{
    return cases == fixture || cases == single;
}

// Why the configuration leaves out a case that `matching` entries of the
// table name; empty when it runs. The Windows program under a window
// manager runs only the cases that need one: its other cases already take
// over two minutes under Wine without one.
std::string whyLeftOut(const std::string& fixture, const std::string& single,
                       const std::vector<const CaseNeeds*>& matching, const e2e::Configuration& configuration)
{
    for (const OnlySome& only : kOnlySome) {
        if (only.windowManager != configuration.windowManager) {
            continue;
        }
        const bool listed = std::any_of(only.cases.begin(), only.cases.end(),
                                        [&](const char* cases) { return names(cases, fixture, single); });
        if (!listed || configuration.program != kNative)
            return only.why;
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
    std::set<const char*> usedOnly;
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
                if (names(needs.cases, fixture, single)) {
                    used.insert(&needs);
                    matching.push_back(&needs);
                }
            }
            for (const OnlySome& only : kOnlySome) {
                for (const char* cases : only.cases) {
                    if (names(cases, fixture, single)) {
                        usedOnly.insert(cases);
                    }
                }
            }
            const std::string why = whyLeftOut(fixture, single, matching, configuration);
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
    for (const OnlySome& only : kOnlySome) {
        for (const char* cases : only.cases) {
            if (!usedOnly.count(cases)) {
                throw std::logic_error(std::string("the list of cases a configuration runs names '") + cases +
                                       "', which is no test of this binary");
            }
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
