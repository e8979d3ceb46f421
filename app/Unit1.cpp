#include "app/Unit1.h"

TForm1* Form1 = nullptr;

const HandlerTable& TForm1::Handlers()
{
    static const HandlerTable handlers = HandlerTable()
                                             .Add("Image9Click", &TForm1::Image9Click)
                                             .Add("Image9MouseDown", &TForm1::Image9MouseDown)
                                             .Add("Image9MouseUp", &TForm1::Image9MouseUp)
                                             .Add("Image3MouseDown", &TForm1::Image3MouseDown)
                                             .Add("FormResize", &TForm1::FormResize)
                                             .Add("ApplicationEvents1Message", &TForm1::ApplicationEvents1Message)
                                             .Add("Image8MouseDown", &TForm1::Image8MouseDown)
                                             .Add("Image8MouseUp", &TForm1::Image8MouseUp)
                                             .Add("FormCreate", &TForm1::FormCreate)
                                             .Add("Image8MouseMove", &TForm1::Image8MouseMove);
    return handlers;
}

TForm1::TForm1(TComponent* Owner) : TForm(Owner, "TForm1", Handlers())
{
    Image9->Picture()->Bitmap()->SetHandle(LoadBitmapA(HInstance, "ID_B1"));
    Resizing = false;
}

void TForm1::FormCreate(TObject* Sender)
{
    DoubleBuffered = true;
    Panel2->DoubleBuffered = true;
    Panel3->DoubleBuffered = true;
    Panel4->DoubleBuffered = true;
}

// --- title bar -------------------------------------------------------------

void TForm1::FormResize(TObject* Sender)
{
    // The strip runs between the border columns; the close button keeps
    // 62 pixels left of the right border.
    Image3->SetWidth(ClientWidth() - 10);
    Image9->SetLeft(Panel4->Left() - 62);
    Repaint();
}

void TForm1::Image3MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)
{
    StartWindowDrag(Button);
}

void TForm1::StartWindowDrag(TMouseButton Button)
{
    if (Button != mbLeft)
        return;
    // End the press on the strip, then hand it to the window system as a
    // press on a caption: its move loop runs until the button comes up.
    SendMessageA(Handle(), WM_LBUTTONUP, 0, 0);
    SendMessageA(Handle(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void TForm1::Image9MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)
{
    Image9->Picture()->Bitmap()->SetHandle(LoadBitmapA(HInstance, "ID_B2"));
}

void TForm1::Image9MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)
{
    Image9->Picture()->Bitmap()->SetHandle(LoadBitmapA(HInstance, "ID_B1"));
}

void TForm1::Image9Click(TObject* Sender)
{
    Close();
}

// --- resizing by the grips -------------------------------------------------

void TForm1::Image8MouseMove(TObject* Sender, TShiftState Shift, int X, int Y)
{
    ResizeMode = StrToInt(LastChar(static_cast<TComponent*>(Sender)->Name()));
}

void TForm1::Image8MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)
{
    Resizing = true;
}

void TForm1::Image8MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)
{
    Resizing = false;
}

void TForm1::ApplicationEvents1Message(tagMSG& Msg, bool& Handled)
{
    GetCursorPos(&CursorPos);
    if (!Resizing)
        return;
    const int X = CursorPos.x;
    const int Y = CursorPos.y;
    // One setter call per step; each applies the minimum size and reads the
    // bounds the steps before it left.
    switch (ResizeMode) {
    case 4:  // bottom-left corner
        SetWidth(Left() - X + Width());
        SetLeft(X);
        SetHeight(Y - Top());
        SetTop(Y - Height());
        break;
    case 5:  // bottom-right corner
        SetWidth(X - Left() + 10);
        SetHeight(Y - Top() + 10);
        break;
    case 6:  // bottom edge
        SetHeight(Y - Top() + 10);
        break;
    case 7:  // left edge
        SetWidth(Left() - X + Width());
        SetLeft(X);
        break;
    case 8:  // right edge
        SetWidth(X - Left() + 10);
        break;
    default:
        break;
    }
}
