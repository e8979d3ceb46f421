/*
 * Checks how the application words its errors and title, vets its bitmap resources, and runs its
 * message loop and taskbar entry. The tests act as the user through the offscreen screen and the
 * message queue, let Pump deliver what is queued, and then read the outcome from message boxes,
 * window states and the active window. Text and title rules are tried alone first; the loop tests
 * then rely on them for the wording of the boxes. One test calls Run itself, and there an idle
 * callback plays the user, since Run does not return until the application terminates.
 */
#include "support/offscreen_app.h"

namespace {

struct TextCase {
    const char* message;
    const char* shown;
};

// GoogleTest finds this overload by argument type and uses it to print the parameter; without it
// the struct would appear as raw bytes, here mostly pointer values.
void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << '"' << c.message << '"';
}

class ExceptionTextRule : public ::testing::TestWithParam<TextCase> {};

// The last character decides: a dot is added if its code is greater than that of '.', 0x2E. An
// empty message has no last character and stays empty.
TEST_P(ExceptionTextRule, appends_a_dot_only_after_characters_that_sort_after_it)
{
    EXPECT_EQ(ExceptionText(GetParam().message), GetParam().shown);
}

// The slash, 0x2F, is just above the dot and gets one, while '-', 0x2D, is just below and does
// not. '?' is above as well, hence "Really?.". The 0xE9 case needs an unsigned comparison: as a
// signed char it would be -23 and sort before the dot.
INSTANTIATE_TEST_SUITE_P(Cases, ExceptionTextRule,
                         ::testing::Values(TextCase{"", ""}, TextCase{"Out of paper", "Out of paper."},
                                           TextCase{"Done.", "Done."}, TextCase{"Really?", "Really?."},
                                           TextCase{"Stop!", "Stop!"}, TextCase{"(1 + 1)", "(1 + 1)"},
                                           TextCase{"a-", "a-"}, TextCase{"ends in a slash/", "ends in a slash/."},
                                           TextCase{"12", "12."}, TextCase{"x ", "x "},
                                           TextCase{"caf\xE9", "caf\xE9."}));

struct TitleCase {
    const char* path;
    const char* title;
};

void PrintTo(const TitleCase& c, std::ostream* out)
{
    *out << '"' << c.path << '"';
}

class TitleRule : public ::testing::TestWithParam<TitleCase> {};

// The folder goes first, then everything from the first dot on. The first letter keeps its case
// and the rest is lowered, so PEEKABOO.EXE gives Peekaboo but peekaboo.exe gives peekaboo.
TEST_P(TitleRule, is_the_file_name_cut_at_its_first_dot_with_the_rest_lower_case)
{
    EXPECT_EQ(TitleFromExecutableName(GetParam().path), GetParam().title);
}

// Both kinds of slash end a folder. The dir.with.dots case would break if the dot were searched
// for before the folder is removed, and a name that starts with a dot leaves an empty title.
INSTANTIATE_TEST_SUITE_P(Cases, TitleRule,
                         ::testing::Values(TitleCase{"C:\\Program Files\\Peekaboo\\peekaboo.exe", "peekaboo"},
                                           TitleCase{"C:\\APPS\\PEEKABOO.EXE", "Peekaboo"},
                                           TitleCase{"D:\\x\\my.game.v2.exe", "my"},
                                           TitleCase{"/usr/local/bin/PeekABoo", "Peekaboo"},
                                           TitleCase{"peek_a_BOO.exe", "peek_a_boo"},
                                           TitleCase{"C:\\dir.with.dots\\Tool.exe", "Tool"},
                                           TitleCase{"C:\\a\\.hidden", ""}));

class BitmapResourceCheck : public OffscreenAppTest {};

// Initialize checks every BITMAP resource the executable has, whatever its
// name, and names the first damaged one.
TEST_F(BitmapResourceCheck, passes_healthy_resources_and_names_a_damaged_one)
{
    // A BITMAP resource holds the file's contents without the 14-byte file header, so that header
    // is cut off.
    const std::string healthy = MakeBitmapFile(platform::Pixels(3, 2, 0x123456)).substr(14);
    screen.addBitmapBytes("A_PICTURE", healthy);
    screen.addBitmapBytes("#7", healthy);
    EXPECT_NO_THROW(App().Initialize());

    // Three pixels of 24 bits take 9 bytes, padded to 12, so two rows occupy 24 bytes. Cutting 4
    // removes the last row's 3 bytes of padding and one byte of its last pixel, which leaves 20.
    // The padding after the last row is not required, so the need is 12 + 9 = 21; cutting just 3
    // bytes would still leave enough.
    screen.addBitmapBytes("#8", healthy.substr(0, healthy.size() - 4));  // into the last row's pixels
    try {
        App().Initialize();
        // Reached if Initialize returns normally. Catching by hand, not with EXPECT_THROW, gives
        // access to the message.
        ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message, "The bitmap resource #8 is damaged: Invalid bitmap: pixel data truncated: 3 x 2 at 24 bits per pixel "
                             "needs 21 bytes, 20 present");
    }
}

// Tests call SetUpForm themselves instead of relying on SetUp, so that they can prepare the screen
// first, build the form anew for several cases, or do without it. The form is owned by the
// application and the picture by the form, so both pointers are plain ones.
class MessageLoop : public OffscreenAppTest {
protected:
    // A shown form with a 100 x 100 picture at (10, 10).
    void SetUpForm()
    {
        form = new TForm(&App());
        form->SetBounds(100, 100, 300, 200);
        image = new TImage(form);
        image->SetBounds(10, 10, 100, 100);
        image->SetParent(form);
        form->Show();
        Pump();
    }
    TForm* form = nullptr;
    TImage* image = nullptr;
};

TEST_F(MessageLoop, shows_an_exception_from_a_handler_and_goes_on)
{
    // The caption of the box below comes from this path by the title rule: PEEKABOO.EXE becomes
    // Peekaboo.
    screen.executable = "C:\\Games\\PEEKABOO.EXE";
    SetUpForm();
    int downs = 0;
    image->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
        ++downs;
        throw EConvertError("'x' is not a valid integer value");
    };
    // With the form at (100, 100) and the picture at (10, 10) in it, this is point (40, 40) of the
    // picture.
    MoveTo(150, 150);
    Press();
    // An assertion, not an expectation, because the next lines index the vector.
    ASSERT_EQ(screen.messageBoxes.size(), 1u);
    EXPECT_EQ(screen.messageBoxes[0].text, "'x' is not a valid integer value.");
    EXPECT_EQ(screen.messageBoxes[0].caption, "Peekaboo");
    // The press's hold on the mouse was let go.
    EXPECT_EQ(form->MouseCapture(), nullptr);
    // The form's record of the capture and the platform's are separate, and both must be cleared
    // although the handler left by an exception.
    EXPECT_EQ(screen.capture(), nullptr);

    // The loop and the window go on working.
    Release();
    // A handler that throws again is reported again, unlike a paint that keeps failing.
    Press();
    EXPECT_EQ(downs, 2);
    EXPECT_EQ(screen.messageBoxes.size(), 2u);
}

TEST_F(MessageLoop, a_throwing_message_hook_is_shown_and_the_message_still_reaches_nothing_else)
{
    SetUpForm();
    auto* hook = new TApplicationEvents(form);
    int calls = 0;
    hook->OnMessage = [&](tagMSG& msg, bool&) {
        // The counter is reached only for button presses, so the move before them does not use up
        // the one throw.
        if (msg.message == WM_LBUTTONDOWN && ++calls == 1)
            throw 42;  // not an Exception: shown with no text
    };
    int downs = 0;
    image->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++downs; };
    MoveTo(150, 150);
    Press();
    Release();
    ASSERT_EQ(screen.messageBoxes.size(), 1u);
    EXPECT_EQ(screen.messageBoxes[0].text, "");
    // A message whose hook threw is not passed on to its window.
    EXPECT_EQ(downs, 0);
    Press();
    EXPECT_EQ(downs, 1);
}

TEST_F(MessageLoop, the_hook_sees_queued_messages_before_their_window_and_can_handle_them)
{
    SetUpForm();
    std::vector<std::string> order;
    auto* hook = new TApplicationEvents(form);
    hook->OnMessage = [&](tagMSG& msg, bool& handled) {
        if (msg.message == WM_LBUTTONDOWN) {
            order.push_back("hook");
            // The size includes the entry just added. On the first press it is 1, so the control
            // gets the message and makes it 2; on the second press it is 3 and the message counts
            // as handled.
            handled = order.size() > 2;  // the second press is kept from the window
        }
    };
    image->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { order.push_back("control"); };
    MoveTo(150, 150);
    Press();
    Release();
    Press();
    Release();
    EXPECT_EQ(order, (std::vector<std::string>{"hook", "control", "hook"}));
}

TEST_F(MessageLoop, a_paint_that_fails_is_reported_once)
{
    SetUpForm();
    auto* label = new TLabel(form);
    // Keeps the 60 x 20 bounds given next, whatever the caption.
    label->SetAutoSize(false);
    label->SetBounds(10, 120, 60, 20);
    label->SetParent(form);
    // The error text names the control, so it needs a known name.
    label->SetName("Greeting");
    screen.textFailure = "no font found for 'Nowhere Sans'";
    label->SetCaption("Hello");
    // The first pump paints and reports; the second shows that the failure is not reported again
    // while nothing has changed.
    Pump();
    Pump();
    ASSERT_EQ(screen.messageBoxes.size(), 1u);
    EXPECT_EQ(screen.messageBoxes[0].text, "Cannot draw the text of Greeting: no font found for 'Nowhere Sans'");  // no "." after a quote
    // Once a font is there again, the next change paints normally.
    screen.textFailure.clear();
    label->SetCaption("Hi");
    Pump();
    EXPECT_EQ(screen.messageBoxes.size(), 1u);
}

// The limit is on the product of width and height: 20000 x 20000 is 400000000 pixels, well over
// 67108864, while 320 x 240 is 76800.
TEST_F(MessageLoop, a_form_grown_too_large_to_draw_says_so_once_and_paints_again_once_smaller)
{
    SetUpForm();
    form->SetName("Big");
    form->SetBounds(0, 0, 20000, 20000);
    Pump();
    Pump();
    ASSERT_EQ(screen.messageBoxes.size(), 1u);
    EXPECT_EQ(screen.messageBoxes[0].text, "Big is too large to be drawn: 20000 x 20000 pixels, of at most 67108864.");
    form->SetBounds(0, 0, 320, 240);
    Pump();
    EXPECT_EQ(screen.messageBoxes.size(), 1u);
    // The frame has the new size, so painting really resumed and the missing second box does not
    // merely mean that nothing was drawn.
    EXPECT_EQ(screen.window(form->Handle())->frame.width, 320);
    EXPECT_EQ(screen.window(form->Handle())->frame.height, 240);
}

TEST_F(MessageLoop, closing_the_main_form_ends_the_loop)
{
    // The first form made through CreateForm becomes the main form, which a form made with plain
    // new, as in SetUpForm, does not.
    App().CreateForm(&form);
    form->Show();
    form->Close();
    // Closing must both set the application's flag and ask the queue to quit. Neither needs a pump
    // here.
    EXPECT_TRUE(App().Terminated());
    EXPECT_TRUE(queue.queue().quitAsked());
}

// What the user does to the taskbar entry reaches the application's window;
// the main form follows it.
class TaskbarEntry : public OffscreenAppTest {
protected:
    // The form is left hidden so that each test decides how it first appears. The other window is
    // created directly on the screen, so the application has no form for it, and it lies clear of
    // the main form.
    void SetUp() override
    {
        App().CreateForm(&form);
        form->SetBounds(100, 120, 300, 200);
        other = screen.createWindow({600, 500, 100, 100}, nullptr, platform::kNoColorKey, nullptr);
    }
    HWND Entry() { return App().Handle(); }
    // Looks the window up anew on each call and dereferences it at once, so the form must already
    // have a native window.
    const platform::OffscreenPlatform::Window& FormWindow() { return *screen.window(form->Handle()); }

    TForm* form = nullptr;
    HWND other = nullptr;  // another program's window
};

TEST_F(TaskbarEntry, activating_it_activates_the_main_form)
{
    form->Show();
    Pump();
    // Takes the activation away from the form first; otherwise the form would be active whether or
    // not the entry passed it on.
    screen.showWindow(other, platform::ShowMode::Normal);
    ASSERT_EQ(screen.activeWindow(), other);
    screen.activateByUser(Entry());
    Pump();
    EXPECT_EQ(screen.activeWindow(), form->Handle());
    EXPECT_EQ(screen.windows().back(), form->Handle()) << "the form is not on top";
}

TEST_F(TaskbarEntry, minimising_hides_the_form_and_restoring_brings_it_back_where_it_was_and_active)
{
    form->Show();
    Pump();
    // Bounds and pixels are copied, not referenced, so they still hold the state before minimising
    // when compared at the end.
    const platform::Bounds shownAt = FormWindow().bounds;
    const std::vector<std::uint32_t> look = FormWindow().frame.data;
    screen.showWindow(other, platform::ShowMode::Normal);

    screen.minimizeByUser(Entry());
    Pump();
    EXPECT_TRUE(App().Minimized());
    // The native window and the form's own Showing are checked separately, since they must change
    // together.
    EXPECT_FALSE(FormWindow().visible);
    EXPECT_FALSE(form->Showing());

    screen.restoreByUser(Entry());
    Pump();
    EXPECT_FALSE(App().Minimized());
    EXPECT_TRUE(FormWindow().visible);
    EXPECT_TRUE(form->Showing());
    EXPECT_EQ(FormWindow().bounds, shownAt);
    EXPECT_EQ(FormWindow().frame.data, look);
    EXPECT_EQ(screen.activeWindow(), form->Handle());
}

TEST_F(TaskbarEntry, takes_the_window_systems_focus_only_right_after_a_restore)
{
    // A window manager's focus request for the entry: declined while the
    // main form can take the focus itself, taken once right after a restore,
    // when the form may not be on the screen yet.
    form->Show();
    Pump();
    EXPECT_EQ(screen.offerFocus(Entry()), MA_NOACTIVATE);
    screen.minimizeByUser(Entry());
    Pump();
    screen.restoreByUser(Entry());
    // There is no pump between the restore and this offer, so the form has not yet had the chance
    // to come back. The offer is accepted once; the next one is declined even though still nothing
    // was pumped.
    EXPECT_EQ(screen.offerFocus(Entry()), MA_ACTIVATE);
    EXPECT_EQ(screen.offerFocus(Entry()), MA_NOACTIVATE);
    Pump();
    EXPECT_EQ(screen.activeWindow(), form->Handle());
}

TEST_F(TaskbarEntry, closing_it_closes_the_main_form_which_ends_the_application)
{
    form->Show();
    // The request goes to the entry, yet the end result must equal that of closing the main form
    // directly.
    screen.askToClose(Entry());
    Pump();
    EXPECT_TRUE(App().Terminated());
    EXPECT_TRUE(queue.queue().quitAsked());
}

TEST_F(TaskbarEntry, a_start_minimised_without_activation_shows_only_the_entry_until_it_is_restored)
{
    screen.startup = platform::StartupShow::MinimizedNoActivate;
    screen.showWindow(other, platform::ShowMode::Normal);
    // The loop waits for input: once it has settled, the user restores the
    // entry, and once that has settled too, the program ends.
    int idles = 0;
    // These start with the opposite of what is expected, so the checks after Run also fail if the
    // idle callback was never called.
    bool minimizedAtFirst = false;
    bool formShownAtFirst = true;
    HWND activeAtFirst = nullptr;
    screen.onIdle = [&] {
        if (++idles == 1) {
            minimizedAtFirst = App().Minimized() && screen.window(Entry())->minimized;
            // HandleAllocated comes first because FormWindow needs an existing window, and at this
            // point the form may not have one.
            formShownAtFirst = form->HandleAllocated() && FormWindow().visible;
            activeAtFirst = screen.activeWindow();
            screen.restoreByUser(Entry());
        } else {
            // Without this Run would go on waiting and the test would not end.
            App().Terminate();
        }
    };
    App().Run();
    EXPECT_TRUE(minimizedAtFirst);
    EXPECT_FALSE(formShownAtFirst) << "the form showed";
    EXPECT_EQ(activeAtFirst, other) << "the start took the focus";
    // Stops the test here if there is no window, since the lines below dereference it.
    ASSERT_TRUE(form->HandleAllocated());
    EXPECT_TRUE(FormWindow().visible);
    EXPECT_EQ(screen.activeWindow(), form->Handle());
}

// A hook may destroy hooks, its own form included, while the loop is
// passing it a message: the hooks that are gone see nothing more, the
// others go on, and so does the loop.
TEST_F(MessageLoop, a_hook_may_destroy_hooks_while_they_are_being_called)
{
    // The number after each name tells which posted message the hook saw: "third 2" is the third
    // hook receiving the second one.
    struct Case {
        const char* what;
        std::vector<std::string> seen;  // by the hooks, first message then second
        bool formSurvives;
    };
    const Case cases[] = {
        {"a later hook", {"first 1", "first 2", "third 2"}, true},
        {"itself", {"first 1", "third 1", "third 2"}, true},
        {"the form that owns every hook", {"first 1"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUpForm();
        std::vector<std::string> seen;
        auto* first = new TApplicationEvents(form);
        auto* second = new TApplicationEvents(form);
        auto* third = new TApplicationEvents(form);
        const std::string what = c.what;
        first->OnMessage = [&, what](tagMSG& msg, bool&) {
            // Mouse, paint and other system messages also pass through the hooks; leaving them out
            // keeps the record down to the two posted messages.
            if (msg.message < WM_USER)
                return;
            seen.push_back("first " + std::to_string(msg.message - WM_USER));
            // The destruction happens during the first message. The second one shows who is left.
            if (msg.message != WM_USER + 1)
                return;
            if (what == "a later hook") {
                delete second;
                delete third;
                third = new TApplicationEvents(form);  // made now: sees only later messages
                third->OnMessage = [&](tagMSG& m, bool&) {
                    if (m.message >= WM_USER)
                        seen.push_back("third " + std::to_string(m.message - WM_USER));
                };
            } else if (what == "itself") {
                delete second;
                delete first;  // the last thing this handler does: it goes too
            } else {
                // The pointer is cleared before the delete, so that the posting loop, the survival
                // check and the final delete all see that the form is gone.
                TForm* doomed = form;
                form = nullptr;
                delete doomed;
            }
        };
        second->OnMessage = [&](tagMSG& msg, bool&) {
            if (msg.message >= WM_USER)
                seen.push_back("second " + std::to_string(msg.message - WM_USER));
        };
        third->OnMessage = [&](tagMSG& msg, bool&) {
            if (msg.message >= WM_USER)
                seen.push_back("third " + std::to_string(msg.message - WM_USER));
        };
        for (UINT n : {1u, 2u}) {
            // With the form gone the message is posted to no window. It still runs through the
            // loop, and any hook left over would record it.
            queue.queue().postMessage(form ? form->Handle() : nullptr, WM_USER + n, 0, 0);
            Pump();
        }
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(form != nullptr, c.formSurvives);
        // An exception in the loop would have ended in a message box, so an empty list means that
        // none of the deletions raised one.
        EXPECT_TRUE(screen.messageBoxes.empty());
        // Takes the remaining hooks along before the locals their handlers refer to go out of
        // scope. After the third case the pointer is null and this does nothing.
        delete form;
    }
}

}  // namespace
