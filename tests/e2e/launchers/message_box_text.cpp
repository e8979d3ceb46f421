// A helper of the end-to-end tests, run under the same Wine prefix as the
// program: prints the text of the message box whose caption is named on its
// command line, so that a test can read what a Windows message box says.
// Wine draws a box's controls itself, inside one X window, so only a Win32
// program can read them. The text comes out in the ANSI code page: the bytes
// the program gave the box. Exits 1 when no such box is up.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct Search {
    std::string caption;
    HWND box = nullptr;
    std::wstring text;
};

std::string AnsiText(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

std::wstring TextOf(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, &text[0], static_cast<int>(text.size()))));
    return text;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

BOOL CALLBACK FindBox(HWND window, LPARAM data)
{
    Search& search = *reinterpret_cast<Search*>(data);
    if (ClassOf(window) == L"#32770" && IsWindowVisible(window) && AnsiText(TextOf(window)) == search.caption) {
        search.box = window;
        return FALSE;
    }
    return TRUE;
}

// The box's text is its static control that holds text (the icon's holds
// none).
BOOL CALLBACK FindText(HWND child, LPARAM data)
{
    Search& search = *reinterpret_cast<Search*>(data);
    if (ClassOf(child) == L"Static" && GetWindowTextLengthW(child) > 0) {
        search.text = TextOf(child);
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: message_box_text <caption>\n");
        return 2;
    }
    Search search;
    search.caption = argv[1];
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    if (!search.box) {
        std::fprintf(stderr, "message_box_text: no message box captioned '%s' is shown\n", argv[1]);
        return 1;
    }
    EnumChildWindows(search.box, FindText, reinterpret_cast<LPARAM>(&search));
    const std::string text = AnsiText(search.text);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
