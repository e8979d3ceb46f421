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

namespace {

// The smallest rectangle of `area` holding every pixel of `frame` that
// differs from the stored frame; empty when none does.
RECT DifferingPart(const DibSection& stored, const Pixels& frame, const RECT& area)
{
    RECT part{area.right, area.bottom, area.left, area.top};
    const LONG width = area.right - area.left;
    const std::size_t stride = static_cast<std::size_t>(stored.width);
    for (LONG y = area.top; y < area.bottom; ++y) {
        const std::uint32_t* now = frame.row(y) + area.left;
        const std::uint32_t* before = stored.bits + static_cast<std::size_t>(y) * stride + area.left;
        if (std::memcmp(now, before, static_cast<std::size_t>(width) * sizeof(std::uint32_t)) == 0) {
            continue;
        }
        LONG first = 0;
        while (now[first] == before[first]) {
            ++first;
        }
        LONG last = width - 1;
        while (now[last] == before[last]) {
            --last;
        }
        part.left = std::min(part.left, area.left + first);
        part.right = std::max(part.right, area.left + last + 1);
        part.top = std::min(part.top, y);
        part.bottom = y + 1;
    }
    return part;
}

bool IsEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

}  // namespace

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
    const LONG shownWidth = state.shownWidth;
    const LONG shownHeight = state.shownHeight;
    state.shownWidth = frame.width;
    state.shownHeight = frame.height;
    // What is drawn: inside the frame shown before, only the pixels that
    // really differ from it (the window holds that frame there); beyond
    // it, all of each changed area. Under Wine the window's surface sends
    // the bounding box of everything drawn to the X server and rebuilds the
    // colour-key shape from it, so an area marked changed whose pixels did
    // not change would cost as much as one that did.
    std::vector<RECT> areas;
    if (whole) {
        areas.push_back({0, 0, frame.width, frame.height});
    } else {
        for (const Rect& rect : changed) {
            const RECT area{std::max(0, rect.left), std::max(0, rect.top), std::min(frame.width, rect.right()),
                            std::min(frame.height, rect.bottom())};
            if (IsEmpty(area)) {
                continue;
            }
            const RECT inside{area.left, area.top, std::min(area.right, shownWidth), std::min(area.bottom, shownHeight)};
            const RECT right{std::max(area.left, shownWidth), area.top, area.right, std::min(area.bottom, shownHeight)};
            const RECT below{area.left, std::max(area.top, shownHeight), area.right, area.bottom};
            if (!IsEmpty(inside)) {
                const RECT part = DifferingPart(state.frame, frame, inside);
                if (!IsEmpty(part)) {
                    areas.push_back(part);
                }
            }
            for (const RECT& beyond : {right, below}) {
                if (!IsEmpty(beyond)) {
                    areas.push_back(beyond);
                }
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
    // Only those areas, even when the size changed: the window's surface
    // keeps the pixels of the frame before, and every pixel a resize
    // changes is in `changed`.
    drawAreas(dc, state, areas);
    if (resized) {
        fillOutsideFrame(dc, window, state);
    }
    showLostParts(dc, window, state, areas);
    ReleaseDC(window, dc);
    ValidateRect(window, nullptr);
    state.paintAsked = false;
    state.paintRequested = false;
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
    auto found = windows_.find(window);
    if (found == windows_.end()) {
        ValidateRect(window, nullptr);
        return;
    }
    // Usually right after a present, which validated the window: nothing
    // of ours is left to cancel. Under Wine each ValidateRect is a call to
    // the server.
    WindowState& state = *found->second;
    if (state.paintRequested) {
        ValidateRect(window, nullptr);
    }
    state.paintAsked = false;
    state.paintRequested = false;
}

void Win32Platform::invalidate(HWND window)
{
    requireWindow(window, "invalidate");
    auto found = windows_.find(window);
    if (found == windows_.end()) {
        if (!InvalidateRect(window, nullptr, FALSE)) {
            throw std::runtime_error(lastErrorText("InvalidateRect"));
        }
        return;
    }
    // A WM_PAINT comes only when the thread waits for messages, and a
    // resize step presents (and so paints) before it waits: the system
    // hears of the paint then, if it is still wanted. A window invalid
    // while SetWindowPos resizes it gets WM_NCPAINT and WM_ERASEBKGND.
    found->second->paintAsked = true;
    if (otherLoops_ > 0) {
        requestAskedPaints();  // a loop of the system's waits for messages now
    }
}

// Makes the system send WM_PAINT for each window whose paint was asked
// for: the client paints what it knows changed, so one invalid pixel is
// enough to ask.
void Win32Platform::requestAskedPaints()
{
    for (auto& [window, state] : windows_) {
        if (state->paintAsked && !state->paintRequested) {
            const RECT corner{0, 0, 1, 1};
            if (!InvalidateRect(window, &corner, FALSE)) {
                throw std::runtime_error(lastErrorText("InvalidateRect"));
            }
            state->paintRequested = true;
        }
    }
}

// DefWindowProc for a message whose default may run a loop of the
// system's own (the move loop, the system menu), which waits for messages.
// Called from the window procedure, so nothing may escape it.
LRESULT Win32Platform::defaultInOtherLoop(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        requestAskedPaints();
    } catch (...) {
        if (!pendingException_) {
            pendingException_ = std::current_exception();
        }
    }
    ++otherLoops_;
    LRESULT result = DefWindowProcA(window, message, wParam, lParam);
    --otherLoops_;
    return result;
}

// Whatever the system found lost and wants painted (a part a resize
// uncovered, a window just shown, which gets a new surface under Wine)
// that was not drawn just now shows the stored frame, so that the window
// needs no paint after a present even where nothing changed.
void Win32Platform::showLostParts(HDC dc, HWND window, const WindowState& state, const std::vector<RECT>& drawn)
{
    HRGN lost = CreateRectRgn(0, 0, 0, 0);
    HRGN part = CreateRectRgn(0, 0, 0, 0);
    if (!lost || !part) {
        DeleteObject(lost);
        DeleteObject(part);
        throw std::runtime_error(lastErrorText("CreateRectRgn"));
    }
    int left = GetUpdateRgn(window, lost, FALSE);
    for (const RECT& area : drawn) {
        if (left == NULLREGION || left == ERROR) {
            break;
        }
        SetRectRgn(part, area.left, area.top, area.right, area.bottom);
        left = CombineRgn(lost, lost, part, RGN_DIFF);
    }
    DeleteObject(part);
    if (left != NULLREGION && left != ERROR) {
        SelectClipRgn(dc, lost);
        try {
            drawFrame(dc, window, state);
        } catch (...) {
            SelectClipRgn(dc, nullptr);
            DeleteObject(lost);
            throw;
        }
        SelectClipRgn(dc, nullptr);
    }
    DeleteObject(lost);
}

// Copies the stored frame to the window; what the frame does not cover
// gets the colour key, so it is see-through rather than garbage.
void Win32Platform::drawFrame(HDC dc, HWND window, const WindowState& state)
{
    if (state.frame.bitmap) {
        MemoryDc source(state.frame.bitmap);
        if (!BitBlt(dc, 0, 0, state.shownWidth, state.shownHeight, source.dc(), 0, 0, SRCCOPY)) {
            throw std::runtime_error(lastErrorText("BitBlt of a frame"));
        }
    }
    fillOutsideFrame(dc, window, state);
}

// Gives what the frame does not cover of the window the colour key.
void Win32Platform::fillOutsideFrame(HDC dc, HWND window, const WindowState& state)
{
    RECT client{};
    GetClientRect(window, &client);
    if (client.right <= state.shownWidth && client.bottom <= state.shownHeight) {
        return;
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
