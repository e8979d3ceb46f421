// Presenting frames: the image in the server's pixel format (in MIT-SHM
// shared memory when the server can attach it), drawn together with the
// shape where it changed, and repainted from when the client leaves an
// exposure to the window system.
#include "platform/x11/x11_backend.h"

#include <X11/extensions/shape.h>

#include <malloc.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace platform::x11 {

void X11Platform::present(HWND window, const Pixels& frame, const std::vector<Rect>& changed)
{
    X11Window& w = windowOf(window, "present");
    RequireNonNegativeSize(frame.width, frame.height, "present");
    if (!frame.wellFormed()) {
        throw std::invalid_argument("present: a malformed " + std::to_string(frame.width) + "x" +
                                    std::to_string(frame.height) + " frame");
    }
    // A frame too big for the image gets a new one, drawn whole. One that
    // replaces another keeps room to grow into, so that the next steps of a
    // resize copy, put and reshape only what changed; once the drag is over
    // there is no more to come.
    const bool fits = w.image && frame.width <= w.image->width && frame.height <= w.image->height;
    const bool whole = !w.presented || !fits;
    if (!fits) {
        const bool roomToGrow = w.image != nullptr && !shrinkDue_;
        makeImage(w, CapacityFor(frame.width, roomToGrow), CapacityFor(frame.height, roomToGrow));
    }
    w.presented = true;
    w.frameWidth = frame.width;
    w.frameHeight = frame.height;

    std::vector<Rect> areas;
    if (whole) {
        areas.push_back({0, 0, frame.width, frame.height});
    } else {
        for (const Rect& rect : changed) {
            const Rect area = ClipToFrame(rect, frame.width, frame.height);
            if (area.width > 0 && area.height > 0)
                areas.push_back(area);
        }
    }
    if (w.shmBusy) {
        XSync(display_, False);  // the server may still be reading the image
        w.shmBusy = false;
    }
    for (const Rect& area : areas) {
        copyPixels(w, frame, area);
        updateShownMask(w, frame, area, whole);
        w.pendingAreas.push_back(area);
    }
    if (whole)
        w.pendingWholeShape = true;
    drawPending(w);
}

void X11Platform::releaseImage(X11Window& w)
{
    if (!w.image)
        return;
    releaseImage(w.image, w.shm, w.usesShm);
    w.image = nullptr;
    w.usesShm = false;
    w.shmBusy = false;
}

void X11Platform::releaseImage(XImage* image, XShmSegmentInfo& shm, bool usesShm)
{
    if (usesShm) {
        XShmDetach(display_, &shm);
        XSync(display_, False);
        XDestroyImage(image);  // frees the XImage, not the segment
        shmdt(shm.shmaddr);
    } else {
        XDestroyImage(image);  // and its data
    }
}

void X11Platform::fitImagesToFrames()
{
    if (!shrinkDue_)
        return;
    shrinkDue_ = false;
    for (auto& [handle, w] : windows_)
        fitImageToFrame(*w);
    // What the drag grew and has now let go (here, and the framework's
    // frame at the release) stays amid the heap until it is trimmed.
    malloc_trim(0);
}

// A new image just the frame's size, holding the pixels the old one held:
// nothing is drawn, as the window shows them already.
bool X11Platform::fitImageToFrame(X11Window& w)
{
    if (!w.image || (w.image->width == w.frameWidth && w.image->height == w.frameHeight))
        return false;
    if (w.shmBusy)
        XSync(display_, False);  // the server may still be reading the image
    XImage* old = w.image;
    XShmSegmentInfo oldShm = w.shm;
    const bool oldUsesShm = w.usesShm;
    shape::ShownMask mask = std::move(w.opaque);
    w.image = nullptr;
    w.usesShm = false;
    w.shmBusy = false;
    try {
        makeImage(w, w.frameWidth, w.frameHeight);
    } catch (...) {
        // Out of memory for the smaller one: the big one goes on serving.
        w.image = old;
        w.shm = oldShm;
        w.usesShm = oldUsesShm;
        w.opaque = std::move(mask);
        throw;
    }
    if (w.image) {
        const std::size_t rowBytes =
            static_cast<std::size_t>(std::min(old->bytes_per_line, w.image->bytes_per_line));
        for (int y = 0; y < w.frameHeight; ++y)
            std::memcpy(w.image->data + static_cast<std::size_t>(y) * w.image->bytes_per_line,
                        old->data + static_cast<std::size_t>(y) * old->bytes_per_line, rowBytes);
    }
    releaseImage(old, oldShm, oldUsesShm);
    mask.keepWithin(w.frameWidth, w.frameHeight);
    w.opaque = std::move(mask);
    return true;
}

void X11Platform::makeImage(X11Window& w, int width, int height)
{
    releaseImage(w);
    w.opaque.reset(width, height);
    if (width == 0 || height == 0)
        return;
    if (shmAvailable_ && makeSharedImage(w, width, height))
        return;
    w.image = XCreateImage(display_, w.visual, static_cast<unsigned>(w.depth), ZPixmap, 0, nullptr,
                           static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!w.image)
        throw std::runtime_error("cannot make a " + std::to_string(width) + "x" + std::to_string(height) + " image");
    w.image->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(w.image->bytes_per_line), height));
    if (!w.image->data) {
        XDestroyImage(w.image);
        w.image = nullptr;
        throw std::runtime_error("out of memory for a " + std::to_string(width) + "x" + std::to_string(height) +
                                 " frame");
    }
}

bool X11Platform::makeSharedImage(X11Window& w, int width, int height)
{
    w.shm = XShmSegmentInfo{};
    XImage* image = XShmCreateImage(display_, w.visual, static_cast<unsigned>(w.depth), ZPixmap, nullptr, &w.shm,
                                    static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image)
        return false;
    const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height);
    Segment segment = takePreparedSegment(bytes);
    if (segment.id < 0)
        segment = MakeSegment(bytes);
    w.shm.shmid = segment.id;
    if (w.shm.shmid < 0) {
        XDestroyImage(image);
        return false;
    }
    w.shm.shmaddr = image->data = segment.address;
    w.shm.readOnly = False;
    const bool mapped = segment.address != nullptr;
    // A server on another machine cannot attach: plain puts then.
    const int error = mapped ? Trapped(display_, [&] { XShmAttach(display_, &w.shm); }) : BadAccess;
    if (error) {
        if (mapped)
            shmdt(w.shm.shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
        shmAvailable_ = false;
        return false;
    }
    w.image = image;
    w.usesShm = true;
    return true;
}

// A segment of `bytes` attached here, its pages made in one call rather
// than one fault at a time as the first frame is copied in (each fault
// costs microseconds); no address when it could not be attached. It is
// marked for removal at once, so that it goes with the last process to
// let it go however this one ends; Linux lets the server attach it still.
X11Platform::Segment X11Platform::MakeSegment(std::size_t bytes)
{
    Segment segment;
    segment.bytes = bytes;
    segment.id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment.id < 0)
        return segment;
    void* address = shmat(segment.id, nullptr, 0);
    shmctl(segment.id, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1))
        return segment;
    segment.address = static_cast<char*>(address);
    madvise(segment.address, bytes, MADV_POPULATE_WRITE);
    return segment;
}

void X11Platform::ReleaseSegment(const Segment& segment)
{
    if (segment.address)
        shmdt(segment.address);
}

void X11Platform::prepareSegment(std::size_t bytes)
{
    if (preparedSegment_.valid())
        return;  // one at a time: the first window's
    try {
        preparedSegment_ = std::async(std::launch::async, [bytes] { return MakeSegment(bytes); });
    } catch (const std::system_error&) {
        // No thread to be had: the image makes its segment itself.
    }
}

// The prepared segment when it has the size asked for; else none, and the
// prepared one goes.
X11Platform::Segment X11Platform::takePreparedSegment(std::size_t bytes)
{
    if (!preparedSegment_.valid())
        return {};
    const Segment segment = preparedSegment_.get();
    if (segment.bytes == bytes)
        return segment;
    ReleaseSegment(segment);
    return {};
}

void X11Platform::copyPixels(X11Window& w, const Pixels& frame, const Rect& area)
{
    XImage* image = w.image;
    if (!image)
        return;
    if (w.translucent) {
        // The 32-bit visual's pixels are ARGB, premultiplied: the key is
        // all zero, every other pixel opaque.
        const std::uint32_t key = w.colorKey;
        const bool native = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
        for (int y = area.top; y < area.bottom(); ++y) {
            const std::uint32_t* source = frame.row(y);
            auto* row = reinterpret_cast<std::uint32_t*>(image->data + static_cast<std::size_t>(y) * image->bytes_per_line);
            for (int x = area.left; x < area.right(); ++x) {
                const std::uint32_t argb = source[x] == key ? 0u : source[x] | 0xFF000000u;
                if (native)
                    row[x] = argb;
                else
                    XPutPixel(image, x, y, argb);
            }
        }
        return;
    }
    const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 &&
                        image->green_mask == 0x00FF00 && image->blue_mask == 0x0000FF &&
                        image->byte_order == LSBFirst;
    for (int y = area.top; y < area.bottom(); ++y) {
        const std::uint32_t* source = frame.row(y);
        if (direct) {
            auto* row = reinterpret_cast<std::uint32_t*>(image->data + static_cast<std::size_t>(y) * image->bytes_per_line);
            std::memcpy(row + area.left, source + area.left, static_cast<std::size_t>(area.width) * 4);
            continue;
        }
        for (int x = area.left; x < area.right(); ++x)
            XPutPixel(image, x, y, serverPixel(image, source[x]));
    }
}

unsigned long X11Platform::Scaled(std::uint32_t channel, unsigned long mask)
{
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    int bits = 0;
    while ((mask >> (shift + bits)) & 1)
        ++bits;
    const unsigned long value = bits >= 8 ? channel << (bits - 8) : channel >> (8 - bits);
    return (value << shift) & mask;
}

unsigned long X11Platform::serverPixel(const XImage* image, std::uint32_t rgb)
{
    return Scaled((rgb >> 16) & 0xFF, image->red_mask) | Scaled((rgb >> 8) & 0xFF, image->green_mask) |
           Scaled(rgb & 0xFF, image->blue_mask);
}

// Draws what was presented and not drawn yet: the new bounds, the shape,
// then the pixels, with the server grabbed when more than the pixels change
// so that no other client sees one without the others.
void X11Platform::drawPending(X11Window& w)
{
    const bool shapeChanges = w.pendingWholeShape || !w.pendingShapeBands.empty();
    const bool grab = shapeChanges || (w.boundsUnsent && !w.pendingAreas.empty());
    if (grab)
        XGrabServer(display_);
    sendBounds(w);
    // Under a compositor the alpha hides the key, and the runs only keep
    // clicks from it; the first frame makes the whole window show.
    const int kind = w.translucent ? ShapeInput : ShapeBounding;
    if (w.pendingWholeShape) {
        if (w.translucent)
            XShapeCombineMask(display_, w.xid, ShapeBounding, 0, 0, None, ShapeSet);
        std::vector<XRectangle> rectangles = shapeRectangles(w, {0, 0, w.frameWidth, w.frameHeight});
        XShapeCombineRectangles(display_, w.xid, kind, 0, 0, rectangles.data(), static_cast<int>(rectangles.size()),
                                ShapeSet, Unsorted);
    } else if (!w.pendingShapeBands.empty()) {
        // Every changed band out, then what shows of them in, as the mask
        // holds them now: two requests however many bands.
        std::vector<XRectangle> bands;
        std::vector<XRectangle> shown;
        for (const Rect& band : w.pendingShapeBands) {
            bands.push_back({static_cast<short>(band.left), static_cast<short>(band.top),
                             static_cast<unsigned short>(band.width), static_cast<unsigned short>(band.height)});
            const std::vector<XRectangle> rectangles = shapeRectangles(w, band);
            shown.insert(shown.end(), rectangles.begin(), rectangles.end());
        }
        XShapeCombineRectangles(display_, w.xid, kind, 0, 0, bands.data(), static_cast<int>(bands.size()),
                                ShapeSubtract, Unsorted);
        if (!shown.empty()) {
            XShapeCombineRectangles(display_, w.xid, kind, 0, 0, shown.data(), static_cast<int>(shown.size()),
                                    ShapeUnion, Unsorted);
        }
    }
    for (const Rect& area : w.pendingAreas)
        putImage(w, area);
    if (grab)
        XUngrabServer(display_);
    XFlush(display_);
    w.pendingAreas.clear();
    w.pendingShapeBands.clear();
    w.pendingWholeShape = false;
}

void X11Platform::putImage(X11Window& w, const Rect& area)
{
    if (!w.image || area.width <= 0 || area.height <= 0)
        return;
    if (w.usesShm) {
        XShmPutImage(display_, w.xid, w.gc, w.image, area.left, area.top, area.left, area.top,
                     static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), False);
        w.shmBusy = true;
    } else {
        XPutImage(display_, w.xid, w.gc, w.image, area.left, area.top, area.left, area.top,
                  static_cast<unsigned>(area.width), static_cast<unsigned>(area.height));
    }
}

void X11Platform::showLastFrame(HWND window)
{
    auto found = windows_.find(window);
    if (found != windows_.end() && found->second->xid)
        repaintFromImage(*found->second);
}

// What was exposed, from the stored frame.
void X11Platform::repaintFromImage(X11Window& w)
{
    if (w.image && w.presented) {
        const Rect area = ClipToFrame(w.invalid, w.frameWidth, w.frameHeight);
        putImage(w, area);
        XFlush(display_);
    }
    w.invalid = {};
}

}  // namespace platform::x11
