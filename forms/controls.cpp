/*
 * Implements the tree of visible controls: who lies in whom, where, and what has to be repainted.
 * A change of bounds goes through SetBounds, which marks the old and new areas on the form and
 * then asks the parent to align its children; aligning calls SetBounds on them in turn, and a flag
 * on the parent stops the circle. While a control is loading, bounds are only stored and marked
 * for repaint, and Loaded does the aligning. Painting and hit testing walk the same child list in
 * opposite orders, so the control drawn on top is the one the mouse finds.
 */
#include "forms/controls.h"

#include "forms/class_info.h"
#include "forms/form.h"

#include <algorithm>
#include <iterator>

// --- TControl ------------------------------------------------------------

TControl::TControl(TComponent* Owner) : TComponent(Owner) {}

TControl::~TControl()
{
    // Takes this control out of the parent's list, so that the list never holds a destroyed child.
    SetParent(nullptr);
}

const ClassInfo& TControl::Class() const
{
    return TControlClass();
}

namespace {

// How many levels of controls lie below `control`: 0 when it holds none.
// Worked out one row of the tree at a time, not by recursion.
int LevelsBelow(const TControl& control)
{
    int levels = 0;
    std::vector<const TControl*> row{&control};
    while (true) {
        std::vector<const TControl*> next;
        for (const TControl* c : row) {
            // Only a TWinControl holds children, so other controls end their branch. A panel
            // holding a panel that holds a label has 2 levels below it.
            if (const auto* container = dynamic_cast<const TWinControl*>(c)) {
                for (int i = 0; i < container->ControlCount(); ++i)
                    next.push_back(container->Controls(i));
            }
        }
        if (next.empty())
            return levels;
        ++levels;
        row.swap(next);
    }
}

String Named(const TControl& control)
{
    return control.Name().empty() ? "a nameless " + control.ClassName() : "'" + control.Name() + "'";
}

}  // namespace

void TControl::CheckNewParent(const TWinControl& parent) const
{
    // This control's depth below the root of the new parent's tree.
    int depth = 1;
    // Walking up serves two checks. Meeting this control on the way means the move would close a
    // circle, in which ParentForm would never end. Each ancestor that has a parent itself adds a
    // level: a parent panel lying directly on a form gives depth 2, and a control that holds one
    // row of children then reaches 3.
    for (const TControl* c = &parent; c; c = c->Parent()) {
        if (c == this) {
            throw EInvalidOperation("Cannot put " + Named(*this) + " into " +
                                    (c == &parent ? String("itself") : Named(parent) + ", which lies inside it"));
        }
        if (c->Parent())
            ++depth;
    }
    const int deepest = depth + LevelsBelow(*this);
    if (deepest > kMaxNesting) {
        throw EInvalidOperation("Cannot put " + Named(*this) + " into " + Named(parent) + ": it would nest " +
                                std::to_string(deepest) + " levels deep; controls nest at most " +
                                std::to_string(kMaxNesting) + " levels");
    }
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == parent_)
        return;
    // Done before anything is changed, so a refused move leaves the control where it was.
    if (parent)
        CheckNewParent(*parent);
    if (parent_) {
        // The old place has to be marked while parent_ still leads to the form.
        Invalidate();
        parent_->RemoveControl(this);
    }
    // Set before InsertControl, because aligning there may call SetBounds on this control, which
    // finds its form through parent_.
    parent_ = parent;
    if (parent_) {
        parent_->InsertControl(this);
        Invalidate();
    }
}

TForm* TControl::ParentForm()
{
    TControl* top = this;
    while (top->parent_)
        top = top->parent_;
    // Null when the topmost control is not a form; InvalidateLocal then has nothing to mark.
    return dynamic_cast<TForm*>(top);
}

void TControl::Constrain(int& width, int& height) const
{
    // A maximum of 0 or less means no limit. The minimum is applied last and wins: with a maximum
    // of 50 and a minimum of 80 the result is 80.
    if (constraints_.MaxWidth > 0)
        width = std::min(width, constraints_.MaxWidth);
    if (constraints_.MaxHeight > 0)
        height = std::min(height, constraints_.MaxHeight);
    width = std::max(width, constraints_.MinWidth);
    height = std::max(height, constraints_.MinHeight);
}

void TControl::StoreBounds(int left, int top, int width, int height)
{
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
}

TRect TControl::BoundsRect() const
{
    return {left_, top_, ClampToInt(static_cast<long long>(left_) + width_), ClampToInt(static_cast<long long>(top_) + height_)};
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    // While loading, the constraints may not all have been read yet, so the size is stored as
    // given.
    if (!Loading())
        Constrain(width, height);
    // Compared after constraining, so a request that the limits turn back into the present size
    // does nothing.
    if (left == left_ && top == top_ && width == width_ && height == height_)
        return;
    // Resized in place (an aligned control as its form is resized), a
    // control that keeps its pixels where it was needs only the strips it
    // gained or lost painted, not its old and new bounds whole.
    const bool inPlace = left == left_ && top == top_ && !Loading() && width >= 0 && height >= 0 && width_ >= 0 &&
                         height_ >= 0;
    const TResizePaint resize = inPlace ? PaintOnResize(width, height) : TResizePaint{};
    const int oldWidth = width_;
    const int oldHeight = height_;
    // Invalidate uses the stored bounds, so the old area must be marked before StoreBounds and the
    // new one after it.
    if (!resize.keepsOverlap)
        Invalidate();
    StoreBounds(left, top, width, height);
    if (resize.keepsOverlap)
        InvalidateResized(oldWidth, oldHeight, resize.edgeBand);
    else
        Invalidate();
    if (Loading())
        return;
    Resized();
    // Returns at once when the parent is itself in the middle of aligning.
    if (parent_ && align_ != TAlign::alNone)
        parent_->AlignControls();
}

void TControl::SetAlign(TAlign align)
{
    if (align == align_)
        return;
    align_ = align;
    // Runs for a change to alNone as well, so that the siblings can take the space given up.
    if (parent_ && !Loading())
        parent_->AlignControls();
}

void TControl::SetVisible(bool visible)
{
    if (visible == visible_)
        return;
    visible_ = visible;
    Invalidate();
    // AlignControls skips hidden controls, so hiding or showing an aligned one changes the space
    // left for its siblings.
    if (parent_ && align_ != TAlign::alNone && !Loading())
        parent_->AlignControls();
}

void TControl::SetColor(TColor color)
{
    color_ = color;
    Invalidate();
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y)
{
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

void TControl::Invalidate()
{
    InvalidateLocal({0, 0, width_, height_});
}

void TControl::InvalidateLocal(const TRect& area)
{
    TForm* form = ParentForm();
    if (!form || form == this)
        return;
    // Where the control lies on its form: its place plus its parents'.
    long long x = left_;
    // The form's own position is left out, as the area is relative to the form. A label at 10,5 in
    // a panel at 100,50 turns its local point 0,0 into 110,55.
    long long y = top_;
    for (TWinControl* p = Parent(); p && p != form; p = p->Parent()) {
        x += p->Left();
        y += p->Top();
    }
    form->InvalidateRect({ClampToInt(x + area.Left), ClampToInt(y + area.Top), ClampToInt(x + area.Right),
                          ClampToInt(y + area.Bottom)});
}

void TControl::InvalidateResized(int oldWidth, int oldHeight, int edgeBand)
{
    // Called after StoreBounds, so width_ and height_ are the new size. Growing from 100 to 120
    // wide at height 40 marks columns 100 to 120, and the strip of rows is empty.
    const int wide = std::max(oldWidth, width_);
    const int high = std::max(oldHeight, height_);
    // The columns and the rows one of the two sizes has and the other not.
    InvalidateLocal({std::min(oldWidth, width_), 0, wide, high});
    InvalidateLocal({0, std::min(oldHeight, height_), wide, high});
    if (edgeBand <= 0)
        return;
    // What was drawn along the old edge must go and the new edge must be drawn. With a band of 2,
    // going from 100 to 120 marks columns 98 to 100 and 118 to 120.
    if (oldWidth != width_) {
        for (int right : {oldWidth, width_})
            InvalidateLocal({std::max(0, right - edgeBand), 0, right, high});
    }
    if (oldHeight != height_) {
        for (int bottom : {oldHeight, height_})
            InvalidateLocal({0, std::max(0, bottom - edgeBand), wide, bottom});
    }
}

void TControl::ScaleBy(int m, int d)
{
    // Bypasses SetBounds, so scaling neither constrains, aligns nor repaints. Going from 96 to
    // 120, a Left of 10 becomes 12.5 and rounds to 13.
    StoreBounds(ScaleInt(left_, m, d), ScaleInt(top_, m, d), ScaleInt(width_, m, d), ScaleInt(height_, m, d));
}

// --- TWinControl ---------------------------------------------------------

TWinControl::TWinControl(TComponent* Owner) : TControl(Owner) {}

// Runs before ~TComponent, so children this control also owns are detached here and deleted later.
// Each SetParent(nullptr) shortens the list through RemoveControl, which ends the loop.
TWinControl::~TWinControl()
{
    // Children owned elsewhere outlive their parent: detach them.
    while (!controls_.empty())
        controls_.back()->SetParent(nullptr);
}

const ClassInfo& TWinControl::Class() const
{
    return TWinControlClass();
}

void TWinControl::InsertControl(TControl* control)
{
    // The end of the list is the top: later children are painted over earlier ones of the same
    // kind.
    controls_.push_back(control);
    if (control->Align() != TAlign::alNone && !Loading())
        AlignControls();
}

void TWinControl::RemoveControl(TControl* control)
{
    // Controls go in the reverse of their coming (their owner destroys the
    // last created first): look from the back.
    auto found = std::find(controls_.rbegin(), controls_.rend(), control);
    // A reverse iterator's base() lies one element further on, so next() is needed to erase the
    // control that was found.
    if (found != controls_.rend())
        controls_.erase(std::next(found).base());
    if (control->Align() != TAlign::alNone && !Loading())
        AlignControls();
}

void TWinControl::Loaded()
{
    TControl::Loaded();
    // Must follow the base call, which ends loading; before it AlignControls would return without
    // doing anything.
    AlignControls();
}

void TWinControl::Resized()
{
    AlignControls();
}

void TWinControl::AlignControls()
{
    // Aligning moves children, and a moved aligned child asks for alignment.
    if (Loading() || aligning_)
        return;
    aligning_ = true;
    // Resets the flag on every way out, an exception included; a flag left set would switch
    // aligning off for good.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{aligning_};
    // Sizes may reach the ends of int's range: sums are worked out wider
    // and held at the ends.
    auto sum = [](int a, long long b) { return ClampToInt(a + b); };
    TRect space{0, 0, ClientWidth(), ClientHeight()};
    // Each pass takes its share of what the earlier ones left, so top and bottom controls span the
    // full width. In a 200 by 100 area, an alTop of height 20 leaves rows 20 to 100; an alLeft of
    // width 50 gets those rows, and alClient gets the remaining 150 by 80. Within a pass, the list
    // order decides who lies further out.
    for (TAlign pass : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) {
        for (TControl* control : controls_) {
            if (control->Align() != pass || !control->Visible())
                continue;
            const int w = control->Width();
            const int h = control->Height();
            switch (pass) {
            case TAlign::alTop:
                control->SetBounds(space.Left, space.Top, space.Width(), h);
                // The height is read again because SetBounds may have constrained it.
                space.Top = sum(space.Top, control->Height());
                break;
            case TAlign::alBottom:
                control->SetBounds(space.Left, sum(space.Bottom, -static_cast<long long>(h)), space.Width(), h);
                space.Bottom = sum(space.Bottom, -static_cast<long long>(control->Height()));
                break;
            case TAlign::alLeft:
                control->SetBounds(space.Left, space.Top, w, space.Height());
                space.Left = sum(space.Left, control->Width());
                break;
            case TAlign::alRight:
                control->SetBounds(sum(space.Right, -static_cast<long long>(w)), space.Top, w, space.Height());
                space.Right = sum(space.Right, -static_cast<long long>(control->Width()));
                break;
            case TAlign::alClient:
                // The space is not reduced, so several alClient controls lie on top of one
                // another.
                control->SetBounds(space.Left, space.Top, space.Width(), space.Height());
                break;
            case TAlign::alNone:
                break;
            }
        }
    }
}

THitTest TWinControl::ControlAtPos(int x, int y)
{
    // Windowed children first: they lie above the plain ones.
    for (bool windowed : {true, false}) {
        // Backwards, so that of two overlapping children the one painted last is found.
        for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
            TControl* control = *it;
            // Hidden and disabled controls are passed over, and the search goes on to what lies
            // beneath them.
            if (control->IsWindowed() != windowed || !control->Visible() || !control->Enabled)
                continue;
            if (!control->BoundsRect().Contains(x, y))
                continue;
            const int localX = x - control->Left();
            const int localY = y - control->Top();
            // The windowed child answers for its whole area, itself included, so siblings beneath
            // it are not tried. Point 110,60 over a panel at 100,50 is passed on as 10,10.
            if (windowed)
                return static_cast<TWinControl*>(control)->ControlAtPos(localX, localY);
            return {control, localX, localY};
        }
    }
    return {this, x, y};
}

void TWinControl::PaintBackground(TCanvas& canvas)
{
    canvas.FillRect({0, 0, Width(), Height()}, Color());
}

void TWinControl::PaintAll(TCanvas& canvas)
{
    PaintBackground(canvas);
    Paint(canvas);
    // Plain children come first and windowed ones over them, the reverse of the order in
    // ControlAtPos; the two have to be changed together.
    for (bool windowed : {false, true}) {
        for (TControl* control : controls_) {
            if (control->IsWindowed() != windowed || !control->Visible())
                continue;
            TCanvas area = canvas.Sub(control->BoundsRect());
            if (windowed)
                static_cast<TWinControl*>(control)->PaintAll(area);
            else
                control->Paint(area);
        }
    }
}

void TWinControl::ScaleBy(int m, int d)
{
    TControl::ScaleBy(m, d);
    // Children are scaled whatever their alignment, and nothing is aligned here.
    for (TControl* control : controls_)
        control->ScaleBy(m, d);
}
