// The floor of a resize step on X: the least a 1-pixel step of the right
// edge must do. Going from 600 to 601 pixels wide (and back) changes only
// the pixels that differ between the two frames (the new column and what
// moves with the edge: the right end cap, the close button, the strip
// between, the right border); the floor writes exactly those pixels into a
// shared-memory image kept across steps, puts those rectangles, resizes the
// window and updates its shape in those rectangles only, then waits for the
// server. The frames are the program's look (tests/e2e/program).
#pragma once

#include "program/window_look.h"
#include "rectangles.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

inline long long PixelsIn(const std::vector<XRectangle>& rectangles)
{
    long long pixels = 0;
    for (const XRectangle& r : rectangles)
        pixels += static_cast<long long>(r.width) * r.height;
    return pixels;
}

// The shown (not lime) runs of `frame` inside `area`, as rectangles.
inline std::vector<XRectangle> ShownRectangles(const e2e::Image& frame, const XRectangle& area)
{
    std::vector<XRectangle> shown = RectanglesOf(area.width, area.height, [&](int x, int y) {
        return frame.at(area.x + x, area.y + y) != peekaboo_e2e::kLime;
    });
    for (XRectangle& r : shown) {
        r.x = static_cast<short>(r.x + area.x);
        r.y = static_cast<short>(r.y + area.y);
    }
    return shown;
}

class StepFloor {
public:
    static constexpr int kWidth = peekaboo_e2e::kMinimumWidth;
    static constexpr int kHeight = peekaboo_e2e::kMinimumHeight;

    explicit StepFloor(const std::string& displayName)
    {
        display_ = XOpenDisplay(displayName.c_str());
        if (!display_)
            throw std::runtime_error("the step floor cannot open display " + displayName);
        if (!XShmQueryExtension(display_))
            throw std::runtime_error("the X server has no MIT-SHM");
        const int screen = DefaultScreen(display_);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixmap = None;
        window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, kWidth, kHeight, 0, 24, InputOutput,
                                DefaultVisual(display_, screen), CWOverrideRedirect | CWBackPixmap, &attributes);
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        // Room for the wider frame, as a program keeps room to grow.
        image_ = XShmCreateImage(display_, DefaultVisual(display_, screen), 24, ZPixmap, nullptr, &shm_, kWidth + 1,
                                 kHeight);
        shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * kHeight, IPC_CREAT | 0600);
        if (shm_.shmid < 0)
            throw std::runtime_error("shmget failed for the step floor's image");
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        XShmAttach(display_, &shm_);
        XSync(display_, False);
        shmctl(shm_.shmid, IPC_RMID, nullptr);  // gone once both sides let go

        frames_[0] = peekaboo_e2e::expectedWindowLook(kWidth, kHeight, peekaboo_e2e::kLime);
        frames_[1] = peekaboo_e2e::expectedWindowLook(kWidth + 1, kHeight, peekaboo_e2e::kLime);
        for (int to = 0; to < 2; ++to) {
            const e2e::Image& before = frames_[1 - to];
            const e2e::Image& after = frames_[to];
            changed_[to] = RectanglesOf(after.width, after.height, [&](int x, int y) {
                return x >= before.width || before.at(x, y) != after.at(x, y);
            });
            shown_[to].clear();
            for (const XRectangle& area : changed_[to]) {
                const std::vector<XRectangle> runs = ShownRectangles(after, area);
                shown_[to].insert(shown_[to].end(), runs.begin(), runs.end());
            }
        }
        wholeShape_ = ShownRectangles(frames_[0], {0, 0, kWidth, kHeight});

        // The window as it starts: the narrow frame, whole, with its shape.
        Write(frames_[0], {{0, 0, kWidth, kHeight}});
        XShapeCombineRectangles(display_, window_, ShapeBounding, 0, 0, wholeShape_.data(),
                                static_cast<int>(wholeShape_.size()), ShapeSet, Unsorted);
        XMapWindow(display_, window_);
        XShmPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, kWidth, kHeight, False);
        XSync(display_, False);
    }

    ~StepFloor()
    {
        XShmDetach(display_, &shm_);
        XSync(display_, False);
        shmdt(shm_.shmaddr);
        image_->data = nullptr;
        XDestroyImage(image_);
        XFreeGC(display_, gc_);
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    StepFloor(const StepFloor&) = delete;
    StepFloor& operator=(const StepFloor&) = delete;

    // One step, wider and narrower in turn.
    void Step()
    {
        wide_ = !wide_;
        const int to = wide_ ? 1 : 0;
        XResizeWindow(display_, window_, static_cast<unsigned>(frames_[to].width), kHeight);
        Write(frames_[to], changed_[to]);
        for (const XRectangle& r : changed_[to])
            XShmPutImage(display_, window_, gc_, image_, r.x, r.y, r.x, r.y, r.width, r.height, False);
        XShapeCombineRectangles(display_, window_, ShapeBounding, 0, 0, changed_[to].data(),
                                static_cast<int>(changed_[to].size()), ShapeSubtract, Unsorted);
        XShapeCombineRectangles(display_, window_, ShapeBounding, 0, 0, shown_[to].data(),
                                static_cast<int>(shown_[to].size()), ShapeUnion, Unsorted);
        XSync(display_, False);
    }

    // The other floors, each ending with a round trip.
    void RoundTrip() { XSync(display_, False); }
    void PutWholeFrame()
    {
        XShmPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, kWidth, kHeight, False);
        XSync(display_, False);
    }
    void SetWholeShape()
    {
        XShapeCombineRectangles(display_, window_, ShapeBounding, 0, 0, wholeShape_.data(),
                                static_cast<int>(wholeShape_.size()), ShapeSet, Unsorted);
        XSync(display_, False);
    }

    // What a step changes, for the log.
    std::string Describe() const
    {
        return std::to_string(changed_[1].size()) + " rectangles, " + std::to_string(PixelsIn(changed_[1])) +
               " pixels (600 -> 601; " + std::to_string(changed_[0].size()) + " and " +
               std::to_string(PixelsIn(changed_[0])) + " back), shape: " + std::to_string(shown_[1].size()) +
               " rectangles; the whole shape has " + std::to_string(wholeShape_.size());
    }

private:
    void Write(const e2e::Image& frame, const std::vector<XRectangle>& rectangles)
    {
        for (const XRectangle& r : rectangles) {
            for (int y = r.y; y < r.y + r.height; ++y) {
                std::memcpy(image_->data + static_cast<std::size_t>(y) * image_->bytes_per_line + r.x * 4,
                            &frame.pixels[static_cast<std::size_t>(y) * frame.width + r.x],
                            static_cast<std::size_t>(r.width) * 4);
            }
        }
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    GC gc_ = nullptr;
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
    e2e::Image frames_[2];                 // 600 and 601 wide
    std::vector<XRectangle> changed_[2];   // what a step to that frame changes
    std::vector<XRectangle> shown_[2];     // the shown runs inside those
    std::vector<XRectangle> wholeShape_;
    bool wide_ = false;
};

}  // namespace bench
