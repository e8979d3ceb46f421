// Controls: components with a place in a parent, painted into the form's
// framebuffer and given the mouse. TWinControl is a control that holds
// other controls and lays out the aligned ones.
#pragma once

#include "forms/component.h"
#include "forms/graphics.h"

#include <vector>

class TWinControl;
class TForm;

// How many levels deep controls may lie below their form. Every walk over
// the tree of controls (alignment, painting, hit-testing, scaling) recurses
// once per level; the deepest, alignment while the form is resized, takes
// about 200 bytes of stack a level in a release build and 800 under the
// address sanitizer (x86-64), so 4,096 levels stay under 1 MB of the 2 MB
// that a Windows program's main thread has, and under 4 MB of the 8 MB of
// a sanitizer build's. A real layout nests a handful of levels; a thousand
// must still work.
constexpr int kMaxNesting = 4096;

// What a change of a control's size, its top-left staying, does to the
// pixels it paints itself (its children answer for their own).
struct TResizePaint {
    // Where the old and the new bounds overlap, its pixels stay as they
    // were, but for the bands below: only what it newly covers or uncovers
    // needs painting. False: it cannot tell, and is painted whole.
    bool keepsOverlap = false;
    // Pixels this deep inside the right and bottom edges, old and new,
    // change with the size (a panel's bevels).
    int edgeBand = 0;
};

struct TSizeConstraints {
    int MinWidth = 0;
    int MinHeight = 0;
    int MaxWidth = 0;   // 0: no maximum
    int MaxHeight = 0;
};

class TControl : public TComponent {
public:
    explicit TControl(TComponent* Owner);
    ~TControl() override;
    const ClassInfo& Class() const override;

    TWinControl* Parent() const { return parent_; }
    // Throws EInvalidOperation, leaving the control where it was, when
    // `parent` lies inside it or the control would nest too deep.
    void SetParent(TWinControl* parent);
    // The form this control is drawn on; null when it has none.
    TForm* ParentForm();

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int value) { SetBounds(value, top_, width_, height_); }
    void SetTop(int value) { SetBounds(left_, value, width_, height_); }
    void SetWidth(int value) { SetBounds(left_, top_, value, height_); }
    void SetHeight(int value) { SetBounds(left_, top_, width_, value); }
    // Every bounds setter ends here; it applies the size constraints.
    virtual void SetBounds(int left, int top, int width, int height);
    // Edges past the end of int's range are held at its end.
    TRect BoundsRect() const;

    virtual int ClientWidth() const { return width_; }
    virtual int ClientHeight() const { return height_; }
    void SetClientWidth(int value) { SetWidth(value); }
    void SetClientHeight(int value) { SetHeight(value); }

    TSizeConstraints& Constraints() { return constraints_; }
    const TSizeConstraints& Constraints() const { return constraints_; }

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);

    TCursor Cursor = TCursor::crDefault;
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Enabled = true;
    TColor Color() const { return color_; }
    void SetColor(TColor color);

    TNotifyEvent OnClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;

    // Entry points of the form's mouse routing; (x, y) are local.
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void Click();

    // Paints the control; the canvas's origin is the control's top-left and
    // it clips to the control's bounds.
    virtual void Paint(TCanvas& canvas) {}
    // Asks for the control's form to be repainted.
    virtual void Invalidate();

    virtual bool IsWindowed() const { return false; }
    // Multiplies position and size by m / d, for another screen resolution.
    virtual void ScaleBy(int m, int d);

protected:
    // Called after the bounds have changed.
    virtual void Resized() {}
    // What resizing to newWidth x newHeight in place does to the control's
    // own pixels. Only a class that knows its own painting answers; a class
    // derived from it may paint otherwise, and so is painted whole.
    virtual TResizePaint PaintOnResize(int newWidth, int newHeight) const { return {}; }
    // Throws when this control may not go into `parent`.
    void CheckNewParent(const TWinControl& parent) const;
    // Constraints applied to a requested size.
    void Constrain(int& width, int& height) const;
    // Stores new bounds without constraints or notification.
    void StoreBounds(int left, int top, int width, int height);

private:
    // Asks for `area` (the control's coordinates) of the form to be painted.
    void InvalidateLocal(const TRect& area);
    // Asks for what a resize in place from oldWidth x oldHeight changed:
    // the strips newly covered or uncovered, and the edge bands.
    void InvalidateResized(int oldWidth, int oldHeight, int edgeBand);

    TWinControl* parent_ = nullptr;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    TAlign align_ = TAlign::alNone;
    TSizeConstraints constraints_;
    bool visible_ = true;
    TColor color_ = clBtnFace;
};

// Where a point lands: the control, and the point in its own coordinates.
struct THitTest {
    TControl* control = nullptr;
    int x = 0;
    int y = 0;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* Owner);
    ~TWinControl() override;
    const ClassInfo& Class() const override;

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(static_cast<std::size_t>(index)); }

    bool DoubleBuffered = false;

    bool IsWindowed() const override { return true; }
    void Loaded() override;

    // Lays out the aligned children: top, bottom, left, right, then client,
    // each taking its strip from the space the earlier ones left.
    void AlignControls();

    // The topmost visible control at (x, y), in this control's coordinates:
    // windowed children lie above the others, later ones above earlier ones.
    // Returns this control itself when no child is there.
    THitTest ControlAtPos(int x, int y);

    // Paints the background, then the plain children, then the windowed ones.
    void PaintAll(TCanvas& canvas);

    void ScaleBy(int m, int d) override;

protected:
    void Resized() override;
    // Draws the control's own background.
    virtual void PaintBackground(TCanvas& canvas);

private:
    friend class TControl;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    std::vector<TControl*> controls_;  // creation order
    bool aligning_ = false;
};
