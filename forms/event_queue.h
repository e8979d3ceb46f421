// The framework's message queue over a backend's typed events: the Win32
// rules for the messages the loop takes, written once. Input, closes and
// posted messages are queued in order and pass the application's hook as
// message records; a newer pointer move replaces one still waiting; what
// the window system changes on its own (bounds, the capture, a destroy)
// goes to the window's client at once; a paint comes only when nothing
// else waits, and never after the quit has been asked for.
#pragma once

#include "platform/platform.h"

#include <deque>
#include <vector>

namespace forms {

class EventQueue final : public platform::MessageQueue, public platform::EventSink {
public:
    // Attaches itself to `system` for as long as it lives.
    explicit EventQueue(platform::Platform& system);
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    platform::Platform& system() const { return system_; }

    bool getMessage(MSG& msg) override;
    bool peekMessage(MSG& msg) override;
    void dispatchMessage(const MSG& msg) override;
    LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void postQuit(int exitCode) override;
    void invalidate(HWND window) override;
    void validate(HWND window) override;

    LRESULT report(const platform::Event& event) override;
    const platform::Event* takenEvent() const override { return hasTaken_ ? &taken_ : nullptr; }

    std::size_t queued() const { return queue_.size(); }
    // postQuit was called, and getMessage has not taken the quit yet.
    bool quitAsked() const { return quitPending_; }

private:
    bool takeReady(MSG& msg);
    // Hands the event to its window's client; what the client leaves
    // unhandled gets the window system's default.
    LRESULT deliver(const platform::Event& event);
    void forget(HWND window);

    platform::Platform& system_;
    std::deque<platform::Event> queue_;
    std::vector<HWND> paints_;  // windows to be painted, in the order they asked
    bool wakePending_ = false;
    bool quitPending_ = false;
    int quitCode_ = 0;
    // The event behind the message taken last, so that its window gets it
    // with full-width coordinates, however the record packs them.
    platform::Event taken_;
    MSG takenMessage_{};
    bool hasTaken_ = false;
    platform::Point pointer_;  // where the pointer was for the latest event
    DWORD time_ = 0;
};

// The queue of the framework's loop: the window system's own where it has
// one whose messages the hook must see as they are (Win32); otherwise the
// one installed with the backend a test installed, or an EventQueue over
// the build's own backend, made when first asked for.
platform::MessageQueue& Queue();
// For tests that install a backend of their own: its queue (null restores).
void InstallQueue(platform::MessageQueue* queue);

// An EventQueue over `system`, installed as the loop's queue for as long
// as it lives.
class ScopedQueue {
public:
    explicit ScopedQueue(platform::Platform& system) : queue_(system) { InstallQueue(&queue_); }
    ~ScopedQueue() { InstallQueue(nullptr); }
    ScopedQueue(const ScopedQueue&) = delete;
    ScopedQueue& operator=(const ScopedQueue&) = delete;
    EventQueue& queue() { return queue_; }

private:
    EventQueue queue_;
};

}  // namespace forms
