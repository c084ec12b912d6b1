/*
 * Builds file paths from the place of a loaded module and calls counters that other modules
 * export. A path given by the caller wins over one beside the program, and neither is checked for
 * existence.
 */
#include "vmsim/module.h"

#include <cwchar>
#include <vector>

namespace vmsim {

std::wstring modulePath(HMODULE module, DWORD capacity) {
    std::vector<wchar_t> path(capacity + 1, L'\0');
    DWORD n = GetModuleFileNameW(module, path.data(), capacity);
    // A truncated path returns the capacity itself, so with 260 the longest path accepted has 259
    // characters.
    if (n == 0 || n >= capacity)
        return std::wstring();
    return std::wstring(path.data(), n);
}

DWORD besideProgram(const wchar_t* file, std::wstring* out) {
    std::wstring self = modulePath(nullptr, MAX_PATH);
    if (self.empty())
        return ERROR_BAD_PATHNAME;
    size_t slash = self.rfind(L'\\');
    // Keeps the backslash: C:\sim\a.exe becomes C:\sim\, ready for the file name.
    if (slash != std::wstring::npos)
        self.resize(slash + 1);
    *out = self + file;
    return ERROR_SUCCESS;
}

DWORD givenOrBesideProgram(const std::wstring& given, const wchar_t* file, std::wstring* out) {
    if (given.empty())
        return besideProgram(file, out);
    *out = given;
    return ERROR_SUCCESS;
}

long callModuleCounter(const wchar_t* module, const char* name) {
    typedef long(__cdecl * CounterFn)();
    // Only looks the module up; it neither loads it nor adds a reference.
    HMODULE loaded = GetModuleHandleW(module);
    if (!loaded)
        return -1;
    auto fn = reinterpret_cast<CounterFn>(reinterpret_cast<void*>(GetProcAddress(loaded, name)));
    return fn ? fn() : -1;
}

}  // namespace vmsim
