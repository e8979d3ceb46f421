// peekaboo_restable on the resource kinds only Windows reads, the version
// block and the manifest: it leaves them out of the native table, goes on
// with what follows them, and names the line of one it cannot make sense of.
#include "command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#ifndef PEEKABOO_RESTABLE
#error "PEEKABOO_RESTABLE must name the peekaboo_restable executable"
#endif

namespace install_tests {
namespace {

// A version block as the program's .rc file writes it.
const std::string kVersionBlock = R"(1 VERSIONINFO
FILEVERSION 1,0,0,0
PRODUCTVERSION 1,0,0,0
FILEFLAGSMASK 0x3F
FILEOS 0x40004 // VOS_NT_WINDOWS32
FILETYPE 1
BEGIN
    BLOCK "StringFileInfo"
    BEGIN
        BLOCK "040904B0"
        BEGIN
            VALUE "ProductName", "Peekaboo"
            VALUE "Comments", "END, BEGIN and } are only text here // so is this"
        END
    END
    BLOCK "VarFileInfo"
    BEGIN
        VALUE "Translation", 0x409, 1200
    END
END
)";

struct RcCase {
    std::string name;
    // @DATA@ is a readable file in the folder @DIR@, @MISSING@ one that
    // does not exist.
    std::string rc;
    // Accepted: the names the table holds, in order. Refused: a pattern of
    // the message, which starts with the .rc file's path and line.
    std::vector<std::string> tableNames;
    std::string error;
};

std::ostream& operator<<(std::ostream& out, const RcCase& c)
{
    return out << c.name;
}

const RcCase kCases[] = {
    {"version_and_manifest_left_out_of_the_table",
     "FIRST RCDATA \"@DATA@\"\n" + kVersionBlock + "1 24 \"@DATA@\"\nLAST RCDATA \"@DATA@\"\n",
     {"FIRST", "LAST"}, ""},
    {"comment_marker_inside_quotes_is_text", "ONE RCDATA \"@DIR@//data.bin\" // the comment\n", {"ONE"}, ""},
    {"manifest_by_its_type_name", "1 RT_MANIFEST \"@DATA@\"\nONLY RCDATA \"@DATA@\"\n", {"ONLY"}, ""},
    {"version_block_in_braces_on_few_lines",
     "1 VERSIONINFO FILEVERSION 1,0,0,0\n{ BLOCK \"StringFileInfo\" { BLOCK \"040904B0\" {\n"
     "VALUE \"ProductName\", \"Peekaboo\" } } }\nAFTER RCDATA \"@DATA@\"\n",
     {"AFTER"}, ""},
    {"manifest_that_is_missing", "ONE RCDATA \"@DATA@\"\n1 24 \"@MISSING@\"\n", {},
     ":2: the manifest 1: cannot read .*missing"},
    {"version_block_never_ended", "ONE RCDATA \"@DATA@\"\n1 VERSIONINFO\nFILEVERSION 1,0,0,0\nBEGIN\n  BLOCK \"x\"\n"
     "  BEGIN\n  END\n", {}, ":2: VERSIONINFO's BEGIN has no matching END"},
    {"version_block_never_begun", "1 VERSIONINFO\nFILEVERSION 1,0,0,0\n", {}, ":1: VERSIONINFO has no BEGIN"},
    {"version_field_unknown", "1 VERSIONINFO\nFILEVERSION 1,0,0,0\nFILEMOOD 3\nBEGIN\nEND\n", {},
     ":3: VERSIONINFO expects its fixed fields .* not FILEMOOD"},
    {"version_block_ended_before_begun", "1 VERSIONINFO\nEND\n", {}, ":2: END without BEGIN in VERSIONINFO"},
    {"text_after_the_version_block", "1 VERSIONINFO\nBEGIN\nEND STRAY\n", {},
     ":3: text after VERSIONINFO's END: STRAY"},
    {"kind_it_does_not_know", "1 ACCELERATORS \"@DATA@\"\n", {},
     ":1: resource type ACCELERATORS is not one of RCDATA, BITMAP, ICON, VERSIONINFO, 24 \\(RT_MANIFEST\\)"},
};

class ResourceTable : public ::testing::TestWithParam<RcCase> {};

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

void write(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path);
    }
}

TEST_P(ResourceTable, KeepsWhatTheNativeProgramReadsAndNamesTheLineOfWhatItCannotRead)
{
    const RcCase& c = GetParam();
    TemporaryFolder folder("peekaboo-restable-");
    const std::string data = folder.path() + "/data.bin";
    write(data, "some bytes");
    const std::string rc = folder.path() + "/program.rc";
    write(rc, replaced(replaced(replaced(c.rc, "@DATA@", data), "@MISSING@", folder.path() + "/missing.manifest"),
                       "@DIR@", folder.path()));
    const std::string table = folder.path() + "/table.cpp";

    const CommandResult result = runCommand({PEEKABOO_RESTABLE, rc, table});
    if (!c.error.empty()) {
        EXPECT_EQ(result.exitCode, 1) << result.describe();
        EXPECT_TRUE(std::regex_search(result.err, std::regex("peekaboo_restable: " + rc + c.error)))
            << "expected " << c.error << "\n" << result.describe();
        return;
    }
    ASSERT_EQ(result.exitCode, 0) << result.describe();
    const std::string code = readFile(table);
    // The table's entries, in order, by their quoted names.
    std::vector<std::string> names;
    std::regex entry("\\n    \\{\"([^\"]*)\", platform::EmbeddedResource::Kind::");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), entry); it != std::sregex_iterator(); ++it) {
        names.push_back((*it)[1].str());
    }
    EXPECT_EQ(names, c.tableNames) << code;
    EXPECT_NE(code.find("RegisterEmbeddedResources(kTable, " + std::to_string(c.tableNames.size()) + ","),
              std::string::npos)
        << code;
}

INSTANTIATE_TEST_SUITE_P(WindowsOnlyKinds, ResourceTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RcCase>& info) { return info.param.name; });

} // namespace
} // namespace install_tests
