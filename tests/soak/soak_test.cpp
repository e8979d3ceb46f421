// The random-input soak: a seeded stream of pointer gestures (presses and
// releases of every button, moves, drags) on every part of the real
// program's window and beside it, checked against what the window may do.
//
//   peekaboo_soak --program=native --window-manager=none --actions=20000
//   peekaboo_soak --program=windows --window-manager=none --actions=5000 --seed=1234
//
// Options besides the session's: --actions=N (1000), --seed=N (a new one,
// printed; the same seed replays the same gestures against a window that
// answers the same), --check-every=N (500), --program-name=NAME (peekaboo;
// the Windows soak takes peekaboo_census, which counts its bitmap handles;
// peekaboo_throwing throws from every tenth release of the close button).
//
// After every gesture the window's bounds must come to what the gesture
// may leave (see window_model.h): only a left drag of the strip moves it and
// only a grip resizes it. Every --check-every gestures, and at the end: the
// program runs, shows no other window, its bounds are still and at least
// 600 x 520, a walk of the pointer over every grip with no button down
// leaves them alone, and the close button shows its normal look. Then a left
// click on the close button must end the program with exit code 0. Memory
// (RSS with its heap and shared parts, and the bitmap census of the Windows
// variant) is printed before and after; the heap and the GDI objects may
// grow by a small fixed bound only, and no replaced bitmap may live on.
#include "harness/session.h"
#include "program/program.h"
#include "program/window_look.h"
#include "soak/window_model.h"
#include "soak/window_shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace soak {
namespace {

using namespace std::chrono_literals;

struct Options {
    long actions = 1000;
    long checkEvery = 500;
    std::uint64_t seed = 0;
    bool seedGiven = false;
    std::string programName = "peekaboo";
};

Options options;

// The heap part of RSS may grow this much over the soak, measured once the
// window has been at its largest size (the frames are as large as they will
// get by then) and the pointer has passed over every grip (each cursor shape
// made). The shared part is the image the window system draws from, as
// large as the window is at the moment.
constexpr long kHeapGrowthBoundKb = 4096;
// Built with the address sanitizer (the whole tree is), the program keeps
// freed memory in quarantine: its heap grows by design and is not bounded.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHeapBounded = false;
#else
constexpr bool kHeapBounded = true;
#endif
// The Windows census: GDI objects may grow this much over the soak.
constexpr long kGdiGrowthBound = 4;
// The window stays this far inside the screen, so that no window manager's
// edge resistance bends a move and the title strip stays reachable.
constexpr int kScreenMargin = 24;
// The test variant's handler throws from every tenth release.
constexpr long kThrowEvery = 10;
// A failure tells this many of the gestures that led to it.
constexpr std::size_t kGesturesRemembered = 6;

// ------------------------------------------------------------------ figures

// A line of /proc/<pid>/status, in kB: VmRSS, and its parts RssAnon (the
// heap), RssFile and RssShmem (the shared images the window system draws from).
long statusKb(int pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    throw std::runtime_error("no " + field + " for pid " + std::to_string(pid));
}

long residentKb(int pid)
{
    return statusKb(pid, "VmRSS");
}

std::string describeMemory(int pid)
{
    return "RSS " + std::to_string(residentKb(pid)) + " kB (heap " + std::to_string(statusKb(pid, "RssAnon")) +
           ", files " + std::to_string(statusKb(pid, "RssFile")) + ", shared " +
           std::to_string(statusKb(pid, "RssShmem")) + ")";
}

// The census file of peekaboo_census: "name value" lines.
std::map<std::string, long> readCensus(const std::string& path)
{
    std::ifstream in(path);
    std::map<std::string, long> values;
    std::string name;
    long value = 0;
    while (in >> name >> value) {
        values[name] = value;
    }
    return values;
}

// The GDI objects the census counted: the system's own count where it
// gives one, else the count by handle index (see bitmap_census.cpp).
long gdiObjects(const std::map<std::string, long>& census)
{
    const auto system = census.find("gdi_objects_now");
    if (system != census.end() && system->second > 0) {
        return system->second;
    }
    const auto byIndex = census.find("gdi_objects_by_index");
    return byIndex == census.end() ? 0 : byIndex->second;
}

// ------------------------------------------------------------------ places

// The window-local points of the 600 x 520 window's body, face and holes,
// from the picture it must show (the label's slot left out: its shape is the
// font's). The face keeps its place as the window grows.
struct FacePoints {
    std::vector<Point> body;
    std::vector<Point> face;
    std::vector<Point> holes;
};

FacePoints classifyFace()
{
    constexpr std::uint32_t kMarker = 0x123456; // in no picture of the program
    const e2e::Image look =
        peekaboo_e2e::expectedWindowLook(kMinimumWidth, kMinimumHeight, kMarker);
    const Rect label = peekaboo_e2e::labelSlotArea(kMinimumWidth);
    FacePoints points;
    for (int y = 22; y < kMinimumHeight - 5; ++y) {
        for (int x = 5; x < kMinimumWidth - 5; ++x) {
            if (label.contains(x, y)) {
                continue;
            }
            const std::uint32_t rgb = look.at(x, y);
            (rgb == kMarker ? points.holes : rgb == peekaboo_e2e::kBodyGrey ? points.body : points.face)
                .push_back({x, y});
        }
    }
    return points;
}

// A gesture as the generator makes it, with how to perform it.
struct Action {
    enum class Kind { Move, Press } kind = Kind::Move;
    Gesture gesture;       // for a move: press is unused, release is the target
    Point hover;           // the pointer rests here first
    int steps = 1;         // moves from the press to the release
    std::string describe() const;
};

std::string Action::describe() const
{
    if (kind == Kind::Move) {
        return "move to " + e2e::toString(gesture.release) + " in " + std::to_string(steps) + " steps";
    }
    const char* buttons[] = {"", "left", "middle", "right"};
    return std::string(buttons[gesture.button]) + " press on the " + regionName(gesture.region) + " at " +
           e2e::toString(gesture.press) + ", release at " + e2e::toString(gesture.release) + " after " +
           std::to_string(steps) + " steps";
}

// Makes the gestures from the seed and the window's bounds as they are.
class GestureMaker {
public:
    GestureMaker(std::uint64_t seed, int screenWidth, int screenHeight, bool windowManager, bool throwing)
        : random_(seed), screenWidth_(screenWidth), screenHeight_(screenHeight), windowManager_(windowManager),
          throwing_(throwing), face_(classifyFace())
    {
    }

    Action next(const Rect& window)
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            std::optional<Action> action = uniform(0, 99) < 15 ? makeMove(window) : makePress(window);
            if (action) {
                return *action;
            }
        }
        // Nothing fitted the screen: a move of the pointer always does.
        return *makeMove(window);
    }

    bool allowed(const Rect& window, const Gesture& gesture) const
    {
        const Rect outer = predict(window, gesture).outermost();
        return outer.x >= kScreenMargin && outer.y >= kScreenMargin &&
               outer.right() <= screenWidth_ - kScreenMargin && outer.bottom() <= screenHeight_ - kScreenMargin;
    }

private:
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    Point anywhereOnScreen() { return {uniform(0, screenWidth_ - 1), uniform(0, screenHeight_ - 1)}; }

    Point inside(const Rect& area) { return {uniform(area.x, area.right() - 1), uniform(area.y, area.bottom() - 1)}; }

    Point pick(const std::vector<Point>& points) { return points[uniform(0, static_cast<int>(points.size()) - 1)]; }

    std::optional<Action> makeMove(const Rect&)
    {
        Action action;
        action.kind = Action::Kind::Move;
        action.gesture.release = anywhereOnScreen();
        action.steps = uniform(1, 12);
        return action;
    }

    // A window-local point of `region` and one beside it on the same part.
    std::pair<Point, Point> placeOn(Region region, const Rect& window)
    {
        const int w = window.width;
        const int h = window.height;
        Point local;
        switch (region) {
        case Region::Strip: {
            const Rect close = soak::closeButtonArea(w);
            do {
                local = inside(stripArea(w));
            } while (close.contains(local));
            break;
        }
        case Region::CloseButton:
            local = inside(soak::closeButtonArea(w));
            break;
        case Region::GripLeft:
        case Region::CornerBottomLeft:
            // The outermost column: see predict() for why it is the one.
            local = inside(gripArea(region, w, h));
            local.x = 0;
            break;
        case Region::GripRight:
        case Region::GripBottom:
        case Region::CornerBottomRight:
            local = inside(gripArea(region, w, h));
            break;
        case Region::EndCap:
            // Below the rounded corner's see-through pixels.
            local = {uniform(0, 4), uniform(5, 21)};
            if (uniform(0, 1)) {
                local.x = w - 1 - local.x;
            }
            break;
        case Region::Body:
            local = pick(face_.body);
            break;
        case Region::Face:
            local = pick(face_.face);
            break;
        case Region::Hole:
            local = pick(face_.holes);
            break;
        case Region::Outside: {
            Point p;
            do {
                p = anywhereOnScreen();
            } while (Rect{window.x - 3, window.y - 3, w + 6, h + 6}.contains(p));
            return {p, p};
        }
        }
        Point beside = local;
        if (isGrip(region)) {
            // The mode is the grip's once the pointer has moved over it.
            const Rect grip = gripArea(region, w, h);
            beside = inside(grip);
            if (region == Region::GripLeft || region == Region::CornerBottomLeft) {
                beside.x = 1;
            }
        }
        return {{window.x + local.x, window.y + local.y}, {window.x + beside.x, window.y + beside.y}};
    }

    Region pickRegion()
    {
        // Weights in percent.
        static const std::pair<Region, int> kWeights[] = {
            {Region::Strip, 12},      {Region::CloseButton, 12},      {Region::GripLeft, 8},
            {Region::GripRight, 8},   {Region::GripBottom, 8},        {Region::CornerBottomLeft, 8},
            {Region::CornerBottomRight, 8}, {Region::EndCap, 4},      {Region::Body, 10},
            {Region::Face, 4},        {Region::Hole, 8},              {Region::Outside, 10},
        };
        int roll = uniform(0, 99);
        for (const auto& [region, weight] : kWeights) {
            if (roll < weight) {
                return region;
            }
            roll -= weight;
        }
        return Region::Body;
    }

    std::optional<Action> makePress(const Rect& window)
    {
        Action action;
        action.kind = Action::Kind::Press;
        Gesture& g = action.gesture;
        g.region = pickRegion();
        g.button = uniform(1, 3);
        const bool onDesktop = g.region == Region::Hole || g.region == Region::Outside;
        if (onDesktop && windowManager_) {
            // The window manager's menus answer the other buttons there.
            g.button = 1;
        }
        const auto [press, hover] = placeOn(g.region, window);
        g.press = press;
        action.hover = hover;
        const Rect closeOnScreen = [&] {
            Rect c = soak::closeButtonArea(window.width);
            return Rect{window.x + c.x - 2, window.y + c.y - 2, c.width + 4, c.height + 4};
        }();
        const int reach = std::vector<int>{0, 8, 60, 300}[uniform(0, 3)];
        g.release = {std::clamp(press.x + uniform(-reach, reach), 0, screenWidth_ - 1),
                     std::clamp(press.y + uniform(-reach, reach), 0, screenHeight_ - 1)};
        // A left click on the close button closes: only at the end.
        if (g.region == Region::CloseButton && g.button == 1 && closeOnScreen.contains(g.release)) {
            return std::nullopt;
        }
        // The test variant counts the close button's releases: every one
        // comes from a press on it.
        if (throwing_ && onDesktop && closeOnScreen.contains(g.release)) {
            return std::nullopt;
        }
        if (!allowed(window, g)) {
            return std::nullopt;
        }
        action.steps = g.release == g.press ? 0 : uniform(1, 12);
        return action;
    }

    std::mt19937_64 random_;
    int screenWidth_;
    int screenHeight_;
    bool windowManager_;
    bool throwing_;
    FacePoints face_;
};

// ------------------------------------------------------------------ the run

class Soak : public ::testing::Test {
protected:
    e2e::Desktop& desktop() { return e2e::Session::get().desktop(); }

    bool underWine() const { return e2e::Session::get().configuration().program == e2e::ProgramKind::Windows; }
    // Wine takes its time over every message: pauses are longer there.
    std::chrono::milliseconds scaled(int nativeMs) const
    {
        return std::chrono::milliseconds(underWine() ? nativeMs * 3 : nativeMs);
    }

    Rect bounds()
    {
        std::optional<Rect> now = desktop().geometry(program_.window.id);
        if (!now) {
            throw std::runtime_error("the program's window is gone; " + program_.process.describe());
        }
        return *now;
    }

    void TearDown() override
    {
        for (int button = 1; button <= 3; ++button) {
            desktop().release(button);
        }
        peekaboo_e2e::stop(program_);
        std::error_code ignored;
        if (!censusPath_.empty()) {
            std::filesystem::remove_all(std::filesystem::path(censusPath_).parent_path(), ignored);
        }
    }

    void perform(const Action& action)
    {
        auto& d = desktop();
        const Gesture& g = action.gesture;
        if (action.kind == Action::Kind::Move) {
            const Point from = d.pointer();
            for (int i = 1; i <= action.steps; ++i) {
                d.moveTo(from.x + (g.release.x - from.x) * i / action.steps,
                         from.y + (g.release.y - from.y) * i / action.steps);
                e2e::pause(scaled(2));
            }
            return;
        }
        const bool moves = g.region == Region::Strip && g.button == 1;
        if (g.region != Region::Hole && g.region != Region::Outside) {
            awaitShapeAt(action.hover, action.describe());
            awaitShapeAt(g.press, action.describe());
        }
        d.moveTo(action.hover);
        e2e::pause(scaled(3));
        d.moveTo(g.press);
        e2e::pause(scaled(3));
        d.press(g.button);
        // A move starts once the program has taken the press.
        e2e::pause(moves ? scaled(60) : scaled(5));
        for (int i = 1; i <= action.steps; ++i) {
            d.moveTo(g.press.x + (g.release.x - g.press.x) * i / action.steps,
                     g.press.y + (g.release.y - g.press.y) * i / action.steps);
            e2e::pause(scaled(3));
        }
        if (moves) {
            e2e::pause(scaled(40));
        }
        d.release(g.button);
    }

    // Waits until the window's shape takes in `point`, so that the press
    // there reaches the program (see ShapeProbe).
    void awaitShapeAt(Point point, const std::string& before)
    {
        const e2e::WindowId window = program_.window.client ? program_.window.client : program_.window.id;
        if (!e2e::waitUntil([&] { return shape_->contains(window, point); }, 10s, 2ms)) {
            throw std::runtime_error("the window's shape never took in " + e2e::toString(point) + " for " + before);
        }
    }

    // Waits until the window's bounds meet `expected`, and, after a
    // gesture the program answers with a move or a resize, until they have
    // stayed so for a moment (the program may not yet have taken the
    // release). Returns the bounds; throws when they do not get there.
    Rect awaitBounds(const Expectation& expected, bool settle, const std::string& after)
    {
        Rect now = bounds();
        for (;;) {
            const bool met = e2e::waitUntil(
                [&] {
                    now = bounds();
                    return expected.holds(now);
                },
                3s, 2ms);
            if (!met) {
                throw std::runtime_error("after " + after + " the window is at " + e2e::toString(now) +
                                         ", where it may be: " + expected.describe());
            }
            if (!settle) {
                return now;
            }
            e2e::pause(scaled(25));
            const Rect later = bounds();
            if (later == now) {
                return now;
            }
            if (!expected.holds(later)) {
                throw std::runtime_error("after " + after + " the window went on to " + e2e::toString(later) +
                                         " from " + e2e::toString(now) + ", where it may be: " + expected.describe());
            }
        }
    }

    // Windows of the program other than its main window: message boxes.
    // Wine's window for the application object, 1 x 1, is none of them.
    std::vector<e2e::TopLevelWindow> otherWindows()
    {
        std::vector<e2e::TopLevelWindow> found;
        for (const auto& window : desktop().topLevelWindows()) {
            const bool speck = window.bounds.width <= 1 && window.bounds.height <= 1;
            if (window.pid && *window.pid == program_.process.pid() && window.id != program_.window.id &&
                !peekaboo_e2e::isMainWindow(window) && !speck) {
                found.push_back(window);
            }
        }
        return found;
    }

    // The message box the test variant shows for its exception: exactly
    // one comes; Enter, with the pointer on it, dismisses it.
    void dismissTheOneMessageBox(const std::string& after)
    {
        std::vector<e2e::TopLevelWindow> boxes;
        if (!e2e::waitUntil([&] { return !(boxes = otherWindows()).empty(); }, 10s, 10ms)) {
            throw std::runtime_error("no message box came after " + after + "\n" + desktop().describeWindows());
        }
        // A second box would come at once.
        e2e::pause(scaled(100));
        boxes = otherWindows();
        if (boxes.size() != 1) {
            throw std::runtime_error(std::to_string(boxes.size()) + " windows besides the main one after " + after +
                                     "\n" + desktop().describeWindows());
        }
        desktop().moveTo(boxes[0].bounds.centre());
        e2e::pause(scaled(20));
        desktop().tapKey("Return");
        if (!e2e::waitUntil([&] { return otherWindows().empty(); }, 10s, 10ms)) {
            throw std::runtime_error("the message box stayed after Enter\n" + desktop().describeWindows());
        }
        ++boxesDismissed_;
    }

    // The invariants; throws saying which failed.
    void checkInvariants(long done)
    {
        if (!program_.process.running()) {
            throw std::runtime_error("the program ended: " + program_.process.describe());
        }
        if (!otherWindows().empty()) {
            throw std::runtime_error("the program shows another window:\n" + desktop().describeWindows());
        }
        const Rect still = desktop().waitForStillBounds(program_.window.id, scaled(100), 10s);
        if (still != model_) {
            throw std::runtime_error("the window is at " + e2e::toString(still) + ", not at " + e2e::toString(model_) +
                                     " where the gestures left it");
        }
        if (still.width < kMinimumWidth || still.height < kMinimumHeight) {
            throw std::runtime_error("the window is smaller than 600 x 520: " + e2e::toString(still));
        }
        // With no button down the window must not follow the pointer: walk
        // it in small steps over the right edge, the bottom-right corner,
        // the bottom edge, the bottom-left corner and the left edge.
        auto& d = desktop();
        const std::vector<Point> corners = {
            {still.x + still.width / 2, still.y + still.height / 2}, {still.right() - 3, still.y + 200},
            {still.right() - 2, still.bottom() - 2}, {still.x + 2, still.bottom() - 2}, {still.x + 1, still.y + 200},
            {still.x + still.width / 2, still.y + still.height / 2}};
        for (std::size_t leg = 1; leg < corners.size(); ++leg) {
            const Point a = corners[leg - 1];
            const Point b = corners[leg];
            const int steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)) / 12 + 1;
            for (int i = 1; i <= steps; ++i) {
                d.moveTo(a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps);
                e2e::pause(1ms);
            }
        }
        const Rect afterWalk = desktop().waitForStillBounds(program_.window.id, scaled(100), 10s);
        if (afterWalk != still) {
            throw std::runtime_error("with no button down the window followed the pointer: from " +
                                     e2e::toString(still) + " to " + e2e::toString(afterWalk));
        }
        // The close button's normal look, exactly.
        const Rect close = soak::closeButtonArea(still.width);
        const e2e::Image normal = peekaboo_e2e::loadArtImage("close-normal.bmp");
        e2e::Image shown;
        const bool looks = e2e::waitUntil(
            [&] {
                shown = desktop().grab({still.x + close.x, still.y + close.y, close.width, close.height});
                return shown.pixels == normal.pixels;
            },
            3s, 20ms);
        if (!looks) {
            throw std::runtime_error("the close button does not show its normal look: " +
                                     e2e::describeDifferences(shown, normal));
        }
        ++checksPassed_;
        std::printf("[ soak     ] %ld gestures: invariants hold; window %s, %s\n", done, e2e::toString(still).c_str(),
                    describeMemory(program_.process.pid()).c_str());
        std::fflush(stdout);
    }

    // Takes the window to the largest size the soak lets it have and back
    // to the smallest: by the strip to the screen's top-left margin, then
    // by the bottom-right corner to the bottom-right margin and back. The
    // memory figures are taken after this, with the largest frame made.
    void growToTheLargestAndBack(const GestureMaker& maker, int screenWidth, int screenHeight)
    {
        auto run = [&](const Action& action) {
            const Rect start = bounds();
            if (!maker.allowed(start, action.gesture)) {
                throw std::runtime_error("the first showing at " + e2e::toString(start) + " leaves no room for " +
                                         action.describe());
            }
            perform(action);
            model_ = awaitBounds(predict(start, action.gesture), true, action.describe());
        };
        const Rect shown = bounds();
        Action toTheCorner;
        toTheCorner.kind = Action::Kind::Press;
        toTheCorner.gesture.region = Region::Strip;
        toTheCorner.gesture.button = 1;
        toTheCorner.gesture.press = {shown.x + 100, shown.y + 10};
        toTheCorner.hover = {toTheCorner.gesture.press.x + 1, toTheCorner.gesture.press.y};
        toTheCorner.gesture.release = {kScreenMargin + 100, kScreenMargin + 10};
        toTheCorner.steps = 12;
        run(toTheCorner);
        for (bool out : {true, false}) {
            const Rect start = bounds();
            const Rect corner = gripArea(Region::CornerBottomRight, start.width, start.height);
            Action action;
            action.kind = Action::Kind::Press;
            action.gesture.region = Region::CornerBottomRight;
            action.gesture.button = 1;
            action.gesture.press = {start.x + corner.x + 2, start.y + corner.y + 2};
            action.hover = {action.gesture.press.x + 1, action.gesture.press.y + 1};
            action.gesture.release = out ? Point{screenWidth - kScreenMargin - 10, screenHeight - kScreenMargin - 10}
                                         : Point{start.x + 100, start.y + 100};
            action.steps = 12;
            run(action);
        }
    }

    peekaboo_e2e::RunningProgram program_;
    std::unique_ptr<ShapeProbe> shape_;
    Rect model_;
    long checksPassed_ = 0;
    long boxesDismissed_ = 0;
    std::string censusPath_;
};

TEST_F(Soak, RandomPointerInputKeepsTheWindowWorking)
{
    auto& session = e2e::Session::get();
    const bool windowManager = session.configuration().windowManager != e2e::WindowManager::None;
    const bool throwing = options.programName == "peekaboo_throwing";
    const bool census = options.programName == "peekaboo_census";
    std::printf("[ soak     ] seed %llu (--seed=%llu replays it), %ld gestures of %s, %s\n",
                static_cast<unsigned long long>(options.seed), static_cast<unsigned long long>(options.seed),
                options.actions, options.programName.c_str(), e2e::describe(session.configuration()).c_str());
    std::fflush(stdout);

    e2e::ProcessOptions processOptions;
    if (census) {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("peekaboo-soak-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        censusPath_ = (folder / "census.txt").string();
        processOptions.environment["PEEKABOO_CENSUS_FILE"] = e2e::windowsPathOf(censusPath_);
    }
    const auto began = std::chrono::steady_clock::now();
    shape_ = std::make_unique<ShapeProbe>(session.xserver().displayName());
    program_ = peekaboo_e2e::start(options.programName, processOptions);
    model_ = bounds();
    const long rssAtStart = residentKb(program_.process.pid());

    GestureMaker maker(options.seed, desktop().width(), desktop().height(), windowManager, throwing);
    growToTheLargestAndBack(maker, desktop().width(), desktop().height());
    // The first check walks the pointer over every grip, so that each
    // cursor shape has been made once before the figures are taken.
    checkInvariants(0);
    // Let the program give back what the largest window needed, if it does.
    e2e::pause(scaled(200));
    const long rssBefore = residentKb(program_.process.pid());
    const long heapBefore = statusKb(program_.process.pid(), "RssAnon");
    const std::string memoryBefore = describeMemory(program_.process.pid());
    std::map<std::string, long> censusBefore;
    if (census) {
        e2e::waitUntil([&] { return !(censusBefore = readCensus(censusPath_)).empty(); }, 10s, 20ms);
        ASSERT_FALSE(censusBefore.empty()) << "the census file " << censusPath_ << " never appeared";
    }

    long closeReleases = 0;
    std::map<Region, long> pressesOn;
    long done = 0;
    // The last gestures and where each left the window, for the failure's
    // story: what went wrong often began a gesture or two earlier.
    std::deque<std::string> recent;
    try {
        for (; done < options.actions;) {
            const Action action = maker.next(model_);
            recent.push_back("from " + e2e::toString(model_) + ": " + action.describe());
            if (recent.size() > kGesturesRemembered) {
                recent.pop_front();
            }
            perform(action);
            ++done;
            const std::string what = "gesture " + std::to_string(done) + " (" + action.describe() + ")";
            if (action.kind == Action::Kind::Press) {
                ++pressesOn[action.gesture.region];
                const bool answered = isGrip(action.gesture.region) || action.gesture.region == Region::Strip;
                model_ = awaitBounds(predict(model_, action.gesture), answered, what);
                if (throwing && action.gesture.region == Region::CloseButton &&
                    ++closeReleases % kThrowEvery == 0) {
                    dismissTheOneMessageBox(what);
                }
            } else {
                model_ = awaitBounds(Expectation::exactly(model_), false, what);
            }
            if (done % options.checkEvery == 0 || done == options.actions) {
                checkInvariants(done);
            }
        }
    } catch (const std::exception& failure) {
        std::string story;
        for (const std::string& gesture : recent) {
            story += "\n  " + gesture;
        }
        FAIL() << "seed " << options.seed << ", after " << done << " gestures: " << failure.what()
               << "\nthe last gestures:" << story;
    }
    const long rssAfter = residentKb(program_.process.pid());
    const long heapAfter = statusKb(program_.process.pid(), "RssAnon");
    const std::string memoryAfter = describeMemory(program_.process.pid());
    std::map<std::string, long> censusAfter;
    if (census) {
        e2e::pause(200ms);
        censusAfter = readCensus(censusPath_);
    }

    // The end: a left click on the close button.
    const Rect end = bounds();
    const Rect close = soak::closeButtonArea(end.width);
    desktop().click(end.x + close.x + close.width / 2, end.y + close.y + close.height / 2);
    const std::optional<int> code = program_.process.waitExit(20s);
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began);

    std::string presses;
    for (const auto& [region, count] : pressesOn) {
        presses += std::string(presses.empty() ? "" : ", ") + regionName(region) + " " + std::to_string(count);
    }
    std::printf("[ measured ] %ld gestures in %lld s, %ld invariant checks passed; presses: %s\n", done,
                static_cast<long long>(took.count()), checksPassed_, presses.c_str());
    std::printf("[ measured ] RSS %ld kB at start; before (after the largest window): %s; after: %s; "
                "RSS %+ld kB, heap %+ld kB\n",
                rssAtStart, memoryBefore.c_str(), memoryAfter.c_str(), rssAfter - rssBefore, heapAfter - heapBefore);
    if (throwing) {
        std::printf("[ measured ] %ld close-button releases, %ld exceptions each shown in one message box\n",
                    closeReleases, boxesDismissed_);
        EXPECT_EQ(boxesDismissed_, closeReleases / kThrowEvery);
    }
    if (kHeapBounded) {
        EXPECT_LE(heapAfter - heapBefore, kHeapGrowthBoundKb) << "the heap grew over the soak";
    } else {
        std::printf("[ measured ] built with the address sanitizer: the heap keeps freed memory, so it is not bounded\n");
    }
    if (census) {
        const long gdiBefore = gdiObjects(censusBefore);
        const long gdiAfter = gdiObjects(censusAfter);
        std::printf("[ measured ] census before: bitmap handles seen %ld, replaced still valid %ld, GDI objects %ld; "
                    "after: %ld, %ld, %ld; GDI objects %+ld\n",
                    censusBefore["handles_seen"], censusBefore["replaced_still_valid"], gdiBefore,
                    censusAfter["handles_seen"], censusAfter["replaced_still_valid"], gdiAfter, gdiAfter - gdiBefore);
        EXPECT_GT(gdiBefore, 0) << "the census gives no GDI object count";
        EXPECT_EQ(censusAfter["replaced_still_valid"], 0) << "replaced bitmap handles were not deleted";
        EXPECT_LE(gdiAfter - gdiBefore, kGdiGrowthBound) << "the program holds more GDI objects than before";
        EXPECT_EQ(censusAfter["current_is_bitmap"], 1);
    }
    ASSERT_TRUE(code.has_value()) << "the program still runs 20 s after the left click on its close button";
    EXPECT_EQ(*code, 0);
}

// Takes the soak's own options out of argv; the rest is the session's.
void takeOptions(int& argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* name) -> std::optional<std::string> {
            const std::string prefix = std::string(name) + "=";
            if (arg.rfind(prefix, 0) == 0) {
                return arg.substr(prefix.size());
            }
            return std::nullopt;
        };
        if (auto v = value("--actions")) {
            options.actions = std::stol(*v);
        } else if (auto v = value("--check-every")) {
            options.checkEvery = std::stol(*v);
        } else if (auto v = value("--seed")) {
            options.seed = std::stoull(*v);
            options.seedGiven = true;
        } else if (auto v = value("--program-name")) {
            options.programName = *v;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    if (options.actions < 1 || options.checkEvery < 1) {
        throw std::invalid_argument("--actions and --check-every take a positive number");
    }
    if (!options.seedGiven) {
        options.seed = std::random_device{}();
    }
}

} // namespace
} // namespace soak

int main(int argc, char** argv)
{
    try {
        soak::takeOptions(argc, argv);
        const e2e::Configuration& configuration = e2e::setUpSession(argc, argv);
        if (configuration.program == e2e::ProgramKind::None) {
            throw std::invalid_argument("name the program: --program=windows or --program=native");
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "peekaboo_soak: %s\n", error.what());
        return 2;
    }
    return RUN_ALL_TESTS();
}
