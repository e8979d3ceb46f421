/*
 * Turns three shared libraries into tables of function pointers at run time. Each accessor runs
 * its lambda once: Open gets the library, Find fills the table's fields in turn, and a static
 * pointer keeps the table's address or null for later calls. A failure is kept too, so a library
 * is not tried again. No handle is closed, which keeps the pointers valid while the process runs.
 */
#include "platform/x11/x11_libraries.h"

#include "platform/linux/diagnostics.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace platform::x11 {
namespace {

// The library by its run-time name, the one its package installs.
void* Open(const char* soname)
{
    void* library = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (!library) {
        // Read once into a variable, because dlerror clears its message when it returns it; a null
        // must not reach %s.
        const char* reason = dlerror();
        std::fprintf(stderr, "%s: cannot load %s (%s): doing without it\n",
                     linux_desktop::ProgramName().c_str(), soname, reason ? reason : "no reason given");
    }
    return library;
}

// Function is deduced from the field passed in, so the cast follows the header's declaration; the
// compiler cannot check that the name string matches it.
template <class Function>
bool Find(void* library, const char* soname, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function) {
        std::fprintf(stderr, "%s: %s has no %s: doing without it\n", linux_desktop::ProgramName().c_str(), soname,
                     name);
    }
    return function != nullptr;
}

}  // namespace

const RandrLibrary* Randr()
{
    static const RandrLibrary* loaded = [] () -> const RandrLibrary* {
        const char* soname = "libXrandr.so.2";
        void* library = Open(soname);
        static RandrLibrary randr;
        // The chain stops at the first failure: without XRRGetMonitors, two fields are set,
        // XRRFreeMonitors is not looked up, and null keeps the partial table from callers.
        if (!library || !Find(library, soname, "XRRQueryExtension", randr.queryExtension) ||
            !Find(library, soname, "XRRQueryVersion", randr.queryVersion) ||
            !Find(library, soname, "XRRGetMonitors", randr.getMonitors) ||
            !Find(library, soname, "XRRFreeMonitors", randr.freeMonitors))
            return nullptr;
        return &randr;
    }();
    return loaded;
}

const XineramaLibrary* Xinerama()
{
    static const XineramaLibrary* loaded = [] () -> const XineramaLibrary* {
        const char* soname = "libXinerama.so.1";
        void* library = Open(soname);
        static XineramaLibrary xinerama;
        // The library test must come first: to dlsym a null handle can mean the default search
        // scope, not an error.
        if (!library || !Find(library, soname, "XineramaQueryExtension", xinerama.queryExtension) ||
            !Find(library, soname, "XineramaIsActive", xinerama.isActive) ||
            !Find(library, soname, "XineramaQueryScreens", xinerama.queryScreens))
            return nullptr;
        return &xinerama;
    }();
    return loaded;
}

const XcursorLibrary* Xcursor()
{
    static const XcursorLibrary* loaded = [] () -> const XcursorLibrary* {
        const char* soname = "libXcursor.so.1";
        void* library = Open(soname);
        // Static because its address outlives the lambda.
        static XcursorLibrary xcursor;
        if (!library || !Find(library, soname, "XcursorLibraryLoadCursor", xcursor.libraryLoadCursor))
            return nullptr;
        return &xcursor;
    }();
    return loaded;
}

}  // namespace platform::x11
