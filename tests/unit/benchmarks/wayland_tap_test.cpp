// The Wayland benchmarks' relay, between a raw client socket and a fake
// compositor: what passes through it arrives unchanged, descriptors
// included, and it notes the connection and the configures, commits and
// pointer events it reads, following the objects they go to.
#include "wayland_tap.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using bench::TapEvent;
using Kind = bench::TapEvent::Kind;
using namespace std::chrono_literals;

// One message in the wire format: object id, size and opcode, arguments.
class Message {
public:
    // Holds only the target and the opcode; the size in the header is worked out in bytes(), once
    // the arguments are known.
    Message(std::uint32_t object, std::uint16_t opcode) : object_(object), opcode_(opcode) {}
    // Appends one 32-bit argument and returns the message itself, so that arguments can be chained
    // in wire order. The other argument methods build on this one.
    Message& u(std::uint32_t value)
    {
        words_.push_back(value);
        return *this;
    }
    Message& i(std::int32_t value) { return u(static_cast<std::uint32_t>(value)); }
    // The protocol's fixed-point numbers have 8 fractional bits: 1.5 is sent as 384 and 300 as
    // 76800.
    Message& fixed(double value) { return i(static_cast<std::int32_t>(value * 256)); }
    Message& s(const std::string& text)
    {
        // The length on the wire counts the terminating zero but not the padding. "wl_compositor"
        // is sent as 14, followed by (14 + 3) / 4 = 4 words, so the last two bytes are zero
        // padding.
        u(static_cast<std::uint32_t>(text.size() + 1));
        std::vector<std::uint32_t> padded((text.size() + 1 + 3) / 4, 0);
        std::memcpy(padded.data(), text.c_str(), text.size() + 1);
        words_.insert(words_.end(), padded.begin(), padded.end());
        return *this;
    }
    // An array of `bytes` zero bytes: its length, then the content rounded up to whole words. 8
    // gives two words after the length, 0 gives the length alone.
    Message& array(std::uint32_t bytes)
    {
        u(bytes);
        words_.insert(words_.end(), (bytes + 3) / 4, 0);
        return *this;
    }
    std::vector<std::uint8_t> bytes() const
    {
        // The second word holds the size of the whole message in its upper 16 bits, these 8 header
        // bytes included, and the opcode in the lower ones. A commit without arguments has
        // 0x00080006 there. The words are copied in the machine's own byte order, as the protocol
        // wants.
        const std::uint32_t header[2] = {object_, static_cast<std::uint32_t>((8 + words_.size() * 4) << 16) | opcode_};
        std::vector<std::uint8_t> out(8 + words_.size() * 4);
        std::memcpy(out.data(), header, 8);
        if (!words_.empty())  // an empty vector's data() may be null
            std::memcpy(out.data() + 8, words_.data(), words_.size() * 4);
        return out;
    }

private:
    std::uint32_t object_;
    std::uint16_t opcode_;
    std::vector<std::uint32_t> words_;
};

// Sends all the messages with a single sendmsg, and the descriptor, if one is given, beside them.
// The kernel makes the receiver a descriptor of its own, so the caller still owns this one and has
// to close it.
void Send(int socket, const std::vector<Message>& messages, int descriptor = -1)
{
    std::vector<std::uint8_t> bytes;
    for (const Message& m : messages) {
        // Kept in a variable because bytes() returns a new vector on each call, and both iterators
        // of the insert must come from the same one.
        const std::vector<std::uint8_t> one = m.bytes();
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    iovec part{bytes.data(), bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // CMSG_SPACE includes the padding after the data and sizes the buffer; CMSG_LEN below leaves
    // it out, as cmsg_len requires.
    char control[CMSG_SPACE(sizeof(int))] = {};
    if (descriptor >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // CMSG_FIRSTHDR looks at msg_control and msg_controllen, so both have to be set before it
        // is called.
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
    }
    // A send that takes only part of the bytes fails here as well as one that returns -1.
    ASSERT_EQ(sendmsg(socket, &message, 0), static_cast<ssize_t>(bytes.size())) << std::strerror(errno);
}

// Reads exactly `size` bytes (and any descriptor that comes with them).
std::vector<std::uint8_t> Receive(int socket, std::size_t size, std::vector<int>* descriptors = nullptr)
{
    std::vector<std::uint8_t> bytes(size);
    std::size_t got = 0;
    while (got < size) {
        // Asks for no more than is still missing, so bytes of later messages stay in the socket
        // for the next call. The loop is needed because a stream socket may deliver one send in
        // several pieces.
        iovec part{bytes.data() + got, size - got};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        // Set up anew on each turn, since recvmsg overwrites msg_controllen with the length it
        // received.
        char control[CMSG_SPACE(sizeof(int) * 4)] = {};
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(socket, &message, 0);
        // The other end has closed (0) or the read failed (-1). The result is then shorter than
        // asked for, and the callers' comparison with the expected bytes fails.
        if (n <= 0)
            break;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            // What cmsg_len holds beyond the bare header is descriptors: CMSG_LEN(4) - CMSG_LEN(0)
            // is 4 bytes, so one int.
            const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
                // With a list given, the received descriptors become the caller's to close;
                // without one they are closed here, so that they don't leak.
                if (descriptors)
                    descriptors->push_back(fd);
                else
                    close(fd);
            }
        }
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// The number of bytes Receive has to wait for when these messages come through, equal to the size
// of BytesOf for the same list.
std::size_t SizeOf(const std::vector<Message>& messages)
{
    std::size_t size = 0;
    for (const Message& m : messages)
        size += m.bytes().size();
    return size;
}

std::vector<std::uint8_t> BytesOf(const std::vector<Message>& messages)
{
    std::vector<std::uint8_t> bytes;
    for (const Message& m : messages) {
        const std::vector<std::uint8_t> one = m.bytes();
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

// The client's ids, as a client would number them.
constexpr std::uint32_t kRegistry = 2, kCompositor = 3, kShm = 4, kWmBase = 5, kSeat = 6, kSurface = 7,
                        kXdgSurface = 8, kToplevel = 9, kPool = 10, kBuffer = 11, kPointer = 12, kCursor = 13;

// A client connected through the tap to a fake compositor, with a
// toplevel, a second surface that is none, a pool and a 640 x 480 buffer.
class WaylandTapTest : public ::testing::Test {
protected:
    // The order matters: the compositor's socket listens before the tap is made, and the tap is
    // there before the client connects. After that the setup requests go through once, so that the
    // tap knows the objects the tests use.
    void SetUp() override
    {
        char folder[] = "/tmp/wayland-tap-test.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, (folder_ + "/compositor").c_str());
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(listener, 1), 0);
        tap_ = std::make_unique<bench::WaylandTap>(folder_, "tap", "compositor");

        client_ = socket(AF_UNIX, SOCK_STREAM, 0);
        std::strcpy(address.sun_path, (folder_ + "/tap").c_str());
        ASSERT_EQ(connect(client_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // The client connected to the tap, not to this listener, so what is accepted here is the
        // connection the tap opens in turn. It is the only one needed, and the listener can be
        // closed.
        compositor_ = accept(listener, nullptr, nullptr);
        ASSERT_GE(compositor_, 0);
        close(listener);

        // Each object is created before a later message uses it, as a real client would do; the
        // kinds of the bound objects follow from the interface names in the bind requests. Object
        // 1 is the display, which exists from the start.
        const std::vector<Message> setup = {
            Message(1, 1).u(kRegistry),  // wl_display.get_registry
            Message(kRegistry, 0).u(1).s("wl_compositor").u(4).u(kCompositor),
            Message(kRegistry, 0).u(2).s("wl_shm").u(1).u(kShm),
            Message(kRegistry, 0).u(3).s("xdg_wm_base").u(1).u(kWmBase),
            Message(kRegistry, 0).u(4).s("wl_seat").u(5).u(kSeat),
            Message(kCompositor, 0).u(kSurface),               // create_surface
            Message(kWmBase, 2).u(kXdgSurface).u(kSurface),    // get_xdg_surface
            Message(kXdgSurface, 1).u(kToplevel),              // get_toplevel
            Message(kCompositor, 0).u(kCursor),                // a surface with no role
            Message(kShm, 0).u(kPool).i(4 << 20),              // create_pool (the fd beside)
            Message(kPool, 0).u(kBuffer).i(0).i(640).i(480).i(2560).u(0),  // create_buffer
            Message(kSeat, 0).u(kPointer),                     // get_pointer
        };
        // A writable array, because mkstemp puts the chosen name into it.
        char file[] = "/tmp/wayland-tap-test-pool.XXXXXX";
        pool_ = mkstemp(file);
        ASSERT_GE(pool_, 0);
        // The open descriptor keeps the file alive, so its name can go at once and nothing is left
        // behind if the test stops early.
        unlink(file);
        Send(client_, setup, pool_);
        std::vector<int> passed;
        // Also waits until the tap has passed on the whole setup, so that its events can be looked
        // at below.
        ASSERT_EQ(Receive(compositor_, SizeOf(setup), &passed), BytesOf(setup));
        ASSERT_EQ(passed.size(), 1u);
        // A passed descriptor usually arrives under another number, so the inodes are compared
        // instead to tell that both refer to the same file.
        struct stat sent {}, arrived {};
        fstat(pool_, &sent);
        fstat(passed[0], &arrived);
        EXPECT_EQ(sent.st_ino, arrived.st_ino) << "the pool's descriptor reached the compositor as another file";
        close(passed[0]);
        // Of all that, only the connection is noted; the tests start afresh.
        const std::vector<TapEvent> setupEvents = tap_->events();
        ASSERT_EQ(setupEvents.size(), 1u);
        EXPECT_EQ(setupEvents[0].kind, Kind::Connected);
        tap_->clear();
    }
    void TearDown() override
    {
        // -1 when the test has already closed the client's end; close then merely returns an
        // error.
        close(client_);
        close(compositor_);
        // The tap goes before the folder that holds its socket is removed.
        tap_.reset();
        close(pool_);
        std::filesystem::remove_all(folder_);
    }

    // Client to compositor, each message read there whole and unchanged.
    void request(const std::vector<Message>& messages)
    {
        Send(client_, messages);
        // Returns only when the compositor's end has read it all, so requests of successive calls
        // arrive in the order of the calls.
        ASSERT_EQ(Receive(compositor_, SizeOf(messages)), BytesOf(messages));
    }
    void event(const std::vector<Message>& messages)
    {
        // The way back, from the compositor to the client, checked in the same manner as
        // request().
        Send(compositor_, messages);
        ASSERT_EQ(Receive(client_, SizeOf(messages)), BytesOf(messages));
    }
    // The events noted once `count` of them are there.
    std::vector<TapEvent> noted(std::size_t count)
    {
        // Waits for at least `count` events, for five seconds at most, and then returns whatever
        // there is. The result may be shorter or longer than asked for, so callers assert its size
        // before they index it.
        tap_->waitFor([&](const std::vector<TapEvent>& events) { return events.size() >= count; }, 5s);
        return tap_->events();
    }

    std::string folder_;
    std::unique_ptr<bench::WaylandTap> tap_;
    int client_ = -1;
    int compositor_ = -1;
    int pool_ = -1;
};

TEST_F(WaylandTapTest, ACommitOfTheToplevelCarriesTheSizeOfTheBufferAttachedSinceTheLast)
{
    request({Message(kSurface, 1).u(kBuffer).i(0).i(0), Message(kSurface, 6)});  // attach, commit
    // Nothing was attached since the last commit, so the 640 x 480 buffer must not be reported a
    // second time.
    request({Message(kSurface, 6)});                                             // commit alone
    request({Message(kSurface, 1).u(0).i(0).i(0), Message(kSurface, 6)});       // a null buffer
    const std::vector<TapEvent> events = noted(3);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, Kind::Commit);
    EXPECT_TRUE(events[0].withBuffer);
    EXPECT_EQ(events[0].width, 640);
    EXPECT_EQ(events[0].height, 480);
    EXPECT_EQ(events[1].kind, Kind::Commit);
    EXPECT_FALSE(events[1].withBuffer);
    EXPECT_EQ(events[2].kind, Kind::Commit);
    EXPECT_FALSE(events[2].withBuffer);
}

TEST_F(WaylandTapTest, ASurfaceThatIsNoToplevelCommitsUnnoted)
{
    // This surface gets the same buffer as a toplevel would; what sets it apart is that it was
    // never given the role.
    request({Message(kCursor, 1).u(kBuffer).i(0).i(0), Message(kCursor, 6)});
    request({Message(kSurface, 6)});  // the toplevel's, noted: the one before was read by then
    const std::vector<TapEvent> events = noted(1);
    ASSERT_EQ(events.size(), 1u);
    // Had the other surface's commit been noted, it would have come first and with a buffer.
    EXPECT_FALSE(events[0].withBuffer);
}

TEST_F(WaylandTapTest, AConfigureCarriesItsToplevelsSize)
{
    // Two messages make one noted event: the toplevel's configure brings the size and the
    // xdg_surface's, with its serial, completes it.
    event({Message(kToplevel, 0).i(700).i(500).array(8), Message(kXdgSurface, 0).u(41)});
    // A size of 0 x 0 leaves the choice to the client. It must be noted as 0 and not as the 700 x
    // 500 from before.
    event({Message(kToplevel, 0).i(0).i(0).array(0), Message(kXdgSurface, 0).u(42)});
    const std::vector<TapEvent> events = noted(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::Configure);
    EXPECT_EQ(events[0].width, 700);
    EXPECT_EQ(events[0].height, 500);
    EXPECT_EQ(events[1].kind, Kind::Configure);
    EXPECT_EQ(events[1].width, 0);
}

TEST_F(WaylandTapTest, AnIdFreedAndMadeAgainIsTheNewObject)
{
    // The id becomes free in two steps, the client's destroy and the compositor's delete_id; only
    // then may the client use 11 for something else.
    request({Message(kBuffer, 0)});                    // wl_buffer.destroy
    event({Message(1, 1).u(kBuffer)});                 // wl_display.delete_id
    // Attaching a region makes no sense to a compositor; it is done here to see whether the tap
    // still takes id 11 for the 640 x 480 buffer.
    request({Message(kCompositor, 1).u(kBuffer),       // the id again, for a region
             Message(kSurface, 1).u(kBuffer).i(0).i(0), Message(kSurface, 6)});
    request({Message(kPool, 0).u(kBuffer).i(0).i(800).i(600).i(3200).u(0),  // and again, for a buffer
             Message(kSurface, 1).u(kBuffer).i(0).i(0), Message(kSurface, 6)});
    const std::vector<TapEvent> events = noted(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[0].withBuffer) << "a region was taken for the buffer it replaced";
    EXPECT_TRUE(events[1].withBuffer);
    // 800 and not 640, so the size comes from the new buffer and not from the first one to have
    // this id.
    EXPECT_EQ(events[1].width, 800);
    EXPECT_EQ(events[1].height, 600);
}

TEST_F(WaylandTapTest, PointerEventsAndTheAskForAResizeAreNoted)
{
    // The four pointer events have reached the client before the resize request is sent, so the
    // resize is expected last of the five.
    event({Message(kPointer, 0).u(1).u(kSurface).fixed(2).fixed(300),  // enter
           Message(kPointer, 2).u(10).fixed(1.5).fixed(300),           // motion
           Message(kPointer, 3).u(2).u(11).u(0x110).u(1),              // button: left pressed
           Message(kPointer, 3).u(3).u(12).u(0x110).u(0)});            // released
    request({Message(kToplevel, 6).u(kSeat).u(2).u(4)});                // resize from the left
    const std::vector<TapEvent> events = noted(5);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].kind, Kind::PointerEnter);
    EXPECT_EQ(events[0].x, 2);
    EXPECT_EQ(events[0].y, 300);
    EXPECT_EQ(events[1].kind, Kind::PointerMotion);
    // Exact comparison works because 1.5 is sent as 384, and 384 / 256 is again exactly 1.5.
    EXPECT_EQ(events[1].x, 1.5);
    EXPECT_EQ(events[2].kind, Kind::PointerButton);
    EXPECT_TRUE(events[2].pressed);
    EXPECT_EQ(events[3].kind, Kind::PointerButton);
    EXPECT_FALSE(events[3].pressed);
    EXPECT_EQ(events[4].kind, Kind::ResizeAsked);
}

TEST_F(WaylandTapTest, TheClientLeavingClosesTheCompositorsEnd)
{
    close(client_);
    // Keeps TearDown from closing a number that may by then belong to another descriptor.
    client_ = -1;
    EXPECT_TRUE(tap_->waitForNoConnection(5s));
    char byte;
    // read returns 0 at the end of the stream, when the other end is closed and no bytes are left.
    EXPECT_EQ(read(compositor_, &byte, 1), 0) << "the compositor's end stayed open";
}

}  // namespace
