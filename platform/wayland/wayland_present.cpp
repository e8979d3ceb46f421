// Presenting frames: buffers in a shared-memory pool per window, reused once
// the compositor releases them and brought up to date only where they are
// older than the frame; the key's pixels transparent, the input region made
// from the other pixels' runs.
#include "platform/wayland/wayland_backend.h"

#include "xdg-shell-client.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace platform::wayland {
namespace {

// Two buffers are enough while the compositor releases the one before in
// time; a third waits for one that is slow to. The pool has room for all
// three from the start: growing it moves the memory a compositor may still
// be reading (weston 10's pixman renderer crashes on that).
constexpr std::size_t kSlots = 3;
// A buffer older than this many areas is brought up to date as one.
constexpr std::size_t kMostStaleAreas = 16;


void AddArea(std::vector<Rect>& areas, const Rect& area)
{
    if (area.width <= 0 || area.height <= 0)
        return;
    areas.push_back(area);
    if (areas.size() > kMostStaleAreas) {
        Rect all;
        for (const Rect& each : areas)
            all = BoundingUnion(all, each);
        areas.assign(1, all);
    }
}

void OnRelease(void* data, wl_buffer*)
{
    auto& slot = *static_cast<BufferSlot*>(data);
    WaylandPlatform::instance().onBufferRelease(slot);
}

const wl_buffer_listener kBufferListener = {OnRelease};

}  // namespace

void WaylandPlatform::present(HWND window, const Pixels& frame, const std::vector<Rect>& changed)
{
    WaylandWindow& w = windowOf(window, "present");
    if (frame.width < 0 || frame.height < 0 || !frame.wellFormed()) {
        throw std::invalid_argument("present: a malformed " + std::to_string(frame.width) + "x" +
                                    std::to_string(frame.height) + " frame");
    }
    const bool whole = !w.presented;
    w.presented = true;
    w.frameWidth = frame.width;
    w.frameHeight = frame.height;
    if (frame.width == 0 || frame.height == 0)
        return;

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
    if (w.opaque.width() < frame.width || w.opaque.height() < frame.height) {
        w.opaque.reset(CapacityFor(frame.width, w.opaque.width() > 0), CapacityFor(frame.height, w.opaque.height() > 0));
        areas.assign(1, {0, 0, frame.width, frame.height});
        w.regionWhole = true;
    }
    // The input region follows the mask where it changed. Beyond the
    // frame both keep what they had, which the surface's size hides; a
    // frame that grows again brings those areas as changed.
    for (const Rect& area : areas) {
        if (w.opaque.update(frame, area, w.colorKey))
            AddArea(w.regionAreas, area);
    }

    BufferSlot& slot = freeSlot(w, frame.width, frame.height);
    // What this buffer missed of the frames before, then what changed now.
    std::vector<Rect> copies = slot.holdsFrame ? slot.stale : std::vector<Rect>{{0, 0, frame.width, frame.height}};
    for (const Rect& area : areas)
        copies.push_back(area);
    for (const Rect& area : copies)
        copyPixels(w, slot, frame, ClipToFrame(area, frame.width, frame.height));
    slot.holdsFrame = true;
    slot.stale.clear();
    for (auto& other : w.pool->slots) {
        if (other.get() != &slot) {
            for (const Rect& area : areas)
                AddArea(other->stale, area);
        }
    }
    w.latest = &slot;
    w.latestCommitted = false;
    for (const Rect& area : areas)
        AddArea(w.damage, area);
    commit(w);
}

BufferSlot& WaylandPlatform::freeSlot(WaylandWindow& w, int width, int height)
{
    if (!w.pool || width > w.pool->capacityWidth || height > w.pool->capacityHeight) {
        const bool replacing = w.pool != nullptr;
        makePool(w, CapacityFor(width, replacing), CapacityFor(height, replacing));
    }
    BufferPool& pool = *w.pool;
    // The latest frame's buffer, while the compositor has not taken it yet,
    // is written again; otherwise one it gave back.
    BufferSlot* chosen = nullptr;
    if (w.latest && !w.latestCommitted && !w.latest->busy)
        chosen = w.latest;
    for (auto& slot : pool.slots) {
        if (!chosen && !slot->busy)
            chosen = slot.get();
    }
    // The compositor keeps them all: wait until it lets one go. Their
    // releases have a queue of their own, so nothing else is handled here.
    while (!chosen) {
        if (wl_display_dispatch_queue(display_, bufferQueue_) < 0)
            connectionLost();
        if (!w.pool || w.pool.get() != &pool)
            return freeSlot(w, width, height);
        for (auto& slot : pool.slots) {
            if (!chosen && !slot->busy)
                chosen = slot.get();
        }
    }
    return *chosen;
}

void WaylandPlatform::makePool(WaylandWindow& w, int capacityWidth, int capacityHeight)
{
    releasePool(w);
    auto pool = std::make_unique<BufferPool>();
    pool->capacityWidth = capacityWidth;
    pool->capacityHeight = capacityHeight;
    pool->fd = memfd_create("peekaboo-frames", MFD_CLOEXEC);
    if (pool->fd < 0)
        throw std::runtime_error(std::string("cannot make shared memory for frames: ") + std::strerror(errno));
    const std::size_t slots = kSlots;
    pool->bytes = pool->slotBytes() * slots;
    if (pool->bytes > static_cast<std::size_t>(INT32_MAX)) {
        close(pool->fd);
        throw std::runtime_error("a " + std::to_string(capacityWidth) + "x" + std::to_string(capacityHeight) +
                                 " frame is too large for the compositor's shared memory");
    }
    if (ftruncate(pool->fd, static_cast<off_t>(pool->bytes)) != 0) {
        const int error = errno;
        close(pool->fd);
        throw std::runtime_error(std::string("cannot make shared memory for frames: ") + std::strerror(error));
    }
    pool->memory = mmap(nullptr, pool->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, pool->fd, 0);
    if (pool->memory == MAP_FAILED) {
        const int error = errno;
        close(pool->fd);
        throw std::runtime_error(std::string("cannot map the frame buffers: ") + std::strerror(error));
    }
    pool->pool = wl_shm_create_pool(shm_, pool->fd, static_cast<int>(pool->bytes));
    for (std::size_t i = 0; i < slots; ++i) {
        auto slot = std::make_unique<BufferSlot>();
        slot->window = &w;
        slot->offset = pool->slotBytes() * i;
        pool->slots.push_back(std::move(slot));
    }
    w.pool = std::move(pool);
    w.latest = nullptr;
    w.latestCommitted = false;
    w.damage.assign(1, {0, 0, capacityWidth, capacityHeight});
}

void WaylandPlatform::releasePool(WaylandWindow& w)
{
    if (!w.pool)
        return;
    // The compositor keeps what it still shows of a destroyed buffer until
    // the next commit; the memory stays mapped on its side meanwhile.
    for (auto& slot : w.pool->slots) {
        if (slot->buffer)
            wl_buffer_destroy(slot->buffer);
    }
    wl_shm_pool_destroy(w.pool->pool);
    if (w.inputRegion)
        wl_region_destroy(w.inputRegion);
    w.inputRegion = nullptr;
    w.inputRegionSet = false;
    w.regionWhole = true;
    munmap(w.pool->memory, w.pool->bytes);
    close(w.pool->fd);
    w.pool.reset();
    w.latest = nullptr;
}

void WaylandPlatform::onBufferRelease(BufferSlot& slot)
{
    slot.busy = false;
}

void WaylandPlatform::copyPixels(const WaylandWindow& w, BufferSlot& slot, const Pixels& frame, const Rect& area)
{
    // ARGB, premultiplied: the key is all zero, every other pixel opaque.
    std::uint32_t* base = w.pool->pixels(slot);
    const int stride = w.pool->capacityWidth;
    const std::uint32_t key = w.colorKey;
    for (int y = area.top; y < area.bottom(); ++y) {
        const std::uint32_t* source = frame.row(y);
        std::uint32_t* row = base + static_cast<std::size_t>(y) * stride;
        for (int x = area.left; x < area.right(); ++x)
            row[x] = source[x] == key ? 0u : source[x] | 0xFF000000u;
    }
}

void WaylandPlatform::commit(WaylandWindow& w)
{
    if (!w.shown || !w.toplevel || !w.configured || !w.latest)
        return;  // the compositor is not ready for a buffer yet
    if (w.latestCommitted && !w.ackPending)
        return;  // it has the latest frame already
    for (const Event& decided : pendingBounds_) {
        if (decided.window == w.handle)
            return;  // a frame of bounds the compositor takes over; its own come first
    }
    BufferSlot& slot = *w.latest;
    // A compositor smaller than the minimum gets a buffer of its size,
    // showing the frame's top-left part.
    const int width = w.cut.width > 0 ? std::min(w.frameWidth, w.cut.width) : w.frameWidth;
    const int height = w.cut.height > 0 ? std::min(w.frameHeight, w.cut.height) : w.frameHeight;
    if (width <= 0 || height <= 0)
        return;
    if (!w.latestCommitted) {
        if (!slot.buffer || slot.width != width || slot.height != height) {
            if (slot.buffer)
                wl_buffer_destroy(slot.buffer);
            slot.buffer = wl_shm_pool_create_buffer(w.pool->pool, static_cast<int>(slot.offset), width, height,
                                                    w.pool->capacityWidth * 4, WL_SHM_FORMAT_ARGB8888);
            wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(slot.buffer), bufferQueue_);
            wl_buffer_add_listener(slot.buffer, &kBufferListener, &slot);
            slot.width = width;
            slot.height = height;
        }
        wl_surface_attach(w.surface, slot.buffer, 0, 0);
        slot.busy = true;
        const bool sizeChanged = width != w.committedWidth || height != w.committedHeight;
        if (sizeChanged || w.damage.empty()) {
            wl_surface_damage(w.surface, 0, 0, INT32_MAX, INT32_MAX);
        } else {
            for (const Rect& area : w.damage) {
                const Rect part = ClipToFrame(area, width, height);
                if (part.width <= 0 || part.height <= 0)
                    continue;
                if (compositorVersion_ >= 4) {
                    wl_surface_damage_buffer(w.surface, part.left, part.top, part.width, part.height);
                } else {
                    wl_surface_damage(w.surface, part.left / scale_, part.top / scale_,
                                      (part.width + scale_ - 1) / scale_ + 1, (part.height + scale_ - 1) / scale_ + 1);
                }
            }
        }
        updateInputRegion(w);
        xdg_surface_set_window_geometry(w.xdgSurface, 0, 0, width / scale_, height / scale_);
        w.damage.clear();
        w.latestCommitted = true;
        w.committedWidth = width;
        w.committedHeight = height;
    }
    if (w.ackPending) {
        xdg_surface_ack_configure(w.xdgSurface, w.configureSerial);
        w.ackPending = false;
    }
    wl_surface_commit(w.surface);
    wl_display_flush(display_);
    if (Debugging())
        std::fprintf(stderr, "%s: wayland: committed %dx%d\n", ProgramName().c_str(), width, height);
}

// The surface's input region: the runs of the pixels that show. Kept from
// frame to frame, so that a commit sends only the runs of the areas whose
// see-through pixels changed.
void WaylandPlatform::updateInputRegion(WaylandWindow& w)
{
    if (w.colorKey == kNoColorKey) {
        if (!w.inputRegionSet)
            wl_surface_set_input_region(w.surface, nullptr);  // the whole surface
        w.inputRegionSet = true;
        w.regionAreas.clear();
        return;
    }
    // Rounded to surface units, a change cannot be taken out exactly.
    if (scale_ != 1 && !w.regionAreas.empty())
        w.regionWhole = true;
    if (!w.regionWhole && w.regionAreas.empty() && w.inputRegionSet)
        return;
    auto add = [&](const Rect& area) {
        for (const Rect& run : shape::ShownRectangles(w.opaque, area)) {
            wl_region_add(w.inputRegion, run.left / scale_, run.top / scale_, (run.width + scale_ - 1) / scale_,
                          (run.height + scale_ - 1) / scale_);
        }
    };
    if (w.regionWhole || !w.inputRegion) {
        if (w.inputRegion)
            wl_region_destroy(w.inputRegion);
        w.inputRegion = wl_compositor_create_region(compositor_);
        add({0, 0, w.frameWidth, w.frameHeight});
    } else {
        for (const Rect& area : w.regionAreas) {
            wl_region_subtract(w.inputRegion, area.left, area.top, area.width, area.height);
            add(area);
        }
    }
    wl_surface_set_input_region(w.surface, w.inputRegion);
    w.inputRegionSet = true;
    w.regionWhole = false;
    w.regionAreas.clear();
}

void WaylandPlatform::showLastFrame(HWND window)
{
    // The compositor keeps the frame committed last: nothing to do, unless
    // it was never committed.
    auto found = windows_.find(window);
    if (found != windows_.end() && found->second->surface)
        commit(*found->second);
}

}  // namespace platform::wayland
