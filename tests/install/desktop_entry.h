// The [Desktop Entry] group of a .desktop file, as the tests read its keys.
#pragma once

#include <map>
#include <string>

namespace install_tests {

struct DesktopEntry {
    std::string path;
    std::map<std::string, std::string> keys;
    // The key's value; throws naming the file when it has no such key.
    const std::string& value(const std::string& key) const;
};

// Throws naming the file when it cannot be read or has no [Desktop Entry].
DesktopEntry readDesktopEntry(const std::string& path);

} // namespace install_tests
