/*
 * A fixture that gives each test its own in-memory platform and application, plus free helpers
 * that supply bitmaps and build files to tests. Construction swaps the global `Application` for a
 * new one and the destructor puts the old one back, so tests must not keep pointers to either the
 * screen or the application. The input methods change the state of `screen` and then pump the
 * queue, so the handlers have run by the time they return. The bitmap helpers work on plain byte
 * strings and need no running application.
 */
#include "support/offscreen_app.h"

#include "forms/bitmap_file.h"

#include <cctype>
#include <fstream>
#include <sstream>

OffscreenAppTest::OffscreenAppTest()
{
    // The platform goes in before the application is created and comes out after it is deleted, so
    // the application's whole life falls within it.
    platform::installOffscreen(&screen);
    previous_ = Application;
    app_ = new TApplication;
    Application = app_;
}

OffscreenAppTest::~OffscreenAppTest()
{
    // `Application` still points at this object while its destructor runs.
    delete app_;
    Application = previous_;
    platform::installOffscreen(nullptr);
}

void OffscreenAppTest::MoveTo(int x, int y)
{
    screen.moveMouse(x, y);
    Pump();
}

void OffscreenAppTest::Press(platform::Button button)
{
    screen.press(button);
    Pump();
}

void OffscreenAppTest::Release(platform::Button button)
{
    screen.release(button);
    Pump();
}

std::string ReadBuildFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // ADD_FAILURE is not fatal: the test is marked failed but carries on, and the caller gets
        // an empty string.
        ADD_FAILURE() << "missing build file " << path;
        return {};
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void AddProgramResources(platform::OffscreenPlatform& screen)
{
    screen.addRcdata("TFORM1", ReadBuildFile(PEEKABOO_PACKED_FORM));
    const std::string art = PEEKABOO_ART_DIR;
    for (const auto& [name, file] : {std::pair<const char*, const char*>{"ID_B1", "/close-normal.bmp"}, {"ID_B2", "/close-pressed.bmp"}}) {
        const std::string bytes = ReadBuildFile(art + file);
        screen.addBitmap(name, forms::DecodeBitmapFile(bytes));
        // A BITMAP resource is the file without its 14-byte file header.
        screen.addBitmapBytes(name, bytes.substr(14));
    }
}

void SaveFrame(const platform::Pixels& frame, const std::string& name)
{
    std::ofstream out(name + ".ppm", std::ios::binary);
    out << "P6\n" << frame.width << ' ' << frame.height << "\n255\n";
    for (std::uint32_t pixel : frame.compact()) {
        // Pixels hold red in bits 16 to 23 and P6 wants red first: 0xFF8000 is written as FF 80
        // 00.
        const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8), static_cast<char>(pixel)};
        out.write(rgb, 3);
    }
}

std::string MakeBitmapFile(const platform::Pixels& pixels)
{
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes (15 + 3)
    // & ~3 = 16.
    const int rowBytes = (pixels.width * 3 + 3) & ~3;
    const std::uint32_t imageSize = static_cast<std::uint32_t>(rowBytes * pixels.height);
    std::string out;
    // Low byte first, whatever the host's byte order.
    auto put16 = [&out](unsigned v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    out += "BM";
    // The pixels start after 14 + 40 = 54 bytes of headers; a 2x2 image has 8-byte rows, so 54 +
    // 16 = 70 bytes in all.
    put32(54 + imageSize);
    put32(0);
    put32(54);
    put32(40);
    put32(static_cast<std::uint32_t>(pixels.width));
    put32(static_cast<std::uint32_t>(pixels.height));
    put16(1);
    put16(24);
    put32(0);
    put32(imageSize);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    // A positive height in the header means the bottom row is stored first.
    for (int y = pixels.height - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < pixels.width; ++x) {
            const std::uint32_t p = pixels.at(x, y);
            row += static_cast<char>(p & 0xFF);
            row += static_cast<char>((p >> 8) & 0xFF);
            row += static_cast<char>((p >> 16) & 0xFF);
        }
        row.resize(static_cast<std::size_t>(rowBytes), '\0');
        out += row;
    }
    return out;
}

std::string TestName(std::string description)
{
    // The cast matters because isalnum is undefined for negative char values. Descriptions that
    // differ only in punctuation end up with the same name.
    for (char& c : description)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return description;
}
