// A form: a top-level window whose controls are painted into one software
// framebuffer (the double buffer) and presented whole, and which routes the
// window's mouse messages to its controls.
#pragma once

#include "forms/class_info.h"
#include "forms/controls.h"
#include "platform/platform.h"

class TForm : public TWinControl, private platform::WindowClient {
public:
    // A form set up by code, without layout data.
    explicit TForm(TComponent* Owner);
    // A form of class `className`, read from the form resource that carries
    // the class name in capitals ("TForm1" -> "TFORM1"); the layout names
    // its event handlers, which are looked up in `handlers`.
    TForm(TComponent* Owner, const String& className, const HandlerTable& handlers);
    ~TForm() override;

    const ClassInfo& Class() const override;
    String ClassName() const override;

    // The window, created when first asked for.
    HWND Handle();
    bool HandleAllocated() const { return handle_ != nullptr; }

    TFormBorderStyle BorderStyle = TFormBorderStyle::bsSizeable;
    String Caption;
    TPosition Position = TPosition::poDesigned;
    // With TransparentColor, pixels of TransparentColorValue are see-through
    // and let clicks pass to whatever lies beneath.
    bool TransparentColor = false;
    TColor TransparentColorValue = clBlack;
    bool OldCreateOrder = false;
    // The screen resolution and form-font text height the layout was made
    // for; a screen with another resolution scales the form when it loads.
    int PixelsPerInch = 96;
    int TextHeight = 13;
    TFont Font;
    TWindowState WindowState = TWindowState::wsNormal;

    TNotifyEvent OnCreate;
    TNotifyEvent OnResize;

    // Bounds are screen coordinates; the form has no frame, so its client
    // size is its size.
    void SetBounds(int left, int top, int width, int height) override;
    void ScaleBy(int m, int d) override;
    void Loaded() override;

    void Show();
    void Hide();
    // Shown on the screen (by Show, until Hide).
    bool Showing() const { return showing_; }
    // Closing the application's main form ends the application.
    void Close();
    // Marks the whole form for painting at the next WM_PAINT.
    void Invalidate() override;
    // Marks an area of the form (client coordinates) for painting.
    void InvalidateRect(const TRect& area);
    // Paints now what is marked for painting; afterwards the window shows
    // exactly what the controls say.
    void Repaint();

    // Between BeginUpdate and the EndUpdate that matches it, bounds changes
    // and repaints take effect in the form at once (its bounds, alignment,
    // OnResize) but reach the window system once, at the end: one bounds
    // change and one present however many setters were called.
    void BeginUpdate();
    void EndUpdate();

    // The component the layout created as `name`; it must be a T.
    template <class T>
    T* Published(const char* name)
    {
        T* component = dynamic_cast<T*>(FindComponent(name));
        if (!component)
            throw EReadError("The layout of " + ClassName() + " has no component '" + name + "' of the class the form expects");
        return component;
    }

    // Runs OnCreate; called once construction has completed.
    void AfterConstruction();

    // The control holding the mouse since a press, if any. A control that
    // has been destroyed or taken off this form holds it no longer.
    TControl* MouseCapture() const;
    void CancelMouseCapture();

    // The frame last presented.
    const platform::Pixels& Framebuffer() const { return frame_; }
    // Paints every control into `frame` inside `area` (client coordinates,
    // within the frame), as a paint of the window does.
    void Compose(platform::Pixels& frame, const TRect& area);

private:
    bool windowEvent(const platform::Event& event, LRESULT& result) override;
    bool Dispatch(const platform::Event& event);
    void MouseButton(const platform::Event& event);
    void MouseMoved(const platform::Event& event);
    THitTest LocalTo(TControl* control, int x, int y);
    // MouseCapture(), letting go of the pointer when the control holding
    // the mouse has gone.
    TControl* CaptureTarget();
    void CreateWindowHandle();
    // Hands the bounds set since the last time to the window system, and
    // presents what changed, once.
    void FlushUpdate();
    // Runs `work`; what it throws is shown as the loop shows a handler's
    // failure. False when it threw.
    template <class Work>
    bool Guarded(Work work);
    // Takes `b` as the form's bounds: aligns the children, marks what a
    // larger size uncovers and runs OnResize when the size changed.
    void ApplyBounds(const platform::Bounds& b);
    // Throws when a frame of this size could not be had.
    void CheckFrameSize(int width, int height) const;
    // `asked`: the window system asked for the paint, and may have lost
    // pixels the frame had: everything painted is presented, changed or not.
    void PaintFrame(bool asked = false);
    // Gives back the frame's room to grow, kept for a resize by drag, once
    // the drag has ended.
    void FitFrame();
    // Asks the window system for a WM_PAINT, once until it comes.
    void SchedulePaint();
    void ScaleForScreen();

    String className_ = "TForm";
    HWND handle_ = nullptr;
    bool destroying_ = false;
    bool showing_ = false;
    platform::Pixels frame_;  // with room to grow into while a drag resizes
    // The size of the frame the window last had presented, inside which
    // frame_ holds what the window shows; 0 x 0 while frame_ may hold
    // pixels the window never got.
    int shownWidth_ = 0;
    int shownHeight_ = 0;
    std::vector<std::uint32_t> before_;  // an area's pixels before it is painted again
    bool dirty_ = true;       // a paint has been asked of the window system
    std::vector<TRect> invalid_;  // what the next paint must paint
    platform::CursorShape cursor_ = platform::CursorShape::Arrow;  // as last given to the window
    bool cursorSet_ = false;
    int updateDepth_ = 0;
    bool boundsPending_ = false;
    bool paintPending_ = false;
    // The size the window system has from us, so that a step that changed
    // it presents at once.
    int sentWidth_ = 0;
    int sentHeight_ = 0;

    // Weak: handlers may destroy the control that holds the mouse, or take
    // it off the form, in ways the form does not hear of.
    TComponentRef<TControl> capture_;
    bool holdsPointer_ = false;
    TMouseButton captureButton_ = TMouseButton::mbLeft;
};
