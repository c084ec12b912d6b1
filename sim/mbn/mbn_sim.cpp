// Registry-backed settings of the simulated Mobile Broadband service and the
// WWAN card's SetupAPI entries.
#include "mbn_sim.h"

#include <simdevices/SimDevices.h>
#include <vmsim/control.h>
#include <vmsim/module.h>
#include <vmsim/registry.h>

#include <atomic>
#include <cstdio>
#include <cwctype>

namespace mbnsim {

namespace {

using vmsim::reg::createKey;
using vmsim::reg::Key;
using vmsim::reg::readDword;
using vmsim::reg::readString;
using vmsim::reg::writeDword;
using vmsim::reg::writeString;

// Readers pass false, so looking at the settings does not create the key. Writers pass true, so
// the first write works on a registry without it.
HKEY openSettings(bool create) { return vmsim::reg::openKey(HKEY_LOCAL_MACHINE, kSettingsKey, create); }

long callServer(const char* name) { return vmsim::callModuleCounter(kServerDll, name); }

constexpr const wchar_t* kClsidKey = L"CLSID\\{BDFEE05B-4418-11DD-90ED-001C257CCFF1}";

// SetupAPI entries of the simulated adapters.
constexpr const wchar_t* kNetClassGuid = L"{4d36e972-e325-11ce-bfc1-08002be10318}";
constexpr const wchar_t* kLanInterfaceClass = L"{ad498944-762f-11d0-8dcb-00c04fc3358c}";
constexpr const wchar_t* kCardsKey = L"SOFTWARE\\VelmoraSim\\WwanCard";
// Bounds listing, removal and reading alike. Lowering it would make unlistCards skip entries that
// a process with the higher limit had listed.
constexpr unsigned kMaxCards = 8;

// The name depends only on the position, so listing and removal find the same device without
// storing anything. The longest result, ten letters plus ten digits, fits the buffer.
std::wstring deviceName(unsigned n) {
    wchar_t name[32];
    std::swprintf(name, 32, L"VMSIM_NET_%u", n);
    return name;
}

// The adapter's network-interface link without a reference string.
std::wstring interfaceLink(unsigned n) {
    return L"\\\\?\\USB#" + deviceName(n) + L"#0#" + kLanInterfaceClass;
}

// Takes the adapters' device entries out of the registry (the installed cards stay recorded).
void unlistCards() {
    // Goes through every possible slot instead of the recorded cards, so it also clears entries
    // left by an earlier, longer list. Results are ignored because empty slots are normal here.
    for (unsigned n = 0; n < kMaxCards; ++n) {
        simdev::RemoveDevice(L"USB", deviceName(n), L"0");
        simdev::RemoveDeviceInterface({kLanInterfaceClass, std::wstring(), std::wstring(), interfaceLink(n)});
    }
}

// Writes the device entries of `cards` (adapter n as VMSIM_NET_n).
bool listCards(const std::vector<Card>& cards) {
    bool ok = true;
    unsigned n = 0;
    for (const Card& card : cards) {
        if (n >= kMaxCards)
            break;
        simdev::Device device;
        device.enumerator = L"USB";
        device.deviceId = deviceName(n);
        device.instance = L"0";
        device.classGuid = kNetClassGuid;
        device.className = L"Net";
        device.description = card.description;
        device.friendlyName = card.description;
        // Without this the device is still listed, but its hardware id list stays empty, which is
        // how an unreadable HardwareID is simulated.
        if (card.hardwareIdReadable)
            device.hardwareIds = {card.hardwareId, card.secondId};
        if (simdev::AddDevice(device) != ERROR_SUCCESS)
            return false;

        simdev::DeviceInterface iface;
        iface.interfaceClass = kLanInterfaceClass;
        iface.deviceInstance = device.InstanceId();
        // The link below is built from the shortened reference, so both fields agree. Adapter 0
        // with reference "abc" gets the usual link ending in "}" followed by "\abc".
        iface.ref = card.reference.substr(0, 250);
        iface.symbolicLink = interfaceLink(n);
        if (!iface.ref.empty())
            iface.symbolicLink += L"\\" + iface.ref;
        if (simdev::AddDeviceInterface(iface) != ERROR_SUCCESS)
            ok = false;
        ++n;
    }
    return ok;
}

}  // namespace

std::wstring exeDirectory() {
    wchar_t path[MAX_PATH * 2] = {};
    // One element less than the buffer is offered, so the zero-filled last one remains a
    // terminator. A failed call returns 0, which gives an empty path and then an empty directory.
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 2 - 1);
    std::wstring dir(path, n);
    size_t slash = dir.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : dir.substr(0, slash);
}

Interface makeInterface(unsigned n, DWORD readyState, DWORD software) {
    Interface i;
    wchar_t id[64];
    // The remainder keeps both numbers at two digits, so the text stays GUID-shaped: 3 gives
    // {C0FFEE03-5EED-4B1D-A0B0-000000000003}. Numbers 100 apart share an id, so 103 gives that one
    // too.
    std::swprintf(id, 64, L"{C0FFEE%02u-5EED-4B1D-A0B0-0000000000%02u}", n % 100, n % 100);
    i.id = id;
    i.readyState = readyState;
    i.software = software;
    i.hardware = 1;
    return i;
}

Settings readSettings() {
    Settings s;
    // A missing key is not an error: the caller gets the struct's defaults, with no interfaces and
    // a delay of 100 ms.
    Key key(openSettings(false));
    if (!key)
        return s;
    s.emptyArray = readDword(key, L"EmptyArray", 0) != 0;
    s.completionDelayMs = readDword(key, L"CompletionDelayMs", 100);
    // Caps a value set directly in the registry, so 60000 is read as 10000. writeSettings stores
    // the number unchanged.
    if (s.completionDelayMs > 10000)
        s.completionDelayMs = 10000;
    s.setError = readDword(key, L"SetError", 0);
    vmsim::reg::readEntries(key, kMaxInterfaces, [&](HKEY sub) {
        Interface i;
        i.id = readString(sub, L"Id");
        i.readyState = readDword(sub, L"ReadyState", 1);
        i.software = readDword(sub, L"Software", 1);
        i.hardware = readDword(sub, L"Hardware", 1);
        // An entry without an id is dropped, so later interfaces move up and list positions can
        // differ from registry entry numbers.
        if (!i.id.empty())
            s.interfaces.push_back(i);
    });
    return s;
}

bool writeSettings(const Settings& s) {
    Key key(openSettings(true));
    if (!key)
        return false;
    size_t count = 0;
    // The entries are replaced as a whole, so callers changing one field read all settings first
    // and write them back. The count stored afterwards is the one reported here, not the size of
    // the list.
    bool ok = vmsim::reg::replaceEntries(key, s.interfaces.size(), kMaxInterfaces, &count, [&](HKEY sub, size_t n) {
        const Interface& i = s.interfaces[n];
        writeString(sub, L"Id", i.id);
        writeDword(sub, L"ReadyState", i.readyState);
        writeDword(sub, L"Software", i.software);
        writeDword(sub, L"Hardware", i.hardware);
    });
    writeDword(key, L"Count", static_cast<DWORD>(count));
    writeDword(key, L"EmptyArray", s.emptyArray ? 1 : 0);
    writeDword(key, L"CompletionDelayMs", s.completionDelayMs);
    writeDword(key, L"SetError", s.setError);
    return ok;
}

bool setSoftwareState(const std::wstring& id, DWORD software) {
    Key key(openSettings(false));
    return key && vmsim::reg::setEntryDword(key, kMaxInterfaces, L"Id", id, L"Software", software);
}

Counters readCounters() {
    Counters c;
    Key key(openSettings(false));
    if (key)
        vmsim::reg::readSetCounters(key, &c.setCalls, &c.lastSetState);
    return c;
}

void resetCounters() {
    Key key(openSettings(true));
    if (key)
        vmsim::reg::deleteSetCounters(key);
}

void recordSet(DWORD state) {
    Key key(openSettings(true));
    if (key)
        vmsim::reg::countSet(key, state);
}

DWORD registerServer(const std::wstring& dllPath) {
    std::wstring path = dllPath.empty() ? exeDirectory() + L"\\" + kServerDll : dllPath;
    HKEY key = createKey(HKEY_CLASSES_ROOT, std::wstring(kClsidKey) + L"\\InprocServer32");
    if (!key)
        return ERROR_ACCESS_DENIED;
    LONG rc = vmsim::reg::writeInprocServer(key, path);
    RegCloseKey(key);
    // The class description is written only once the server path is in place. It is optional:
    // failing to write it does not change the returned code.
    if (rc == ERROR_SUCCESS) {
        HKEY clsid = createKey(HKEY_CLASSES_ROOT, kClsidKey);
        if (clsid) {
            writeString(clsid, nullptr, L"Mobile Broadband Interface Manager (simulated)");
            RegCloseKey(clsid);
        }
    }
    return static_cast<DWORD>(rc);
}

DWORD unregisterServer() {
    LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, kClsidKey);
    // A class that was not registered counts as removed, so unregistering twice succeeds.
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : static_cast<DWORD>(rc);
}

long liveObjectsHere() { return callServer("VmsimMbnLiveObjects"); }
long advisedSinksHere() { return callServer("VmsimMbnAdvisedSinks"); }
long completionsHere() { return callServer("VmsimMbnCompletions"); }

// Polls every 10 ms and checks the count before the time, so a timeout of 0 still tests once.
// While the server is not loaded the count is -1, so waiting for 0 or more runs until the timeout.
bool waitCompletionsHere(long count, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        if (completionsHere() >= count)
            return true;
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms.
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(10);
    }
}

// ---------------------------------------------------------------------------
// WWAN card
// ---------------------------------------------------------------------------

Card makeCard(const std::wstring& vendor) {
    std::wstring v;
    for (wchar_t c : vendor)
        v.push_back(static_cast<wchar_t>(std::towlower(c)));
    Card card;
    if (v == L"sierra") {
        card.hardwareId = L"USB\\VID_1199&PID_9091&REV_0006&MI_08";
        card.description = L"Sierra Wireless EM7511 Qualcomm Snapdragon X16 LTE-A";
    } else {
        // Any vendor text other than "sierra" ends up here, including an empty or unknown one.
        card.hardwareId = L"USB\\VID_2C7C&PID_0125&REV_0318&MI_04";
        card.description = L"Quectel EC25 LTE Module";
    }
    return card;
}

Card makeOtherAdapter() {
    Card card;
    card.hardwareId = L"PCI\\VEN_8086&DEV_15BB&SUBSYS_00008086&REV_10";
    card.description = L"Intel(R) Ethernet Connection (7) I219-LM";
    return card;
}

bool setCards(const std::vector<Card>& cards) {
    // Held to the end, and followMachine takes the same lock, so the follower cannot list or
    // remove entries while the records are half replaced.
    vmsim::MachineLock lock;
    unlistCards();
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kCardsKey);
    HKEY list = createKey(HKEY_LOCAL_MACHINE, kCardsKey);
    if (!list)
        return false;
    // Extra cards are cut off without an error: of ten cards the first eight are recorded and
    // listed.
    std::vector<Card> installed(cards.begin(), cards.begin() + (cards.size() < kMaxCards ? cards.size() : kMaxCards));
    for (size_t n = 0; n < installed.size(); ++n) {
        const Card& card = installed[n];
        Key entry(list, vmsim::reg::entryName(n), true);
        if (entry) {
            writeString(entry, L"HardwareID", card.hardwareId);
            writeString(entry, L"SecondID", card.secondId);
            writeString(entry, L"Description", card.description);
            writeString(entry, L"Reference", card.reference);
            writeDword(entry, L"Readable", card.hardwareIdReadable ? 1 : 0);
        }
    }
    writeDword(list, L"Count", static_cast<DWORD>(installed.size()));
    RegCloseKey(list);
    bool away = !vmsim::radios().wwanCard;
    // Records which state the entries are in, so followMachine finds nothing to do until the card
    // next leaves or returns.
    vmsim::setWwanCardUnlisted(away);
    return away || listCards(installed);
}

bool followMachine() {
    vmsim::MachineLock lock;
    bool present = vmsim::radios().wwanCard;
    bool unlisted = vmsim::wwanCardUnlisted();
    // The two flags are opposites when in step. Both true means the card is back but still
    // unlisted; both false means it has gone but is still listed.
    if (present != unlisted)
        return false;  // the registry already shows what the machine has
    if (present)
        listCards(readCards());
    else
        unlistCards();
    vmsim::setWwanCardUnlisted(!present);
    return true;
}

void startCardFollower() {
    static std::atomic<bool> started{false};
    // The exchange lets exactly one caller see false, even when several threads call at once.
    if (started.exchange(true))
        return;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void*) -> DWORD {
            for (;;) {
                followMachine();
                Sleep(200);
            }
        },
        nullptr, 0, nullptr);
    // Closing the handle does not stop the thread; it only gives up a reference that nobody needs.
    if (thread)
        CloseHandle(thread);
}

// Reads what setCards recorded, not the device entries, so cards are returned even while off the
// bus. followMachine relies on this to list them again.
std::vector<Card> readCards() {
    std::vector<Card> cards;
    Key list(vmsim::reg::openKeyFor(HKEY_LOCAL_MACHINE, kCardsKey, KEY_READ));
    if (!list)
        return cards;
    vmsim::reg::readEntries(list, kMaxCards, [&](HKEY entry) {
        Card card;
        card.hardwareId = readString(entry, L"HardwareID");
        // The fallback equals the default in Card, and a missing Readable value counts as
        // readable, so sparse entries behave like a default card.
        card.secondId = readString(entry, L"SecondID", L"USB\\Class_02");
        card.description = readString(entry, L"Description");
        card.reference = readString(entry, L"Reference");
        card.hardwareIdReadable = readDword(entry, L"Readable", 1) != 0;
        cards.push_back(card);
    });
    return cards;
}

}  // namespace mbnsim
