// The native program's resource table on any bytes (tests/fuzz/table_input.h
// says how they make a table): whatever its entries say, checking it reads
// nothing outside its data, and everything the backends read from it (the
// layout's bytes, the bitmaps through their handles, the taskbar icon)
// comes from entries the check found sound, whole. The data is a buffer of
// exactly its size, so a read past it stops the run.
#include "platform/embedded_resources.h"
#include "platform/linux/embedded_table.h"
#include "platform/resources.h"
#include "tests/fuzz/table_input.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

void ExpectWhole(const platform::Pixels& pixels, const std::string& name)
{
    if (pixels.width < 1 || pixels.height < 1 ||
        pixels.data.size() != static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height))
        Fail("the picture " + name + " is not whole");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const table_input::Table table = table_input::Parse(bytes, size);
    // A copy of exactly its size, on the heap, where a read past it is seen.
    unsigned char* data = new unsigned char[table.data.size() + (table.data.empty() ? 1 : 0)];
    std::copy(table.data.begin(), table.data.end(), data);
    platform::RegisterEmbeddedResources(table.entries.data(), table.entries.size(), data, table.data.size());

    platform::EmbeddedTable resources;
    bool damaged = false;
    try {
        resources.checkResources();
    } catch (const platform::DamagedResource& error) {
        damaged = true;
        if (std::string(error.what()).find(" is damaged: ") == std::string::npos)
            Fail(std::string("a damaged table's message says nothing of what: ") + error.what());
    }
    for (const platform::EmbeddedResource& entry : table.entries) {
        std::string name(entry.name, platform::kEmbeddedNameSize);
        name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
        std::string layout;
        if (resources.rcdataResource(name, layout) && layout.size() > table.data.size())
            Fail("the layout " + name + " holds more bytes than the table's data");
        platform::Pixels icon;
        if (platform::EmbeddedPicture(name, platform::EmbeddedResource::Kind::Icon, icon))
            ExpectWhole(icon, name);
        if (const HBITMAP bitmap = resources.loadBitmap(name)) {
            ExpectWhole(resources.bitmapPixels(bitmap), name);
            resources.deleteBitmap(bitmap);
        }
    }
    if (!damaged) {
        // A sound table finds every entry under its first name of its kind.
        for (const platform::EmbeddedResource& entry : table.entries) {
            std::string layout;
            if (entry.kind == platform::EmbeddedResource::Kind::RcData && !resources.rcdataResource(entry.name, layout))
                Fail(std::string("the sound entry ") + entry.name + " is not found");
        }
    }
    platform::RegisterEmbeddedResources(nullptr, 0, nullptr, 0);
    delete[] data;
    return 0;
}
