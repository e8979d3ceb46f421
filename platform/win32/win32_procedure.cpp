// The window procedure of the backend's windows, and how a client's
// exception gets past user32.
//
// A C++ exception must never unwind through a window procedure: the
// procedure is called from inside user32, which has no unwind information.
// So the window procedure catches whatever a client throws, keeps it, and
// the backend rethrows it as soon as the Win32 call that ran the procedure
// (DispatchMessageA, SendMessageA, SetWindowPos, ...) has returned.

#include "platform/win32/win32_backend.h"

#include "platform/message_record.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace platform {
namespace win32 {

LRESULT CALLBACK Win32Platform::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Win32Platform& self = instance();
    if (message == WM_NCCREATE) {
        auto* created = reinterpret_cast<CREATESTRUCTA*>(lParam);
        if (self.creating_ && self.creating_.get() == created->lpCreateParams) {
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self.creating_.get()));
            self.windows_[window] = std::move(self.creating_);
        }
    }
    WindowState* state = stateFromWindow(window);
    if (!state) {
        return DefWindowProcA(window, message, wParam, lParam);
    }

    LRESULT result = 0;
    bool handled = self.offerToClient(*state, window, message, wParam, lParam, result);
    // The client may have destroyed its own window meanwhile.
    state = stateFromWindow(window);
    if (!state) {
        return handled ? result : DefWindowProcA(window, message, wParam, lParam);
    }

    switch (message) {
    case WM_PAINT:
        // The client may have presented a new frame and validated the
        // window; whatever it left invalid shows the stored frame.
        if (GetUpdateRect(window, nullptr, FALSE)) {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            self.drawFrameQuietly(dc, window, *state);
            EndPaint(window, &paint);
        }
        state->paintAsked = false;
        state->paintRequested = false;
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        self.forgetWindow(window);
        return handled ? result : DefWindowProcA(window, message, wParam, lParam);
    default:
        break;
    }
    if (handled) {
        return result;
    }
    switch (message) {
    case WM_ERASEBKGND:
        return 1;  // every pixel comes from the frame: erasing would only flicker
    case WM_NCPAINT:
        // A borderless window has no frame to paint. Wine's default would
        // take a DC and tell the desktop process at every resize step.
        if (!state->isApplication)
            return 0;
        break;
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize.x = std::max<LONG>(limits->ptMinTrackSize.x, state->minimum.width);
        limits->ptMinTrackSize.y = std::max<LONG>(limits->ptMinTrackSize.y, state->minimum.height);
        return 0;
    }
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            SetCursor(LoadCursorA(nullptr, standardCursorName(state->cursor)));
            return TRUE;
        }
        break;
    case WM_NCLBUTTONDOWN:
    case WM_SYSCOMMAND:
        return self.defaultInOtherLoop(window, message, wParam, lParam);
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

namespace {

Bounds BoundsOf(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// The event a message delivered to the window stands for; false for one
// that none stands for, which goes to DefWindowProc.
bool EventOf(const WindowState& state, HWND window, UINT message, WPARAM wParam, LPARAM lParam, Event& event)
{
    const DWORD position = GetMessagePos();
    const POINT screen{static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
    event = Event{};
    event.window = window;
    event.screen = {screen.x, screen.y};
    event.time = static_cast<DWORD>(GetMessageTime());
    switch (message) {
    case WM_MOVE:
        if (state.isApplication)
            return false;
        event.kind = EventKind::BoundsChanged;
        event.bounds = BoundsOf(window);
        return true;
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED) {
            event.kind = EventKind::Minimized;
        } else if (state.isApplication) {
            if (wParam != SIZE_RESTORED)
                return false;
            event.kind = EventKind::Restored;
        } else {
            event.kind = EventKind::BoundsChanged;
            event.bounds = BoundsOf(window);
        }
        return true;
    case WM_ACTIVATE:
        // Active and not minimised.
        if (LOWORD(wParam) == WA_INACTIVE || HIWORD(wParam) != 0)
            return false;
        event.kind = EventKind::Activated;
        return true;
    case WM_MOUSEACTIVATE:
        event.kind = EventKind::FocusOffered;
        return true;
    case WM_DESTROY:
        event.kind = EventKind::Destroyed;
        return true;
    default: {
        const DWORD time = event.time;
        if (!EventFor(window, message, wParam, lParam, screen, event))
            return false;
        event.time = time;
        return true;
    }
    }
}

}  // namespace

// Runs the client with no exception escaping into user32. A client that
// throws has handled the message with result 0; the exception waits in
// pendingException_ for the backend to rethrow it.
bool Win32Platform::offerToClient(WindowState& state, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                  LRESULT& result)
{
    try {
        Event event;
        if (!EventOf(state, window, message, wParam, lParam, event))
            return false;
        return state.client->windowEvent(event, result);
    } catch (...) {
        if (!pendingException_) {
            pendingException_ = std::current_exception();
        }
        result = 0;
        return true;
    }
}

void Win32Platform::rethrowWindowProcedureException()
{
    if (pendingException_) {
        std::exception_ptr failure = pendingException_;
        pendingException_ = nullptr;
        std::rethrow_exception(failure);
    }
}

void Win32Platform::rethrowBeforeQuit(const MSG& quit)
{
    if (pendingException_) {
        PostQuitMessage(static_cast<int>(quit.wParam));  // the loop still has to see it
        rethrowWindowProcedureException();
    }
}

}  // namespace win32
}  // namespace platform
