/*
 * Checks where aligned controls end up and how size limits change a requested size. Child builds a
 * parented control with a given alignment, and BoxOf reads its position and size back as a Box,
 * whose equality and stream operators let EXPECT_EQ compare four numbers at once and print them on
 * failure. No layout call and no pumping stands between a change and the check that follows it, so
 * the setters themselves must have finished the layout when they return. The constraint tests make
 * the same demand of the bounds setters, with and without a native window.
 */
#include "support/offscreen_app.h"

#include <limits>

namespace {

struct Box {
    int left, top, width, height;
    friend bool operator==(const Box& a, const Box& b)
    {
        return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
    }
    friend std::ostream& operator<<(std::ostream& out, const Box& b)
    {
        return out << '(' << b.left << ", " << b.top << ", " << b.width << " x " << b.height << ')';
    }
};

// Left and top count from the parent's corner, not the form's: the corner picture inside the
// bottom strip is expected at (0, 0) although the strip lies far down the form.
Box BoxOf(const TControl* c)
{
    return {c->Left(), c->Top(), c->Width(), c->Height()};
}

// Makes a T owned by the form the parent belongs to, or by the parent itself if it has no form.
// The size goes in before the alignment, because alignment keeps one dimension of it: the height
// for a top or bottom control, the width for a left or right one.
template <class T>
T* Child(TWinControl* parent, TAlign align, int w, int h)
{
    // The cast gives both branches of the conditional one type, TComponent*, which the compiler
    // could not find by itself for a form and a TWinControl.
    auto* control = new T(parent->ParentForm() ? static_cast<TComponent*>(parent->ParentForm()) : parent);
    control->SetBounds(0, 0, w, h);
    control->SetParent(parent);
    control->SetAlign(align);
    return control;
}

class Alignment : public OffscreenAppTest {};

// The window's border layout: a bottom strip, then left and right columns
// above it; inside the columns an end cap on top and an edge filling the
// rest; inside the strip two corners and the edge between them.
TEST_F(Alignment, lays_out_top_bottom_left_right_client_in_that_order)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 592, 486);
    // Created in an order unlike the expected one: right before bottom, and the client picture
    // before the cap above it. The result must follow from the alignments, not from the order of
    // creation.
    auto* right = Child<TPanel>(&form, TAlign::alRight, 5, 10);
    auto* bottom = Child<TPanel>(&form, TAlign::alBottom, 10, 5);
    auto* left = Child<TPanel>(&form, TAlign::alLeft, 5, 10);
    auto* leftEdge = Child<TImage>(left, TAlign::alClient, 1, 1);
    auto* leftCap = Child<TImage>(left, TAlign::alTop, 5, 22);
    auto* corner = Child<TImage>(bottom, TAlign::alLeft, 5, 5);
    auto* otherCorner = Child<TImage>(bottom, TAlign::alRight, 5, 5);
    auto* edge = Child<TImage>(bottom, TAlign::alClient, 1, 1);
    auto* fixed = Child<TImage>(&form, TAlign::alNone, 30, 40);
    fixed->SetBounds(100, 120, 30, 40);

    // The first size is the one the form has already, so it checks the layout built up by
    // creation; the other two check a new layout after resizing. At 592 x 486 the left edge is 486
    // - 5 - 22 = 459 high and the strip's edge 582 wide.
    const std::vector<std::pair<int, int>> sizes = {{592, 486}, {600, 520}, {1000, 777}};
    for (const auto& [w, h] : sizes) {
        form.SetBounds(0, 0, w, h);
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        // The strip takes the full width since it is placed before the columns, which then end 5
        // pixels above the form's bottom.
        EXPECT_EQ(BoxOf(bottom), (Box{0, h - 5, w, 5}));
        EXPECT_EQ(BoxOf(left), (Box{0, 0, 5, h - 5}));
        EXPECT_EQ(BoxOf(right), (Box{w - 5, 0, 5, h - 5}));
        EXPECT_EQ(BoxOf(leftCap), (Box{0, 0, 5, 22}));
        EXPECT_EQ(BoxOf(leftEdge), (Box{0, 22, 5, h - 5 - 22}));
        EXPECT_EQ(BoxOf(corner), (Box{0, 0, 5, 5}));
        EXPECT_EQ(BoxOf(otherCorner), (Box{w - 5, 0, 5, 5}));
        EXPECT_EQ(BoxOf(edge), (Box{5, 0, w - 10, 5}));
        // Unaligned controls keep their place.
        EXPECT_EQ(BoxOf(fixed), (Box{100, 120, 30, 40}));
    }
}

TEST_F(Alignment, an_invisible_control_takes_no_space)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* top = Child<TPanel>(&form, TAlign::alTop, 10, 20);
    auto* client = Child<TPanel>(&form, TAlign::alClient, 1, 1);
    EXPECT_EQ(BoxOf(client), (Box{0, 20, 300, 180}));
    // Hiding must trigger a new layout by itself: the client gets the 20 rows back and grows from
    // 180 to 200.
    top->SetVisible(false);
    EXPECT_EQ(BoxOf(client), (Box{0, 0, 300, 200}));
}

// Aligned controls taller than the coordinates can hold take the space up
// to their end and no further; what is left over is empty.
TEST_F(Alignment, controls_beyond_the_end_of_the_coordinates_stack_up_to_it)
{
    constexpr int kIntMax = std::numeric_limits<int>::max();
    constexpr int kIntMin = std::numeric_limits<int>::min();
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    // The second top starts where the first ends, at kIntMax, and keeps its full height although
    // its own end has no int value. The second bottom would start at 200 - 2 * kIntMax, which is
    // below the range, so it stops at kIntMin.
    auto* top = Child<TPanel>(&form, TAlign::alTop, 10, kIntMax);
    auto* nextTop = Child<TPanel>(&form, TAlign::alTop, 10, kIntMax);
    auto* bottom = Child<TPanel>(&form, TAlign::alBottom, 10, kIntMax);
    auto* nextBottom = Child<TPanel>(&form, TAlign::alBottom, 10, kIntMax);
    auto* left = Child<TPanel>(&form, TAlign::alLeft, kIntMax, 10);
    auto* right = Child<TPanel>(&form, TAlign::alRight, kIntMax, 10);
    auto* client = Child<TPanel>(&form, TAlign::alClient, 1, 1);
    EXPECT_EQ(BoxOf(top), (Box{0, 0, 300, kIntMax}));
    EXPECT_EQ(BoxOf(nextTop), (Box{0, kIntMax, 300, kIntMax}));
    EXPECT_EQ(BoxOf(bottom), (Box{0, 200 - kIntMax, 300, kIntMax}));
    EXPECT_EQ(BoxOf(nextBottom), (Box{0, kIntMin, 300, kIntMax}));
    // Nothing is left between the tops and the bottoms, nor between the
    // columns.
    EXPECT_EQ(BoxOf(left), (Box{0, kIntMax, kIntMax, 0}));
    EXPECT_EQ(BoxOf(right), (Box{300 - kIntMax, kIntMax, kIntMax, 0}));
    EXPECT_EQ(BoxOf(client), (Box{kIntMax, kIntMax, 0, 0}));
}

class Constraints : public OffscreenAppTest {};

// Every bounds setter applies the minimum and maximum size, whether the
// form has a window or not.
TEST_F(Constraints, every_bounds_setter_applies_them)
{
    for (bool withWindow : {false, true}) {
        SCOPED_TRACE(withWindow ? "with a window" : "without a window");
        TForm form(nullptr);
        // The limits are set before the first SetBounds; 700 x 600 lies within them, so the calls
        // below start from a permitted size.
        form.Constraints().MinWidth = 600;
        form.Constraints().MinHeight = 520;
        form.Constraints().MaxWidth = 1500;
        form.SetBounds(10, 20, 700, 600);
        if (withWindow)
            form.Show();

        // Just under the minimum, then a negative height, then a client width over the maximum:
        // 599 becomes 600, -40 becomes 520 and 2000 becomes 1500.
        form.SetWidth(599);
        EXPECT_EQ(form.Width(), 600);
        form.SetHeight(-40);
        EXPECT_EQ(form.Height(), 520);
        form.SetClientWidth(2000);
        EXPECT_EQ(form.Width(), 1500);
        form.SetBounds(5, 6, 1, 1);
        EXPECT_EQ(BoxOf(&form), (Box{5, 6, 600, 520}));
        // Limits concern the size alone, so a negative position is taken as it is.
        form.SetLeft(-30);
        EXPECT_EQ(BoxOf(&form), (Box{-30, 6, 600, 520}));
        if (withWindow) {
            // The native window must have received the corrected size too, not just the form's own
            // fields.
            const platform::Bounds b = screen.windowBounds(form.Handle());
            EXPECT_EQ((Box{b.left, b.top, b.width, b.height}), (Box{-30, 6, 600, 520}));
        }
    }
}

TEST_F(Constraints, apply_to_plain_controls_too)
{
    TForm form(nullptr);
    auto* image = new TImage(&form);
    image->Constraints().MinWidth = 50;
    // Limits left unset change nothing: 10 x 10 becomes 50 x 10, widened by MinWidth alone.
    image->SetBounds(0, 0, 10, 10);
    EXPECT_EQ(image->Width(), 50);
    EXPECT_EQ(image->Height(), 10);
}

}  // namespace
