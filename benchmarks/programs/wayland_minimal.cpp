// The baseline of the Wayland benchmarks: about the least a Wayland client
// does to show Peekaboo's window and to be resized by its left edge. One
// xdg_toplevel of 600 x 520 showing the program's pixels, composed from the
// program's artwork at the places its form gives them; every lime pixel has
// alpha 0 and is left out of the input region. On every configure that
// carries a size it draws the whole frame at that size straight into a
// buffer of one shared-memory pool (the pool grows when a frame outgrows it,
// never one per frame), rebuilds the input region from the runs of the
// shown pixels, acks and commits. A left press on the left border asks the compositor for an
// interactive resize from the left edge, as the program does.
#include "forms/bitmap_file.h"

#include "xdg-shell-client.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::Pixels;

constexpr int kWidth = 600;
constexpr int kHeight = 520;
constexpr std::uint32_t kLime = 0x00FF00;
constexpr std::uint32_t kBody = 0xF3F3F3;
constexpr int kBorder = 5;      // the border panels' width
constexpr int kTitleHeight = 22;
constexpr int kCloseFromRight = 67;  // 62 left of the right border
// The label's six underscores (bold, 96 px) in lime: one bar.
constexpr int kMouthLeft = 144, kMouthTop = 351, kMouthRight = 432, kMouthBottom = 360;
// Buffers the compositor may hold at once before one comes back.
constexpr int kSlots = 3;

[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "wayland_minimal: %s\n", message.c_str());
    std::exit(1);
}

// A picture of the artwork as the buffer takes it: premultiplied ARGB, the
// key (lime) all zero, every other pixel opaque.
std::uint32_t BufferPixel(std::uint32_t rgb)
{
    return rgb == kLime ? 0u : rgb | 0xFF000000u;
}

Pixels LoadArt(const char* name)
{
    const std::string path = std::string(PEEKABOO_ART_DIR) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail("cannot read " + path);
    std::stringstream bytes;
    bytes << in.rdbuf();
    Pixels picture;
    try {
        picture = forms::DecodeBitmapFile(bytes.str());
    } catch (const std::exception& error) {
        Fail(path + ": " + error.what());
    }
    for (std::uint32_t& pixel : picture.data)
        pixel = BufferPixel(pixel);
    return picture;
}

struct Art {
    Pixels titleLeft = LoadArt("title-left.bmp");
    Pixels titleStrip = LoadArt("title-strip.bmp");
    Pixels titleRight = LoadArt("title-right.bmp");
    Pixels close = LoadArt("close-normal.bmp");
    Pixels edgeLeft = LoadArt("edge-left.bmp");
    Pixels edgeRight = LoadArt("edge-right.bmp");
    Pixels edgeBottom = LoadArt("edge-bottom.bmp");
    Pixels cornerLeft = LoadArt("corner-bottom-left.bmp");
    Pixels cornerRight = LoadArt("corner-bottom-right.bmp");
    Pixels face = LoadArt("face-disc.bmp");
    Pixels eyeLeft = LoadArt("eye-left.bmp");
    Pixels eyeRight = LoadArt("eye-right.bmp");
};

// A frame in a buffer: rows `width` pixels apart.
struct Frame {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::uint32_t* row(int y) const { return pixels + static_cast<std::size_t>(y) * width; }
};

// Draws `picture` stretched to the area (nearest pixel); a see-through
// picture leaves out the pixels of its bottom-left pixel's colour.
void Draw(const Frame& frame, const Pixels& picture, int left, int top, int width, int height, bool seeThrough = false)
{
    const std::uint32_t key = picture.at(0, picture.height - 1);
    const int firstX = std::max(0, left);
    const int endX = std::min(frame.width, left + width);
    if (endX <= firstX)
        return;
    // The source column of each column, worked out once.
    static std::vector<int> columns;
    columns.resize(static_cast<std::size_t>(endX - firstX));
    for (int x = firstX; x < endX; ++x)
        columns[static_cast<std::size_t>(x - firstX)] = static_cast<int>(static_cast<long long>(x - left) * picture.width / width);
    const std::size_t count = columns.size();
    for (int y = std::max(0, top); y < std::min(frame.height, top + height); ++y) {
        const std::uint32_t* source = picture.row(static_cast<int>(static_cast<long long>(y - top) * picture.height / height));
        std::uint32_t* out = frame.row(y) + firstX;
        if (seeThrough) {
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint32_t pixel = source[columns[i]];
                out[i] = pixel == key ? out[i] : pixel;
            }
        } else {
            for (std::size_t i = 0; i < count; ++i)
                out[i] = source[columns[i]];
        }
    }
}

void Fill(const Frame& frame, int left, int top, int right, int bottom, std::uint32_t colour)
{
    for (int y = std::max(0, top); y < std::min(frame.height, bottom); ++y)
        std::fill(frame.row(y) + std::max(0, left), frame.row(y) + std::min(frame.width, right), colour);
}

// The whole frame at its size, in the form's order: the body's pictures,
// then the border panels over them.
void Compose(const Frame& frame, const Art& art)
{
    const int w = frame.width;
    const int h = frame.height;
    Fill(frame, 0, 0, w, h, BufferPixel(kBody));
    Draw(frame, art.titleStrip, kBorder, 0, w - 2 * kBorder, kTitleHeight);
    Draw(frame, art.close, w - kCloseFromRight, 0, art.close.width, art.close.height);
    Draw(frame, art.face, 232, 160, art.face.width, art.face.height, true);
    Draw(frame, art.eyeLeft, 163, 120, art.eyeLeft.width, art.eyeLeft.height, true);
    Draw(frame, art.eyeRight, 371, 120, art.eyeRight.width, art.eyeRight.height, true);
    Fill(frame, kMouthLeft, kMouthTop, kMouthRight, kMouthBottom, BufferPixel(kLime));
    const int bottom = h - kBorder;
    Draw(frame, art.cornerLeft, 0, bottom, kBorder, kBorder);
    Draw(frame, art.edgeBottom, kBorder, bottom, w - 2 * kBorder, kBorder);
    Draw(frame, art.cornerRight, w - kBorder, bottom, kBorder, kBorder);
    Draw(frame, art.titleLeft, 0, 0, kBorder, kTitleHeight);
    Draw(frame, art.edgeLeft, 0, kTitleHeight, kBorder, bottom - kTitleHeight);
    Draw(frame, art.titleRight, w - kBorder, 0, kBorder, kTitleHeight);
    Draw(frame, art.edgeRight, w - kBorder, kTitleHeight, kBorder, bottom - kTitleHeight);
}

// The frame's shown (opaque) pixels, as the runs of each row, a row that
// has the runs of the row above joining its band.
void AddShownRuns(wl_region* region, const Frame& frame)
{
    static std::vector<std::pair<int, int>> band, runs;
    int bandTop = 0;
    auto addBand = [&](int bottom) {
        for (const auto& run : band)
            wl_region_add(region, run.first, bandTop, run.second - run.first, bottom - bandTop);
    };
    band.clear();
    for (int y = 0; y < frame.height; ++y) {
        const std::uint32_t* row = frame.row(y);
        // The same pixels as the row above: the same runs.
        if (y > 0 && std::memcmp(row, frame.row(y - 1), static_cast<std::size_t>(frame.width) * 4) == 0)
            continue;
        runs.clear();
        for (int x = 0; x < frame.width;) {
            while (x < frame.width && row[x] == 0)
                ++x;
            const int start = x;
            while (x < frame.width && row[x] != 0)
                ++x;
            if (x > start)
                runs.emplace_back(start, x);
        }
        if (y == 0 || runs != band) {
            addBand(y);
            band.swap(runs);
            bandTop = y;
        }
    }
    addBand(frame.height);
}

struct Slot {
    wl_buffer* buffer = nullptr;
    int width = 0;
    int height = 0;
    bool busy = false;
    bool drawn = false;  // ever
};

struct Client {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;

    std::unique_ptr<Art> art;
    int width = kWidth;
    int height = kHeight;
    int askedWidth = 0;  // of the latest xdg_toplevel.configure
    int askedHeight = 0;
    std::uint32_t configureSerial = 0;  // of the latest xdg_surface.configure
    bool configurePending = false;      // not answered yet

    int poolFd = -1;
    wl_shm_pool* pool = nullptr;
    void* memory = nullptr;
    int capacityWidth = 0;
    int capacityHeight = 0;
    std::size_t slotBytes = 0;
    Slot slots[kSlots];

    double pointerX = 0;
    bool running = true;
    // --commit-only: each configure gets a buffer of its size holding
    // whatever its slot held (each slot is drawn once), and no new input
    // region: what is left of a step is the protocol's own cost (the
    // benchmark's floor).
    bool commitOnly = false;
};

void Present(Client& c);

void OnRelease(void* data, wl_buffer* buffer)
{
    auto& c = *static_cast<Client*>(data);
    for (Slot& slot : c.slots) {
        if (slot.buffer == buffer)
            slot.busy = false;
    }
    if (c.configurePending)
        Present(c);
}
const wl_buffer_listener kBufferListener = {OnRelease};

// Room in the pool for frames of this size: the one memfd grows, by half
// again each time, so that a drag outgrows it only now and then.
void Reserve(Client& c, int width, int height)
{
    if (width <= c.capacityWidth && height <= c.capacityHeight)
        return;
    const int capacityWidth = width > c.capacityWidth ? std::max(width, c.capacityWidth * 3 / 2) : c.capacityWidth;
    const int capacityHeight = height > c.capacityHeight ? std::max(height, c.capacityHeight * 3 / 2) : c.capacityHeight;
    const std::size_t slotBytes = static_cast<std::size_t>(capacityWidth) * capacityHeight * 4;
    if (c.memory)
        munmap(c.memory, c.slotBytes * kSlots);
    if (ftruncate(c.poolFd, static_cast<off_t>(slotBytes * kSlots)) != 0)
        Fail(std::string("cannot grow the shared memory: ") + std::strerror(errno));
    c.memory = mmap(nullptr, slotBytes * kSlots, PROT_READ | PROT_WRITE, MAP_SHARED, c.poolFd, 0);
    if (c.memory == MAP_FAILED)
        Fail(std::string("cannot map the shared memory: ") + std::strerror(errno));
    if (c.pool) {
        wl_shm_pool_resize(c.pool, static_cast<int>(slotBytes * kSlots));
    } else {
        c.pool = wl_shm_create_pool(c.shm, c.poolFd, static_cast<int>(slotBytes * kSlots));
    }
    // The slots moved within the memory: new buffers for them all.
    for (Slot& slot : c.slots) {
        if (slot.buffer)
            wl_buffer_destroy(slot.buffer);
        slot = {};
    }
    c.capacityWidth = capacityWidth;
    c.capacityHeight = capacityHeight;
    c.slotBytes = slotBytes;
}

Slot* FreeSlot(Client& c)
{
    for (Slot& slot : c.slots) {
        if (!slot.busy)
            return &slot;
    }
    return nullptr;
}

// Draws the whole frame at the current size, and commits it with its input
// region and the ack of the latest configure; when the compositor holds
// every buffer, the next one it gives back does.
void Present(Client& c)
{
    Reserve(c, c.width, c.height);
    Slot* free = FreeSlot(c);
    if (!free)
        return;
    Slot& slot = *free;
    c.configurePending = false;
    const int index = static_cast<int>(&slot - c.slots);
    if (slot.buffer && (slot.width != c.width || slot.height != c.height)) {
        wl_buffer_destroy(slot.buffer);
        slot.buffer = nullptr;
    }
    if (!slot.buffer) {
        slot.buffer = wl_shm_pool_create_buffer(c.pool, static_cast<int>(c.slotBytes * index), c.width, c.height,
                                                c.width * 4, WL_SHM_FORMAT_ARGB8888);
        wl_buffer_add_listener(slot.buffer, &kBufferListener, &c);
        slot.width = c.width;
        slot.height = c.height;
    }
    const Frame frame{reinterpret_cast<std::uint32_t*>(static_cast<char*>(c.memory) + c.slotBytes * index), c.width,
                      c.height};
    if (!c.commitOnly || !slot.drawn) {
        Compose(frame, *c.art);
        wl_region* region = wl_compositor_create_region(c.compositor);
        AddShownRuns(region, frame);
        wl_surface_set_input_region(c.surface, region);
        wl_region_destroy(region);
        slot.drawn = true;
    }

    wl_surface_attach(c.surface, slot.buffer, 0, 0);
    wl_surface_damage(c.surface, 0, 0, c.width, c.height);
    slot.busy = true;
    xdg_surface_ack_configure(c.xdgSurface, c.configureSerial);
    wl_surface_commit(c.surface);
    wl_display_flush(c.display);
}

// --- the shell ---------------------------------------------------------------

void OnPing(void*, xdg_wm_base* base, std::uint32_t serial)
{
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener kWmBaseListener = {OnPing};

void OnToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*)
{
    auto& c = *static_cast<Client*>(data);
    c.askedWidth = width;
    c.askedHeight = height;
}

void OnToplevelClose(void* data, xdg_toplevel*)
{
    static_cast<Client*>(data)->running = false;
}
const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose, nullptr, nullptr};

void OnSurfaceConfigure(void* data, xdg_surface*, std::uint32_t serial)
{
    auto& c = *static_cast<Client*>(data);
    if (c.askedWidth > 0 && c.askedHeight > 0) {
        c.width = c.askedWidth;
        c.height = c.askedHeight;
    }
    c.configureSerial = serial;
    c.configurePending = true;
    Present(c);
}
const xdg_surface_listener kSurfaceListener = {OnSurfaceConfigure};

// --- the pointer ---------------------------------------------------------------

void OnEnter(void* data, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t)
{
    static_cast<Client*>(data)->pointerX = wl_fixed_to_double(x);
}
void OnLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
void OnMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t)
{
    static_cast<Client*>(data)->pointerX = wl_fixed_to_double(x);
}
void OnButton(void* data, wl_pointer*, std::uint32_t serial, std::uint32_t, std::uint32_t button, std::uint32_t state)
{
    auto& c = *static_cast<Client*>(data);
    if (button == BTN_LEFT && state == WL_POINTER_BUTTON_STATE_PRESSED && c.pointerX < kBorder) {
        xdg_toplevel_resize(c.toplevel, c.seat, serial, XDG_TOPLEVEL_RESIZE_EDGE_LEFT);
        wl_display_flush(c.display);
    }
}
void OnAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
// Bound at version 1: only these events come.
const wl_pointer_listener kPointerListener = {OnEnter, OnLeave, OnMotion, OnButton, OnAxis,
                                              nullptr, nullptr, nullptr, nullptr, nullptr};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    auto& c = *static_cast<Client*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        c.compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        c.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !c.seat) {
        c.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        c.wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(c.wmBase, &kWmBaseListener, &c);
    }
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

}  // namespace

int main(int argc, char** argv)
{
    Client c;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--commit-only") == 0)
            c.commitOnly = true;
        else
            Fail(std::string("unknown argument '") + argv[i] + "' (there is only --commit-only)");
    }
    c.display = wl_display_connect(nullptr);
    if (!c.display)
        Fail("cannot connect to the Wayland compositor (WAYLAND_DISPLAY)");
    c.art = std::make_unique<Art>();
    wl_registry* registry = wl_display_get_registry(c.display);
    wl_registry_add_listener(registry, &kRegistryListener, &c);
    wl_display_roundtrip(c.display);
    if (!c.compositor || !c.shm || !c.wmBase)
        Fail("the compositor offers no wl_compositor, wl_shm or xdg_wm_base");
    if (c.seat) {
        c.pointer = wl_seat_get_pointer(c.seat);
        wl_pointer_add_listener(c.pointer, &kPointerListener, &c);
    }
    c.poolFd = memfd_create("wayland_minimal", MFD_CLOEXEC);
    if (c.poolFd < 0)
        Fail(std::string("cannot make shared memory: ") + std::strerror(errno));

    c.surface = wl_compositor_create_surface(c.compositor);
    c.xdgSurface = xdg_wm_base_get_xdg_surface(c.wmBase, c.surface);
    xdg_surface_add_listener(c.xdgSurface, &kSurfaceListener, &c);
    c.toplevel = xdg_surface_get_toplevel(c.xdgSurface);
    xdg_toplevel_add_listener(c.toplevel, &kToplevelListener, &c);
    xdg_toplevel_set_title(c.toplevel, "wayland_minimal");
    xdg_toplevel_set_app_id(c.toplevel, "wayland_minimal");
    xdg_toplevel_set_min_size(c.toplevel, kWidth, kHeight);
    wl_surface_commit(c.surface);  // the first configure answers this

    while (c.running) {
        if (wl_display_dispatch(c.display) < 0)
            Fail("lost the compositor");
    }
    return 0;
}
