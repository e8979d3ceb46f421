#include "platform/embedded_resources.h"

#include <cctype>
#include <stdexcept>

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

void CheckEmbeddedPictures()
{
    for (std::size_t i = 0; i < registeredCount; ++i) {
        const EmbeddedResource& r = registeredTable[i];
        if (r.kind == EmbeddedResource::Kind::RcData)
            continue;
        const bool whole = r.width > 0 && r.height > 0 && r.pixels &&
                           static_cast<unsigned long long>(r.width) * static_cast<unsigned long long>(r.height) == r.size;
        if (!whole) {
            throw std::runtime_error(std::string("the picture resource ") + r.name + " is damaged: it claims " +
                                     std::to_string(r.width) + " x " + std::to_string(r.height) + " pixels and holds " +
                                     std::to_string(r.size));
        }
    }
}

}  // namespace platform
