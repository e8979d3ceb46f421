// Build tool: writes the C++ source that embeds the scene's artwork
// (scene_art.h) in a comparison program. The pictures are the build's art
// files, byte for byte; the label's mask is drawn here with Peekaboo's own
// text code, from Label1 of app/Unit1.form (its place, caption and font).
//   scene_artpack <art folder> <out.cpp>
#include "platform/text/freetype_text.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

const char* const kPictures[] = {
    "title-left.bmp",         "title-strip.bmp", "title-right.bmp", "close-normal.bmp",
    "edge-left.bmp",          "edge-right.bmp",  "edge-bottom.bmp", "corner-bottom-left.bmp",
    "corner-bottom-right.bmp", "face-disc.bmp",  "eye-left.bmp",    "eye-right.bmp",
};

// Label1 of the form.
constexpr int kLabelLeft = 144;
constexpr int kLabelTop = 248;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(std::ostream& out, const std::string& name, const unsigned char* bytes, std::size_t size)
{
    out << "const unsigned char " << name << "[] = {";
    for (std::size_t i = 0; i < size; ++i)
        out << (i % 24 == 0 ? "\n    " : "") << static_cast<unsigned>(bytes[i]) << ',';
    out << "\n};\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: scene_artpack <art folder> <out.cpp>\n";
        return 2;
    }
    try {
        std::ostringstream out;
        out << "// Made by scene_artpack from " << argv[1] << "; do not edit.\n"
            << "#include \"scene_art.h\"\n\nnamespace scene::embedded {\nnamespace {\n";
        const std::size_t count = sizeof kPictures / sizeof kPictures[0];
        for (std::size_t i = 0; i < count; ++i) {
            const std::string bytes = ReadFile(std::string(argv[1]) + "/" + kPictures[i]);
            WriteBytes(out, "kFile" + std::to_string(i), reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size());
        }
        out << "}  // namespace\n\nconst File kFiles[] = {\n";
        for (std::size_t i = 0; i < count; ++i)
            out << "    {\"" << kPictures[i] << "\", kFile" << i << ", sizeof kFile" << i << "},\n";
        out << "};\nconst std::size_t kFileCount = " << count << ";\n\n";

        platform::FontRequest font;
        font.name = "MS Sans Serif";
        font.height = -96;
        font.bold = true;
        const platform::TextImage text = platform::text::Render(font, "______");
        int left = text.width, top = text.height, right = 0, bottom = 0;
        for (int y = 0; y < text.height; ++y)
            for (int x = 0; x < text.width; ++x)
                if (text.mask[static_cast<std::size_t>(y) * text.width + x]) {
                    left = std::min(left, x);
                    right = std::max(right, x + 1);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y + 1);
                }
        if (right <= left)
            throw std::runtime_error("the label's text draws no pixel");
        std::string mask;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                mask += static_cast<char>(text.mask[static_cast<std::size_t>(y) * text.width + x] ? 1 : 0);
        out << "const int kMouthLeft = " << kLabelLeft + left << ", kMouthTop = " << kLabelTop + top
            << ", kMouthWidth = " << right - left << ", kMouthHeight = " << bottom - top << ";\n";
        WriteBytes(out, "kMouthMask", reinterpret_cast<const unsigned char*>(mask.data()), mask.size());
        out << "\n}  // namespace scene::embedded\n";

        std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
        file << out.str();
        if (!file.flush())
            throw std::runtime_error(std::string("cannot write ") + argv[2]);
    } catch (const std::exception& e) {
        std::cerr << "scene_artpack: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
