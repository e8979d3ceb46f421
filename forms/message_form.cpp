/*
 * Shows a modal box made of panels and labels and sized to its text. The constructor builds and
 * lays out the children; RunModal then shows the form and runs a message loop of its own on the
 * shared queue until dismissed_ is set, by the OK handlers during dispatch or by the loop itself
 * on a key or close message. The box lives on ShowMessageForm's stack, so it is gone when that
 * returns.
 */
#include "forms/message_form.h"

#include "forms/event_queue.h"
#include "forms/form.h"
#include "forms/standard_controls.h"

#include <algorithm>

namespace {

constexpr TColor kTitleBlue = 0xAB4D2A;  // RGB 2A4DAB, the chrome's dark blue
constexpr int kTitleHeight = 22;
constexpr int kMargin = 16;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kNarrowest = 240;

// Relies on Win32's numbering: the range takes in mouse moves and the left, right and middle
// button messages.
bool IsInput(UINT message)
{
    return (message >= WM_MOUSEMOVE && message <= WM_MBUTTONUP) || message == WM_KEYDOWN || message == WM_KEYUP;
}

class TMessageForm : public TForm {
public:
    TMessageForm(const String& text, const String& caption) : TForm(nullptr)
    {
        BorderStyle = TFormBorderStyle::bsNone;
        Position = TPosition::poScreenCenter;
        Caption = caption;

        auto* title = new TPanel(this);
        title->SetParent(this);
        title->BevelOuter = TBevelCut::bvNone;
        title->SetColor(kTitleBlue);
        auto* titleText = new TLabel(this);
        // Named early because a label that cannot draw its text puts its name in the error.
        titleText->SetName("TitleText");
        titleText->SetParent(title);
        titleText->Transparent = true;
        // Its text shows even without a font file: the message may be that
        // there is none.
        TFont boxFont;
        boxFont.BuiltInFallback = true;
        TFont titleFont = boxFont;
        titleFont.Bold = true;
        titleFont.Color = clWhite;
        // The font must be set before the caption. A label draws its text to measure it on each
        // change, so a caption set first would be drawn in the default font, without the fallback
        // asked for above.
        titleText->SetFont(titleFont);
        titleText->SetCaption(caption);

        auto* message = new TLabel(this);
        message->SetName("MessageText");
        message->SetParent(this);
        message->Transparent = true;
        message->SetFont(boxFont);
        message->SetCaption(text);

        button_ = new TPanel(this);
        button_->SetParent(this);
        auto* buttonText = new TLabel(this);
        buttonText->SetName("ButtonText");
        buttonText->SetParent(button_);
        buttonText->Transparent = true;
        buttonText->SetFont(boxFont);
        buttonText->SetCaption("OK");
        button_->OnClick = [this](TObject*) { dismissed_ = true; };
        // A click on the word OK lands on the label, not on the panel behind it, so both need the
        // handler.
        buttonText->OnClick = button_->OnClick;

        // The labels have already taken the size of their text. A message 300 wide gives 332; one
        // 100 wide under a short title gives the minimum, 240.
        const int width = std::max({kNarrowest, message->Width() + 2 * kMargin, titleText->Width() + 2 * kMargin});
        // A message 13 high gives 22 + 16 + 13 + 16 + 23 + 8 + 4 = 102. The button's top, counted
        // up from the bottom below, is then 67, which is 16 under the message.
        const int height = kTitleHeight + kMargin + message->Height() + kMargin + kButtonHeight + kMargin / 2 + 4;
        SetBounds(0, 0, width, height);
        // Inset by one pixel so that the panel does not cover the outline drawn by
        // PaintBackground.
        title->SetBounds(1, 1, width - 2, kTitleHeight);
        titleText->SetBounds(6, (kTitleHeight - titleText->Height()) / 2, titleText->Width(), titleText->Height());
        message->SetBounds(kMargin, kTitleHeight + kMargin, message->Width(), message->Height());
        button_->SetBounds((width - kButtonWidth) / 2, height - kMargin / 2 - 4 - kButtonHeight, kButtonWidth,
                           kButtonHeight);
        buttonText->SetBounds((kButtonWidth - buttonText->Width()) / 2, (kButtonHeight - buttonText->Height()) / 2,
                              buttonText->Width(), buttonText->Height());
    }

    void RunModal()
    {
        Show();
        platform::MessageQueue& queue = forms::Queue();
        MSG msg{};
        while (!dismissed_) {
            if (!queue.getMessage(msg)) {
                // The application's own loop must see the quit too.
                queue.postQuit(static_cast<int>(msg.wParam));
                break;
            }
            if (msg.hwnd == Handle()) {
                const bool dismissKey =
                    msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE);
                // Handled here and not dispatched; the loop's condition then ends it.
                if (dismissKey || msg.message == WM_CLOSE) {
                    dismissed_ = true;
                    continue;
                }
            } else if (IsInput(msg.message) || msg.message == WM_CLOSE) {
                continue;  // the other windows wait for the box
            }
            // Messages for other windows that are not input, such as paints, still go through, so
            // those windows stay drawn.
            queue.dispatchMessage(msg);
        }
        Hide();
    }

protected:
    void PaintBackground(TCanvas& canvas) override
    {
        TForm::PaintBackground(canvas);
        // A one-pixel outline, since no window manager frames the box.
        const int w = Width();
        const int h = Height();
        // Right and bottom are exclusive, so h - 1 to h is the last row. The base class paints
        // first, or it would cover these lines.
        canvas.FillRect({0, 0, w, 1}, kTitleBlue);
        canvas.FillRect({0, h - 1, w, h}, kTitleBlue);
        canvas.FillRect({0, 0, 1, h}, kTitleBlue);
        canvas.FillRect({w - 1, 0, w, h}, kTitleBlue);
    }

private:
    TPanel* button_ = nullptr;
    bool dismissed_ = false;
};

}  // namespace

void ShowMessageForm(const String& text, const String& caption)
{
    TMessageForm box(text, caption);
    box.RunModal();
}
