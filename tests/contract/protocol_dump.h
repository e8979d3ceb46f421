// weston's dump of the protocol (its debug stream "proto"), read as it
// grows, and what it says of each client: which surfaces became toplevels,
// what they committed, where weston gave the pointer and the keyboard. The
// contract driver reads the window system from here, without the backend.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace contract {

// One line of the dump:
// "[date time][proto] client 0x55d0 rq wl_surface@17.attach(wl_buffer@30, 0, 0)".
struct ProtocolMessage {
    std::string client;  // weston's name for the client
    bool request = false;  // from the client; else an event weston sent it
    std::string interface;
    unsigned object = 0;
    std::string name;
    std::string arguments;  // as printed
};

// Parses one line; nothing for a line that is no message.
std::optional<ProtocolMessage> ParseProtocolLine(const std::string& line);

// Reads the dump file from where the last call stopped.
class ProtocolDump {
public:
    // From the file's beginning, or from what it holds now.
    ProtocolDump(std::string path, bool fromEnd);
    // The messages written since the last call; a line still being written
    // waits for the next.
    std::vector<ProtocolMessage> readNew();

private:
    std::string path_;
    std::uint64_t offset_ = 0;
    std::string partial_;
};

struct MinimumSize {
    int width = 0;
    int height = 0;
};

// What weston's messages say of its clients, taken in the order written.
class ClientStates {
public:
    void take(const ProtocolMessage& message);

    // weston's name of the client that gave a toplevel this app id; empty
    // while none has.
    std::string clientWithAppId(const std::string& appId) const;

    // A toplevel the client made of a surface: the n-th message taken.
    struct NewToplevel {
        std::uint64_t order = 0;
        unsigned surface = 0;
    };
    // The toplevels `client` made after the `after`-th message taken.
    std::vector<NewToplevel> toplevelsMade(const std::string& client, std::uint64_t after) const;
    std::uint64_t taken() const { return taken_; }

    // Whether the surface's latest commit holds a buffer (weston shows it).
    bool showsBuffer(const std::string& client, unsigned surface) const;
    // Whether weston asked the surface for a configure that the client
    // has not yet acknowledged.
    bool configurePending(const std::string& client, unsigned surface) const;
    // The minimum size its toplevel committed last.
    std::optional<MinimumSize> committedMinimum(const std::string& client, unsigned surface) const;
    // The surface of the client that has the keyboard, or the pointer; 0 for none.
    unsigned keyboardFocus(const std::string& client) const;
    unsigned pointerFocus(const std::string& client) const;
    // Pointer and keyboard events weston sent to any client, so far.
    std::uint64_t pointerEvents() const { return pointerEvents_; }
    std::uint64_t keyboardEvents() const { return keyboardEvents_; }
    // Of those, button events for `client` while `surface` had its pointer.
    int buttonsOn(const std::string& client, unsigned surface) const;

private:
    struct Surface {
        std::optional<bool> pendingBuffer;  // attached since the last commit: a buffer, or none
        bool showsBuffer = false;
        int buttons = 0;
    };
    struct Toplevel {
        unsigned surface = 0;
        std::optional<MinimumSize> pendingMinimum;
        std::optional<MinimumSize> committedMinimum;
    };
    struct Configures {
        unsigned sent = 0;  // serials
        unsigned acknowledged = 0;
    };
    struct Client {
        std::map<unsigned, unsigned> xdgSurfaces;  // xdg_surface id -> wl_surface id
        std::map<unsigned, Configures> configures;  // by xdg_surface id
        std::map<unsigned, Toplevel> toplevels;    // by xdg_toplevel id
        std::map<unsigned, Surface> surfaces;
        std::vector<NewToplevel> made;
        std::vector<std::string> appIds;
        unsigned keyboardFocus = 0;
        unsigned pointerFocus = 0;
    };
    const Client* find(const std::string& client) const;
    const Toplevel* latestToplevelOf(const Client& client, unsigned surface) const;
    void takeRequest(Client& client, const ProtocolMessage& m);
    void takeEvent(Client& client, const ProtocolMessage& m);

    std::map<std::string, Client> clients_;
    std::uint64_t taken_ = 0;
    std::uint64_t pointerEvents_ = 0;
    std::uint64_t keyboardEvents_ = 0;
};

}  // namespace contract
