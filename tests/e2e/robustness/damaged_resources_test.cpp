// Copies of the real program with one of its resources damaged in place:
// the form layout TFORM1, or a close-button bitmap (ID_B1 normal, ID_B2
// pressed). Each copy must show one message box, show no main window, and
// end with exit code 0 once the box is dismissed. The Windows program's
// resources are found through its PE resource directory; the native
// program's through the table its build compiles into it (its bitmaps are
// stored decoded, so only their sizes can be damaged there).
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
    {"LayoutEmpty", "TFORM1", Build::Both, Damage::Cut, 0},
    {"LayoutCutTo20Bytes", "TFORM1", Build::Both, Damage::Cut, 20},
    {"LayoutCutInHalf", "TFORM1", Build::Both, Damage::CutInHalf},
    {"LayoutFirstWordFlipped", "TFORM1", Build::Both, Damage::FlipText, 0, 0, "object Form1"},
    {"LayoutNumberFlipped", "TFORM1", Build::Both, Damage::FlipText, 0, 0, "486"},
    {"LayoutPictureFlipped", "TFORM1", Build::Both, Damage::FlipText, 0, 0, "424D"},
    {"LayoutEndFlipped", "TFORM1", Build::Both, Damage::FlipText, 0, 0, "end"},
    // A bitmap cut short, or with a header field made huge, zero or negative.
    {"NormalCutTo0", "ID_B1", Build::Windows, Damage::Cut, 0},
    {"NormalCutTo4", "ID_B1", Build::Windows, Damage::Cut, 4},
    {"NormalCutTo40", "ID_B1", Build::Windows, Damage::Cut, 40},
    {"NormalCutTo100", "ID_B1", Build::Windows, Damage::Cut, 100},
    {"NormalHeaderSizeHuge", "ID_B1", Build::Windows, Damage::HeaderField, 0xFFFFFFF2u, 0},
    {"NormalHeaderSizeZero", "ID_B1", Build::Windows, Damage::HeaderField, 0, 0},
    {"NormalWidthHuge", "ID_B1", Build::Windows, Damage::HeaderField, 0x7FFFFFFFu, 4},
    {"NormalWidthZero", "ID_B1", Build::Windows, Damage::HeaderField, 0, 4},
    {"NormalWidthNegative", "ID_B1", Build::Windows, Damage::HeaderField, static_cast<std::uint32_t>(-46), 4},
    {"NormalHeightHuge", "ID_B1", Build::Windows, Damage::HeaderField, 0x7FFFFFFFu, 8},
    {"NormalHeightZero", "ID_B1", Build::Windows, Damage::HeaderField, 0, 8},
    {"NormalHeightMostNegative", "ID_B1", Build::Windows, Damage::HeaderField, 0x80000001u, 8},
    // Planes 1 and the bits per pixel, in one 32-bit write.
    {"Normal32BitsPerPixel", "ID_B1", Build::Windows, Damage::HeaderField, 1u | 32u << 16, 12},
    {"NormalZeroBitsPerPixel", "ID_B1", Build::Windows, Damage::HeaderField, 1u, 12},
    {"NormalHugeBitsPerPixel", "ID_B1", Build::Windows, Damage::HeaderField, 1u | 0xFFFFu << 16, 12},
    {"NormalColoursUsedHuge", "ID_B1", Build::Windows, Damage::HeaderField, 0x7FFFFFFFu, 32},
    {"PressedCutTo40", "ID_B2", Build::Windows, Damage::Cut, 40},
    {"PressedCutTo100", "ID_B2", Build::Windows, Damage::Cut, 100},
    {"PressedWidthHuge", "ID_B2", Build::Windows, Damage::HeaderField, 0x7FFFFFFFu, 4},
    {"Pressed32BitsPerPixel", "ID_B2", Build::Windows, Damage::HeaderField, 1u | 32u << 16, 12},
    {"PressedHeightZero", "ID_B2", Build::Windows, Damage::HeaderField, 0, 8},
    // The native table's sizes of a decoded bitmap.
    {"NormalTableWidthHuge", "ID_B1", Build::Native, Damage::SizeField, 0x7FFFFFFFu, 4},
    {"NormalTableWidthZero", "ID_B1", Build::Native, Damage::SizeField, 0, 4},
    {"NormalTableWidthNegative", "ID_B1", Build::Native, Damage::SizeField, static_cast<std::uint32_t>(-46), 4},
    {"NormalTableHeightHuge", "ID_B1", Build::Native, Damage::SizeField, 0x7FFFFFFFu, 8},
    {"NormalTableHeightDoubled", "ID_B1", Build::Native, Damage::SizeField, 40, 8},
    {"PressedTableWidthDoubled", "ID_B2", Build::Native, Damage::SizeField, 92, 4},
    {"PressedTableHeightNegative", "ID_B2", Build::Native, Damage::SizeField, static_cast<std::uint32_t>(-20), 8},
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
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::filesystem::path folder_;
    e2e::Process process_;
};

TEST_P(DamagedResource, ShowsOneMessageBoxAndEndsWithExitCode0)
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
    std::printf("[ damaged  ] %s: box %s titled '%s'\n", c.name, e2e::toString(box->bounds).c_str(),
                box->title.c_str());

    desktop.moveTo(box->bounds.centre());
    e2e::pause(50ms);
    desktop.tapKey("Return");
    const std::optional<int> code = process_.waitExit(15s);
    ASSERT_TRUE(code.has_value()) << "the program still runs after its box was dismissed\n"
                                  << desktop.describeWindows();
    EXPECT_EQ(*code, 0) << readFile(errors);
}

INSTANTIATE_TEST_SUITE_P(InPlace, DamagedResource, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

} // namespace
} // namespace robustness
