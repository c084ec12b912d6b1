/*
 * Turns registry calls into reads that yield a fallback instead of an error and writes that return
 * the Windows error code. Lists of numbered subkeys are built on these: "Count" says how many
 * entries to visit, and each entry is opened, used and closed in turn. The set counters are
 * ordinary values that read as 0 until the first call is counted.
 */
#include "vmsim/registry.h"

#include <cstdio>
#include <cwchar>
#include <vector>

namespace vmsim {
namespace reg {

DWORD readDword(HKEY key, const wchar_t* name, DWORD fallback) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = 0;
    // The registry does not force a REG_DWORD to hold four bytes, hence the size test. A longer
    // value fails the call itself and takes the fallback too.
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value))
        return fallback;
    return value;
}

std::wstring readString(HKEY key, const wchar_t* name, const std::wstring& fallback) {
    DWORD type = 0;
    DWORD size = 0;
    // This first call has no buffer and only asks for the type and the size in bytes.
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_MULTI_SZ))
        return fallback;
    // One character more than the value holds, so that it always ends in L'\0'.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, L'\0');
    // "ab" with its terminator takes 6 bytes, so the buffer gets 3 + 2 = 5 characters and 4 of
    // them (8 bytes) are offered. If the value has outgrown that since the first call, the read
    // fails and the fallback is returned.
    size = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_MULTI_SZ))
        return fallback;
    buffer[size / sizeof(wchar_t)] = L'\0';
    // The conversion stops at the first L'\0', which is how a REG_MULTI_SZ yields its first
    // string.
    return buffer.data();
}

LONG writeDword(HKEY key, const wchar_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

LONG writeString(HKEY key, const wchar_t* name, const std::wstring& value) {
    // The size is in bytes and includes the terminator: "Both" is written as (4 + 1) * 2 = 10
    // bytes.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

HKEY openKey(HKEY root, const std::wstring& path, bool create) {
    HKEY key = nullptr;
    // RegCreateKeyExW opens a key that already exists with its values intact, and also creates
    // missing parents.
    LONG rc = create ? RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)
                     : RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS, &key);
    return rc == ERROR_SUCCESS ? key : nullptr;
}

HKEY openKeyFor(HKEY root, const std::wstring& path, REGSAM access) {
    HKEY key = nullptr;
    return RegOpenKeyExW(root, path.c_str(), 0, access, &key) == ERROR_SUCCESS ? key : nullptr;
}

LONG writeInprocServer(HKEY inprocKey, const std::wstring& dllPath) {
    LONG rc = writeString(inprocKey, nullptr, dllPath);
    if (rc == ERROR_SUCCESS)
        rc = writeString(inprocKey, L"ThreadingModel", L"Both");
    return rc;
}

std::wstring entryName(size_t n) {
    wchar_t name[16];
    std::swprintf(name, 16, L"%zu", n);
    return name;
}

void deleteEntries(HKEY key, size_t max) {
    // A missing entry is just a failed call, so gaps do not end the loop. Entries numbered `max`
    // or higher stay.
    for (size_t n = 0; n < max; ++n)
        RegDeleteKeyW(key, entryName(n).c_str());
}

bool setEntryDword(HKEY key, size_t max, const wchar_t* idName, const std::wstring& id, const wchar_t* valueName,
                   DWORD value) {
    bool found = false;
    forEachEntry(key, readDword(key, L"Count", 0), max, KEY_ALL_ACCESS, [&](HKEY entry, size_t) {
        if (_wcsicmp(readString(entry, idName).c_str(), id.c_str()) == 0) {
            writeDword(entry, valueName, value);
            found = true;
        }
        // False ends the walk, so later entries with the same id keep their value.
        return !found;
    });
    return found;
}

void readSetCounters(HKEY key, DWORD* setCalls, DWORD* lastSetState) {
    *setCalls = readDword(key, L"SetCalls", 0);
    *lastSetState = readDword(key, L"LastSetState", 0);
}

void deleteSetCounters(HKEY key) {
    RegDeleteValueW(key, L"SetCalls");
    RegDeleteValueW(key, L"LastSetState");
}

void countSet(HKEY key, DWORD state) {
    // A missing counter reads as 0, so the first call after deleteSetCounters stores 1.
    writeDword(key, L"SetCalls", readDword(key, L"SetCalls", 0) + 1);
    writeDword(key, L"LastSetState", state);
}

}  // namespace reg
}  // namespace vmsim
