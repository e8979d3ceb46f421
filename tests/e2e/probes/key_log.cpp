// Linked only into a test variant of the Windows program
// (peekaboo_keys.exe): it counts the key presses the message loop takes,
// apart for those addressed to the main form and to any other window, and
// writes the counts to the file named by PEEKABOO_KEY_LOG (a Windows path)
// after each one. Where the keys go is where the keyboard focus is, whichever
// X window the window manager has focused.
#include "app/Unit1.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

long toForm = 0;
long elsewhere = 0;

void Write()
{
    const char* path = std::getenv("PEEKABOO_KEY_LOG");
    if (!path)
        return;
    const std::string temp = std::string(path) + ".new";
    FILE* out = std::fopen(temp.c_str(), "w");
    if (!out)
        return;
    std::fprintf(out, "keys_to_form %ld\nkeys_elsewhere %ld\n", toForm, elsewhere);
    std::fclose(out);
    MoveFileExA(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING);
}

// Once the main form exists, a hook of the probe's own joins the loop.
void CALLBACK Install(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (!Form1)
        return;
    KillTimer(nullptr, timer);
    auto* hook = new TApplicationEvents(Form1);
    hook->OnMessage = [](tagMSG& msg, bool&) {
        if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN)
            return;
        (msg.hwnd == Form1->Handle() ? toForm : elsewhere) += 1;
        Write();
    };
    Write();
}

struct Start {
    Start() { SetTimer(nullptr, 0, 50, Install); }
} start;

}  // namespace
