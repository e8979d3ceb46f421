// Linked only into a test variant of the program (peekaboo_census.exe): it
// keeps a census of the close button's bitmap handles, asking the window
// system itself whether each replaced handle is gone, and writes the figures
// to the file named by PEEKABOO_CENSUS_FILE (a Windows path).
#include "app/Unit1.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct Census {
    HBITMAP current = nullptr;
    long handlesSeen = 0;
    long replacedStillValid = 0;  // replaced handles the system still knows
    DWORD gdiObjectsAtStart = 0;
    bool started = false;
};

Census census;

DWORD GdiObjects()
{
    return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
}

// Wine answers 0 for GR_GDIOBJECTS, but it knows a GDI object by the index
// of its handle alone: asking for the type of every index counts the
// objects this process holds (about a millisecond). Windows wants the whole
// handle, so there the count is 0 and GR_GDIOBJECTS is the one to read.
long GdiObjectsByIndex()
{
    long count = 0;
    for (UINT_PTR index = 1; index <= 0xFFFF; ++index) {
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0)
            ++count;
    }
    return count;
}

void Write()
{
    const char* path = std::getenv("PEEKABOO_CENSUS_FILE");
    if (!path || !census.started)
        return;
    const std::string temp = std::string(path) + ".new";
    FILE* out = std::fopen(temp.c_str(), "w");
    if (!out)
        return;
    std::fprintf(out, "handles_seen %ld\nreplaced_still_valid %ld\ncurrent_is_bitmap %d\ngdi_objects_at_start %lu\ngdi_objects_now %lu\n"
                      "gdi_objects_by_index %ld\n",
                 census.handlesSeen, census.replacedStillValid, GetObjectType(census.current) == OBJ_BITMAP ? 1 : 0,
                 static_cast<unsigned long>(census.gdiObjectsAtStart), static_cast<unsigned long>(GdiObjects()),
                 GdiObjectsByIndex());
    std::fclose(out);
    MoveFileExA(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING);
}

// Runs before every queued message, after the previous one was handled.
void Look(tagMSG&, bool&)
{
    const HBITMAP now = Form1->Image9->Picture()->Bitmap()->Handle();
    if (now == census.current)
        return;
    if (census.current && GetObjectType(census.current) != 0)
        ++census.replacedStillValid;
    census.current = now;
    ++census.handlesSeen;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
{
    if (!Form1)
        return;
    if (!census.started) {
        census.started = true;
        census.gdiObjectsAtStart = GdiObjects();
        auto* hook = new TApplicationEvents(Application);
        hook->OnMessage = Look;
    }
    Write();
}

struct Start {
    Start() { SetTimer(nullptr, 0, 50, Tick); }
} start;

}  // namespace
