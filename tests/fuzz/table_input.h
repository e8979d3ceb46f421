// The bytes the resource-table fuzzer reads, and the seed tool writes: a
// table of the native program's resources and its data, as
// platform/embedded_resources.h has them.
//
//   1 byte          how many entries follow (at most kMostEntries are read)
//   64 bytes each   name (32, null-padded), kind (4), 4 unused, offset (8),
//                   size (8), width (4), height (4); little-endian
//   the rest        the table's data
#pragma once

#include "platform/embedded_resources.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace table_input {

constexpr std::size_t kEntryBytes = 64;
constexpr std::size_t kMostEntries = 8;

inline std::uint64_t Read(const std::uint8_t* at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

inline void Write(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

struct Table {
    std::vector<platform::EmbeddedResource> entries;
    std::vector<unsigned char> data;
};

// Whatever the bytes: entries that are cut short are left off.
inline Table Parse(const std::uint8_t* bytes, std::size_t size)
{
    Table table;
    if (size == 0)
        return table;
    std::size_t count = bytes[0] < kMostEntries ? bytes[0] : kMostEntries;
    std::size_t at = 1;
    for (; count > 0 && size - at >= kEntryBytes; --count, at += kEntryBytes) {
        platform::EmbeddedResource entry{};
        std::memcpy(entry.name, bytes + at, platform::kEmbeddedNameSize);
        entry.kind = static_cast<platform::EmbeddedResource::Kind>(Read(bytes + at + 32, 4));
        entry.offset = static_cast<std::size_t>(Read(bytes + at + 40, 8));
        entry.size = static_cast<std::size_t>(Read(bytes + at + 48, 8));
        entry.width = static_cast<int>(static_cast<std::uint32_t>(Read(bytes + at + 56, 4)));
        entry.height = static_cast<int>(static_cast<std::uint32_t>(Read(bytes + at + 60, 4)));
        table.entries.push_back(entry);
    }
    table.data.assign(bytes + at, bytes + size);
    return table;
}

inline std::string Serialize(const Table& table)
{
    std::string out(1, static_cast<char>(table.entries.size()));
    for (const platform::EmbeddedResource& entry : table.entries) {
        out.append(entry.name, platform::kEmbeddedNameSize);
        Write(out, static_cast<std::uint32_t>(entry.kind), 4);
        Write(out, 0, 4);
        Write(out, entry.offset, 8);
        Write(out, entry.size, 8);
        Write(out, static_cast<std::uint32_t>(entry.width), 4);
        Write(out, static_cast<std::uint32_t>(entry.height), 4);
    }
    out.append(table.data.begin(), table.data.end());
    return out;
}

}  // namespace table_input
