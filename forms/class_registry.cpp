// Every class the layout data can name, with its properties, in one place.
#include "forms/application.h"
#include "forms/class_info.h"
#include "forms/form.h"
#include "forms/standard_controls.h"

#include <limits>
#include <utility>

// --- ClassInfo and HandlerTable --------------------------------------------

const PropertySetter* ClassInfo::FindProperty(const std::string& name) const
{
    // The class itself is searched first, then each base, so the nearest class with the name wins.
    // "Left" on a TLabel is not among its own properties and is found one step up, in TControl.
    // The result points into that class's map and is not a copy.
    for (const ClassInfo* info = this; info; info = info->Base) {
        auto it = info->properties_.find(name);
        if (it != info->properties_.end())
            return &it->second;
    }
    return nullptr;
}

HandlerTable& HandlerTable::Put(const char* name, AnyBinder binder)
{
    // A second Put under the same name replaces the first binder without an error.
    handlers_[name] = std::move(binder);
    return *this;
}

const HandlerTable::AnyBinder* HandlerTable::Find(const std::string& name) const
{
    auto it = handlers_.find(name);
    // An unknown name gives null, which BindHandler reports. The pointer leads into the table and
    // must not outlive it.
    return it == handlers_.end() ? nullptr : &it->second;
}

// --- reading values ------------------------------------------------------

namespace {

// The longest side a window system shows: X11 and Win32 coordinates are
// 16-bit signed numbers.
constexpr int kLargestSide = 32767;

// Numbers for AsInt, AsSize and AsColor pass through here. Both ends of the range are allowed, and
// the result lies within them, so a caller may narrow it as long as the limits fit its type. The
// range text is only for the message and has to be kept in step with the limits by hand.
long long AsNumberIn(const PropertyValue& v, long long least, long long most, const std::string& range)
{
    // The code after a LayoutError call, here and below, relies on the call not returning;
    // otherwise a value of the wrong kind would go on to be used.
    if (v.kind != PropertyValue::Kind::Integer)
        LayoutError(v.line, v.property + " needs a number, not '" + v.text + "'");
    if (v.integer < least || v.integer > most)
        LayoutError(v.line, v.property + " = " + v.text + " is out of range (" + range + ")");
    return v.integer;
}

int AsInt(const PropertyValue& v)
{
    // The value arrives as a long long. 2147483648 is one above the largest 32-bit int, so it ends
    // in an error here; the cast alone would change it.
    constexpr long long least = std::numeric_limits<int>::min();
    constexpr long long most = std::numeric_limits<int>::max();
    return static_cast<int>(AsNumberIn(v, least, most, std::to_string(least) + " to " + std::to_string(most)));
}

// A width or height.
int AsSize(const PropertyValue& v)
{
    // 0 and 32767 pass, -1 and 32768 are refused. The size constraints are read through this too,
    // and there a maximum of 0 means no limit to TControl::Constrain.
    return static_cast<int>(AsNumberIn(v, 0, kLargestSide, "0 to " + std::to_string(kLargestSide)));
}

const std::string& AsString(const PropertyValue& v)
{
    // The result refers into v and lives only as long as v does.
    if (v.kind != PropertyValue::Kind::String)
        LayoutError(v.line, v.property + " needs a 'quoted string', not '" + v.text + "'");
    return v.text;
}

// Turns a word of the layout into the value paired with it. Names are compared exactly, case
// included, so TRUE does not match True.
template <class T>
T AsChoice(const PropertyValue& v, std::initializer_list<std::pair<const char*, T>> choices)
{
    // A value of another kind, such as the quoted string 'True', skips the search and ends in the
    // same error as an unknown word.
    if (v.kind == PropertyValue::Kind::Identifier) {
        for (const auto& choice : choices) {
            if (v.text == choice.first)
                return choice.second;
        }
    }
    // Reached only when nothing matched. The message lists the accepted names: Maybe for Visible
    // is reported with (True, False). A pair added to a caller's table shows up here by itself.
    std::string names;
    for (const auto& choice : choices)
        names += (names.empty() ? "" : ", ") + std::string(choice.first);
    LayoutError(v.line, "'" + v.text + "' is not a value of " + v.property + " (" + names + ")");
}

// The numbers 0 and 1 are refused, since AsChoice accepts identifiers only.
bool AsBool(const PropertyValue& v)
{
    return AsChoice<bool>(v, {{"True", true}, {"False", false}});
}

// Takes a number or one of the names below. Red is the lowest byte, so $0000FF is pure red and
// $FF0000 pure blue; $1000000 is refused.
TColor AsColor(const PropertyValue& v)
{
    // 0x00BBGGRR: the top byte has no meaning here.
    if (v.kind == PropertyValue::Kind::Integer)
        return static_cast<TColor>(AsNumberIn(v, 0, 0xFFFFFF, "$000000 to $FFFFFF"));
    return AsChoice<TColor>(v, {{"clBlack", clBlack},
                                {"clWhite", clWhite},
                                {"clLime", clLime},
                                {"clBtnFace", clBtnFace},
                                {"clWindowText", clWindowText}});
}

// Looks the handler up by name and then checks its type, so a bad connection is reported with its
// line while the layout is read, not when the event first fires.
template <class E>
E BindHandler(const PropertyValue& v, ReadContext& context)
{
    if (v.kind != PropertyValue::Kind::Identifier)
        LayoutError(v.line, v.property + " needs a handler name, not '" + v.text + "'");
    const HandlerTable::AnyBinder* binder = context.handlers.Find(v.text);
    if (!binder)
        LayoutError(v.line, "unknown handler '" + v.text + "' for " + v.property);
    // Null when the binder under this name is for another event type. A handler put in as a
    // TMouseEvent can serve both OnMouseDown and OnMouseUp but is refused for OnClick, which needs
    // a TNotifyEvent.
    const auto* typed = std::get_if<HandlerTable::Binder<E>>(binder);
    if (!typed)
        LayoutError(v.line, "handler '" + v.text + "' does not fit the event " + v.property);
    return (*typed)(context.form);
}

// Adds a property whose setter takes the target as class T.
template <class T, class F>
void Add(ClassInfo& info, const char* name, F set)
{
    // The cast is not checked at run time: T must be the class that info describes or one of its
    // bases, and the setter must run on an object of the class it was looked up through.
    // FindProperty's walk up the bases fits this when it starts at the object's own ClassInfo.
    info.AddProperty(name, [set](TComponent& target, const PropertyValue& v, ReadContext& context) {
        set(static_cast<T&>(target), v, context);
    });
}

// The Font.* properties, for a class whose font is reached by `font`.
template <class T, class GetFont, class SetFont>
void AddFont(ClassInfo& info, GetFont get, SetFont set)
{
    // The font is fetched as a copy, changed in one respect and handed back whole, so Font.Height
    // leaves a name set earlier alone and the properties may come in any order. Going through set
    // lets a class use its own setter, as TLabel does with SetFont.
    auto change = [get, set](T& t, auto edit) {
        TFont font = get(t);
        edit(font);
        set(t, font);
    };
    Add<T>(info, "Font.Name", [change](T& t, const PropertyValue& v, ReadContext&) {
        // The value is read before change runs, so a wrong kind leaves the font untouched. The
        // edit runs within this call, which is why it may hold name by reference.
        const std::string& name = AsString(v);
        change(t, [&](TFont& f) { f.Name = name; });
    });
    Add<T>(info, "Font.Height", [change](T& t, const PropertyValue& v, ReadContext&) {
        const int height = AsInt(v);
        change(t, [&](TFont& f) { f.Height = height; });
    });
    Add<T>(info, "Font.Color", [change](T& t, const PropertyValue& v, ReadContext&) {
        const TColor color = AsColor(v);
        change(t, [&](TFont& f) { f.Color = color; });
    });
    Add<T>(info, "Font.Style", [change](T& t, const PropertyValue& v, ReadContext&) {
        if (v.kind != PropertyValue::Kind::Set)
            LayoutError(v.line, "Font.Style needs a set such as [fsBold], not '" + v.text + "'");
        // Both start as false because the set states the whole style: [fsBold] on an italic font
        // leaves it bold and upright, and [] clears both. A repeated element changes nothing.
        bool bold = false;
        bool italic = false;
        for (const std::string& element : v.elements) {
            if (element == "fsBold")
                bold = true;
            else if (element == "fsItalic")
                italic = true;
            else
                LayoutError(v.line, "'" + element + "' is not a font style (fsBold, fsItalic)");
        }
        // Applied once, after every element has been accepted, so an unknown style leaves the font
        // as it was.
        change(t, [&](TFont& f) {
            f.Bold = bold;
            f.Italic = italic;
        });
    });
}

// The factory for a class that a layout may create. The new component joins its owner's list and
// the owner deletes it, so the returned pointer is for use, not for deleting.
template <class T>
TComponent* Make(TComponent* owner)
{
    return new T(owner);
}

}  // namespace

// --- the classes ---------------------------------------------------------

const ClassInfo& TComponentClass()
{
    // The root: it has no base, so FindProperty's walk ends here. A static inside a function is
    // built on the first call, so the classes below can take its address in whatever order they
    // are first asked for.
    static const ClassInfo info("TComponent", nullptr, nullptr);
    return info;
}

const ClassInfo& TControlClass()
{
    // Built once, on the first call; the lambda lets the properties be added before the object
    // becomes const. Calling TComponentClass() inside makes sure the base exists first. The
    // classes below follow the same pattern.
    static const ClassInfo info = [] {
        ClassInfo c("TControl", &TComponentClass(), nullptr);
        Add<TControl>(c, "Left", [](TControl& t, const PropertyValue& v, ReadContext&) { t.SetLeft(AsInt(v)); });
        Add<TControl>(c, "Top", [](TControl& t, const PropertyValue& v, ReadContext&) { t.SetTop(AsInt(v)); });
        Add<TControl>(c, "Width", [](TControl& t, const PropertyValue& v, ReadContext&) { t.SetWidth(AsSize(v)); });
        Add<TControl>(c, "Height", [](TControl& t, const PropertyValue& v, ReadContext&) { t.SetHeight(AsSize(v)); });
        Add<TControl>(c, "Align", [](TControl& t, const PropertyValue& v, ReadContext&) {
            t.SetAlign(AsChoice<TAlign>(v, {{"alNone", TAlign::alNone},
                                            {"alTop", TAlign::alTop},
                                            {"alBottom", TAlign::alBottom},
                                            {"alLeft", TAlign::alLeft},
                                            {"alRight", TAlign::alRight},
                                            {"alClient", TAlign::alClient}}));
        });
        Add<TControl>(c, "Cursor", [](TControl& t, const PropertyValue& v, ReadContext&) {
            t.Cursor = AsChoice<TCursor>(v, {{"crDefault", TCursor::crDefault},
                                             {"crArrow", TCursor::crArrow},
                                             {"crSizeNESW", TCursor::crSizeNESW},
                                             {"crSizeNS", TCursor::crSizeNS},
                                             {"crSizeNWSE", TCursor::crSizeNWSE},
                                             {"crSizeWE", TCursor::crSizeWE}});
        });
        Add<TControl>(c, "Visible", [](TControl& t, const PropertyValue& v, ReadContext&) { t.SetVisible(AsBool(v)); });
        Add<TControl>(c, "Enabled", [](TControl& t, const PropertyValue& v, ReadContext&) { t.Enabled = AsBool(v); });
        Add<TControl>(c, "Color", [](TControl& t, const PropertyValue& v, ReadContext&) { t.SetColor(AsColor(v)); });
        // The constraint setters write straight into the control's limits and do not resize it.
        // The limits take effect at the next SetBounds outside loading.
        Add<TControl>(c, "Constraints.MinWidth", [](TControl& t, const PropertyValue& v, ReadContext&) { t.Constraints().MinWidth = AsSize(v); });
        Add<TControl>(c, "Constraints.MinHeight", [](TControl& t, const PropertyValue& v, ReadContext&) { t.Constraints().MinHeight = AsSize(v); });
        Add<TControl>(c, "Constraints.MaxWidth", [](TControl& t, const PropertyValue& v, ReadContext&) { t.Constraints().MaxWidth = AsSize(v); });
        Add<TControl>(c, "Constraints.MaxHeight", [](TControl& t, const PropertyValue& v, ReadContext&) { t.Constraints().MaxHeight = AsSize(v); });
        Add<TControl>(c, "OnClick", [](TControl& t, const PropertyValue& v, ReadContext& x) { t.OnClick = BindHandler<TNotifyEvent>(v, x); });
        Add<TControl>(c, "OnMouseDown", [](TControl& t, const PropertyValue& v, ReadContext& x) { t.OnMouseDown = BindHandler<TMouseEvent>(v, x); });
        Add<TControl>(c, "OnMouseMove", [](TControl& t, const PropertyValue& v, ReadContext& x) { t.OnMouseMove = BindHandler<TMouseMoveEvent>(v, x); });
        Add<TControl>(c, "OnMouseUp", [](TControl& t, const PropertyValue& v, ReadContext& x) { t.OnMouseUp = BindHandler<TMouseEvent>(v, x); });
        return c;
    }();
    return info;
}

const ClassInfo& TWinControlClass()
{
    static const ClassInfo info = [] {
        // It has no factory and FindClass does not list it; it serves as the common base of TPanel
        // and TForm.
        ClassInfo c("TWinControl", &TControlClass(), nullptr);
        Add<TWinControl>(c, "DoubleBuffered", [](TWinControl& t, const PropertyValue& v, ReadContext&) { t.DoubleBuffered = AsBool(v); });
        return c;
    }();
    return info;
}

const ClassInfo& TImageClass()
{
    static const ClassInfo info = [] {
        ClassInfo c("TImage", &TControlClass(), &Make<TImage>);
        Add<TImage>(c, "Picture.Data", [](TImage& t, const PropertyValue& v, ReadContext&) {
            if (v.kind != PropertyValue::Kind::Binary)
                LayoutError(v.line, "Picture.Data needs binary data in braces, not '" + v.text + "'");
            // Bad picture data surfaces as EInvalidGraphic, which carries no place in the layout.
            // It is turned into a layout error that names the line and the image; other exceptions
            // pass through unchanged.
            try {
                t.Picture()->Bitmap()->LoadFromBitmapFile(v.text);
            } catch (const EInvalidGraphic& e) {
                LayoutError(v.line, "the picture of '" + t.Name() + "' cannot be read: " + e.Message);
            }
        });
        Add<TImage>(c, "Stretch", [](TImage& t, const PropertyValue& v, ReadContext&) { t.SetStretch(AsBool(v)); });
        Add<TImage>(c, "Transparent", [](TImage& t, const PropertyValue& v, ReadContext&) { t.SetTransparent(AsBool(v)); });
        return c;
    }();
    return info;
}

const ClassInfo& TLabelClass()
{
    static const ClassInfo info = [] {
        ClassInfo c("TLabel", &TControlClass(), &Make<TLabel>);
        Add<TLabel>(c, "Caption", [](TLabel& t, const PropertyValue& v, ReadContext&) { t.SetCaption(AsString(v)); });
        Add<TLabel>(c, "Transparent", [](TLabel& t, const PropertyValue& v, ReadContext&) { t.Transparent = AsBool(v); });
        Add<TLabel>(c, "AutoSize", [](TLabel& t, const PropertyValue& v, ReadContext&) { t.SetAutoSize(AsBool(v)); });
        AddFont<TLabel>(
            c, [](TLabel& t) { return t.Font(); }, [](TLabel& t, const TFont& f) { t.SetFont(f); });
        return c;
    }();
    return info;
}

const ClassInfo& TPanelClass()
{
    static const ClassInfo info = [] {
        ClassInfo c("TPanel", &TWinControlClass(), &Make<TPanel>);
        // Shared by both bevels so that they accept the same names. The setters capture it by
        // value because it is gone once this lambda returns.
        auto bevel = [](const PropertyValue& v) {
            return AsChoice<TBevelCut>(v, {{"bvNone", TBevelCut::bvNone}, {"bvLowered", TBevelCut::bvLowered}, {"bvRaised", TBevelCut::bvRaised}});
        };
        Add<TPanel>(c, "BevelOuter", [bevel](TPanel& t, const PropertyValue& v, ReadContext&) { t.BevelOuter = bevel(v); });
        Add<TPanel>(c, "BevelInner", [bevel](TPanel& t, const PropertyValue& v, ReadContext&) { t.BevelInner = bevel(v); });
        // A panel's two border styles are stored as a bool. TForm has a BorderStyle of its own
        // with more names; neither class is a base of the other, so the two never meet in a
        // lookup.
        Add<TPanel>(c, "BorderStyle", [](TPanel& t, const PropertyValue& v, ReadContext&) {
            t.Bordered = AsChoice<bool>(v, {{"bsNone", false}, {"bsSingle", true}});
        });
        Add<TPanel>(c, "Caption", [](TPanel& t, const PropertyValue& v, ReadContext&) { t.Caption = AsString(v); });
        return c;
    }();
    return info;
}

const ClassInfo& TFormClass()
{
    static const ClassInfo info = [] {
        ClassInfo c("TForm", &TWinControlClass(), nullptr);
        Add<TForm>(c, "BorderStyle", [](TForm& t, const PropertyValue& v, ReadContext&) {
            t.BorderStyle = AsChoice<TFormBorderStyle>(v, {{"bsNone", TFormBorderStyle::bsNone},
                                                           {"bsSingle", TFormBorderStyle::bsSingle},
                                                           {"bsSizeable", TFormBorderStyle::bsSizeable},
                                                           {"bsDialog", TFormBorderStyle::bsDialog},
                                                           {"bsToolWindow", TFormBorderStyle::bsToolWindow},
                                                           {"bsSizeToolWin", TFormBorderStyle::bsSizeToolWin}});
        });
        Add<TForm>(c, "Caption", [](TForm& t, const PropertyValue& v, ReadContext&) { t.Caption = AsString(v); });
        Add<TForm>(c, "ClientWidth", [](TForm& t, const PropertyValue& v, ReadContext&) { t.SetClientWidth(AsSize(v)); });
        Add<TForm>(c, "ClientHeight", [](TForm& t, const PropertyValue& v, ReadContext&) { t.SetClientHeight(AsSize(v)); });
        Add<TForm>(c, "Position", [](TForm& t, const PropertyValue& v, ReadContext&) {
            t.Position = AsChoice<TPosition>(v, {{"poDesigned", TPosition::poDesigned},
                                                 {"poDefault", TPosition::poDefault},
                                                 {"poScreenCenter", TPosition::poScreenCenter}});
        });
        Add<TForm>(c, "WindowState", [](TForm& t, const PropertyValue& v, ReadContext&) {
            t.WindowState = AsChoice<TWindowState>(v, {{"wsNormal", TWindowState::wsNormal},
                                                       {"wsMinimized", TWindowState::wsMinimized},
                                                       {"wsMaximized", TWindowState::wsMaximized}});
        });
        Add<TForm>(c, "TransparentColor", [](TForm& t, const PropertyValue& v, ReadContext&) { t.TransparentColor = AsBool(v); });
        Add<TForm>(c, "TransparentColorValue", [](TForm& t, const PropertyValue& v, ReadContext&) { t.TransparentColorValue = AsColor(v); });
        // False is accepted, so a layout that states it still loads.
        Add<TForm>(c, "OldCreateOrder", [](TForm& t, const PropertyValue& v, ReadContext&) {
            t.OldCreateOrder = AsBool(v);
            // Running OnCreate inside the constructor is not supported.
            if (t.OldCreateOrder)
                LayoutError(v.line, "OldCreateOrder = True is not supported");
        });
        Add<TForm>(c, "PixelsPerInch", [](TForm& t, const PropertyValue& v, ReadContext&) { t.PixelsPerInch = AsInt(v); });
        Add<TForm>(c, "TextHeight", [](TForm& t, const PropertyValue& v, ReadContext&) { t.TextHeight = AsInt(v); });
        AddFont<TForm>(
            c, [](TForm& t) { return t.Font; }, [](TForm& t, const TFont& f) { t.Font = f; });
        Add<TForm>(c, "OnCreate", [](TForm& t, const PropertyValue& v, ReadContext& x) { t.OnCreate = BindHandler<TNotifyEvent>(v, x); });
        Add<TForm>(c, "OnResize", [](TForm& t, const PropertyValue& v, ReadContext& x) { t.OnResize = BindHandler<TNotifyEvent>(v, x); });
        return c;
    }();
    return info;
}

const ClassInfo& TApplicationEventsClass()
{
    static const ClassInfo info = [] {
        // Based on TComponent and not on TControl, so Left, Width and the other control properties
        // are not found for it.
        ClassInfo c("TApplicationEvents", &TComponentClass(), &Make<TApplicationEvents>);
        Add<TApplicationEvents>(c, "OnMessage", [](TApplicationEvents& t, const PropertyValue& v, ReadContext& x) {
            t.OnMessage = BindHandler<TMessageEvent>(v, x);
        });
        return c;
    }();
    return info;
}

const ClassInfo* FindClass(const std::string& name)
{
    // Only classes with a factory are listed, so null comes back for unknown names and also for
    // TControl, TWinControl and TForm. A new class that layouts may create has to be added here as
    // well. The pointers stay valid because the infos are statics.
    for (const ClassInfo* info : {&TImageClass(), &TLabelClass(), &TPanelClass(), &TApplicationEventsClass()}) {
        if (name == info->Name)
            return info;
    }
    return nullptr;
}
