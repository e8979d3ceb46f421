// The pointer's look over a window: the cursor theme's cursor, or the core
// cursor font's when the theme has none.
#include "platform/x11/x11_backend.h"

#include "platform/x11/x11_libraries.h"

#include <X11/cursorfont.h>

#include <stdexcept>

namespace platform::x11 {

namespace {

struct CursorNames {
    const char* theme;
    unsigned coreGlyph;
};

CursorNames NamesOf(CursorShape shape)
{
    switch (shape) {
    case CursorShape::Arrow: return {"default", XC_left_ptr};
    case CursorShape::SizeNESW: return {"nesw-resize", XC_bottom_left_corner};
    case CursorShape::SizeNWSE: return {"nwse-resize", XC_bottom_right_corner};
    case CursorShape::SizeNS: return {"ns-resize", XC_sb_v_double_arrow};
    case CursorShape::SizeWE: return {"ew-resize", XC_sb_h_double_arrow};
    }
    throw std::invalid_argument("unknown cursor shape " + std::to_string(static_cast<int>(shape)));
}

}  // namespace

void X11Platform::setCursorShape(HWND window, CursorShape shape)
{
    X11Window& w = windowOf(window, "setCursorShape");
    if (w.cursor == shape && w.cursorDefined)
        return;
    w.cursor = shape;
    w.cursorDefined = true;
    const ::Cursor cursor = cursorFor(shape);
    XDefineCursor(display_, w.xid, cursor);
    if (capture_ == window && explicitGrab_) {
        XChangeActivePointerGrab(display_, kCaptureEvents, cursor, CurrentTime);
    }
    XFlush(display_);
}

::Cursor X11Platform::cursorFor(CursorShape shape)
{
    auto found = cursors_.find(shape);
    if (found != cursors_.end())
        return found->second;
    const CursorNames names = NamesOf(shape);
    // The theme's library loads with the first cursor asked for, when the
    // pointer first comes over a window, not at start.
    const XcursorLibrary* xcursor = Xcursor();
    ::Cursor cursor = xcursor ? xcursor->libraryLoadCursor(display_, names.theme) : None;
    cursorFromTheme_[shape] = cursor != None;
    if (cursor == None)
        cursor = XCreateFontCursor(display_, names.coreGlyph);
    cursors_[shape] = cursor;
    return cursor;
}

bool X11Platform::cursorFromTheme(CursorShape shape)
{
    cursorFor(shape);
    return cursorFromTheme_[shape];
}

}  // namespace platform::x11
