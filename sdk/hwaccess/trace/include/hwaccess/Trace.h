// Trace output of the SDK libraries: one formatting helper for all of them.
//
// Trace lines go to standard output and are written through at once (but for
// TraceBuffered), so that they keep their order with the other output of the
// process (the program, the other libraries, a test that captures them).
// Formats are narrow printf formats and the compiler checks each against its
// arguments; wide text goes in with %ls. Header only: every library (with or
// without port I/O) gets it.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdio>

// Checked as the printf that <cstdio> gives this translation unit formats (in
// C++ the MinGW one, which knows %zu and %lld as the CRT's does not).
#define HWACCESS_TRACE_FORMAT(fmt, first) __attribute__((format(__MINGW_PRINTF_FORMAT, fmt, first)))

namespace hwaccess {

namespace detail {
inline void WriteTrace(bool writeThrough, const char *format, va_list args) {
    std::vprintf(format, args);
    if (writeThrough)
        std::fflush(stdout);
}
}  // namespace detail

// One printf-formatted trace text on standard output.
inline void Trace(const char *format, ...) HWACCESS_TRACE_FORMAT(1, 2);
inline void Trace(const char *format, ...) {
    va_list args;
    va_start(args, format);
    detail::WriteTrace(true, format, args);
    va_end(args);
}

// As Trace, but left in the stream's buffer until the next write-through: for
// the lines of a path that runs for every piece of input (the GPS sentence
// parser), where a write per line would hold the reader up.
inline void TraceBuffered(const char *format, ...) HWACCESS_TRACE_FORMAT(1, 2);
inline void TraceBuffered(const char *format, ...) {
    va_list args;
    va_start(args, format);
    detail::WriteTrace(false, format, args);
    va_end(args);
}

// A text shown as it is ('%' included): for texts that are not formats.
inline void TraceText(const char *text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// One printf-formatted trace text on the debugger output; at most 511 characters.
inline void DebugTrace(const char *format, ...) HWACCESS_TRACE_FORMAT(1, 2);
inline void DebugTrace(const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    OutputDebugStringA(line);
}

}  // namespace hwaccess
