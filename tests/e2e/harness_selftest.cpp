// Checks the end-to-end harness itself on a private Xvfb: what it lists,
// grabs, clicks and drags must match what the X server really did.
#include "harness/desktop.h"
#include "harness/image.h"
#include "harness/png.h"
#include "harness/probe_window.h"
#include "harness/process.h"
#include "harness/session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
using e2e::Point;
using e2e::ProbeEvent;
using e2e::Rect;

namespace {

// A folder for this run's files, removed when the binary exits.
struct ScratchFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("e2e-selftest-" + std::to_string(::getpid()));
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

std::string scratchPath(const std::string& name)
{
    static ScratchFolder scratch;
    std::filesystem::create_directories(scratch.path);
    return (scratch.path / name).string();
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Output and exit code of a shell command.
std::pair<std::string, int> runShell(const std::string& command)
{
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        throw std::runtime_error("popen failed for: " + command);
    }
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        output += buffer;
    }
    int status = pclose(pipe);
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

bool onPath(const std::string& program)
{
    return runShell("command -v " + program + " >/dev/null").second == 0;
}

// A state letter from /proc, or 0 once the process is gone entirely.
char processState(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return 0;
    }
    std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

e2e::Image patternImage(int width, int height)
{
    e2e::Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.at(x, y) = static_cast<std::uint32_t>((x * 7 % 256) << 16 | (y * 13 % 256) << 8 | ((x + y) % 256));
        }
    }
    return image;
}

} // namespace

// ---------------------------------------------------------------- checksums

struct ChecksumCase {
    const char* input;
    std::uint32_t crc;
    std::uint32_t adler;
};

// Published check values of CRC-32/ISO-HDLC and Adler-32.
TEST(Checksums, MatchPublishedCheckValues)
{
    const ChecksumCase cases[] = {
        {"", 0x00000000u, 0x00000001u},
        {"123456789", 0xCBF43926u, 0x091E01DEu},
        {"Wikipedia", 0xADAAC02Eu, 0x11E60398u},
    };
    for (const ChecksumCase& c : cases) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.input);
        std::size_t size = std::strlen(c.input);
        EXPECT_EQ(e2e::crc32(bytes, size), c.crc) << "crc32 of '" << c.input << "'";
        EXPECT_EQ(e2e::adler32(bytes, size), c.adler) << "adler32 of '" << c.input << "'";
    }
}

TEST(Checksums, CanBeComputedInPieces)
{
    const std::string text = "The quick brown fox jumps over the lazy dog";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::uint32_t crc = e2e::crc32(bytes + 10, text.size() - 10, e2e::crc32(bytes, 10));
    std::uint32_t adler = e2e::adler32(bytes + 10, text.size() - 10, e2e::adler32(bytes, 10));
    EXPECT_EQ(crc, e2e::crc32(bytes, text.size()));
    EXPECT_EQ(adler, e2e::adler32(bytes, text.size()));
}

// ---------------------------------------------------------------- PNG

TEST(Png, RoundTripsAnImageSpanningSeveralStoredBlocks)
{
    // 300 x 200 RGB rows make 180200 bytes: three stored deflate blocks.
    e2e::Image image = patternImage(300, 200);
    std::string path = scratchPath("pattern.png");
    e2e::writePng(image, path);
    e2e::Image back = e2e::readPng(path);
    ASSERT_EQ(back.width, 300);
    ASSERT_EQ(back.height, 200);
    EXPECT_TRUE(back.pixels == image.pixels);
}

TEST(Png, ImageMagickReadsTheSamePixels)
{
    if (!onPath("identify")) {
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    }
    e2e::Image image = patternImage(300, 200);
    image.at(17, 123) = 0xFF8000;
    std::string path = scratchPath("for-identify.png");
    e2e::writePng(image, path);
    // Reading pixels makes identify inflate the whole stream, so a bad CRC or
    // Adler-32 fails the command.
    auto [output, code] = runShell("identify -regard-warnings -format '%m %w %h %[pixel:p{17,123}]' " + path);
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(output, "PNG 300 200 srgb(255,128,0)");
}

TEST(Png, ReaderNamesWhatIsWrong)
{
    const std::vector<std::uint8_t> good = e2e::encodePng(patternImage(4, 3));
    // Signature (8), IHDR chunk (25), then IDAT: length, type, data, CRC.
    const std::size_t idat = 8 + 25;
    const std::size_t idatLength = (std::size_t(good[idat]) << 24) | (good[idat + 1] << 16) |
                                   (good[idat + 2] << 8) | good[idat + 3];
    const std::size_t idatData = idat + 8;

    struct Damage {
        std::size_t offset;
        bool fixChunkCrc; // hide the damage from the chunk CRC, so zlib's own check must see it
        const char* expectedMessagePart;
    };
    const Damage cases[] = {
        {0, false, "signature"},
        {8 + 8, false, "IHDR fails its CRC"},         // a byte of the width
        {idatData + 10, false, "IDAT fails its CRC"}, // a pixel
        {idatData + 10, true, "Adler-32"},
        {idatData + 3, true, "complement"},           // the stored block's length
    };
    for (const Damage& damage : cases) {
        std::vector<std::uint8_t> bad = good;
        bad[damage.offset] ^= 0x55;
        if (damage.fixChunkCrc) {
            std::uint32_t crc = e2e::crc32(bad.data() + idat + 4, idatLength + 4);
            for (int i = 0; i < 4; ++i) {
                bad[idatData + idatLength + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
            }
        }
        try {
            e2e::decodePng(bad);
            ADD_FAILURE() << "damage at byte " << damage.offset << " was not noticed";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(damage.expectedMessagePart), std::string::npos)
                << "damage at byte " << damage.offset << ": " << error.what();
        }
    }
}

TEST(Png, EncoderRejectsAnEmptyImage)
{
    EXPECT_THROW(e2e::encodePng(e2e::Image(0, 5)), std::invalid_argument);
}

// ---------------------------------------------------------------- images

TEST(Image, CropAndCountUseAbsoluteCoordinates)
{
    e2e::Image image(10, 8, 0x000000);
    for (int y = 2; y < 5; ++y) {
        for (int x = 3; x < 7; ++x) {
            image.at(x, y) = 0x123456;
        }
    }
    EXPECT_EQ(image.count({0, 0, 10, 8}, 0x123456), 12);
    EXPECT_EQ(image.count({3, 2, 4, 3}, 0x123456), 12);
    EXPECT_EQ(image.count({4, 2, 4, 3}, 0x123456), 9);
    e2e::Image part = image.crop({2, 1, 3, 3});
    EXPECT_EQ(part.at(0, 0), 0x000000u);
    EXPECT_EQ(part.at(1, 1), 0x123456u);
}

TEST(Image, OutOfRangeAccessNamesTheCoordinates)
{
    e2e::Image image(4, 4);
    try {
        image.at(4, 1);
        FAIL() << "reading outside the image was accepted";
    } catch (const std::out_of_range& error) {
        EXPECT_NE(std::string(error.what()).find("(4, 1)"), std::string::npos) << error.what();
    }
    EXPECT_THROW(image.crop({2, 2, 3, 1}), std::out_of_range);
}

// ---------------------------------------------------------------- processes

struct ExitCase {
    const char* script;
    int expectedCode;
};

TEST(Process, ReportsExitCodesAndSignals)
{
    const ExitCase cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"exit $CODE_FROM_TEST", 42}, // the extra environment reaches the child
        {"kill -TERM $$", 128 + 15},
    };
    for (const ExitCase& c : cases) {
        e2e::ProcessOptions options;
        options.environment["CODE_FROM_TEST"] = "42";
        e2e::Process process = e2e::Process::start({"sh", "-c", c.script}, options);
        EXPECT_EQ(process.waitExit(5s), std::optional<int>(c.expectedCode)) << c.script;
        EXPECT_FALSE(process.running()) << c.script;
    }
}

TEST(Process, WritesOutputToTheGivenFiles)
{
    e2e::ProcessOptions options;
    options.stdoutPath = scratchPath("out.txt");
    options.stderrPath = scratchPath("err.txt");
    e2e::Process process = e2e::Process::start({"sh", "-c", "echo to-out; echo to-err >&2"}, options);
    ASSERT_EQ(process.waitExit(5s), std::optional<int>(0));
    EXPECT_EQ(readFile(options.stdoutPath), "to-out\n");
    EXPECT_EQ(readFile(options.stderrPath), "to-err\n");
}

TEST(Process, KillEndsTheWholeProcessGroup)
{
    std::string pidFile = scratchPath("grandchild.pid");
    std::filesystem::remove(pidFile);
    e2e::Process process =
        e2e::Process::start({"sh", "-c", "sleep 60 & echo $! > " + pidFile + "; wait"});
    ASSERT_TRUE(e2e::waitUntil([&] { return !readFile(pidFile).empty(); }, 5s));
    int grandchild = std::stoi(readFile(pidFile));

    EXPECT_EQ(process.waitExit(100ms), std::nullopt) << "a sleeping shell cannot have exited";
    EXPECT_TRUE(process.running());
    process.kill();
    EXPECT_EQ(process.exitCode(), std::optional<int>(128 + 9));
    // Gone, or a zombie waiting for a parent that does not reap.
    EXPECT_TRUE(e2e::waitUntil([&] { char s = processState(grandchild); return s == 0 || s == 'Z'; }, 5s))
        << "the shell's own child survived";
}

TEST(Process, FailsClearlyForAMissingProgram)
{
    try {
        e2e::Process::start({"no-such-program-e2e"});
        FAIL() << "starting a missing program was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("no-such-program-e2e"), std::string::npos) << error.what();
    }
    EXPECT_THROW(e2e::Process::start({}), std::invalid_argument);
}

// ---------------------------------------------------------------- X server

class OnScreen : public ::testing::Test {
protected:
    e2e::Session& session = e2e::Session::get();
    e2e::Desktop& desktop = session.desktop();

    void SetUp() override
    {
        desktop.setRootBackground(e2e::Session::rootColour);
        desktop.moveTo(0, 0);
    }

    std::unique_ptr<e2e::ProbeWindow> probe(const Rect& bounds, std::uint32_t rgb)
    {
        return std::make_unique<e2e::ProbeWindow>(session.xserver().displayName(), bounds, rgb);
    }
};

TEST_F(OnScreen, ScreenHasTheServerSize)
{
    EXPECT_EQ(desktop.width(), session.xserver().width());
    EXPECT_EQ(desktop.height(), session.xserver().height());
    e2e::Image screen = desktop.grabScreen();
    EXPECT_EQ(screen.width, desktop.width());
    EXPECT_EQ(screen.height, desktop.height());
}

TEST_F(OnScreen, ListsAProbeWithItsGeometry)
{
    const Rect bounds{101, 57, 230, 140};
    auto window = probe(bounds, 0x3366CC);
    auto listed = desktop.findWindow(e2e::withId(window->id()));
    ASSERT_TRUE(listed) << desktop.describeWindows();
    EXPECT_EQ(listed->bounds, bounds);
    EXPECT_EQ(listed->title, "e2e probe");
    EXPECT_TRUE(listed->viewable);
    EXPECT_TRUE(listed->overrideRedirect);
    EXPECT_EQ(listed->pid, std::nullopt) << "the probe sets no _NET_WM_PID";
    EXPECT_EQ(desktop.geometry(window->id()), std::optional<Rect>(bounds));
    EXPECT_EQ(desktop.requireWindow(e2e::titled("e2e probe"), 1s, "titled 'e2e probe'").id, window->id());
}

TEST_F(OnScreen, ForgetsADestroyedWindow)
{
    auto window = probe({10, 10, 50, 50}, 0x336633);
    e2e::WindowId id = window->id();
    window.reset();
    EXPECT_TRUE(desktop.waitForNoWindow(e2e::withId(id), 1s));
    EXPECT_EQ(desktop.window(id), std::nullopt);
    EXPECT_EQ(desktop.waitForWindow(e2e::withId(id), 50ms), std::nullopt);
    EXPECT_THROW(desktop.requireWindow(e2e::withId(id), 50ms, "that was destroyed"), std::runtime_error);
}

TEST_F(OnScreen, GrabShowsTheProbeAndTheRootAroundIt)
{
    const Rect bounds{200, 150, 120, 80};
    auto window = probe(bounds, 0xC83214);
    e2e::Image screen = desktop.grabScreen();
    EXPECT_EQ(screen.count(bounds, 0xC83214), bounds.width * bounds.height);
    // One pixel ring around the probe is bare desktop.
    Rect ring{bounds.x - 1, bounds.y - 1, bounds.width + 2, bounds.height + 2};
    int ringPixels = 2 * ring.width + 2 * (ring.height - 2);
    EXPECT_EQ(screen.count(ring, e2e::Session::rootColour), ringPixels);
    EXPECT_EQ(desktop.pixel(bounds.x, bounds.y), 0xC83214u);
    EXPECT_EQ(desktop.pixel(bounds.right(), bounds.bottom()), e2e::Session::rootColour);

    desktop.setRootBackground(0x0A0B0C);
    EXPECT_EQ(desktop.pixel(5, 5), 0x0A0B0Cu);
    EXPECT_EQ(desktop.pixel(bounds.x + 5, bounds.y + 5), 0xC83214u);
}

TEST_F(OnScreen, RaiseAndLowerChangeWhatTheOverlapShows)
{
    auto lowerProbe = probe({100, 100, 100, 100}, 0x112233);
    auto upperProbe = probe({150, 150, 100, 100}, 0x445566);
    const Point overlap{175, 175};
    EXPECT_EQ(desktop.pixel(overlap.x, overlap.y), 0x445566u) << "the later probe starts on top";
    lowerProbe->raise();
    EXPECT_EQ(desktop.pixel(overlap.x, overlap.y), 0x112233u);
    lowerProbe->lower();
    EXPECT_EQ(desktop.pixel(overlap.x, overlap.y), 0x445566u);
    auto stack = desktop.topLevelWindows();
    ASSERT_FALSE(stack.empty());
    EXPECT_EQ(stack.back().id, upperProbe->id()) << "the list runs bottom to top";
}

TEST_F(OnScreen, ClicksReachTheProbeWithTheirCoordinates)
{
    const Rect bounds{300, 200, 200, 100};
    auto window = probe(bounds, 0x20A040);
    for (int button : {1, 2, 3}) {
        const Point local{10 + button * 30, 20 + button};
        desktop.click(bounds.x + local.x, bounds.y + local.y, button);
        std::vector<ProbeEvent> events = window->takeEvents(2);
        ASSERT_EQ(events.size(), 2u) << "button " << button;
        EXPECT_EQ(events[0].kind, ProbeEvent::Kind::ButtonDown);
        EXPECT_EQ(events[1].kind, ProbeEvent::Kind::ButtonUp);
        for (const ProbeEvent& event : events) {
            EXPECT_EQ(event.button, button) << e2e::toString(event);
            EXPECT_EQ(event.local, local) << e2e::toString(event);
            EXPECT_EQ(event.screen, (Point{bounds.x + local.x, bounds.y + local.y})) << e2e::toString(event);
        }
    }
}

TEST_F(OnScreen, ClicksOutsideTheProbeDoNotReachIt)
{
    const Rect bounds{300, 200, 200, 100};
    auto window = probe(bounds, 0x20A040);
    desktop.click(bounds.right(), bounds.centre().y);
    desktop.click(bounds.x - 1, bounds.y - 1);
    EXPECT_TRUE(window->takeEvents(1, 200ms).empty());
    desktop.click(bounds.right() - 1, bounds.bottom() - 1);
    EXPECT_EQ(window->takeEvents(2).size(), 2u) << "the last pixel inside still counts";
}

TEST_F(OnScreen, DragEndsAtItsTargetAndReleasesThere)
{
    const Rect bounds{400, 300, 100, 100};
    auto window = probe(bounds, 0x6040A0);
    const Point from{420, 330};
    const Point to{700, 610};
    desktop.drag(from, to, 8, 5ms);
    EXPECT_EQ(desktop.pointer(), to);
    std::vector<ProbeEvent> events = window->takeEvents(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, ProbeEvent::Kind::ButtonDown);
    EXPECT_EQ(events[0].screen, from);
    // The press grabbed the pointer, so the release outside still comes here.
    EXPECT_EQ(events[1].kind, ProbeEvent::Kind::ButtonUp);
    EXPECT_EQ(events[1].screen, to);
    EXPECT_EQ(events[1].local, (Point{to.x - bounds.x, to.y - bounds.y}));
}

TEST_F(OnScreen, KeysReachTheProbeUnderThePointer)
{
    const Rect bounds{50, 600, 100, 100};
    auto window = probe(bounds, 0x808000);
    desktop.moveTo(bounds.centre());
    desktop.tapKey("Escape");
    desktop.tapKey("a");
    std::vector<ProbeEvent> events = window->takeEvents(4);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, ProbeEvent::Kind::KeyDown);
    EXPECT_EQ(events[0].key, "Escape");
    EXPECT_EQ(events[1].kind, ProbeEvent::Kind::KeyUp);
    EXPECT_EQ(events[2].key, "a");
    EXPECT_EQ(events[3].kind, ProbeEvent::Kind::KeyUp);
    EXPECT_THROW(desktop.tapKey("NoSuchKeyName"), std::invalid_argument);
}

TEST_F(OnScreen, RejectsButtonsThatDoNotExist)
{
    EXPECT_THROW(desktop.press(0), std::invalid_argument);
    EXPECT_THROW(desktop.click(10, 10, 6), std::invalid_argument);
    EXPECT_THROW(desktop.drag({0, 0}, {5, 5}, 0), std::invalid_argument);
    EXPECT_THROW(desktop.grab({desktop.width() - 5, 0, 10, 10}), std::out_of_range);
}

TEST_F(OnScreen, SettleWaitsForAChangingScreen)
{
    EXPECT_TRUE(desktop.settle(100ms, 1s)) << "nothing moves on a bare desktop";

    // Another connection slides a probe along, never showing the same
    // picture twice.
    std::atomic<bool> sliding{false};
    std::atomic<bool> stop{false};
    std::string displayName = session.xserver().displayName();
    std::thread slider([&] {
        e2e::ProbeWindow moving(displayName, {600, 100, 80, 80}, 0xFF0000);
        for (int i = 1; i <= 100 && !stop; ++i) {
            moving.moveTo({600 + 2 * i, 100});
            sliding = true;
            e2e::pause(10ms);
        }
    });
    ASSERT_TRUE(e2e::waitUntil([&] { return sliding.load(); }, 5s));
    bool settledWhileSliding = desktop.settle(100ms, 400ms);
    stop = true;
    slider.join();
    EXPECT_FALSE(settledWhileSliding);
    EXPECT_TRUE(desktop.settle(100ms, 1s));
}

TEST_F(OnScreen, ScreenshotFileHoldsWhatTheScreenShows)
{
    auto window = probe({64, 32, 128, 96}, 0x40C0F0);
    std::string path = session.saveScreenshot("selftest-screen");
    e2e::Image saved = e2e::readPng(path);
    e2e::Image live = desktop.grabScreen();
    ASSERT_EQ(saved.width, live.width);
    ASSERT_EQ(saved.height, live.height);
    EXPECT_TRUE(saved.pixels == live.pixels);
    EXPECT_EQ(saved.at(64, 32), 0x40C0F0u);
}
