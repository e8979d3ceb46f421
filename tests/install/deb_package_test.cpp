// The .deb that CPack makes from the install rules: named and versioned from
// the project, its files under /usr in the freedesktop places, depending on
// the package of every library the program links and on the label's font,
// and installable as apt would install it.
#include "command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace install_tests {
namespace {

namespace fs = std::filesystem;

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\n");
    const std::size_t last = text.find_last_not_of(" \t\n");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

std::string succeeded(const std::vector<std::string>& command)
{
    const CommandResult result = runCommand(command);
    if (result.exitCode != 0) {
        throw std::runtime_error(result.describe());
    }
    return result.out;
}

struct Package {
    std::unique_ptr<TemporaryFolder> folder;
    std::string path;
};

// Made once for every test here, into a folder of its own so that nothing
// of the build tree's own packaging is touched.
const Package& debPackage()
{
    static Package package;
    if (package.path.empty()) {
        auto folder = std::make_unique<TemporaryFolder>("peekaboo-deb-");
        succeeded({PEEKABOO_CPACK, "-G", "DEB", "-B", folder->path(), "--config",
                   std::string(PEEKABOO_BUILD_DIR) + "/CPackConfig.cmake"});
        std::vector<std::string> debs;
        for (const auto& entry : fs::directory_iterator(folder->path())) {
            if (entry.path().extension() == ".deb") {
                debs.push_back(entry.path().string());
            }
        }
        if (debs.size() != 1) {
            throw std::runtime_error("cpack made " + std::to_string(debs.size()) + " .deb files in " + folder->path());
        }
        package.path = debs.front();
        package.folder = std::move(folder);
    }
    return package;
}

// The package names of a Depends field: "a (>= 1), b | c" gives a, b, c.
std::set<std::string> dependedOn(const std::string& depends)
{
    std::set<std::string> names;
    std::regex name("(^|[,|])\\s*([a-z0-9][a-z0-9+.-]*)");
    for (auto it = std::sregex_iterator(depends.begin(), depends.end(), name); it != std::sregex_iterator(); ++it) {
        names.insert((*it)[2].str());
    }
    return names;
}

// The package holding a library file: dpkg knows some under /lib and some
// under /usr/lib, which Debian merges into one.
std::string owningPackage(const std::string& libraryPath)
{
    std::vector<std::string> candidates{libraryPath};
    if (libraryPath.rfind("/usr/", 0) == 0) {
        candidates.push_back(libraryPath.substr(4));
    } else {
        candidates.push_back("/usr" + libraryPath);
    }
    for (const std::string& candidate : candidates) {
        const CommandResult result = runCommand({"dpkg-query", "-S", candidate});
        if (result.exitCode == 0) {
            const std::string owner = result.out.substr(0, result.out.find(':'));
            return owner;
        }
    }
    throw std::runtime_error("no package holds " + libraryPath);
}

TEST(DebPackage, IsNamedAndVersionedFromTheProject)
{
    const std::string architecture = trimmed(succeeded({"dpkg", "--print-architecture"}));
    EXPECT_EQ(fs::path(debPackage().path).filename().string(),
              std::string("peekaboo_") + PEEKABOO_VERSION + "_" + architecture + ".deb");
    EXPECT_EQ(trimmed(succeeded({"dpkg-deb", "-f", debPackage().path, "Package"})), "peekaboo");
    EXPECT_EQ(trimmed(succeeded({"dpkg-deb", "-f", debPackage().path, "Version"})), PEEKABOO_VERSION);
    EXPECT_EQ(trimmed(succeeded({"dpkg-deb", "-f", debPackage().path, "Architecture"})), architecture);
}

TEST(DebPackage, DependsOnEveryLinkedLibrarysPackageAndTheLabelsFont)
{
    const std::string info = succeeded({"dpkg-deb", "-I", debPackage().path});
    std::printf("[ measured ] dpkg-deb -I:\n%s", info.c_str());
    std::smatch match;
    ASSERT_TRUE(std::regex_search(info, match, std::regex("\\n Depends: ([^\\n]*)"))) << info;
    const std::set<std::string> depends = dependedOn(match[1].str());

    // fontconfig finds the label's font; no library names its package.
    EXPECT_EQ(depends.count("fonts-dejavu-core"), 1u) << match[1].str();

    // The libraries the packaged program itself names, and where the loader
    // finds them here.
    TemporaryFolder unpacked("peekaboo-deb-files-");
    succeeded({"dpkg-deb", "-x", debPackage().path, unpacked.path()});
    const std::string program = unpacked.path() + "/usr/bin/peekaboo";
    const std::string dynamic = succeeded({"readelf", "-d", program});
    // "\tlibX11.so.6 => /lib/x86_64-linux-gnu/libX11.so.6 (0x...)"
    std::map<std::string, std::string> loadedFrom;
    for (const std::string& line : linesOf(succeeded({"ldd", program}))) {
        std::istringstream fields(line);
        std::string soname, arrow, path;
        if (fields >> soname >> arrow >> path && arrow == "=>") {
            loadedFrom[soname] = path;
        }
    }
    std::regex needed("\\(NEEDED\\)\\s+Shared library: \\[([^\\]]+)\\]");
    int libraries = 0;
    for (auto it = std::sregex_iterator(dynamic.begin(), dynamic.end(), needed); it != std::sregex_iterator();
         ++it) {
        const std::string soname = (*it)[1].str();
        ASSERT_EQ(loadedFrom.count(soname), 1u) << "ldd does not find " << soname;
        const std::string package = owningPackage(loadedFrom[soname]);
        EXPECT_EQ(depends.count(package), 1u) << soname << " comes from " << package << ", which Depends lacks: "
                                              << match[1].str();
        ++libraries;
    }
    EXPECT_GT(libraries, 0) << "readelf found no NEEDED library in " << program << ":\n" << dynamic;

    // The libraries the X11 backend loads only when it needs them, which no
    // NEEDED entry names: their packages are depended on all the same.
    // "\tlibXcursor.so.1 (libc6,x86-64) => /lib/x86_64-linux-gnu/libXcursor.so.1"
    std::map<std::string, std::string> known;
    for (const std::string& line : linesOf(succeeded({"ldconfig", "-p"}))) {
        std::istringstream fields(line);
        std::string soname, kind, arrow, path;
        if (fields >> soname >> kind >> arrow >> path && arrow == "=>" && !known.count(soname))
            known[soname] = path;
    }
    for (const std::string soname : {"libXcursor.so.1", "libXrandr.so.2", "libXinerama.so.1"}) {
        ASSERT_EQ(known.count(soname), 1u) << "ldconfig does not know " << soname;
        const std::string package = owningPackage(known[soname]);
        EXPECT_EQ(depends.count(package), 1u) << soname << " (loaded when needed) comes from " << package
                                              << ", which Depends lacks: " << match[1].str();
    }
}

TEST(DebPackage, HoldsTheFilesUnderUsrInTheirFreedesktopPlaces)
{
    const std::string contents = succeeded({"dpkg-deb", "-c", debPackage().path});
    std::printf("[ measured ] dpkg-deb -c:\n%s", contents.c_str());
    // "-rwxr-xr-x root/root 459128 2024-01-01 00:00 ./usr/bin/peekaboo"
    std::map<std::string, std::string> files;  // path: mode and owner
    for (const std::string& line : linesOf(contents)) {
        std::istringstream fields(line);
        std::string mode, owner, size, date, time, path;
        fields >> mode >> owner >> size >> date >> time >> path;
        if (!mode.empty() && mode[0] != 'd') {
            files[path] = mode + " " + owner;
        }
    }
    const std::map<std::string, std::string> expected{
        {"./usr/bin/peekaboo", "-rwxr-xr-x root/root"},
        {"./usr/share/applications/peekaboo.desktop", "-rw-r--r-- root/root"},
        {"./usr/share/icons/hicolor/32x32/apps/peekaboo.png", "-rw-r--r-- root/root"},
        {"./usr/share/man/man1/peekaboo.1.gz", "-rw-r--r-- root/root"},
        {std::string("./usr/share/metainfo/") + PEEKABOO_APPSTREAM_ID + ".metainfo.xml", "-rw-r--r-- root/root"},
    };
    EXPECT_EQ(files, expected);
}

TEST(DebPackage, AptWouldInstallItWithWhatThisMachineHas)
{
    const CommandResult result = runCommand({"apt-get", "install", "--simulate", debPackage().path});
    std::printf("[ measured ] %s: exit %d\n%s%s", result.command.c_str(), result.exitCode, result.out.c_str(),
                result.err.c_str());
    ASSERT_EQ(result.exitCode, 0) << result.describe();
    const std::string version = std::string("(") + PEEKABOO_VERSION + " ";
    EXPECT_NE(result.out.find("Inst peekaboo " + version), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Conf peekaboo " + version), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("\nRemv "), std::string::npos) << "installing it would remove a package:\n"
                                                              << result.out;
}

} // namespace
} // namespace install_tests
