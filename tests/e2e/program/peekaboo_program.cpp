/*
 * Finds the cross-built Windows executables and the drawn artwork through two folders compiled in
 * as macros, and turns a missing one into a std::runtime_error that says what to build.
 * loadArtImage goes through loadArt, so it fails in the same way. realWindowOf reads no files: it
 * returns a test that a window search can apply to each window.
 */
#include "program/peekaboo_program.h"

#include "forms/bitmap_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef PEEKABOO_WINDOWS_PROGRAMS
#error "PEEKABOO_WINDOWS_PROGRAMS must name the folder holding the cross-built executables"
#endif
#ifndef PEEKABOO_ART_DIR
#error "PEEKABOO_ART_DIR must name the folder holding the drawn artwork"
#endif

namespace peekaboo_e2e {

std::string windowsProgram(const std::string& exeFileName)
{
    // Checked from the outside in, setting, folder, then file, so the message names the first
    // thing that is wrong.
    const std::string folder = PEEKABOO_WINDOWS_PROGRAMS;
    if (folder.empty()) {
        throw std::runtime_error("no folder of Windows programs was configured: build with "
                                 "PEEKABOO_BUILD_WINDOWS=ON so that the cross-built executables exist");
    }
    if (!std::filesystem::is_directory(folder)) {
        throw std::runtime_error("the folder of Windows programs '" + folder +
                                 "' does not exist: build the peekaboo_windows target first");
    }
    const std::string path = (std::filesystem::path(folder) / exeFileName).string();
    if (!std::filesystem::is_regular_file(path)) {
        throw std::runtime_error("the Windows program '" + path + "' is missing: build the peekaboo_windows target first");
    }
    return path;
}

platform::Pixels loadArt(const std::string& fileName)
{
    const std::string path = (std::filesystem::path(PEEKABOO_ART_DIR) / fileName).string();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("the artwork file '" + path + "' is missing: build the peekaboo_art target first");
    std::stringstream bytes;
    bytes << in.rdbuf();
    try {
        // The decoder gets bytes alone, so the path is added to its message below.
        return forms::DecodeBitmapFile(bytes.str());
    } catch (const std::exception& error) {
        throw std::runtime_error("cannot decode the artwork file '" + path + "': " + error.what());
    }
}

e2e::Image loadArtImage(const std::string& fileName)
{
    const platform::Pixels pixels = loadArt(fileName);
    e2e::Image image(pixels.width, pixels.height);
    // Copied whole, so both types must keep their pixels in the same order and format.
    image.pixels = pixels.data;
    return image;
}

e2e::WindowPredicate realWindowOf(int pid)
{
    // The pid is captured by value, so the predicate may outlive this call.
    return [pid](const e2e::TopLevelWindow& window) {
        return window.pid && *window.pid == pid && window.bounds.width > 1 && window.bounds.height > 1;
    };
}

}  // namespace peekaboo_e2e
