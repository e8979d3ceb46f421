// The application object: creates the forms, runs the message loop with its
// application-wide hook, and reports exceptions to the user.
#pragma once

#include "forms/component.h"
#include "forms/form.h"

#include <vector>

class TApplicationEvents;

class TApplication : public TComponent, private platform::WindowClient {
public:
    TApplication();
    ~TApplication() override;

    // Also checks every resource of the executable, throwing
    // EInvalidGraphic for a damaged one before anything reads it.
    void Initialize();

    // Creates a form of class F owned by the application and stores it in
    // *reference; the first form created becomes the main form.
    template <class F>
    void CreateForm(F** reference)
    {
        F* form = new F(this);
        *reference = form;
        if (!mainForm_)
            mainForm_ = form;
        form->AfterConstruction();
    }

    // Shows the main form and handles messages until Terminate().
    void Run();
    // Handles the messages already queued, then returns.
    void ProcessMessages();
    // Passes one message through the hooks and, unless one handled it, to
    // its window.
    void HandleMessage(tagMSG& msg);
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Minimises the application to its taskbar entry; the main form goes
    // with it, and comes back, shown where it was and active, when the
    // user restores the entry.
    void Minimize();
    bool Minimized() const { return minimized_; }

    // Shows an exception to the user in a modal message box.
    void ShowException(const Exception* exception);
    // What an exception raised while handling a message gets: the mouse is
    // let go and the exception shown, and the loop goes on.
    void HandleException(const Exception& exception);
    // The same for anything thrown that is not an Exception.
    void HandleUnknownException();

    TForm* MainForm() const { return mainForm_; }
    // Unless set, formed from the executable's name (TitleFromExecutableName).
    const String& Title() const;
    void SetTitle(const String& title);
    // The hidden window that carries the taskbar entry.
    HWND Handle();

    // Called by TApplicationEvents as they come and go.
    void AddEvents(TApplicationEvents* events);
    void RemoveEvents(TApplicationEvents* events);

private:
    // What the user does to the taskbar entry reaches the application's
    // window; the main form stands for it.
    bool windowEvent(const platform::Event& event, LRESULT& result) override;
    // Shows the main form if need be and makes it the active window; false
    // when there is nothing to activate now.
    bool ActivateMainForm();
    void CheckResources();
    // Passes a message to the hooks; true when one handled it.
    bool RunHooks(tagMSG& msg);

    TForm* mainForm_ = nullptr;
    HWND handle_ = nullptr;
    bool destroying_ = false;
    bool minimized_ = false;
    int modalBoxes_ = 0;  // message boxes up now
    bool restoring_ = false;  // restored, and the window system's focus not yet placed
    mutable String title_;
    mutable bool titleSet_ = false;
    bool terminated_ = false;
    std::vector<TComponentRef<TApplicationEvents>> events_;
};

// Hooks into the application's loop from a form's layout.
class TApplicationEvents : public TComponent {
public:
    explicit TApplicationEvents(TComponent* Owner);
    ~TApplicationEvents() override;
    const ClassInfo& Class() const override;

    // Sees every message the loop takes from the queue, before it is
    // dispatched; setting Handled stops the dispatch.
    TMessageEvent OnMessage;
};

// The one application object of the process. Tests may point it elsewhere.
extern TApplication* Application;
// The executable's module instance, for loading its resources.
extern HINSTANCE HInstance;

// The title an application gets when the program sets none: the
// executable's file name without its folder, cut at its first ".", with
// every character after the first in lower case.
String TitleFromExecutableName(const String& path);

// The text shown for an exception: its message, with "." appended when the
// message is not empty and its last character sorts after ".".
String ExceptionText(const String& message);
