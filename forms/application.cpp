#include "forms/application.h"

#include "forms/bitmap_file.h"
#include "forms/class_info.h"
#include "forms/event_queue.h"
#include "forms/message_form.h"
#include "platform/process.h"
#include "platform/resources.h"

#include <algorithm>
#include <exception>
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

// Posted to the application's window: activate the main form once the
// message that asked for it has been handled.
constexpr UINT kActivateMainForm = WM_USER + 1;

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
    destroying_ = true;
    // Forms go first, while the window system can still close their windows.
    while (ComponentCount() > 0)
        delete Components(ComponentCount() - 1);
    if (handle_)
        platform::current().destroyWindow(handle_);
}

void TApplication::Initialize()
{
    HInstance = platform::process().moduleInstance();
    CheckResources();
}

void TApplication::CheckResources()
{
    // The window system's loaders trust a resource's header and read past
    // the end of a damaged one; ours check every resource before any is
    // loaded. The first damaged one is reported.
    platform::Resources& resources = platform::resources();
    String damaged;  // what the first damaged one says
    bool damagedPicture = false;
    try {
        resources.checkResources();
    } catch (const platform::DamagedResource& e) {
        damaged = e.what();
    }
    // The icons are checked whatever else is damaged: the box that reports
    // it must not show a damaged icon.
    platform::Resources::Icons icons;
    try {
        icons = resources.iconResources();
    } catch (const platform::DamagedResource& e) {
        if (damaged.empty())
            damaged = e.what();
    }
    for (const platform::Resources::NamedBytes& group : icons.groups) {
        try {
            forms::CheckIconGroup(group.bytes, [&icons](unsigned id) -> const std::string* {
                const String name = "#" + std::to_string(id);
                for (const platform::Resources::NamedBytes& image : icons.images) {
                    if (image.name == name)
                        return &image.bytes;
                }
                return nullptr;
            });
        } catch (const EInvalidGraphic& e) {
            resources.leaveOutIcon(group.name);
            if (damaged.empty()) {
                damaged = "The icon resource " + group.name + " is damaged: " + e.Message;
                damagedPicture = true;
            }
        }
    }
    if (damagedPicture)
        throw EInvalidGraphic(damaged);
    if (!damaged.empty())
        throw Exception(damaged);

    std::vector<platform::Resources::Bitmap> bitmaps;
    try {
        bitmaps = resources.bitmapResources();
    } catch (const platform::DamagedResource& e) {
        throw Exception(e.what());
    } catch (const std::exception& e) {
        throw Exception(String("Cannot read the bitmap resources: ") + e.what());
    }
    for (const platform::Resources::Bitmap& bitmap : bitmaps) {
        try {
            forms::DecodePackedDib(bitmap.bytes);
        } catch (const EInvalidGraphic& e) {
            throw EInvalidGraphic("The bitmap resource " + bitmap.name + " is damaged: " + e.Message);
        }
    }
}

const String& TApplication::Title() const
{
    if (!titleSet_) {
        title_ = TitleFromExecutableName(platform::process().executablePath());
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
    if (!handle_) {
        forms::Queue();  // listening before the window can report anything
        handle_ = platform::current().createApplicationWindow(Title(), this);
    }
    return handle_;
}

void TApplication::Run()
{
    if (!mainForm_)
        return;
    switch (platform::process().startupShow()) {
    case platform::StartupShow::Maximized:
        mainForm_->WindowState = TWindowState::wsMaximized;
        mainForm_->Show();
        break;
    case platform::StartupShow::MinimizedNoActivate:
        // Only the taskbar entry: the form shows when the user restores it.
        Minimize();
        break;
    case platform::StartupShow::Normal:
        mainForm_->Show();
        break;
    }
    MSG msg{};
    while (!terminated_ && forms::Queue().getMessage(msg))
        HandleMessage(msg);
}

void TApplication::ProcessMessages()
{
    MSG msg{};
    while (!terminated_ && forms::Queue().peekMessage(msg))
        HandleMessage(msg);
}

void TApplication::HandleMessage(tagMSG& msg)
{
    try {
        if (!RunHooks(msg))
            forms::Queue().dispatchMessage(msg);
    } catch (const Exception& exception) {
        HandleException(exception);
    } catch (...) {
        HandleUnknownException();
    }
}

namespace {

// Ends the updates of the forms still there; every one is ended even when
// one fails, and the first failure is passed on.
void EndUpdates(const std::vector<TComponentRef<TForm>>& forms)
{
    std::exception_ptr failure;
    for (const TComponentRef<TForm>& ref : forms) {
        if (TForm* form = ref.Get()) {
            try {
                form->EndUpdate();
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace

bool TApplication::RunHooks(tagMSG& msg)
{
    // The forms' updates stay open while the hooks run, so that a hook that
    // moves or sizes a form (a resize step calls up to four setters) reaches
    // the window system with one bounds change and one present.
    std::vector<TComponentRef<TForm>> forms;
    for (int i = 0; i < ComponentCount(); ++i) {
        if (auto* form = dynamic_cast<TForm*>(Components(i))) {
            form->BeginUpdate();
            forms.emplace_back(form);
        }
    }
    bool handled = false;
    try {
        // Copied: a hook may create or destroy hooks, itself included. A
        // hook made meanwhile waits for the next message; one destroyed
        // meanwhile reads as null.
        const std::vector<TComponentRef<TApplicationEvents>> hooks = events_;
        for (const TComponentRef<TApplicationEvents>& ref : hooks) {
            TApplicationEvents* hook = ref.Get();
            if (!hook)
                continue;
            if (hook->OnMessage)
                hook->OnMessage(msg, handled);
            if (handled)
                break;
        }
    } catch (...) {
        try {
            EndUpdates(forms);
        } catch (...) {
            // The hook's failure is the one to report.
        }
        throw;
    }
    EndUpdates(forms);
    return handled;
}

void TApplication::Terminate()
{
    terminated_ = true;
    forms::Queue().postQuit(0);
}

void TApplication::Minimize()
{
    platform::current().showWindow(Handle(), platform::ShowMode::MinimizedNoActivate);
}

bool TApplication::ActivateMainForm()
{
    // While a modal box is up, it is what the user must answer; the window
    // system activates it for the application.
    if (terminated_ || minimized_ || !mainForm_ || modalBoxes_ > 0)
        return false;
    if (!mainForm_->Showing())
        mainForm_->Show();
    platform::current().activateWindow(mainForm_->Handle());
    return true;
}

bool TApplication::windowEvent(const platform::Event& event, LRESULT& result)
{
    if (destroying_ || event.window != handle_)
        return false;
    result = 0;
    try {
        switch (event.kind) {
        case platform::EventKind::Activated:
            // The application's window shows nothing itself: whatever
            // activates it (its taskbar entry, the task switcher) means the
            // main form. Posted, so that the activation under way ends first.
            forms::Queue().postMessage(handle_, kActivateMainForm, 0, 0);
            return false;
        case platform::EventKind::FocusOffered:
            // The window system offers this window the focus (Win32's
            // WM_MOUSEACTIVATE for the taskbar entry). Right
            // after a restore the main form may not be on the screen yet, so
            // this window takes the focus and passes the activation on;
            // otherwise it declines, and the focus goes straight to the
            // window that had it last, the main form.
            result = restoring_ ? MA_ACTIVATE : MA_NOACTIVATE;
            restoring_ = false;
            return true;
        case platform::EventKind::Minimized:
            if (!minimized_) {
                minimized_ = true;
                if (mainForm_ && mainForm_->Showing())
                    mainForm_->Hide();
            }
            return false;
        case platform::EventKind::Restored:
            if (minimized_) {
                minimized_ = false;
                restoring_ = true;
                forms::Queue().postMessage(handle_, kActivateMainForm, 0, 0);
            }
            return false;
        case platform::EventKind::Posted:
            if (event.message != kActivateMainForm)
                return false;
            ActivateMainForm();
            return true;
        case platform::EventKind::CloseAsked:
            // Closing the taskbar entry closes the main form, which decides
            // whether and how the program ends.
            if (mainForm_)
                mainForm_->Close();
            return true;
        default:
            return false;
        }
    } catch (const Exception& exception) {
        HandleException(exception);
    } catch (...) {
        HandleUnknownException();
    }
    return true;
}

void TApplication::ShowException(const Exception* exception)
{
    const String text = ExceptionText(exception ? exception->Message : String());
    ++modalBoxes_;
    struct Done {
        int& count;
        ~Done() { --count; }
    } done{modalBoxes_};
    if (platform::current().messageBox(handle_, text, Title()))
        return;
    try {
        ShowMessageForm(text, Title());
    } catch (const std::exception& failure) {
        // Without a box of any kind, the message must still reach someone,
        // and the exit code must tell of it.
        std::fprintf(stderr, "%s: %s\n(the message box could not be shown: %s)\n", Title().c_str(), text.c_str(),
                     failure.what());
        platform::noteMessageUnshown();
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
    events_.erase(std::remove_if(events_.begin(), events_.end(),
                                 [events](const TComponentRef<TApplicationEvents>& ref) { return ref.Get() == events; }),
                  events_.end());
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
