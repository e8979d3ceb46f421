// The error box for window systems that have none of their own (X11): a
// small modal form made of the framework's controls.
#pragma once

#include "forms/types.h"

#include <string>

// Shows `text` under a title bar reading `caption`, with an OK button, and
// returns once the user dismisses it: a click on OK, Enter, Escape, or a
// close asked for by the window system. Until then the other windows get no
// input and the application's hook does not run, as with a system box.
void ShowMessageForm(const String& text, const String& caption);
