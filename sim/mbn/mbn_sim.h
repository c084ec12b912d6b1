// The simulated machine's Mobile Broadband service and WWAN card.
//
// Mobile Broadband: an in-process COM server (vmsim_mbn.dll) registered in
// the simulated machine's registry as the interface manager class. It reports
// the interfaces, ready states and radio states kept in the registry
// (HKLM\<kSettingsKey>), and delivers the completion of a software radio
// switch asynchronously to the advised sinks, as the platform service does.
//
// WWAN card: network adapters of the card vendors as SetupAPI device entries
// (enumerator USB, the network-adapter device interface class), so Wine's
// SetupAPI lists them like a device's.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace mbnsim {

constexpr const wchar_t* kSettingsKey = L"SOFTWARE\\VelmoraSim\\Mbn";
constexpr const wchar_t* kServerDll = L"vmsim_mbn.dll";
constexpr size_t kMaxInterfaces = 4;

struct Interface {
    std::wstring id;        // interface id text, "{GUID}"
    DWORD readyState = 1;   // MBN_READY_STATE, 1 = initialised (SIM ready)
    DWORD software = 1;     // MBN_RADIO of the software switch, 1 = on
    DWORD hardware = 1;     // MBN_RADIO of the hardware switch
};

struct Settings {
    std::vector<Interface> interfaces;
    // With no interface: true answers GetInterfaces with an empty array,
    // false fails it (as a machine without a modem does).
    bool emptyArray = false;
    DWORD completionDelayMs = 100;  // delay of the completion notice
    DWORD setError = 0;             // non-zero HRESULT: SetSoftwareRadioState fails with it
};

// Interface number n with a fixed id, SIM state and radio.
Interface makeInterface(unsigned n, DWORD readyState = 1, DWORD software = 1);

Settings readSettings();
bool writeSettings(const Settings& s);
// Sets the software radio state of the interface with this id (case
// ignored); false when there is none.
bool setSoftwareState(const std::wstring& id, DWORD software);

// Counters kept by the server (all processes).
struct Counters {
    DWORD setCalls = 0;       // SetSoftwareRadioState calls
    DWORD lastSetState = 0;
};
Counters readCounters();
void resetCounters();
void recordSet(DWORD state);

// Registers the server as CLSID_MbnInterfaceManager (InprocServer32 with
// ThreadingModel Both) for the DLL at `dllPath` (Windows path); empty means
// vmsim_mbn.dll beside the calling program. Returns a Win32 error code.
DWORD registerServer(const std::wstring& dllPath = std::wstring());
DWORD unregisterServer();

// The server loaded in this process: its live objects (manager, interface and
// connection-point objects), sinks advised and completion notices delivered.
// -1 when the server is not loaded here.
long liveObjectsHere();
long advisedSinksHere();
long completionsHere();
// Waits until `count` completion notices have been delivered in this process.
bool waitCompletionsHere(long count, DWORD timeoutMs);

// ---------------------------------------------------------------------------
// WWAN card (network adapters)
// ---------------------------------------------------------------------------

struct Card {
    std::wstring hardwareId;    // first hardware id, e.g. L"USB\\VID_2C7C&PID_0125&REV_0318&MI_04"
    std::wstring description;
    std::wstring secondId = L"USB\\Class_02";  // second string of the HardwareID list
    bool hardwareIdReadable = true;  // false: the device has no HardwareID value
    // Reference string of the adapter's interface (SetupAPI appends it to the
    // interface path as "\\<reference>"); empty: none. At most 250 characters.
    std::wstring reference;
};

// Cards by vendor: "quectel", "sierra" (any case).
Card makeCard(const std::wstring& vendor);
// Other network adapter (no WWAN vendor id).
Card makeOtherAdapter();

// Replaces the simulated adapters by `cards`, listed in this order. Returns
// false when the registry could not be written. While the machine has the
// card off the bus (vmsim::radios) only the installed cards are recorded;
// their device entries appear when it returns.
bool setCards(const std::vector<Card>& cards);

// Brings the card's device entries in step with the machine: taken out while
// the WWAN card is off the bus, listed again from the installed cards when it
// returns. True when it changed the registry.
bool followMachine();
// A thread of this process that follows the machine every 200 ms for as long
// as the process lives (started once; later calls do nothing).
void startCardFollower();
// The vendor names of the adapters now present, in order ("quectel", ...).
std::vector<Card> readCards();

std::wstring exeDirectory();

}  // namespace mbnsim
