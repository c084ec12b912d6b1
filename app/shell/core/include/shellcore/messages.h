// Message numbers shared by the shell core and the windows of the program.
#pragma once

#include <windows.h>

// Message the hot-key window receives its events with: a hardware-button event
// (scan code) or the wake code of a second start in wParam.
constexpr UINT WM_HOTKEY_EVENT = WM_APP + 1000;
