// peekaboo_formpack <in.form> <artdir> <out>
//
// The form layout in the source tree names its pictures by file so that it
// stays readable and diffable:
//     Picture.Data = file 'title-strip.bmp'
// The layout compiled into the program has to carry the pictures' bytes
// themselves, so this tool copies the layout and replaces each such line by
// the file's bytes as a hex block:
//     Picture.Data = {
//       424D...
//     }
// Every other line is copied unchanged.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

constexpr std::size_t kBytesPerHexLine = 32;  // 64 hex digits

struct FileReference {
    std::string indent;
    std::string propertyPath;
    std::string fileName;
};

bool IsPathCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.';
}

void SkipSpaces(const std::string& line, std::size_t& at)
{
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
        ++at;
    }
}

// True when the line is `<indent><Prop.Path> = file '<name>'`. A line that
// begins like one (`<Prop.Path> = file`) but is not well formed is an error,
// so that a typo cannot slip a file name into the program as a literal.
bool ParseFileReference(const std::string& line, int lineNumber, FileReference& reference)
{
    std::size_t at = 0;
    SkipSpaces(line, at);
    const std::size_t pathStart = at;
    while (at < line.size() && IsPathCharacter(line[at])) {
        ++at;
    }
    if (at == pathStart) {
        return false;
    }
    const std::size_t pathEnd = at;
    SkipSpaces(line, at);
    if (at >= line.size() || line[at] != '=') {
        return false;
    }
    ++at;
    SkipSpaces(line, at);
    const std::string keyword = "file";
    if (line.compare(at, keyword.size(), keyword) != 0) {
        return false;
    }
    const std::size_t afterKeyword = at + keyword.size();
    if (afterKeyword < line.size() && IsPathCharacter(line[afterKeyword])) {
        return false;  // an identifier that merely starts with "file"
    }
    at = afterKeyword;

    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    SkipSpaces(line, at);
    if (at >= line.size() || line[at] != '\'') {
        throw std::runtime_error(where + "expected a quoted file name after 'file'");
    }
    const std::size_t nameStart = ++at;
    const std::size_t nameEnd = line.find('\'', nameStart);
    if (nameEnd == std::string::npos) {
        throw std::runtime_error(where + "the file name has no closing quote");
    }
    if (nameEnd == nameStart) {
        throw std::runtime_error(where + "the file name is empty");
    }
    at = nameEnd + 1;
    SkipSpaces(line, at);
    if (at != line.size()) {
        throw std::runtime_error(where + "unexpected text after the file name");
    }

    reference.indent = line.substr(0, pathStart);
    reference.propertyPath = line.substr(pathStart, pathEnd - pathStart);
    reference.fileName = line.substr(nameStart, nameEnd - nameStart);
    return true;
}

std::string ReadWholeFile(const std::string& path, const std::string& what)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        throw std::runtime_error(what + " '" + path + "' does not exist");
    }
    if (std::filesystem::is_directory(path, error)) {
        throw std::runtime_error(what + " '" + path + "' is a folder, not a file");
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot open " + what + " '" + path + "'");
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    if (file.bad()) {
        throw std::runtime_error("cannot read " + what + " '" + path + "'");
    }
    return contents.str();
}

std::string HexBlock(const std::string& bytes, const std::string& indent, const std::string& lineEnd)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string block;
    for (std::size_t start = 0; start < bytes.size(); start += kBytesPerHexLine) {
        block += indent;
        const std::size_t end = std::min(bytes.size(), start + kBytesPerHexLine);
        for (std::size_t i = start; i < end; ++i) {
            const unsigned char byte = static_cast<unsigned char>(bytes[i]);
            block.push_back(kDigits[byte >> 4]);
            block.push_back(kDigits[byte & 0x0F]);
        }
        block += lineEnd;
    }
    return block;
}

std::string PackForm(const std::string& form, const std::string& artDir)
{
    std::string packed;
    std::size_t lineStart = 0;
    int lineNumber = 0;
    while (lineStart < form.size()) {
        ++lineNumber;
        std::size_t newline = form.find('\n', lineStart);
        const bool hasNewline = newline != std::string::npos;
        if (!hasNewline) {
            newline = form.size();
        }
        std::string line = form.substr(lineStart, newline - lineStart);
        lineStart = newline + 1;

        // Keep the layout's own line ends, whether LF or CRLF.
        std::string lineEnd = hasNewline ? "\n" : "";
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            lineEnd = "\r" + lineEnd;
        }

        FileReference reference;
        if (!ParseFileReference(line, lineNumber, reference)) {
            packed += line + lineEnd;
            continue;
        }
        const std::string picturePath = artDir + "/" + reference.fileName;
        std::string bytes;
        try {
            bytes = ReadWholeFile(picturePath, "picture file");
        } catch (const std::exception& error) {
            throw std::runtime_error("line " + std::to_string(lineNumber) + ": " + error.what());
        }
        if (bytes.empty()) {
            throw std::runtime_error("line " + std::to_string(lineNumber) + ": picture file '" + picturePath +
                                     "' is empty");
        }
        const std::string blockEnd = lineEnd.empty() ? "\n" : lineEnd;
        packed += reference.indent + reference.propertyPath + " = {" + blockEnd;
        packed += HexBlock(bytes, reference.indent + "  ", blockEnd);
        packed += reference.indent + "}" + lineEnd;
    }
    return packed;
}

void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        throw std::runtime_error("cannot create '" + path + "'");
    }
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        std::remove(path.c_str());
        throw std::runtime_error("cannot write '" + path + "'");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: peekaboo_formpack <in.form> <art folder> <out>\n";
        return 2;
    }
    const std::string inputPath = argv[1];
    try {
        const std::string form = ReadWholeFile(inputPath, "form layout");
        // Everything is packed in memory first, so a failure never leaves a
        // half-written output behind for the build to mistake as current.
        const std::string packed = PackForm(form, argv[2]);
        WriteWholeFile(argv[3], packed);
    } catch (const std::exception& error) {
        std::cerr << "peekaboo_formpack: " << inputPath << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}
