// The resources the executable carries: the form layouts, the bitmaps and
// the icon. Win32 reads the executable's resource section; the Linux builds
// a table compiled into the program.
#pragma once

#include "platform/types.h"
#include "platform/winapi.h"

#include <string>
#include <vector>

namespace platform {

class Resources {
public:
    virtual ~Resources() = default;
    // Found by name, in any case, as on Windows. Raw bytes of an RCDATA
    // resource; false when there is none.
    virtual bool rcdataResource(const std::string& name, std::string& bytes) = 0;
    virtual HBITMAP loadBitmap(const std::string& name) = 0;  // null when missing
    virtual Pixels bitmapPixels(HBITMAP bitmap) = 0;
    virtual void deleteBitmap(HBITMAP bitmap) = 0;
    // Every BITMAP resource of the executable with its bytes (a packed DIB:
    // info header, colour table, pixels), so that each can be checked before
    // loadBitmap reads it; a name that is a number is given as "#123". The
    // default is for an executable that carries none.
    struct Bitmap {
        std::string name;
        std::string bytes;
    };
    virtual std::vector<Bitmap> bitmapResources() { return {}; }
};

// The resources in use: the build's own unless a test installed others.
Resources& resources();
void installResources(Resources* table);  // null restores the default
Resources& defaultResources();

}  // namespace platform
