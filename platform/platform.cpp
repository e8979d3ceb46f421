#include "platform/platform.h"

namespace platform {

namespace {
Platform* installed = nullptr;
}

Platform& current()
{
    return installed ? *installed : defaultPlatform();
}

void install(Platform* backend)
{
    installed = backend;
}

}  // namespace platform
