// What the native program tells the desktop besides its window: it answers
// the window manager's _NET_WM_PING (so it is not taken for hung), and ends
// the launch it was started by (startup notification, DESKTOP_STARTUP_ID)
// when its window shows, so the launcher's busy cursor stops.
// Google Test first: Xlib's None and Bool macros would break its headers.
#include <gtest/gtest.h>

#include "harness/session.h"
#include "program/program.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace peekaboo_e2e {
namespace {

using namespace std::chrono_literals;

// A connection of the test's own, watching the root for what programs send
// there; closed at the end.
class RootWatch {
public:
    explicit RootWatch(long eventMask)
    {
        display_ = XOpenDisplay(e2e::Session::get().xserver().displayName().c_str());
        if (!display_) {
            throw std::runtime_error("cannot connect to " + e2e::Session::get().xserver().displayName());
        }
        XSelectInput(display_, DefaultRootWindow(display_), eventMask);
        XSync(display_, False);
    }
    ~RootWatch() { XCloseDisplay(display_); }
    RootWatch(const RootWatch&) = delete;
    RootWatch& operator=(const RootWatch&) = delete;

    ::Display* display() const { return display_; }
    Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

    // The client messages that reached the root so far, oldest first;
    // everything the server sent before this call is among them.
    std::vector<XClientMessageEvent> takeClientMessages()
    {
        XSync(display_, False);
        std::vector<XClientMessageEvent> messages;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == ClientMessage) {
                messages.push_back(event.xclient);
            }
        }
        return messages;
    }

private:
    ::Display* display_ = nullptr;
};

bool listsProtocol(::Display* display, e2e::WindowId window, Atom protocol)
{
    Atom* protocols = nullptr;
    int count = 0;
    bool found = false;
    if (XGetWMProtocols(display, window, &protocols, &count)) {
        for (int i = 0; i < count; ++i) {
            found = found || protocols[i] == protocol;
        }
        XFree(protocols);
    }
    return found;
}

// ---------------------------------------------------------------- ping

// The window manager's ping, as it sends it: to the client window, which
// must send the same message back to the root.
void sendPing(::Display* display, e2e::WindowId client, long timestamp)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = client;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "_NET_WM_PING", False));
    event.xclient.data.l[1] = timestamp;
    event.xclient.data.l[2] = static_cast<long>(client);
    XSendEvent(display, client, False, NoEventMask, &event);
    XSync(display, False);
}

TEST(WindowManagerPing, EachPingComesBackToTheRootWithItsOwnTimestamp)
{
    auto& desktop = e2e::Session::get().desktop();
    RunningProgram program = start();
    const e2e::WindowId client = program.window.client;
    RootWatch root(SubstructureNotifyMask);
    ASSERT_TRUE(listsProtocol(root.display(), client, root.atom("_NET_WM_PING")))
        << "WM_PROTOCOLS of the main window does not list _NET_WM_PING: no window manager would ping it";

    const Atom protocols = root.atom("WM_PROTOCOLS");
    const Atom ping = root.atom("_NET_WM_PING");
    // Two in a row: an answer must carry the timestamp of its own ping.
    for (long timestamp : {0x1234567L, 0x7654321L}) {
        root.takeClientMessages();
        sendPing(root.display(), client, timestamp);
        std::vector<XClientMessageEvent> seen;
        std::optional<XClientMessageEvent> pong;
        e2e::waitUntil(
            [&] {
                for (const XClientMessageEvent& message : root.takeClientMessages()) {
                    seen.push_back(message);
                    if (message.message_type == protocols && static_cast<Atom>(message.data.l[0]) == ping &&
                        message.data.l[1] == timestamp) {
                        pong = message;
                    }
                }
                return pong.has_value();
            },
            5s);
        std::string listing;
        for (const XClientMessageEvent& message : seen) {
            listing += "  type " + std::to_string(message.message_type) + " on window " +
                       std::to_string(message.window) + ", data " + std::to_string(message.data.l[0]) + " " +
                       std::to_string(message.data.l[1]) + " " + std::to_string(message.data.l[2]) + "\n";
        }
        std::printf("[ measured ] ping %ld: %zu client messages on the root, %s\n", timestamp, seen.size(),
                    pong ? "the answer among them" : "no answer");
        ASSERT_TRUE(pong.has_value()) << "no answer to the ping with timestamp " << timestamp
                                      << " reached the root within 5 s; client messages seen there:\n"
                                      << (listing.empty() ? "  (none)\n" : listing);
        EXPECT_EQ(pong->window, DefaultRootWindow(root.display())) << "the answer names another window than the root";
        EXPECT_EQ(static_cast<e2e::WindowId>(pong->data.l[2]), client) << "the answer names another client window";
    }
    EXPECT_TRUE(program.process.running()) << "the program ended after a ping\n" << desktop.describeWindows();
    stop(program);
}

// ---------------------------------------------------------------- startup notification

// One message of startup notification: the pieces sent to the root for a
// window, put together up to the terminating NUL.
struct StartupMessages {
    std::vector<std::string> complete;
    std::map<e2e::WindowId, std::string> partial;

    void add(const XClientMessageEvent& piece, Atom begin, Atom more)
    {
        if (piece.format != 8 || (piece.message_type != begin && piece.message_type != more)) {
            return;
        }
        std::string& text = partial[piece.window];
        if (piece.message_type == begin) {
            text.clear();
        }
        for (int i = 0; i < 20; ++i) {
            if (piece.data.b[i] == '\0') {
                complete.push_back(text);
                partial.erase(piece.window);
                return;
            }
            text += piece.data.b[i];
        }
    }
};

// The value of `key` in a message "type: KEY=VALUE KEY="VALUE" ...", with
// the quoting and backslash escapes undone; nothing when it is missing.
std::optional<std::string> valueOf(const std::string& message, const std::string& key)
{
    const std::size_t colon = message.find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    std::size_t at = colon + 1;
    while (at < message.size()) {
        while (at < message.size() && message[at] == ' ') {
            ++at;
        }
        const std::size_t equals = message.find('=', at);
        if (equals == std::string::npos) {
            return std::nullopt;
        }
        const std::string name = message.substr(at, equals - at);
        std::string value;
        at = equals + 1;
        bool quoted = at < message.size() && message[at] == '"';
        if (quoted) {
            ++at;
        }
        while (at < message.size()) {
            const char c = message[at++];
            if (c == '\\' && at < message.size()) {
                value += message[at++];
            } else if (quoted ? c == '"' : c == ' ') {
                break;
            } else {
                value += c;
            }
        }
        if (name == key) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<std::string> utf8Property(::Display* display, e2e::WindowId window, const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    std::optional<std::string> value;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, AnyPropertyType,
                           &type, &format, &count, &remaining, &data) == Success &&
        data && format == 8) {
        value = std::string(reinterpret_cast<const char*>(data), count);
        if (type != utf8) {
            char* typeName = XGetAtomName(display, type);
            value = "(of type " + std::string(typeName ? typeName : "?") + ") " + *value;
            if (typeName) {
                XFree(typeName);
            }
        }
    }
    if (data) {
        XFree(data);
    }
    return value;
}

struct LaunchCase {
    std::string name;
    std::string startupId; // empty: no DESKTOP_STARTUP_ID at all
};

std::ostream& operator<<(std::ostream& out, const LaunchCase& c)
{
    return out << c.name;
}

class StartupNotification : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(StartupNotification, TheWindowNamesTheLaunchAndItsShowingEndsIt)
{
    const LaunchCase& c = GetParam();
    // Listening before the program starts: the message may come at once.
    RootWatch root(PropertyChangeMask);
    e2e::ProcessOptions options;
    if (!c.startupId.empty()) {
        options.environment["DESKTOP_STARTUP_ID"] = c.startupId;
    }
    RunningProgram program = start("peekaboo", options);

    // The program sends it with the window's map, ahead of drawing the
    // window: all there once the window shows drawn.
    StartupMessages messages;
    const Atom begin = root.atom("_NET_STARTUP_INFO_BEGIN");
    const Atom more = root.atom("_NET_STARTUP_INFO");
    for (const XClientMessageEvent& piece : root.takeClientMessages()) {
        messages.add(piece, begin, more);
    }
    const std::optional<std::string> property = utf8Property(root.display(), program.window.client, "_NET_STARTUP_ID");
    std::string listing;
    for (const std::string& message : messages.complete) {
        listing += "  '" + message + "'\n";
    }
    std::printf("[ measured ] %s: _NET_STARTUP_ID %s, %zu startup messages on the root\n%s", c.name.c_str(),
                property ? ("'" + *property + "'").c_str() : "absent", messages.complete.size(), listing.c_str());
    if (c.startupId.empty()) {
        EXPECT_FALSE(property.has_value()) << "a program started by no launch names one: '" << *property << "'";
        EXPECT_TRUE(messages.complete.empty()) << "a program started by no launch ended one:\n" << listing;
    } else {
        EXPECT_EQ(property.value_or("(absent)"), c.startupId) << "_NET_STARTUP_ID of the main window";
        ASSERT_EQ(messages.complete.size(), 1u) << "one message, the launch's end, was wanted:\n" << listing;
        const std::string& message = messages.complete.front();
        EXPECT_EQ(message.substr(0, 7), "remove:") << message;
        EXPECT_EQ(valueOf(message, "ID").value_or("(no ID)"), c.startupId) << message;
        EXPECT_TRUE(messages.partial.empty()) << "a message was left unfinished";
    }
    stop(program);
}

const LaunchCase kLaunchCases[] = {
    {"plain_id", "test-launch-1"},
    // Over three pieces of 20 bytes, and quoted or escaped in the message.
    {"id_with_spaces_quotes_and_a_backslash", "e2e launch \"two\" back\\slash_TIME4242"},
    {"no_launch", ""},
};

INSTANTIATE_TEST_SUITE_P(Launches, StartupNotification, ::testing::ValuesIn(kLaunchCases),
                         [](const ::testing::TestParamInfo<LaunchCase>& info) { return info.param.name; });

} // namespace
} // namespace peekaboo_e2e
