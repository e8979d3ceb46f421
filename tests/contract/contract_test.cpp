// The window-system contract of platform/platform.h, one guarantee per
// test, run against every backend: each test binary links one backend and
// its driver (driver.h). The loop's queue is the framework's (forms/
// event_queue.h) over a backend that reports events, and Win32's own on
// Win32, so what is proved is what the framework's loop gets.
#include "driver.h"

#include "forms/event_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

namespace contract {
namespace {

using platform::Bounds;
using platform::Event;
using platform::EventKind;
using platform::Pixels;
using platform::Rect;

// Colours are 0xRRGGBB. Lime is the key makeWindow gives a window by default, so frames meant to
// be opaque use the other three; kGreen has 0x80 where lime has 0xFF and does not match the key.
constexpr std::uint32_t kLime = 0x00FF00;
constexpr std::uint32_t kRed = 0xD02020;
constexpr std::uint32_t kGreen = 0x008000;
constexpr std::uint32_t kBlue = 0x2040C0;
// Above WM_USER, so that neither can be mistaken for a system message when taken messages are
// compared by number.
constexpr UINT kFirstPosted = WM_USER + 1;
constexpr UINT kSecondPosted = WM_USER + 2;

// Records every event the backend hands the window and leaves each one to
// the window system's default behaviour, but for those it is told to handle.
class RecordingClient : public platform::WindowClient {
public:
    // The event is recorded before the decision, so the queries below see handled and unhandled
    // events alike. The push may move the vector's storage: hold no reference into `received`
    // across a pump or a call to the backend.
    bool windowEvent(const Event& event, LRESULT& result) override
    {
        received.push_back(event);
        result = 0;
        return std::find(handled.begin(), handled.end(), event.kind) != handled.end();
    }
    int count(EventKind kind) const
    {
        int n = 0;
        for (const Event& e : received)
            n += e.kind == kind;
        return n;
    }
    // Searches the history since the last clear(), so a test clears `received` first wherever an
    // earlier event could answer for the one it waits for.
    bool gotBounds(const Bounds& bounds) const
    {
        for (const Event& e : received)
            if (e.kind == EventKind::BoundsChanged && e.bounds == bounds)
                return true;
        return false;
    }
    // A pointer event of that kind at that point of the window.
    bool gotPointer(EventKind kind, int x, int y) const
    {
        for (const Event& e : received)
            if (e.kind == kind && e.position == platform::Point{x, y})
                return true;
        return false;
    }
    // `other` is the window that took the capture over, or null when the capture was simply let
    // go.
    bool gotCaptureLost(HWND other) const
    {
        for (const Event& e : received)
            if (e.kind == EventKind::CaptureLost && e.other == other)
                return true;
        return false;
    }
    bool gotKey(EventKind kind, WPARAM key) const
    {
        for (const Event& e : received)
            if (e.kind == kind && e.key == key)
                return true;
        return false;
    }
    // Oldest first. Showing a window can already leave events here, which is why tests clear it
    // just before the action they check.
    std::vector<Event> received;
    // What it handles itself (answering 0); the rest goes to the default.
    std::vector<EventKind> handled;
};

Pixels Solid(int width, int height, std::uint32_t colour)
{
    return Pixels(width, height, colour);
}

// Right and bottom are exclusive: {10, 10, 20, 20} paints columns and rows 10 to 29. Nothing is
// clipped here, so the area has to lie within the frame; an empty area paints nothing.
void Fill(Pixels& frame, const Rect& area, std::uint32_t colour)
{
    for (int y = area.top; y < area.bottom(); ++y)
        for (int x = area.left; x < area.right(); ++x)
            frame.at(x, y) = colour;
}

std::string Hex(std::uint32_t rgb)
{
    // Six digits are the least, not the most: a full 32-bit value takes eight, which fits with its
    // terminator. Message numbers go through here too, 0x100 becoming 000100.
    char text[16];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(rgb));
    return text;
}

// Tests compare these strings instead of the Bounds themselves, so that a failure prints something
// like 150,120 200x150.
std::string Describe(const Bounds& b)
{
    return std::to_string(b.left) + "," + std::to_string(b.top) + " " + std::to_string(b.width) + "x" +
           std::to_string(b.height);
}

// What the window system shows of bounds: all of them, or where the
// program does not place its windows (Wayland), the size alone.
std::string Seen(const Bounds& b)
{
    if (driver().programPlacesWindows())
        return Describe(b);
    return std::to_string(b.width) + "x" + std::to_string(b.height);
}

bool Inside(const Bounds& b, Point p)
{
    // The left and top edges belong to the bounds, the right and bottom ones do not: for kStart, x
    // runs from 100 to 299 and y from 100 to 249.
    return p.x >= b.left && p.y >= b.top && p.x < b.left + b.width && p.y < b.top + b.height;
}

// Fixture that owns a test's windows with their clients and pumps the queue for it. A test acts
// through `system`, `queue` or the driver, then pumps until the effect shows. A client's
// `received` holds what reached the window, `taken` what came out of the queue, and comparing the
// two tells a sent message from a queued one.
class Contract : public ::testing::Test {
protected:
    platform::Platform& system = driver().platform();
    platform::MessageQueue& queue = forms::Queue();

    void SetUp() override
    {
        const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
        // The driver decides by the full name. For a parameterised test that includes the instance
        // and the case, as in
        // Cases/BoundsEcho.take_effect_at_once_and_nothing_older_comes_back/move_only, so renaming
        // a test or a case also changes what the driver is asked.
        const std::string why = driver().whyNot(std::string(test.test_suite_name()) + "." + test.name());
        if (!why.empty())
            GTEST_SKIP() << why;
        drain();
    }

    void TearDown() override
    {
        // This runs after a failed ASSERT or a skip as well, so the capture may still be held. It
        // is let go while the windows and their clients still exist.
        system.releasePointer();
        // The owned windows first: an owner takes them with it.
        for (auto made = windows_.rbegin(); made != windows_.rend(); ++made)
            if (made->window)
                system.destroyWindow(made->window);
        // The clients go only after the windows, because destroying a window reports an event to
        // its client.
        windows_.clear();
        drain();
    }

    // The backend gets a bare pointer to the client, and the fixture keeps the client alive until
    // the window is gone. The window is not shown yet; showWith does that. When createWindow
    // throws, nothing is recorded and the client is freed.
    HWND makeWindow(const Bounds& bounds, std::uint32_t key = kLime, HWND owner = nullptr)
    {
        auto client = std::make_unique<RecordingClient>();
        HWND window = system.createWindow(bounds, owner, key, client.get());
        windows_.push_back({window, std::move(client)});
        return window;
    }

    HWND makeApplicationWindow()
    {
        auto client = std::make_unique<RecordingClient>();
        HWND window = system.createApplicationWindow("Contract", client.get());
        windows_.push_back({window, std::move(client)});
        return window;
    }

    // The reference stays good while more windows are made: the vector may move its entries, but
    // each client stays where its unique_ptr points. A window that was forgotten is no longer
    // found, so take the reference before calling forget().
    RecordingClient& clientOf(HWND window)
    {
        for (Made& made : windows_)
            if (made.window == window)
                return *made.client;
        throw std::logic_error("not a window of this test");
    }

    // For a window the test has destroyed itself. The client is kept, so that its events can still
    // be checked, while the null entry keeps TearDown from destroying the window a second time.
    void forget(HWND window)
    {
        for (Made& made : windows_)
            if (made.window == window)
                made.window = nullptr;
    }

    // Shows the window with `frame` and waits until the window system has
    // put it on the screen.
    void showWith(HWND window, const Pixels& frame)
    {
        system.showWindow(window, platform::ShowMode::Normal);
        system.present(window, frame, {Rect{0, 0, frame.width, frame.height}});
        driver().settle();
        // What is pumped here stays in `taken`, and its events in the client's `received`; a test
        // that counts either one clears it after this call.
        pumpFor(300);
        driver().settle();
    }

    // A frame of the window's new size, as the framework presents after
    // every change of size (a Wayland window has the size of its frame).
    void presentAtSize(HWND window, const Bounds& bounds)
    {
        system.present(window, Solid(bounds.width, bounds.height, kRed), {Rect{0, 0, bounds.width, bounds.height}});
    }

    // Takes and dispatches what is queued until `done` holds or time runs
    // out; returns whether it held.
    template <class Done>
    bool pumpUntil(Done done, int timeoutMs = 5000)
    {
        // The deadline is looked at between messages only, so a dispatch that takes long can
        // overrun it.
        const long long deadline = nowMs() + timeoutMs;
        for (;;) {
            // Tested before the clock and before the next message: a condition that already holds
            // takes nothing from the queue, and one met by the last message in time still counts.
            // The pump therefore stops right after the message that fulfils it.
            if (done())
                return true;
            if (nowMs() > deadline)
                return false;
            MSG msg{};
            // peekMessage leaves a quit where it is, so pumping cannot swallow one that a test has
            // posted.
            if (queue.peekMessage(msg)) {
                taken.push_back(msg);
                queue.dispatchMessage(msg);
            } else {
                // Nothing is queued: give the window system a chance to catch up, then sleep
                // briefly instead of spinning.
                driver().settle();
                pause(5);
            }
        }
    }

    void pumpFor(int ms)
    {
        // The condition never holds, so this pumps for the whole time. Tests use it to give
        // something unwanted the time to turn up.
        pumpUntil([] { return false; }, ms);
    }

    // Whether a message of this kind for this window was taken from the queue.
    bool wasTaken(HWND window, UINT message) const
    {
        for (const MSG& msg : taken)
            if (msg.hwnd == window && msg.message == message)
                return true;
        return false;
    }

    // Where the first such message (with this wParam) is in `taken`; -1 for none.
    int takenAt(HWND window, UINT message, WPARAM wParam) const
    {
        // The index, not just a yes or no, lets a test compare which of two messages came first.
        for (std::size_t i = 0; i < taken.size(); ++i)
            if (taken[i].hwnd == window && taken[i].message == message && taken[i].wParam == wParam)
                return static_cast<int>(i);
        return -1;
    }

    // What was taken for the window, for a failure message.
    std::string describeTaken(HWND window) const
    {
        // Each message is its number in hex and its wParam in decimal: with Win32's numbers, a
        // WM_KEYDOWN for Enter reads 000100(13).
        std::string text;
        for (const MSG& msg : taken)
            if (msg.hwnd == window)
                text += " " + Hex(msg.message) + "(" + std::to_string(msg.wParam) + ")";
        return text.empty() ? " nothing" : text;
    }

    // Makes the window the active one and waits until the window system
    // gives it the keyboard.
    bool activate(HWND window)
    {
        // The driver is asked for the focus, so it is the window system's answer that counts and
        // not what the backend believes. False means that five seconds went by without it.
        system.activateWindow(window);
        return pumpUntil([&] { return driver().hasKeyboardFocus(window); });
    }

    // Presses and releases the key, and waits for both to be taken for the
    // window; false when either did not come.
    bool typeKey(HWND window, Key key, WPARAM virtualKey, int timeoutMs = 3000)
    {
        // Clear `taken` before calling this, since an earlier press of the same key for the window
        // would count as this one. The key is released even when the press never arrived, so that
        // it does not stay down for what follows.
        driver().pressKey(key);
        const bool down = pumpUntil([&] { return takenAt(window, WM_KEYDOWN, virtualKey) >= 0; }, timeoutMs);
        driver().releaseKey(key);
        const bool up = pumpUntil([&] { return takenAt(window, WM_KEYUP, virtualKey) >= 0; }, timeoutMs);
        return down && up;
    }

    // Empties the queue, so that a test starts from nothing queued.
    void drain()
    {
        // Settling first lets events that are under way reach the queue, so that the loop removes
        // them too. The limit of 10000 ends the loop if dispatching keeps queuing new messages.
        driver().settle();
        MSG msg{};
        for (int i = 0; i < 10000 && queue.peekMessage(msg); ++i)
            queue.dispatchMessage(msg);
        taken.clear();
    }

    // What pumpUntil took, in order, since the last clear(). Messages that a test takes itself
    // with getMessage or peekMessage are not in it.
    std::vector<MSG> taken;

private:
    struct Made {
        // Null once the test has destroyed the window and called forget().
        HWND window;
        std::unique_ptr<RecordingClient> client;
    };
    // In the order of making, with an owner ahead of what it owns; TearDown relies on that when it
    // walks backwards.
    std::vector<Made> windows_;
};

// --- bounds ------------------------------------------------------------------

const Bounds kStart{100, 100, 200, 150};

// A case for a window that starts at kStart. `name` becomes part of the test's name, so it may
// hold only letters, digits and underscores.
struct BoundsCase {
    const char* name;
    Bounds target;
};

class BoundsEcho : public Contract, public ::testing::WithParamInterface<BoundsCase> {};

// Every bounds change the client hears of from `first` on carries `bounds`.
::testing::AssertionResult OnlyBounds(const RecordingClient& client, std::size_t first, const Bounds& bounds)
{
    // Hearing of no change at all passes too, since a backend need not echo a request. `first` is
    // an index into `received`: 0 after a clear, or its size at the moment from which the rule
    // holds.
    for (std::size_t i = first; i < client.received.size(); ++i) {
        const Event& e = client.received[i];
        if (e.kind == EventKind::BoundsChanged && e.bounds != bounds)
            return ::testing::AssertionFailure() << "the client heard of " << Describe(e.bounds) << ", not "
                                                 << Describe(bounds);
    }
    return ::testing::AssertionSuccess();
}

TEST_P(BoundsEcho, take_effect_at_once_and_nothing_older_comes_back)
{
    HWND window = makeWindow(kStart);
    showWith(window, Solid(kStart.width, kStart.height, kRed));
    RecordingClient& client = clientOf(window);
    // Showing the window may have reported bounds of its own; from here on only the request below
    // can be the cause.
    client.received.clear();

    const Bounds target = GetParam().target;
    system.setWindowBounds(window, target);

    // Before any message is taken the window has them. Nothing need come
    // back for them (Win32 echoes them from inside SetWindowPos).
    EXPECT_EQ(Describe(system.windowBounds(window)), Describe(target));
    // An echo sent from inside the call is in `received` by now and has to carry the new bounds.
    EXPECT_TRUE(OnlyBounds(client, 0, target));
    presentAtSize(window, target);

    // Once the window system has done it, nothing else comes back.
    pumpUntil([&] { return Seen(driver().actualBounds(window)) == Seen(target); });
    // The bounds have arrived by now or timed out; the extra time is for a late report of the old
    // ones, which would be the bounce this test looks for.
    pumpFor(300);
    // Two views have to agree with the target: the driver's, which is what the window system has,
    // and the backend's own. Only the first is reduced to the size where the program does not
    // place its windows.
    EXPECT_EQ(Seen(driver().actualBounds(window)), Seen(target));
    EXPECT_EQ(Describe(system.windowBounds(window)), Describe(target));
    EXPECT_TRUE(OnlyBounds(client, 0, target));
}

// Against kStart, the first case keeps the size, the second keeps the origin and the third changes
// both. The last asks for what the window already has, which must not stir up other bounds either.
INSTANTIATE_TEST_SUITE_P(Cases, BoundsEcho,
                         ::testing::Values(BoundsCase{"move_only", {150, 120, 200, 150}},
                                           BoundsCase{"size_only", {100, 100, 260, 180}},
                                           BoundsCase{"move_and_size", {140, 160, 240, 170}},
                                           BoundsCase{"the_same_bounds", kStart}),
                         [](const ::testing::TestParamInfo<BoundsCase>& info) { return info.param.name; });

TEST_F(Contract, requests_in_quick_succession_never_bounce_back_to_an_older_one)
{
    HWND window = makeWindow(kStart);
    showWith(window, Solid(kStart.width, kStart.height, kRed));
    RecordingClient& client = clientOf(window);
    const Bounds steps[] = {{120, 110, 220, 160}, {140, 120, 240, 170}, {160, 130, 260, 180}};
    // No message is taken between the requests, so the window system's answers to the first two
    // steps may still be on their way when the third is made.
    for (const Bounds& step : steps) {
        system.setWindowBounds(window, step);
        presentAtSize(window, step);
    }
    const Bounds last = steps[2];
    // Echoes sent from inside the three calls may rightly carry the older steps. Only what the
    // client hears after this point has to match the last one.
    const std::size_t echoed = client.received.size();

    pumpUntil([&] { return Seen(driver().actualBounds(window)) == Seen(last); });
    pumpFor(300);
    EXPECT_EQ(Seen(driver().actualBounds(window)), Seen(last));
    EXPECT_EQ(Describe(system.windowBounds(window)), Describe(last));
    EXPECT_TRUE(OnlyBounds(client, echoed, last)) << "bounced back";
}

TEST_F(Contract, a_change_by_the_window_system_is_sent_from_inside_the_loop)
{
    HWND window = makeWindow(kStart);
    showWith(window, Solid(kStart.width, kStart.height, kRed));
    RecordingClient& client = clientOf(window);
    client.received.clear();

    // The client should hear of 180,140 230x190 where the program places its windows, and of
    // 100,100 230x190 where it does not.
    const Bounds placed{180, 140, 230, 190};
    // Where the program does not place its windows the window system only
    // sizes it, and the window keeps its origin.
    const Bounds got = driver().programPlacesWindows() ? placed
                                                       : Bounds{kStart.left, kStart.top, placed.width, placed.height};
    driver().moveFromOutside(window, placed);
    const bool heard = pumpUntil([&] { return client.gotBounds(got); });
    EXPECT_TRUE(heard) << "the window system has it at " << Describe(driver().actualBounds(window));
    EXPECT_EQ(Describe(system.windowBounds(window)), Describe(got));
    // Sent, not queued: the loop's hook never sees them.
    EXPECT_FALSE(wasTaken(window, WM_MOVE));
    EXPECT_FALSE(wasTaken(window, WM_SIZE));
    // Of all that was queued for the window, only paints and pointer moves are allowed, as showing
    // or resizing can cause a paint and the pointer may happen to lie over the window. `taken` was
    // not cleared after showing, so the messages from then are held to this as well.
    EXPECT_TRUE(taken.empty() || std::none_of(taken.begin(), taken.end(), [&](const MSG& m) {
                    return m.hwnd == window && m.message != WM_PAINT && m.message != WM_MOUSEMOVE;
                }));
}

// --- the queue ---------------------------------------------------------------

TEST_F(Contract, getMessage_waits_until_wake_is_called_from_another_thread)
{
    // Set once getMessage has returned and read by the other thread just before it wakes the
    // queue: true at that moment means that getMessage did not wait.
    std::atomic<bool> returned{false};
    // Starts as the failing value, so the check cannot pass unless the other thread has stored its
    // finding. A plain bool is enough, because this thread reads it only after the join.
    bool returnedBeforeWake = true;
    Background waker([&] {
        pause(300);
        returnedBeforeWake = returned.load();
        system.wake();
    });
    MSG msg{};
    // WM_NULL is 0, which a zeroed MSG holds already. With another value in place first, the check
    // below proves that getMessage filled the message in.
    msg.message = WM_PAINT;
    const bool got = queue.getMessage(msg);
    returned = true;
    waker.join();
    EXPECT_TRUE(got) << "getMessage gave up instead of waiting";
    EXPECT_FALSE(returnedBeforeWake) << "getMessage returned with nothing queued";
    EXPECT_EQ(msg.message, WM_NULL);
    EXPECT_EQ(msg.hwnd, nullptr);
}

TEST_F(Contract, a_wake_with_nobody_waiting_is_kept_and_wakes_do_not_pile_up)
{
    system.wake();
    system.wake();
    MSG msg{};
    // Takes the one wake that both calls should have left. It is taken directly and is not in
    // `taken`, so the pump below has to count zero; a second wake kept separately would make it
    // one.
    ASSERT_TRUE(queue.peekMessage(msg));
    EXPECT_EQ(msg.message, WM_NULL);
    EXPECT_EQ(msg.hwnd, nullptr);
    pumpFor(100);
    int wakes = 0;
    for (const MSG& m : taken)
        wakes += m.message == WM_NULL && m.hwnd == nullptr;
    EXPECT_EQ(wakes, 0);
}

TEST_F(Contract, posted_messages_come_in_order_and_the_paint_only_when_nothing_else_is_queued)
{
    HWND window = makeWindow(kStart);
    showWith(window, Solid(kStart.width, kStart.height, kRed));
    // Invalidated ahead of the two posts, so a queue that went by order of arrival would hand out
    // the paint first.
    queue.invalidate(window);
    queue.postMessage(window, kFirstPosted, 1, 0);
    queue.postMessage(window, kSecondPosted, 2, 0);

    std::vector<UINT> order;
    MSG msg{};
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(queue.getMessage(msg));
        queue.dispatchMessage(msg);
        // A wake or another message without this window does not count towards the order, but it
        // does use up one of the 50 rounds, so the loop ends even if such messages keep coming.
        if (msg.hwnd != window)
            continue;
        order.push_back(msg.message);
        if (msg.message == WM_PAINT)
            break;
    }
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], kFirstPosted);
    EXPECT_EQ(order[1], kSecondPosted);
    EXPECT_EQ(order[2], static_cast<UINT>(WM_PAINT));
    // The paint was handled (by the default): it does not come again.
    taken.clear();
    // A paint that had not been marked as done by its default handling would be produced again
    // while this pumps.
    pumpFor(200);
    EXPECT_FALSE(wasTaken(window, WM_PAINT));
}

TEST_F(Contract, a_present_that_the_framework_validates_leaves_nothing_to_paint)
{
    HWND window = makeWindow(kStart);
    showWith(window, Solid(kStart.width, kStart.height, kRed));
    taken.clear();
    // The window owes a paint when the frame is presented. validate then withdraws it, so a
    // framework that has already shown its frame is not asked to paint once more.
    queue.invalidate(window);
    system.present(window, Solid(kStart.width, kStart.height, kBlue), {Rect{0, 0, kStart.width, kStart.height}});
    queue.validate(window);
    pumpFor(200);
    EXPECT_FALSE(wasTaken(window, WM_PAINT));
}

TEST_F(Contract, a_paint_waits_until_the_window_is_shown)
{
    HWND window = makeWindow(kStart);
    RecordingClient& client = clientOf(window);
    // The queue has to remember this while the window is hidden: the paint must not come now, yet
    // must come once the window is shown, without a second invalidate.
    queue.invalidate(window);
    pumpFor(200);
    EXPECT_EQ(client.count(EventKind::Paint), 0) << "a hidden window was given a paint";
    // Queued, or (Win32) sent from inside the showing.
    system.showWindow(window, platform::ShowMode::Normal);
    // The client's count is used and not wasTaken, because a paint sent from inside showWindow
    // does not pass through the queue.
    EXPECT_TRUE(pumpUntil([&] { return client.count(EventKind::Paint) > 0; }, 2000));
}

TEST_F(Contract, the_quit_comes_after_the_posted_messages_and_before_a_paint)
{
    HWND window = makeWindow(kStart);
    showWith(window, Solid(kStart.width, kStart.height, kRed));
    queue.postMessage(window, kFirstPosted, 1, 0);
    queue.invalidate(window);
    // Asked for last, but due in the middle: the expected order is the posted message, the quit,
    // then the paint.
    queue.postQuit(7);

    std::vector<UINT> order;
    MSG msg{};
    int calls = 0;
    // getMessage returns false for the quit and leaves it in `msg`, which ends the loop and is
    // checked below. The count rises only for other messages, so reaching 50 means that no quit
    // came.
    while (queue.getMessage(msg) && ++calls < 50) {
        queue.dispatchMessage(msg);
        if (msg.hwnd == window)
            order.push_back(msg.message);
    }
    ASSERT_LT(calls, 50) << "no quit came";
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    // Just the posted message: a second entry would most likely be the paint, ahead of the quit.
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order[0], kFirstPosted);
    // The quit was taken once; the paint is still owed.
    EXPECT_TRUE(pumpUntil([&] { return wasTaken(window, WM_PAINT); }, 2000));
}

TEST_F(Contract, peekMessage_leaves_the_quit_for_getMessage)
{
    queue.postQuit(3);
    MSG msg{};
    // Takes whatever else is queued; the quit must not show up among it.
    for (int i = 0; i < 100 && queue.peekMessage(msg); ++i)
        EXPECT_NE(msg.message, static_cast<UINT>(WM_QUIT));
    // With only the quit left, peekMessage has to report an empty queue, although getMessage
    // returns at once with the same quit.
    EXPECT_FALSE(queue.peekMessage(msg));
    EXPECT_FALSE(queue.getMessage(msg));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
}

// --- windows -----------------------------------------------------------------

TEST_F(Contract, destroying_a_window_tells_its_client_and_drops_what_was_queued_for_it)
{
    HWND window = makeWindow(kStart);
    showWith(window, Solid(kStart.width, kStart.height, kRed));
    RecordingClient& client = clientOf(window);
    // Not pumped before the window is destroyed, so it is still queued at that moment.
    queue.postMessage(window, kFirstPosted, 1, 0);
    system.destroyWindow(window);
    forget(window);
    // Checked before any pumping: the client has to be told from inside destroyWindow, and exactly
    // once.
    EXPECT_EQ(client.count(EventKind::Destroyed), 1);
    pumpFor(200);
    EXPECT_FALSE(wasTaken(window, kFirstPosted));
}

// A frame of `bounds`' size: red, with a green patch near the corner, and
// `grownColour` wherever it reaches beyond `before`.
Pixels GrownFrame(const Bounds& bounds, const Bounds& before, std::uint32_t grownColour)
{
    Pixels frame = Solid(bounds.width, bounds.height, kRed);
    Fill(frame, {10, 10, 20, 20}, kGreen);
    // From 200x150 to 300x220 the two strips are {200, 0, 100, 220} on the right and {0, 150, 300,
    // 70} at the bottom. They overlap in the corner, which does no harm as both have the same
    // colour.
    if (bounds.width > before.width)
        Fill(frame, {before.width, 0, bounds.width - before.width, bounds.height}, grownColour);
    if (bounds.height > before.height)
        Fill(frame, {0, before.height, bounds.width, bounds.height - before.height}, grownColour);
    return frame;
}

// The parts of `after` that `before` does not cover.
std::vector<Rect> Added(const Bounds& before, const Bounds& after)
{
    // The same two strips that GrownFrame paints, overlapping in the corner. From 220x160 to
    // 300x220 they are {220, 0, 80, 220} and {0, 160, 300, 60}. `after` must be at least as large
    // as `before` in both directions, or a strip would get a negative size.
    return {Rect{before.width, 0, after.width - before.width, after.height},
            Rect{0, before.height, after.width, after.height - before.height}};
}

TEST_F(Contract, a_resize_that_presents_only_what_it_changed_keeps_every_other_pixel)
{
    // Grown well past the start (a window system may give the window new
    // storage for its pixels), shrunk, grown again: each present names
    // only what the size change added, and what was shown elsewhere stays.
    HWND window = makeWindow(kStart);
    showWith(window, GrownFrame(kStart, kStart, kRed));
    // "" once the window's pixel shows `colour`, else what it shows.
    auto shows = [&](Point windowPoint, std::uint32_t colour) -> std::string {
        // The window's place is asked for each time, because where the program does not place its
        // windows it need not be at kStart.
        const Bounds at = driver().actualBounds(window);
        const Point screen{at.left + windowPoint.x, at.top + windowPoint.y};
        if (pumpUntil([&] { return driver().screenPixel(screen) == colour; }, 3000))
            return "";
        return "pixel (" + std::to_string(windowPoint.x) + ", " + std::to_string(windowPoint.y) + ") is " +
               Hex(driver().screenPixel(screen)) + ", not " + Hex(colour);
    };

    const Bounds grown{kStart.left, kStart.top, 300, 220};
    system.setWindowBounds(window, grown);
    const Pixels grownFrame = GrownFrame(grown, kStart, kBlue);
    system.present(window, grownFrame, Added(kStart, grown));
    ASSERT_TRUE(pumpUntil([&] { return Seen(driver().actualBounds(window)) == Seen(grown); }));
    // These points are, in turn, inside the green patch, in the old red area, in the new right
    // strip and in the new bottom strip. The present named only the strips, so the first two prove
    // that older pixels were kept.
    EXPECT_EQ(shows({20, 20}, kGreen), "");
    EXPECT_EQ(shows({100, 75}, kRed), "");
    EXPECT_EQ(shows({250, 100}, kBlue), "");
    EXPECT_EQ(shows({100, 200}, kBlue), "");

    // Smaller: the same pixels where they were, so nothing changed.
    const Bounds shrunk{kStart.left, kStart.top, 220, 160};
    system.setWindowBounds(window, shrunk);
    Pixels shrunkFrame = Solid(shrunk.width, shrunk.height, kRed);
    // The frame must match what is on the screen already, since the present below claims no
    // change. At 220x160 it keeps 20 columns and 10 rows of the blue strips.
    for (int y = 0; y < shrunk.height; ++y)
        for (int x = 0; x < shrunk.width; ++x)
            shrunkFrame.at(x, y) = grownFrame.at(x, y);
    // An empty list says that nothing changed, so the backend has to carry the shown pixels over
    // to the smaller size on its own.
    system.present(window, shrunkFrame, {});
    ASSERT_TRUE(pumpUntil([&] { return Seen(driver().actualBounds(window)) == Seen(shrunk); }));
    EXPECT_EQ(shows({20, 20}, kGreen), "");
    // Column 210 lies in the 20 blue columns that were left, and row 155 below in the 10 blue
    // rows.
    EXPECT_EQ(shows({210, 100}, kBlue), "");
    EXPECT_EQ(shows({100, 155}, kBlue), "");

    // Larger again: only the newly added parts are named.
    system.setWindowBounds(window, grown);
    // Green this time, so that the new strips can be told from the blue shown there before the
    // shrink: stale pixels would still be blue at (260, 100).
    Pixels regrownFrame = GrownFrame(grown, shrunk, kGreen);
    // GrownFrame knows nothing of the first growth and paints red where its blue was. Copying the
    // shrunk frame back in keeps the whole frame true to the screen outside the added strips.
    for (int y = 0; y < shrunk.height; ++y)
        for (int x = 0; x < shrunk.width; ++x)
            regrownFrame.at(x, y) = shrunkFrame.at(x, y);
    system.present(window, regrownFrame, Added(shrunk, grown));
    ASSERT_TRUE(pumpUntil([&] { return Seen(driver().actualBounds(window)) == Seen(grown); }));
    EXPECT_EQ(shows({20, 20}, kGreen), "");
    EXPECT_EQ(shows({100, 75}, kRed), "");
    // Blue from the first growth, now kept through a shrink and a second growth without being
    // named in either present.
    EXPECT_EQ(shows({210, 100}, kBlue), "");
    EXPECT_EQ(shows({260, 100}, kGreen), "");
    EXPECT_EQ(shows({100, 200}, kGreen), "");
}

TEST_F(Contract, a_window_without_colour_key_shows_every_pixel)
{
    HWND window = nullptr;
    // The key is passed explicitly, because makeWindow would otherwise use lime and make most of
    // this frame see-through.
    ASSERT_NO_THROW(window = makeWindow(kStart, platform::kNoColorKey));
    Pixels frame = Solid(kStart.width, kStart.height, kLime);
    // The red square covers 40 to 79 both ways, so the window's point (10, 10) is lime and (60,
    // 60) is red.
    Fill(frame, {40, 40, 40, 40}, kRed);
    showWith(window, frame);
    const Point lime{kStart.left + 10, kStart.top + 10};
    const Point red{kStart.left + 60, kStart.top + 60};
    EXPECT_EQ(Hex(driver().screenPixel(lime)), Hex(kLime));
    EXPECT_EQ(Hex(driver().screenPixel(red)), Hex(kRed));
    // When the driver gives no answer about clicks, only the pixel checks apply.
    if (std::optional<bool> takes = driver().takesClicksAt(window, lime)) {
        EXPECT_TRUE(*takes) << "a lime pixel of a window without key lets clicks through";
    }
}

TEST_F(Contract, a_colour_key_that_is_no_colour_is_refused)
{
    RecordingClient client;
    // One more than 0xFFFFFF, the largest 24-bit colour, and so outside the range a key may have.
    EXPECT_THROW(system.createWindow(kStart, nullptr, 0x01000000, &client), std::invalid_argument);
}

TEST_F(Contract, key_coloured_pixels_show_what_is_beneath_and_let_clicks_through)
{
    // Within the window these are (30, 30), inside the first hole, (140, 80), inside the second,
    // and (100, 20), which stays red in both frames.
    const Point hole{kStart.left + 30, kStart.top + 30};
    const Point movedHole{kStart.left + 140, kStart.top + 80};
    const Point solid{kStart.left + 100, kStart.top + 20};
    pumpFor(200);  // what earlier tests showed there is gone
    // Read before the window is made, since this is what should show through it later. The test
    // does not depend on which colours they are, only on their staying the same.
    const std::uint32_t beneathHole = driver().screenPixel(hole);
    const std::uint32_t beneathMovedHole = driver().screenPixel(movedHole);

    HWND window = makeWindow(kStart, kLime);
    Pixels frame = Solid(kStart.width, kStart.height, kRed);
    const Rect firstHole{20, 20, 40, 40};
    const Rect secondHole{120, 60, 40, 40};
    Fill(frame, firstHole, kLime);
    showWith(window, frame);
    EXPECT_EQ(Hex(driver().screenPixel(solid)), Hex(kRed));
    EXPECT_EQ(Hex(driver().screenPixel(hole)), Hex(beneathHole));
    // Still covered here: this point becomes see-through only with the second frame.
    EXPECT_EQ(Hex(driver().screenPixel(movedHole)), Hex(kRed));
    if (std::optional<bool> takes = driver().takesClicksAt(window, hole)) {
        EXPECT_FALSE(*takes) << "a click on the hole reaches the window";
    }
    if (std::optional<bool> takes = driver().takesClicksAt(window, solid)) {
        EXPECT_TRUE(*takes) << "a click on a red pixel misses the window";
    }

    // The hole moves; only the two places are presented as changed.
    Fill(frame, firstHole, kRed);
    Fill(frame, secondHole, kLime);
    // Both places have to be named, as one turns opaque and the other see-through. The checks
    // below cover the pixels and the clicks, because a backend may keep the two apart and update
    // only one of them.
    system.present(window, frame, {firstHole, secondHole});
    pumpFor(200);
    EXPECT_EQ(Hex(driver().screenPixel(hole)), Hex(kRed));
    EXPECT_EQ(Hex(driver().screenPixel(movedHole)), Hex(beneathMovedHole));
    if (std::optional<bool> takes = driver().takesClicksAt(window, hole)) {
        EXPECT_TRUE(*takes) << "the filled hole still lets clicks through";
    }
    if (std::optional<bool> takes = driver().takesClicksAt(window, movedHole)) {
        EXPECT_FALSE(*takes) << "a click on the new hole reaches the window";
    }

    // A change that leaves the see-through pixels alone.
    const Rect patch{150, 110, 20, 20};
    // The patch spans 150 to 169 by 110 to 129 and does not touch the hole, which ends at 159 by
    // 99. The hole must stay see-through although this present does not name it.
    Fill(frame, patch, kGreen);
    system.present(window, frame, {patch});
    pumpFor(200);
    EXPECT_EQ(Hex(driver().screenPixel({kStart.left + 160, kStart.top + 120})), Hex(kGreen));
    EXPECT_EQ(Hex(driver().screenPixel(movedHole)), Hex(beneathMovedHole));
}

// A colour close to the key, and the name its test case goes by.
struct NearMiss {
    const char* name;
    std::uint32_t colour;
};

class ColourKeyNearMiss : public Contract, public ::testing::WithParamInterface<NearMiss> {};

// Only the key itself is see-through: a colour one step away, right beside
// it, shows and takes clicks.
TEST_P(ColourKeyNearMiss, shows_and_takes_clicks_beside_a_see_through_key_pixel)
{
    const std::uint32_t nearColour = GetParam().colour;
    // Columns 80 to 119 and rows 50 to 89, inside the block of the near colour painted below. That
    // puts `nextLeft` in column 79 and `nextRight` in column 120, each touching the key pixels,
    // while `middle` in column 40 is well away from them.
    const Rect keyPatch{80, 50, 40, 40};
    const Point hole{kStart.left + 100, kStart.top + 70};
    const Point nextLeft{kStart.left + keyPatch.left - 1, hole.y};
    const Point nextRight{kStart.left + keyPatch.right(), hole.y};
    const Point middle{kStart.left + 40, hole.y};
    pumpFor(200);  // what earlier tests showed there is gone
    // Has to be read before the window covers the place.
    const std::uint32_t beneath = driver().screenPixel(hole);

    HWND window = makeWindow(kStart, kLime);
    Pixels frame = Solid(kStart.width, kStart.height, kRed);
    Fill(frame, {20, 30, 160, 80}, nearColour);
    // Painted after the near colour, so that the key pixels are cut out of it and border on it
    // along all four sides.
    Fill(frame, keyPatch, kLime);
    showWith(window, frame);
    // The four points are polled together until the screen is right or two seconds are over. The
    // outcome is not checked here, because the separate checks that follow say which point is
    // wrong.
    const auto showsRight = [&] {
        return driver().screenPixel(hole) == beneath && driver().screenPixel(nextLeft) == nearColour &&
               driver().screenPixel(nextRight) == nearColour && driver().screenPixel(middle) == nearColour;
    };
    pumpUntil(showsRight, 2000);
    EXPECT_EQ(Hex(driver().screenPixel(hole)), Hex(beneath)) << "the key pixel does not show what is beneath";
    EXPECT_EQ(Hex(driver().screenPixel(nextLeft)), Hex(nearColour)) << "left of the key pixels";
    EXPECT_EQ(Hex(driver().screenPixel(nextRight)), Hex(nearColour)) << "right of the key pixels";
    EXPECT_EQ(Hex(driver().screenPixel(middle)), Hex(nearColour));
    if (std::optional<bool> takes = driver().takesClicksAt(window, hole)) {
        EXPECT_FALSE(*takes) << "a click on the key pixel reaches the window";
    }
    for (const Point at : {nextLeft, nextRight, middle}) {
        if (std::optional<bool> takes = driver().takesClicksAt(window, at)) {
            EXPECT_TRUE(*takes) << "a click on " << Hex(nearColour) << " at " << at.x << "," << at.y
                                << " goes through the window";
        }
    }
}

// Each colour differs from lime by one step in one channel, and each channel is covered once. A
// backend that compared with a tolerance, or after reducing the colour depth, would let at least
// one of them through.
INSTANTIATE_TEST_SUITE_P(Colours, ColourKeyNearMiss,
                         ::testing::Values(NearMiss{"blue_one_up_00FF01", 0x00FF01},
                                           NearMiss{"green_one_down_00FE00", 0x00FE00},
                                           NearMiss{"red_one_up_01FF00", 0x01FF00}),
                         [](const ::testing::TestParamInfo<NearMiss>& info) { return info.param.name; });

// --- the pointer -------------------------------------------------------------

TEST_F(Contract, a_captured_pointer_reports_to_the_capturing_window_wherever_it_is)
{
    // Starts at x 450, beyond the first window's right edge at 300, so the two do not overlap and
    // a point belongs to one of them at most.
    const Bounds second{450, 100, 200, 150};
    HWND window = makeWindow(kStart);
    HWND other = makeWindow(second);
    showWith(window, Solid(kStart.width, kStart.height, kRed));
    showWith(other, Solid(second.width, second.height, kBlue));
    RecordingClient& client = clientOf(window);
    RecordingClient& otherClient = clientOf(other);

    driver().movePointer({150, 150});
    driver().pressButton(1);
    // Positions in events count from the window's corner: 150,150 on the screen is 50,50 in a
    // window at 100,100.
    ASSERT_TRUE(pumpUntil([&] { return client.gotPointer(EventKind::PointerPressed, 50, 50); }));
    system.capturePointer(window);
    otherClient.received.clear();

    // This point lies on the other window. For the capturing one it is (400, 60), past its own
    // width of 200, and has to be reported that way without being clipped.
    driver().movePointer({500, 160});
    EXPECT_TRUE(pumpUntil([&] { return client.gotPointer(EventKind::PointerMoved, 400, 60); }))
        << "no move reported to the capturing window";
    driver().releaseButton(1);
    EXPECT_TRUE(pumpUntil([&] { return client.gotPointer(EventKind::PointerReleased, 400, 60); }))
        << "no release reported to the capturing window";
    // Pumping for the first window would have dispatched the other's events as well, so anything
    // misdirected would be counted here.
    EXPECT_EQ(otherClient.count(EventKind::PointerMoved) + otherClient.count(EventKind::PointerReleased), 0);

    client.received.clear();
    system.releasePointer();
    // Checked without pumping: the client has to be told from inside releasePointer.
    EXPECT_TRUE(client.gotCaptureLost(nullptr));
}

// A program behind its input lets go of the capture for a press whose
// release it takes only once the next press has come: that press keeps
// its hold on the pointer, and its release, wherever it is, still reaches
// the window.
TEST_F(Contract, a_capture_released_late_leaves_the_next_press_its_release)
{
    HWND window = makeWindow(kStart);
    showWith(window, Solid(kStart.width, kStart.height, kRed));
    RecordingClient& client = clientOf(window);
    // Looks at the button as well, since two presses overlap below and the left button's release
    // must not pass for the right one's.
    auto released = [&](platform::MouseButton button) {
        return std::any_of(client.received.begin(), client.received.end(), [&](const Event& e) {
            return e.kind == EventKind::PointerReleased && e.button == button;
        });
    };

    driver().movePointer({150, 150});
    driver().pressButton(1);
    ASSERT_TRUE(pumpUntil([&] { return client.gotPointer(EventKind::PointerPressed, 50, 50); }));
    system.capturePointer(window);
    // With the first press gone from the record, the wait for a press further down can only be met
    // by the second one.
    client.received.clear();

    driver().releaseButton(1);
    // Both have happened before the program takes either: the left button is up and the right one
    // already down while the program still holds the capture for the left.
    driver().pressButton(3);
    driver().settle();
    // The pump stops right after this release is dispatched, so the right press may still be
    // queued when the capture is let go in the next step.
    ASSERT_TRUE(pumpUntil([&] { return released(platform::MouseButton::Left); }));
    system.releasePointer();
    ASSERT_TRUE(pumpUntil([&] { return client.count(EventKind::PointerPressed) > 0; }));
    system.capturePointer(window);

    // Outside the window, which ends at 300 by 250, so the release can reach it only if the right
    // press still holds the pointer.
    driver().movePointer({500, 400});
    driver().releaseButton(3);
    EXPECT_TRUE(pumpUntil([&] { return released(platform::MouseButton::Right); }))
        << "the release of the newer press did not reach the window";
}

TEST_F(Contract, the_window_that_loses_the_capture_is_told_who_has_it)
{
    HWND window = makeWindow(kStart);
    HWND other = makeWindow({450, 100, 200, 150});
    showWith(window, Solid(kStart.width, kStart.height, kRed));
    showWith(other, Solid(200, 150, kBlue));
    driver().movePointer({150, 150});
    driver().pressButton(1);
    pumpUntil([&] { return clientOf(window).count(EventKind::PointerPressed) > 0; });
    system.capturePointer(window);
    // What is left to be recorded is the loss itself, which has to come from inside the next call,
    // as nothing is pumped before the check.
    clientOf(window).received.clear();
    system.capturePointer(other);
    EXPECT_TRUE(clientOf(window).gotCaptureLost(other));
    system.releasePointer();
    // The button is released and its events are pumped, so that the next test does not start with
    // it held down.
    driver().releaseButton(1);
    pumpFor(100);
}

TEST_F(Contract, a_newer_pointer_move_replaces_one_still_queued)
{
    HWND window = makeWindow(kStart);
    showWith(window, Solid(kStart.width, kStart.height, kRed));
    // The three moves are made without taking any message, so each newer one meets its predecessor
    // in the queue.
    driver().movePointer({kStart.left + 20, kStart.top + 20});
    driver().movePointer({kStart.left + 40, kStart.top + 30});
    driver().movePointer({kStart.left + 60, kStart.top + 40});
    driver().settle();
    // Showing the window may have brought a pointer move of its own, which must not be counted.
    taken.clear();
    // Every move has reached the window system; the queue holds one.
    pumpUntil([&] { return wasTaken(window, WM_MOUSEMOVE); }, 2000);
    // Gives a second queued move the chance to come out; the wait before it stops at the first.
    pumpFor(100);
    int moves = 0;
    POINT last{};
    for (const MSG& msg : taken) {
        if (msg.hwnd == window && msg.message == WM_MOUSEMOVE) {
            ++moves;
            // `pt` is in screen coordinates, so the last move is expected at 160,140 and not at
            // 60,40.
            last = msg.pt;
        }
    }
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(last.x, kStart.left + 60);
    EXPECT_EQ(last.y, kStart.top + 40);
}

TEST_F(Contract, cursorPos_is_where_the_pointer_is)
{
    HWND window = makeWindow(kStart);
    showWith(window, Solid(kStart.width, kStart.height, kRed));
    // The second point is outside the window, and the third returns inside, so a position that got
    // stuck would be noticed.
    for (const Point p : {Point{150, 150}, Point{700, 500}, Point{120, 110}}) {
        // Where the pointer is not seen outside the program's windows, only the points inside are
        // tried.
        if (!driver().pointerSeenEverywhere() && !Inside(kStart, p))
            continue;
        driver().movePointer(p);
        const bool there = pumpUntil([&] {
            const POINT at = system.cursorPos();
            return at.x == p.x && at.y == p.y;
        }, 2000);
        const POINT at = system.cursorPos();
        EXPECT_TRUE(there) << "pointer at " << p.x << "," << p.y << ", cursorPos says " << at.x << "," << at.y;
    }
}

TEST_F(Contract, a_caption_press_moves_the_window_with_the_pointer_and_ends_the_press)
{
    const Bounds start{200, 200, 200, 150};
    HWND window = makeWindow(start);
    showWith(window, Solid(start.width, start.height, kRed));
    RecordingClient& client = clientOf(window);
    const Point grab{250, 210};
    driver().movePointer(grab);
    driver().pressButton(1);
    ASSERT_TRUE(pumpUntil([&] { return client.gotPointer(EventKind::PointerPressed, 50, 10); }));
    client.received.clear();
    // Taken before the move, because where the program does not place its windows this need not be
    // `start`, and the move can be measured only from here.
    const Bounds before = driver().actualBounds(window);

    // Arranged ahead of the message below: on Win32 the caption press runs a move loop of its own
    // inside sendMessage, which would otherwise wait for a drag that this thread could no longer
    // make.
    driver().dragDuringMove({grab.x + 120, grab.y + 80});
    queue.sendMessage(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
    // 200,200 moved by 120 and 80 gives 320,280, with the size unchanged.
    const Bounds moved{start.left + 120, start.top + 80, start.width, start.height};
    // Where the program does not place its windows, the window system
    // moves the window on its own screen and never says where: the
    // program's bounds stay.
    const bool places = driver().programPlacesWindows();
    const Bounds programs = places ? moved : start;
    const Bounds onScreen = places ? moved : Bounds{before.left + 120, before.top + 80, before.width, before.height};
    const bool arrived = pumpUntil([&] {
        return system.windowBounds(window) == programs && driver().actualBounds(window) == onScreen;
    });
    driver().endDrag();
    pumpFor(300);
    EXPECT_TRUE(arrived) << "the window system has it at " << Describe(driver().actualBounds(window));
    EXPECT_EQ(Describe(system.windowBounds(window)), Describe(programs));
    EXPECT_EQ(Describe(driver().actualBounds(window)), Describe(onScreen));
    if (places) {
        EXPECT_TRUE(client.gotBounds(moved));
    } else {
        EXPECT_EQ(client.count(EventKind::BoundsChanged), 0) << "the program was told of a place it cannot know";
    }
    // The move has taken the press over, so the window must not see a release that it could take
    // for a click.
    EXPECT_EQ(client.count(EventKind::PointerReleased), 0) << "the press was reported as released after the move";
}

// --- keys --------------------------------------------------------------------

struct KeyCase {
    // `key` is what the driver presses; `virtualKey` is the code expected both in the message's
    // wParam and in the event.
    const char* name;
    Key key;
    WPARAM virtualKey;
};

class Keys : public Contract, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(Keys, go_down_and_up_through_the_queue_to_the_window_with_the_keyboard)
{
    HWND window = makeWindow(kStart);
    showWith(window, Solid(kStart.width, kStart.height, kRed));
    ASSERT_TRUE(activate(window)) << "the window never got the keyboard focus";
    // Where a window system gives keys to the window under the pointer
    // (X with the focus at PointerRoot), it is there too.
    driver().movePointer({kStart.left + 50, kStart.top + 50});
    RecordingClient& client = clientOf(window);
    client.received.clear();
    // Both records start afresh after the activation, so that only this key press can meet the
    // checks.
    taken.clear();

    const WPARAM virtualKey = GetParam().virtualKey;
    driver().pressKey(GetParam().key);
    const bool down = pumpUntil([&] { return takenAt(window, WM_KEYDOWN, virtualKey) >= 0; }, 3000);
    // Released whether or not the press arrived, so that a failure does not leave the key down for
    // later tests.
    driver().releaseKey(GetParam().key);
    const bool up = pumpUntil([&] { return takenAt(window, WM_KEYUP, virtualKey) >= 0; }, 3000);
    EXPECT_TRUE(down) << "no WM_KEYDOWN " << virtualKey << " taken for the window; taken:" << describeTaken(window);
    EXPECT_TRUE(up) << "no WM_KEYUP " << virtualKey << " taken for the window; taken:" << describeTaken(window);
    // Only when both came: takenAt gives -1 for a missing message, which would say nothing about
    // the order.
    if (down && up) {
        EXPECT_LT(takenAt(window, WM_KEYDOWN, virtualKey), takenAt(window, WM_KEYUP, virtualKey));
    }
    // Dispatched to the window's client with the same code.
    EXPECT_TRUE(client.gotKey(EventKind::KeyPressed, virtualKey));
    EXPECT_TRUE(client.gotKey(EventKind::KeyReleased, virtualKey));
}

INSTANTIATE_TEST_SUITE_P(FrameworkKeys, Keys,
                         ::testing::Values(KeyCase{"Enter", Key::Enter, VK_RETURN},
                                           KeyCase{"Escape", Key::Escape, VK_ESCAPE},
                                           KeyCase{"Space", Key::Space, VK_SPACE}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// --- activation --------------------------------------------------------------

TEST_F(Contract, activateWindow_gives_the_window_the_keyboard_and_the_keys_go_to_it)
{
    const Bounds second{450, 100, 200, 150};
    HWND first = makeWindow(kStart);
    HWND other = makeWindow(second);
    showWith(first, Solid(kStart.width, kStart.height, kRed));
    showWith(other, Solid(second.width, second.height, kBlue));
    // Back and forth, so that neither showing last nor being first decides,
    // with the pointer on the other window, so that it does not either.
    for (HWND target : {first, other, first}) {
        const HWND rest = target == first ? other : first;
        // The pointer rests at 150,150 or 500,150, inside the window that is not being activated.
        driver().movePointer(rest == first ? Point{kStart.left + 50, kStart.top + 50}
                                           : Point{second.left + 50, second.top + 50});
        ASSERT_TRUE(activate(target)) << "activateWindow did not give the " << (target == first ? "first" : "second")
                                      << " window the keyboard focus";
        // Needed in each round: `first` is activated twice, and its keys from the first round
        // would otherwise satisfy typeKey in the third.
        taken.clear();
        EXPECT_TRUE(typeKey(target, Key::Space, VK_SPACE))
            << "the keys did not go to the activated window; taken:" << describeTaken(target);
        EXPECT_FALSE(wasTaken(rest, WM_KEYDOWN)) << "a key went to the window that is not active";
    }
}

TEST_F(Contract, the_application_window_activated_from_outside_is_told_at_once)
{
    HWND app = makeApplicationWindow();
    // Owned by the application window and made after it, so TearDown destroys it first.
    HWND window = makeWindow(kStart, kLime, app);
    showWith(window, Solid(kStart.width, kStart.height, kRed));
    RecordingClient& appClient = clientOf(app);
    appClient.received.clear();
    taken.clear();
    std::string why;
    // The driver says why it cannot do this, and the test is then skipped instead of failing.
    if (!driver().activateFromOutside(app, why))
        GTEST_SKIP() << why;
    const bool activated = pumpUntil([&] { return appClient.count(EventKind::Activated) > 0; });
    EXPECT_TRUE(activated) << "the application window was not told it was activated";
    // Sent, not queued.
    EXPECT_FALSE(wasTaken(app, WM_ACTIVATE));
}

// --- closing -----------------------------------------------------------------

TEST_F(Contract, a_close_asked_for_by_the_window_system_is_queued_for_that_window)
{
    const Bounds second{450, 100, 200, 150};
    HWND window = makeWindow(kStart);
    HWND other = makeWindow(second);
    showWith(window, Solid(kStart.width, kStart.height, kRed));
    showWith(other, Solid(second.width, second.height, kBlue));
    // The program decides what a close does; here it keeps both windows.
    clientOf(window).handled = {EventKind::CloseAsked};
    // Answering the request keeps the default from destroying the window, as Win32's would, so
    // both windows are still there for the checks and for TearDown.
    clientOf(other).handled = {EventKind::CloseAsked};
    taken.clear();

    // The window made and shown last is closed, and the first is watched for a close that went
    // astray.
    driver().closeFromOutside(other);
    // One queued message for it passes the hook: WM_CLOSE, or on Win32 the
    // real WM_SYSCOMMAND SC_CLOSE, whose default sends the WM_CLOSE.
    const auto closeTaken = [this](HWND w) { return wasTaken(w, WM_CLOSE) || wasTaken(w, WM_SYSCOMMAND); };
    // Both halves are needed: the first shows that the close came through the queue, the second
    // that dispatching it reached the client.
    EXPECT_TRUE(pumpUntil([&] { return closeTaken(other) && clientOf(other).count(EventKind::CloseAsked) > 0; }))
        << "no close taken from the queue for the window; taken:" << describeTaken(other);
    // Exactly one request, even where WM_SYSCOMMAND and WM_CLOSE both play a part.
    EXPECT_EQ(clientOf(other).count(EventKind::CloseAsked), 1);
    EXPECT_FALSE(closeTaken(window)) << "the close went to the other window";
    EXPECT_EQ(clientOf(window).count(EventKind::CloseAsked), 0);
}

// --- the minimum size ----------------------------------------------------------

std::string Describe(std::optional<platform::Size> size)
{
    // A window system that has no minimum for the window yet is shown as none.
    return size ? std::to_string(size->width) + "x" + std::to_string(size->height) : "none";
}

TEST_F(Contract, the_minimum_size_is_published_to_the_window_system)
{
    HWND window = makeWindow(kStart);
    showWith(window, Solid(kStart.width, kStart.height, kRed));
    // Twice: a later minimum replaces the first.
    for (const platform::Size minimum : {platform::Size{260, 190}, platform::Size{310, 230}}) {
        system.setMinimumSize(window, minimum);
        const bool published = pumpUntil([&] {
            // Read back through the driver, not from the backend. No value counts as not published
            // yet, and the wait goes on for up to two seconds.
            const std::optional<platform::Size> seen = driver().publishedMinimum(window);
            return seen && seen->width == minimum.width && seen->height == minimum.height;
        }, 2000);
        EXPECT_TRUE(published) << "asked for " << Describe(minimum) << ", the window system has "
                               << Describe(driver().publishedMinimum(window));
    }
}

TEST_F(Contract, the_minimum_size_does_not_hold_back_the_programs_own_bounds)
{
    HWND window = makeWindow(kStart);
    showWith(window, Solid(kStart.width, kStart.height, kRed));
    // Larger than the window is now, and larger both ways than the 180x140 asked for below.
    system.setMinimumSize(window, {300, 250});
    RecordingClient& client = clientOf(window);
    client.received.clear();

    // The framework keeps its requests above the minimum; the backend takes
    // what it is given.
    const Bounds smaller{120, 110, 180, 140};
    system.setWindowBounds(window, smaller);
    EXPECT_EQ(Describe(system.windowBounds(window)), Describe(smaller));
    // An echo with the size raised to 300x250 would fail here; no echo at all passes.
    EXPECT_TRUE(OnlyBounds(client, 0, smaller)) << "held back";
    presentAtSize(window, smaller);
    // Whatever the window system then makes of it, the backend agrees.
    pumpUntil([&] { return Seen(driver().actualBounds(window)) == Seen(system.windowBounds(window)); });
    pumpFor(300);
    // No particular size is expected, since the window system may apply the minimum itself. The
    // backend then has to have taken over whatever size came of it.
    EXPECT_EQ(Seen(system.windowBounds(window)), Seen(driver().actualBounds(window)));
}

}  // namespace
}  // namespace contract
