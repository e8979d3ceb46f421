/*
 * Turns the growing text of weston's protocol dump into messages and folds them into a picture of
 * each client that tests can query. The reader and the state do not know each other: the caller
 * passes what readNew() returns to take(), in order, because later messages refer to objects that
 * earlier ones created. Requests build up surfaces, toplevels and their pending state, while
 * events move the focus and record configure serials. The queries only read that state, and for a
 * client not seen yet they answer with an empty, zero or false value.
 */
#include "protocol_dump.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace contract {
namespace {

// The id of the first "<interface>@<id>" in the text; 0 for none (or nil).
unsigned IdOf(const std::string& text, const std::string& interface)
{
    const std::size_t at = text.find(interface + "@");
    if (at == std::string::npos)
        return 0;
    // Skips the name and the '@'; strtoul then stops at the first character that is no digit, so
    // "wl_surface@17, 0" gives 17.
    return static_cast<unsigned>(std::strtoul(text.c_str() + at + interface.size() + 1, nullptr, 10));
}

}  // namespace

std::optional<ProtocolMessage> ParseProtocolLine(const std::string& line)
{
    // Searching for the marker skips the date and stream prefix whatever its length.
    const std::string marker = "] client ";
    const std::size_t start = line.find(marker);
    if (start == std::string::npos)
        return std::nullopt;
    ProtocolMessage m;
    std::size_t at = start + marker.size();
    const std::size_t clientEnd = line.find(' ', at);
    if (clientEnd == std::string::npos)
        return std::nullopt;
    m.client = line.substr(at, clientEnd - at);
    at = clientEnd + 1;
    if (line.compare(at, 3, "rq ") == 0)
        m.request = true;
    else if (line.compare(at, 3, "ev ") != 0)
        return std::nullopt;
    at += 3;
    const std::size_t sign = line.find('@', at);
    const std::size_t dot = line.find('.', sign == std::string::npos ? at : sign);
    const std::size_t open = line.find('(', dot == std::string::npos ? at : dot);
    const std::size_t close = line.rfind(')');
    if (sign == std::string::npos || dot == std::string::npos || open == std::string::npos ||
        close == std::string::npos || close < open)
        return std::nullopt;
    m.interface = line.substr(at, sign - at);
    m.object = static_cast<unsigned>(std::strtoul(line.c_str() + sign + 1, nullptr, 10));
    m.name = line.substr(dot + 1, open - dot - 1);
    m.arguments = line.substr(open + 1, close - open - 1);
    return m;
}

ProtocolDump::ProtocolDump(std::string path, bool fromEnd) : path_(std::move(path))
{
    if (fromEnd) {
        // Opened at its end, the file's position is its size, and reading starts there. Without
        // fromEnd the file is not touched until readNew(), which throws if it cannot be opened.
        std::ifstream in(path_, std::ios::binary | std::ios::ate);
        if (!in)
            throw std::runtime_error("cannot read the protocol dump " + path_);
        offset_ = static_cast<std::uint64_t>(in.tellg());
    }
}

std::vector<ProtocolMessage> ProtocolDump::readNew()
{
    // Binary mode keeps offset_ a plain count of bytes, which seekg needs to resume at the right
    // place.
    std::ifstream in(path_, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read the protocol dump " + path_);
    in.seekg(static_cast<std::streamoff>(offset_));
    // The unfinished line of the last call is already counted in offset_ and will not be read
    // again, so the new bytes must be appended to it.
    std::string text = partial_;
    char buffer[65536];
    // The last read usually comes up short and fails, yet still delivers bytes; gcount() keeps
    // those from being lost.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        offset_ += static_cast<std::uint64_t>(in.gcount());
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    std::vector<ProtocolMessage> messages;
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
        if (std::optional<ProtocolMessage> m = ParseProtocolLine(text.substr(begin, end - begin)))
            messages.push_back(std::move(*m));
    }
    // What follows the last newline is kept for the next call; this is empty when the text ends
    // with a newline.
    partial_ = text.substr(begin);
    return messages;
}

void ClientStates::take(const ProtocolMessage& m)
{
    // Counted before the message is handled, so a toplevel made by the 12th message has order 12.
    // A caller that saved taken() as 11 sees it through toplevelsMade(), and one that saved 12
    // does not.
    ++taken_;
    Client& client = clients_[m.client];
    if (m.request)
        takeRequest(client, m);
    else
        takeEvent(client, m);
}

void ClientStates::takeRequest(Client& client, const ProtocolMessage& m)
{
    if (m.interface == "wl_compositor" && m.name == "create_surface") {
        // Assigning a fresh value, not just looking the entry up, matters because Wayland ids are
        // reused: a new surface must not inherit the buffer or button count of an old one.
        client.surfaces[IdOf(m.arguments, "wl_surface")] = {};
    } else if (m.interface == "xdg_wm_base" && m.name == "get_xdg_surface") {
        client.xdgSurfaces[IdOf(m.arguments, "xdg_surface")] = IdOf(m.arguments, "wl_surface");
    } else if (m.interface == "xdg_surface" && m.name == "get_toplevel") {
        // The request names only the xdg_surface, so the wl_surface comes from the earlier
        // get_xdg_surface. It is 0 if that request was not taken, for example when reading began
        // later.
        const auto found = client.xdgSurfaces.find(m.object);
        const unsigned surface = found == client.xdgSurfaces.end() ? 0 : found->second;
        Toplevel& toplevel = client.toplevels[IdOf(m.arguments, "xdg_toplevel")];
        toplevel = {};
        toplevel.surface = surface;
        // This list is a history: destroying the toplevel does not remove it from here.
        client.made.push_back({taken_, surface});
    } else if (m.interface == "xdg_surface" && m.name == "ack_configure") {
        client.configures[m.object].acknowledged = static_cast<unsigned>(std::strtoul(m.arguments.c_str(), nullptr, 10));
    } else if (m.interface == "xdg_surface" && m.name == "destroy") {
        client.xdgSurfaces.erase(m.object);
        // The serials go too, or a new xdg_surface with the same id could look as if it had a
        // configure pending.
        client.configures.erase(m.object);
    } else if (m.interface == "xdg_toplevel") {
        if (m.name == "destroy") {
            client.toplevels.erase(m.object);
        } else if (m.name == "set_app_id") {
            client.appIds.push_back(m.arguments);
        } else if (m.name == "set_min_size") {
            MinimumSize size;
            if (std::sscanf(m.arguments.c_str(), "%d, %d", &size.width, &size.height) == 2)
                client.toplevels[m.object].pendingMinimum = size;
        }
    } else if (m.interface == "wl_surface") {
        if (m.name == "attach") {
            // Attaching nil removes the content, so it is stored as false, which differs from no
            // attach at all. It takes effect only at the next commit.
            client.surfaces[m.object].pendingBuffer = m.arguments.rfind("nil", 0) != 0;
        } else if (m.name == "commit") {
            Surface& surface = client.surfaces[m.object];
            // A commit without an attach leaves the shown buffer as it was.
            if (surface.pendingBuffer)
                surface.showsBuffer = *surface.pendingBuffer;
            surface.pendingBuffer.reset();
            // The toplevel's state is double-buffered too.
            for (auto& entry : client.toplevels) {
                if (entry.second.surface == m.object && entry.second.pendingMinimum) {
                    entry.second.committedMinimum = entry.second.pendingMinimum;
                    entry.second.pendingMinimum.reset();
                }
            }
        } else if (m.name == "destroy") {
            client.surfaces.erase(m.object);
            // The focus must not stay on a destroyed id, which a later surface may get.
            if (client.keyboardFocus == m.object)
                client.keyboardFocus = 0;
            if (client.pointerFocus == m.object)
                client.pointerFocus = 0;
        }
    }
}

void ClientStates::takeEvent(Client& client, const ProtocolMessage& m)
{
    if (m.interface == "wl_pointer") {
        // Counts every pointer event for any client, motion and frames included, not just the ones
        // handled below.
        ++pointerEvents_;
        // A leave clears the focus only if it names the surface that has it. Button events carry
        // no surface, so they are credited to the current focus; a press and its release count as
        // two.
        if (m.name == "enter")
            client.pointerFocus = IdOf(m.arguments, "wl_surface");
        else if (m.name == "leave" && IdOf(m.arguments, "wl_surface") == client.pointerFocus)
            client.pointerFocus = 0;
        else if (m.name == "button" && client.pointerFocus)
            ++client.surfaces[client.pointerFocus].buttons;
    } else if (m.interface == "xdg_surface" && m.name == "configure") {
        client.configures[m.object].sent = static_cast<unsigned>(std::strtoul(m.arguments.c_str(), nullptr, 10));
    } else if (m.interface == "wl_keyboard") {
        ++keyboardEvents_;
        if (m.name == "enter")
            client.keyboardFocus = IdOf(m.arguments, "wl_surface");
        else if (m.name == "leave" && IdOf(m.arguments, "wl_surface") == client.keyboardFocus)
            client.keyboardFocus = 0;
    }
}

std::string ClientStates::clientWithAppId(const std::string& appId) const
{
    // App ids are stored as the dump prints them, in quotes, so the wanted id is quoted before
    // comparing. If several clients gave the same id, the one whose name sorts first is returned.
    const std::string quoted = "\"" + appId + "\"";
    for (const auto& entry : clients_) {
        for (const std::string& id : entry.second.appIds) {
            if (id == quoted)
                return entry.first;
        }
    }
    return {};
}

const ClientStates::Client* ClientStates::find(const std::string& client) const
{
    const auto found = clients_.find(client);
    return found == clients_.end() ? nullptr : &found->second;
}

const ClientStates::Toplevel* ClientStates::latestToplevelOf(const Client& client, unsigned surface) const
{
    for (const auto& entry : client.toplevels) {
        if (entry.second.surface == surface)
            return &entry.second;
    }
    return nullptr;
}

std::vector<ClientStates::NewToplevel> ClientStates::toplevelsMade(const std::string& client,
                                                                   std::uint64_t after) const
{
    std::vector<NewToplevel> made;
    if (const Client* c = find(client)) {
        for (const NewToplevel& each : c->made) {
            if (each.order > after)
                made.push_back(each);
        }
    }
    return made;
}

bool ClientStates::showsBuffer(const std::string& client, unsigned surface) const
{
    const Client* c = find(client);
    if (!c)
        return false;
    const auto found = c->surfaces.find(surface);
    return found != c->surfaces.end() && found->second.showsBuffer;
}

bool ClientStates::configurePending(const std::string& client, unsigned surface) const
{
    const Client* c = find(client);
    if (!c)
        return false;
    for (const auto& entry : c->xdgSurfaces) {
        if (entry.second != surface)
            continue;
        const auto found = c->configures.find(entry.first);
        // Only acknowledging the newest serial ends the wait: after configures 7 and 8, an ack of
        // 7 still leaves one pending. Before the first configure both are 0, so nothing is
        // pending.
        if (found != c->configures.end() && found->second.sent != found->second.acknowledged)
            return true;
    }
    return false;
}

std::optional<MinimumSize> ClientStates::committedMinimum(const std::string& client, unsigned surface) const
{
    const Client* c = find(client);
    const Toplevel* toplevel = c ? latestToplevelOf(*c, surface) : nullptr;
    // Empty when the client or toplevel is unknown, and also when a minimum was set but not yet
    // committed.
    return toplevel ? toplevel->committedMinimum : std::nullopt;
}

unsigned ClientStates::keyboardFocus(const std::string& client) const
{
    const Client* c = find(client);
    return c ? c->keyboardFocus : 0;
}

unsigned ClientStates::pointerFocus(const std::string& client) const
{
    const Client* c = find(client);
    return c ? c->pointerFocus : 0;
}

int ClientStates::buttonsOn(const std::string& client, unsigned surface) const
{
    const Client* c = find(client);
    if (!c)
        return 0;
    const auto found = c->surfaces.find(surface);
    // The count goes with the surface: once that is destroyed, the answer is 0 again.
    return found == c->surfaces.end() ? 0 : found->second.buttons;
}

}  // namespace contract
