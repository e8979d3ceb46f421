/*
 * Turns the events a platform backend reports into the messages the application's loop takes, and
 * hands them back as events to the window's client. The backend calls report, which either stores
 * an event or delivers it on the spot. getMessage and peekMessage both draw on takeReady, which
 * polls the backend and picks what comes next; dispatchMessage then sends the taken event on
 * through deliver. sendMessage skips the waiting line and goes straight to the client. The last
 * pointer position and time are kept here to stamp messages that bring none of their own.
 */
#include "forms/event_queue.h"

#include "platform/message_record.h"

#include <algorithm>
#include <stdexcept>

namespace forms {

using platform::Event;
using platform::EventKind;

EventQueue::EventQueue(platform::Platform& system) : system_(system)
{
    system_.attach(this);
}

EventQueue::~EventQueue()
{
    system_.attach(nullptr);
}

LRESULT EventQueue::report(const Event& event)
{
    if (platform::IsPointerEvent(event.kind) || event.kind == EventKind::Wake)
        pointer_ = event.screen;
    // A time of zero means the event has none, so the last known time stays.
    if (event.time)
        time_ = event.time;
    switch (event.kind) {
    // Only the last entry is compared: move, press, move stays three entries, so the press is
    // still seen between the positions around it. Moves over different windows are not merged
    // either.
    case EventKind::PointerMoved:
        // As on Windows, one pointer move waits in the queue at most: a
        // newer one replaces it.
        if (!queue_.empty() && queue_.back().kind == EventKind::PointerMoved && queue_.back().window == event.window)
            queue_.back() = event;
        else
            queue_.push_back(event);
        return 0;
    case EventKind::PointerPressed:
    case EventKind::PointerReleased:
    case EventKind::KeyPressed:
    case EventKind::KeyReleased:
    case EventKind::CloseAsked:
    case EventKind::Posted:
        queue_.push_back(event);
        return 0;
    case EventKind::Paint:
        invalidate(event.window);
        return 0;
    case EventKind::Wake:
        // A flag rather than an entry: three wakes reported before the loop takes one come out as
        // a single message.
        wakePending_ = true;
        return 0;
    case EventKind::Destroyed:
        // What still waits for the window goes first, so that nothing queued earlier reaches the
        // client after it has heard of the destroy.
        forget(event.window);
        return deliver(event);
    case EventKind::BoundsChanged:
    case EventKind::CaptureLost:
    case EventKind::CancelMode:
    case EventKind::Activated:
    case EventKind::Minimized:
    case EventKind::Restored:
    case EventKind::FocusOffered:
        return deliver(event);
    }
    return 0;
}

void EventQueue::forget(HWND window)
{
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [window](const Event& e) { return e.window == window; }),
                 queue_.end());
    paints_.erase(std::remove(paints_.begin(), paints_.end(), window), paints_.end());
    if (hasTaken_ && taken_.window == window)
        hasTaken_ = false;
}

void EventQueue::invalidate(HWND window)
{
    // A window already listed keeps its place, so many requests between two paints cost one paint.
    if (window && std::find(paints_.begin(), paints_.end(), window) == paints_.end())
        paints_.push_back(window);
}

void EventQueue::validate(HWND window)
{
    paints_.erase(std::remove(paints_.begin(), paints_.end(), window), paints_.end());
}

// The order of the branches is the priority: queued events, then a wake, then the quit, then
// paints. False means nothing can be taken now, which includes a pending quit; that is left for
// getMessage to turn into WM_QUIT.
bool EventQueue::takeReady(MSG& msg)
{
    system_.pollEvents();
    Event event;
    if (!queue_.empty()) {
        event = queue_.front();
        queue_.pop_front();
    } else if (wakePending_) {
        wakePending_ = false;
        event.kind = EventKind::Wake;
        event.screen = pointer_;
        event.time = time_;
    } else if (quitPending_) {
        return false;  // no paint comes before the quit
    } else {
        // A window that is not shown is passed over but stays listed, and gets its paint once it
        // is shown.
        auto shown = std::find_if(paints_.begin(), paints_.end(), [this](HWND w) { return system_.windowShown(w); });
        if (shown == paints_.end())
            return false;
        event.kind = EventKind::Paint;
        event.window = *shown;
        event.screen = pointer_;
        event.time = time_;
        paints_.erase(shown);
    }
    msg = platform::MessageFor(event);
    taken_ = event;
    takenMessage_ = msg;
    hasTaken_ = true;
    return true;
}

bool EventQueue::peekMessage(MSG& msg)
{
    return takeReady(msg);
}

bool EventQueue::getMessage(MSG& msg)
{
    for (;;) {
        if (takeReady(msg))
            return true;
        if (quitPending_) {
            // Cleared as it is taken, so one postQuit ends one loop and a later getMessage waits
            // again.
            quitPending_ = false;
            msg = MSG{};
            msg.message = WM_QUIT;
            msg.wParam = static_cast<WPARAM>(quitCode_);
            return false;
        }
        // Waking up does not mean a message is ready: a bounds change, for one, is delivered
        // inside report and queues nothing. Hence the loop.
        system_.waitEvents();
    }
}

void EventQueue::dispatchMessage(const MSG& msg)
{
    if (!msg.hwnd)
        return;
    // The message as taken goes with its event; one the hook changed, or
    // one made elsewhere, is read from the record.
    const bool asTaken = hasTaken_ && msg.hwnd == takenMessage_.hwnd && msg.message == takenMessage_.message &&
                         msg.wParam == takenMessage_.wParam && msg.lParam == takenMessage_.lParam;
    // The position in msg.pt is not compared, so a hook that alters only that still gets the
    // original event delivered.
    if (asTaken) {
        deliver(taken_);
        return;
    }
    Event event;
    if (platform::EventFor(msg.hwnd, msg.message, msg.wParam, msg.lParam, msg.pt, event))
        deliver(event);
}

LRESULT EventQueue::deliver(const Event& event)
{
    platform::WindowClient* client = system_.clientOf(event.window);
    if (!client)
        return 0;
    LRESULT result = 0;
    if (client->windowEvent(event, result))
        return result;
    // The client is looked up again because its handler may have destroyed the window. A form
    // returns false for a paint even when it has painted, and so relies on this call to finish it.
    if (event.kind == EventKind::Paint && system_.clientOf(event.window))
        system_.showLastFrame(event.window);
    return result;
}

LRESULT EventQueue::sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    platform::WindowClient* client = system_.clientOf(window);
    if (!client)
        return 0;
    Event event;
    const POINT where{pointer_.x, pointer_.y};
    if (platform::EventFor(window, message, wParam, lParam, where, event)) {
        event.time = time_;
        return deliver(event);
    }
    // The window system's own behaviour for a message no event stands for.
    if (message == WM_NCLBUTTONDOWN && wParam == HTCAPTION) {
        // The left button's press is over for the window: a release of it
        // already queued is the move's.
        queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                    [window](const Event& e) {
                                        return e.window == window && e.kind == EventKind::PointerReleased &&
                                               e.button == platform::MouseButton::Left;
                                    }),
                     queue_.end());
        // From where the press that was taken last was, as on Windows.
        system_.beginMove(window, hasTaken_ ? takenMessage_.pt : POINT{pointer_.x, pointer_.y});
    }
    return 0;
}

void EventQueue::postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window && !system_.clientOf(window))
        throw std::invalid_argument("postMessage: not a window handle");
    // A posted message that an event stands for (a close, a key) is that
    // event; any other is passed on as it was posted.
    const POINT where{pointer_.x, pointer_.y};
    Event event;
    // A posted paint stays a plain message, since real paints come from paints_ after everything
    // else. The event is reset because EventFor may have filled it.
    if (!platform::EventFor(window, message, wParam, lParam, where, event) || event.kind == EventKind::Paint) {
        event = Event{};
        event.kind = EventKind::Posted;
        event.window = window;
        event.message = message;
        event.wParam = wParam;
        event.lParam = lParam;
        event.screen = pointer_;
    }
    event.time = time_;
    // Appended without going through report, so a posted move replaces none that waits and
    // pointer_ stays as it was.
    queue_.push_back(event);
}

void EventQueue::postQuit(int exitCode)
{
    // Messages posted after this call are still taken before the quit; a second call before then
    // only replaces the exit code.
    quitPending_ = true;
    quitCode_ = exitCode;
}

namespace {
platform::MessageQueue* installedQueue = nullptr;
}

platform::MessageQueue& Queue()
{
    // The backend's own queue wins over an installed one. The queue made last is bound for good to
    // the system of the first call that gets that far, so the check before it lets only the
    // default platform through.
    platform::Platform& system = platform::current();
    if (platform::MessageQueue* native = system.nativeQueue())
        return *native;
    if (installedQueue)
        return *installedQueue;
    if (&system != &platform::defaultPlatform())
        throw std::logic_error("a window system was installed without a queue for its events (forms::InstallQueue)");
    // Made once, for the process's whole life, as the backend is.
    static EventQueue* queue = new EventQueue(system);
    return *queue;
}

void InstallQueue(platform::MessageQueue* queue)
{
    installedQueue = queue;
}

}  // namespace forms
