// Linked only into a test variant of the program (peekaboo_throwing): once
// the main form exists, the close button's release handler is wrapped so
// that every tenth release, after the handler has done its work, throws.
// The loop must show each exception in one message box and go on.
#include "app/Unit1.h"

#ifndef _WIN32
#include "platform/x11/x11_platform.h"

#include <cstdio>
#endif

#include <string>

namespace {

long releases = 0;

void WrapCloseButtonRelease()
{
    const TMouseEvent handler = Form1->Image9->OnMouseUp;
    Form1->Image9->OnMouseUp = [handler](TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
        handler(Sender, Button, Shift, X, Y);
        if (++releases % 10 == 0)
            throw Exception("The test variant threw at release " + std::to_string(releases) + " of the close button");
    };
}

}  // namespace

#ifdef _WIN32

namespace {

void CALLBACK Install(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (!Form1)
        return;
    KillTimer(nullptr, timer);
    WrapCloseButtonRelease();
}

struct Start {
    Start() { SetTimer(nullptr, 0, 20, Install); }
} start;

}  // namespace

#else

// The native variant has its own entry point: the same as the program's,
// with a hook of the probe's own in the loop before the form is made, which
// wraps the handler at the first message once the form exists.
int main(int argc, char** argv)
{
    std::string error;
    if (!platform::x11::Connect(error)) {
        std::fprintf(stderr, "peekaboo_throwing: %s\n", error.c_str());
        return 1;
    }
    auto* hook = new TApplicationEvents(Application);
    hook->OnMessage = [](tagMSG&, bool&) {
        static bool wrapped = false;
        if (!Form1 || wrapped)
            return;
        WrapCloseButtonRelease();
        wrapped = true;
    };
    return WinMain(nullptr, nullptr, const_cast<char*>(""), SW_SHOWNORMAL);
}

#endif
