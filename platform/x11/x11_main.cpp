// The native program's entry point: connect to the X display, then run the
// program's WinMain as Windows would.
#include "platform/text/freetype_text.h"
#include "platform/x11/x11_platform.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    const char* slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
    const std::string program = slash ? slash + 1 : argc > 0 ? argv[0] : "peekaboo";
    // The layout's labels need fonts soon after the connection is made;
    // fontconfig loads its configuration meanwhile.
    platform::text::StartLoadingFonts();
    std::string error;
    if (!platform::x11::Connect(error)) {
        // There is no display to show a message box on.
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        return 1;
    }
    return WinMain(nullptr, nullptr, const_cast<char*>(""), SW_SHOWNORMAL);
}
