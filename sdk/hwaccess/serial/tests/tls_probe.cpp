// A library with thread-local storage of its own: each thread counts its own calls. The
// serial tests load it after ports have been opened and closed, as the program loads a
// COM server or a driver library while a page is open.
#include <windows.h>

namespace {
thread_local int t_calls = 0;
}

extern "C" __declspec(dllexport) int TlsProbeCount() { return ++t_calls; }
