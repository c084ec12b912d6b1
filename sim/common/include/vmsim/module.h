// Where a module of the simulated machine lives, and the diagnostics that its
// substitutes export.
#pragma once

#include <windows.h>

#include <string>

namespace vmsim {

// The file path of `module` (nullptr: the program), or an empty string when
// it is unknown or does not fit in `capacity` characters.
std::wstring modulePath(HMODULE module, DWORD capacity = MAX_PATH);

// The path of `file` in the calling program's folder, written to `out`.
// ERROR_BAD_PATHNAME when the program's path is unknown or longer than MAX_PATH.
DWORD besideProgram(const wchar_t* file, std::wstring* out);
// `given` when it is not empty, else besideProgram(file, out).
DWORD givenOrBesideProgram(const std::wstring& given, const wchar_t* file, std::wstring* out);

// Calls the export `name` (long __cdecl, no arguments) of `module` when that
// is loaded in this process; -1 when it or the export is not there.
long callModuleCounter(const wchar_t* module, const char* name);

}  // namespace vmsim
