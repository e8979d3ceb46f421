// How deep controls may nest. Every walk over the tree of controls
// (alignment, painting, hit-testing, scaling) goes one call deeper per
// level, so the tree may not grow deeper than kMaxNesting, whether it is
// read from a layout or built by code; a layout that nests deeper is a
// clear read error, not a stack overflow.
#include "forms/layout_reader.h"
#include "support/offscreen_app.h"

namespace {

class TNestForm : public TForm {
public:
    explicit TNestForm(TComponent* Owner) : TForm(Owner, "TNestForm", Handlers()) {}
    static const HandlerTable& Handlers()
    {
        static const HandlerTable table;
        return table;
    }
};

// `count` objects of `className`, each inside the one before, the innermost
// holding `innermost`.
std::string NestedLayout(int count, const std::string& className = "TPanel", const std::string& innermost = "")
{
    std::string text = "object Main: TNestForm\n  ClientWidth = 300\n  ClientHeight = 200\n";
    for (int i = 1; i <= count; ++i)
        text += "object P" + std::to_string(i) + ": " + className + "\n" + (className == "TPanel" ? "Align = alClient\n" : "");
    text += innermost;
    for (int i = 0; i < count; ++i)
        text += "end\n";
    return text + "end\n";
}

// The line where panel P<n> of NestedLayout begins.
int LineOfPanel(int n)
{
    return 2 + 2 * n;
}

class Nesting : public OffscreenAppTest {
protected:
    TNestForm* Load(const std::string& text)
    {
        screen.addRcdata("TNESTFORM", text);
        return new TNestForm(&App());
    }

    std::string ReadError(const std::string& text)
    {
        try {
            Load(text);
        } catch (const EReadError& e) {
            return e.Message;
        }
        return "no error";
    }
};

// A tree as deep as may be, read from its layout, goes through everything a
// form does with its controls.
TEST_F(Nesting, a_layout_nested_as_deep_as_allowed_is_read_shown_resized_painted_hit_and_destroyed)
{
    for (int depth : {1000, kMaxNesting}) {
        SCOPED_TRACE(depth);
        TNestForm* form = Load(NestedLayout(depth - 1, "TPanel", "object Dot: TImage\n  Width = 7\n  Height = 7\nend\n"));
        auto* innermost = dynamic_cast<TControl*>(form->FindComponent("Dot"));
        ASSERT_NE(innermost, nullptr);
        int levels = 0;
        for (TControl* c = innermost; c->Parent(); c = c->Parent())
            ++levels;
        EXPECT_EQ(levels, depth);

        form->Show();
        Pump();
        form->SetBounds(10, 10, 400, 320);
        auto* deepest = dynamic_cast<TControl*>(form->FindComponent("P" + std::to_string(depth - 1)));
        ASSERT_NE(deepest, nullptr);
        EXPECT_EQ(deepest->Width(), 400);
        EXPECT_EQ(deepest->Height(), 320);
        form->Repaint();
        EXPECT_EQ(screen.window(form->Handle())->frame.width, 400);
        EXPECT_EQ(form->ControlAtPos(3, 3).control, innermost);
        EXPECT_EQ(form->ControlAtPos(300, 300).control, deepest);
        form->ScaleBy(3, 2);
        EXPECT_EQ(innermost->Width(), 11);  // 7 * 3 / 2, rounded
        EXPECT_EQ(deepest->Width(), 600);
        delete form;
        EXPECT_EQ(App().ComponentCount(), 0);
    }
}

struct TooDeep {
    const char* what;
    std::string text;
    int line;  // where the object too many begins
};

void PrintTo(const TooDeep& c, std::ostream* out)
{
    *out << c.what;
}

class NestingTooDeep : public Nesting, public ::testing::WithParamInterface<TooDeep> {};

TEST_P(NestingTooDeep, is_a_read_error_naming_the_line_and_the_limit)
{
    const std::string message = ReadError(GetParam().text);
    const std::string expected = "Form layout, line " + std::to_string(GetParam().line) + ": 'P" +
                                 std::to_string(kMaxNesting + 1) + "' would nest " + std::to_string(kMaxNesting + 1) +
                                 " levels deep; objects nest at most " + std::to_string(kMaxNesting) + " levels";
    EXPECT_EQ(message, expected);
    EXPECT_EQ(App().ComponentCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NestingTooDeep,
    ::testing::Values(TooDeep{"one level too many", NestedLayout(kMaxNesting + 1), LineOfPanel(kMaxNesting + 1)},
                      TooDeep{"ten thousand panels", NestedLayout(10000), LineOfPanel(kMaxNesting + 1)},
                      TooDeep{"a hundred thousand panels", NestedLayout(100000), LineOfPanel(kMaxNesting + 1)},
                      // Each a line of its own, after the form's three.
                      TooDeep{"ten thousand non-controls", NestedLayout(10000, "TApplicationEvents"), 3 + kMaxNesting + 1}),
    [](const ::testing::TestParamInfo<TooDeep>& info) { return TestName(info.param.what); });

// Code that builds the tree is held to the same depth: a control that would
// nest too deep, or inside itself, stays where it was.
TEST_F(Nesting, set_parent_refuses_a_place_too_deep_or_inside_the_control_itself)
{
    TForm form(nullptr);
    std::vector<TPanel*> chain;
    TWinControl* parent = &form;
    for (int i = 0; i < kMaxNesting; ++i) {
        auto* panel = new TPanel(&form);
        panel->SetName("P" + std::to_string(i + 1));
        panel->SetParent(parent);
        chain.push_back(panel);
        parent = panel;
    }
    auto* extra = new TImage(&form);
    extra->SetName("Extra");
    // A small tree of its own: a panel holding a panel holding a picture.
    auto* outer = new TPanel(&form);
    outer->SetName("Outer");
    auto* inner = new TPanel(&form);
    inner->SetParent(outer);
    auto* leaf = new TImage(&form);
    leaf->SetParent(inner);

    const std::string limit = std::to_string(kMaxNesting);
    const std::string tooDeep = "': it would nest " + std::to_string(kMaxNesting + 1) + " levels deep; controls nest at most " + limit + " levels";
    struct Case {
        const char* what;
        TControl* control;
        TWinControl* parent;
        std::string message;
    };
    const Case cases[] = {
        {"a picture below the deepest panel", extra, chain.back(), "Cannot put 'Extra' into 'P" + limit + tooDeep},
        {"a tree whose leaf would go too deep", outer, chain[kMaxNesting - 3],
         "Cannot put 'Outer' into 'P" + std::to_string(kMaxNesting - 2) + tooDeep},
        {"a panel into itself", chain[10], chain[10], "Cannot put 'P11' into itself"},
        {"a panel into a panel inside it", chain[10], chain[20], "Cannot put 'P11' into 'P21', which lies inside it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TWinControl* before = c.control->Parent();
        try {
            c.control->SetParent(c.parent);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidOperation& e) {
            EXPECT_EQ(e.Message, c.message);
        }
        EXPECT_EQ(c.control->Parent(), before);
    }
    // The same tree fits one level higher up.
    outer->SetParent(chain[kMaxNesting - 4]);
    EXPECT_EQ(outer->Parent(), chain[kMaxNesting - 4]);
}

}  // namespace
