/*
 * Scans a .desktop file line by line, keeps the keys of its [Desktop Entry] group in a map, and
 * then answers lookups from that map.
 */
#include "desktop_entry.h"

#include "command.h"

#include <stdexcept>

namespace install_tests {

const std::string& DesktopEntry::value(const std::string& key) const
{
    const auto found = keys.find(key);
    if (found == keys.end()) {
        throw std::runtime_error(path + " has no " + key + " key in its [Desktop Entry] group");
    }
    return found->second;
}

DesktopEntry readDesktopEntry(const std::string& path)
{
    DesktopEntry entry;
    entry.path = path;
    bool inGroup = false;
    bool sawGroup = false;
    for (const std::string& line : linesOf(readFile(path))) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            inGroup = line == "[Desktop Entry]";
            sawGroup = sawGroup || inGroup;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (inGroup && equals != std::string::npos) {
            // Split at the first '=': Exec=a --b=c gives the key Exec and the value a --b=c.
            // Nothing is trimmed, and a repeated key keeps its last value.
            entry.keys[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    if (!sawGroup) {
        throw std::runtime_error(path + " has no [Desktop Entry] group");
    }
    return entry;
}

} // namespace install_tests
