/*
 * Feeds layout texts to the form constructor through a fake resource and checks the component
 * tree, or the error, that comes out. A text is stored under the name TTESTFORM, a TTestForm is
 * built with the application as its owner, and the base constructor reads the text, creates the
 * components and binds handler names through the form's table. The resource must therefore be in
 * place before the form is created. Damaged texts have to end in a read error that names the line,
 * with no component left in the application.
 */
#include "forms/layout_reader.h"
#include "support/offscreen_app.h"

#include <iomanip>
#include <sstream>

namespace {

// A form whose handlers merely record their calls, so a test can tell which method an event
// reached and with which sender.
class TTestForm : public TForm {
public:
    // The class name is passed as text because the base constructor does the loading, at a time
    // when virtual calls do not yet reach this class. It has to match the class named on the
    // layout's first line.
    explicit TTestForm(TComponent* Owner) : TForm(Owner, "TTestForm", Handlers()) {}

    // Static because it is called before the object exists, to supply an argument of the base
    // constructor. The table is built on the first call and shared by later forms.
    static const HandlerTable& Handlers()
    {
        static const HandlerTable table = HandlerTable()
                                              .Add("Clicked", &TTestForm::Clicked)
                                              .Add("Pressed", &TTestForm::Pressed)
                                              .Add("Moved", &TTestForm::Moved)
                                              .Add("Hook", &TTestForm::Hook);
        return table;
    }

    void Clicked(TObject* Sender) { clicked.push_back(Sender); }
    void Pressed(TObject* Sender, TMouseButton, TShiftState, int, int) { pressed.push_back(Sender); }
    void Moved(TObject* Sender, TShiftState, int, int) {}
    void Hook(tagMSG& Msg, bool& Handled) { hooked.push_back(Msg.message); }

    // These lists are constructed only after the base constructor has returned, so no handler may
    // run while the layout is being read.
    std::vector<TObject*> clicked;
    std::vector<TObject*> pressed;
    std::vector<UINT> hooked;
};

std::string Hex(const std::string& bytes)
{
    std::ostringstream out;
    // The unsigned type keeps a byte such as FF from being sign-extended to FFFFFFFF. The width
    // applies to one output only and is therefore set for each byte; it turns 0A into two digits,
    // and the reader refuses an odd count.
    for (unsigned char c : bytes)
        out << std::uppercase << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(c);
    return out.str();
}

platform::Pixels TwoByTwo()
{
    platform::Pixels p(2, 2);
    // Four different values, so a swapped row or column would show. The last one, 0x123456, also
    // has three different colour bytes, which reveals red and blue changing places.
    p.at(0, 0) = 0xFF0000;
    p.at(1, 0) = 0x00FF00;
    p.at(0, 1) = 0x0000FF;
    p.at(1, 1) = 0x123456;
    return p;
}

class LayoutReader : public OffscreenAppTest {
protected:
    // Stores the text first, since the constructor looks for it. The form is owned by the
    // application, so a test need not delete it.
    TTestForm* Load(const std::string& text)
    {
        screen.addRcdata("TTESTFORM", text);
        return new TTestForm(&App());
    }
};

TEST_F(LayoutReader, builds_the_tree_with_its_properties_and_handlers)
{
    // The doubled quote in the caption stands for a single one. The picture's bytes are spliced in
    // as hex from a bitmap made at run time, so the text and the expected pixels have one source.
    TTestForm* form = Load(R"(object Main: TTestForm
  Caption = 'It''s here'
  ClientWidth = 300
  ClientHeight = 200
  Color = $00112233
  Constraints.MinWidth = 250
  Position = poScreenCenter
  TransparentColor = True
  TransparentColorValue = clLime
  OnCreate = Clicked
  object Pic: TImage
    Left = 10
    Top = 20
    Width = 30
    Height = 40
    Cursor = crSizeNS
    Stretch = True
    Picture.Data = {)" + Hex(MakeBitmapFile(TwoByTwo())) +
                           R"(}
    OnClick = Clicked
    OnMouseDown = Pressed
    OnMouseMove = Moved
  end
  object Box: TPanel
    Height = 50
    Align = alBottom
    BevelOuter = bvNone
    object Text: TLabel
      Left = 3
      Caption = 'Hi'
      Font.Height = -20
      Font.Style = [fsBold]
      Transparent = True
    end
  end
  object Hooks: TApplicationEvents
    OnMessage = Hook
  end
end
)");
    EXPECT_EQ(form->Name(), "Main");
    EXPECT_EQ(form->ClassName(), "TTestForm");
    EXPECT_EQ(form->Caption, "It's here");
    EXPECT_EQ(form->ClientWidth(), 300);
    EXPECT_EQ(form->ClientHeight(), 200);
    // The number is taken as written, with no exchange of its red and blue bytes.
    EXPECT_EQ(form->Color(), 0x112233u);
    EXPECT_EQ(form->Constraints().MinWidth, 250);
    EXPECT_EQ(form->Position, TPosition::poScreenCenter);
    EXPECT_TRUE(form->TransparentColor);
    EXPECT_EQ(form->TransparentColorValue, clLime);
    EXPECT_FALSE(form->Loading());

    auto* pic = dynamic_cast<TImage*>(form->FindComponent("Pic"));
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->Parent(), form);
    EXPECT_EQ((std::vector<int>{pic->Left(), pic->Top(), pic->Width(), pic->Height()}), (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(pic->Cursor, TCursor::crSizeNS);
    EXPECT_TRUE(pic->Stretch());
    // Whole pixels are compared, top byte included, so the bitmap must come back with the zero
    // there that TwoByTwo leaves.
    EXPECT_EQ(pic->Picture()->Bitmap()->Pixels().data, TwoByTwo().data);

    auto* box = dynamic_cast<TPanel*>(form->FindComponent("Box"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->BevelOuter, TBevelCut::bvNone);
    // Aligned once loading is over.
    EXPECT_EQ((std::vector<int>{box->Left(), box->Top(), box->Width(), box->Height()}), (std::vector<int>{0, 150, 300, 50}));

    auto* text = dynamic_cast<TLabel*>(form->FindComponent("Text"));
    ASSERT_NE(text, nullptr);
    // Parent follows the nesting in the text, owner does not: the form owns nested components too,
    // which is why its FindComponent finds a label that sits inside the panel.
    EXPECT_EQ(text->Parent(), box);
    EXPECT_EQ(text->Owner(), form);
    EXPECT_EQ(text->Caption(), "Hi");
    EXPECT_EQ(text->Font().Height, -20);
    EXPECT_TRUE(text->Font().Bold);
    EXPECT_TRUE(text->Transparent);
    // Sized to its text.
    const platform::TextImage ink = screen.renderText(text->Font().Request(), "Hi");
    EXPECT_EQ(text->Width(), ink.width);
    EXPECT_EQ(text->Height(), ink.height);

    // Handlers are bound by name to this form's methods.
    pic->Click();
    pic->MouseDown(mbLeft, TShiftState(), 1, 1);
    EXPECT_EQ(form->clicked, std::vector<TObject*>{pic});
    EXPECT_EQ(form->pressed, std::vector<TObject*>{pic});
    // OnCreate is bound to the same method as the picture's click and fires here, not during
    // loading; the sender in the last entry tells the two apart.
    form->AfterConstruction();
    EXPECT_EQ(form->clicked.back(), form);

    auto* hooks = dynamic_cast<TApplicationEvents*>(form->FindComponent("Hooks"));
    ASSERT_NE(hooks, nullptr);
    MSG msg{};
    msg.message = WM_USER + 7;
    // The message travels from the application through the TApplicationEvents component to the
    // form's Hook. No window is involved.
    App().HandleMessage(msg);
    EXPECT_EQ(form->hooked, std::vector<UINT>{WM_USER + 7});
}

struct BadLayout {
    const char* what;
    std::string text;
    // Searched for one by one, so their order in the message does not matter.
    std::vector<std::string> fragments;  // each must be in the message
};

void PrintTo(const BadLayout& c, std::ostream* out)
{
    *out << c.what;
}

std::string Wrap(const std::string& inner)
{
    return "object Main: TTestForm\n" + inner + "end\n";
}

// Takes the parameter interface alone, because TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class BadLayouts : public LayoutReader, public ::testing::WithParamInterface<BadLayout> {};

TEST_P(BadLayouts, raise_a_read_error_naming_the_line_and_the_word)
{
    const BadLayout& bad = GetParam();
    screen.addRcdata("TTESTFORM", bad.text);
    try {
        // The exception leaves the constructor, so the language frees the memory and there is no
        // pointer to delete.
        new TTestForm(&App());
        FAIL() << "no error for " << bad.what;
    } catch (const EReadError& e) {
        for (const std::string& fragment : bad.fragments)
            EXPECT_NE(e.Message.find(fragment), std::string::npos) << bad.what << ": '" << fragment << "' not in: " << e.Message;
    }
    // Nothing half-built is left behind.
    EXPECT_EQ(App().ComponentCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadLayouts,
    ::testing::Values(
        BadLayout{"unknown class", Wrap("  object X: TFoo\n  end\n"), {"line 2", "'TFoo'"}},
        BadLayout{"unknown property", Wrap("  object P: TImage\n    Strech = True\n  end\n"), {"line 3", "'Strech'", "TImage"}},
        BadLayout{"unknown handler", Wrap("  object P: TImage\n    OnClick = Nope\n  end\n"), {"line 3", "'Nope'"}},
        BadLayout{"handler of the wrong kind", Wrap("  object P: TImage\n    OnClick = Pressed\n  end\n"), {"line 3", "'Pressed'", "OnClick"}},
        BadLayout{"string for a number", Wrap("  Left = 'ten'\n"), {"line 2", "Left", "'ten'"}},
        BadLayout{"number for a string", Wrap("  Caption = 12\n"), {"line 2", "Caption"}},
        BadLayout{"unknown choice", Wrap("  object P: TPanel\n    Align = alMiddle\n  end\n"), {"line 3", "'alMiddle'"}},
        BadLayout{"unknown set element", Wrap("  Font.Style = [fsBold, fsShiny]\n"), {"line 2", "'fsShiny'"}},
        BadLayout{"bad boolean", Wrap("  TransparentColor = Yes\n"), {"line 2", "'Yes'"}},
        BadLayout{"missing end", "object Main: TTestForm\n  object P: TImage\n", {"line 3", "'P'", "'end'"}},
        BadLayout{"open string", Wrap("  Caption = 'abc\n"), {"line 2", "'abc'", "not closed"}},
        BadLayout{"bad hex digit", Wrap("  object P: TImage\n    Picture.Data = {4G}\n  end\n"), {"line 3", "'G'"}},
        BadLayout{"odd hex digits", Wrap("  object P: TImage\n    Picture.Data = {424}\n  end\n"), {"line 3", "odd"}},
        BadLayout{"open binary", Wrap("  object P: TImage\n    Picture.Data = {42\n"), {"line 3", "'n'"}},
        BadLayout{"picture that is no bitmap", Wrap("  object P: TImage\n    Picture.Data = {0001}\n  end\n"), {"line 3", "'P'", "cannot be read"}},
        BadLayout{"root of another class", "object Main: TOther\nend\n", {"line 1", "'TOther'", "'TTestForm'"}},
        BadLayout{"duplicate name", Wrap("  object P: TImage\n  end\n  object P: TLabel\n  end\n"), {"line 4", "'P'", "already exists"}},
        BadLayout{"control in a picture", Wrap("  object P: TImage\n    object Q: TImage\n    end\n  end\n"), {"line 3", "'P'", "'Q'"}},
        BadLayout{"text after the end", Wrap("") + "extra\n", {"line 3", "'extra'"}},
        BadLayout{"malformed number", Wrap("  Left = 12x\n"), {"line 2", "'12x'"}},
        BadLayout{"stray character", Wrap("  Left = #\n"), {"line 2", "'#'"}},
        BadLayout{"missing equals", Wrap("  Left 5\n"), {"line 2", "'='", "'5'"}},
        BadLayout{"no object at all", "Caption = 'x'\n", {"line 1", "'object'", "'Caption'"}},
        BadLayout{"empty layout", "", {"line 1", "'object'", "end of the layout"}},
        // Numbers are never wrapped or cut: each property takes what its
        // type holds, and a side no window system can show is refused.
        BadLayout{"number beyond 64 bits", Wrap("  Left = 123456789012345678901234567890\n"),
                  {"line 2", "number '123456789012345678901234567890' is too large"}},
        BadLayout{"number beyond 32 bits", Wrap("  Left = 98765432109\n"), {"line 2", "number '98765432109' is too large"}},
        BadLayout{"negative number beyond 32 bits", Wrap("  Left = -98765432109\n"), {"line 2", "number '-98765432109' is too large"}},
        BadLayout{"hex beyond 32 bits", Wrap("  Color = $123456789\n"), {"line 2", "number '$123456789' is too large"}},
        BadLayout{"negative position that would wrap to 232", Wrap("  Left = -4294967064\n"),
                  {"line 2", "Left = -4294967064 is out of range (-2147483648 to 2147483647)"}},
        BadLayout{"position one past the largest int", Wrap("  Left = 2147483648\n"),
                  {"line 2", "Left = 2147483648 is out of range (-2147483648 to 2147483647)"}},
        BadLayout{"position one below the smallest int", Wrap("  object P: TImage\n    Top = -2147483649\n  end\n"),
                  {"line 3", "Top = -2147483649 is out of range (-2147483648 to 2147483647)"}},
        BadLayout{"position in hex beyond int", Wrap("  Left = $80000000\n"), {"line 2", "Left = $80000000 is out of range"}},
        BadLayout{"huge client width", Wrap("  ClientWidth = 2147483647\n"), {"line 2", "ClientWidth = 2147483647 is out of range (0 to 32767)"}},
        BadLayout{"huge client height", Wrap("  ClientHeight = 2147483647\n"), {"line 2", "ClientHeight = 2147483647 is out of range (0 to 32767)"}},
        BadLayout{"huge minimum width", Wrap("  Constraints.MinWidth = 2147483647\n"),
                  {"line 2", "Constraints.MinWidth = 2147483647 is out of range (0 to 32767)"}},
        BadLayout{"huge minimum height", Wrap("  Constraints.MinHeight = 2147483647\n"),
                  {"line 2", "Constraints.MinHeight = 2147483647 is out of range (0 to 32767)"}},
        BadLayout{"width one past the largest side", Wrap("  object P: TPanel\n    Width = 32768\n  end\n"),
                  {"line 3", "Width = 32768 is out of range (0 to 32767)"}},
        BadLayout{"negative height", Wrap("  object P: TImage\n    Height = -1\n  end\n"), {"line 3", "Height = -1 is out of range (0 to 32767)"}},
        BadLayout{"negative maximum width", Wrap("  Constraints.MaxWidth = -5\n"), {"line 2", "Constraints.MaxWidth = -5 is out of range (0 to 32767)"}},
        BadLayout{"colour beyond 24 bits", Wrap("  Color = $01000000\n"), {"line 2", "Color = $01000000 is out of range ($000000 to $FFFFFF)"}},
        BadLayout{"negative colour", Wrap("  Color = -16777201\n"), {"line 2", "Color = -16777201 is out of range ($000000 to $FFFFFF)"}}),
    [](const ::testing::TestParamInfo<BadLayout>& info) { return TestName(info.param.what); });

TEST_F(LayoutReader, a_missing_form_resource_is_named)
{
    try {
        // Nothing has been stored under the form's name here, so the constructor fails before
        // there is any text to read.
        new TTestForm(&App());
        FAIL() << "no error without a resource";
    } catch (const EResNotFound& e) {
        EXPECT_EQ(e.Message, "Resource TTESTFORM not found");
    }
}

TEST_F(LayoutReader, a_form_that_expects_a_missing_component_says_which)
{
    screen.addRcdata("TTESTFORM", Wrap(""));
    TTestForm* form = Load(Wrap(""));
    try {
        // The layout is valid and loads; the gap shows only when code asks for a component by name
        // and type.
        form->Published<TImage>("Image3");
        FAIL() << "no error for a missing component";
    } catch (const EReadError& e) {
        EXPECT_NE(e.Message.find("'Image3'"), std::string::npos) << e.Message;
    }
}

// The ends of every range are values like any other.
TEST_F(LayoutReader, takes_numbers_at_the_ends_of_their_ranges)
{
    // Far and Near give the same position, once in decimal and once in hex. A minus sign may stand
    // before the $, and $80000000 is allowed only with it: 2147483648 fits an int as a negative
    // number alone.
    TTestForm* form = Load(R"(object Main: TTestForm
  ClientWidth = 32767
  ClientHeight = 0
  Color = $FFFFFF
  Constraints.MaxWidth = 32767
  object Far: TImage
    Left = 2147483647
    Top = -2147483648
    Width = 32767
    Height = 32767
  end
  object Near: TImage
    Left = $7FFFFFFF
    Top = -$80000000
  end
end
)");
    EXPECT_EQ(form->ClientWidth(), 32767);
    EXPECT_EQ(form->ClientHeight(), 0);
    EXPECT_EQ(form->Color(), 0xFFFFFFu);
    EXPECT_EQ(form->Constraints().MaxWidth, 32767);
    for (const char* name : {"Far", "Near"}) {
        auto* image = dynamic_cast<TImage*>(form->FindComponent(name));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Left(), 2147483647);
        // Written as a subtraction because 2147483648 does not fit an int, so negating that
        // literal would give a wider type.
        EXPECT_EQ(image->Top(), -2147483647 - 1);
    }
    EXPECT_EQ(form->FindComponent("Far") ? static_cast<TImage*>(form->FindComponent("Far"))->Width() : 0, 32767);
}

// Each side may be as long as a window system can show, but both at once
// make a frame no 32-bit program can hold: showing the form says so.
TEST_F(LayoutReader, a_form_too_large_to_draw_says_so_when_it_is_shown)
{
    // Both pairs pass the reader's limit of 32767 a side, one through the client size and one
    // through the minimum size. At four bytes a pixel, even 32767 x 20000 comes to about 2.6
    // billion bytes.
    for (const char* sizes : {"  ClientWidth = 32767\n  ClientHeight = 32767\n",
                              "  Constraints.MinWidth = 32767\n  Constraints.MinHeight = 20000\n"}) {
        SCOPED_TRACE(sizes);
        // Outside the try block on purpose: loading has to succeed, and the error may come from
        // Show alone.
        TTestForm* form = Load("object Main: TTestForm\n" + std::string(sizes) + "end\n");
        try {
            form->Show();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_NE(e.Message.find("Main is too large to be drawn"), std::string::npos) << e.Message;
        }
        // The refusal must come without a window being left allocated.
        EXPECT_FALSE(form->HandleAllocated());
        // The form outlives the failed Show, so it is deleted before the next pass loads another
        // with the same name.
        delete form;
    }
}

}  // namespace
