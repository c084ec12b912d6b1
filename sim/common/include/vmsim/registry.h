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
// The same, true when the value was written.
inline bool setDword(HKEY key, const wchar_t* name, DWORD value) {
    return writeDword(key, name, value) == ERROR_SUCCESS;
}
inline bool setString(HKEY key, const wchar_t* name, const std::wstring& value) {
    return writeString(key, name, value) == ERROR_SUCCESS;
}

// Opens `path` under `root` with every access, creating it when `create` is
// true; nullptr when that fails. Close it with RegCloseKey.
HKEY openKey(HKEY root, const std::wstring& path, bool create);
inline HKEY createKey(HKEY root, const std::wstring& path) { return openKey(root, path, true); }
// Opens `path` under `root` with `access` (no creation); nullptr when that fails.
HKEY openKeyFor(HKEY root, const std::wstring& path, REGSAM access);

// An open key, closed when it goes out of scope.
class Key {
public:
    // Opens `path` under `root` with every access, creating it when `create` is true.
    Key(HKEY root, const std::wstring& path, bool create) : key_(openKey(root, path, create)) {}
    // Takes `key` (may be nullptr) over.
    explicit Key(HKEY key) : key_(key) {}
    ~Key() {
        if (key_)
            RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    explicit operator bool() const { return key_ != nullptr; }
    operator HKEY() const { return key_; }

private:
    HKEY key_;
};

// Fills a class's InprocServer32 key: the server DLL's path as its default
// value, ThreadingModel "Both". 0 or the Windows error code of the first
// value that could not be written.
LONG writeInprocServer(HKEY inprocKey, const std::wstring& dllPath);

// Lists of entries kept as numbered subkeys "0", "1", ... of a settings key,
// their number in the value "Count".

// The name of entry n.
std::wstring entryName(size_t n);
// Deletes the entries 0 .. max-1.
void deleteEntries(HKEY key, size_t max);
// Calls fn(entry, n) for each entry 0 .. min(count, max)-1 that opens with
// `access`; stops early when fn returns false.
template <class Fn>
void forEachEntry(HKEY key, DWORD count, size_t max, REGSAM access, Fn fn) {
    for (DWORD n = 0; n < count && n < max; ++n) {
        Key entry(openKeyFor(key, entryName(n), access));
        if (entry && !fn(static_cast<HKEY>(entry), static_cast<size_t>(n)))
            return;
    }
}
// Creates the entries 0 .. count-1 and calls fn(entry, n) to fill each; false
// (and no further entries) when one cannot be created.
template <class Fn>
bool writeEntries(HKEY key, size_t count, Fn fn) {
    for (size_t n = 0; n < count; ++n) {
        Key entry(key, entryName(n), true);
        if (!entry)
            return false;
        fn(static_cast<HKEY>(entry), n);
    }
    return true;
}
// Calls fn(entry) for each entry that opens for reading, as many as the
// value "Count" of `key` says (at most `max`).
template <class Fn>
void readEntries(HKEY key, size_t max, Fn fn) {
    forEachEntry(key, readDword(key, L"Count", 0), max, KEY_READ, [&](HKEY entry, size_t) {
        fn(entry);
        return true;
    });
}
// Deletes the entries 0 .. max-1, then writes min(size, max) new ones
// (their number in `count`) as writeEntries does. "Count" is left to the caller.
template <class Fn>
bool replaceEntries(HKEY key, size_t size, size_t max, size_t* count, Fn fill) {
    deleteEntries(key, max);
    *count = size < max ? size : max;
    return writeEntries(key, *count, fill);
}
// In the first entry of the list under `key` (at most `max`) whose REG_SZ
// value `idName` equals `id` (case ignored), writes the REG_DWORD `valueName`.
// False when there is no such entry.
bool setEntryDword(HKEY key, size_t max, const wchar_t* idName, const std::wstring& id, const wchar_t* valueName,
                   DWORD value);

// Counters of the set calls a substitute received, in its settings key:
// "SetCalls" and "LastSetState".
void readSetCounters(HKEY key, DWORD* setCalls, DWORD* lastSetState);
void deleteSetCounters(HKEY key);
void countSet(HKEY key, DWORD state);

}  // namespace reg
}  // namespace vmsim
