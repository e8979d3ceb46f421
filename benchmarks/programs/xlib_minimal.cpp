// The baseline of the native whole-process benchmarks: about the least an
// Xlib program does to show a colour-keyed window like Peekaboo's and to
// resize it by dragging. One undecorated window of 600 x 520, centred as
// Peekaboo centres its window, with a grey body, a blue title strip and a
// square hole cut by a bounding shape. A left press anywhere holds the
// pointer (the server's own grab for a press); each move while it is held
// sets the width to the pointer's x - left + 10, as Peekaboo's right edge
// does, and draws the new frame and shape.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kHeight = 520;
constexpr int kMinimumWidth = 600;
const XRectangle kHole{232, 160, 150, 150};

struct Shown {
    Display* display = nullptr;
    ::Window id = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    std::vector<std::uint32_t> pixels;
    int left = 0;
    int width = kMinimumWidth;
};

// Draws the frame for the current width and shows it with its shape.
void Present(Shown& w)
{
    w.pixels.assign(static_cast<std::size_t>(w.width) * kHeight, 0xF3F3F3);
    for (int y = 0; y < 22; ++y)
        std::fill_n(&w.pixels[static_cast<std::size_t>(y) * w.width], w.width, 0x315FB7);
    if (w.image) {
        w.image->data = nullptr;  // the pixels are ours
        XDestroyImage(w.image);
    }
    Visual* visual = DefaultVisual(w.display, DefaultScreen(w.display));
    w.image = XCreateImage(w.display, visual, 24, ZPixmap, 0, reinterpret_cast<char*>(w.pixels.data()),
                           static_cast<unsigned>(w.width), kHeight, 32, w.width * 4);
    // Everything shows but the hole: the four rectangles around it.
    const XRectangle shown[] = {
        {0, 0, static_cast<unsigned short>(w.width), static_cast<unsigned short>(kHole.y)},
        {0, kHole.y, static_cast<unsigned short>(kHole.x), kHole.height},
        {static_cast<short>(kHole.x + kHole.width), kHole.y,
         static_cast<unsigned short>(w.width - kHole.x - kHole.width), kHole.height},
        {0, static_cast<short>(kHole.y + kHole.height), static_cast<unsigned short>(w.width),
         static_cast<unsigned short>(kHeight - kHole.y - kHole.height)},
    };
    XShapeCombineRectangles(w.display, w.id, ShapeBounding, 0, 0, const_cast<XRectangle*>(shown), 4, ShapeSet,
                            Unsorted);
    XPutImage(w.display, w.id, w.gc, w.image, 0, 0, 0, 0, static_cast<unsigned>(w.width), kHeight);
    XFlush(w.display);
}

}  // namespace

int main()
{
    Shown w;
    w.display = XOpenDisplay(nullptr);
    if (!w.display) {
        std::fprintf(stderr, "xlib_minimal: cannot open display\n");
        return 1;
    }
    const int screen = DefaultScreen(w.display);
    w.left = (DisplayWidth(w.display, screen) - 592) / 2;
    const int top = (DisplayHeight(w.display, screen) - 486) / 2;
    XSetWindowAttributes attributes{};
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask;
    attributes.background_pixmap = None;
    w.id = XCreateWindow(w.display, RootWindow(w.display, screen), w.left, top, kMinimumWidth, kHeight, 0, 24,
                         InputOutput, DefaultVisual(w.display, screen), CWEventMask | CWBackPixmap, &attributes);
    // No frame from a window manager, and the place asked for.
    const long motifHints[5] = {2, 0, 0, 0, 0};  // flags: decorations; decorations: none
    const Atom motif = XInternAtom(w.display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(w.display, w.id, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motifHints), 5);
    XSizeHints size{};
    size.flags = USPosition | PMinSize;
    size.x = w.left;
    size.y = top;
    size.min_width = kMinimumWidth;
    size.min_height = kHeight;
    XSetWMNormalHints(w.display, w.id, &size);
    const long pid = getpid();
    XChangeProperty(w.display, w.id, XInternAtom(w.display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    w.gc = XCreateGC(w.display, w.id, 0, nullptr);
    XMapWindow(w.display, w.id);
    Present(w);

    bool dragging = false;
    for (;;) {
        XEvent event;
        XNextEvent(w.display, &event);
        switch (event.type) {
        case Expose:
            if (event.xexpose.count == 0)
                XPutImage(w.display, w.id, w.gc, w.image, 0, 0, 0, 0, static_cast<unsigned>(w.width), kHeight);
            break;
        case ButtonPress:
            dragging = event.xbutton.button == Button1;
            w.left = event.xbutton.x_root - event.xbutton.x;  // wherever a window manager put it
            break;
        case ButtonRelease:
            if (event.xbutton.button == Button1)
                dragging = false;
            break;
        case MotionNotify: {
            if (!dragging)
                break;
            // The latest position only: moves queued behind this one are older news.
            while (XCheckTypedWindowEvent(w.display, w.id, MotionNotify, &event)) {
            }
            const int width = std::max(kMinimumWidth, event.xmotion.x_root - w.left + 10);
            if (width != w.width) {
                w.width = width;
                XResizeWindow(w.display, w.id, static_cast<unsigned>(width), kHeight);
                Present(w);
            }
            break;
        }
        default:
            break;
        }
    }
}
