// Showing a client's frames: each window keeps its frame in a DIB section
// with room to grow into, copies only the changed rectangles into it and
// onto the window, and paints from it whenever the system asks. Whatever
// the frame does not cover gets the colour key, which the layered window
// makes see-through.

#include "platform/win32/win32_backend.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace win32 {

DibSection createDibSection(int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    DibSection dib;
    void* bits = nullptr;
    dib.bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib.bitmap) {
        throw std::runtime_error(lastErrorText("CreateDIBSection " + std::to_string(width) + "x" + std::to_string(height)));
    }
    dib.bits = static_cast<std::uint32_t*>(bits);
    dib.width = width;
    dib.height = height;
    return dib;
}

void deleteDibSection(DibSection& dib)
{
    if (dib.bitmap) {
        DeleteObject(dib.bitmap);
    }
    dib = DibSection{};
}

void Win32Platform::present(HWND window, const Pixels& frame, const std::vector<Rect>& changed)
{
    WindowState& state = stateOf(window, "present");
    requireNonNegativeSize(frame.width, frame.height, "present");
    if (!frame.wellFormed()) {
        throw std::invalid_argument("present: a malformed " + std::to_string(frame.width) + "x" +
                                    std::to_string(frame.height) + " frame");
    }
    const bool resized = state.shownWidth != frame.width || state.shownHeight != frame.height;
    // The DIB keeps room to grow into, so that a size change copies only
    // what changed; a frame too big for it gets a new one, copied whole.
    bool whole = false;
    if (frame.width > state.frame.width || frame.height > state.frame.height) {
        const bool replacing = state.frame.bitmap != nullptr;
        deleteDibSection(state.frame);
        state.frame = createDibSection(CapacityFor(frame.width, replacing), CapacityFor(frame.height, replacing));
        whole = true;
    }
    state.shownWidth = frame.width;
    state.shownHeight = frame.height;
    std::vector<RECT> areas;
    if (whole) {
        areas.push_back({0, 0, frame.width, frame.height});
    } else {
        for (const Rect& rect : changed) {
            RECT area{std::max(0, rect.left), std::max(0, rect.top), std::min(frame.width, rect.right()),
                      std::min(frame.height, rect.bottom())};
            if (area.left < area.right && area.top < area.bottom) {
                areas.push_back(area);
            }
        }
    }
    if (state.frame.bits) {
        GdiFlush();  // GDI may still be reading the bits for an earlier BitBlt
        const std::size_t dibStride = static_cast<std::size_t>(state.frame.width);
        for (const RECT& area : areas) {
            for (LONG y = area.top; y < area.bottom; ++y) {
                std::memcpy(state.frame.bits + static_cast<std::size_t>(y) * dibStride + area.left,
                            frame.row(y) + area.left,
                            static_cast<std::size_t>(area.right - area.left) * sizeof(std::uint32_t));
            }
        }
    }
    HDC dc = GetDC(window);
    if (!dc) {
        throw std::runtime_error(lastErrorText("GetDC of a window"));
    }
    if (resized) {
        drawFrame(dc, window, state);
    } else {
        drawAreas(dc, state, areas);
    }
    ReleaseDC(window, dc);
    ValidateRect(window, nullptr);
}

void Win32Platform::showLastFrame(HWND window)
{
    requireWindow(window, "showLastFrame");
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    rethrowWindowProcedureException();
}

bool Win32Platform::windowShown(HWND window)
{
    return IsWindowVisible(window) != FALSE;
}

void Win32Platform::validate(HWND window)
{
    requireWindow(window, "validate");
    ValidateRect(window, nullptr);
}

void Win32Platform::invalidate(HWND window)
{
    requireWindow(window, "invalidate");
    // The system turns an invalid area into WM_PAINT only when the queue
    // holds nothing else, which is the point.
    if (!InvalidateRect(window, nullptr, FALSE)) {
        throw std::runtime_error(lastErrorText("InvalidateRect"));
    }
}

// Copies the stored frame to the window; what the frame does not cover
// gets the colour key, so it is see-through rather than garbage.
void Win32Platform::drawFrame(HDC dc, HWND window, const WindowState& state)
{
    RECT client{};
    GetClientRect(window, &client);
    if (state.frame.bitmap) {
        MemoryDc source(state.frame.bitmap);
        if (!BitBlt(dc, 0, 0, state.shownWidth, state.shownHeight, source.dc(), 0, 0, SRCCOPY)) {
            throw std::runtime_error(lastErrorText("BitBlt of a frame"));
        }
    }
    HBRUSH key = CreateSolidBrush(colorRefFromRgb(state.colorKey));
    RECT right{state.shownWidth, 0, client.right, client.bottom};
    RECT below{0, state.shownHeight, std::min<LONG>(state.shownWidth, client.right), client.bottom};
    if (right.left < right.right) {
        FillRect(dc, &right, key);
    }
    if (below.top < below.bottom) {
        FillRect(dc, &below, key);
    }
    DeleteObject(key);
}

// Copies parts of the stored frame to the window.
void Win32Platform::drawAreas(HDC dc, const WindowState& state, const std::vector<RECT>& areas)
{
    if (!state.frame.bitmap) {
        return;
    }
    MemoryDc source(state.frame.bitmap);
    for (const RECT& area : areas) {
        if (!BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, source.dc(),
                    area.left, area.top, SRCCOPY)) {
            throw std::runtime_error(lastErrorText("BitBlt of a frame"));
        }
    }
}

// Painting from inside the window procedure, where nothing may throw.
void Win32Platform::drawFrameQuietly(HDC dc, HWND window, const WindowState& state)
{
    try {
        drawFrame(dc, window, state);
    } catch (...) {
        if (!pendingException_) {
            pendingException_ = std::current_exception();
        }
    }
}

}  // namespace win32
}  // namespace platform
