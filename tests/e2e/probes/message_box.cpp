// A helper of the end-to-end tests for the native program: shows the
// framework's own message box, with the text and caption that
// PEEKABOO_BOX_TEXT and PEEKABOO_BOX_CAPTION give, until it is dismissed.
// X11 knows nothing of what the box says, so a test reads it by comparing a
// program's box with this one showing the text it expects.
#include "forms/forms.h"
#include "forms/message_form.h"

#include <cstdlib>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    const char* text = std::getenv("PEEKABOO_BOX_TEXT");
    const char* caption = std::getenv("PEEKABOO_BOX_CAPTION");
    ShowMessageForm(text ? text : "", caption ? caption : "");
    return 0;
}
