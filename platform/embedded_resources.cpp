#include "platform/embedded_resources.h"

#include <cctype>

namespace platform {

namespace {

// Resource names are compared without regard to case, as Windows does.
bool SameName(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == a.size() && !b[i];
}

const EmbeddedResource* registeredTable = nullptr;
std::size_t registeredCount = 0;
}  // namespace

void RegisterEmbeddedResources(const EmbeddedResource* table, std::size_t count)
{
    registeredTable = table;
    registeredCount = count;
}

const EmbeddedResource* FindEmbeddedResource(const std::string& name, EmbeddedResource::Kind kind)
{
    for (std::size_t i = 0; i < registeredCount; ++i) {
        if (registeredTable[i].kind == kind && SameName(name, registeredTable[i].name))
            return &registeredTable[i];
    }
    return nullptr;
}

}  // namespace platform
