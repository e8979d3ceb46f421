/*
 * Checks the main window's size, component tree, drawn pixels and scaling on an in-memory window
 * system, then runs the whole program through WinMain, with good and with damaged resources. The
 * window tests either have ShowForm create the application's form or build a TForm1 themselves and
 * delete it. The start-up tests prepare the screen object first, since RunProgram returns only
 * when the program has ended. They then read the outcome from that object: its windows, message
 * boxes and live bitmaps.
 */
#include "app/main_window_fixture.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int);

namespace {

using MainWindow = MainWindowTest;

// The position comes from centring the design size of 592 x 486, not the 600 x 520 the window is
// shown at: on 1280 x 1024 that is (1280 - 592) / 2 = 344 and (1024 - 486) / 2 = 269. An odd
// remainder is dropped, so 1281 x 1025 gives the same place, and a screen smaller than the design
// gives 0, 0 instead of a negative position.
TEST_F(MainWindow, is_first_shown_at_the_minimum_size_from_the_centred_design_position)
{
    struct Case {
        int screenW, screenH, left, top;
    };
    for (const Case& c : {Case{1280, 1024, 344, 269}, Case{1920, 1080, 664, 297}, Case{1281, 1025, 344, 269}, Case{500, 400, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.screenW) + " x " + std::to_string(c.screenH));
        // The screen size has to be set before the form is built, because the expected position
        // depends on it.
        screen.screen = {c.screenW, c.screenH};
        TForm1* form = new TForm1(&App());
        EXPECT_EQ(form->Width(), 592);  // the design size until shown
        EXPECT_EQ(form->Height(), 486);
        form->Show();
        const platform::Bounds b = screen.windowBounds(form->Handle());
        EXPECT_EQ((std::vector<int>{b.left, b.top, b.width, b.height}), (std::vector<int>{c.left, c.top, 600, 520}));
        EXPECT_TRUE(screen.window(form->Handle())->visible);
        EXPECT_EQ(screen.window(form->Handle())->colorKey, kLime);
        // Each turn builds and deletes its own form, so no position carries over to the next
        // screen size.
        delete form;
    }
}

TEST_F(MainWindow, a_size_below_the_minimum_from_the_window_system_lays_out_at_the_minimum_without_fighting_it)
{
    // A tiling window manager's tiles, narrower or lower than 600 x 520 or
    // both, and one larger than the minimum.
    struct Case {
        // The first pair is what the window system imposes, the second what the form lays out.
        // Each dimension is raised to its minimum on its own: 427 x 1002 is laid out at 600 x
        // 1002, and 640 x 300 at 640 x 520.
        int width, height, laidWidth, laidHeight;
    };
    ShowForm();
    const HWND window = Form1->Handle();
    for (const Case& c : {Case{427, 1002, 600, 1002}, Case{640, 300, 640, 520}, Case{10, 10, 600, 520},
                          Case{658, 1002, 658, 1002}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // The change comes from the window system's side, not through the form's SetBounds. The
        // messages it causes are handled in Pump, so the form is read only after that.
        screen.systemMoves(window, {100, 0, c.width, c.height});
        Pump();
        EXPECT_EQ(Form1->Width(), c.laidWidth);
        EXPECT_EQ(Form1->Height(), c.laidHeight);
        // The frame has the laid-out size too, so it can be larger than the window that shows it.
        EXPECT_EQ(Frame().width, c.laidWidth);
        EXPECT_EQ(Frame().height, c.laidHeight);
        // The right border is where the layout puts it, at the form's width.
        EXPECT_EQ(Form1->Panel4->Left() + Form1->Panel4->Width(), c.laidWidth);
        // Left as the window system has it: the form asks for no other size.
        EXPECT_EQ(screen.windowBounds(window).width, c.width);
        EXPECT_EQ(screen.windowBounds(window).height, c.height);
    }
}

TEST_F(MainWindow, construction_loads_the_close_button_and_clears_the_resize_state)
{
    ShowForm();
    EXPECT_NE(Form1->Image9->Picture()->Bitmap()->Handle(), nullptr);
    // Comparing pixels, not just the handle, proves that the normal look was loaded and not the
    // pressed one.
    EXPECT_EQ(Form1->Image9->Picture()->Bitmap()->Pixels().data, Art("close-normal.bmp").data);
    EXPECT_FALSE(Form1->Resizing);
    EXPECT_EQ(Form1->ResizeMode, 0);
    EXPECT_EQ(Form1->CursorPos.x, 0);
    EXPECT_EQ(Form1->CursorPos.y, 0);
    EXPECT_TRUE(Form1->DoubleBuffered);
    EXPECT_TRUE(Form1->Panel2->DoubleBuffered && Form1->Panel3->DoubleBuffered && Form1->Panel4->DoubleBuffered);
    // A second live bitmap here would mean that loading left a handle behind.
    EXPECT_EQ(screen.liveBitmaps(), 1);
}

TEST_F(MainWindow, the_tree_follows_the_layout)
{
    ShowForm();
    struct Expected {
        // Left and top count from the parent, not from the form: Image8 has left 0 because its
        // parent Panel4 is the one at 595. To find a place in the window, add the parent's
        // position.
        TControl* control;
        TWinControl* parent;
        int left, top, width, height;
        TCursor cursor;
    };
    TForm1& f = *Form1;
    // The numbers fit together at 600 x 520: the bottom panel takes the last 5 rows, which leaves
    // 515 for the side panels, and each of those is filled by a 22-row cap and a 493-row edge. A
    // changed border size therefore touches several rows of this table.
    const std::vector<Expected> table = {
        {f.Image3, &f, 5, 0, 590, 22, TCursor::crDefault},
        {f.Image9, &f, 533, 0, 46, 20, TCursor::crDefault},
        {f.Image10, &f, 232, 160, 150, 150, TCursor::crDefault},
        {f.Image11, &f, 163, 120, 75, 75, TCursor::crDefault},
        {f.Image12, &f, 371, 120, 75, 75, TCursor::crDefault},
        {f.Panel2, &f, 0, 515, 600, 5, TCursor::crDefault},
        {f.Image4, f.Panel2, 0, 0, 5, 5, TCursor::crSizeNESW},
        {f.Image5, f.Panel2, 595, 0, 5, 5, TCursor::crSizeNWSE},
        {f.Image6, f.Panel2, 5, 0, 590, 5, TCursor::crSizeNS},
        {f.Panel3, &f, 0, 0, 5, 515, TCursor::crDefault},
        {f.Image7, f.Panel3, 0, 22, 5, 493, TCursor::crSizeWE},
        {f.Image1, f.Panel3, 0, 0, 5, 22, TCursor::crDefault},
        {f.Panel4, &f, 595, 0, 5, 515, TCursor::crDefault},
        {f.Image8, f.Panel4, 0, 22, 5, 493, TCursor::crSizeWE},
        {f.Image2, f.Panel4, 0, 0, 5, 22, TCursor::crDefault},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(e.control->Name());
        EXPECT_EQ(e.control->Parent(), e.parent);
        // The form owns the pictures inside the panels as well, so parent and owner differ for
        // those.
        EXPECT_EQ(e.control->Owner(), &f);
        EXPECT_EQ((std::vector<int>{e.control->Left(), e.control->Top(), e.control->Width(), e.control->Height()}),
                  (std::vector<int>{e.left, e.top, e.width, e.height}));
        EXPECT_EQ(e.control->Cursor, e.cursor);
    }
    EXPECT_EQ(f.Label1->Caption(), "______");
    EXPECT_EQ(f.Label1->Left(), 144);
    EXPECT_EQ(f.Label1->Top(), 248);
    EXPECT_EQ(f.Caption, "Form1");
    EXPECT_EQ(f.ApplicationEvents1->Owner(), &f);
}

// The composed frame at 600 x 520, region by region.
TEST_F(MainWindow, renders_the_chrome_and_the_face)
{
    ShowForm();
    const platform::Pixels strip = Art("title-strip.bmp");
    const platform::Pixels capLeft = Art("title-left.bmp");
    const platform::Pixels capRight = Art("title-right.bmp");

    // Rounded top corners: the end caps, lime where the corner is cut.
    ExpectPicture(capLeft, 0, 0, "left end cap");
    ExpectPicture(capRight, 595, 0, "right end cap");
    EXPECT_EQ(Frame().at(0, 0), kLime);
    EXPECT_EQ(Frame().at(599, 0), kLime);
    EXPECT_EQ(Frame().at(0, 4), kLime);
    EXPECT_EQ(Frame().at(599, 4), kLime);

    // The strip's rows from x = 5 to 594, except under the close button.
    for (int y = 0; y < 22; ++y)
        for (int x = 5; x < 595; ++x)
            if (x < 533 || x >= 579 || y >= 20) {
                // Column 0 of the strip picture stands for the whole row, since the strip is
                // uniform along its width. The condition above skips just the 46 x 20 box of the
                // close button, so rows 20 and 21 are checked beneath it. ASSERT ends the test at
                // the first wrong pixel, where EXPECT could report thousands.
                ASSERT_EQ(Frame().at(x, y), strip.at(0, y)) << x << ", " << y;
            }

    // The close button's normal look at x = 533.
    ExpectPicture(Art("close-normal.bmp"), 533, 0, "close button");

    // Borders: left and right columns below the caps, the bottom edge and
    // its corners.
    const platform::Pixels edgeLeft = Art("edge-left.bmp");
    const platform::Pixels edgeRight = Art("edge-right.bmp");
    const platform::Pixels edgeBottom = Art("edge-bottom.bmp");
    for (int y = 22; y < 515; ++y) {
        for (int x = 0; x < 5; ++x) {
            // The side edges are uniform downwards, so row 0 of each picture gives the expected
            // colour for rows 22 to 514.
            ASSERT_EQ(Frame().at(x, y), edgeLeft.at(x, 0)) << x << ", " << y;
            ASSERT_EQ(Frame().at(595 + x, y), edgeRight.at(x, 0)) << 595 + x << ", " << y;
        }
    }
    // The bottom edge is uniform along its width, so column 0 of its picture is compared at each x
    // between the corners.
    for (int x = 5; x < 595; ++x)
        for (int y = 0; y < 5; ++y)
            ASSERT_EQ(Frame().at(x, 515 + y), edgeBottom.at(0, y)) << x << ", " << 515 + y;
    ExpectPicture(Art("corner-bottom-left.bmp"), 0, 515, "bottom-left corner");
    ExpectPicture(Art("corner-bottom-right.bmp"), 595, 515, "bottom-right corner");

    // The face: holes where the pictures are lime, the pictures' own grey
    // left out, grey body around.
    // The pictures overlap a little (the disc's box reaches under the right
    // eye's), so the expected face is laid down in creation order.
    struct Piece {
        const char* file;
        int left, top;
    };
    // The expected face starts all grey and takes over only the pixels that are not grey. A later
    // picture's grey therefore leaves an earlier one visible: the disc covers columns 232 to 381
    // and the right eye starts at 371, so in the shared columns the eye wins only where it has a
    // colour of its own.
    platform::Pixels face(600, 520, kGrey);
    for (const Piece& piece : {Piece{"face-disc.bmp", 232, 160}, Piece{"eye-left.bmp", 163, 120}, Piece{"eye-right.bmp", 371, 120}}) {
        const platform::Pixels picture = Art(piece.file);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                if (picture.at(x, y) != kGrey)
                    face.at(piece.left + x, piece.top + y) = picture.at(x, y);
    }
    // These limits are the box around the three pictures: rows 120 to 309 and columns 163 to 445.
    for (int y = 120; y < 310; ++y)
        for (int x = 163; x < 446; ++x)
            ASSERT_EQ(Frame().at(x, y), face.at(x, y)) << x << ", " << y;
    // One fixed point inside the disc must be a hole, whatever the picture files say. The
    // comparison above would still pass if the hole were missing from both the picture and the
    // frame.
    EXPECT_EQ(Frame().at(232 + 74, 160 + 72), kLime);

    // The slot: the label's lime characters, and nothing else in its box
    // but lime and grey.
    const TLabel& label = *Form1->Label1;
    int limeInLabel = 0;
    for (int y = label.Top(); y < label.Top() + label.Height(); ++y)
        for (int x = label.Left(); x < label.Left() + label.Width(); ++x) {
            const std::uint32_t p = Frame().at(x, y);
            ASSERT_TRUE(p == kLime || p == kGrey) << std::hex << p << " at " << std::dec << x << ", " << y;
            // The comparison counts as 1 or 0, so this adds one for each lime pixel.
            limeInLabel += p == kLime;
        }
    // The loop accepts a box that is grey throughout, so this lower bound of 750 pixels is what
    // proves that the characters were drawn.
    EXPECT_GE(limeInLabel, 250 * 3);

    // Grey body everywhere else.
    auto inFace = [&](int x, int y) {
        // Each box is left, top, right, bottom, with the far sides at start plus size: the disc's
        // 232 + 150 = 382 and 160 + 150 = 310. The label's box is read from the control because
        // its size depends on the font.
        const TRect boxes[] = {{232, 160, 382, 310}, {163, 120, 238, 195}, {371, 120, 446, 195},
                               {label.Left(), label.Top(), label.Left() + label.Width(), label.Top() + label.Height()}};
        for (const TRect& r : boxes)
            if (r.Contains(x, y))
                return true;
        return false;
    };
    // The range leaves out the title strip and the borders, which were compared above.
    for (int y = 22; y < 515; ++y)
        for (int x = 5; x < 595; ++x)
            if (!inFace(x, y)) {
                ASSERT_EQ(Frame().at(x, y), kGrey) << x << ", " << y;
            }
}

TEST_F(MainWindow, keeps_the_face_in_place_when_the_window_grows)
{
    ShowForm();
    // Growing the window moves the border panels but not the face: the right panel goes to 900 - 5
    // = 895 and the bottom one to 700 - 5 = 695, while the disc stays at 232.
    Form1->SetBounds(Form1->Left(), Form1->Top(), 900, 700);
    Pump();
    ASSERT_EQ(Frame().width, 900);
    EXPECT_EQ(Frame().at(232 + 74, 160 + 72), kLime);
    EXPECT_EQ(Form1->Image10->Left(), 232);
    EXPECT_EQ(Form1->Panel4->Left(), 895);
    EXPECT_EQ(Form1->Panel2->Top(), 695);
}

// Another screen resolution scales the layout by the form font's new text
// height over the design's 13; the minimum size stays.
TEST_F(MainWindow, scales_for_another_pixels_per_inch)
{
    // Set before the form is built, since the scaling is already expected right after construction
    // and the form is never shown here.
    screen.ppi = 144;
    TForm1* form = new TForm1(&App());
    // The height is asked of the same screen the form uses, so the expected values follow whatever
    // font is found.
    const int textHeight = screen.textMetrics({"MS Sans Serif", ScaleInt(-11, 144, 96), false, false}).height;
    // With a height of 13 the layout would scale by 13 / 13, and the checks below would pass even
    // if nothing were scaled.
    ASSERT_NE(textHeight, 13);
    // Two ratios are at work: the form's own font follows the resolution, 144 over 96, while the
    // positions, sizes and the label's font follow the measured text height over 13.
    EXPECT_EQ(form->Font.Height, ScaleInt(-11, 144, 96));
    EXPECT_EQ(form->TextHeight, textHeight);
    EXPECT_EQ(form->Image10->Left(), ScaleInt(232, textHeight, 13));
    EXPECT_EQ(form->Image10->Width(), ScaleInt(150, textHeight, 13));
    EXPECT_EQ(form->Image11->Top(), ScaleInt(120, textHeight, 13));
    EXPECT_EQ(form->Label1->Font().Height, ScaleInt(-96, textHeight, 13));
    EXPECT_EQ(form->ClientWidth(), ScaleInt(592, textHeight, 13));
    EXPECT_EQ(form->Constraints().MinWidth, 600);
    EXPECT_EQ(form->Constraints().MinHeight, 520);
    delete form;
}

TEST_F(MainWindow, at_96_pixels_per_inch_nothing_is_scaled)
{
    // The form is not shown, so its width is still the design's 592 and not the minimum of 600.
    TForm1* form = new TForm1(&App());
    EXPECT_EQ(form->Font.Height, -11);
    EXPECT_EQ(form->Image10->Left(), 232);
    EXPECT_EQ(form->ClientWidth(), 592);
    delete form;
}

// Start-up through the program's entry point.
class StartUp : public OffscreenAppTest {
protected:
    // Runs the program once, from WinMain to its return. Resources and failures must be set on the
    // screen beforehand, because nothing can be changed from outside while the loop runs. Without
    // the idle hook the loop would have nothing to end it.
    int RunProgram()
    {
        screen.executable = "C:\\Peekaboo\\PEEKABOO.EXE";
        // The loop waits for input; once it has nothing left to do, the
        // user closes the window.
        screen.onIdle = [] {
            // The hook can run while no form exists, so the pointer is checked first.
            if (Form1)
                Form1->Close();
        };
        const int result = WinMain(nullptr, nullptr, const_cast<char*>(""), SW_SHOWNORMAL);
        // Only the pointer is cleared. The form itself still belongs to the application, which is
        // why a test can count its window after this returns.
        Form1 = nullptr;
        return result;
    }
    // Windows that show pixels: the application's window has none.
    int VisibleWindows()
    {
        int n = 0;
        // The condition adds 1 or 0 for each window.
        for (HWND w : screen.windows())
            n += screen.window(w)->visible && !screen.window(w)->isApplicationWindow;
        return n;
    }
};

TEST_F(StartUp, runs_the_window_until_the_loop_ends_and_returns_0)
{
    AddProgramResources(screen);
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_TRUE(screen.messageBoxes.empty());
    // The form is still the application's, shown, until the application goes.
    EXPECT_EQ(VisibleWindows(), 1);
    // The one component is the form, so closing it did not remove it from the application.
    EXPECT_EQ(App().ComponentCount(), 1);
}

// One way for start-up to fail: setUp prepares the screen before the program runs, and text is the
// complete message expected in the box.
struct FailureCase {
    const char* what;
    std::function<void(platform::OffscreenPlatform&)> setUp;
    std::string text;
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.what;
}

// StartUp supplies RunProgram and the second base supplies GetParam, as StartUp itself takes no
// parameter.
class StartUpFailures : public StartUp, public ::testing::WithParamInterface<FailureCase> {};

// The return value is 0 here too, as after a normal run, so the message box and the missing window
// are what tell a failure apart.
TEST_P(StartUpFailures, show_one_message_box_and_return_0_with_no_window_open)
{
    GetParam().setUp(screen);
    EXPECT_EQ(RunProgram(), 0);
    ASSERT_EQ(screen.messageBoxes.size(), 1u);
    EXPECT_EQ(screen.messageBoxes[0].text, GetParam().text);
    EXPECT_EQ(screen.messageBoxes[0].caption, "Peekaboo");
    EXPECT_EQ(VisibleWindows(), 0);
}

// The cases fail at different depths: finding the layout, reading it, matching it to the form's
// components, and drawing. The last one throws an int, which a handler for Exception cannot catch,
// and still has to end in a message box.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpFailures,
    ::testing::Values(
        FailureCase{"no layout", [](platform::OffscreenPlatform&) {}, "Resource TFORM1 not found."},
        FailureCase{"unknown handler",
                    [](platform::OffscreenPlatform& s) {
                        s.addRcdata("TFORM1", "object Form1: TForm1\n  BorderStyle = bsNone\n  OnResize = FormResized\nend\n");
                    },
                    "Form layout, line 3: unknown handler 'FormResized' for OnResize."},
        FailureCase{"a component the form needs is missing",
                    [](platform::OffscreenPlatform& s) { s.addRcdata("TFORM1", "object Form1: TForm1\nend\n"); },
                    "The layout of TForm1 has no component 'Panel2' of the class the form expects."},
        FailureCase{"no font for the label",
                    [](platform::OffscreenPlatform& s) {
                        // The full resources are added so that the layout loads and the missing
                        // font is the only thing that can go wrong.
                        AddProgramResources(s);
                        // This text has to reach the message box unchanged, after the name of the
                        // control being drawn.
                        s.textFailure = "no font found for 'MS Sans Serif'";
                    },
                    "Cannot draw the text of Label1: no font found for 'MS Sans Serif'"},
        FailureCase{"something other than an Exception",
                    [](platform::OffscreenPlatform& s) { s.beforeResource = [](const std::string&) { throw 7; }; }, ""}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return TestName(info.param.what); });

// A damaged BITMAP resource, which the window system's loader would read
// past the end of, is found at start-up before anything loads it.
struct DamagedBitmap {
    const char* what;
    const char* name;
    // Edits the resource's bytes in place, before they are registered.
    std::function<void(std::string&)> damage;
    const char* fault;  // what the message says is wrong
};

void PrintTo(const DamagedBitmap& c, std::ostream* out)
{
    *out << c.what;
}

class StartUpWithDamagedBitmap : public StartUp, public ::testing::WithParamInterface<DamagedBitmap> {};

// Takes the healthy bytes of one resource, damages them and runs the program. The message has to
// name the resource and the fault.
TEST_P(StartUpWithDamagedBitmap, shows_one_message_box_naming_it_and_returns_0_with_no_window_open)
{
    const DamagedBitmap& c = GetParam();
    // The healthy set goes in first, so the one resource registered below is the only damaged one.
    AddProgramResources(screen);
    // Any name other than ID_B1 gets the pressed look, so a third resource would need its own
    // choice here.
    const char* file = std::string(c.name) == "ID_B1" ? "/close-normal.bmp" : "/close-pressed.bmp";
    // A bitmap file starts with a 14-byte file header that a BITMAP resource does not have, so the
    // resource's bytes begin at the info header.
    std::string bytes = ReadBuildFile(std::string(PEEKABOO_ART_DIR) + file).substr(14);
    c.damage(bytes);
    screen.addBitmapBytes(c.name, bytes);

    EXPECT_EQ(RunProgram(), 0);
    ASSERT_EQ(screen.messageBoxes.size(), 1u);
    const std::string& text = screen.messageBoxes[0].text;
    // Searching backwards from position 0 can match only at the start, so this tests that the text
    // begins with the phrase.
    EXPECT_EQ(text.rfind("The bitmap resource " + std::string(c.name) + " is damaged: Invalid bitmap: ", 0), 0u) << text;
    // The fault is searched for as a part of the text, so the details around it can change without
    // breaking the case.
    EXPECT_NE(text.find(c.fault), std::string::npos) << text;
    EXPECT_EQ(VisibleWindows(), 0);
    // No bitmap may stay loaded after the refusal, not even the healthy one of the two.
    EXPECT_EQ(screen.liveBitmaps(), 0);
}

// The edits use the info header's layout: its own size at offset 0, the width at 4 and the bits
// per pixel at 14, low byte first. The bytes FF FF FF 7F therefore read as 2147483647, and F2 FF
// FF FF as 4294967282. Lengths are given to std::string explicitly so that it takes exactly four
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpWithDamagedBitmap,
    ::testing::Values(
        DamagedBitmap{"ID_B1 cut to nothing", "ID_B1", [](std::string& b) { b.resize(0); }, "packed DIB too short (0 bytes"},
        DamagedBitmap{"ID_B1 cut to 4 bytes", "ID_B1", [](std::string& b) { b.resize(4); }, "packed DIB too short (4 bytes"},
        DamagedBitmap{"ID_B1 cut to its info header", "ID_B1", [](std::string& b) { b.resize(40); }, "colour table truncated"},
        DamagedBitmap{"ID_B1 cut to 100 bytes", "ID_B1", [](std::string& b) { b.resize(100); }, "colour table truncated"},
        DamagedBitmap{"ID_B1 cut short of its pixels", "ID_B1", [](std::string& b) { b.resize(b.size() - 100); }, "pixel data truncated"},
        DamagedBitmap{"ID_B1 at 32 bits per pixel", "ID_B1", [](std::string& b) { b[14] = 32; }, "at 32 bits per pixel needs"},
        DamagedBitmap{"ID_B1 with a huge width", "ID_B1", [](std::string& b) { b.replace(4, 4, std::string("\xFF\xFF\xFF\x7F", 4)); },
                      "absurd size 2147483647 x 20"},
        DamagedBitmap{"ID_B2 cut to its info header", "ID_B2", [](std::string& b) { b.resize(40); }, "colour table truncated"},
        DamagedBitmap{"ID_B2 at 32 bits per pixel", "ID_B2", [](std::string& b) { b[14] = 32; }, "at 32 bits per pixel needs"},
        DamagedBitmap{"ID_B2 with a header size of 0xFFFFFFF2", "ID_B2",
                      [](std::string& b) { b.replace(0, 4, std::string("\xF2\xFF\xFF\xFF", 4)); }, "4294967282-byte info header"}),
    [](const ::testing::TestParamInfo<DamagedBitmap>& info) { return TestName(info.param.what); });

// The counterpart to the damaged cases: it would fail if the check refused good bitmaps or left a
// handle of its own open.
TEST_F(StartUp, healthy_bitmap_resources_pass_the_check_and_load_as_before)
{
    AddProgramResources(screen);
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_TRUE(screen.messageBoxes.empty());
    EXPECT_EQ(screen.bitmapResources().size(), 2u);
    EXPECT_EQ(screen.liveBitmaps(), 1);  // ID_B1, on the close button
}

}  // namespace
