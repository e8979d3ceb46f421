// The resources the executable carries: the form layouts, the bitmaps and
// the icon. Win32 reads the executable's resource section; the Linux builds
// a table compiled into the program.
#pragma once

#include "platform/types.h"
#include "platform/winapi.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// A resource that is there but must not be read: its message names it and
// says, for the user, what is wrong with it.
class DamagedResource : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Resources {
public:
    virtual ~Resources() = default;
    // Found by name, in any case, as on Windows. Raw bytes of an RCDATA
    // resource; false when there is none.
    virtual bool rcdataResource(const std::string& name, std::string& bytes) = 0;
    virtual HBITMAP loadBitmap(const std::string& name) = 0;  // null when missing
    virtual Pixels bitmapPixels(HBITMAP bitmap) = 0;
    virtual void deleteBitmap(HBITMAP bitmap) = 0;

    // Throws DamagedResource for the first resource whose place in the
    // executable does not add up (its data outside the executable, a size
    // larger than what holds it), before anything reads one. The default is
    // for resources that are no executable's.
    virtual void checkResources() {}

    // A resource's name and bytes; a name that is a number is given as "#123".
    struct NamedBytes {
        std::string name;
        std::string bytes;
    };
    using Bitmap = NamedBytes;
    // Every BITMAP resource of the executable with its bytes (a packed DIB:
    // info header, colour table, pixels), so that each can be checked before
    // loadBitmap reads it; those checkResources finds damaged are left out.
    // The default is for an executable that carries none.
    virtual std::vector<Bitmap> bitmapResources() { return {}; }

    // Every icon of the executable, so that each can be checked before the
    // window system loads one: the groups (an icon's directory: its images'
    // sizes and the ids of the icon images holding them) and the images
    // (named by id, "#1"; each a DIB of twice the image's height, colours
    // then mask). Those checkResources finds damaged are left out.
    struct Icons {
        std::vector<NamedBytes> groups;
        std::vector<NamedBytes> images;
    };
    virtual Icons iconResources() { return {}; }
    // The icon group `name` was found damaged: from now on the window system
    // gives windows its own icon instead of reading that one.
    virtual void leaveOutIcon(const std::string& name) {}
};

// The resources in use: the build's own unless a test installed others.
Resources& resources();
void installResources(Resources* table);  // null restores the default
Resources& defaultResources();

}  // namespace platform
