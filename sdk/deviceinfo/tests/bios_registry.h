// Test helper: the values of HKLM\HARDWARE\DESCRIPTION\System\BIOS that the
// library reads, set and removed directly.
#pragma once

#include <windows.h>

#include <string>

namespace biosreg {

// Opens the existing key or creates it, so the volatile option only matters on creation.
// KEY_ALL_ACCESS under HKLM needs elevated rights. The caller owns the handle, and each helper
// below closes it before returning.
inline HKEY Key() {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\BIOS", 0, nullptr,
                    REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    return key;
}

inline bool SetString(const wchar_t *name, const std::wstring &value) {
    HKEY key = Key();
    // The size is in bytes and counts the terminator: L"KQ" is stored as 6 bytes.
    LONG rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// A string value stored without its terminating zero.
inline bool SetUnterminated(const wchar_t *name, const std::wstring &value) {
    HKEY key = Key();
    // Leaving the terminator out of the size gives 14 bytes for the 7 characters of L"JZBR1XY".
    LONG rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.data()),
                             static_cast<DWORD>(value.size() * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// Setting a name that already holds a string replaces its type as well as its data.
inline bool SetNumber(const wchar_t *name, DWORD value) {
    HKEY key = Key();
    LONG rc = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value),
                             sizeof value);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// The result is dropped, so removing an absent value is harmless.
inline void Remove(const wchar_t *name) {
    HKEY key = Key();
    RegDeleteValueW(key, name);
    RegCloseKey(key);
}

}  // namespace biosreg
