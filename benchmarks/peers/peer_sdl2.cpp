// The SDL2 peer: Peekaboo's window as an SDL2 program would make it. A
// borderless window of 600 x 520 at Peekaboo's place, drawn through its
// window surface and shaped by the frame's shown runs. SDL's own shaped
// windows cannot be used: SDL_SetWindowShape fails (-1, no message) with
// Debian's SDL 2.26 for a window SDL_CreateShapedWindow made, so the shape
// goes to SDL's X11 window through SHAPE, as an SDL program on X would do. A press
// in the title band moves it while the button is held; the last 10 columns
// resize it by the right edge, the last 10 columns and rows by the corner
// (size = pointer - corner of the window + 10, never below 600 x 520). Each
// step draws the whole frame again and sets the whole shape from it.
#include "scene.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "peer_sdl2: %s: %s\n", what, SDL_GetError());
    std::exit(1);
}

enum class Drag { Idle, Move, Width, Corner };

// Draws the frame at the window's size into its surface and shapes the
// window by it.
void Draw(SDL_Window* window, const scene::Art& art)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface)
        Fail("no window surface");
    if (surface->format->BytesPerPixel != 4 || surface->format->Rmask != 0xFF0000 || surface->format->Bmask != 0xFF)
        Fail("the window surface is not 0xRRGGBB");
    auto* pixels = static_cast<std::uint32_t*>(surface->pixels);
    const int stride = surface->pitch / 4;
    scene::Render(art, pixels, stride, surface->w, surface->h);
    static std::vector<scene::Rectangle> runs;
    static std::vector<XRectangle> rectangles;
    scene::ShownRectangles(pixels, stride, surface->w, surface->h, runs);
    rectangles.resize(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i)
        rectangles[i] = {static_cast<short>(runs[i].x), static_cast<short>(runs[i].y),
                         static_cast<unsigned short>(runs[i].width), static_cast<unsigned short>(runs[i].height)};
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        Fail("not an X11 window");
    XShapeCombineRectangles(info.info.x11.display, info.info.x11.window, ShapeBounding, 0, 0, rectangles.data(),
                            static_cast<int>(rectangles.size()), ShapeSet, YXBanded);
}

void Show(SDL_Window* window)
{
    if (SDL_UpdateWindowSurface(window) != 0)
        Fail("cannot show the window surface");
}

}  // namespace

int main(int, char**)
{
    setenv("SDL_VIDEODRIVER", "x11", 1);
    // The click that focuses the window is a click like any other, as it is
    // for Peekaboo (SDL drops a press that comes within 10 ms of the focus).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    const scene::Art* art = nullptr;
    try {
        art = &scene::EmbeddedArt();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "peer_sdl2: %s\n", e.what());
        return 1;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        Fail("cannot start SDL");
    SDL_Rect screen{};
    if (SDL_GetDisplayBounds(0, &screen) != 0)
        Fail("no display");
    // Resizable: its size hints give the minimum rather than one fixed size.
    SDL_Window* window = SDL_CreateWindow("peer_sdl2", scene::CentredLeft(screen.w), scene::CentredTop(screen.h),
                                          scene::kMinimumWidth, scene::kMinimumHeight,
                                          SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!window)
        Fail("cannot make the window");
    Draw(window, *art);  // shaped before it shows
    SDL_ShowWindow(window);
    // Given once it shows: the hints SDL writes on showing have no minimum.
    SDL_SetWindowMinimumSize(window, scene::kMinimumWidth, scene::kMinimumHeight);
    Show(window);

    Drag drag = Drag::Idle;
    int grabX = 0, grabY = 0;  // where the window was taken, for a move
    for (;;) {
        SDL_Event event;
        if (!SDL_WaitEvent(&event))
            Fail("cannot wait for events");
        // The latest position only: motion queued behind it is older news.
        bool moved = false;
        int x = 0, y = 0;
        do {
            switch (event.type) {
            case SDL_QUIT:
                return 0;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED)
                    Show(window);
                break;
            case SDL_MOUSEBUTTONDOWN: {
                if (event.button.button != SDL_BUTTON_LEFT)
                    break;
                int width = 0, height = 0;
                SDL_GetWindowSize(window, &width, &height);
                const bool rightEdge = event.button.x >= width - scene::kGrip;
                const bool closeButton =
                    event.button.x >= width - 67 && event.button.x < width - 21 && event.button.y < 20;
                if (rightEdge && event.button.y >= height - scene::kGrip)
                    drag = Drag::Corner;
                else if (rightEdge)
                    drag = Drag::Width;
                else if (event.button.y < scene::kTitleHeight && !closeButton)
                    drag = Drag::Move;
                grabX = event.button.x;
                grabY = event.button.y;
                break;
            }
            case SDL_MOUSEBUTTONUP:
                if (event.button.button == SDL_BUTTON_LEFT)
                    drag = Drag::Idle;
                break;
            case SDL_MOUSEMOTION:
                moved = true;
                x = event.motion.x;
                y = event.motion.y;
                break;
            default:
                break;
            }
        } while (SDL_PollEvent(&event));
        if (!moved || drag == Drag::Idle)
            continue;
        int width = 0, height = 0;
        SDL_GetWindowSize(window, &width, &height);
        if (drag == Drag::Move) {
            // Window coordinates are no use while the window moves under them.
            int rootX = 0, rootY = 0;
            SDL_GetGlobalMouseState(&rootX, &rootY);
            SDL_SetWindowPosition(window, rootX - grabX, rootY - grabY);
            continue;
        }
        // Motion comes in window coordinates: pointer - window corner.
        const int newWidth = std::max(scene::kMinimumWidth, x + scene::kGrip);
        const int newHeight = drag == Drag::Corner ? std::max(scene::kMinimumHeight, y + scene::kGrip) : height;
        if (newWidth != width || newHeight != height) {
            SDL_SetWindowSize(window, newWidth, newHeight);
            Draw(window, *art);
            Show(window);
        }
    }
}
