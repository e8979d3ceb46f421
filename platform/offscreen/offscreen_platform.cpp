#include "platform/offscreen/offscreen_platform.h"

#include "platform/text/freetype_text.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace platform {

namespace {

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
    return button == Button::Left ? 1u : button == Button::Right ? 2u : 4u;
}

}  // namespace

HINSTANCE OffscreenPlatform::moduleInstance()
{
    return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x400000));
}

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
    for (auto it = zOrder_.rbegin(); it != zOrder_.rend(); ++it) {
        const Window& w = windows_.at(*it);
        if (!w.visible || w.isApplicationWindow)
            continue;
        const int lx = x - w.bounds.left;
        const int ly = y - w.bounds.top;
        if (lx < 0 || ly < 0 || lx >= w.bounds.width || ly >= w.bounds.height)
            continue;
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
    sendMessage(handle, WM_DESTROY, 0, 0);
    windows_.erase(handle);
    zOrder_.erase(std::remove(zOrder_.begin(), zOrder_.end(), handle), zOrder_.end());
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [handle](const MSG& m) { return m.hwnd == handle; }), queue_.end());
}

void OffscreenPlatform::showWindow(HWND handle, ShowMode mode)
{
    Window& w = Get(handle);
    w.mode = mode;
    w.visible = mode != ShowMode::Hide;
    w.hiddenWithOwner = false;
    if (mode == ShowMode::MinimizedNoActivate && !w.minimized) {
        w.minimized = true;
        sendMessage(handle, WM_SIZE, SIZE_MINIMIZED, 0);
    }
    if (!w.visible && active_ == handle)
        active_ = nullptr;
    if (w.visible) {
        zOrder_.erase(std::remove(zOrder_.begin(), zOrder_.end(), handle), zOrder_.end());
        zOrder_.push_back(handle);
        w.needsPaint = true;
    }
    if (mode == ShowMode::Maximized)
        setWindowBounds(handle, {0, 0, screen.width, screen.height});
    if (mode == ShowMode::Normal || mode == ShowMode::Maximized) {
        if (w.minimized) {
            w.minimized = false;
            sendMessage(handle, WM_SIZE, SIZE_RESTORED, 0);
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
    zOrder_.erase(std::remove(zOrder_.begin(), zOrder_.end(), handle), zOrder_.end());
    zOrder_.push_back(handle);
    if (active_ == handle)
        return;
    const HWND previous = active_;
    active_ = handle;
    if (previous && windows_.count(previous))
        sendMessage(previous, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(handle));
    sendMessage(handle, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous));
}

void OffscreenPlatform::minimizeByUser(HWND handle)
{
    Get(handle).minimized = true;
    for (HWND owned : zOrder_) {
        Window& w = windows_.at(owned);
        if (w.owner == handle && w.visible) {
            w.visible = false;
            w.hiddenWithOwner = true;
        }
    }
    if (active_ && !windows_.at(active_).visible)
        active_ = nullptr;
    sendMessage(handle, WM_SIZE, SIZE_MINIMIZED, 0);
}

void OffscreenPlatform::restoreByUser(HWND handle)
{
    Get(handle).minimized = false;
    for (HWND owned : zOrder_) {
        Window& w = windows_.at(owned);
        if (w.owner == handle && w.hiddenWithOwner) {
            w.visible = true;
            w.hiddenWithOwner = false;
            w.needsPaint = true;
        }
    }
    sendMessage(handle, WM_SIZE, SIZE_RESTORED, 0);
    activateByUser(handle);
}

void OffscreenPlatform::activateByUser(HWND handle)
{
    activateWindow(handle);
}

void OffscreenPlatform::systemMoves(HWND handle, const Bounds& bounds)
{
    Get(handle);
    systemMoves_.emplace_back(handle, bounds);
}

void OffscreenPlatform::DeliverSystemMoves()
{
    std::vector<std::pair<HWND, Bounds>> moves;
    moves.swap(systemMoves_);
    for (const auto& [handle, bounds] : moves)
        if (windows_.count(handle))
            setWindowBounds(handle, bounds);
}

void OffscreenPlatform::setWindowBounds(HWND handle, const Bounds& bounds)
{
    Window& w = Get(handle);
    const Bounds old = w.bounds;
    w.bounds = bounds;
    if (bounds.left != old.left || bounds.top != old.top)
        sendMessage(handle, WM_MOVE, 0, MAKELPARAM(bounds.left, bounds.top));
    if (bounds.width != old.width || bounds.height != old.height) {
        Get(handle).needsPaint = true;
        sendMessage(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(bounds.width, bounds.height));
        // A real window system shows the new size when this returns: the
        // frame for it must have been presented by then.
        Window& now = Get(handle);
        if (now.visible && now.presents > 0 &&
            (now.frame.width != bounds.width || now.frame.height != bounds.height))
            ++now.sizeChangesWithoutTheirFrame;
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
    // framework that leaves something out shows the old pixels there.
    EnsureCapacity(w.frame, frame.width, frame.height);
    for (const Rect& rect : changed) {
        const int left = std::max(0, rect.left);
        const int top = std::max(0, rect.top);
        const int right = std::min(frame.width, rect.right());
        const int bottom = std::min(frame.height, rect.bottom());
        for (int y = top; y < bottom; ++y)
            std::copy(frame.row(y) + left, frame.row(y) + right, w.frame.row(y) + left);
    }
    w.lastChanged = changed;
    ++w.presents;
    w.needsPaint = false;
}

void OffscreenPlatform::invalidate(HWND handle)
{
    Get(handle).needsPaint = true;
}

void OffscreenPlatform::setCursorShape(HWND handle, CursorShape shape)
{
    Get(handle).cursor = shape;
}

void OffscreenPlatform::capturePointer(HWND handle)
{
    Get(handle);
    if (capture_ && capture_ != handle)
        sendMessage(capture_, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(handle));
    capture_ = handle;
}

void OffscreenPlatform::releasePointer()
{
    const HWND old = capture_;
    capture_ = nullptr;
    if (old)
        sendMessage(old, WM_CAPTURECHANGED, 0, 0);
}

// --- input -------------------------------------------------------------------

WPARAM OffscreenPlatform::HeldKeys() const
{
    WPARAM keys = 0;
    if (buttonsHeld_ & ButtonBit(Button::Left))
        keys |= MK_LBUTTON;
    if (buttonsHeld_ & ButtonBit(Button::Right))
        keys |= MK_RBUTTON;
    if (buttonsHeld_ & ButtonBit(Button::Middle))
        keys |= MK_MBUTTON;
    return keys;
}

void OffscreenPlatform::QueueMouse(UINT message)
{
    const HWND target = capture_ ? capture_ : windowAt(cursor_.x, cursor_.y);
    if (!target)
        return;
    const Bounds& b = Get(target).bounds;
    MSG msg{};
    msg.hwnd = target;
    msg.message = message;
    msg.wParam = HeldKeys();
    msg.lParam = MAKELPARAM(cursor_.x - b.left, cursor_.y - b.top);
    msg.time = ++time_;
    msg.pt = cursor_;
    queue_.push_back(msg);
}

void OffscreenPlatform::QueueKey(UINT message, WPARAM virtualKey)
{
    HWND target = nullptr;
    for (HWND handle : zOrder_) {
        const Window& w = windows_.at(handle);
        if (w.visible && !w.isApplicationWindow)
            target = handle;
    }
    if (!target)
        return;
    MSG msg{};
    msg.hwnd = target;
    msg.message = message;
    msg.wParam = virtualKey;
    msg.time = ++time_;
    msg.pt = cursor_;
    queue_.push_back(msg);
}

void OffscreenPlatform::keyDown(WPARAM virtualKey)
{
    QueueKey(WM_KEYDOWN, virtualKey);
}

void OffscreenPlatform::keyUp(WPARAM virtualKey)
{
    QueueKey(WM_KEYUP, virtualKey);
}

void OffscreenPlatform::moveMouse(int x, int y)
{
    cursor_ = {x, y};
    if (moving_) {
        Bounds to = moveStart_;
        to.left += x - moveFrom_.x;
        to.top += y - moveFrom_.y;
        setWindowBounds(moving_, to);
        return;
    }
    QueueMouse(WM_MOUSEMOVE);
}

void OffscreenPlatform::press(Button button)
{
    buttonsHeld_ |= ButtonBit(button);
    QueueMouse(button == Button::Left ? WM_LBUTTONDOWN : button == Button::Right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN);
}

void OffscreenPlatform::release(Button button)
{
    buttonsHeld_ &= ~ButtonBit(button);
    if (moving_ && button == Button::Left)
        return;  // the move loop takes it
    QueueMouse(button == Button::Left ? WM_LBUTTONUP : button == Button::Right ? WM_RBUTTONUP : WM_MBUTTONUP);
}

// --- messages ----------------------------------------------------------------

bool OffscreenPlatform::TakeWake(MSG& msg)
{
    std::lock_guard<std::mutex> lock(wakeMutex_);
    if (!wakePending_)
        return false;
    wakePending_ = false;
    msg = MSG{};
    msg.message = WM_NULL;
    msg.time = ++time_;
    msg.pt = cursor_;
    return true;
}

bool OffscreenPlatform::TakePaint(MSG& msg)
{
    // As on Windows, a paint comes when nothing else is waiting.
    for (HWND handle : zOrder_) {
        Window& w = windows_.at(handle);
        if (w.needsPaint && w.visible && w.client) {
            msg = MSG{};
            msg.hwnd = handle;
            msg.message = WM_PAINT;
            msg.pt = cursor_;
            return true;
        }
    }
    return false;
}

bool OffscreenPlatform::peekMessage(MSG& msg)
{
    DeliverSystemMoves();
    if (!queue_.empty()) {
        msg = queue_.front();
        queue_.pop_front();
        return true;
    }
    if (TakeWake(msg))
        return true;
    // A quit waits for getMessage, and no paint comes before it.
    if (quitPending_)
        return false;
    return TakePaint(msg);
}

bool OffscreenPlatform::getMessage(MSG& msg)
{
    bool idleCalled = false;
    for (;;) {
        if (peekMessage(msg))
            return true;
        if (quitPending_) {
            quitPending_ = false;
            msg = MSG{};
            msg.message = WM_QUIT;
            msg.wParam = static_cast<WPARAM>(quitCode_);
            return false;
        }
        if (onIdle && !idleCalled) {
            idleCalled = true;
            onIdle();
            continue;
        }
        std::unique_lock<std::mutex> lock(wakeMutex_);
        wakeSignal_.wait(lock, [this] { return wakePending_; });
        idleCalled = false;
    }
}

void OffscreenPlatform::wake()
{
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        wakePending_ = true;
    }
    wakeSignal_.notify_all();
}

void OffscreenPlatform::dispatchMessage(const MSG& msg)
{
    if (windows_.count(msg.hwnd))
        sendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

LRESULT OffscreenPlatform::sendMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowClient* client = Get(handle).client;
    LRESULT result = 0;
    if (client && client->windowMessage(handle, message, wParam, lParam, result))
        return result;
    // The window system's own behaviour for what the window left alone.
    if (message == WM_PAINT) {
        auto it = windows_.find(handle);
        if (it != windows_.end())
            it->second.needsPaint = false;
    } else if (message == WM_NCLBUTTONDOWN && wParam == HTCAPTION) {
        ++moveLoopsRun;
        capture_ = handle;
        moving_ = handle;
        moveFrom_ = cursor_;
        moveStart_ = Get(handle).bounds;
        try {
            if (moveLoop)
                moveLoop(handle);
        } catch (...) {
            moving_ = nullptr;
            capture_ = nullptr;
            throw;
        }
        moving_ = nullptr;
        capture_ = nullptr;
        buttonsHeld_ &= ~ButtonBit(Button::Left);
    }
    return 0;
}

void OffscreenPlatform::postMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg{};
    msg.hwnd = handle;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = ++time_;
    msg.pt = cursor_;
    queue_.push_back(msg);
}

void OffscreenPlatform::postQuit(int exitCode)
{
    quitCode_ = exitCode;
    quitPosted_ = true;
    quitPending_ = true;
}

bool OffscreenPlatform::messageBox(HWND owner, const std::string& text, const std::string& caption)
{
    if (!hasMessageBox)
        return false;
    messageBoxes.push_back({owner, text, caption});
    if (onMessageBox)
        onMessageBox(messageBoxes.back());
    return true;
}

// --- resources -----------------------------------------------------------------

std::string OffscreenPlatform::ResourceKey(std::string name)
{
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

bool OffscreenPlatform::rcdataResource(const std::string& name, std::string& bytes)
{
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

// --- text ----------------------------------------------------------------------

TextMetrics OffscreenPlatform::textMetrics(const FontRequest& font)
{
    if (!textFailure.empty())
        throw std::runtime_error(textFailure);
    return text::Metrics(font);
}

TextImage OffscreenPlatform::renderText(const FontRequest& font, const std::string& text)
{
    if (!textFailure.empty())
        throw std::runtime_error(textFailure);
    return text::Render(font, text);
}

}  // namespace platform
