// The message queue: taking, peeking, dispatching, sending and posting
// messages, quitting, waking the GUI thread from another one, and the
// message box that keeps input from every other window while it is up.

#include "platform/win32/win32_backend.h"

#include <string>
#include <vector>

namespace platform {
namespace win32 {

namespace {

const char* const kWakeClassName = "PeekabooWakeWindow";

struct EnabledWindows {
    HWND except = nullptr;
    std::vector<HWND> windows;
};

BOOL CALLBACK collectEnabledWindow(HWND window, LPARAM data)
{
    auto* collected = reinterpret_cast<EnabledWindows*>(data);
    if (window != collected->except && IsWindowVisible(window) && IsWindowEnabled(window)) {
        collected->windows.push_back(window);
    }
    return TRUE;
}

// Disables the visible top-level windows of this thread but `except`,
// returning them so that they can be enabled again.
std::vector<HWND> disableThreadWindows(HWND except)
{
    EnabledWindows collected;
    collected.except = except;
    EnumThreadWindows(GetCurrentThreadId(), &collectEnabledWindow,
                      reinterpret_cast<LPARAM>(&collected));
    for (HWND window : collected.windows) {
        EnableWindow(window, FALSE);
    }
    return collected.windows;
}

}  // namespace

WindowClient* Win32Platform::clientOf(HWND window)
{
    auto found = windows_.find(window);
    return found == windows_.end() ? nullptr : found->second->client;
}

void Win32Platform::waitEvents()
{
    requestAskedPaints();
    WaitMessage();
}

bool Win32Platform::getMessage(MSG& msg)
{
    for (;;) {
        rethrowWindowProcedureException();
        if (takeWake(msg)) {
            return true;
        }
        requestAskedPaints();
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == -1) {
            throw std::runtime_error(lastErrorText("GetMessageA"));
        }
        if (got == 0) {
            rethrowBeforeQuit(msg);
            return false;
        }
        if (msg.hwnd == wakeWindow_) {
            continue;  // the wake's carrier: takeWake answers for it
        }
        // A failure in a message sent while waiting surfaces with the
        // next call, so that the message taken now is not lost.
        return true;
    }
}

bool Win32Platform::peekMessage(MSG& msg)
{
    for (;;) {
        rethrowWindowProcedureException();
        if (takeWake(msg)) {
            return true;
        }
        requestAskedPaints();
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            rethrowWindowProcedureException();
            return false;
        }
        if (msg.message == WM_QUIT) {
            // Peeking is not the loop's end: leave the quit for getMessage.
            PostQuitMessage(static_cast<int>(msg.wParam));
            rethrowWindowProcedureException();
            return false;
        }
        if (msg.hwnd != wakeWindow_) {
            return true;
        }
    }
}

void Win32Platform::dispatchMessage(const MSG& msg)
{
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    rethrowWindowProcedureException();
}

LRESULT Win32Platform::sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = SendMessageA(window, message, wParam, lParam);
    rethrowWindowProcedureException();
    return result;
}

void Win32Platform::postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!PostMessageA(window, message, wParam, lParam)) {
        throw std::runtime_error(lastErrorText("PostMessageA"));
    }
}

void Win32Platform::postQuit(int exitCode) { PostQuitMessage(exitCode); }

void Win32Platform::wake()
{
    // The flag is the wake; the posted message only ends a wait. Another
    // loop (a move loop, a message box) may take the message, but not
    // the flag, which the next getMessage or peekMessage sees.
    if (!wakePending_.exchange(true)) {
        PostMessageA(wakeWindow_, WM_NULL, 0, 0);
    }
}

bool Win32Platform::messageBox(HWND owner, const std::string& text, const std::string& caption)
{
    // MessageBoxA disables only its owner, and the owner is the hidden
    // application window; the windows it owns must wait for the box too.
    std::vector<HWND> disabled = disableThreadWindows(owner);
    UINT style = MB_OK | MB_ICONERROR | (owner ? MB_APPLMODAL : MB_TASKMODAL);
    requestAskedPaints();
    ++otherLoops_;
    int answer = MessageBoxA(owner, text.c_str(), caption.c_str(), style);
    --otherLoops_;
    DWORD error = GetLastError();
    for (HWND window : disabled) {
        EnableWindow(window, TRUE);
    }
    if (answer == 0) {
        SetLastError(error);
        throw std::runtime_error(lastErrorText("MessageBoxA \"" + caption + "\""));
    }
    // A failure in a window procedure while the box was up is left
    // pending: the caller is usually busy reporting another one.
    return true;
}

// A message-only window of the GUI thread: what wake() posts to.
void Win32Platform::createWakeWindow()
{
    WNDCLASSEXA wakeClass{};
    wakeClass.cbSize = sizeof(wakeClass);
    wakeClass.lpfnWndProc = &DefWindowProcA;
    wakeClass.hInstance = moduleInstance();
    wakeClass.lpszClassName = kWakeClassName;
    if (!RegisterClassExA(&wakeClass)) {
        throw std::runtime_error(lastErrorText("registering the wake window class"));
    }
    wakeWindow_ = CreateWindowExA(0, kWakeClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, moduleInstance(),
                                  nullptr);
    if (!wakeWindow_) {
        throw std::runtime_error(lastErrorText("creating the wake window"));
    }
}

bool Win32Platform::takeWake(MSG& msg)
{
    if (!wakePending_.exchange(false)) {
        return false;
    }
    msg = MSG{};
    msg.message = WM_NULL;
    msg.time = GetMessageTime();
    GetCursorPos(&msg.pt);
    return true;
}

}  // namespace win32
}  // namespace platform
