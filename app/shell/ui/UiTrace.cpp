/*
 * Formats a trace line into a fixed stack buffer, cuts it when it is too long, and hands it to the
 * installed sink, or else to the debugger output.
 */
#include "UiTrace.h"

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
std::atomic<UiTraceSink> g_sink{nullptr};
}

void SetUiTraceSink(UiTraceSink sink) { g_sink.store(sink); }

void UiTraceLong(const wchar_t* fmt, ...) {
    if (!fmt) return;
    wchar_t line[5000];
    va_list args;
    va_start(args, fmt);
    int n = _vsnwprintf(line, 5000 - 3, fmt, args);
    va_end(args);
    if (n < 0 || n > 5000 - 3) n = 5000 - 3;
    line[n] = L'\0';
    UiTraceSink sink = g_sink.load();
    if (sink) {
        sink(line);
    } else {
        wcscat(line, L"\r\n");
        ::OutputDebugStringW(line);
    }
}
