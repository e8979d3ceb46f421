// Copies of the real program with one of its resources damaged in place:
// the form layout TFORM1, a close-button bitmap (ID_B1 normal, ID_B2
// pressed) or the icon MAINICON. Each copy must show one message box saying
// what is wrong, show no main window, and end with exit code 0 once the box
// is dismissed. Other faults end in a box too (a failed allocation does), so
// the box's text tells the right one from them: under Wine a Win32 helper
// reads it; the native box is compared, pixel for pixel, with the
// framework's box showing the text expected. The Windows program's
// resources are found through its PE resource directory; the native
// program's through the table its build compiles into it (its pictures are
// stored decoded, so only their sizes can be damaged there).
//
// A resource renamed in place is missing: the program starts as usual,
// without that picture or with the system's icon, and says nothing.
#include "harness/png.h"
#include "harness/session.h"
#include "program/program.h"
#include "program/window_look.h"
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

// What is done to the resource: its stored size set to `value` (Cut) or
// halved; a 32-bit or 16-bit field of its bytes at `offset` set to `value`;
// bytes of the layout flipped where the text `at` begins; in the Windows
// program, where its data lies (OffsetToData) set to `value`, or to `value`
// bytes before the end of the image it is loaded as; in the native
// program's table, a picture's width (`offset` 4) or height (8) set to
// `value`, its width, height and size set to a `value` x `value` picture
// together, or its kind set to `value`.
enum class Damage {
    Cut,
    CutInHalf,
    HeaderField,
    HeaderField16,
    FlipText,
    DataAddress,
    DataBeforeImageEnd,
    SizeField,
    Picture,
    Kind
};

struct DamageCase {
    const char* name;
    const char* resource; // TFORM1, ID_B1, ID_B2, MAINICON, or "#1": the Windows program's icon image 1
    Build build;
    const char* message;  // what the box says
    Damage damage;
    std::uint64_t value = 0;
    std::size_t offset = 0;   // HeaderField: offset in the resource's bytes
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

// Where the resource's bytes lie and where its fields are kept.
struct Located {
    std::size_t data = 0;
    std::size_t size = 0;
    std::size_t sizeField = 0;
    std::size_t name = 0;        // the name's first character (its low byte, in UTF-16)
    std::size_t offsetField = 0; // Windows: OffsetToData
    std::size_t kindField = 0;   // native only
    std::size_t widthField = 0;
    std::size_t heightField = 0;
};

std::uint32_t peTypeOf(const std::string& resource)
{
    if (resource == "TFORM1") {
        return kRtRcdata;
    }
    if (resource == "MAINICON") {
        return kRtGroupIcon;
    }
    return resource[0] == '#' ? kRtIcon : kRtBitmap;
}

Located locate(const std::string& file, const std::string& resource, const std::string& layout)
{
    Located found;
    if (windowsProgram()) {
        const PeResource r = findPeResource(file, peTypeOf(resource), resource);
        found.data = r.data;
        found.size = r.size;
        found.sizeField = r.sizeField;
        found.offsetField = r.offsetField;
        found.name = r.nameField;
        return found;
    }
    const ElfTableEntry entry = findElfTableEntry(file, resource);
    found.data = entry.bytes;
    found.size = read64(file, entry.size);
    found.sizeField = entry.size;
    found.name = entry.name;
    found.kindField = entry.kind;
    found.widthField = entry.width;
    found.heightField = entry.height;
    const int side = resource == "MAINICON" ? 32 : 0;
    if (resource == "TFORM1") {
        // The layout's bytes, stored as they are.
        if (found.size != layout.size() || file.compare(found.data, found.size, layout) != 0) {
            throw std::runtime_error("the table's TFORM1 entry does not hold the packed layout");
        }
    } else if (side && (read32(file, entry.width) != 32 || read32(file, entry.height) != 32)) {
        throw std::runtime_error("the table's entry MAINICON is not a 32 x 32 icon");
    } else if (!side && (read32(file, entry.width) != 46 || read32(file, entry.height) != 20)) {
        throw std::runtime_error("the table's entry " + resource + " is not a 46 x 20 bitmap");
    }
    return found;
}

std::string damaged(std::string file, const DamageCase& c, const std::string& layout)
{
    const Located r = locate(file, c.resource, layout);
    const bool native = !windowsProgram();
    const auto value32 = static_cast<std::uint32_t>(c.value);
    switch (c.damage) {
    case Damage::Cut:
    case Damage::CutInHalf: {
        const std::uint64_t size = c.damage == Damage::Cut ? c.value : r.size / 2;
        if (native) {
            write64(file, r.sizeField, size);
        } else {
            write32(file, r.sizeField, static_cast<std::uint32_t>(size));
        }
        break;
    }
    case Damage::HeaderField:
        write32(file, r.data + c.offset, value32);
        break;
    case Damage::HeaderField16:
        write16(file, r.data + c.offset, static_cast<std::uint16_t>(c.value));
        break;
    case Damage::FlipText: {
        const std::size_t at = file.find(c.at, r.data);
        if (at == std::string::npos || at >= r.data + r.size) {
            throw std::runtime_error(std::string("no '") + c.at + "' in the layout");
        }
        file[at] = static_cast<char>(file[at] ^ 0xFF);
        break;
    }
    case Damage::DataAddress:
        write32(file, r.offsetField, value32);
        break;
    case Damage::DataBeforeImageEnd:
        write32(file, r.offsetField, peSizeOfImage(file) - value32);
        break;
    case Damage::SizeField:
        write32(file, c.offset == 4 ? r.widthField : r.heightField, value32);
        break;
    case Damage::Picture:
        write32(file, r.widthField, value32);
        write32(file, r.heightField, value32);
        write64(file, r.sizeField, 4 * c.value * c.value);
        break;
    case Damage::Kind:
        write32(file, r.kindField, value32);
        break;
    }
    return file;
}

// The same resource renamed in place: its first letter made an X.
std::string renamed(std::string file, const std::string& resource, const std::string& layout)
{
    const Located r = locate(file, resource, layout);
    if (r.name == 0) {
        throw std::runtime_error(resource + " has no name to change");
    }
    file[r.name] = 'X';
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
    // Where the data lies and how much there is, outside the image the
    // Windows program is loaded as.
    {"NormalSizeHuge", "ID_B1", Build::Windows,
     "The bitmap resource ID_B1 is damaged: its size, 2147483647 bytes, is larger than the executable.",
     Damage::Cut, 0x7FFFFFFFu},
    {"NormalDataOutside", "ID_B1", Build::Windows,
     "The bitmap resource ID_B1 is damaged: its data's address, 0x7FFFFFF0, lies outside the executable.",
     Damage::DataAddress, 0x7FFFFFF0u},
    {"PressedDataAtTheEnd", "ID_B2", Build::Windows,
     "The bitmap resource ID_B2 is damaged: its size, 1512 bytes, runs past the end of the executable.",
     Damage::DataBeforeImageEnd, 16},
    {"LayoutSizeHuge", "TFORM1", Build::Windows,
     "The RCDATA resource TFORM1 is damaged: its size, 2147483647 bytes, is larger than the executable.",
     Damage::Cut, 0x7FFFFFFFu},
    {"LayoutDataOutside", "TFORM1", Build::Windows,
     "The RCDATA resource TFORM1 is damaged: its data's address, 0xFFFFFFFF, lies outside the executable.",
     Damage::DataAddress, 0xFFFFFFFFu},
    // The icon's directory (a count, then 14 bytes an image, the id last)
    // and its one image, a 32 x 32 DIB of 16 colours with its mask.
    {"IconCountZero", "MAINICON", Build::Windows,
     "The icon resource MAINICON is damaged: its directory lists no images.",
     Damage::HeaderField16, 0, 4},
    {"IconCountAll", "MAINICON", Build::Windows,
     "The icon resource MAINICON is damaged: its directory lists 65535 images, whose entries need 917496 bytes, "
     "and has 20.",
     Damage::HeaderField16, 0xFFFF, 4},
    {"IconImageId99", "MAINICON", Build::Windows,
     "The icon resource MAINICON is damaged: its directory lists the image #99, which the executable does not "
     "carry.",
     Damage::HeaderField16, 99, 18},
    {"IconCutTo0", "MAINICON", Build::Windows,
     "The icon resource MAINICON is damaged: its directory is too short (0 bytes; its header alone has 6)",
     Damage::Cut, 0},
    {"IconGarbageHeader", "MAINICON", Build::Windows,
     "The icon resource MAINICON is damaged: its directory is not an icon's (its header says 48879 and 57005 "
     "where an icon's says 0 and 1)",
     Damage::HeaderField, 0xDEADBEEFu, 0},
    {"IconSizeHuge", "MAINICON", Build::Windows,
     "The icon resource MAINICON is damaged: its size, 2147483647 bytes, is larger than the executable.",
     Damage::Cut, 0x7FFFFFFFu},
    {"IconImageCutTo0", "#1", Build::Windows,
     "The icon resource MAINICON is damaged: its image #1: Invalid bitmap: icon image too short (0 bytes; the "
     "info header alone has 40)",
     Damage::Cut, 0},
    {"IconImageWithoutWholeMask", "#1", Build::Windows,
     "The icon resource MAINICON is damaged: its image #1: Invalid bitmap: icon mask truncated: 32 x 32 needs 128 "
     "bytes, 84 present.",
     Damage::Cut, 700},
    {"IconImageGarbageHeader", "#1", Build::Windows,
     "The icon resource MAINICON is damaged: its image #1: Invalid bitmap: data too short for its "
     "3735928559-byte info header (744 bytes)",
     Damage::HeaderField, 0xDEADBEEFu, 0},
    {"IconImageHeightOdd", "#1", Build::Windows,
     "The icon resource MAINICON is damaged: its image #1: Invalid bitmap: icon image height 63 is not twice the "
     "height of a picture (colours and mask)",
     Damage::HeaderField, 63, 8},
    {"IconImageSizeHuge", "#1", Build::Windows,
     "The icon image resource #1 is damaged: its size, 2147483647 bytes, is larger than the executable.",
     Damage::Cut, 0x7FFFFFFFu},
    // The native table's sizes of a decoded picture, each on its own.
    {"NormalTableWidthHuge", "ID_B1", Build::Native,
     "The bitmap resource ID_B1 is damaged: it claims 2147483647 x 20 pixels (each side must be 1 to 16384)",
     Damage::SizeField, 0x7FFFFFFFu, 4},
    {"NormalTableWidthZero", "ID_B1", Build::Native,
     "The bitmap resource ID_B1 is damaged: it claims 0 x 20 pixels (each side must be 1 to 16384)",
     Damage::SizeField, 0, 4},
    {"NormalTableWidthNegative", "ID_B1", Build::Native,
     "The bitmap resource ID_B1 is damaged: it claims -46 x 20 pixels (each side must be 1 to 16384)",
     Damage::SizeField, static_cast<std::uint32_t>(-46), 4},
    {"NormalTableHeightHuge", "ID_B1", Build::Native,
     "The bitmap resource ID_B1 is damaged: it claims 46 x 2147483647 pixels (each side must be 1 to 16384)",
     Damage::SizeField, 0x7FFFFFFFu, 8},
    {"NormalTableHeightDoubled", "ID_B1", Build::Native,
     "The bitmap resource ID_B1 is damaged: it claims 46 x 40 pixels (7360 bytes) and holds 3680 bytes.",
     Damage::SizeField, 40, 8},
    {"PressedTableWidthDoubled", "ID_B2", Build::Native,
     "The bitmap resource ID_B2 is damaged: it claims 92 x 20 pixels (7360 bytes) and holds 3680 bytes.",
     Damage::SizeField, 92, 4},
    {"PressedTableHeightNegative", "ID_B2", Build::Native,
     "The bitmap resource ID_B2 is damaged: it claims 46 x -20 pixels (each side must be 1 to 16384)",
     Damage::SizeField, static_cast<std::uint32_t>(-20), 8},
    // The icon is read for the taskbar entry of every window, the box's too.
    {"IconTableWidth65536", "MAINICON", Build::Native,
     "The icon resource MAINICON is damaged: it claims 65536 x 32 pixels (each side must be 1 to 16384)",
     Damage::SizeField, 65536, 4},
    {"IconTableWidth92", "MAINICON", Build::Native,
     "The icon resource MAINICON is damaged: it claims 92 x 32 pixels (11776 bytes) and holds 4096 bytes.",
     Damage::SizeField, 92, 4},
    {"IconTableWidthDoubled", "MAINICON", Build::Native,
     "The icon resource MAINICON is damaged: it claims 64 x 32 pixels (8192 bytes) and holds 4096 bytes.",
     Damage::SizeField, 64, 4},
    {"IconTableWidthMinus1", "MAINICON", Build::Native,
     "The icon resource MAINICON is damaged: it claims -1 x 32 pixels (each side must be 1 to 16384)",
     Damage::SizeField, 0xFFFFFFFFu, 4},
    {"IconTableHeightMostNegative", "MAINICON", Build::Native,
     "The icon resource MAINICON is damaged: it claims 32 x -2147483648 pixels (each side must be 1 to 16384)",
     Damage::SizeField, 0x80000000u, 8},
    {"IconTableHeightHuge", "MAINICON", Build::Native,
     "The icon resource MAINICON is damaged: it claims 32 x 2147483647 pixels (each side must be 1 to 16384)",
     Damage::SizeField, 0x7FFFFFFFu, 8},
    // A size larger than the bytes the table holds for the entry.
    {"LayoutTableSizeOneTooMany", "TFORM1", Build::Native,
     "The RCDATA resource TFORM1 is damaged: its size, 46012 bytes, is larger than the executable holds for it "
     "(46011 bytes)",
     Damage::Cut, 46012},
    {"LayoutTableSizeTenMillion", "TFORM1", Build::Native,
     "The RCDATA resource TFORM1 is damaged: its size, 10000000 bytes, is larger than the executable holds for "
     "it (46011 bytes)",
     Damage::Cut, 10000000},
    {"LayoutTableSizeAbove4GB", "TFORM1", Build::Native,
     "The RCDATA resource TFORM1 is damaged: its size, 4294968216 bytes, is larger than the executable holds for "
     "it (46011 bytes)",
     Damage::Cut, 0x100000398u},
    // Width, height and size that agree with each other, not with the data.
    {"NormalTablePicture1000", "ID_B1", Build::Native,
     "The bitmap resource ID_B1 is damaged: its size, 4000000 bytes, is larger than the executable holds for it "
     "(3680 bytes)",
     Damage::Picture, 1000},
    {"PressedTablePicture16384", "ID_B2", Build::Native,
     "The bitmap resource ID_B2 is damaged: its size, 1073741824 bytes, is larger than the executable holds for "
     "it (3680 bytes)",
     Damage::Picture, 16384},
    {"IconTablePicture65536", "MAINICON", Build::Native,
     "The icon resource MAINICON is damaged: its size, 17179869184 bytes, is larger than the executable holds for "
     "it (4096 bytes)",
     Damage::Picture, 65536},
    {"LayoutTableKind7", "TFORM1", Build::Native,
     "The resource TFORM1 is damaged: its kind, 7, is none of RCDATA, BITMAP and ICON.",
     Damage::Kind, 7},
};

// A copy of the program, changed, in a folder of the test's own.
class ProgramCopy : public ::testing::Test {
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

    static std::string original() { return readFile(peekaboo_e2e::programPath("peekaboo")); }
    static std::string layout() { return readFile(PEEKABOO_PACKED_FORM); }

    // Writes `contents` as the program (under its own name) and starts it,
    // its standard error going to errorsPath().
    void startCopy(const std::string& contents)
    {
        auto& session = e2e::Session::get();
        const std::string copy =
            (folder_ / std::filesystem::path(peekaboo_e2e::programPath("peekaboo")).filename()).string();
        {
            std::ofstream out(copy, std::ios::binary | std::ios::trunc);
            out << contents;
        }
        std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
        peekaboo_e2e::parkPointer();
        e2e::ProcessOptions options;
        options.stderrPath = errorsPath();
        if (windowsProgram()) {
            process_ = session.wine().start(copy, {}, options);
        } else {
            options.environment["DISPLAY"] = session.xserver().displayName();
            process_ = e2e::Process::start({copy}, options);
        }
    }

    std::string errorsPath() const { return (folder_ / "stderr.txt").string(); }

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

class DamagedResource : public ProgramCopy, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedResource, ShowsOneMessageBoxSayingWhatIsWrongAndEndsWithExitCode0)
{
    const DamageCase& c = GetParam();
    if ((c.build == Build::Windows && !windowsProgram()) || (c.build == Build::Native && windowsProgram())) {
        GTEST_SKIP() << "a case of the other build's resources";
    }
    auto& desktop = e2e::Session::get().desktop();
    startCopy(damaged(original(), c, layout()));
    const std::string errors = errorsPath();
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

struct MissingCase {
    const char* name;
    const char* resource;
};

void PrintTo(const MissingCase& c, std::ostream* out)
{
    *out << c.name;
}

// A missing bitmap is a null handle and an empty picture, a missing icon
// the system's: nothing to report, the same on both builds.
const MissingCase kMissingCases[] = {
    {"Normal", "ID_B1"},
    {"Pressed", "ID_B2"},
    {"Icon", "MAINICON"},
};

class MissingResource : public ProgramCopy, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingResource, StartsAsUsualWithoutItAndClosesWithExitCode0)
{
    const MissingCase& c = GetParam();
    auto& desktop = e2e::Session::get().desktop();
    startCopy(renamed(original(), c.resource, layout()));
    const int pid = process_.pid();
    const std::optional<e2e::TopLevelWindow> main = desktop.waitForWindow(peekaboo_e2e::mainWindowOf(pid), 20s);
    ASSERT_TRUE(main.has_value()) << "no main window came; " << process_.describe() << "\n"
                                  << desktop.describeWindows() << readFile(errorsPath());
    ASSERT_TRUE(desktop.settle(150ms, 5s)) << "the screen was still changing";
    desktop.sync();
    // Wine's window for the application object is 1 x 1; a box is larger.
    int windows = 0;
    for (const auto& w : desktop.topLevelWindows()) {
        windows += w.pid && *w.pid == pid && (w.bounds.width > 1 || w.bounds.height > 1);
    }
    EXPECT_EQ(windows, 1) << "a box came with the main window\n" << desktop.describeWindows();

    // The window as it always looks; without ID_B1 the title strip shows
    // where the close button would.
    const e2e::Rect bounds = desktop.waitForStillBounds(main->id);
    const e2e::Image shown = desktop.grab(bounds);
    e2e::Image expected = peekaboo_e2e::expectedWindowLook(bounds.width, bounds.height, e2e::Session::rootColour);
    if (std::string(c.resource) == "ID_B1") {
        const platform::Pixels strip = peekaboo_e2e::loadArt("title-strip.bmp");
        const e2e::Rect button = peekaboo_e2e::closeButtonArea(bounds.width);
        for (int y = button.y; y < button.bottom(); ++y) {
            for (int x = button.x; x < button.right(); ++x) {
                expected.at(x, y) = strip.at(0, y);
            }
        }
    }
    const e2e::Rect slot = peekaboo_e2e::labelSlotArea(bounds.width);
    auto labelHole = [&](int x, int y, std::uint32_t seen) {
        return seen == e2e::Session::rootColour && slot.contains(x, y);
    };
    const std::string differences =
        e2e::describeDifferences(shown, expected, e2e::Rect{0, 0, bounds.width, bounds.height}, labelHole);
    if (!differences.empty()) {
        e2e::writePng(shown, peekaboo_e2e::artifactPath(std::string("missing-") + c.name + ".png"));
    }
    EXPECT_EQ(differences, "") << "saved as missing-" << c.name << ".png";

    // The close button still closes, with or without its pictures.
    const e2e::Rect button = peekaboo_e2e::closeButtonArea(bounds.width);
    desktop.click(bounds.x + button.x + button.width / 2, bounds.y + button.y + button.height / 2);
    const std::optional<int> code = process_.waitExit(15s);
    ASSERT_TRUE(code.has_value()) << "the close button did not close the program\n" << desktop.describeWindows();
    EXPECT_EQ(*code, 0) << readFile(errorsPath());
    if (!windowsProgram()) {
        EXPECT_EQ(readFile(errorsPath()), "") << "the native program says nothing of a missing resource";
    }
}

INSTANTIATE_TEST_SUITE_P(RenamedInPlace, MissingResource, ::testing::ValuesIn(kMissingCases),
                         [](const ::testing::TestParamInfo<MissingCase>& info) { return info.param.name; });

} // namespace
} // namespace robustness
