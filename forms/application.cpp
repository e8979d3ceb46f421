#include "forms/application.h"

#include "forms/class_info.h"
#include "forms/message_form.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

TApplication& DefaultApplication()
{
    // Destroyed at exit, after the entry point has returned; it destroys the
    // forms and their windows. The backends live until the process ends.
    static TApplication application;
    return application;
}

}  // namespace

TApplication* Application = &DefaultApplication();
HINSTANCE HInstance = nullptr;

String TitleFromExecutableName(const String& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    String name = slash == String::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find('.');
    if (dot != String::npos)
        name.resize(dot);
    for (std::size_t i = 1; i < name.size(); ++i)
        name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    return name;
}

String ExceptionText(const String& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

// --- TApplication --------------------------------------------------------

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication()
{
    // Forms go first, while the window system can still close their windows.
    while (ComponentCount() > 0)
        delete Components(ComponentCount() - 1);
    if (handle_)
        platform::current().destroyWindow(handle_);
}

void TApplication::Initialize()
{
    HInstance = platform::current().moduleInstance();
}

const String& TApplication::Title() const
{
    if (!titleSet_) {
        title_ = TitleFromExecutableName(platform::current().executablePath());
        titleSet_ = true;
    }
    return title_;
}

void TApplication::SetTitle(const String& title)
{
    title_ = title;
    titleSet_ = true;
    if (handle_)
        platform::current().setApplicationTitle(handle_, title_);
}

HWND TApplication::Handle()
{
    if (!handle_)
        handle_ = platform::current().createApplicationWindow(Title());
    return handle_;
}

void TApplication::Run()
{
    if (!mainForm_)
        return;
    switch (platform::current().startupShow()) {
    case platform::StartupShow::Maximized:
        mainForm_->WindowState = TWindowState::wsMaximized;
        break;
    case platform::StartupShow::MinimizedNoActivate:
        mainForm_->WindowState = TWindowState::wsMinimized;
        break;
    case platform::StartupShow::Normal:
        break;
    }
    mainForm_->Show();
    MSG msg{};
    while (!terminated_ && platform::current().getMessage(msg))
        HandleMessage(msg);
}

void TApplication::ProcessMessages()
{
    MSG msg{};
    while (!terminated_ && platform::current().peekMessage(msg))
        HandleMessage(msg);
}

void TApplication::HandleMessage(tagMSG& msg)
{
    try {
        bool handled = false;
        // Copied: a hook may create or destroy hooks.
        const std::vector<TApplicationEvents*> hooks = events_;
        for (TApplicationEvents* hook : hooks) {
            if (hook->OnMessage)
                hook->OnMessage(msg, handled);
            if (handled)
                return;
        }
        platform::current().dispatchMessage(msg);
    } catch (const Exception& exception) {
        HandleException(exception);
    } catch (...) {
        HandleUnknownException();
    }
}

void TApplication::Terminate()
{
    terminated_ = true;
    platform::current().postQuit(0);
}

void TApplication::ShowException(const Exception* exception)
{
    const String text = ExceptionText(exception ? exception->Message : String());
    if (platform::current().messageBox(handle_, text, Title()))
        return;
    try {
        ShowMessageForm(text, Title());
    } catch (const std::exception& failure) {
        // Without a box of any kind, the message must still reach someone.
        std::fprintf(stderr, "%s: %s\n(the message box could not be shown: %s)\n", Title().c_str(), text.c_str(),
                     failure.what());
    }
}

void TApplication::HandleException(const Exception& exception)
{
    for (int i = 0; i < ComponentCount(); ++i) {
        if (auto* form = dynamic_cast<TForm*>(Components(i)))
            form->CancelMouseCapture();
    }
    ShowException(&exception);
}

void TApplication::HandleUnknownException()
{
    try {
        throw Exception("");
    } catch (const Exception& exception) {
        HandleException(exception);
    }
}

void TApplication::AddEvents(TApplicationEvents* events)
{
    events_.push_back(events);
}

void TApplication::RemoveEvents(TApplicationEvents* events)
{
    events_.erase(std::remove(events_.begin(), events_.end(), events), events_.end());
}

// --- TApplicationEvents ----------------------------------------------------

TApplicationEvents::TApplicationEvents(TComponent* Owner) : TComponent(Owner)
{
    if (Application)
        Application->AddEvents(this);
}

TApplicationEvents::~TApplicationEvents()
{
    if (Application)
        Application->RemoveEvents(this);
}

const ClassInfo& TApplicationEvents::Class() const
{
    return TApplicationEventsClass();
}
