// peekaboo_restable <in.rc> <out.cpp>
//
// The Linux builds have no resource compiler, so this tool reads the same
// .rc file the Windows build compiles and writes a C++ table of its
// resources, registered with platform/embedded_resources.h before main():
//     NAME RCDATA "file"    the file's bytes
//     NAME BITMAP "file"    a .bmp file, decoded to 0x00RRGGBB pixels
//     NAME ICON   "file"    an .ico file: its 32 x 32 image (else its
//                           largest), decoded to 0xAARRGGBB pixels
// Two kinds only Windows reads are checked and left out of the table:
//     NAME VERSIONINFO <fixed fields> BEGIN ... END
//                           the version the file's properties show
//     NAME 24 "file"        the application manifest (24 is RT_MANIFEST,
//                           which may be written instead); the file must
//                           be readable
// Every entry's bytes lie in one array, in the order of the .rc file.
// Blank lines and // comments are skipped; anything else is an error
// naming the line.

#include "forms/bitmap_file.h"
#include "platform/embedded_resources.h"
#include "tools/restable/icon_file.h"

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

// The line without its // comment; a // inside a quoted string stays.
std::string WithoutComment(const std::string& line)
{
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (!quoted && line.compare(i, 2, "//") == 0)
            return line.substr(0, i);
    }
    return line;
}

std::string Where(const std::string& path, int line)
{
    return path + ":" + std::to_string(line) + ": ";
}

bool IsVersionFixedField(const std::string& word)
{
    for (const char* field : {"FILEVERSION", "PRODUCTVERSION", "FILEFLAGSMASK", "FILEFLAGS", "FILEOS", "FILETYPE",
                              "FILESUBTYPE"}) {
        if (word == field)
            return true;
    }
    return false;
}

// Skips a VERSIONINFO statement that starts on lines[start] after its name
// and type (`rest`): its fixed fields, then one BEGIN ... END (or { ... })
// block, nested blocks and all. Returns the index of the block's last line.
std::size_t SkipVersionInfo(const std::string& path, const std::vector<std::string>& lines, std::size_t start,
                            std::string rest)
{
    int depth = 0;
    bool opened = false;
    for (std::size_t i = start; i < lines.size(); ++i) {
        std::string text = i == start ? rest : WithoutComment(lines[i]);
        // Quoted strings hold text, never a block's bounds.
        bool quoted = false;
        for (char& c : text) {
            if (c == '"')
                quoted = !quoted;
            if (quoted || c == '"' || c == ',')
                c = ' ';
        }
        std::istringstream words(text);
        std::string word;
        bool first = true;
        while (words >> word) {
            if (word == "BEGIN" || word == "{") {
                ++depth;
                opened = true;
            } else if (word == "END" || word == "}") {
                if (--depth < 0)
                    throw std::runtime_error(Where(path, static_cast<int>(i) + 1) + "END without BEGIN in VERSIONINFO");
            } else if (!opened && first && !IsVersionFixedField(word)) {
                throw std::runtime_error(Where(path, static_cast<int>(i) + 1) + "VERSIONINFO expects its fixed fields "
                                         "(FILEVERSION, PRODUCTVERSION, ...) and then BEGIN, not " + word);
            }
            first = false;
            if (opened && depth == 0) {
                if (words >> word)
                    throw std::runtime_error(Where(path, static_cast<int>(i) + 1) + "text after VERSIONINFO's END: " +
                                             word);
                return i;
            }
        }
    }
    throw std::runtime_error(Where(path, static_cast<int>(start) + 1) +
                             (opened ? "VERSIONINFO's BEGIN has no matching END" : "VERSIONINFO has no BEGIN"));
}

std::vector<Entry> ReadRcFile(const std::string& path)
{
    std::vector<std::string> lines;
    {
        std::istringstream text(ReadFile(path));
        std::string line;
        while (std::getline(text, line))
            lines.push_back(line);
    }
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        std::istringstream words(WithoutComment(lines[i]));
        Entry entry;
        entry.line = number;
        if (!(words >> entry.name))
            continue;
        std::string rest;
        if (!(words >> entry.type))
            throw std::runtime_error(Where(path, number) + "expected NAME TYPE \"file\"");
        std::getline(words, rest);
        if (entry.type == "VERSIONINFO") {
            i = SkipVersionInfo(path, lines, i, rest);
            continue;
        }
        const std::size_t open = rest.find('"');
        const std::size_t close = rest.rfind('"');
        if (open == std::string::npos || close == open)
            throw std::runtime_error(Where(path, number) + "the file name must be in double quotes");
        entry.path = rest.substr(open + 1, close - open - 1);
        if (entry.type == "24" || entry.type == "RT_MANIFEST") {
            try {
                ReadFile(entry.path);
            } catch (const std::exception& error) {
                throw std::runtime_error(Where(path, number) + "the manifest " + entry.name + ": " + error.what());
            }
            continue;
        }
        if (entry.type != "RCDATA" && entry.type != "BITMAP" && entry.type != "ICON")
            throw std::runtime_error(Where(path, number) + "resource type " + entry.type +
                                     " is not one of RCDATA, BITMAP, ICON, VERSIONINFO, 24 (RT_MANIFEST)");
        entries.push_back(entry);
    }
    return entries;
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

// Four bytes a pixel, least significant first, as the table's reader
// takes them.
void AppendPixels(std::string& data, const std::vector<std::uint32_t>& pixels)
{
    for (std::uint32_t pixel : pixels) {
        for (int shift = 0; shift < 32; shift += 8)
            data += static_cast<char>((pixel >> shift) & 0xFF);
    }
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
    // Every entry's bytes, one after another in the order of the .rc file.
    std::string data;
    std::ostringstream table;
    for (const Entry& entry : entries) {
        try {
            if (entry.name.size() >= platform::kEmbeddedNameSize) {
                throw std::runtime_error("the name is longer than " +
                                         std::to_string(platform::kEmbeddedNameSize - 1) + " characters");
            }
            const std::string bytes = ReadFile(entry.path);
            const std::size_t offset = data.size();
            std::string kind = "RcData";
            IconPicture picture;
            if (entry.type == "RCDATA") {
                data += bytes;
            } else {
                if (entry.type == "BITMAP") {
                    const platform::Pixels pixels = forms::DecodeBitmapFile(bytes);
                    picture.width = pixels.width;
                    picture.height = pixels.height;
                    picture.pixels = pixels.data;
                    kind = "Bitmap";
                } else {
                    picture = DecodeIcon(bytes);
                    kind = "Icon";
                }
                AppendPixels(data, picture.pixels);
            }
            table << "    {" << Quoted(entry.name) << ", platform::EmbeddedResource::Kind::" << kind << ", " << offset
                  << ", " << data.size() - offset << ", " << picture.width << ", " << picture.height << "},\n";
        } catch (const std::exception& error) {
            throw std::runtime_error(rcPath + ":" + std::to_string(entry.line) + ": " + entry.name + " (" +
                                     entry.path + "): " + error.what());
        }
    }
    std::ostringstream out;
    out << "// Generated by peekaboo_restable from " << rcPath << "; do not edit.\n"
        << "#include \"platform/embedded_resources.h\"\n\nnamespace {\n\n";
    WriteBytes(out, "kData", data);
    out << "\nconst platform::EmbeddedResource kTable[] = {\n" << table.str();
    if (entries.empty())
        out << "    {\"\", platform::EmbeddedResource::Kind::RcData, 0, 0, 0, 0},\n";
    out << "};\n\n"
        << "[[maybe_unused]] const bool kRegistered =\n"
        << "    (platform::RegisterEmbeddedResources(kTable, " << entries.size() << ", kData, " << data.size()
        << "), true);\n\n"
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
