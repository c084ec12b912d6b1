// The simulated machine's WLAN: the interfaces that the Native Wi-Fi
// substitute (wlanapi.dll in the program's folder) reports, their radio
// states and injected failures. Everything lives in the registry of the
// simulated machine, so every process (tests, vmsim, the program) sees one
// WLAN.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace wlansim {

// HKEY_LOCAL_MACHINE\<kSettingsKey>; interface n under the subkey "n".
constexpr const wchar_t* kSettingsKey = L"SOFTWARE\\VelmoraSim\\Wlan";

// Radio states as Native Wi-Fi reports them (DOT11_RADIO_STATE).
constexpr DWORD kRadioUnknown = 0;
constexpr DWORD kRadioOn = 1;
constexpr DWORD kRadioOff = 2;

constexpr size_t kMaxInterfaces = 8;

struct Interface {
    GUID guid = {};
    std::wstring description;
    DWORD state = 1;           // WLAN_INTERFACE_STATE, 1 = connected
    DWORD software = kRadioOn; // software radio state of PHY 0
    DWORD hardware = kRadioOn; // hardware radio state of PHY 0
    DWORD queryError = 0;      // non-zero: WlanQueryInterface fails with it
};

struct Settings {
    std::vector<Interface> interfaces;  // in list order, at most kMaxInterfaces
    DWORD openError = 0;  // non-zero: WlanOpenHandle fails with it
    DWORD enumError = 0;  // non-zero: WlanEnumInterfaces fails with it
    DWORD setError = 0;   // non-zero: WlanSetInterface fails with it
};

// Interface number n (0, 1, ...) with a fixed GUID and description.
Interface makeInterface(unsigned n, DWORD software, DWORD hardware = kRadioOn);

// Reads the settings (no key: no interface, no failure).
Settings readSettings();
// Replaces every setting; the counters are kept.
bool writeSettings(const Settings& s);
// Sets the software radio state of the interface with this GUID; false when
// there is none.
bool setSoftwareState(const GUID& guid, DWORD software);

// Counters kept by the substitute (all processes): radio-state sets made, and
// the software state and interface of the last one.
struct Counters {
    DWORD setCalls = 0;
    DWORD lastSetState = 0;
    std::wstring lastSetInterface;  // GUID text
};
Counters readCounters();
void resetCounters();
// Called by the substitute on every radio-state set.
void recordSet(const GUID& guid, DWORD software);

// The substitute loaded in this process: client handles open and answers
// (lists, query results) not yet freed. -1 when no substitute is loaded here.
long openHandlesHere();
long outstandingMemoryHere();

std::wstring guidText(const GUID& guid);

}  // namespace wlansim
