// Linked only into a benchmark variant of the program
// (peekaboo_hook_timing.exe): it times every call of the application-wide
// message hook, apart for calls while idle and while a grip is held, and
// writes the sums to the file named by PEEKABOO_HOOK_TIMING_FILE (a Windows
// path) every 100 ms.
#include "app/Unit1.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Sums {
    long long calls = 0;
    long long ticks = 0;
};

Sums idle;
Sums resizing;
// An empty hook timed the same way, for the hook's baseline.
double emptyNsPerCall = 0;
LARGE_INTEGER frequency;
bool started = false;

void Write()
{
    const char* path = std::getenv("PEEKABOO_HOOK_TIMING_FILE");
    if (!path)
        return;
    const std::string temp = std::string(path) + ".new";
    FILE* out = std::fopen(temp.c_str(), "w");
    if (!out)
        return;
    auto ns = [](const Sums& s) { return static_cast<long long>(s.ticks * 1e9 / static_cast<double>(frequency.QuadPart)); };
    std::fprintf(out, "idle_calls %lld\nidle_ns %lld\nresizing_calls %lld\nresizing_ns %lld\nempty_ns_per_call %.1f\n",
                 idle.calls, ns(idle), resizing.calls, ns(resizing), emptyNsPerCall);
    std::fclose(out);
    MoveFileExA(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING);
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
{
    if (!Form1)
        return;
    if (!started) {
        started = true;
        QueryPerformanceFrequency(&frequency);
        {
            TMessageEvent empty = [](tagMSG&, bool&) {};
            tagMSG msg{};
            bool handled = false;
            Sums sums;
            for (int i = 0; i < 10000; ++i) {
                LARGE_INTEGER before, after;
                QueryPerformanceCounter(&before);
                empty(msg, handled);
                QueryPerformanceCounter(&after);
                ++sums.calls;
                sums.ticks += after.QuadPart - before.QuadPart;
            }
            emptyNsPerCall = sums.ticks * 1e9 / static_cast<double>(frequency.QuadPart) / sums.calls;
        }
        TMessageEvent hook = Form1->ApplicationEvents1->OnMessage;
        Form1->ApplicationEvents1->OnMessage = [hook](tagMSG& msg, bool& handled) {
            Sums& sums = Form1->Resizing ? resizing : idle;
            LARGE_INTEGER before, after;
            QueryPerformanceCounter(&before);
            hook(msg, handled);
            QueryPerformanceCounter(&after);
            ++sums.calls;
            sums.ticks += after.QuadPart - before.QuadPart;
        };
    }
    Write();
}

struct Start {
    Start() { SetTimer(nullptr, 0, 100, Tick); }
} start;

}  // namespace
