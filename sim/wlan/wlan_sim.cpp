// Registry-backed settings of the simulated WLAN.
#include "wlan_sim.h"

#include <vmsim/registry.h>

#include <objbase.h>

#include <cstdio>

namespace wlansim {

namespace {

using vmsim::reg::readDword;
using vmsim::reg::readString;
using vmsim::reg::writeDword;
using vmsim::reg::writeString;

HKEY openSettings(bool create) { return vmsim::reg::openKey(HKEY_LOCAL_MACHINE, kSettingsKey, create); }

typedef long(__cdecl* CounterFn)();

long callSubstitute(const char* name) {
    HMODULE module = GetModuleHandleW(L"wlanapi.dll");
    if (!module)
        return -1;
    auto fn = reinterpret_cast<CounterFn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return fn ? fn() : -1;
}

}  // namespace

std::wstring guidText(const GUID& guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

Interface makeInterface(unsigned n, DWORD software, DWORD hardware) {
    Interface i;
    // {5E1F0A00-7C3B-4D2A-9A61-00000000000n}
    i.guid = {0x5E1F0A00u + n, 0x7C3B, 0x4D2A, {0x9A, 0x61, 0, 0, 0, 0, 0, static_cast<BYTE>(n)}};
    wchar_t description[64];
    std::swprintf(description, 64, L"Simulated Wireless Adapter %u", n);
    i.description = description;
    i.software = software;
    i.hardware = hardware;
    return i;
}

Settings readSettings() {
    Settings s;
    HKEY key = openSettings(false);
    if (!key)
        return s;
    s.openError = readDword(key, L"OpenError", 0);
    s.enumError = readDword(key, L"EnumError", 0);
    s.setError = readDword(key, L"SetError", 0);
    DWORD count = readDword(key, L"Count", 0);
    if (count > kMaxInterfaces)
        count = kMaxInterfaces;
    for (DWORD n = 0; n < count; ++n) {
        wchar_t name[16];
        std::swprintf(name, 16, L"%lu", n);
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS)
            continue;
        Interface i;
        std::wstring guid = readString(sub, L"Guid");
        if (guid.empty() || FAILED(CLSIDFromString(guid.c_str(), &i.guid))) {
            RegCloseKey(sub);
            continue;
        }
        i.description = readString(sub, L"Description");
        i.state = readDword(sub, L"State", 1);
        i.software = readDword(sub, L"Software", kRadioOn);
        i.hardware = readDword(sub, L"Hardware", kRadioOn);
        i.queryError = readDword(sub, L"QueryError", 0);
        RegCloseKey(sub);
        s.interfaces.push_back(i);
    }
    RegCloseKey(key);
    return s;
}

bool writeSettings(const Settings& s) {
    HKEY key = openSettings(true);
    if (!key)
        return false;
    for (DWORD n = 0; n < kMaxInterfaces; ++n) {
        wchar_t name[16];
        std::swprintf(name, 16, L"%lu", n);
        RegDeleteKeyW(key, name);
    }
    size_t count = s.interfaces.size() < kMaxInterfaces ? s.interfaces.size() : kMaxInterfaces;
    for (size_t n = 0; n < count; ++n) {
        const Interface& i = s.interfaces[n];
        wchar_t name[16];
        std::swprintf(name, 16, L"%zu", n);
        HKEY sub = nullptr;
        if (RegCreateKeyExW(key, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr) != ERROR_SUCCESS) {
            RegCloseKey(key);
            return false;
        }
        writeString(sub, L"Guid", guidText(i.guid));
        writeString(sub, L"Description", i.description);
        writeDword(sub, L"State", i.state);
        writeDword(sub, L"Software", i.software);
        writeDword(sub, L"Hardware", i.hardware);
        writeDword(sub, L"QueryError", i.queryError);
        RegCloseKey(sub);
    }
    writeDword(key, L"Count", static_cast<DWORD>(count));
    writeDword(key, L"OpenError", s.openError);
    writeDword(key, L"EnumError", s.enumError);
    writeDword(key, L"SetError", s.setError);
    RegCloseKey(key);
    return true;
}

bool setSoftwareState(const GUID& guid, DWORD software) {
    HKEY key = openSettings(false);
    if (!key)
        return false;
    DWORD count = readDword(key, L"Count", 0);
    std::wstring wanted = guidText(guid);
    bool found = false;
    for (DWORD n = 0; n < count && n < kMaxInterfaces && !found; ++n) {
        wchar_t name[16];
        std::swprintf(name, 16, L"%lu", n);
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_ALL_ACCESS, &sub) != ERROR_SUCCESS)
            continue;
        if (_wcsicmp(readString(sub, L"Guid").c_str(), wanted.c_str()) == 0) {
            writeDword(sub, L"Software", software);
            found = true;
        }
        RegCloseKey(sub);
    }
    RegCloseKey(key);
    return found;
}

Counters readCounters() {
    Counters c;
    HKEY key = openSettings(false);
    if (!key)
        return c;
    c.setCalls = readDword(key, L"SetCalls", 0);
    c.lastSetState = readDword(key, L"LastSetState", 0);
    c.lastSetInterface = readString(key, L"LastSetInterface");
    RegCloseKey(key);
    return c;
}

void resetCounters() {
    HKEY key = openSettings(true);
    if (!key)
        return;
    RegDeleteValueW(key, L"SetCalls");
    RegDeleteValueW(key, L"LastSetState");
    RegDeleteValueW(key, L"LastSetInterface");
    RegCloseKey(key);
}

void recordSet(const GUID& guid, DWORD software) {
    HKEY key = openSettings(true);
    if (!key)
        return;
    writeDword(key, L"SetCalls", readDword(key, L"SetCalls", 0) + 1);
    writeDword(key, L"LastSetState", software);
    writeString(key, L"LastSetInterface", guidText(guid));
    RegCloseKey(key);
}

long openHandlesHere() { return callSubstitute("VmsimWlanOpenHandles"); }

long outstandingMemoryHere() { return callSubstitute("VmsimWlanOutstandingMemory"); }

}  // namespace wlansim
