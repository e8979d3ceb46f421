// Copies of the real program with one of its resources damaged in place:
// the form layout TFORM1, or a close-button bitmap (ID_B1 normal, ID_B2
// pressed). Each copy must show one message box saying what is wrong, show
// no main window, and end with exit code 0 once the box is dismissed. Other
// faults end in a box too (a failed allocation does), so the box's text
// tells the right one from them: under Wine a Win32 helper reads it; the
// native box is compared, pixel for pixel, with the framework's box showing
// the text expected. The Windows program's
// resources are found through its PE resource directory; the native
// program's through the table its build compiles into it (its bitmaps are
// stored decoded, so only their sizes can be damaged there).
#include "harness/png.h"
#include "harness/session.h"
#include "program/program.h"
#include "robustness/executable_resources.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace robustness {
namespace {

using namespace std::chrono_literals;

enum class Build { Both, Windows, Native };

// What is done to the resource: its stored size cut to `value`, a 32-bit
// header field of the bitmap at `offset` set to `value`, or bytes of the
// layout flipped where the text `at` begins.
enum class Damage { Cut, CutInHalf, HeaderField, SizeField, FlipText };

struct DamageCase {
    const char* name;
    const char* resource; // TFORM1, ID_B1 or ID_B2
    Build build;
    const char* message;  // what the box says
    Damage damage;
    std::uint32_t value = 0;
    std::size_t offset = 0;   // HeaderField: offset in the BITMAPINFOHEADER
    const char* at = nullptr; // FlipText: the text whose first byte is flipped (at its first occurrence)
};

void PrintTo(const DamageCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool windowsProgram()
{
    return e2e::Session::get().configuration().program == e2e::ProgramKind::Windows;
}

// Where the resource's bytes lie and where its size is kept.
struct Located {
    std::size_t data = 0;
    std::size_t size = 0;
    std::size_t sizeField = 0;
    std::size_t widthField = 0;  // native bitmaps only
    std::size_t heightField = 0;
};

int nativeIndexOf(const std::string& resource)
{
    // The order of app/resources/peekaboo.rc.in.
    if (resource == "TFORM1") {
        return 0;
    }
    return resource == "ID_B1" ? 1 : 2;
}

Located locate(const std::string& file, const std::string& resource, const std::string& layout)
{
    Located found;
    if (windowsProgram()) {
        const PeResource r = findPeResource(file, resource == "TFORM1" ? kRtRcdata : kRtBitmap, resource);
        found.data = r.data;
        found.size = r.size;
        found.sizeField = r.sizeField;
        return found;
    }
    const ElfTableEntry entry = findElfTableEntry(file, nativeIndexOf(resource));
    found.sizeField = entry.size;
    found.widthField = entry.width;
    found.heightField = entry.height;
    if (resource == "TFORM1") {
        // The layout's bytes, stored as they are in an array that
        // peekaboo_restable names after the resource's type and place.
        const ElfSymbol bytes = findElfSymbol(file, "_ZN12_GLOBAL__N_1L9kRCDATA_0E");
        found.data = bytes.offset;
        found.size = read64(file, entry.size);
        if (found.size != layout.size() || file.compare(found.data, found.size, layout) != 0) {
            throw std::runtime_error("the table's TFORM1 entry does not hold the packed layout");
        }
    } else if (read32(file, entry.width) != 46 || read32(file, entry.height) != 20) {
        throw std::runtime_error("the table's entry " + resource + " is not a 46 x 20 bitmap");
    }
    return found;
}

std::string damaged(std::string file, const DamageCase& c, const std::string& layout)
{
    const Located r = locate(file, c.resource, layout);
    const bool native = !windowsProgram();
    switch (c.damage) {
    case Damage::Cut:
    case Damage::CutInHalf: {
        const std::uint32_t size = c.damage == Damage::Cut ? c.value : static_cast<std::uint32_t>(r.size / 2);
        write32(file, r.sizeField, size);
        if (native) {
            write32(file, r.sizeField + 4, 0); // a 64-bit size
        }
        break;
    }
    case Damage::HeaderField:
        write32(file, r.data + c.offset, c.value);
        break;
    case Damage::SizeField:
        write32(file, c.offset == 4 ? r.widthField : r.heightField, c.value);
        break;
    case Damage::FlipText: {
        const std::size_t at = file.find(c.at, r.data);
        if (at == std::string::npos || at >= r.data + r.size) {
            throw std::runtime_error(std::string("no '") + c.at + "' in the layout");
        }
        file[at] = static_cast<char>(file[at] ^ 0xFF);
        break;
    }
    }
    return file;
}

const DamageCase kCases[] = {
    // The layout: cut short, or a byte flipped in a word, a number, a picture.
    {"LayoutEmpty", "TFORM1", Build::Both,
     "Form layout, line 1: expected 'object', found the end of the layout.",
     Damage::Cut, 0},
    {"LayoutCutTo20Bytes", "TFORM1", Build::Both,
     "Form layout, line 1: 'Form1' has no 'end'",
     Damage::Cut, 20},
    {"LayoutCutInHalf", "TFORM1", Build::Both,
     "Form layout, line 55: binary data '{' is not closed.",
     Damage::CutInHalf},
    {"LayoutFirstWordFlipped", "TFORM1", Build::Both,
     "Form layout, line 1: unexpected character '\x90'",
     Damage::FlipText, 0, 0, "object Form1"},
    {"LayoutNumberFlipped", "TFORM1", Build::Both,
     "Form layout, line 6: unexpected character '\xCB'",
     Damage::FlipText, 0, 0, "486"},
    {"LayoutPictureFlipped", "TFORM1", Build::Both,
     "Form layout, line 29: binary data begun on line 28 holds '\xCB', which is not a hex digit.",
     Damage::FlipText, 0, 0, "424D"},
    {"LayoutEndFlipped", "TFORM1", Build::Both,
     "Form layout, line 40: unexpected character '\x9A'",
     Damage::FlipText, 0, 0, "end"},
    // A bitmap cut short, or with a header field made huge, zero or negative.
    {"NormalCutTo0", "ID_B1", Build::Windows,
     "The bitmap resource ID_B1 is damaged: Invalid bitmap: packed DIB too short (0 bytes; the info header alone has 40)",
     Damage::Cut, 0},
    {"NormalCutTo4", "ID_B1", Build::Windows,
     "The bitmap resource ID_B1 is damaged: Invalid bitmap: packed DIB too short (4 bytes; the info header alone has 40)",
     Damage::Cut, 4},
    {"NormalCutTo40", "ID_B1", Build::Windows,
     "The bitmap resource ID_B1 is damaged: Invalid bitmap: colour table truncated: 42 entries need 168 bytes, 0 present.",
     Damage::Cut, 40},
    {"NormalCutTo100", "ID_B1", Build::Windows,
     "The bitmap resource ID_B1 is damaged: Invalid bitmap: colour table truncated: 42 entries need 168 bytes, 60 present.",
     Damage::Cut, 100},
    {"NormalHeaderSizeHuge", "ID_B1", Build::Windows,
     "The bitmap resource ID_B1 is damaged: Invalid bitmap: data too short for its 4294967282-byte info header (1168 bytes)",
     Damage::HeaderField, 0xFFFFFFF2u, 0},
    {"NormalHeaderSizeZero", "ID_B1", Build::Windows,
     "The bitmap resource ID_B1 is damaged: Invalid bitmap: unsupported info header of 0 bytes (at least 40 expected)",
     Damage::HeaderField, 0, 0},
    {"NormalWidthHuge", "ID_B1", Build::Windows,
     "The bitmap resource ID_B1 is damaged: Invalid bitmap: absurd size 2147483647 x 20 (each side must be 1 to 16384)",
     Damage::HeaderField, 0x7FFFFFFFu, 4},
    {"NormalWidthZero", "ID_B1", Build::Windows,
     "The bitmap resource ID_B1 is damaged: Invalid bitmap: absurd size 0 x 20 (each side must be 1 to 16384)",
     Damage::HeaderField, 0, 4},
    {"NormalWidthNegative", "ID_B1", Build::Windows,
     "The bitmap resource ID_B1 is damaged: Invalid bitmap: absurd size -46 x 20 (each side must be 1 to 16384)",
     Damage::HeaderField, static_cast<std::uint32_t>(-46), 4},
    {"NormalHeightHuge", "ID_B1", Build::Windows,
     "The bitmap resource ID_B1 is damaged: Invalid bitmap: absurd size 46 x 2147483647 (each side must be 1 to 16384)",
     Damage::HeaderField, 0x7FFFFFFFu, 8},
    {"NormalHeightZero", "ID_B1", Build::Windows,
     "The bitmap resource ID_B1 is damaged: Invalid bitmap: absurd size 46 x 0 (each side must be 1 to 16384)",
     Damage::HeaderField, 0, 8},
    {"NormalHeightMostNegative", "ID_B1", Build::Windows,
     "The bitmap resource ID_B1 is damaged: Invalid bitmap: absurd size 46 x -2147483647 (each side must be 1 to 16384)",
     Damage::HeaderField, 0x80000001u, 8},
    // Planes 1 and the bits per pixel, in one 32-bit write.
    {"Normal32BitsPerPixel", "ID_B1", Build::Windows,
     "The bitmap resource ID_B1 is damaged: Invalid bitmap: pixel data truncated: 46 x 20 at 32 bits per pixel needs 3680 bytes, 960 present.",
     Damage::HeaderField, 1u | 32u << 16, 12},
    {"NormalZeroBitsPerPixel", "ID_B1", Build::Windows,
     "The bitmap resource ID_B1 is damaged: Invalid bitmap: unsupported bit depth 0 (1, 4, 8, 24 or 32 bits per pixel)",
     Damage::HeaderField, 1u, 12},
    {"NormalHugeBitsPerPixel", "ID_B1", Build::Windows,
     "The bitmap resource ID_B1 is damaged: Invalid bitmap: unsupported bit depth 65535 (1, 4, 8, 24 or 32 bits per pixel)",
     Damage::HeaderField, 1u | 0xFFFFu << 16, 12},
    {"NormalColoursUsedHuge", "ID_B1", Build::Windows,
     "The bitmap resource ID_B1 is damaged: Invalid bitmap: colour table of 2147483647 entries is too large for 8 bits per pixel.",
     Damage::HeaderField, 0x7FFFFFFFu, 32},
    {"PressedCutTo40", "ID_B2", Build::Windows,
     "The bitmap resource ID_B2 is damaged: Invalid bitmap: colour table truncated: 128 entries need 512 bytes, 0 present.",
     Damage::Cut, 40},
    {"PressedCutTo100", "ID_B2", Build::Windows,
     "The bitmap resource ID_B2 is damaged: Invalid bitmap: colour table truncated: 128 entries need 512 bytes, 60 present.",
     Damage::Cut, 100},
    {"PressedWidthHuge", "ID_B2", Build::Windows,
     "The bitmap resource ID_B2 is damaged: Invalid bitmap: absurd size 2147483647 x 20 (each side must be 1 to 16384)",
     Damage::HeaderField, 0x7FFFFFFFu, 4},
    {"Pressed32BitsPerPixel", "ID_B2", Build::Windows,
     "The bitmap resource ID_B2 is damaged: Invalid bitmap: pixel data truncated: 46 x 20 at 32 bits per pixel needs 3680 bytes, 960 present.",
     Damage::HeaderField, 1u | 32u << 16, 12},
    {"PressedHeightZero", "ID_B2", Build::Windows,
     "The bitmap resource ID_B2 is damaged: Invalid bitmap: absurd size 46 x 0 (each side must be 1 to 16384)",
     Damage::HeaderField, 0, 8},
    // The native table's sizes of a decoded bitmap.
    {"NormalTableWidthHuge", "ID_B1", Build::Native,
     "Cannot read the bitmap resources: the picture resource ID_B1 is damaged: it claims 2147483647 x 20 pixels and holds 920.",
     Damage::SizeField, 0x7FFFFFFFu, 4},
    {"NormalTableWidthZero", "ID_B1", Build::Native,
     "Cannot read the bitmap resources: the picture resource ID_B1 is damaged: it claims 0 x 20 pixels and holds 920.",
     Damage::SizeField, 0, 4},
    {"NormalTableWidthNegative", "ID_B1", Build::Native,
     "Cannot read the bitmap resources: the picture resource ID_B1 is damaged: it claims -46 x 20 pixels and holds 920.",
     Damage::SizeField, static_cast<std::uint32_t>(-46), 4},
    {"NormalTableHeightHuge", "ID_B1", Build::Native,
     "Cannot read the bitmap resources: the picture resource ID_B1 is damaged: it claims 46 x 2147483647 pixels and holds 920.",
     Damage::SizeField, 0x7FFFFFFFu, 8},
    {"NormalTableHeightDoubled", "ID_B1", Build::Native,
     "Cannot read the bitmap resources: the picture resource ID_B1 is damaged: it claims 46 x 40 pixels and holds 920.",
     Damage::SizeField, 40, 8},
    {"PressedTableWidthDoubled", "ID_B2", Build::Native,
     "Cannot read the bitmap resources: the picture resource ID_B2 is damaged: it claims 92 x 20 pixels and holds 920.",
     Damage::SizeField, 92, 4},
    {"PressedTableHeightNegative", "ID_B2", Build::Native,
     "Cannot read the bitmap resources: the picture resource ID_B2 is damaged: it claims 46 x -20 pixels and holds 920.",
     Damage::SizeField, static_cast<std::uint32_t>(-20), 8},
};

class DamagedResource : public ::testing::TestWithParam<DamageCase> {
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path() / ("peekaboo-damaged-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }

    void TearDown() override
    {
        peekaboo_e2e::stop(process_);
        peekaboo_e2e::stop(reference_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // The text of the Windows program's box captioned `caption`, as the
    // box's own control holds it.
    std::string windowsBoxText(const std::string& caption)
    {
        const std::string output = (folder_ / "box-text.txt").string();
        e2e::ProcessOptions options;
        options.stdoutPath = output;
        options.stderrPath = (folder_ / "box-text-stderr.txt").string();
        const int code = e2e::Session::get().wine().run(peekaboo_e2e::programPath("message_box_text"), {caption},
                                                        30s, options);
        if (code != 0) {
            ADD_FAILURE() << "the box's text could not be read (exit code " << code
                          << "): " << readFile(options.stderrPath);
        }
        return readFile(output);
    }

    // Whether the native box seen, `shown` at `bounds`, is the framework's
    // box saying `text` under `caption`: shows that box and compares.
    void expectNativeBoxSays(const e2e::Image& shown, const e2e::Rect& bounds, const std::string& text,
                             const std::string& caption, const std::string& name)
    {
        auto& session = e2e::Session::get();
        auto& desktop = session.desktop();
        peekaboo_e2e::parkPointer();
        e2e::ProcessOptions options;
        options.environment["DISPLAY"] = session.xserver().displayName();
        options.environment["PEEKABOO_BOX_TEXT"] = text;
        options.environment["PEEKABOO_BOX_CAPTION"] = caption;
        options.stderrPath = (folder_ / "reference-stderr.txt").string();
        reference_ = e2e::Process::start({peekaboo_e2e::programPath("peekaboo_message_box")}, options);
        const int pid = reference_.pid();
        const std::optional<e2e::TopLevelWindow> box =
            desktop.waitForWindow([pid](const e2e::TopLevelWindow& w) { return w.pid && *w.pid == pid; }, 20s);
        ASSERT_TRUE(box.has_value()) << "the reference box did not show; " << reference_.describe() << "\n"
                                     << readFile(options.stderrPath);
        desktop.settle();
        const e2e::Image expected = desktop.grab(box->bounds);
        // A box of another size says something else; the same size and
        // other pixels, another text of the same length.
        EXPECT_EQ(bounds, box->bounds) << "the box is not the one saying \"" << text << "\"";
        const std::string differences =
            bounds == box->bounds ? e2e::describeDifferences(shown, expected) : std::string("another size");
        if (!differences.empty()) {
            e2e::writePng(shown, peekaboo_e2e::artifactPath("damaged-" + name + "-box.png"));
            e2e::writePng(expected, peekaboo_e2e::artifactPath("damaged-" + name + "-expected-box.png"));
        }
        EXPECT_EQ(differences, "") << "the box does not say \"" << text << "\" (both boxes are saved as damaged-"
                                   << name << "-*.png)";
        desktop.moveTo(box->bounds.centre());
        desktop.tapKey("Return");
        EXPECT_TRUE(reference_.waitExit(15s).has_value()) << "the reference box stays";
    }

    std::filesystem::path folder_;
    e2e::Process process_;
    e2e::Process reference_;
};

TEST_P(DamagedResource, ShowsOneMessageBoxSayingWhatIsWrongAndEndsWithExitCode0)
{
    const DamageCase& c = GetParam();
    if ((c.build == Build::Windows && !windowsProgram()) || (c.build == Build::Native && windowsProgram())) {
        GTEST_SKIP() << "a case of the other build's resources";
    }
    auto& session = e2e::Session::get();
    auto& desktop = session.desktop();
    const std::string original = peekaboo_e2e::programPath("peekaboo");
    const std::string copy = (folder_ / std::filesystem::path(original).filename()).string();
    {
        std::ofstream out(copy, std::ios::binary | std::ios::trunc);
        out << damaged(readFile(original), c, readFile(PEEKABOO_PACKED_FORM));
    }
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);

    peekaboo_e2e::parkPointer();
    const std::string errors = (folder_ / "stderr.txt").string();
    e2e::ProcessOptions options;
    options.stderrPath = errors;
    if (windowsProgram()) {
        process_ = session.wine().start(copy, {}, options);
    } else {
        options.environment["DISPLAY"] = session.xserver().displayName();
        process_ = e2e::Process::start({copy}, options);
    }
    const int pid = process_.pid();
    auto ofProgram = [pid](const e2e::TopLevelWindow& w) { return w.pid && *w.pid == pid; };
    const std::optional<e2e::TopLevelWindow> box = desktop.waitForWindow(ofProgram, 20s);
    ASSERT_TRUE(box.has_value()) << "no window came; " << process_.describe() << "\n" << readFile(errors);
    // A second window would come with the box, in the requests before its
    // map: they are processed once the box shows, and our round trip sees
    // what they made.
    desktop.sync();
    int windows = 0;
    for (const auto& w : desktop.topLevelWindows()) {
        windows += ofProgram(w);
        EXPECT_FALSE(ofProgram(w) && peekaboo_e2e::isMainWindow(w)) << "the main window showed: " << e2e::toString(w);
    }
    EXPECT_EQ(windows, 1) << desktop.describeWindows();
    // The application's title: the copy's name without its extension.
    const std::string caption = "peekaboo";
    EXPECT_EQ(box->title, caption);
    std::printf("[ damaged  ] %s: box %s titled '%s'\n", c.name, e2e::toString(box->bounds).c_str(),
                box->title.c_str());
    e2e::Image shown;
    if (windowsProgram()) {
        EXPECT_EQ(windowsBoxText(caption), c.message);
    } else {
        desktop.settle();
        shown = desktop.grab(box->bounds);
    }

    desktop.moveTo(box->bounds.centre());
    e2e::pause(50ms);
    desktop.tapKey("Return");
    const std::optional<int> code = process_.waitExit(15s);
    ASSERT_TRUE(code.has_value()) << "the program still runs after its box was dismissed\n"
                                  << desktop.describeWindows();
    EXPECT_EQ(*code, 0) << readFile(errors);
    if (!windowsProgram()) {
        expectNativeBoxSays(shown, box->bounds, c.message, caption, c.name);
    }
}

INSTANTIATE_TEST_SUITE_P(InPlace, DamagedResource, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

} // namespace
} // namespace robustness
