// What the X11 backend tells the window manager and the taskbar, read back
// with Xlib from another connection; its resources, resolution and
// cursors; and that a present shows new pixels and the new see-through
// area together. On a private Xvfb with no window manager.
// Google Test first: Xlib's None and Bool macros would break its headers.
#include <gtest/gtest.h>

#include "forms/bitmap_file.h"
#include "forms/event_queue.h"
#include "harness/desktop.h"
#include "harness/xserver.h"
#include "platform/resources.h"
#include "platform/x11/x11_platform.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

// X.h names a query class CursorShape; the interface names an enum so.
#undef CursorShape

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::Bounds;
using platform::Pixels;
using platform::Rect;

// The key colour that MakeWindow gives a window by default. A frame pixel of exactly this value is
// see-through, so the test frames cut their holes by painting with it.
constexpr std::uint32_t kLime = 0x00FF00;

// Reads the file byte for byte. A missing file records a test failure but does not stop the
// caller, which gets an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "missing " << path;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// X11_BACKEND_NO_SHM=1: a server without MIT-SHM, so that presents take
// the plain XPutImage path.
bool WithoutSharedMemory()
{
    // Only the exact value "1" counts; unset, empty or "0" leaves shared memory on.
    const char* value = std::getenv("X11_BACKEND_NO_SHM");
    return value && std::string(value) == "1";
}

// The Xvfb and a connection of the test's own, for all the tests here.
class XvfbSession : public ::testing::Environment {
public:
    // Set in main before the tests run. The fixture reads its desktop while it is being
    // constructed, so SetUp must have succeeded by then.
    static XvfbSession* instance;
    void SetUp() override
    {
        server = WithoutSharedMemory()
                     ? std::make_unique<e2e::XServer>(1280, 1024, std::vector<std::string>{"-extension", "MIT-SHM"})
                     : std::make_unique<e2e::XServer>();
        desktop = std::make_unique<e2e::Desktop>(server->displayName());
        // Connect is given no display name, so the environment has to name the new server before
        // the call.
        setenv("DISPLAY", server->displayName().c_str(), 1);
        std::string error;
        ASSERT_TRUE(platform::x11::Connect(error)) << error;
    }
    void TearDown() override
    {
        // The test's own connection closes while its server still runs; the other order would
        // leave it talking to a server that has gone.
        desktop.reset();
        server.reset();
    }
    std::unique_ptr<e2e::XServer> server;
    std::unique_ptr<e2e::Desktop> desktop;
};
XvfbSession* XvfbSession::instance = nullptr;

// Handles no event and leaves the result untouched, so the tests see the backend and the queue
// without any window behaviour of a program on top.
class NullClient : public platform::WindowClient {
public:
    bool windowEvent(const platform::Event&, LRESULT&) override { return false; }
};

// Gives each test the shared platform, a queue over it and the second connection `them`, through
// which the server's view of a window is read. Windows made through Track or MakeWindow are
// destroyed in TearDown, so a test can return early from a failed ASSERT without leaving any
// behind for the next one.
class X11Backend : public ::testing::Test {
protected:
    platform::Platform& system = platform::current();
    // The framework's queue over the backend's events.
    forms::EventQueue queue{system};
    ::Display* them = XvfbSession::instance->desktop->connection();

    void TearDown() override
    {
        // Last made goes first: a window is created after its owner, so the owned ones are gone
        // before the window they belong to.
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            system.destroyWindow(*it);
        // The platform outlives this fixture, so what is still queued for the destroyed windows is
        // handled here and not in the next test.
        MSG msg{};
        while (queue.peekMessage(msg))
            queue.dispatchMessage(msg);
    }

    // Returns the handle it was given, so that a creation call can be wrapped in place.
    HWND Track(HWND window)
    {
        made_.push_back(window);
        return window;
    }

    HWND MakeWindow(HWND owner = nullptr, std::uint32_t key = kLime, const Bounds& b = {100, 100, 200, 150})
    {
        return Track(system.createWindow(b, owner, key, &client_));
    }

    ::Window Xid(HWND window) { return platform::x11::WindowId(window); }

    // The backend's connection goes first: its buffered requests are sent and carried out by the
    // server. The second round trip then brings in the events those requests caused for `them`.
    // The other way round, a read on `them` could still find the state from before.
    void Sync()
    {
        XSync(platform::x11::Connection(), False);
        XSync(them, False);
    }

    // False creates an atom that does not exist yet, so a name the backend never used gives a
    // valid atom and the comparison fails, where None could be mistaken for an unset field.
    Atom Intern(const char* name) { return XInternAtom(them, name, False); }

    // A property's items as the server holds them: bytes for format 8,
    // longs (one per 32-bit item, as Xlib hands them back) for format 32.
    template <class Item>
    std::vector<Item> Property(::Window window, const char* name, Atom type, int wantedFormat)
    {
        // The property may still be a request in the backend's output buffer; without this the
        // read could miss it.
        Sync();
        Atom actual = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::vector<Item> items;
        // The length is in 32-bit units, so up to 256 KiB is read, far more than the 1026 items of
        // the icon. A property that is absent, of another type or of another format ends as an
        // empty vector, which the tests use to check absence.
        if (XGetWindowProperty(them, window, Intern(name), 0, 65536, False, type, &actual, &format, &count, &after,
                               &data) == Success &&
            data && format == wantedFormat) {
            items.assign(reinterpret_cast<Item*>(data), reinterpret_cast<Item*>(data) + count);
        }
        // Freed whether or not the items were taken: Xlib can hand back a buffer for a property
        // whose format is not the wanted one.
        if (data)
            XFree(data);
        return items;
    }

    // Built from the whole byte range, so null bytes inside the value survive; WM_CLASS has them
    // between and after its two names.
    std::string StringProperty(::Window window, const char* name, Atom type)
    {
        const std::vector<char> bytes = Property<char>(window, name, type, 8);
        return std::string(bytes.begin(), bytes.end());
    }

    std::vector<long> LongProperty(::Window window, const char* name, Atom type)
    {
        return Property<long>(window, name, type, 32);
    }

    // Windows are given its address, so it has to outlive them. TearDown destroys them while the
    // fixture's members still exist.
    NullClient client_;

private:
    // In order of creation, which TearDown walks backwards.
    std::vector<HWND> made_;
};

// --- the taskbar entry and the window manager's hints -------------------------

// MAINICON as the taskbar must show it: its colours, and transparent where
// the icon's mask leaves pixels out.
std::vector<long> ExpectedIcon()
{
    // Builds the expected property from the .ico file itself, so that the backend's own conversion
    // is not used to check itself. The offsets below hold for a first image of 32x32 pixels with
    // 16 colours.
    const std::string file = ReadFile(PEEKABOO_ART_DIR "/mainicon.ico");
    // The image offset is the last field of the first directory entry: 6 bytes of file header plus
    // 12 into the entry is byte 18. Only its two low bytes are read, which is enough for an offset
    // below 65536.
    const std::size_t image = static_cast<unsigned char>(file[18]) | static_cast<unsigned char>(file[19]) << 8;
    // 40 bytes of header, 64 of palette (16 colours of 4 bytes) and 32 rows of 16 bytes (32 pixels
    // at 4 bits): 616 bytes in all.
    std::string colourHalf = file.substr(image, 40 + 64 + 32 * 16);
    // Byte 8 is the low byte of the height. An icon stores twice its height there, 64 for the
    // colours and the mask together; with 32 the decoder takes the colour rows alone.
    colourHalf[8] = 32;
    const Pixels colours = forms::DecodePackedDib(colourHalf);
    // The mask follows the colours directly, 616 bytes into the image.
    const std::size_t mask = image + 40 + 64 + 32 * 16;
    // _NET_WM_ICON starts with the width and the height, then has one ARGB item per pixel from the
    // top row down.
    std::vector<long> icon{32, 32};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Mask rows are 4 bytes for 32 pixels and stored bottom-up: the top row, y = 0, is the
            // last one, 31 * 4 = 124 bytes in.
            const std::size_t row = mask + static_cast<std::size_t>(31 - y) * 4;
            // The leftmost pixel is the highest bit. For x = 10 that is byte 1 and 0x80 >> 2 =
            // 0x20. A set bit leaves the pixel out.
            const bool leftOut = (static_cast<unsigned char>(file[row + x / 8]) & (0x80 >> (x % 8))) != 0;
            // A left-out pixel is 0 in all four channels; the others get full alpha, since the
            // decoded colour is compared as opaque.
            icon.push_back(leftOut ? 0 : static_cast<long>(0xFF000000u | colours.at(x, y)));
        }
    return icon;
}

// The application handle has no X window, so its title, class, process and icon have to appear on
// the first window that it owns. They are read back from the server there, before and after a
// change of title.
TEST_F(X11Backend, the_first_window_of_the_application_carries_its_taskbar_entry)
{
    HWND app = Track(system.createApplicationWindow("peekaboo", &client_));
    HWND main = MakeWindow(app);
    const ::Window xid = Xid(main);
    EXPECT_EQ(platform::x11::WindowId(app), 0u) << "the application window needs no X window";
    EXPECT_EQ(StringProperty(xid, "_NET_WM_NAME", Intern("UTF8_STRING")), "peekaboo");
    EXPECT_EQ(StringProperty(xid, "WM_NAME", XA_STRING), "peekaboo");
    // WM_CLASS is two strings, each ended by a null: 9 + 9 = 18 bytes. The explicit length keeps
    // the constructor from stopping at the first null.
    EXPECT_EQ(StringProperty(xid, "WM_CLASS", XA_STRING), std::string("peekaboo\0Peekaboo\0", 18));
    EXPECT_EQ(LongProperty(xid, "_NET_WM_PID", XA_CARDINAL), std::vector<long>{getpid()});
    char host[256] = {};
    // The last byte is never written, so the name is terminated even when it is cut short.
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(StringProperty(xid, "WM_CLIENT_MACHINE", XA_STRING), host);

    const std::vector<long> icon = LongProperty(xid, "_NET_WM_ICON", XA_CARDINAL);
    // Must stop the test when it fails: the loop below uses the same index for both vectors, and
    // the expected one has exactly 1026 items.
    ASSERT_EQ(icon.size(), 2u + 32 * 32);
    EXPECT_EQ(icon[0], 32);
    EXPECT_EQ(icon[1], 32);
    // Xlib hands each 32-bit item back sign-extended into a long.
    const std::vector<long> expected = ExpectedIcon();
    // Counts the differing items; only the first three are reported, so an icon that is wrong
    // throughout does not print a thousand lines.
    int wrong = 0;
    for (std::size_t i = 0; i < icon.size(); ++i)
        if (static_cast<std::uint32_t>(icon[i]) != static_cast<std::uint32_t>(expected[i]) && ++wrong <= 3)
            ADD_FAILURE() << "icon item " << i << " is " << std::hex << static_cast<std::uint32_t>(icon[i])
                          << " instead of " << static_cast<std::uint32_t>(expected[i]);

    // The title is set on the handle without an X window, and the change has to reach the
    // properties of the window that stands for it.
    system.setApplicationTitle(app, "Renamed");
    EXPECT_EQ(StringProperty(xid, "_NET_WM_NAME", Intern("UTF8_STRING")), "Renamed");
    EXPECT_EQ(StringProperty(xid, "WM_CLASS", XA_STRING), std::string("Renamed\0Renamed\0", 16));
}

TEST_F(X11Backend, later_windows_of_the_application_belong_to_the_first)
{
    HWND app = Track(system.createApplicationWindow("peekaboo", &client_));
    HWND main = MakeWindow(app);
    HWND box = MakeWindow(app, platform::kNoColorKey);
    ::Window transientFor = 0;
    // XGetTransientForHint does not go through Property, so the backend's requests have to be
    // flushed here.
    Sync();
    // Fails when the hint is missing, in which case transientFor would have nothing to compare.
    ASSERT_TRUE(XGetTransientForHint(them, Xid(box), &transientFor));
    EXPECT_EQ(transientFor, Xid(main));
    EXPECT_EQ(LongProperty(Xid(box), "_NET_WM_WINDOW_TYPE", XA_ATOM),
              std::vector<long>{static_cast<long>(Intern("_NET_WM_WINDOW_TYPE_DIALOG"))});
    EXPECT_EQ(StringProperty(Xid(box), "_NET_WM_NAME", Intern("UTF8_STRING")), "peekaboo");
    // Empty here means that the property is absent: an icon of any size would have at least its
    // width and height.
    EXPECT_TRUE(LongProperty(Xid(box), "_NET_WM_ICON", XA_CARDINAL).empty()) << "a second taskbar icon";
}

TEST_F(X11Backend, asks_for_no_frame_and_tells_the_window_manager_what_it_needs)
{
    HWND window = MakeWindow();
    system.setMinimumSize(window, {600, 520});
    const ::Window xid = Xid(window);
    const Atom motif = Intern("_MOTIF_WM_HINTS");
    EXPECT_EQ(LongProperty(xid, "_MOTIF_WM_HINTS", motif), (std::vector<long>{2, 0, 0, 0, 0}))
        << "flags: decorations; decorations: none";
    EXPECT_EQ(LongProperty(xid, "_NET_WM_WINDOW_TYPE", XA_ATOM),
              std::vector<long>{static_cast<long>(Intern("_NET_WM_WINDOW_TYPE_NORMAL"))});
    // The property reads above have already synced the two connections, so the Xlib getters from
    // here on see what the backend set.
    Atom* protocols = nullptr;
    int count = 0;
    ASSERT_TRUE(XGetWMProtocols(them, xid, &protocols, &count));
    // Copied, so that Xlib's array can be freed before the checks. The order of the protocols is
    // left open; only their presence matters.
    const std::vector<Atom> listed(protocols, protocols + count);
    XFree(protocols);
    EXPECT_NE(std::find(listed.begin(), listed.end(), Intern("WM_DELETE_WINDOW")), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), Intern("WM_TAKE_FOCUS")), listed.end());

    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(them, xid, &hints, &supplied));
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, 600);
    EXPECT_EQ(hints.min_height, 520);
    EXPECT_TRUE(hints.flags & USPosition) << "the program places its window itself";
}

// Plays the window manager's part: sends the WM_DELETE_WINDOW message of the window protocol from
// the other connection and looks for the WM_CLOSE that the queue makes of it.
TEST_F(X11Backend, a_close_asked_for_by_the_window_manager_is_queued_as_WM_CLOSE)
{
    HWND window = MakeWindow();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Xid(window);
    event.xclient.message_type = Intern("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(Intern("WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers to the client that created the window, here the
    // backend, whatever events it selected.
    XSendEvent(them, Xid(window), False, NoEventMask, &event);
    Sync();
    MSG msg{};
    bool closed = false;
    // Bounded, so a lost close fails the test instead of hanging it. Messages of other kinds are
    // taken out and dropped; when the queue is empty, a round trip gives the event time to arrive.
    // The close itself is only looked at, not dispatched.
    for (int i = 0; i < 100 && !closed; ++i) {
        if (queue.peekMessage(msg))
            closed = msg.hwnd == window && msg.message == WM_CLOSE;
        else
            Sync();
    }
    EXPECT_TRUE(closed) << "no WM_CLOSE came out of the queue";
}

// --- resources, resolution, cursors ------------------------------------------------

TEST_F(X11Backend, finds_the_program_resources_by_name_in_any_case)
{
    // The native program's resource table, which comes with this backend.
    platform::Resources& table = platform::resources();
    std::string layout;
    // An assertion, since the comparison below needs the layout that this call fills in. An
    // unknown name makes the same call return false.
    ASSERT_TRUE(table.rcdataResource("TFORM1", layout));
    EXPECT_EQ(layout, ReadFile(PEEKABOO_PACKED_FORM));
    EXPECT_FALSE(table.rcdataResource("TFORM2", layout));

    const HBITMAP normal = table.loadBitmap("ID_B1");
    // In lower case on purpose: the same table is asked for "ID_B1" in capitals, and both
    // spellings have to find their bitmap.
    const HBITMAP pressed = table.loadBitmap("id_b2");
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(pressed, nullptr);
    EXPECT_NE(table.loadBitmap("ID_B1"), normal) << "every load makes a handle of its own";
    EXPECT_EQ(table.bitmapPixels(normal).data,
              forms::DecodeBitmapFile(ReadFile(PEEKABOO_ART_DIR "/close-normal.bmp")).data);
    EXPECT_EQ(table.bitmapPixels(pressed).data,
              forms::DecodeBitmapFile(ReadFile(PEEKABOO_ART_DIR "/close-pressed.bmp")).data);
    EXPECT_EQ(table.loadBitmap("ID_B3"), nullptr);
    table.deleteBitmap(normal);
    // A deleted handle is refused with an exception rather than answered with old pixels.
    EXPECT_THROW(table.bitmapPixels(normal), std::runtime_error);
}

// One resource string, null for a server that has none, and the resolution it must give.
struct DpiCase {
    const char* name;
    const char* resources;
    int ppi;
};

class Resolution : public ::testing::TestWithParam<DpiCase> {};

TEST_P(Resolution, comes_from_Xft_dpi_and_is_96_without_it)
{
    EXPECT_EQ(platform::x11::PixelsPerInchFrom(GetParam().resources), GetParam().ppi);
}

// The edges show a range of 48 to 9999 that applies to the rounded value: 47.5 becomes 48 and is
// taken, while 47.4 becomes 47 and falls back to 96. A value outside the range is replaced by 96,
// not moved to the nearest limit.
INSTANTIATE_TEST_SUITE_P(Cases, Resolution,
                         ::testing::Values(DpiCase{"no_resources", nullptr, 96},
                                           DpiCase{"none_about_dpi", "Xft.antialias:\t1\n", 96},
                                           DpiCase{"144", "Xft.antialias:\t1\nXft.dpi:\t144\n", 144},
                                           DpiCase{"a_fraction_is_rounded", "Xft.dpi: 120.6\n", 121},
                                           DpiCase{"a_wildcard", "*dpi: 110\n", 110},
                                           DpiCase{"not_a_number", "Xft.dpi: many\n", 96},
                                           DpiCase{"not_positive", "Xft.dpi: 0\n", 96},
                                           DpiCase{"negative", "Xft.dpi: -1\n", 96},
                                           // Below 48 the smallest fonts would
                                           // scale to nothing.
                                           DpiCase{"a_fraction_of_one", "Xft.dpi: 0.4\n", 96},
                                           DpiCase{"one", "Xft.dpi: 1\n", 96},
                                           DpiCase{"four", "Xft.dpi: 4\n", 96},
                                           DpiCase{"just_below_the_least", "Xft.dpi: 47.4\n", 96},
                                           DpiCase{"the_least", "Xft.dpi: 47.5\n", 48},
                                           DpiCase{"the_most", "Xft.dpi: 9999\n", 9999},
                                           DpiCase{"beyond_the_most", "Xft.dpi: 10000\n", 96},
                                           DpiCase{"infinite", "Xft.dpi: inf\n", 96}),
                         [](const ::testing::TestParamInfo<DpiCase>& info) { return info.param.name; });

TEST(ResolutionReport, a_value_that_is_no_resolution_is_reported)
{
    // One value for each way to be refused: not a number, rounds to nothing, below the least,
    // beyond the most. The capture is opened and closed for each, so a message cannot be credited
    // to another value.
    for (const char* value : {"many", "0.4", "4", "10000"}) {
        testing::internal::CaptureStderr();
        platform::x11::PixelsPerInchFrom(("Xft.dpi: " + std::string(value) + "\n").c_str());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("Xft.dpi \"" + std::string(value) + "\" is not a resolution; using 96"), std::string::npos)
            << said;
    }
}

TEST_F(X11Backend, the_server_resolution_is_read_when_connecting)
{
    // Xvfb carries no resources, so the design resolution applies.
    EXPECT_EQ(system.pixelsPerInch(), 96);
}

struct CursorCase {
    platform::CursorShape shape;
    const char* name;
};

// The server is asked which cursor it is showing, and by what name, after each change of shape.
// That cursor depends on what lies under the pointer, so the window must be shown and the pointer
// over it before the loop.
TEST_F(X11Backend, cursors_come_from_the_theme_by_their_standard_names)
{
    HWND window = MakeWindow();
    system.showWindow(window, platform::ShowMode::Normal);
    // No pixel of this grey frame is the key, so the window has no hole for the pointer to fall
    // through.
    system.present(window, Pixels(200, 150, 0x808080), {Rect{0, 0, 200, 150}});
    // The window covers x 100 to 299 and y 100 to 249, so this point is 50 pixels inside its top
    // left corner.
    XvfbSession::instance->desktop->moveTo(150, 150);
    const CursorCase cases[] = {{platform::CursorShape::SizeWE, "ew-resize"},
                                {platform::CursorShape::SizeNS, "ns-resize"},
                                {platform::CursorShape::SizeNESW, "nesw-resize"},
                                {platform::CursorShape::SizeNWSE, "nwse-resize"},
                                {platform::CursorShape::Arrow, "default"}};
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked apart from the shown cursor, so that a missing theme cursor can be told from one
        // that was found but not set.
        EXPECT_TRUE(platform::x11::CursorFromTheme(c.shape)) << "the theme has no " << c.name;
        system.setCursorShape(window, c.shape);
        Sync();
        XFixesCursorImage* shown = XFixesGetCursorImage(them);
        ASSERT_NE(shown, nullptr);
        EXPECT_STREQ(shown->name, c.name);
        // The name and the pixels lie in the same allocation, so this frees them too, and the name
        // must not be used afterwards.
        XFree(shown);
    }
}

TEST_F(X11Backend, presents_through_shared_memory_on_a_local_server)
{
    EXPECT_EQ(platform::x11::UsesSharedMemory(), !WithoutSharedMemory());
}

// --- present: the pixels and the see-through area together ------------------------

// Frames A and B differ in colour everywhere and in where their hole is. A
// second client, with the server grabbed so that it sees one state, reads
// the window's shape and pixels while frames alternate: each look must be
// wholly A or wholly B.
TEST_F(X11Backend, new_pixels_and_the_new_see_through_area_show_together)
{
    // A's hole covers x 20 to 119 and B's x 180 to 279, both over y 40 to 159. They do not
    // overlap, so one point in each is enough to tell which frame a shape belongs to.
    const int width = 300;
    const int height = 200;
    HWND window = MakeWindow(nullptr, kLime, {50, 50, width, height});
    Pixels a(width, height, 0xC03030);
    Pixels b(width, height, 0x3030C0);
    for (int y = 40; y < 160; ++y)
        for (int x = 20; x < 120; ++x) {
            a.at(x, y) = kLime;
            b.at(x + 160, y) = kLime;
        }
    // Frame A is up before the watcher starts, so that its first look already finds one of the two
    // frames.
    system.showWindow(window, platform::ShowMode::Normal);
    system.present(window, a, {Rect{0, 0, width, height}});
    Sync();

    const ::Window xid = Xid(window);
    std::atomic<bool> done{false};
    // The counters are plain integers: the watcher alone writes them while it runs, and they are
    // read only after the join.
    int looks = 0;
    int mixed = 0;
    int sawA = 0;
    int sawB = 0;
    // Has a connection of its own, opened and closed in this thread, so no Display is used by two
    // threads at once and the grab holds back the backend's connection.
    std::thread watcher([&] {
        ::Display* eyes = XOpenDisplay(XvfbSession::instance->server->displayName().c_str());
        while (!done) {
            // Holds back the other clients from here to the ungrab. Without it a present could be
            // carried out between the two reads below, and a correct backend would look mixed.
            XGrabServer(eyes);
            int count = 0;
            int ordering = 0;
            XRectangle* shape = XShapeGetRectangles(eyes, xid, ShapeBounding, &count, &ordering);
            XImage* image = XGetImage(eyes, xid, 0, 0, width, height, AllPlanes, ZPixmap);
            XUngrabServer(eyes);
            // The ungrab has no reply and would stay in the buffer during the sleep below, with
            // the server still grabbed and the backend's presents stuck.
            XFlush(eyes);
            // A look without both an image and a shape is not counted at all, neither as right nor
            // as mixed.
            if (image && count > 0) {
                // Which frame the shape is: A's hole is on the left.
                auto inShape = [&](int x, int y) {
                    // Rectangles are half open: one at x = 0 with width 20 holds 0 to 19, so A's
                    // hole starts at 20.
                    for (int i = 0; i < count; ++i)
                        if (x >= shape[i].x && y >= shape[i].y && x < shape[i].x + shape[i].width &&
                            y < shape[i].y + shape[i].height)
                            return true;
                    return false;
                };
                // (70, 100) lies in A's hole and (230, 100) in B's. Frame A therefore has only the
                // second point in its shape, and frame B only the first.
                const bool shapeA = !inShape(70, 100) && inShape(230, 100);
                const bool shapeB = inShape(70, 100) && !inShape(230, 100);
                // (5, 5) is outside both holes, so it has the frame's own colour whichever frame
                // is up. The mask drops the bits above the 24 of the colour.
                const std::uint32_t colour = XGetPixel(image, 5, 5) & 0xFFFFFF;
                const std::uint32_t expected = shapeA ? 0xC03030 : 0x3030C0;
                // When the shape is neither A's nor B's, the expected colour above means nothing;
                // the first condition already makes the look mixed.
                bool same = (shapeA || shapeB) && colour == expected;
                // Every shown pixel of one row through both holes.
                for (int x = 0; x < width && same; x += 7)
                    if (inShape(x, 100))
                        same = (XGetPixel(image, x, 100) & 0xFFFFFF) == expected;
                ++looks;
                mixed += same ? 0 : 1;
                sawA += shapeA;
                sawB += shapeB;
            }
            if (image)
                XDestroyImage(image);
            if (shape)
                XFree(shape);
            std::this_thread::sleep_for(std::chrono::microseconds(200));  // leave the server some time for us
        }
        XCloseDisplay(eyes);
    });
    for (int i = 0; i < 300; ++i) {
        // Starts with b, since a is already on the window, so each of the 300 presents changes
        // both the colour and the hole.
        const Pixels& frame = i % 2 ? a : b;
        system.present(window, frame, {Rect{0, 0, width, height}});
        // Every twentieth frame waits for the server, so the presents cannot run far ahead of what
        // the watcher can see.
        if (i % 20 == 0)
            Sync();
    }
    // The last frames are carried out while the watcher still looks; only then is it told to stop.
    Sync();
    done = true;
    watcher.join();
    std::printf("[ measured ] %d looks at the window, %d of frame A, %d of frame B, %d mixed\n", looks, sawA, sawB,
                mixed);
    EXPECT_EQ(mixed, 0);
    // Without a look at each frame the zero above would prove nothing, for instance if the watcher
    // had never read an image.
    EXPECT_GT(sawA, 0);
    EXPECT_GT(sawB, 0);
}

// --- a window manager that keeps a window's size ------------------------------

struct RefusalCase {
    const char* name;
    bool atTheAskedPlace;  // the answer says the window went where it was asked to
};

// Takes the backend fixture and adds the case as a parameter, so the same exchange runs for both
// places the answer can give.
class RefusedSize : public X11Backend, public ::testing::WithParamInterface<RefusalCase> {};

// A window manager that does not change a window's size answers the request
// with a synthetic ConfigureNotify of the size the window kept, and the
// server sends no real one. The backend must then have that size, not the
// one it asked for.
TEST_P(RefusedSize, the_backend_then_has_the_size_the_window_kept)
{
    ::Display* manager = XOpenDisplay(XvfbSession::instance->server->displayName().c_str());
    ASSERT_NE(manager, nullptr);
    // Selecting this on the root makes the connection the window manager: the server now passes
    // other clients' requests to configure a top-level window on to it as events, and leaves the
    // window as it is.
    XSelectInput(manager, DefaultRootWindow(manager), SubstructureRedirectMask);
    // The selection must be in force before the backend acts on its own connection, or its request
    // would be carried out directly.
    XSync(manager, False);

    const Bounds start{100, 100, 300, 250};
    HWND window = MakeWindow(nullptr, kLime, start);
    system.present(window, Pixels(start.width, start.height, 0xC03030), {Rect{0, 0, start.width, start.height}});
    // Differs from the start in place and in both sizes, so that no part of the answer can match
    // by chance.
    const Bounds asked{120, 110, 180, 140};
    system.setWindowBounds(window, asked);
    // Drawn at the asked size while the answer is still out, so the backend has already used a
    // size that it must then give up.
    system.present(window, Pixels(asked.width, asked.height, 0xC03030), {Rect{0, 0, asked.width, asked.height}});
    Sync();

    bool requested = false;
    for (int i = 0; i < 100 && !requested; ++i) {
        XSync(manager, False);
        // Stops at the request for this window. Other redirected events, such as those for
        // creation, are read and dropped.
        while (!requested && XPending(manager)) {
            XEvent event;
            XNextEvent(manager, &event);
            requested = event.type == ConfigureRequest && event.xconfigurerequest.window == Xid(window);
        }
    }
    ASSERT_TRUE(requested) << "the request never reached the window manager";
    XEvent answer{};
    answer.xconfigure.type = ConfigureNotify;
    answer.xconfigure.event = Xid(window);
    answer.xconfigure.window = Xid(window);
    answer.xconfigure.x = GetParam().atTheAskedPlace ? asked.left : start.left;
    answer.xconfigure.y = GetParam().atTheAskedPlace ? asked.top : start.top;
    answer.xconfigure.width = start.width;
    answer.xconfigure.height = start.height;
    // Goes to whoever selected structure events on the window, and arrives marked as sent by a
    // client, which is how it differs from a ConfigureNotify of the server.
    XSendEvent(manager, Xid(window), False, StructureNotifyMask, &answer);
    XSync(manager, False);

    // The place comes from the answer and the size from the start: for at_the_asked_place that is
    // 120,110 with 300x250.
    const Bounds kept{answer.xconfigure.x, answer.xconfigure.y, start.width, start.height};
    MSG msg{};
    // Dispatches until the backend reports the kept bounds, with a limit so that a backend that
    // ignores the answer fails below instead of looping.
    for (int i = 0; i < 100 && !(system.windowBounds(window) == kept); ++i) {
        if (queue.peekMessage(msg))
            queue.dispatchMessage(msg);
        else
            Sync();
    }
    // Ends the redirection too, so the next test has a server without a window manager again.
    XCloseDisplay(manager);
    const Bounds has = system.windowBounds(window);
    EXPECT_TRUE(has == kept) << "the backend has " << has.left << "," << has.top << " " << has.width << "x"
                             << has.height;
}

INSTANTIATE_TEST_SUITE_P(Answers, RefusedSize,
                         ::testing::Values(RefusalCase{"at_the_old_place", false},
                                           RefusalCase{"at_the_asked_place", true}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// --- what a resize grew, once it is over ----------------------------------------

// A frame whose every row and column differ, so that a pixel out of place
// shows, with a see-through hole.
Pixels PatternFrame(int width, int height, int holeLeft = 10)
{
    // Green follows x and blue follows y: (50, 10) gives 150 and 50, so 0x409632. Both repeat only
    // after 256 pixels, more than any frame here has. The red of 0x40 keeps a pattern pixel from
    // being the key by accident.
    Pixels frame(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame.at(x, y) = 0x400000u | static_cast<std::uint32_t>((x * 3) & 0xFF) << 8 |
                             static_cast<std::uint32_t>((y * 5) & 0xFF);
    // The hole is 20x20 at rows 20 to 39 and is not clipped, so a frame must be at least 40 high
    // and holeLeft + 20 wide.
    for (int y = 20; y < 40; ++y)
        for (int x = holeLeft; x < holeLeft + 20; ++x)
            frame.at(x, y) = kLime;
    return frame;
}

class X11Resize : public X11Backend {
protected:
    // Handles messages until one of this kind came.
    void WaitForMessage(UINT message)
    {
        MSG msg{};
        for (int i = 0; i < 2000; ++i) {
            while (queue.peekMessage(msg)) {
                // Dispatched before it is compared, so the awaited message has been handled by the
                // time this returns.
                queue.dispatchMessage(msg);
                if (msg.message == message)
                    return;
            }
            Sync();
        }
        FAIL() << "no message " << message << " came";
    }

    // What the loop does once every message is handled: wait for events
    // (a wake first, so that it returns at once).
    void Idle()
    {
        system.wake();
        system.waitEvents();
        MSG msg{};
        while (queue.peekMessage(msg))
            queue.dispatchMessage(msg);
    }

    // Where the frame is not the key, the pixels the window shows that are
    // not the frame's ("" when none).
    std::string ShownMismatch(::Window xid, const Pixels& frame)
    {
        Sync();
        XImage* image = XGetImage(them, xid, 0, 0, static_cast<unsigned>(frame.width),
                                  static_cast<unsigned>(frame.height), AllPlanes, ZPixmap);
        if (!image)
            return "no image of the window";
        // Both loops stop as soon as this is filled, so the text names the first wrong pixel in
        // reading order.
        std::string wrong;
        for (int y = 0; y < frame.height && wrong.empty(); ++y)
            for (int x = 0; x < frame.width && wrong.empty(); ++x) {
                const std::uint32_t shown = XGetPixel(image, x, y) & 0xFFFFFF;
                if (frame.at(x, y) != kLime && shown != frame.at(x, y)) {
                    std::ostringstream text;
                    text << "(" << x << "," << y << ") shows " << std::hex << shown << " instead of " << frame.at(x, y);
                    wrong = text.str();
                }
            }
        XDestroyImage(image);
        return wrong;
    }

    // Where the bounding shape is not the frame's pixels that are not the key.
    std::string ShapeMismatch(::Window xid, const Pixels& frame)
    {
        Sync();
        int count = 0;
        int ordering = 0;
        XRectangle* shape = XShapeGetRectangles(them, xid, ShapeBounding, &count, &ordering);
        // The server may cut the same area into rectangles in different ways, so they are painted
        // into one flag per pixel and the areas compared, not the lists.
        std::vector<bool> inside(static_cast<std::size_t>(frame.width) * frame.height, false);
        for (int i = 0; i < count; ++i)
            for (int y = std::max(0, int{shape[i].y}); y < std::min(frame.height, shape[i].y + shape[i].height); ++y)
                for (int x = std::max(0, int{shape[i].x}); x < std::min(frame.width, shape[i].x + shape[i].width); ++x)
                    inside[static_cast<std::size_t>(y) * frame.width + x] = true;
        if (shape)
            XFree(shape);
        // Works in both directions: a hole pixel inside the shape is wrong, and so is a drawn
        // pixel outside it.
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
                if (inside[static_cast<std::size_t>(y) * frame.width + x] != (frame.at(x, y) != kLime))
                    return "the shape at (" + std::to_string(x) + "," + std::to_string(y) + ")";
        return "";
    }
};

TEST_F(X11Resize, the_image_and_mask_a_drag_grew_shrink_to_the_frame_once_the_button_is_up)
{
    const Bounds start{100, 100, 200, 150};
    HWND window = MakeWindow(nullptr, kLime, start);
    const ::Window xid = Xid(window);
    system.showWindow(window, platform::ShowMode::Normal);
    system.present(window, PatternFrame(200, 150), {Rect{0, 0, 200, 150}});
    platform::x11::FrameRoom room = platform::x11::RoomFor(window);
    EXPECT_EQ(room.image.width, 200) << "a first frame needs no room to grow";
    EXPECT_EQ(room.image.height, 150);

    e2e::Desktop& desktop = *XvfbSession::instance->desktop;
    // This is (150, 100) in the window, clear of the hole at x 10 to 29, so the press lands on the
    // window itself.
    desktop.moveTo(start.left + 150, start.top + 100);
    desktop.press(1);
    // The backend has to know that the button is down before the first resize, or the steps below
    // would not count as a drag.
    WaitForMessage(WM_LBUTTONDOWN);
    Pixels frame;
    for (int step = 1; step <= 40; ++step) {
        const int width = 200 + step;
        // Integer division: the height grows on every second step, so the width changes alone in
        // between. The last frame is 240x170.
        const int height = 150 + step / 2;
        system.setWindowBounds(window, {start.left, start.top, width, height});
        frame = PatternFrame(width, height);
        system.present(window, frame, {Rect{0, 0, width, height}});
    }
    // Goes idle with the button still held. The extra room must survive this, which sets it apart
    // from the same call after the release.
    Idle();
    room = platform::x11::RoomFor(window);
    EXPECT_GT(room.image.width, frame.width) << "a drag keeps room to grow";
    EXPECT_GT(room.mask.width, frame.width);
    ASSERT_EQ(ShownMismatch(xid, frame), "");
    ASSERT_EQ(ShapeMismatch(xid, frame), "");

    desktop.release(1);
    WaitForMessage(WM_LBUTTONUP);
    // The message alone is not enough: the loop has to go idle after it before the room is looked
    // at.
    Idle();
    room = platform::x11::RoomFor(window);
    EXPECT_EQ(room.image.width, frame.width);
    EXPECT_EQ(room.image.height, frame.height);
    EXPECT_EQ(room.mask.width, frame.width);
    EXPECT_EQ(room.mask.height, frame.height);
    EXPECT_EQ(ShownMismatch(xid, frame), "") << "the window shows what it showed";
    EXPECT_EQ(ShapeMismatch(xid, frame), "");

    // The smaller image holds the frame: an exposure is drawn from it.
    XSetWindowBackground(them, xid, 0xFF0000);
    // Zero sizes mean the whole window, and True asks for an exposure. The window is first cleared
    // to the red set above, a colour the pattern does not contain, so any pixel that is not
    // redrawn shows up.
    XClearArea(them, xid, 0, 0, 0, 0, True);
    Sync();
    WaitForMessage(WM_PAINT);
    EXPECT_EQ(ShownMismatch(xid, frame), "") << "after an exposure";

    // And so does the mask: a hole that moves cuts the shape anew.
    const Pixels moved = PatternFrame(frame.width, frame.height, 60);
    // The changed area runs over x 10 to 79 and y 20 to 39: just enough for the old hole, which
    // has to close, and the new one at 60 to 79.
    system.present(window, moved, {Rect{10, 20, 70, 20}});
    EXPECT_EQ(ShownMismatch(xid, moved), "");
    EXPECT_EQ(ShapeMismatch(xid, moved), "");
}

// The server tells of every shape request in a ShapeNotify: a present
// whose changed area keeps every see-through pixel sends none; one that
// moves a run in one row sends that row's band.
TEST_F(X11Resize, only_rows_whose_see_through_pixels_changed_send_shape_requests)
{
    HWND window = MakeWindow(nullptr, kLime, {100, 100, 200, 150});
    const ::Window xid = Xid(window);
    system.showWindow(window, platform::ShowMode::Normal);
    Pixels frame = PatternFrame(200, 150);
    system.present(window, frame, {Rect{0, 0, 200, 150}});
    int shapeEvent = 0;
    int shapeError = 0;
    ASSERT_TRUE(XShapeQueryExtension(them, &shapeEvent, &shapeError));
    XShapeSelectInput(them, xid, ShapeNotifyMask);
    Sync();
    // Counts the notices and takes them off the connection, so each call reports only what came
    // since the one before.
    auto shapeNotices = [&] {
        Sync();
        int notices = 0;
        XEvent event;
        while (XCheckTypedWindowEvent(them, xid, shapeEvent + ShapeNotify, &event))
            ++notices;
        return notices;
    };
    // Discards the notices that came before the first measured present.
    shapeNotices();

    // Other colours everywhere but on the hole, which stays.
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (frame.at(x, y) != kLime)
                frame.at(x, y) ^= 0x0F0F0F;
    // The colours were flipped by 0x0F0F0F, so red went from 0x40 to 0x4F and no pixel turned into
    // the key. The whole frame is named as changed, yet the shape is the same.
    system.present(window, frame, {Rect{0, 0, 200, 150}});
    EXPECT_EQ(shapeNotices(), 0) << "no see-through pixel changed";
    EXPECT_EQ(ShownMismatch(xid, frame), "");

    // One more hole pixel in one row, the whole frame said to have changed.
    frame.at(100, 70) = kLime;
    // Row 70 lies below the old hole and was whole. It now shows x 0 to 99 and 101 to 199, and
    // both runs have to go back in with one request.
    system.present(window, frame, {Rect{0, 0, 200, 150}});
    EXPECT_EQ(shapeNotices(), 2) << "the row out, then what shows of it in";
    EXPECT_EQ(ShapeMismatch(xid, frame), "");
    EXPECT_EQ(ShownMismatch(xid, frame), "");
    // The connection is shared by all the tests, so it stops listening before the next one.
    XShapeSelectInput(them, xid, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Google Test takes ownership once it is added and deletes it after the run, so nothing here
    // may delete it.
    XvfbSession::instance = new XvfbSession;
    ::testing::AddGlobalTestEnvironment(XvfbSession::instance);
    return RUN_ALL_TESTS();
}
