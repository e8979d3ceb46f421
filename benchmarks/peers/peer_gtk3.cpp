// The GTK3 peer: Peekaboo's window as a GTK3 program would make it. An
// undecorated GtkWindow of 600 x 520 at Peekaboo's place holding a drawing
// area that paints a cairo image of the frame; the window is shaped by a
// cairo region of the frame's shown runs. A press in the title band moves it
// while the button is held; the last 10 columns resize it by the right edge,
// the last 10 columns and rows by the corner (size = pointer - corner of the
// window + 10, never below 600 x 520), by our own arithmetic. Each size the
// window takes draws the whole frame again and sets the whole shape.
#include "scene.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

namespace {

enum class Drag { Idle, Move, Width, Corner };

struct Peer {
    const scene::Art* art = nullptr;
    GtkWidget* window = nullptr;
    cairo_surface_t* frame = nullptr;
    std::vector<scene::Rectangle> runs;
    Drag drag = Drag::Idle;
    int left = 0, top = 0;    // the window's corner on the root, as of the press
    int grabX = 0, grabY = 0;  // where the window was taken, for a move
    int width = scene::kMinimumWidth, height = scene::kMinimumHeight;  // as last drawn
};

// Draws the frame at this size and shapes the window by it.
void DrawFrame(Peer& peer, int width, int height)
{
    if (peer.frame)
        cairo_surface_destroy(peer.frame);
    peer.frame = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    auto* pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(peer.frame));
    const int stride = cairo_image_surface_get_stride(peer.frame) / 4;
    scene::Render(*peer.art, pixels, stride, width, height);
    cairo_surface_mark_dirty(peer.frame);
    scene::ShownRectangles(pixels, stride, width, height, peer.runs);
    static_assert(sizeof(scene::Rectangle) == sizeof(cairo_rectangle_int_t));
    cairo_region_t* shape = cairo_region_create_rectangles(
        reinterpret_cast<const cairo_rectangle_int_t*>(peer.runs.data()), static_cast<int>(peer.runs.size()));
    gtk_widget_shape_combine_region(peer.window, shape);
    cairo_region_destroy(shape);
    peer.width = width;
    peer.height = height;
}

// The window took a new size.
void OnSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data)
{
    Peer& peer = *static_cast<Peer*>(data);
    if (allocation->width != peer.width || allocation->height != peer.height)
        DrawFrame(peer, allocation->width, allocation->height);
}

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data)
{
    Peer& peer = *static_cast<Peer*>(data);
    cairo_set_source_surface(cr, peer.frame, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    return TRUE;
}

gboolean OnPress(GtkWidget*, GdkEventButton* event, gpointer data)
{
    Peer& peer = *static_cast<Peer*>(data);
    if (event->type != GDK_BUTTON_PRESS || event->button != 1)
        return FALSE;
    const int x = static_cast<int>(event->x), y = static_cast<int>(event->y);
    peer.left = static_cast<int>(event->x_root) - x;
    peer.top = static_cast<int>(event->y_root) - y;
    const bool rightEdge = x >= peer.width - scene::kGrip;
    const bool closeButton = x >= peer.width - 67 && x < peer.width - 21 && y < 20;
    if (rightEdge && y >= peer.height - scene::kGrip)
        peer.drag = Drag::Corner;
    else if (rightEdge)
        peer.drag = Drag::Width;
    else if (y < scene::kTitleHeight && !closeButton)
        peer.drag = Drag::Move;
    peer.grabX = x;
    peer.grabY = y;
    return TRUE;
}

gboolean OnRelease(GtkWidget*, GdkEventButton* event, gpointer data)
{
    if (event->button == 1)
        static_cast<Peer*>(data)->drag = Drag::Idle;
    return TRUE;
}

// GTK hands over the latest motion of each frame only.
gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data)
{
    Peer& peer = *static_cast<Peer*>(data);
    const int rootX = static_cast<int>(event->x_root), rootY = static_cast<int>(event->y_root);
    switch (peer.drag) {
    case Drag::Idle:
        break;
    case Drag::Move:
        peer.left = rootX - peer.grabX;
        peer.top = rootY - peer.grabY;
        gtk_window_move(GTK_WINDOW(peer.window), peer.left, peer.top);
        break;
    case Drag::Width:
    case Drag::Corner: {
        int width = 0, height = 0;
        gtk_window_get_size(GTK_WINDOW(peer.window), &width, &height);
        width = std::max(scene::kMinimumWidth, rootX - peer.left + scene::kGrip);
        if (peer.drag == Drag::Corner)
            height = std::max(scene::kMinimumHeight, rootY - peer.top + scene::kGrip);
        gtk_window_resize(GTK_WINDOW(peer.window), width, height);
        break;
    }
    }
    return TRUE;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("GDK_BACKEND", "x11", 1);
    Peer peer;
    try {
        peer.art = &scene::EmbeddedArt();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "peer_gtk3: %s\n", e.what());
        return 1;
    }
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "peer_gtk3: cannot open the display\n");
        return 1;
    }
    peer.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(peer.window);
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_default_size(window, scene::kMinimumWidth, scene::kMinimumHeight);
    GdkRectangle screen{};
    gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &screen);
    gtk_window_move(window, scene::CentredLeft(screen.width), scene::CentredTop(screen.height));
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, scene::kMinimumWidth, scene::kMinimumHeight);  // the minimum
    gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK);
    g_signal_connect(area, "size-allocate", G_CALLBACK(OnSizeAllocate), &peer);
    g_signal_connect(area, "draw", G_CALLBACK(OnDraw), &peer);
    g_signal_connect(area, "button-press-event", G_CALLBACK(OnPress), &peer);
    g_signal_connect(area, "button-release-event", G_CALLBACK(OnRelease), &peer);
    g_signal_connect(area, "motion-notify-event", G_CALLBACK(OnMotion), &peer);
    gtk_container_add(GTK_CONTAINER(window), area);
    g_signal_connect(peer.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_realize(peer.window);
    DrawFrame(peer, scene::kMinimumWidth, scene::kMinimumHeight);  // shaped before it shows
    gtk_widget_show_all(peer.window);
    gtk_main();
    return 0;
}
