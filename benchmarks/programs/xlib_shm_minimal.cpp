// The fair baseline of the native whole-process benchmarks: the plain Xlib
// program a developer would write to show Peekaboo's window, with what
// Peekaboo itself uses (SHAPE, MIT-SHM). One undecorated window of
// 600 x 520, centred as Peekaboo centres its window, showing Peekaboo's
// frame (scene.h) through a shared-memory image that is kept across steps
// and has room to grow, with the lime pixels cut out by a bounding shape.
// Each resize step draws the whole frame again and rebuilds the whole shape
// from its runs. A press in the title band moves the window (through the
// window manager when it offers _NET_WM_MOVERESIZE, else by moving it with
// the pointer); the last 10 columns resize it by the right edge, the last
// 10 columns and rows by the bottom-right corner (size = pointer - corner of
// the window + 10, never below 600 x 520).
//
// Built twice: xlib_shm_minimal takes the label's mask the build drew;
// xlib_shm_text (LABEL_TEXT_AT_START) draws it at start with fontconfig and
// FreeType (scene_text.h), as Peekaboo draws its label, and is otherwise
// the same program.
#include "scene.h"
#ifdef LABEL_TEXT_AT_START
#include "scene_text.h"
#endif

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

namespace {

#ifdef LABEL_TEXT_AT_START
constexpr char kName[] = "xlib_shm_text";
#else
constexpr char kName[] = "xlib_shm_minimal";
#endif

// The pictures, with the label's mask the build drew or one drawn now.
const scene::Art& LoadArt()
{
#ifdef LABEL_TEXT_AT_START
    static const scene::Art art = scene::ArtWith(scene::LabelMaskFromFont());
    return art;
#else
    return scene::EmbeddedArt();
#endif
}

[[noreturn]] void Fail(const char* message)
{
    std::fprintf(stderr, "%s: %s\n", kName, message);
    std::exit(1);
}

enum class Drag { Idle, Move, Width, Corner };

struct Shown {
    Display* display = nullptr;
    ::Window root = 0;
    ::Window id = 0;
    GC gc = nullptr;
    const scene::Art* art = nullptr;
    XShmSegmentInfo shm{};
    XImage* image = nullptr;
    bool shmBusy = false;  // the server may still be reading the image
    std::vector<scene::Rectangle> runs;
    std::vector<XRectangle> rectangles;
    int left = 0, top = 0;
    int width = scene::kMinimumWidth, height = scene::kMinimumHeight;
};

void ReleaseImage(Shown& w)
{
    XShmDetach(w.display, &w.shm);
    XSync(w.display, False);
    XDestroyImage(w.image);  // the XImage, not the segment
    shmdt(w.shm.shmaddr);
    w.image = nullptr;
    w.shmBusy = false;
}

// A shared-memory image of at least the window's size. The first is just
// that; a replacement gets room to grow, as the window is being resized.
void EnsureImage(Shown& w)
{
    if (w.image && w.width <= w.image->width && w.height <= w.image->height)
        return;
    const bool replacing = w.image != nullptr;
    if (replacing)
        ReleaseImage(w);
    const int screen = DefaultScreen(w.display);
    w.image = XShmCreateImage(w.display, DefaultVisual(w.display, screen), 24, ZPixmap, nullptr, &w.shm,
                              static_cast<unsigned>(platform::CapacityFor(w.width, replacing)),
                              static_cast<unsigned>(platform::CapacityFor(w.height, replacing)));
    if (!w.image || w.image->bits_per_pixel != 32 || w.image->red_mask != 0xFF0000 || w.image->blue_mask != 0xFF)
        Fail("the screen has no 24-bit visual with 32-bit pixels in 0xRRGGBB order");
    w.shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(w.image->bytes_per_line) * w.image->height,
                         IPC_CREAT | 0600);
    if (w.shm.shmid < 0)
        Fail("cannot make a shared-memory segment");
    w.shm.shmaddr = w.image->data = static_cast<char*>(shmat(w.shm.shmid, nullptr, 0));
    if (w.shm.shmaddr == reinterpret_cast<char*>(-1))
        Fail("cannot attach the shared-memory segment");
    w.shm.readOnly = False;
    if (!XShmAttach(w.display, &w.shm))
        Fail("the X server cannot attach the shared-memory segment");
    XSync(w.display, False);
    shmctl(w.shm.shmid, IPC_RMID, nullptr);  // gone once both sides let go
}

// Draws the whole frame at the window's size, rebuilds the whole shape from
// its runs and shows both, with the size, at once: the server is grabbed so
// that no other client sees one without the others.
void Present(Shown& w, bool resize)
{
    EnsureImage(w);
    if (w.shmBusy) {
        XSync(w.display, False);
        w.shmBusy = false;
    }
    auto* pixels = reinterpret_cast<std::uint32_t*>(w.image->data);
    const int stride = w.image->bytes_per_line / 4;
    scene::Render(*w.art, pixels, stride, w.width, w.height);
    scene::ShownRectangles(pixels, stride, w.width, w.height, w.runs);
    w.rectangles.resize(w.runs.size());
    for (std::size_t i = 0; i < w.runs.size(); ++i)
        w.rectangles[i] = {static_cast<short>(w.runs[i].x), static_cast<short>(w.runs[i].y),
                           static_cast<unsigned short>(w.runs[i].width), static_cast<unsigned short>(w.runs[i].height)};
    XGrabServer(w.display);
    if (resize)
        XResizeWindow(w.display, w.id, static_cast<unsigned>(w.width), static_cast<unsigned>(w.height));
    XShapeCombineRectangles(w.display, w.id, ShapeBounding, 0, 0, w.rectangles.data(),
                            static_cast<int>(w.rectangles.size()), ShapeSet, YXBanded);
    XShmPutImage(w.display, w.id, w.gc, w.image, 0, 0, 0, 0, static_cast<unsigned>(w.width),
                 static_cast<unsigned>(w.height), False);
    w.shmBusy = true;
    XUngrabServer(w.display);
    XFlush(w.display);
}

bool WindowManagerMoves(Shown& w)
{
    const Atom supported = XInternAtom(w.display, "_NET_SUPPORTED", False);
    const Atom moveResize = XInternAtom(w.display, "_NET_WM_MOVERESIZE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(w.display, w.root, supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        found = std::find(atoms, atoms + count, moveResize) != atoms + count;
    }
    if (data)
        XFree(data);
    return found;
}

// Hands the held press to the window manager, which moves the window until
// the button comes up.
void AskWindowManagerToMove(Shown& w, int rootX, int rootY)
{
    XUngrabPointer(w.display, CurrentTime);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w.id;
    event.xclient.message_type = XInternAtom(w.display, "_NET_WM_MOVERESIZE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = rootX;
    event.xclient.data.l[1] = rootY;
    event.xclient.data.l[2] = 8;  // _NET_WM_MOVERESIZE_MOVE
    event.xclient.data.l[3] = Button1;
    event.xclient.data.l[4] = 1;  // asked for by an application
    XSendEvent(w.display, w.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(w.display);
}

bool OnCloseButton(const Shown& w, int x, int y)
{
    const int left = w.width - 67;
    return x >= left && x < left + 46 && y < 20;
}

}  // namespace

int main()
{
    Shown w;
    try {
        w.art = &LoadArt();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", kName, e.what());
        return 1;
    }
    w.display = XOpenDisplay(nullptr);
    if (!w.display)
        Fail("cannot open the display");
    if (!XShmQueryExtension(w.display))
        Fail("the X server has no MIT-SHM");
    int shapeEvent = 0, shapeError = 0;
    if (!XShapeQueryExtension(w.display, &shapeEvent, &shapeError))
        Fail("the X server has no SHAPE");
    const int screen = DefaultScreen(w.display);
    w.root = RootWindow(w.display, screen);
    w.left = scene::CentredLeft(DisplayWidth(w.display, screen));
    w.top = scene::CentredTop(DisplayHeight(w.display, screen));
    XSetWindowAttributes attributes{};
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask;
    attributes.background_pixmap = None;
    w.id = XCreateWindow(w.display, w.root, w.left, w.top, static_cast<unsigned>(w.width),
                         static_cast<unsigned>(w.height), 0, 24, InputOutput, DefaultVisual(w.display, screen),
                         CWEventMask | CWBackPixmap, &attributes);
    // No frame from a window manager, and the place and minimum asked for.
    const long motifHints[5] = {2, 0, 0, 0, 0};  // flags: decorations; decorations: none
    const Atom motif = XInternAtom(w.display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(w.display, w.id, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motifHints), 5);
    XSizeHints size{};
    size.flags = USPosition | PMinSize;
    size.x = w.left;
    size.y = w.top;
    size.min_width = scene::kMinimumWidth;
    size.min_height = scene::kMinimumHeight;
    XSetWMNormalHints(w.display, w.id, &size);
    const long pid = getpid();
    XChangeProperty(w.display, w.id, XInternAtom(w.display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    w.gc = XCreateGC(w.display, w.id, 0, nullptr);
    XMapWindow(w.display, w.id);
    Present(w, false);

    Drag drag = Drag::Idle;
    int grabX = 0, grabY = 0;  // where the window was taken, for our own move
    for (;;) {
        XEvent event;
        XNextEvent(w.display, &event);
        switch (event.type) {
        case Expose:
            if (event.xexpose.count == 0) {
                XShmPutImage(w.display, w.id, w.gc, w.image, 0, 0, 0, 0, static_cast<unsigned>(w.width),
                             static_cast<unsigned>(w.height), False);
                w.shmBusy = true;
                XFlush(w.display);
            }
            break;
        case ButtonPress: {
            if (event.xbutton.button != Button1)
                break;
            const int x = event.xbutton.x, y = event.xbutton.y;
            // Wherever a window manager put it.
            w.left = event.xbutton.x_root - x;
            w.top = event.xbutton.y_root - y;
            const bool rightEdge = x >= w.width - scene::kGrip;
            if (rightEdge && y >= w.height - scene::kGrip) {
                drag = Drag::Corner;
            } else if (rightEdge) {
                drag = Drag::Width;
            } else if (y < scene::kTitleHeight && !OnCloseButton(w, x, y)) {
                if (WindowManagerMoves(w)) {
                    AskWindowManagerToMove(w, event.xbutton.x_root, event.xbutton.y_root);
                } else {
                    drag = Drag::Move;
                    grabX = x;
                    grabY = y;
                }
            }
            break;
        }
        case ButtonRelease:
            if (event.xbutton.button == Button1)
                drag = Drag::Idle;
            break;
        case MotionNotify: {
            if (drag == Drag::Idle)
                break;
            // The latest position only: moves queued behind this one are older news.
            while (XCheckTypedWindowEvent(w.display, w.id, MotionNotify, &event)) {
            }
            const int rootX = event.xmotion.x_root, rootY = event.xmotion.y_root;
            if (drag == Drag::Move) {
                w.left = rootX - grabX;
                w.top = rootY - grabY;
                XMoveWindow(w.display, w.id, w.left, w.top);
                XFlush(w.display);
                break;
            }
            const int width = std::max(scene::kMinimumWidth, rootX - w.left + scene::kGrip);
            const int height =
                drag == Drag::Corner ? std::max(scene::kMinimumHeight, rootY - w.top + scene::kGrip) : w.height;
            if (width != w.width || height != w.height) {
                w.width = width;
                w.height = height;
                Present(w, true);
            }
            break;
        }
        default:
            break;
        }
    }
}
