// Program trace: one line per call, sent to a trace viewer window when one runs,
// otherwise to the debugger output. Wide text arguments are formatted with %ls.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstddef>

// Window class of the trace viewer and the tag of its WM_COPYDATA records ("twin").
constexpr const wchar_t* kTraceViewerClass = L"MfxTraceWindow";
constexpr ULONG_PTR kTraceCopyDataTag = 0x6E697774;

// Buffer sizes of the two trace functions, in wide characters, including the
// appended "\r\n" and the terminator.
constexpr size_t kTraceLineChars = 500;
constexpr size_t kTraceLongLineChars = 5000;

// Longest time one line may wait for the viewer; generous, so that a viewer on a busy
// machine loses no lines. A viewer that does not take a line within it is skipped for
// kTraceViewerBackoffMs; the lines go to the debugger output meanwhile.
constexpr UINT kTraceSendTimeoutMs = 1000;
constexpr DWORD kTraceViewerBackoffMs = 3000;

int TraceOut(const wchar_t* format, ...);
int TraceOutLong(const wchar_t* format, ...);

// One line straight to the debugger output (or the sink below), never to the viewer:
// for code that must not wait on another window, such as a keyboard hook procedure.
void TraceToDebugger(const wchar_t* format, ...);

// The one formatter of trace lines: formats into buf (capacity chars, terminator
// included) and appends "\r\n". A line that does not fit is cut so that the
// "\r\n" and the terminator always fit. Returns the length without terminator.
size_t FormatTraceLine(wchar_t* buf, size_t capacity, const wchar_t* format, va_list args);

// Sends one formatted line (already ending in "\r\n") to the viewer or the
// debugger output.
void SendTraceLine(const wchar_t* line, size_t length);

// Where lines go when no viewer runs; OutputDebugStringW unless replaced.
// Passing nullptr restores the default. For tests and tools.
using TraceDebugSink = void (*)(const wchar_t* line);
void SetTraceDebugSink(TraceDebugSink sink);
