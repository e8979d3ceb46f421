// The native program and the Windows build under Wine, one after the other
// on the same X server, show the same picture: the same pixels everywhere
// except where Label1 draws its text, whose shape is each system's font.
#include "harness/png.h"
#include "harness/session.h"
#include "program/program.h"
#include "program/window_look.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace peekaboo_e2e {
namespace {

// The window of the first showing, window-local. Both builds first show at
// 600 x 520, so the two pictures are of one size.
e2e::Image firstShowingOf(e2e::ProgramKind kind, const std::string& what)
{
    RunningProgram program = start(kind, "peekaboo");
    const e2e::Rect bounds = program.window.bounds;
    e2e::Image window = e2e::Session::get().desktop().grab(bounds);
    stop(program);
    if (bounds != kFirstShowing) {
        throw std::runtime_error("the " + what + " first showed at " + e2e::toString(bounds) + ", not at " +
                                 e2e::toString(kFirstShowing));
    }
    e2e::writePng(window, artifactPath("both-builds-" + what + ".png"));
    return window;
}

TEST(BothBuilds, ShowTheSamePixelsOutsideTheLabelsTextBox)
{
    if (!windowsProgramsBuilt())
        GTEST_SKIP() << "this tree was built without the Windows program (PEEKABOO_BUILD_WINDOWS=OFF), as the "
                        "sanitizer build is; the plain build runs this case";
    const e2e::Image native = firstShowingOf(e2e::ProgramKind::Native, "native");
    const e2e::Image windows = firstShowingOf(e2e::ProgramKind::Windows, "windows");

    const e2e::Rect textBox = labelSlotArea(native.width);
    // The pixels that differ, white on black, for a person to look at.
    e2e::Image differences(native.width, native.height, 0x000000);
    int all = 0;
    int outside = 0;
    for (int y = 0; y < native.height; ++y) {
        for (int x = 0; x < native.width; ++x) {
            if (native.at(x, y) == windows.at(x, y)) {
                continue;
            }
            differences.at(x, y) = 0xFFFFFF;
            ++all;
            outside += !textBox.contains(x, y);
        }
    }
    const std::string differencesPath = artifactPath("both-builds-differences.png");
    e2e::writePng(differences, differencesPath);
    std::printf("[ measured ] native and Windows builds: %d of %d pixels differ, %d of them outside Label1's text "
                "box %s (pictures in %s)\n",
                all, native.width * native.height, outside, e2e::toString(textBox).c_str(),
                std::filesystem::path(differencesPath).parent_path().c_str());
    const e2e::Rect whole{0, 0, native.width, native.height};
    EXPECT_EQ(e2e::describeDifferences(native, windows, whole,
                                       [&](int x, int y, std::uint32_t) { return textBox.contains(x, y); }),
              "")
        << "the native program's pixels against the Windows build's; the differences are in " << differencesPath;
}

} // namespace
} // namespace peekaboo_e2e
