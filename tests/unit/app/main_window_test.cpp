#include "app/Unit1.h"
#include "support/offscreen_app.h"

namespace {

class MainWindow : public OffscreenAppTest {
protected:
    MainWindow() { AddProgramResources(screen); }

    TForm1* ShowForm()
    {
        App().Initialize();
        App().CreateForm(&form);
        form->Show();
        Pump();
        return form;
    }

    TForm1* form = nullptr;
};

TEST_F(MainWindow, smoke)
{
    ShowForm();
    const auto* w = screen.window(form->Handle());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->bounds.width, 600);
    SaveFrame(w->frame, "smoke");
}

}  // namespace
