// The native program as `cmake --install` lays it out under a prefix: each
// file in its freedesktop place, accepted by the desktop's own validators,
// and a program that starts from there, as a desktop's launcher starts it,
// and shows its window.
#include "command.h"
#include "desktop_entry.h"
#include "harness/session.h"
#include "program/program.h"
#include "shown_window.h"
#include "tools/restable/icon_file.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#ifndef PEEKABOO_BUILD_DIR
#error "PEEKABOO_BUILD_DIR must name the native build tree to install from"
#endif

namespace install_tests {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What the program's Wayland backend calls itself (xdg_toplevel.set_app_id):
// desktops look for <app id>.desktop.
const std::string kWaylandAppId = "peekaboo";

// Runs `cmake --install` on the first call and hands later calls the same folder, so the tests
// share one tree and must not change it. The folder is kept only once the install exits with 0: a
// failed install throws, and the next call tries again in a new folder.
const std::string& prefix()
{
    static std::unique_ptr<TemporaryFolder> folder;
    if (!folder) {
        auto made = std::make_unique<TemporaryFolder>("peekaboo-prefix-");
        const CommandResult install =
            runCommand({PEEKABOO_CMAKE, "--install", PEEKABOO_BUILD_DIR, "--prefix", made->path()});
        if (install.exitCode != 0) {
            throw std::runtime_error(install.describe());
        }
        folder = std::move(made);
    }
    return folder->path();
}

std::string installed(const std::string& relativePath)
{
    return prefix() + "/" + relativePath;
}

// The paths below are relative to the prefix; those built from kWaylandAppId need it defined above
// them, as globals of one file are initialised in order.
const std::string kDesktopFile = "share/applications/" + kWaylandAppId + ".desktop";
const std::string kMetainfoFile = std::string("share/metainfo/") + PEEKABOO_APPSTREAM_ID + ".metainfo.xml";
const std::string kIconFile = "share/icons/hicolor/32x32/apps/" + kWaylandAppId + ".png";
const std::string kManPage = "share/man/man1/peekaboo.1.gz";

// The lines of a validator's output that warn or report an error.
std::vector<std::string> complaints(const CommandResult& result)
{
    std::vector<std::string> found;
    for (const std::string& line : linesOf(result.out + result.err)) {
        if (line.rfind("W:", 0) == 0 || line.rfind("E:", 0) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

// Called before the checks, so the output is printed for a passing run as well.
void printOutput(const CommandResult& result)
{
    std::printf("[ measured ] %s: exit %d\n%s%s", result.command.c_str(), result.exitCode, result.out.c_str(),
                result.err.c_str());
}

// Compares whole lists, so a file too many fails it as surely as a missing one. Directories are
// left out, and an empty one goes unnoticed.
TEST(InstalledLayout, PutsEachFileInItsFreedesktopPlaceAndNothingElse)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(prefix())) {
        if (!entry.is_directory()) {
            files.push_back(fs::relative(entry.path(), prefix()).string());
        }
    }
    // Directory iteration comes in no set order, so both lists are sorted before they are
    // compared.
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected{"bin/peekaboo", kDesktopFile, kIconFile, kManPage, kMetainfoFile};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);

    const fs::perms permissions = fs::status(installed("bin/peekaboo")).permissions();
    EXPECT_NE(permissions & fs::perms::others_exec, fs::perms::none) << "bin/peekaboo is not executable by all";
}

TEST(InstalledLayout, DesktopEntryPassesDesktopFileValidate)
{
    const CommandResult result = runCommand({"desktop-file-validate", installed(kDesktopFile)});
    printOutput(result);
    EXPECT_EQ(result.exitCode, 0) << result.describe();
    // It prints hints and warnings with exit code 0.
    EXPECT_EQ(result.out + result.err, "") << result.describe();
}

TEST(InstalledLayout, MetainfoPassesAppstreamcliWithoutAWarning)
{
    // The file on its own, then as part of the installed tree, where the
    // desktop file it launches must be found.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"appstreamcli", "validate", "--no-net", "--pedantic", installed(kMetainfoFile)},
          std::vector<std::string>{"appstreamcli", "validate-tree", "--no-net", "--pedantic", prefix()}}) {
        const CommandResult result = runCommand(command);
        printOutput(result);
        EXPECT_EQ(result.exitCode, 0) << result.describe();
        EXPECT_TRUE(complaints(result).empty()) << result.describe();
        EXPECT_NE(result.out.find("Validation was successful"), std::string::npos) << result.describe();
    }
}

TEST(InstalledLayout, DesktopEntryAndMetainfoNameWhatIsInstalled)
{
    const DesktopEntry entry = readDesktopEntry(installed(kDesktopFile));
    // Exec as a launcher runs it: the first word, found on the PATH.
    const std::string exec = entry.value("Exec");
    // For peekaboo %U this yields peekaboo; with no space find gives npos and substr takes the
    // whole value.
    const std::string program = exec.substr(0, exec.find(' '));
    EXPECT_TRUE(fs::is_regular_file(installed("bin/" + program))) << "Exec=" << exec;
    EXPECT_TRUE(fs::is_regular_file(installed("share/icons/hicolor/32x32/apps/" + entry.value("Icon") + ".png")))
        << "Icon=" << entry.value("Icon");

    const std::string metainfo = readFile(installed(kMetainfoFile));
    // The match keeps iterators into metainfo, which therefore has to be a named string that
    // outlives each use of match[1].
    std::smatch match;
    // The search stops at the first id element, and [^<]* ends the capture at the next tag. ASSERT
    // guards the read of match[1] that follows.
    ASSERT_TRUE(std::regex_search(metainfo, match, std::regex("<id>([^<]*)</id>"))) << metainfo;
    EXPECT_EQ(match[1].str(), PEEKABOO_APPSTREAM_ID);
    ASSERT_TRUE(std::regex_search(metainfo, match,
                                  std::regex("<launchable type=\"desktop-id\">([^<]*)</launchable>")))
        << metainfo;
    EXPECT_EQ(match[1].str(), fs::path(kDesktopFile).filename().string());
    ASSERT_TRUE(std::regex_search(metainfo, match, std::regex("<binary>([^<]*)</binary>"))) << metainfo;
    EXPECT_TRUE(fs::is_regular_file(installed("bin/" + match[1].str()))) << match[1].str();
}

TEST(InstalledLayout, IconIsTheMainIconArtworkPixelForPixel)
{
    // libpng's simplified reader wants the structure zeroed and its version set before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const std::string path = installed(kIconFile);
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path << ": " << image.message;
    // Set after the header is read and before the size is taken: it asks for conversion to four
    // bytes a pixel, and PNG_IMAGE_SIZE counts with it, so a 32 x 32 icon needs 4096 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) << path << ": " << image.message;

    const IconPicture icon = DecodeIcon(readFile(std::string(PEEKABOO_ART_DIR) + "/mainicon.ico"));
    // The loop below indexes rgba by the icon's pixel count, so a size mismatch has to end the
    // test here.
    ASSERT_EQ(static_cast<int>(image.width), icon.width);
    ASSERT_EQ(static_cast<int>(image.height), icon.height);
    int differing = 0;
    std::string first;
    for (std::size_t i = 0; i < icon.pixels.size(); ++i) {
        const std::uint32_t want = icon.pixels[i];
        // Packs the R, G, B, A bytes into the icon's order, alpha on top: 11 22 33 FF becomes
        // FF112233.
        const std::uint32_t seen = static_cast<std::uint32_t>(rgba[4 * i + 3]) << 24 | rgba[4 * i] << 16 |
                                   rgba[4 * i + 1] << 8 | rgba[4 * i + 2];
        // A fully transparent pixel's colour shows nowhere.
        const bool same = (want >> 24) == 0 ? (seen >> 24) == 0 : seen == want;
        // The short circuit leaves the counter alone for equal pixels, and its old value is 0 just
        // once, so the text describes the first difference. With a width of 32, index 70 is
        // reported as (6, 2).
        if (!same && differing++ == 0) {
            char text[96];
            std::snprintf(text, sizeof text, "(%d, %d) is %08X, the icon's %08X", static_cast<int>(i) % icon.width,
                          static_cast<int>(i) / icon.width, seen, want);
            first = text;
        }
    }
    EXPECT_EQ(differing, 0) << "pixels differ, the first " << first;
}

TEST(InstalledLayout, ManualPageFormatsWithoutWarnings)
{
    e2e::ProcessOptions options;
    // A fixed width and locale keep the formatted text the same whatever the caller's terminal and
    // language are.
    options.environment["MANWIDTH"] = "80";
    options.environment["LC_ALL"] = "C.UTF-8";
    const CommandResult result = runCommand({"man", "--warnings", "-l", installed(kManPage)}, 30s, options);
    EXPECT_EQ(result.exitCode, 0) << result.describe();
    // With --warnings man passes on the formatter's complaints on standard error, so this has to
    // be empty.
    EXPECT_EQ(result.err, "") << result.describe();
    EXPECT_NE(result.out.find("PEEKABOO(1)"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(std::string("peekaboo ") + PEEKABOO_VERSION), std::string::npos) << result.out;
    // The page may hold no @ at all, so this fails on one in ordinary text, such as a mail
    // address, too.
    EXPECT_EQ(result.out.find('@'), std::string::npos) << "a placeholder left unfilled:\n" << result.out;
}

TEST(InstalledProgram, StartsFromThePrefixAsItsDesktopEntrySaysAndShowsItsWindow)
{
    const DesktopEntry entry = readDesktopEntry(installed(kDesktopFile));
    auto& session = e2e::Session::get();
    peekaboo_e2e::parkPointer();

    // As a launcher starts it: Exec's command found on the PATH, here the
    // prefix's bin alone, from a folder that holds nothing of the build.
    e2e::ProcessOptions options;
    options.environment["PATH"] = installed("bin");
    options.environment["DISPLAY"] = session.xserver().displayName();
    options.workingDirectory = "/";
    options.stderrPath = peekaboo_e2e::artifactPath("installed-program.stderr");
    const std::string exec = entry.value("Exec");
    // Starts the first word alone: arguments and field codes after it in Exec are not passed on.
    e2e::Process program = e2e::Process::start({exec.substr(0, exec.find(' '))}, options);

    const ShownWindow shown = awaitMainWindow(program, "the installed program");
    // Desktops tie the X11 window to its desktop entry by WM_CLASS.
    EXPECT_EQ(shown.window.className, entry.value("StartupWMClass"));
    // EXPECT rather than ASSERT lets the test go on to stop the program after a mismatch.
    EXPECT_EQ(shown.mismatches, "") << "its standard error:\n" << peekaboo_e2e::readText(options.stderrPath);
    peekaboo_e2e::stop(program);
}

} // namespace
} // namespace install_tests
