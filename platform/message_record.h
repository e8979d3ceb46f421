// The Win32 message record and the typed events, each made from the other,
// for the message kinds the framework and the program speak. The record is
// what the application's hook sees; it packs client coordinates into 16
// bits of lParam as Windows does, so the controls are routed from the event
// instead.
#pragma once

#include "platform/events.h"
#include "platform/winapi.h"

namespace platform {

// The record of a queued event: pointer input, keys, a close, a posted
// message, a paint or a wake.
MSG MessageFor(const Event& event);

// The event a message stands for, as sent to a window by the program
// (SendMessageA) or delivered by Win32 (the window procedure); `screen` is
// where the pointer was for it. False for a message no event stands for;
// those are left to the window system's default.
bool EventFor(HWND window, UINT message, WPARAM wParam, LPARAM lParam, POINT screen, Event& event);

// MK_* flags for HeldBits and back.
WPARAM MouseKeysFor(unsigned held);
unsigned HeldFromMouseKeys(WPARAM keys);

}  // namespace platform
