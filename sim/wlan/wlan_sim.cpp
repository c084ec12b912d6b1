// Registry-backed settings of the simulated WLAN.
#include "wlan_sim.h"

#include <vmsim/module.h>
#include <vmsim/registry.h>

#include <objbase.h>

#include <cstdio>

namespace wlansim {

namespace {

using vmsim::reg::Key;
using vmsim::reg::readDword;
using vmsim::reg::readString;
using vmsim::reg::writeDword;
using vmsim::reg::writeString;

// Stores the simulated WLAN as registry values and turns them back into Settings and Counters.
// Each call opens the key itself and nothing is cached here, so a reader gets what is stored at
// that moment. Interfaces are identified by the text form of their GUID, which guidText produces
// for the entries, for lookups and for the last-set record alike. The set counters sit under the
// same key but are handled apart from the settings.
HKEY openSettings(bool create) { return vmsim::reg::openKey(HKEY_LOCAL_MACHINE, kSettingsKey, create); }

// The name must match an export at the end of wlanapi_sim.cpp exactly; extern "C" there keeps C++
// mangling out of it.
long callSubstitute(const char* name) { return vmsim::callModuleCounter(L"wlanapi.dll", name); }

}  // namespace

std::wstring guidText(const GUID& guid) {
    // The braced form takes 38 characters plus the terminator, so 40 is enough.
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

// The number goes into the first group as well as the last byte: n = 3 gives
// {5E1F0A03-7C3B-4D2A-9A61-000000000003}.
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
    Key key(openSettings(false));
    if (!key)
        return s;
    s.openError = readDword(key, L"OpenError", 0);
    s.enumError = readDword(key, L"EnumError", 0);
    s.setError = readDword(key, L"SetError", 0);
    vmsim::reg::readEntries(key, kMaxInterfaces, [&](HKEY sub) {
        Interface i;
        std::wstring guid = readString(sub, L"Guid");
        // An entry without a parsable GUID is left out, and the ones after it move up: if the
        // second of three is bad, the third becomes index 1.
        if (guid.empty() || FAILED(CLSIDFromString(guid.c_str(), &i.guid)))
            return;
        i.description = readString(sub, L"Description");
        i.state = readDword(sub, L"State", 1);
        i.software = readDword(sub, L"Software", kRadioOn);
        i.hardware = readDword(sub, L"Hardware", kRadioOn);
        i.queryError = readDword(sub, L"QueryError", 0);
        s.interfaces.push_back(i);
    });
    return s;
}

bool writeSettings(const Settings& s) {
    Key key(openSettings(true));
    if (!key)
        return false;
    size_t count = 0;
    auto fill = [&](HKEY sub, size_t n) {
        const Interface& i = s.interfaces[n];
        writeString(sub, L"Guid", guidText(i.guid));
        writeString(sub, L"Description", i.description);
        writeDword(sub, L"State", i.state);
        writeDword(sub, L"Software", i.software);
        writeDword(sub, L"Hardware", i.hardware);
        writeDword(sub, L"QueryError", i.queryError);
    };
    // Entries go first; when replacing them fails, Count and the three failure codes keep their
    // previous values.
    if (!vmsim::reg::replaceEntries(key, s.interfaces.size(), kMaxInterfaces, &count, fill))
        return false;
    writeDword(key, L"Count", static_cast<DWORD>(count));
    writeDword(key, L"OpenError", s.openError);
    writeDword(key, L"EnumError", s.enumError);
    writeDword(key, L"SetError", s.setError);
    return true;
}

bool setSoftwareState(const GUID& guid, DWORD software) {
    Key key(openSettings(false));
    // Changes one value in place instead of rewriting all settings, so a radio set does not
    // overwrite other settings with an older copy.
    return key && vmsim::reg::setEntryDword(key, kMaxInterfaces, L"Guid", guidText(guid), L"Software", software);
}

Counters readCounters() {
    Counters c;
    Key key(openSettings(false));
    if (!key)
        return c;
    vmsim::reg::readSetCounters(key, &c.setCalls, &c.lastSetState);
    c.lastSetInterface = readString(key, L"LastSetInterface");
    return c;
}

void resetCounters() {
    Key key(openSettings(true));
    if (!key)
        return;
    vmsim::reg::deleteSetCounters(key);
    RegDeleteValueW(key, L"LastSetInterface");
}

void recordSet(const GUID& guid, DWORD software) {
    Key key(openSettings(true));
    if (!key)
        return;
    // Only the state is passed to countSet, so the interface is stored by a separate write.
    vmsim::reg::countSet(key, software);
    writeString(key, L"LastSetInterface", guidText(guid));
}

long openHandlesHere() { return callSubstitute("VmsimWlanOpenHandles"); }

long outstandingMemoryHere() { return callSubstitute("VmsimWlanOutstandingMemory"); }

}  // namespace wlansim
