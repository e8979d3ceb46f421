// The Windows program as it is handed out: its version and manifest
// resources, as wrestool (and Windows' file properties) read them, and the
// .zip that CPack makes of it, whose executable runs alone from wherever it
// is unpacked.
#include "command.h"
#include "harness/session.h"
#include "program/program.h"
#include "shown_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef PEEKABOO_WINDOWS_BUILD_DIR
#error "PEEKABOO_WINDOWS_BUILD_DIR must name the cross build's tree"
#endif

namespace install_tests {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string program()
{
    return std::string(PEEKABOO_WINDOWS_BUILD_DIR) + "/app/peekaboo.exe";
}

// Runs a tool with a limit of 120 seconds and throws on a nonzero exit code, so callers can use
// the output without checking the code themselves.
CommandResult succeeded(const std::vector<std::string>& command, e2e::ProcessOptions options = {})
{
    CommandResult result = runCommand(command, std::chrono::seconds(120), std::move(options));
    if (result.exitCode != 0) {
        throw std::runtime_error(result.describe());
    }
    return result;
}

// One node of a VS_VERSIONINFO tree: wLength, wValueLength, wType, the
// UTF-16 key, its value and its children, each 32-bit aligned.
struct VersionNode {
    std::string key;
    std::string value;  // raw bytes; UTF-16 text when `text`
    bool text = false;
    std::vector<VersionNode> children;
};

std::uint32_t le16(const std::string& bytes, std::size_t at)
{
    if (at + 2 > bytes.size()) {
        throw std::runtime_error("the version resource ends early, at byte " + std::to_string(at));
    }
    // Without the casts a char that is signed would extend its sign: BD 04 must give 04BD, not
    // FFFFFFBD.
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

std::uint32_t le32(const std::string& bytes, std::size_t at)
{
    // Low half first: BD 04 EF FE gives FEEF04BD.
    return le16(bytes, at) | le16(bytes, at + 2) << 16;
}

// Rounds up to a multiple of four: 41 becomes 44, and 44 stays.
std::size_t aligned(std::size_t at)
{
    return (at + 3) & ~static_cast<std::size_t>(3);
}

// UTF-16 text that is ASCII, up to its terminating 0 or its end.
std::string ascii(const std::string& utf16)
{
    std::string text;
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
        const std::uint32_t unit = le16(utf16, i);
        if (unit == 0) {
            break;
        }
        text += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return text;
}

// Reads one node and, by recursion, its children. Offsets count from the start of the resource,
// not of the node, and the caller passes an aligned one; a node that reaches past the resource
// throws.
VersionNode parseNode(const std::string& bytes, std::size_t at)
{
    const std::size_t length = le16(bytes, at);
    const std::size_t valueLength = le16(bytes, at + 2);
    const std::size_t end = at + length;
    // Six bytes are the three 16-bit header fields. The minimum also makes the loop over the
    // children advance, as a child of length 0 throws here.
    if (length < 6 || end > bytes.size()) {
        throw std::runtime_error("a version node at byte " + std::to_string(at) + " claims " +
                                 std::to_string(length) + " bytes");
    }
    VersionNode node;
    node.text = le16(bytes, at + 4) == 1;
    std::size_t cursor = at + 6;
    std::string key;
    while (le16(bytes, cursor) != 0) {
        key += bytes.substr(cursor, 2);
        cursor += 2;
    }
    node.key = ascii(key);
    cursor = aligned(cursor + 2);
    // wValueLength counts UTF-16 units for text and bytes otherwise: Peekaboo with its terminating
    // 0 is 9 units, so 18 bytes.
    const std::size_t valueBytes = node.text ? 2 * valueLength : valueLength;
    // The inner min keeps the unsigned subtraction from wrapping when the cursor has passed the
    // node's end; the outer one cuts the value off at that end.
    node.value = bytes.substr(cursor, std::min(valueBytes, end - std::min(cursor, end)));
    cursor = aligned(cursor + valueBytes);
    while (cursor < end) {
        VersionNode child = parseNode(bytes, cursor);
        // A child's length leaves out the padding behind it, so the sum is aligned: a child at 92
        // of 58 bytes ends at 150, and the next starts at 152.
        cursor = aligned(cursor + le16(bytes, cursor));
        node.children.push_back(std::move(child));
    }
    return node;
}

struct VersionInfo {
    std::uint32_t fileVersion[4] = {};
    std::uint32_t productVersion[4] = {};
    std::map<std::string, std::string> strings;  // of every StringFileInfo table
};

VersionInfo readVersionInfo(const std::string& resource)
{
    const VersionNode root = parseNode(resource, 0);
    // The size test comes before le32 reads the signature; 52 bytes are the thirteen 32-bit fields
    // of a VS_FIXEDFILEINFO.
    if (root.key != "VS_VERSION_INFO" || root.value.size() < 52 || le32(root.value, 0) != 0xFEEF04BD) {
        throw std::runtime_error("not a VS_VERSIONINFO with a VS_FIXEDFILEINFO: key " + root.key);
    }
    VersionInfo info;
    const std::uint32_t fields[4] = {le32(root.value, 8), le32(root.value, 12), le32(root.value, 16),
                                     le32(root.value, 20)};
    info.fileVersion[0] = fields[0] >> 16;
    info.fileVersion[1] = fields[0] & 0xFFFF;
    info.fileVersion[2] = fields[1] >> 16;
    info.fileVersion[3] = fields[1] & 0xFFFF;
    info.productVersion[0] = fields[2] >> 16;
    info.productVersion[1] = fields[2] & 0xFFFF;
    info.productVersion[2] = fields[3] >> 16;
    info.productVersion[3] = fields[3] & 0xFFFF;
    for (const VersionNode& block : root.children) {
        // VarFileInfo holds language and code page numbers, not strings.
        if (block.key != "StringFileInfo") {
            continue;
        }
        for (const VersionNode& table : block.children) {
            for (const VersionNode& string : table.children) {
                // The tables share one map, so a key that occurs in two of them keeps the later
                // value.
                info.strings[string.key] = ascii(string.value);
            }
        }
    }
    return info;
}

// project()'s VERSION, "1.2.3", as the four numbers of a Windows version.
std::vector<std::uint32_t> projectVersion()
{
    std::vector<std::uint32_t> numbers;
    std::istringstream parts(PEEKABOO_VERSION);
    std::string part;
    while (std::getline(parts, part, '.')) {
        numbers.push_back(static_cast<std::uint32_t>(std::stoul(part)));
    }
    // Pads 1.2.3 to 1, 2, 3, 0, so the caller can index four parts whatever the version's length;
    // a fifth part would be dropped.
    numbers.resize(4, 0);
    return numbers;
}

TEST(WindowsExecutable, ListsItsVersionAndManifestResources)
{
    const CommandResult listing = succeeded({"wrestool", "-l", program()});
    std::printf("[ measured ] wrestool -l %s:\n%s", program().c_str(), listing.out.c_str());
    // 16 is RT_VERSION; the loader reads the manifest (24, RT_MANIFEST) of id 1.
    EXPECT_NE(listing.out.find("--type=16 --name=1 "), std::string::npos) << listing.out;
    // The space after the 1 keeps --name=10 from matching.
    EXPECT_NE(listing.out.find("--type=24 --name=1 "), std::string::npos) << listing.out;
}

TEST(WindowsExecutable, VersionResourceCarriesTheProjectsVersionAndNames)
{
    // --raw writes the resource's bytes as they are, zeros included, which is what parseNode
    // expects.
    const CommandResult resource = succeeded({"wrestool", "-x", "--raw", "--type=16", "--name=1", program()});
    const VersionInfo info = readVersionInfo(resource.out);
    const std::vector<std::uint32_t> version = projectVersion();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(info.fileVersion[i], version[i]) << "FILEVERSION part " << i;
        EXPECT_EQ(info.productVersion[i], version[i]) << "PRODUCTVERSION part " << i;
    }
    const std::map<std::string, std::string> expected{
        {"FileDescription", "Peekaboo"},       {"FileVersion", PEEKABOO_VERSION}, {"InternalName", "peekaboo"},
        {"OriginalFilename", "peekaboo.exe"}, {"ProductName", "Peekaboo"},       {"ProductVersion", PEEKABOO_VERSION},
    };
    // Compares the whole map: a string the resource has beyond these six fails as well.
    EXPECT_EQ(info.strings, expected);
}

TEST(WindowsExecutable, ManifestIsTheSourcesOwn)
{
    const CommandResult resource = succeeded({"wrestool", "-x", "--raw", "--type=24", "--name=1", program()});
    EXPECT_EQ(resource.out, readFile(PEEKABOO_MANIFEST_SOURCE));
}

TEST(WindowsZip, HoldsTheProgramAloneWhichRunsFromWhereverItIsUnpacked)
{
    TemporaryFolder folder("peekaboo-zip-");
    succeeded({PEEKABOO_CPACK, "-G", "ZIP", "-B", folder.path(), "--config",
               std::string(PEEKABOO_WINDOWS_BUILD_DIR) + "/CPackConfig.cmake"});
    const std::string top = std::string("peekaboo-") + PEEKABOO_VERSION + "-win32";
    const std::string zip = folder.path() + "/" + top + ".zip";
    ASSERT_TRUE(fs::is_regular_file(zip)) << zip << " was not made";

    std::vector<std::string> files;
    for (const std::string& line : linesOf(succeeded({PEEKABOO_CMAKE, "-E", "tar", "tf", zip}).out)) {
        // The listing marks a folder with a trailing slash; those lines are skipped, so files
        // alone are compared.
        if (!line.empty() && line.back() != '/') {
            files.push_back(line);
        }
    }
    EXPECT_EQ(files, std::vector<std::string>{top + "/peekaboo.exe"});

    const std::string unpacked = folder.path() + "/unpacked";
    fs::create_directories(unpacked);
    e2e::ProcessOptions inUnpacked;
    // tar unpacks into its working directory, so this decides where the files land.
    inUnpacked.workingDirectory = unpacked;
    succeeded({PEEKABOO_CMAKE, "-E", "tar", "xf", zip}, inUnpacked);
    const std::string exe = unpacked + "/" + top + "/peekaboo.exe";
    // Checked before the start, so that the window judged below is known to come from the build's
    // own program.
    ASSERT_EQ(readFile(exe), readFile(program())) << "the zip's peekaboo.exe is not the build's";

    // Beside nothing else, from its own folder.
    peekaboo_e2e::parkPointer();
    e2e::ProcessOptions options;
    options.workingDirectory = unpacked + "/" + top;
    options.stderrPath = peekaboo_e2e::artifactPath("unpacked-program.stderr");
    e2e::Process started = e2e::Session::get().wine().start(exe, {}, options);
    const ShownWindow shown = awaitMainWindow(started, "the unpacked peekaboo.exe");
    EXPECT_EQ(shown.mismatches, "") << "its standard error:\n" << peekaboo_e2e::readText(options.stderrPath);
    peekaboo_e2e::stop(started);
}

} // namespace
} // namespace install_tests
