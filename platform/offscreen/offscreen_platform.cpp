/*
 * A window system held in memory, whose user is played by calls such as moveMouse, press and
 * minimizeByUser. Windows live in a map by handle, with a separate list for their stacking order,
 * and each keeps a copy of the pixels presented to it. What happens is reported to the attached
 * sink at once, from inside the call that caused it, while system moves and wakes wait for
 * pollEvents. The same object also serves resources, text and process information. Some public
 * members are hooks that the calls run, or records of what was done.
 */
#include "platform/offscreen/offscreen_platform.h"

#include "platform/text/freetype_text.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace platform {

namespace {

// The four default functions below share this one object, so windows, bitmaps and text come from
// the same backend.
OffscreenPlatform& DefaultBackend()
{
    // Lives as long as the process, like a real window system.
    static OffscreenPlatform* backend = new OffscreenPlatform;
    return *backend;
}

}  // namespace

Platform& defaultPlatform()
{
    return DefaultBackend();
}

Resources& defaultResources()
{
    return DefaultBackend();
}

TextRenderer& defaultTextRenderer()
{
    return DefaultBackend();
}

Process& defaultProcess()
{
    return DefaultBackend();
}

// Puts one object into all four roles, in place of whatever each of them used before.
void installOffscreen(OffscreenPlatform* backend)
{
    install(static_cast<Platform*>(backend));
    installResources(backend);
    installTextRenderer(backend);
    installProcess(backend);
}

namespace {

constexpr unsigned ButtonBit(Button button)
{
    return button == Button::Left ? kLeftHeld : button == Button::Right ? kRightHeld : kMiddleHeld;
}

constexpr MouseButton MouseButtonOf(Button button)
{
    return button == Button::Left ? MouseButton::Left : button == Button::Right ? MouseButton::Right : MouseButton::Middle;
}

}  // namespace

HINSTANCE OffscreenPlatform::moduleInstance()
{
    return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x400000));
}

// Throws for a handle that is not in the map. Several methods call it just for that check and
// ignore the result.
OffscreenPlatform::Window& OffscreenPlatform::Get(HWND handle)
{
    auto it = windows_.find(handle);
    if (it == windows_.end())
        throw std::logic_error("not a window of this platform");
    return it->second;
}

const OffscreenPlatform::Window* OffscreenPlatform::window(HWND handle) const
{
    auto it = windows_.find(handle);
    return it == windows_.end() ? nullptr : &it->second;
}

std::vector<HWND> OffscreenPlatform::windows() const
{
    return zOrder_;
}

// Handles are not reused, and loadBitmap draws on the same counter, so a stale handle or one of
// the other sort is not mistaken for a live window. A new window goes to the top of the stacking
// order even while it is hidden.
HWND OffscreenPlatform::NewHandle(Window window)
{
    const HWND handle = reinterpret_cast<HWND>(nextHandle_);
    nextHandle_ += 0x10;
    windows_[handle] = std::move(window);
    zOrder_.push_back(handle);
    return handle;
}

HWND OffscreenPlatform::windowAt(int x, int y) const
{
    // The end of zOrder_ is the top, so the search runs backwards and the first hit is the window
    // in front.
    for (auto it = zOrder_.rbegin(); it != zOrder_.rend(); ++it) {
        const Window& w = windows_.at(*it);
        if (!w.visible || w.isApplicationWindow)
            continue;
        const int lx = x - w.bounds.left;
        const int ly = y - w.bounds.top;
        // The right and bottom edges are outside: a window at left 100 with width 50 covers x from
        // 100 to 149.
        if (lx < 0 || ly < 0 || lx >= w.bounds.width || ly >= w.bounds.height)
            continue;
        // A pixel in the key colour is a hole, through which the pointer reaches the window below.
        // Where the frame does not cover the window's bounds, the window counts as solid.
        if (lx < w.frame.width && ly < w.frame.height && w.frame.at(lx, ly) == w.colorKey)
            continue;
        return *it;
    }
    return nullptr;
}

// --- windows ---------------------------------------------------------------

HWND OffscreenPlatform::createApplicationWindow(const std::string& title, WindowClient* client)
{
    Window w;
    w.isApplicationWindow = true;
    w.title = title;
    w.client = client;
    // Shown without a face of its own, so that it has a taskbar entry.
    w.visible = true;
    w.mode = ShowMode::Normal;
    return NewHandle(std::move(w));
}

void OffscreenPlatform::setApplicationTitle(HWND appWindow, const std::string& title)
{
    Get(appWindow).title = title;
}

HWND OffscreenPlatform::createWindow(const Bounds& bounds, HWND owner, std::uint32_t colorKey, WindowClient* client)
{
    if (colorKey > 0xFFFFFF && colorKey != kNoColorKey)
        throw std::invalid_argument("colour key " + std::to_string(colorKey) + " is not a 0x00RRGGBB colour");
    Window w;
    w.bounds = bounds;
    w.owner = owner;
    w.colorKey = colorKey;
    w.client = client;
    return NewHandle(std::move(w));
}

void OffscreenPlatform::destroyWindow(HWND handle)
{
    Get(handle);
    if (capture_ == handle)
        capture_ = nullptr;
    if (active_ == handle)
        active_ = nullptr;
    // Reported while the window is still in the map, so the sink can still ask for its client or
    // bounds. The capture and the active window were cleared before, without reports of their own.
    Report(EventKind::Destroyed, handle);
    windows_.erase(handle);
    zOrder_.erase(std::remove(zOrder_.begin(), zOrder_.end(), handle), zOrder_.end());
}

void OffscreenPlatform::showWindow(HWND handle, ShowMode mode)
{
    Window& w = Get(handle);
    w.mode = mode;
    w.visible = mode != ShowMode::Hide;
    // An explicit show or hide overrules the hiding done by minimizeByUser, so a window hidden
    // here stays hidden when its owner is restored.
    w.hiddenWithOwner = false;
    // Reported on the change alone: minimising a window that is already minimised says nothing.
    if (mode == ShowMode::MinimizedNoActivate && !w.minimized) {
        w.minimized = true;
        Report(EventKind::Minimized, handle);
    }
    if (!w.visible && active_ == handle)
        active_ = nullptr;
    if (w.visible) {
        // Any mode but Hide raises the window, including those that do not activate it.
        zOrder_.erase(std::remove(zOrder_.begin(), zOrder_.end(), handle), zOrder_.end());
        zOrder_.push_back(handle);
        Report(EventKind::Paint, handle);
    }
    if (mode == ShowMode::Maximized)
        moveBySystem(handle, {0, 0, screen.width, screen.height});
    if (mode == ShowMode::Normal || mode == ShowMode::Maximized) {
        if (Get(handle).minimized) {
            Get(handle).minimized = false;
            Report(EventKind::Restored, handle);
        }
        // Showing normally activates, as SW_SHOWNORMAL does.
        activateWindow(handle);
    }
}

void OffscreenPlatform::activateWindow(HWND handle)
{
    Window& w = Get(handle);
    if (!w.visible)
        return;  // as on Windows, a hidden window does not become active
    // Raising comes before the test below, so a window that is already active still comes to the
    // front, without a second Activated.
    zOrder_.erase(std::remove(zOrder_.begin(), zOrder_.end(), handle), zOrder_.end());
    zOrder_.push_back(handle);
    if (active_ == handle)
        return;
    active_ = handle;
    Report(EventKind::Activated, handle);
}

void OffscreenPlatform::minimizeByUser(HWND handle)
{
    Get(handle).minimized = true;
    // Hides the visible windows owned by this one and marks them. One that was hidden already gets
    // no mark, and so is not shown by restoreByUser.
    for (HWND owned : zOrder_) {
        Window& w = windows_.at(owned);
        if (w.owner == handle && w.visible) {
            w.visible = false;
            w.hiddenWithOwner = true;
        }
    }
    // The active window may have been among those just hidden, and a hidden window may not stay
    // active.
    if (active_ && !windows_.at(active_).visible)
        active_ = nullptr;
    Report(EventKind::Minimized, handle);
}

// Undoes minimizeByUser: the marked windows reappear, each with a Paint, then Restored is
// reported, and activation comes last. Clearing the mark keeps a second restore from showing them
// again.
void OffscreenPlatform::restoreByUser(HWND handle)
{
    Get(handle).minimized = false;
    for (HWND owned : zOrder_) {
        Window& w = windows_.at(owned);
        if (w.owner == handle && w.hiddenWithOwner) {
            w.visible = true;
            w.hiddenWithOwner = false;
            Report(EventKind::Paint, owned);
        }
    }
    Report(EventKind::Restored, handle);
    activateByUser(handle);
}

void OffscreenPlatform::activateByUser(HWND handle)
{
    activateWindow(handle);
}

// The move is queued here and takes effect in the next pollEvents. An unknown handle throws now,
// not then.
void OffscreenPlatform::systemMoves(HWND handle, const Bounds& bounds)
{
    Get(handle);
    systemMoves_.emplace_back(handle, bounds);
}

void OffscreenPlatform::DeliverSystemMoves()
{
    std::vector<std::pair<HWND, Bounds>> moves;
    // The queue is emptied first, so moves that the sink asks for while these are reported wait
    // for the next poll.
    moves.swap(systemMoves_);
    // A report may lead to the destruction of a window whose move is still to come, so each handle
    // is looked up before use.
    for (const auto& [handle, bounds] : moves)
        if (windows_.count(handle))
            moveBySystem(handle, bounds);
}

// The way for changes the program did not make. The bounds are set before the report, so a sink
// that asks for them gets the new ones; equal bounds report nothing.
void OffscreenPlatform::moveBySystem(HWND handle, const Bounds& bounds)
{
    const Bounds old = Get(handle).bounds;
    setWindowBounds(handle, bounds);
    if (bounds != old) {
        Event event;
        event.kind = EventKind::BoundsChanged;
        event.window = handle;
        event.bounds = bounds;
        Report(event);
    }
}

// The program's own change of bounds: no event comes of it.
void OffscreenPlatform::setWindowBounds(HWND handle, const Bounds& bounds)
{
    Window& w = Get(handle);
    const Bounds old = w.bounds;
    w.bounds = bounds;
    if (bounds.width != old.width || bounds.height != old.height) {
        // The new size shows with the next present; a step that ends
        // without one shows it torn (CountTornSteps).
        w.awaitingFrame = w.visible && w.presents > 0;
    }
}

void OffscreenPlatform::CountTornSteps()
{
    for (auto& [handle, w] : windows_) {
        // A frame of 200 x 100 in a window widened to 300 x 100 counts once if nothing is
        // presented before the next poll. A window that went back to its frame's size in the
        // meantime does not count.
        if (w.awaitingFrame && (w.frame.width != w.bounds.width || w.frame.height != w.bounds.height))
            ++w.sizeChangesWithoutTheirFrame;
        w.awaitingFrame = false;
    }
}

Bounds OffscreenPlatform::windowBounds(HWND handle)
{
    return Get(handle).bounds;
}

void OffscreenPlatform::setMinimumSize(HWND handle, Size minimum)
{
    Get(handle).minimum = minimum;
}

void OffscreenPlatform::present(HWND handle, const Pixels& frame, const std::vector<Rect>& changed)
{
    Window& w = Get(handle);
    if (!frame.wellFormed())
        throw std::invalid_argument("present: a malformed frame");
    // Like a real window system, only what `changed` names is copied: a
    // framework that leaves something out shows the old pixels there, and
    // where the frame before had none, pixels no frame ever had.
    const int oldWidth = w.frame.width;
    const int oldHeight = w.frame.height;
    EnsureCapacity(w.frame, frame.width, frame.height);
    constexpr std::uint32_t kNeverPresented = 0xDEADBEEF;  // no colour: the top byte is set
    for (int y = 0; y < frame.height; ++y) {
        // Growing from 100 x 50 to 120 x 60 marks columns 100 to 119 in rows 0 to 49, and the
        // whole of rows 50 to 59. In a frame that is no larger, nothing is marked.
        const int from = y < oldHeight ? std::min(oldWidth, frame.width) : 0;
        std::fill(w.frame.row(y) + from, w.frame.row(y) + frame.width, kNeverPresented);
    }
    for (const Rect& rect : changed) {
        // The rectangle is cut to the frame: one that reaches from -10 to 20 copies columns 0 to
        // 19.
        const int left = std::max(0, rect.left);
        const int top = std::max(0, rect.top);
        const int right = std::min(frame.width, rect.right());
        const int bottom = std::min(frame.height, rect.bottom());
        for (int y = top; y < bottom; ++y)
            std::copy(frame.row(y) + left, frame.row(y) + right, w.frame.row(y) + left);
    }
    w.lastChanged = changed;
    ++w.presents;
    w.awaitingFrame = false;
}

void OffscreenPlatform::showLastFrame(HWND handle)
{
    Get(handle);  // the frame presented last is what the window shows
}

// An unknown handle gives false and not an exception, so this can be asked about a window that is
// gone.
bool OffscreenPlatform::windowShown(HWND handle)
{
    auto it = windows_.find(handle);
    return it != windows_.end() && it->second.visible;
}

WindowClient* OffscreenPlatform::clientOf(HWND handle)
{
    auto it = windows_.find(handle);
    return it == windows_.end() ? nullptr : it->second.client;
}

void OffscreenPlatform::setCursorShape(HWND handle, CursorShape shape)
{
    Get(handle).cursor = shape;
}

void OffscreenPlatform::capturePointer(HWND handle)
{
    Get(handle);
    const HWND previous = capture_;
    // The new holder is stored before the old one is told, so a capture or release the sink makes
    // in answer is not overwritten. Capturing again for the same window reports nothing.
    capture_ = handle;
    if (previous && previous != handle)
        ReportCaptureLost(previous, handle);
}

void OffscreenPlatform::releasePointer()
{
    const HWND old = capture_;
    // Cleared before the report: a release made from inside it finds no holder and reports nothing
    // more.
    capture_ = nullptr;
    if (old)
        ReportCaptureLost(old, nullptr);
}

void OffscreenPlatform::ReportCaptureLost(HWND window, HWND other)
{
    Event event;
    event.kind = EventKind::CaptureLost;
    event.window = window;
    event.other = other;
    Report(event);
}

// --- input -------------------------------------------------------------------

LRESULT OffscreenPlatform::Report(Event event)
{
    if (!sink_)
        return 0;
    event.screen = {cursor_.x, cursor_.y};
    // Time here is a count of the reports, so each event is one later than the one before, however
    // fast they come.
    event.time = ++time_;
    return sink_->report(event);
}

LRESULT OffscreenPlatform::Report(EventKind kind, HWND window)
{
    Event event;
    event.kind = kind;
    event.window = window;
    return Report(event);
}

void OffscreenPlatform::ReportPointer(EventKind kind, Button button)
{
    // A captured pointer goes to its holder wherever it is. Without a capture the event goes to
    // the window below the pointer, and is dropped if there is none.
    const HWND target = capture_ ? capture_ : windowAt(cursor_.x, cursor_.y);
    if (!target)
        return;
    const Bounds& b = Get(target).bounds;
    Event event;
    event.kind = kind;
    event.window = target;
    // Relative to the window, and negative to the left of it or above: the cursor at (90, 60) over
    // a capturing window at (100, 50) gives (-10, 10).
    event.position = {cursor_.x - b.left, cursor_.y - b.top};
    event.button = MouseButtonOf(button);
    event.held = buttonsHeld_;
    Report(event);
}

void OffscreenPlatform::ReportKey(EventKind kind, WPARAM virtualKey)
{
    HWND target = nullptr;
    // The loop runs from bottom to top and keeps the last match, so keys go to the topmost visible
    // window, whichever one is active.
    for (HWND handle : zOrder_) {
        const Window& w = windows_.at(handle);
        if (w.visible && !w.isApplicationWindow)
            target = handle;
    }
    if (!target)
        return;
    Event event;
    event.kind = kind;
    event.window = target;
    event.key = static_cast<unsigned>(virtualKey);
    Report(event);
}

void OffscreenPlatform::keyDown(WPARAM virtualKey)
{
    ReportKey(EventKind::KeyPressed, virtualKey);
}

void OffscreenPlatform::keyUp(WPARAM virtualKey)
{
    ReportKey(EventKind::KeyReleased, virtualKey);
}

void OffscreenPlatform::moveMouse(int x, int y)
{
    cursor_ = {x, y};
    if (moving_) {
        // Each step is measured from the start of the move, so steps do not add up errors: grabbed
        // at x 110 with left at 100, a pointer at 125 puts left at 115. The window gets
        // BoundsChanged and no PointerMoved.
        Bounds to = moveStart_;
        to.left += x - moveFrom_.x;
        to.top += y - moveFrom_.y;
        moveBySystem(moving_, to);
        return;
    }
    ReportPointer(EventKind::PointerMoved, Button::Left);
}

void OffscreenPlatform::press(Button button)
{
    // Set before the report, because a press lists its own button as held. A release clears the
    // bit first for the matching reason.
    buttonsHeld_ |= ButtonBit(button);
    ReportPointer(EventKind::PointerPressed, button);
}

void OffscreenPlatform::release(Button button)
{
    buttonsHeld_ &= ~ButtonBit(button);
    if (moving_ && button == Button::Left)
        return;  // the move loop takes it
    ReportPointer(EventKind::PointerReleased, button);
}

// --- events ------------------------------------------------------------------

void OffscreenPlatform::attach(EventSink* sink)
{
    sink_ = sink;
}

void OffscreenPlatform::pollEvents()
{
    // The last step is judged before new moves are delivered, so a window resized by those has
    // until the next poll to present its frame.
    CountTornSteps();
    DeliverSystemMoves();
    bool woken = false;
    {
        // The lock is held just to take the flag: the sink may then call wake() from the report
        // without blocking on it. Several wakes before one poll make a single event.
        std::lock_guard<std::mutex> lock(wakeMutex_);
        woken = wakePending_;
        wakePending_ = false;
    }
    if (woken)
        Report(EventKind::Wake, nullptr);
}

void OffscreenPlatform::waitEvents()
{
    // The hook takes the place of blocking, so a caller can supply the next input from it.
    if (onIdle) {
        onIdle();
        return;
    }
    std::unique_lock<std::mutex> lock(wakeMutex_);
    // The flag is left set for pollEvents to clear and report. A wake that came before the wait
    // ends it at once.
    wakeSignal_.wait(lock, [this] { return wakePending_; });
}

void OffscreenPlatform::wake()
{
    {
        // Changed under the mutex, so a waiter cannot test the flag and fall asleep between this
        // change and the signal.
        std::lock_guard<std::mutex> lock(wakeMutex_);
        wakePending_ = true;
    }
    wakeSignal_.notify_all();
}

void OffscreenPlatform::beginMove(HWND handle, POINT from)
{
    ++moveLoopsRun;
    // The capture is set directly, so neither its former holder nor this window, when the move
    // ends, gets CaptureLost. While moving_ is set, moveMouse drags the window; the moveLoop hook
    // plays the whole move before this returns.
    capture_ = handle;
    moving_ = handle;
    moveFrom_ = from;
    moveStart_ = Get(handle).bounds;
    try {
        if (moveLoop)
            moveLoop(handle);
    } catch (...) {
        // Without this, later calls to moveMouse would go on dragging the window after a failed
        // move.
        moving_ = nullptr;
        capture_ = nullptr;
        throw;
    }
    moving_ = nullptr;
    capture_ = nullptr;
    // The end of the move counts as letting go of the left button, even if the hook did not
    // release it.
    buttonsHeld_ &= ~ButtonBit(Button::Left);
}

LRESULT OffscreenPlatform::offerFocus(HWND handle)
{
    return Report(EventKind::FocusOffered, handle);
}

void OffscreenPlatform::askToClose(HWND handle)
{
    Get(handle);
    Report(EventKind::CloseAsked, handle);
}

bool OffscreenPlatform::messageBox(HWND owner, const std::string& text, const std::string& caption)
{
    if (!hasMessageBox)
        return false;
    // Recorded before the hook runs, so the hook can already find the box in the list.
    messageBoxes.push_back({owner, text, caption});
    if (onMessageBox)
        onMessageBox(messageBoxes.back());
    return true;
}

// --- resources -----------------------------------------------------------------

std::string OffscreenPlatform::ResourceKey(std::string name)
{
    // Lookups go by the upper-case form, so whatever is stored must be stored under a key made the
    // same way.
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

bool OffscreenPlatform::rcdataResource(const std::string& name, std::string& bytes)
{
    // Runs before the lookup, so a resource that the hook adds or removes already counts for this
    // call.
    if (beforeResource)
        beforeResource(name);
    auto it = rcdata_.find(ResourceKey(name));
    if (it == rcdata_.end())
        return false;
    bytes = it->second;
    return true;
}

HBITMAP OffscreenPlatform::loadBitmap(const std::string& name)
{
    auto it = bitmapResources_.find(ResourceKey(name));
    if (it == bitmapResources_.end())
        return nullptr;
    // Each load makes a new handle with its own copy of the pixels, even for the same name, and
    // each needs its own deleteBitmap.
    const HBITMAP handle = reinterpret_cast<HBITMAP>(nextHandle_);
    nextHandle_ += 0x10;
    bitmaps_[handle] = it->second;
    return handle;
}

Pixels OffscreenPlatform::bitmapPixels(HBITMAP bitmap)
{
    auto it = bitmaps_.find(bitmap);
    if (it == bitmaps_.end())
        throw std::logic_error("not a live bitmap handle");
    return it->second;
}

void OffscreenPlatform::deleteBitmap(HBITMAP bitmap)
{
    // A wrong or repeated delete is counted and does not throw, so the caller can look at the
    // number afterwards.
    if (!bitmaps_.erase(bitmap))
        ++badBitmapDeletes;
}

std::vector<Resources::Bitmap> OffscreenPlatform::bitmapResources()
{
    std::vector<Bitmap> resources;
    for (const auto& [name, bytes] : bitmapBytes_)
        resources.push_back({name, bytes});
    return resources;
}

void OffscreenPlatform::checkResources()
{
    if (!misplacedResource.empty())
        throw DamagedResource(misplacedResource);
}

// --- text ----------------------------------------------------------------------

TextMetrics OffscreenPlatform::textMetrics(const FontRequest& font)
{
    // A text in textFailure makes the ordinary fonts fail with that message. Requests that allow
    // the built-in font still succeed, unless builtInFontFails is set too.
    if (textFailure.empty())
        return text::Metrics(font);
    if (!font.builtInFallback || builtInFontFails)
        throw std::runtime_error(textFailure);
    return text::BuiltInMetrics(font);
}

TextImage OffscreenPlatform::renderText(const FontRequest& font, const std::string& text)
{
    if (textFailure.empty())
        return text::Render(font, text);
    // The same rule as in textMetrics, so measuring and drawing fall back to the built-in font
    // together.
    if (!font.builtInFallback || builtInFontFails)
        throw std::runtime_error(textFailure);
    return text::BuiltInRender(font, text);
}

}  // namespace platform
