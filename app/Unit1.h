// The main window: a borderless, skinned form whose layout is the form
// resource TFORM1, made from Unit1.form.
#pragma once

#include "forms/forms.h"

class TForm1 : public TForm {
public:
    // Components created from the layout.
    TPanel* Panel2 = Published<TPanel>("Panel2");
    TImage* Image4 = Published<TImage>("Image4");
    TImage* Image5 = Published<TImage>("Image5");
    TImage* Image6 = Published<TImage>("Image6");
    TPanel* Panel3 = Published<TPanel>("Panel3");
    TImage* Image7 = Published<TImage>("Image7");
    TPanel* Panel4 = Published<TPanel>("Panel4");
    TImage* Image8 = Published<TImage>("Image8");
    TImage* Image3 = Published<TImage>("Image3");
    TImage* Image1 = Published<TImage>("Image1");
    TImage* Image2 = Published<TImage>("Image2");
    TImage* Image9 = Published<TImage>("Image9");
    TApplicationEvents* ApplicationEvents1 = Published<TApplicationEvents>("ApplicationEvents1");
    TImage* Image10 = Published<TImage>("Image10");
    TImage* Image11 = Published<TImage>("Image11");
    TImage* Image12 = Published<TImage>("Image12");
    TLabel* Label1 = Published<TLabel>("Label1");

    // Handlers the layout names.
    void Image9Click(TObject* Sender);
    void Image9MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image9MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image3MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void FormResize(TObject* Sender);
    void ApplicationEvents1Message(tagMSG& Msg, bool& Handled);
    void Image8MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image8MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void FormCreate(TObject* Sender);
    void Image8MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);

    // Resize state, shared by the grips' handlers and the message hook.
    POINT CursorPos{0, 0};      // screen position of the cursor
    bool Resizing = false;      // a grip is pressed
    int ResizeMode = 0;         // which grip: the last digit of its name

    explicit TForm1(TComponent* Owner);

    static const HandlerTable& Handlers();

private:
    void StartWindowDrag(TMouseButton Button);
};

extern TForm1* Form1;
