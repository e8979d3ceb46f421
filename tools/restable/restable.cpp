// peekaboo_restable <in.rc> <out.cpp>
//
// The Linux builds have no resource compiler, so this tool reads the same
// .rc file the Windows build compiles and writes a C++ table of its
// resources, registered with platform/embedded_resources.h before main():
//     NAME RCDATA "file"    the file's bytes
//     NAME BITMAP "file"    a .bmp file, decoded to 0x00RRGGBB pixels
//     NAME ICON   "file"    an .ico file: its 32 x 32 image (else its
//                           largest), decoded to 0xAARRGGBB pixels
// Blank lines and // comments are skipped; anything else is an error
// naming the line.

#include "forms/bitmap_file.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::string name;
    std::string type;
    std::string path;
    int line = 0;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<Entry> ReadRcFile(const std::string& path)
{
    std::istringstream text(ReadFile(path));
    std::vector<Entry> entries;
    std::string line;
    int number = 0;
    while (std::getline(text, line)) {
        ++number;
        const std::size_t comment = line.find("//");
        if (comment != std::string::npos)
            line.resize(comment);
        std::istringstream words(line);
        Entry entry;
        entry.line = number;
        if (!(words >> entry.name))
            continue;
        std::string rest;
        if (!(words >> entry.type) || !std::getline(words, rest))
            throw std::runtime_error(path + ":" + std::to_string(number) + ": expected NAME TYPE \"file\"");
        const std::size_t open = rest.find('"');
        const std::size_t close = rest.rfind('"');
        if (open == std::string::npos || close == open)
            throw std::runtime_error(path + ":" + std::to_string(number) + ": the file name must be in double quotes");
        entry.path = rest.substr(open + 1, close - open - 1);
        if (entry.type != "RCDATA" && entry.type != "BITMAP" && entry.type != "ICON")
            throw std::runtime_error(path + ":" + std::to_string(number) + ": resource type " + entry.type +
                                     " is not one of RCDATA, BITMAP, ICON");
        entries.push_back(entry);
    }
    return entries;
}

std::uint32_t Le16(const std::string& bytes, std::size_t at)
{
    if (at + 2 > bytes.size())
        throw std::runtime_error("icon data ends early");
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

std::uint32_t Le32(const std::string& bytes, std::size_t at)
{
    return Le16(bytes, at) | Le16(bytes, at + 2) << 16;
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// One image of an .ico file: a DIB of twice the height holding the colour
// rows and then the 1-bit AND mask (1: the pixel is left out).
Picture DecodeIcon(const std::string& file)
{
    if (Le16(file, 0) != 0 || Le16(file, 2) != 1)
        throw std::runtime_error("not an icon file");
    const unsigned count = Le16(file, 4);
    if (count == 0)
        throw std::runtime_error("an icon file without images");
    std::size_t chosen = 0;
    int chosenSize = -1;
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * i;
        const int size = file.at(entry) ? static_cast<unsigned char>(file.at(entry)) : 256;
        if (chosenSize != 32 && (size == 32 || size > chosenSize)) {
            chosen = entry;
            chosenSize = size;
        }
    }
    const std::size_t image = Le32(file, chosen + 12);
    const std::size_t imageSize = Le32(file, chosen + 8);
    if (image + imageSize > file.size())
        throw std::runtime_error("an icon image runs past the end of the file");
    std::string dib = file.substr(image, imageSize);
    if (dib.compare(0, 4, "\x89PNG") == 0)
        throw std::runtime_error("PNG icon images are not supported");

    const std::uint32_t headerSize = Le32(dib, 0);
    const int width = static_cast<int>(Le32(dib, 4));
    const int height = static_cast<int>(Le32(dib, 8)) / 2;
    const unsigned bitsPerPixel = Le16(dib, 14);
    std::uint32_t colours = Le32(dib, 32);
    if (colours == 0 && bitsPerPixel <= 8)
        colours = 1u << bitsPerPixel;
    // The colour half alone is a packed DIB of half the height.
    std::string colourHalf = dib;
    for (int i = 0; i < 4; ++i)
        colourHalf[8 + i] = static_cast<char>((static_cast<std::uint32_t>(height) >> (8 * i)) & 0xFF);
    const platform::Pixels colour = forms::DecodePackedDib(colourHalf);

    const std::size_t colourStride = (static_cast<std::size_t>(width) * bitsPerPixel + 31) / 32 * 4;
    const std::size_t colourRows = headerSize + 4 * colours;
    const std::size_t mask = colourRows + colourStride * height;
    const std::size_t maskStride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    if (mask + maskStride * height > dib.size())
        throw std::runtime_error("an icon image without its mask");

    Picture picture;
    picture.width = width;
    picture.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t row = mask + static_cast<std::size_t>(height - 1 - y) * maskStride;
            const bool leftOut = (static_cast<unsigned char>(dib[row + x / 8]) & (0x80 >> (x % 8))) != 0;
            std::uint32_t alpha = leftOut ? 0 : 0xFF;
            if (bitsPerPixel == 32) {
                // A 32-bit image carries its own alpha.
                const std::size_t pixel = colourRows + static_cast<std::size_t>(height - 1 - y) * colourStride + 4 * x;
                alpha = static_cast<unsigned char>(dib[pixel + 3]);
            }
            picture.pixels.push_back(alpha << 24 | colour.at(x, y));
        }
    }
    return picture;
}

std::string CName(const Entry& entry, std::size_t index)
{
    return "k" + entry.type + "_" + std::to_string(index);
}

void WriteBytes(std::ostream& out, const std::string& name, const std::string& bytes)
{
    out << "const unsigned char " << name << "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ",";
    }
    if (bytes.empty())
        out << "0";
    out << "\n};\n";
}

void WritePixels(std::ostream& out, const std::string& name, const std::vector<std::uint32_t>& pixels)
{
    out << "const std::uint32_t " << name << "[] = {";
    char hex[16];
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(pixels[i]));
        out << (i % 8 == 0 ? "\n    " : " ") << hex << "u,";
    }
    if (pixels.empty())
        out << "0";
    out << "\n};\n";
}

std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

void Generate(const std::string& rcPath, const std::string& outPath)
{
    const std::vector<Entry> entries = ReadRcFile(rcPath);
    std::ostringstream out;
    out << "// Generated by peekaboo_restable from " << rcPath << "; do not edit.\n"
        << "#include \"platform/embedded_resources.h\"\n\nnamespace {\n\n";
    std::ostringstream table;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        const std::string data = CName(entry, i);
        try {
            const std::string bytes = ReadFile(entry.path);
            if (entry.type == "RCDATA") {
                WriteBytes(out, data, bytes);
                table << "    {" << Quoted(entry.name) << ", platform::EmbeddedResource::Kind::RcData, " << data << ", "
                      << bytes.size() << ", 0, 0, nullptr},\n";
                continue;
            }
            Picture picture;
            if (entry.type == "BITMAP") {
                const platform::Pixels pixels = forms::DecodeBitmapFile(bytes);
                picture.width = pixels.width;
                picture.height = pixels.height;
                picture.pixels = pixels.data;
            } else {
                picture = DecodeIcon(bytes);
            }
            WritePixels(out, data, picture.pixels);
            table << "    {" << Quoted(entry.name) << ", platform::EmbeddedResource::Kind::"
                  << (entry.type == "BITMAP" ? "Bitmap" : "Icon") << ", nullptr, " << picture.pixels.size() << ", "
                  << picture.width << ", "
                  << picture.height << ", " << data << "},\n";
        } catch (const std::exception& error) {
            throw std::runtime_error(rcPath + ":" + std::to_string(entry.line) + ": " + entry.name + " (" +
                                     entry.path + "): " + error.what());
        }
    }
    out << "const platform::EmbeddedResource kTable[] = {\n" << table.str();
    if (entries.empty())
        out << "    {\"\", platform::EmbeddedResource::Kind::RcData, nullptr, 0, 0, 0, nullptr},\n";
    out << "};\n\n"
        << "[[maybe_unused]] const bool kRegistered =\n"
        << "    (platform::RegisterEmbeddedResources(kTable, " << entries.size() << "), true);\n\n"
        << "}  // namespace\n";

    std::ofstream file(outPath, std::ios::binary | std::ios::trunc);
    file << out.str();
    file.close();
    if (!file)
        throw std::runtime_error("cannot write " + outPath);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: peekaboo_restable <in.rc> <out.cpp>\n";
        return 2;
    }
    try {
        Generate(argv[1], argv[2]);
    } catch (const std::exception& error) {
        std::cerr << "peekaboo_restable: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
