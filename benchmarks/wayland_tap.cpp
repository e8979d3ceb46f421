// The relay: two threads per client, one per direction, each reading what
// one side sends (with the descriptors passed along), reading the messages
// out of it and forwarding it. The objects the timed messages
// go to are followed from the requests that make them.
#include "wayland_tap.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

namespace bench {
namespace {

// The opcodes the relay reads (wayland.xml, xdg-shell.xml).
namespace request {
// Opcodes number the messages of one interface from zero, with requests and events counted apart,
// so 0 here is a bind, a create_surface or an attach to a buffer pool depending on the receiver.
// An opcode therefore means nothing until the type of the object has been looked up.
constexpr std::uint16_t kDisplayGetRegistry = 1;
constexpr std::uint16_t kRegistryBind = 0;
constexpr std::uint16_t kCompositorCreateSurface = 0;
constexpr std::uint16_t kShmCreatePool = 0;
constexpr std::uint16_t kShmPoolCreateBuffer = 0;
constexpr std::uint16_t kSurfaceAttach = 1;
constexpr std::uint16_t kSurfaceCommit = 6;
constexpr std::uint16_t kSeatGetPointer = 0;
constexpr std::uint16_t kWmBaseGetXdgSurface = 2;
constexpr std::uint16_t kXdgSurfaceGetToplevel = 1;
constexpr std::uint16_t kToplevelResize = 6;
}  // namespace request
namespace event {
// A new event constant needs a matching branch in readEvent; events without one are still counted
// and forwarded, just not recorded.
constexpr std::uint16_t kDisplayError = 0;
constexpr std::uint16_t kDisplayDeleteId = 1;
constexpr std::uint16_t kXdgSurfaceConfigure = 0;
constexpr std::uint16_t kToplevelConfigure = 0;
constexpr std::uint16_t kPointerEnter = 0;
constexpr std::uint16_t kPointerMotion = 2;
constexpr std::uint16_t kPointerButton = 3;
}  // namespace event

// The display has this id from the start of a connection; no request creates it, so the Connection
// constructor enters it itself.
constexpr std::uint32_t kDisplayId = 1;
constexpr std::size_t kMostDescriptors = 253;  // the kernel's limit per message

// Other stands both for objects of interfaces not followed here and, through typeOf, for ids with
// no record at all.
enum class Type { Other, Registry, Compositor, Shm, ShmPool, Buffer, Surface, Seat, Pointer, WmBase, XdgSurface, Toplevel };

// One record serves all types, and each type uses just its own fields. The links are object ids
// rather than pointers, with 0 for none, so a link can outlive its target and is looked up again
// at each use.
struct Object {
    Type type = Type::Other;
    int width = 0;  // a buffer's
    int height = 0;
    std::uint32_t surface = 0;     // an xdg_surface's wl_surface
    std::uint32_t xdgSurface = 0;  // a toplevel's xdg_surface, a surface's xdg_surface
    std::uint32_t toplevel = 0;    // an xdg_surface's toplevel
    // A surface's buffer attached since its last commit.
    bool attached = false;
    // An attach of the null buffer leaves 0 here with attached set, which a commit then reports as
    // having no buffer.
    std::uint32_t buffer = 0;
    // A toplevel's latest configure size.
    int configuredWidth = 0;
    int configuredHeight = 0;
};

// The 32-bit words of one message's arguments.
class Arguments {
public:
    // The bytes are not copied: they lie in the relay's pending vector, so an Arguments must be
    // done with before that vector is changed.
    Arguments(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    bool has(std::size_t words) const { return offset_ + words * 4 <= size_; }
    // Past the end this gives 0 and does not advance, so a message shorter than its opcode implies
    // yields zeros instead of a read beyond its bytes.
    std::uint32_t word()
    {
        if (!has(1))
            return 0;
        std::uint32_t value;
        std::memcpy(&value, bytes_ + offset_, 4);
        offset_ += 4;
        return value;
    }
    std::int32_t integer() { return static_cast<std::int32_t>(word()); }
    // Wayland's fixed-point numbers keep 8 fractional bits: the word 640 is 2.5, and -128 is -0.5.
    double fixed() { return integer() / 256.0; }
    std::string string()
    {
        const std::uint32_t length = word();  // with its NUL, padded to 4
        // Widened before the rounding so that a length near the 32-bit maximum cannot wrap to a
        // small one. "wl_shm" has length 7 with its NUL: 8 bytes are skipped and 6 characters
        // kept.
        const std::size_t padded = (static_cast<std::size_t>(length) + 3) & ~std::size_t{3};
        // Length 0 is the protocol's null string. For it, and for a length that runs past the
        // message, the length word is already consumed but nothing more.
        if (length == 0 || offset_ + padded > size_)
            return {};
        std::string text(reinterpret_cast<const char*>(bytes_ + offset_), length - 1);
        offset_ += padded;
        return text;
    }

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

// False when the other side has gone.
bool SendAll(int fd, const std::uint8_t* bytes, std::size_t size, const std::vector<int>& descriptors)
{
    // The descriptors go with the first bytes that are accepted. If 40000 of 65536 bytes are
    // taken, the remaining 25536 follow without them; otherwise the receiver would get a second
    // set.
    bool first = true;
    while (size > 0) {
        iovec part{const_cast<std::uint8_t*>(bytes), size};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        // Declared outside the if because the message header points into it until sendmsg returns.
        std::vector<char> control;
        if (first && !descriptors.empty()) {
            control.assign(CMSG_SPACE(sizeof(int) * descriptors.size()), 0);
            message.msg_control = control.data();
            message.msg_controllen = control.size();
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
            std::memcpy(CMSG_DATA(header), descriptors.data(), sizeof(int) * descriptors.size());
        }
        // With MSG_NOSIGNAL a closed peer shows up as EPIPE, handled below, rather than as a
        // SIGPIPE that would end the whole process.
        const ssize_t sent = sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent < 0) {
            // Nothing was sent, so first stays true and the retry carries the descriptors again.
            if (errno == EINTR)
                continue;
            if (errno == EPIPE || errno == ECONNRESET)
                return false;
            throw std::runtime_error(std::string("relaying: ") + std::strerror(errno));
        }
        first = false;
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

}  // namespace

// One client: its socket, the compositor's, and the objects it made.
struct WaylandTap::Connection {
    WaylandTap& tap;
    int client;
    int compositor;
    // Guards objects, which both threads read and change. It is held while note() takes the tap's
    // mutex_, so the order is this one first; code holding mutex_ must not wait for it.
    std::mutex objectsMutex;
    std::map<std::uint32_t, Object> objects;
    std::thread requests;
    std::thread events;
    // Threads that have not finished. At 0 neither needs the tap any more, and acceptLoop may
    // destroy the connection.
    std::atomic<int> relaying{2};

    Connection(WaylandTap& owner, int clientFd, int compositorFd) : tap(owner), client(clientFd), compositor(compositorFd)
    {
        // Done before the threads start, hence without the lock.
        objects[kDisplayId] = Object{};
        requests = std::thread([this] { relay(client, compositor, true); });
        events = std::thread([this] { relay(compositor, client, false); });
    }
    ~Connection()
    {
        // Shutting both sockets down wakes a thread blocked in recvmsg or sendmsg, so the joins
        // can finish. The closes wait until after the joins, since a closed number could be given
        // to another file while a thread still uses it.
        shutdown(client, SHUT_RDWR);
        shutdown(compositor, SHUT_RDWR);
        requests.join();
        events.join();
        close(client);
        close(compositor);
    }

    // Runs on one thread for one direction. Bytes are forwarded exactly as read, even when they
    // end in the middle of a message; pending is a separate copy used for reading the messages, so
    // an incomplete one does not hold up the traffic.
    void relay(int from, int to, bool fromClient)
    {
        std::vector<std::uint8_t> pending;  // the start of a message not read whole yet
        std::vector<std::uint8_t> buffer(65536);
        // Room for the most descriptors one message can bring, so that none are cut off.
        std::vector<char> control(CMSG_SPACE(sizeof(int) * kMostDescriptors));
        try {
            for (;;) {
                iovec part{buffer.data(), buffer.size()};
                msghdr message{};
                message.msg_iov = &part;
                message.msg_iovlen = 1;
                message.msg_control = control.data();
                message.msg_controllen = control.size();
                // The close-on-exec flag keeps the received descriptors out of programs this
                // process may start meanwhile.
                const ssize_t got = recvmsg(from, &message, MSG_CMSG_CLOEXEC);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0 && errno != ECONNRESET)
                    throw std::runtime_error(std::string("reading: ") + std::strerror(errno));
                // 0 is an orderly end and the one error left here is a reset; both mean that side
                // has gone and end the relay without a complaint.
                if (got <= 0)
                    break;
                // Taken once per read, before any parsing or locking. Messages that arrive
                // together share it, and one split over two reads gets the time of the read that
                // completes it.
                const TapClock::time_point at = TapClock::now();
                std::vector<int> descriptors;
                for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
                    if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
                        // The header length covers the header itself, so that part is taken off
                        // first: 12 bytes of payload are 3 descriptors.
                        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                        const std::size_t first = descriptors.size();
                        descriptors.resize(first + count);
                        std::memcpy(descriptors.data() + first, CMSG_DATA(header), count * sizeof(int));
                    }
                }
                pending.insert(pending.end(), buffer.begin(), buffer.begin() + got);
                std::size_t offset = 0;
                // Eight bytes are the fixed header: the object id, then a word with the size in
                // its upper half and the opcode in its lower. 0x00140002 is opcode 2 in 20 bytes,
                // 12 of them arguments.
                while (pending.size() - offset >= 8) {
                    std::uint32_t header[2];
                    std::memcpy(header, pending.data() + offset, 8);
                    const std::size_t size = header[1] >> 16;
                    // The size includes the header, so less than 8 is not valid, and a 0 would
                    // keep this loop in place forever. The throw bypasses the closing further
                    // down, so the descriptors are closed here.
                    if (size < 8) {
                        for (int fd : descriptors)
                            close(fd);
                        throw std::runtime_error("a message of " + std::to_string(size) + " bytes");
                    }
                    if (pending.size() - offset < size)
                        break;
                    Arguments arguments(pending.data() + offset + 8, size - 8);
                    // Held for one message at a time and released before SendAll, so a slow
                    // receiver in one direction does not stop the other from being read.
                    std::lock_guard<std::mutex> lock(objectsMutex);
                    ++tap.messages_;
                    if (fromClient)
                        readRequest(header[0], static_cast<std::uint16_t>(header[1] & 0xFFFF), arguments, at);
                    else
                        readEvent(header[0], static_cast<std::uint16_t>(header[1] & 0xFFFF), arguments, at);
                    offset += size;
                }
                // What stays is the incomplete tail, which the next read is appended to.
                pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(offset));
                // Read before it goes on: what the other side does about it
                // (an id used again once it is free, a commit for a
                // configure) is read after it.
                const bool sent = SendAll(to, buffer.data(), static_cast<std::size_t>(got), descriptors);
                // Sending gave the receiver its own duplicates; these are the relay's copies and
                // would pile up if left open.
                for (int fd : descriptors)
                    close(fd);
                if (!sent)
                    break;
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "  wayland tap: %s\n", error.what());
        }
        // Either side gone: the other goes too, as it would without the relay.
        shutdown(client, SHUT_RDWR);
        // This also ends the other thread, whose recvmsg then returns 0.
        shutdown(compositor, SHUT_RDWR);
        // One of the two threads reports the end, so each client is taken off the open count once.
        if (fromClient)
            tap.ended();
        // Must come after ended(): acceptLoop destroys finished connections while holding mutex_,
        // and joining a thread that still waited for that mutex in ended() would deadlock.
        --relaying;
    }

    // Looks up without inserting, unlike objects[id], so asking about an unknown id leaves no
    // empty record behind. The caller holds objectsMutex, as for the functions below.
    Type typeOf(std::uint32_t id)
    {
        auto found = objects.find(id);
        return found == objects.end() ? Type::Other : found->second.type;
    }

    // Replaces a whole record, so an id that is used again starts without the old object's links
    // or sizes.
    void make(std::uint32_t id, Type type) { objects[id] = Object{type}; }

    // Follows objects from the registry down: registry, globals, surfaces and buffers,
    // xdg_surface, toplevel. An object is recognised just when the one that made it was, so a
    // break in the chain leaves everything below it as Other.
    void readRequest(std::uint32_t id, std::uint16_t opcode, Arguments& a, TapClock::time_point at)
    {
        const Type type = id == kDisplayId ? Type::Other : typeOf(id);
        if (id == kDisplayId && opcode == request::kDisplayGetRegistry) {
            make(a.word(), Type::Registry);
        } else if (type == Type::Registry && opcode == request::kRegistryBind) {
            // The new object's interface is not fixed by the protocol for a bind, so the message
            // spells it out with its version ahead of the id. These words must be taken in order
            // to reach the id.
            a.word();  // the global's name
            const std::string interface = a.string();
            a.word();  // version
            const std::uint32_t made = a.word();
            const std::map<std::string, Type> known = {{"wl_compositor", Type::Compositor},
                                                       {"wl_shm", Type::Shm},
                                                       {"wl_seat", Type::Seat},
                                                       {"xdg_wm_base", Type::WmBase}};
            auto found = known.find(interface);
            make(made, found == known.end() ? Type::Other : found->second);
        } else if (type == Type::Compositor && opcode == request::kCompositorCreateSurface) {
            make(a.word(), Type::Surface);
        } else if (type == Type::Shm && opcode == request::kShmCreatePool) {
            make(a.word(), Type::ShmPool);
        } else if (type == Type::ShmPool && opcode == request::kShmPoolCreateBuffer) {
            const std::uint32_t made = a.word();
            a.word();  // offset
            Object buffer{Type::Buffer};
            buffer.width = a.integer();
            buffer.height = a.integer();
            objects[made] = buffer;
        } else if (type == Type::Seat && opcode == request::kSeatGetPointer) {
            make(a.word(), Type::Pointer);
        } else if (type == Type::WmBase && opcode == request::kWmBaseGetXdgSurface) {
            const std::uint32_t made = a.word();
            const std::uint32_t surface = a.word();
            Object xdgSurface{Type::XdgSurface};
            xdgSurface.surface = surface;
            objects[made] = xdgSurface;
            // The link back lets a commit, which names the wl_surface, find its toplevel. The
            // check keeps objects[surface] from creating a record for an unknown id.
            if (typeOf(surface) == Type::Surface)
                objects[surface].xdgSurface = made;
        } else if (type == Type::XdgSurface && opcode == request::kXdgSurfaceGetToplevel) {
            const std::uint32_t made = a.word();
            Object toplevel{Type::Toplevel};
            toplevel.xdgSurface = id;
            objects[made] = toplevel;
            objects[id].toplevel = made;
        } else if (type == Type::Surface && opcode == request::kSurfaceAttach) {
            Object& surface = objects[id];
            surface.attached = true;
            surface.buffer = a.word();
        } else if (type == Type::Surface && opcode == request::kSurfaceCommit) {
            Object& surface = objects[id];
            // Commits count just for surfaces that have a toplevel, which leaves out cursors and
            // the like. The count() keeps the lookup from inserting an xdg_surface that has been
            // deleted.
            if (surface.xdgSurface && objects.count(surface.xdgSurface) && objects[surface.xdgSurface].toplevel) {
                TapEvent commit;
                commit.kind = TapEvent::Kind::Commit;
                commit.at = at;
                // Without a newly attached, known buffer the commit is still noted, but withBuffer
                // and the size keep their defaults. A buffer not made from a shm pool is not known
                // here.
                if (surface.attached && surface.buffer && typeOf(surface.buffer) == Type::Buffer) {
                    commit.withBuffer = true;
                    commit.width = objects[surface.buffer].width;
                    commit.height = objects[surface.buffer].height;
                }
                tap.note(commit);
            }
            // Cleared for surfaces without a toplevel too, so an attach before the role is given
            // is not counted for a later commit.
            surface.attached = false;
        } else if (type == Type::Toplevel && opcode == request::kToplevelResize) {
            TapEvent resize;
            resize.kind = TapEvent::Kind::ResizeAsked;
            resize.at = at;
            tap.note(resize);
        }
    }

    void readEvent(std::uint32_t id, std::uint16_t opcode, Arguments& a, TapClock::time_point at)
    {
        if (id == kDisplayId) {
            if (opcode == event::kDisplayDeleteId) {
                // The id may be handed out again after this event. Forgetting it here, not at the
                // client's destroy request, keeps the record for events that were still on their
                // way.
                objects.erase(a.word());
            } else if (opcode == event::kDisplayError) {
                // Read into variables first, since the order in which a call's arguments are
                // evaluated is not fixed and the words must be taken in sequence.
                const std::uint32_t object = a.word();
                const std::uint32_t code = a.word();
                std::fprintf(stderr, "  wayland tap: the compositor reports error %u on object %u: %s\n", code, object,
                             a.string().c_str());
                TapEvent error;
                error.kind = TapEvent::Kind::ProtocolError;
                error.at = at;
                tap.note(error);
            }
            return;
        }
        const Type type = typeOf(id);
        if (type == Type::Toplevel && opcode == event::kToplevelConfigure) {
            // Only remembered: the xdg_surface configure that follows completes the group, and
            // that is where the event is noted. A size of 0 leaves the choice to the client.
            Object& toplevel = objects[id];
            toplevel.configuredWidth = a.integer();
            toplevel.configuredHeight = a.integer();
        } else if (type == Type::XdgSurface && opcode == event::kXdgSurfaceConfigure) {
            const Object& xdgSurface = objects[id];
            if (!xdgSurface.toplevel || typeOf(xdgSurface.toplevel) != Type::Toplevel)
                return;
            const Object& toplevel = objects[xdgSurface.toplevel];
            TapEvent configure;
            configure.kind = TapEvent::Kind::Configure;
            // The time is that of the closing configure, the one a client acknowledges, not of the
            // size that came before it.
            configure.at = at;
            configure.width = toplevel.configuredWidth;
            configure.height = toplevel.configuredHeight;
            tap.note(configure);
        } else if (type == Type::Pointer) {
            TapEvent pointer;
            pointer.at = at;
            // Each branch skips the words ahead of the position; enter and motion then share the
            // reading of x and y below. A button has no position and is noted at once, and other
            // pointer events are dropped.
            if (opcode == event::kPointerEnter) {
                pointer.kind = TapEvent::Kind::PointerEnter;
                a.word();  // serial
                a.word();  // surface
            } else if (opcode == event::kPointerMotion) {
                pointer.kind = TapEvent::Kind::PointerMotion;
                a.word();  // time
            } else if (opcode == event::kPointerButton) {
                pointer.kind = TapEvent::Kind::PointerButton;
                a.word();  // serial
                a.word();  // time
                a.word();  // button
                pointer.pressed = a.word() == 1;
                tap.note(pointer);
                return;
            } else {
                return;
            }
            pointer.x = a.fixed();
            pointer.y = a.fixed();
            tap.note(pointer);
        }
    }
};

WaylandTap::WaylandTap(const std::string& runtimeDir, const std::string& name, const std::string& compositorName)
    : name_(name), compositorPath_(runtimeDir + "/" + compositorName)
{
    const std::string path = runtimeDir + "/" + name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its NUL, so one as long as the array is already refused, before
    // strcpy.
    if (path.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + path);
    std::strcpy(address.sun_path, path.c_str());
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A socket file left from an earlier run would make bind fail with the address in use.
    unlink(path.c_str());
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0 || pipe2(stopPipe_, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot listen on " + path + ": " + std::strerror(errno));
    // Started last, as the loop polls both the listener and the pipe.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

// The acceptor is stopped first so that no connection is added during the clear. The clear must
// not hold mutex_, because it joins relay threads that may still need it for note() or ended().
WaylandTap::~WaylandTap()
{
    const char byte = 0;
    [[maybe_unused]] ssize_t written = write(stopPipe_[1], &byte, 1);
    acceptor_.join();
    connections_.clear();
    close(listener_);
    close(stopPipe_[0]);
    close(stopPipe_[1]);
}

void WaylandTap::acceptLoop()
{
    for (;;) {
        // No timeout: the loop sleeps until a client or the stop byte comes. The pipe is looked at
        // first, so a stop wins over a client waiting at the same moment.
        pollfd sources[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(sources, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (sources[1].revents)
            return;
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, compositorPath_.c_str());
        const int compositor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Each client gets its own connection to the compositor. When that fails the client is
        // closed and the loop goes on, so a later client can still get through.
        if (compositor < 0 || connect(compositor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            std::fprintf(stderr, "  wayland tap: cannot reach the compositor at %s: %s\n", compositorPath_.c_str(),
                         std::strerror(errno));
            if (compositor >= 0)
                close(compositor);
            close(client);
            continue;
        }
        TapEvent connected;
        connected.kind = TapEvent::Kind::Connected;
        connected.at = TapClock::now();
        // Noted before the relay threads exist, so it precedes everything this client does. It
        // must also stay above the lock, as note() takes the same mutex, which is not recursive.
        note(connected);
        std::lock_guard<std::mutex> lock(mutex_);
        // Clients gone before this one go for good.
        for (auto it = connections_.begin(); it != connections_.end();)
            it = (*it)->relaying == 0 ? connections_.erase(it) : it + 1;
        // Counted before the threads start and under the mutex, so ended() cannot take away a
        // client that has not been added yet.
        ++open_;
        connections_.push_back(std::make_unique<Connection>(*this, client, compositor));
    }
}

void WaylandTap::note(const TapEvent& event)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }
    // Notified after the mutex is released, so that a woken waiter can take it straight away.
    changed_.notify_all();
}

void WaylandTap::ended()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --open_;
    }
    changed_.notify_all();
}

std::vector<TapEvent> WaylandTap::events() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A copy, which stays as it is while the relay threads go on adding events.
    return events_;
}

std::size_t WaylandTap::eventCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.size();
}

void WaylandTap::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Drops the events alone; the open count and the followed objects stay, so recording goes on
    // for clients already connected.
    events_.clear();
}

bool WaylandTap::waitFor(const std::function<bool(const std::vector<TapEvent>&)>& done,
                         std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before waiting, so events already recorded count, and a timeout
    // returns its final result. It runs with mutex_ held and must not call back into methods that
    // lock it, such as events().
    return changed_.wait_for(lock, timeout, [&] { return done(events_); });
}

int WaylandTap::connections() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Not the length of connections_, where finished clients remain until the next one arrives.
    return open_;
}

bool WaylandTap::waitForNoConnection(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // True at once when no client has ever connected, so a caller expecting one should wait for
    // its Connected event first.
    return changed_.wait_for(lock, timeout, [&] { return open_ == 0; });
}

}  // namespace bench
