// table_fuzz_seeds <folder>: writes the resource-table fuzzer's seeds into
// <folder>: the program's own table, as the build generated it, and that
// table with each kind of damage a robustness campaign found to crash or
// mislead the native program (an icon of impossible sizes, a layout longer
// than its bytes, a picture whose width, height and size agree with each
// other but not with the data, an unknown kind, a resource renamed).
//
// It links the generated table in place of the reader, and takes the table
// from the registration the table makes before main().
#include "platform/embedded_resources.h"
#include "tests/fuzz/table_input.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

// Made on first use: the table registers itself before main(), maybe before
// this file's own objects are made.
table_input::Table& ProgramTable()
{
    static table_input::Table table;
    return table;
}

}  // namespace

void platform::RegisterEmbeddedResources(const EmbeddedResource* table, std::size_t count, const unsigned char* data,
                                         std::size_t dataSize)
{
    ProgramTable().entries.assign(table, table + count);
    ProgramTable().data.assign(data, data + dataSize);
}

namespace {

platform::EmbeddedResource& Entry(table_input::Table& table, const std::string& name)
{
    for (platform::EmbeddedResource& entry : table.entries) {
        if (name == entry.name)
            return entry;
    }
    throw std::runtime_error("the program's table has no " + name);
}

struct Seed {
    const char* file;
    std::function<void(table_input::Table&)> damage;
};

void Picture(table_input::Table& table, const char* name, int side)
{
    platform::EmbeddedResource& entry = Entry(table, name);
    entry.width = side;
    entry.height = side;
    entry.size = static_cast<std::size_t>(4) * static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
}

const Seed kSeeds[] = {
    {"program.table", [](table_input::Table&) {}},
    {"icon-width-65536.table", [](table_input::Table& t) { Entry(t, "MAINICON").width = 65536; }},
    {"icon-width-92.table", [](table_input::Table& t) { Entry(t, "MAINICON").width = 92; }},
    {"icon-width-64.table", [](table_input::Table& t) { Entry(t, "MAINICON").width = 64; }},
    {"icon-width-minus-1.table", [](table_input::Table& t) { Entry(t, "MAINICON").width = -1; }},
    {"icon-height-most-negative.table", [](table_input::Table& t) { Entry(t, "MAINICON").height = -2147483647 - 1; }},
    {"icon-height-largest.table", [](table_input::Table& t) { Entry(t, "MAINICON").height = 2147483647; }},
    {"layout-size-one-too-many.table", [](table_input::Table& t) { ++Entry(t, "TFORM1").size; }},
    {"layout-size-ten-million.table", [](table_input::Table& t) { Entry(t, "TFORM1").size = 10000000; }},
    {"layout-size-above-4gb.table",
     [](table_input::Table& t) { Entry(t, "TFORM1").size = static_cast<std::size_t>(0x100000398ull); }},
    {"bitmap-1000-square.table", [](table_input::Table& t) { Picture(t, "ID_B1", 1000); }},
    {"bitmap-16384-square.table", [](table_input::Table& t) { Picture(t, "ID_B2", 16384); }},
    {"icon-65536-square.table", [](table_input::Table& t) { Picture(t, "MAINICON", 65536); }},
    {"layout-kind-7.table",
     [](table_input::Table& t) { Entry(t, "TFORM1").kind = static_cast<platform::EmbeddedResource::Kind>(7); }},
    {"bitmap-renamed.table", [](table_input::Table& t) { Entry(t, "ID_B1").name[0] = 'X'; }},
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: table_fuzz_seeds <folder>\n");
        return 2;
    }
    try {
        for (const Seed& seed : kSeeds) {
            table_input::Table table = ProgramTable();
            seed.damage(table);
            const std::string path = std::string(argv[1]) + "/" + seed.file;
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << table_input::Serialize(table);
            out.close();
            if (!out)
                throw std::runtime_error("cannot write " + path);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "table_fuzz_seeds: %s\n", error.what());
        return 1;
    }
    return 0;
}
