// Registry values of the simulated machine's settings keys: the few reads and
// writes every part of the simulator needs.
#pragma once

#include <windows.h>

#include <string>

namespace vmsim {
namespace reg {

// The REG_DWORD value `name`, or `fallback` when it is missing or of another type.
DWORD readDword(HKEY key, const wchar_t* name, DWORD fallback);
// The REG_SZ value `name` (for REG_MULTI_SZ its first string), or `fallback`
// when it is missing or of another type.
std::wstring readString(HKEY key, const wchar_t* name, const std::wstring& fallback = std::wstring());

// Writes a value; 0 or the Windows error code. `name` nullptr: the key's default value.
LONG writeDword(HKEY key, const wchar_t* name, DWORD value);
LONG writeString(HKEY key, const wchar_t* name, const std::wstring& value);

// Opens `path` under `root` with every access, creating it when `create` is
// true; nullptr when that fails. Close it with RegCloseKey.
HKEY openKey(HKEY root, const std::wstring& path, bool create);
inline HKEY createKey(HKEY root, const std::wstring& path) { return openKey(root, path, true); }

}  // namespace reg
}  // namespace vmsim
