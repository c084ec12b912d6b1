// Trace output of the skinned controls, the page frame and the message box.
// The lines go to a sink that the program sets (its trace window sender); until one is
// set they go to the debugger output.
#pragma once

typedef void (*UiTraceSink)(const wchar_t* line);

void SetUiTraceSink(UiTraceSink sink);
// printf-style, wide strings with %ls; one line of at most 5000 characters.
void UiTraceLong(const wchar_t* fmt, ...);
