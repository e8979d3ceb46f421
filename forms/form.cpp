#include "forms/form.h"

#include "forms/application.h"
#include "forms/event_queue.h"
#include "forms/layout_reader.h"
#include "platform/resources.h"
#include "platform/text.h"

#include <algorithm>
#include <cctype>

namespace {

// The smallest rectangle that holds both.
TRect Join(const TRect& a, const TRect& b)
{
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
            std::max(a.Bottom, b.Bottom)};
}

long long AreaOf(const TRect& r)
{
    return r.Width() <= 0 || r.Height() <= 0 ? 0 : static_cast<long long>(r.Width()) * r.Height();
}

// How many pixels painting the join of two areas paints that neither needs.
long long JoiningWastes(const TRect& a, const TRect& b)
{
    const TRect overlap{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                        std::min(a.Bottom, b.Bottom)};
    return AreaOf(Join(a, b)) - AreaOf(a) - AreaOf(b) + AreaOf(overlap);
}

// The most pixels of an area painted again that are kept aside to find
// what changed: 256 KB.
constexpr int kComparedPixels = 1 << 16;

// The smallest rectangle of `area` that holds every pixel of `frame` that
// differs from `before` (the area's pixels row by row); empty when none does.
TRect ChangedPart(const platform::Pixels& frame, const TRect& area, const std::vector<std::uint32_t>& before)
{
    const int width = area.Width();
    TRect part{area.Right, area.Bottom, area.Left, area.Top};
    for (int y = area.Top; y < area.Bottom; ++y) {
        const std::uint32_t* now = frame.row(y) + area.Left;
        const std::uint32_t* was = before.data() + static_cast<std::size_t>(y - area.Top) * width;
        if (std::equal(now, now + width, was))
            continue;
        int first = 0;
        while (now[first] == was[first])
            ++first;
        int last = width - 1;
        while (now[last] == was[last])
            --last;
        part = {std::min(part.Left, area.Left + first), std::min(part.Top, y), std::max(part.Right, area.Left + last + 1),
                y + 1};
    }
    return part.Top < part.Bottom ? part : TRect{};
}

platform::CursorShape ShapeOf(TCursor cursor)
{
    switch (cursor) {
    case TCursor::crSizeNESW:
        return platform::CursorShape::SizeNESW;
    case TCursor::crSizeNWSE:
        return platform::CursorShape::SizeNWSE;
    case TCursor::crSizeNS:
        return platform::CursorShape::SizeNS;
    case TCursor::crSizeWE:
        return platform::CursorShape::SizeWE;
    case TCursor::crDefault:
    case TCursor::crArrow:
        break;
    }
    return platform::CursorShape::Arrow;
}

TShiftState ShiftFromHeld(unsigned held)
{
    unsigned bits = 0;
    if (held & platform::kShiftHeld)
        bits |= TShiftState::ssShift;
    if (held & platform::kControlHeld)
        bits |= TShiftState::ssCtrl;
    if (held & platform::kLeftHeld)
        bits |= TShiftState::ssLeft;
    if (held & platform::kRightHeld)
        bits |= TShiftState::ssRight;
    if (held & platform::kMiddleHeld)
        bits |= TShiftState::ssMiddle;
    return TShiftState(bits);
}

TMouseButton ButtonOf(platform::MouseButton button)
{
    switch (button) {
    case platform::MouseButton::Left:
        return TMouseButton::mbLeft;
    case platform::MouseButton::Right:
        return TMouseButton::mbRight;
    case platform::MouseButton::Middle:
        break;
    }
    return TMouseButton::mbMiddle;
}

// Floor division, so that centring on a screen smaller than the window
// rounds the same way on every compiler.
int HalfRoundedDown(int value)
{
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

// The most pixels a form's frame may have, at 4 bytes each 256 MB: more than
// any screen shows (an 8K screen has 33 million) and still to be had in a
// 32-bit process, whose address space a 32767 x 32767 frame (4 GB) exceeds.
constexpr long long kLargestFrame = 1LL << 26;

String ResourceNameOf(const String& className)
{
    String name = className;
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace

TForm::TForm(TComponent* Owner) : TWinControl(Owner) {}

TForm::TForm(TComponent* Owner, const String& className, const HandlerTable& handlers)
    : TWinControl(Owner), className_(className)
{
    const String resource = ResourceNameOf(className);
    std::string layout;
    if (!platform::resources().rcdataResource(resource, layout))
        throw EResNotFound("Resource " + resource + " not found");
    ReadFormLayout(layout, *this, handlers);
}

TForm::~TForm()
{
    destroying_ = true;
    if (handle_)
        platform::current().destroyWindow(handle_);
    handle_ = nullptr;
}

const ClassInfo& TForm::Class() const
{
    return TFormClass();
}

String TForm::ClassName() const
{
    return className_;
}

void TForm::AfterConstruction()
{
    if (OnCreate)
        OnCreate(this);
}

// --- loading and scaling -------------------------------------------------

void TForm::Loaded()
{
    TWinControl::Loaded();
    ScaleForScreen();
}

void TForm::ScaleForScreen()
{
    // The layout was made for PixelsPerInch; on another screen the form
    // font follows the screen, and when its text height no longer matches
    // the layout's, so does every control's geometry.
    const int screenPpi = platform::current().pixelsPerInch();
    if (screenPpi == PixelsPerInch || PixelsPerInch <= 0)
        return;
    Font.Height = ScaleInt(Font.Height, screenPpi, PixelsPerInch);
    PixelsPerInch = screenPpi;
    int newTextHeight = 0;
    try {
        newTextHeight = platform::textRenderer().textMetrics(Font.Request()).height;
    } catch (const std::exception& e) {
        throw Exception("Cannot measure the form font of " + Name() + ": " + e.what());
    }
    if (newTextHeight != TextHeight && TextHeight > 0) {
        ScaleBy(newTextHeight, TextHeight);
        TextHeight = newTextHeight;
    }
}

void TForm::ScaleBy(int m, int d)
{
    // The form keeps its place; only its client size and its contents scale.
    StoreBounds(Left(), Top(), ScaleInt(ClientWidth(), m, d), ScaleInt(ClientHeight(), m, d));
    for (int i = 0; i < ControlCount(); ++i)
        Controls(i)->ScaleBy(m, d);
    AlignControls();
}

// --- the window ----------------------------------------------------------

HWND TForm::Handle()
{
    if (!handle_)
        CreateWindowHandle();
    return handle_;
}

void TForm::CreateWindowHandle()
{
    platform::Platform& system = platform::current();
    int left = Left();
    int top = Top();
    if (Position == TPosition::poScreenCenter) {
        // Centred for the size the form has now; the minimum size is applied
        // in the same step, growing it to the right and downwards.
        const platform::Bounds screen = system.primaryScreen();
        left = screen.left + std::max(0, HalfRoundedDown(screen.width - Width()));
        top = screen.top + std::max(0, HalfRoundedDown(screen.height - Height()));
    }
    int width = Width();
    int height = Height();
    Constrain(width, height);
    CheckFrameSize(width, height);
    StoreBounds(left, top, width, height);
    AlignControls();

    const std::uint32_t key = TransparentColor ? ColorToPixel(TransparentColorValue) : platform::kNoColorKey;
    const HWND owner = Application ? Application->Handle() : nullptr;
    forms::Queue();  // listening before the window can report anything
    handle_ = system.createWindow({left, top, width, height}, owner, key, this);
    sentWidth_ = width;
    sentHeight_ = height;
    system.setMinimumSize(handle_, {Constraints().MinWidth, Constraints().MinHeight});
    // The window's first sizing.
    if (OnResize)
        OnResize(this);
    dirty_ = false;
    Invalidate();
}

void TForm::Show()
{
    const platform::ShowMode mode =
        WindowState == TWindowState::wsMaximized ? platform::ShowMode::Maximized
        : WindowState == TWindowState::wsMinimized ? platform::ShowMode::MinimizedNoActivate
                                                    : platform::ShowMode::Normal;
    platform::current().showWindow(Handle(), mode);
    showing_ = true;
}

void TForm::Hide()
{
    if (handle_)
        platform::current().showWindow(handle_, platform::ShowMode::Hide);
    showing_ = false;
}

void TForm::Close()
{
    if (Application && Application->MainForm() == this)
        Application->Terminate();
    else
        Hide();
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    if (Loading() || !handle_) {
        TWinControl::SetBounds(left, top, width, height);
        return;
    }
    Constrain(width, height);
    // The form owns its bounds: it lays itself out for them now, and the
    // window system hears of them once, when the update ends.
    ApplyBounds({left, top, width, height});
    boundsPending_ = true;
    if (updateDepth_ == 0)
        FlushUpdate();
}

void TForm::ApplyBounds(const platform::Bounds& b)
{
    if (b.left == Left() && b.top == Top() && b.width == Width() && b.height == Height())
        return;
    const int oldWidth = Width();
    const int oldHeight = Height();
    StoreBounds(b.left, b.top, b.width, b.height);
    if (b.width == oldWidth && b.height == oldHeight)
        return;
    // What a larger size uncovers; the aligned children mark their own
    // old and new places as they move.
    if (b.width > oldWidth)
        InvalidateRect({oldWidth, 0, b.width, b.height});
    if (b.height > oldHeight)
        InvalidateRect({0, oldHeight, b.width, b.height});
    // A smaller frame is presented too, though nothing in it may change.
    SchedulePaint();
    AlignControls();
    if (OnResize)
        OnResize(this);
}

void TForm::BeginUpdate()
{
    ++updateDepth_;
}

void TForm::EndUpdate()
{
    if (updateDepth_ == 0 || --updateDepth_ > 0)
        return;
    FlushUpdate();
}

void TForm::FlushUpdate()
{
    if (!handle_)
        return;
    const bool resized = boundsPending_ && (Width() != sentWidth_ || Height() != sentHeight_);
    if (boundsPending_) {
        boundsPending_ = false;
        sentWidth_ = Width();
        sentHeight_ = Height();
        // Win32 answers with WM_MOVE/WM_SIZE from inside the call: the form
        // takes them as the bounds it has, and paints the new size there.
        platform::current().setWindowBounds(handle_, {Left(), Top(), Width(), Height()});
    }
    // One present a step: the new size goes with its pixels. Painted for
    // the window system, as a paint it asked for: what fails is reported
    // the same way.
    const bool paint = (paintPending_ || resized) && dirty_;
    paintPending_ = false;
    if (paint)
        Guarded([this] { PaintFrame(); });
}

template <class Work>
bool TForm::Guarded(Work work)
{
    try {
        work();
        return true;
    } catch (const Exception& exception) {
        if (Application)
            Application->HandleException(exception);
    } catch (...) {
        if (Application)
            Application->HandleUnknownException();
    }
    return false;
}

// --- painting ------------------------------------------------------------

void TForm::Invalidate()
{
    InvalidateRect({0, 0, ClientWidth(), ClientHeight()});
}

void TForm::InvalidateRect(const TRect& area)
{
    if (area.Width() <= 0 || area.Height() <= 0)
        return;
    // Two areas become one where that paints nothing more than the two
    // would (one inside the other, side by side, overlapping in line), so
    // that the strips a resize marks along different edges stay apart.
    TRect merged = area;
    for (auto it = invalid_.begin(); it != invalid_.end();) {
        if (JoiningWastes(*it, merged) <= 0) {
            merged = Join(*it, merged);
            invalid_.erase(it);
            it = invalid_.begin();
        } else {
            ++it;
        }
    }
    invalid_.push_back(merged);
    // Past a handful, the two whose join wastes least become one.
    constexpr std::size_t kMostAreas = 8;
    while (invalid_.size() > kMostAreas) {
        std::size_t best1 = 0;
        std::size_t best2 = 1;
        long long least = JoiningWastes(invalid_[0], invalid_[1]);
        for (std::size_t i = 0; i < invalid_.size(); ++i) {
            for (std::size_t j = i + 1; j < invalid_.size(); ++j) {
                const long long waste = JoiningWastes(invalid_[i], invalid_[j]);
                if (waste < least) {
                    least = waste;
                    best1 = i;
                    best2 = j;
                }
            }
        }
        invalid_[best1] = Join(invalid_[best1], invalid_[best2]);
        invalid_.erase(invalid_.begin() + static_cast<std::ptrdiff_t>(best2));
    }
    SchedulePaint();
}

void TForm::SchedulePaint()
{
    if (dirty_)
        return;
    dirty_ = true;
    if (handle_)
        forms::Queue().invalidate(handle_);
}

void TForm::Repaint()
{
    if (!handle_)
        return;
    if (updateDepth_ > 0) {
        paintPending_ = true;  // painted once, when the update ends
        return;
    }
    PaintFrame();
}

void TForm::CheckFrameSize(int width, int height) const
{
    const long long pixels = static_cast<long long>(std::max(0, width)) * std::max(0, height);
    if (pixels > kLargestFrame) {
        throw Exception((Name().empty() ? ClassName() : Name()) + " is too large to be drawn: " + std::to_string(width) +
                        " x " + std::to_string(height) + " pixels, of at most " + std::to_string(kLargestFrame));
    }
}

void TForm::PaintFrame(bool asked)
{
    // Clean before painting: a paint that fails is reported once, not
    // again at every WM_PAINT; the next change paints anew.
    dirty_ = false;
    const int width = std::max(0, ClientWidth());
    const int height = std::max(0, ClientHeight());
    if (frame_.width != width || frame_.height != height) {
        try {
            CheckFrameSize(width, height);
        } catch (...) {
            // Nothing of this size was painted: once the form can be painted
            // again, all of it must be.
            invalid_.assign(1, TRect{0, 0, width, height});
            throw;
        }
        // The frame keeps its pixels where they are and room to grow, so a
        // resize paints and presents only what it changed.
        platform::EnsureCapacity(frame_, width, height);
    }
    std::vector<TRect> areas;
    areas.swap(invalid_);
    // Inside the frame the window shows, an area painted again is presented
    // only where its pixels changed; beyond it, the window has none yet.
    const int shownWidth = asked ? 0 : shownWidth_;
    const int shownHeight = asked ? 0 : shownHeight_;
    shownWidth_ = 0;
    shownHeight_ = 0;
    std::vector<platform::Rect> changed;
    for (const TRect& area : areas) {
        const TRect inside{std::max(0, area.Left), std::max(0, area.Top), std::min(width, area.Right),
                           std::min(height, area.Bottom)};
        if (inside.Width() <= 0 || inside.Height() <= 0)
            continue;
        const bool shown = inside.Right <= shownWidth && inside.Bottom <= shownHeight;
        if (!shown) {
            Compose(frame_, inside);
            changed.push_back({inside.Left, inside.Top, inside.Width(), inside.Height()});
            continue;
        }
        // Painted in bands of a bounded size, so that the copy of what was
        // there stays small however large the area.
        const int bandRows = std::max(1, kComparedPixels / inside.Width());
        TRect part;
        for (int top = inside.Top; top < inside.Bottom; top += bandRows) {
            const TRect band{inside.Left, top, inside.Right, std::min(inside.Bottom, top + bandRows)};
            before_.resize(static_cast<std::size_t>(band.Width()) * band.Height());
            for (int y = band.Top; y < band.Bottom; ++y)
                std::copy(frame_.row(y) + band.Left, frame_.row(y) + band.Right,
                          before_.data() + static_cast<std::size_t>(y - band.Top) * band.Width());
            Compose(frame_, band);
            const TRect bandPart = ChangedPart(frame_, band, before_);
            if (bandPart.Width() > 0)
                part = part.Width() > 0 ? Join(part, bandPart) : bandPart;
        }
        if (part.Width() > 0)
            changed.push_back({part.Left, part.Top, part.Width(), part.Height()});
    }
    platform::current().present(handle_, frame_, changed);
    shownWidth_ = width;
    shownHeight_ = height;
    forms::Queue().validate(handle_);
}

void TForm::FitFrame()
{
    // What a drag's steps kept aside to find their changes goes too.
    std::vector<std::uint32_t>().swap(before_);
    const std::size_t pixels = static_cast<std::size_t>(frame_.width) * static_cast<std::size_t>(frame_.height);
    if (frame_.stride == frame_.width && frame_.data.size() == pixels && frame_.data.capacity() == pixels)
        return;
    platform::Pixels fitted(frame_.width, frame_.height);
    for (int y = 0; y < frame_.height; ++y)
        std::copy(frame_.row(y), frame_.row(y) + frame_.width, fitted.row(y));
    frame_ = std::move(fitted);
}

void TForm::Compose(platform::Pixels& frame, const TRect& area)
{
    TCanvas canvas = TCanvas(frame).Within(area);
    PaintAll(canvas);
}

// --- events --------------------------------------------------------------

bool TForm::windowEvent(const platform::Event& event, LRESULT& result)
{
    if (destroying_ || event.window != handle_)
        return false;
    result = 0;
    // Nothing thrown by a handler may cross the window system's frames.
    bool handled = false;
    if (Guarded([&] { handled = Dispatch(event); }))
        return handled;
    // A paint that failed must still be finished by the window system, or
    // it would ask for the same paint again and again.
    return event.kind != platform::EventKind::Paint;
}

bool TForm::Dispatch(const platform::Event& event)
{
    using platform::EventKind;
    switch (event.kind) {
    case EventKind::PointerMoved:
        MouseMoved(event);
        return true;
    case EventKind::PointerPressed:
    case EventKind::PointerReleased:
        MouseButton(event);
        return true;
    case EventKind::BoundsChanged: {
        // The window system put the window elsewhere, or echoed the bounds
        // the form gave it (Win32, from inside SetWindowPos). A window
        // manager that gives less than the minimum (a tiling one) is not
        // fought: the form lays out at its minimum and shows part of it.
        platform::Bounds bounds = event.bounds;
        Constrain(bounds.width, bounds.height);
        sentWidth_ = bounds.width;
        sentHeight_ = bounds.height;
        ApplyBounds(bounds);
        // Painted while the window system hears of the new size, so that
        // it can show the new size and the new pixels together.
        if (dirty_ && updateDepth_ == 0)
            PaintFrame();
        return true;
    }
    case EventKind::Paint:
        // The window system shows the presented frame afterwards.
        if (dirty_)
            PaintFrame(true);
        return false;
    case EventKind::CloseAsked:
        Close();
        return true;
    case EventKind::CaptureLost:
        // Another window took the pointer (a message box, the move loop).
        if (event.other != handle_) {
            capture_ = {};
            holdsPointer_ = false;
            // A drag that resized the form is over.
            FitFrame();
        }
        return true;
    case EventKind::CancelMode:
        CancelMouseCapture();
        return false;
    default:
        return false;
    }
}

THitTest TForm::LocalTo(TControl* control, int x, int y)
{
    // Summed wide: controls may lie anywhere in int's range.
    long long localX = x;
    long long localY = y;
    for (TControl* c = control; c && c != this; c = c->Parent()) {
        localX -= c->Left();
        localY -= c->Top();
    }
    return {control, ClampToInt(localX), ClampToInt(localY)};
}

TControl* TForm::MouseCapture() const
{
    TControl* control = capture_.Get();
    for (const TControl* c = control; c; c = c->Parent()) {
        if (c == this)
            return control;
    }
    return nullptr;
}

TControl* TForm::CaptureTarget()
{
    TControl* control = MouseCapture();
    if (!control)
        CancelMouseCapture();
    return control;
}

void TForm::MouseMoved(const platform::Event& event)
{
    const int x = event.position.x;
    const int y = event.position.y;
    TControl* captured = CaptureTarget();
    const THitTest hit = captured ? LocalTo(captured, x, y) : ControlAtPos(x, y);
    // The window keeps the shape it was given; asking again on every move
    // would cost a call into the window system each time.
    const platform::CursorShape shape = ShapeOf(hit.control->Cursor);
    if (!cursorSet_ || shape != cursor_) {
        platform::current().setCursorShape(handle_, shape);
        cursor_ = shape;
        cursorSet_ = true;
    }
    hit.control->MouseMove(ShiftFromHeld(event.held), hit.x, hit.y);
}

void TForm::MouseButton(const platform::Event& event)
{
    const bool down = event.kind == platform::EventKind::PointerPressed;
    const TMouseButton button = ButtonOf(event.button);
    const int x = event.position.x;
    const int y = event.position.y;
    const TShiftState shift = ShiftFromHeld(event.held);
    TControl* captured = CaptureTarget();
    if (down) {
        const THitTest hit = captured ? LocalTo(captured, x, y) : ControlAtPos(x, y);
        if (!captured) {
            // The pressed control holds the mouse until this button comes
            // up, whichever button it is, so its release always reaches it.
            capture_ = hit.control;
            holdsPointer_ = true;
            captureButton_ = button;
            platform::current().capturePointer(handle_);
        }
        hit.control->MouseDown(button, shift, hit.x, hit.y);
        return;
    }

    if (!captured) {
        const THitTest hit = ControlAtPos(x, y);
        hit.control->MouseUp(button, shift, hit.x, hit.y);
        return;
    }
    const THitTest hit = LocalTo(captured, x, y);
    const bool endsCapture = button == captureButton_;
    if (endsCapture)
        CancelMouseCapture();
    // A click is a left press and release over the same control; it comes
    // before the release handler, and may destroy the control.
    const TComponentRef<TControl> target = captured;
    const TComponentRef<TForm> self = this;
    const bool inside = hit.x >= 0 && hit.y >= 0 && hit.x < captured->Width() && hit.y < captured->Height();
    if (endsCapture && button == TMouseButton::mbLeft && inside)
        captured->Click();
    if (TControl* control = target.Get())
        control->MouseUp(button, shift, hit.x, hit.y);
    // A drag that resized the form is over.
    if (endsCapture && self.Get())
        FitFrame();
}

void TForm::CancelMouseCapture()
{
    capture_ = {};
    if (!holdsPointer_)
        return;
    holdsPointer_ = false;
    platform::current().releasePointer();
}
