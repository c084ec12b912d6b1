// CWendrak members that reach the radios through Windows: the WLAN software
// radio state and switch (Native Wi-Fi), the SIM presence (Mobile Broadband)
// and the WWAN card vendor (network adapters listed by SetupAPI).
#include "Wendrak.h"

#include "hwaccess/Trace.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <setupapi.h>
#include <wlanapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

namespace {

using hwaccess::Trace;

// Serves three kinds of radio query through Windows and keeps no state between calls: each one
// opens the service it needs, walks the answer and gives everything back before it returns. The
// Native Wi-Fi calls share WlanSession, whose scope bounds the lifetime of the client handle and
// the interface list. The SIM query walks from the Mobile Broadband manager to its interface array
// and then to the first interface. The vendor query scans the present network adapters for a USB
// vendor id in their hardware ids. Failures come back as 0 or are only traced; m_lastError is not
// written here.
constexpr DWORD kWlanClientVersion = 2;

// Gives null for a state without a text, so that GetWifiState can trace its number instead. The
// texts carry their own line end.
const wchar_t* InterfaceStateText(WLAN_INTERFACE_STATE state) {
    switch (state) {
    case wlan_interface_state_not_ready: return L"Not ready\n";
    case wlan_interface_state_connected: return L"Connected\n";
    case wlan_interface_state_ad_hoc_network_formed: return L"First node in a ad hoc network\n";
    case wlan_interface_state_disconnecting: return L"Disconnecting\n";
    case wlan_interface_state_disconnected: return L"Not connected\n";
    case wlan_interface_state_associating: return L"Attempting to associate with a network\n";
    case wlan_interface_state_discovering:
        return L"Auto configuration is discovering settings for the network\n";
    case wlan_interface_state_authenticating: return L"In process of authenticating\n";
    default: return nullptr;
    }
}

// Values outside the three named states are traced as a number, so an unexpected answer still
// shows up in the log.
void TraceRadioState(DOT11_RADIO_STATE state) {
    switch (state) {
    case dot11_radio_state_unknown: Trace("Unknown\n"); break;
    case dot11_radio_state_on: Trace("On\n"); break;
    case dot11_radio_state_off: Trace("Off\n"); break;
    default: Trace("Other Unknown state %ld\n", static_cast<long>(state)); break;
    }
}

// An open Native Wi-Fi client and its interface list, both given back when
// the object goes out of scope.
class WlanSession {
public:
    // Opens the client and lists the interfaces; on failure traces the step
    // that failed and ok() is false.
    WlanSession() {
        DWORD negotiated = 0;
        // The handle is reset to null on failure so that the destructor does not try to close a
        // client that was never opened.
        DWORD rc = WlanOpenHandle(kWlanClientVersion, nullptr, &negotiated, &handle_);
        if (rc != ERROR_SUCCESS) {
            handle_ = nullptr;
            Trace("WlanOpenHandle failed with error: %lu\n", rc);
            return;
        }
        // If listing fails, the handle stays open and is closed by the destructor, while the null
        // list makes ok() false.
        rc = WlanEnumInterfaces(handle_, nullptr, &list_);
        if (rc != ERROR_SUCCESS) {
            list_ = nullptr;
            Trace("WlanEnumInterfaces failed with error: %lu\n", rc);
        }
    }
    // Each part is tested on its own because the constructor can stop after neither, or only the
    // first, of its two steps. The list goes back through WlanFreeMemory, since the Wi-Fi API
    // allocated it.
    ~WlanSession() {
        if (list_)
            WlanFreeMemory(list_);
        if (handle_)
            WlanCloseHandle(handle_, nullptr);
    }
    // A copy would hold the same handle and list, and both destructors would release them.
    WlanSession(const WlanSession&) = delete;
    WlanSession& operator=(const WlanSession&) = delete;

    // The list is set last, so a non-null list also proves that the handle is open.
    bool ok() const { return list_ != nullptr; }
    HANDLE handle() const { return handle_; }
    const WLAN_INTERFACE_INFO_LIST* list() const { return list_; }

private:
    HANDLE handle_ = nullptr;
    PWLAN_INTERFACE_INFO_LIST list_ = nullptr;
};

// Switches PHY 0 of the first listed interface only. The outcome is traced and not returned, so
// TurnOnWifi and TurnOffWifi cannot report a failure.
void SetWifiRadio(DOT11_RADIO_STATE state) {
    WlanSession session;
    if (!session.ok())
        return;
    // A list with zero entries still passes ok(), and InterfaceInfo[0] must not be read then.
    if (session.list()->dwNumberOfItems < 1)
        return;
    // Zero-filling leaves the hardware radio state at "unknown"; only the software state is being
    // requested, as a program cannot move a hardware switch.
    WLAN_PHY_RADIO_STATE radio = {};
    radio.dwPhyIndex = 0;
    radio.dot11SoftwareRadioState = state;
    DWORD rc = WlanSetInterface(session.handle(), &session.list()->InterfaceInfo[0].InterfaceGuid,
                                wlan_intf_opcode_radio_state, sizeof(radio), &radio, nullptr);
    if (rc == ERROR_SUCCESS)
        Trace("set state success!\n");
    else
        Trace("set state failed!err is %d\n", static_cast<int>(rc));
}

// Null stands for a state this table does not know; vCM_WWANSIMCardIsInserted then traces nothing
// and keeps its result at 0.
const char* ReadyStateText(MBN_READY_STATE state) {
    switch (state) {
    case MBN_READY_STATE_OFF: return "The mobile broadband device stack is off.\n";
    case MBN_READY_STATE_INITIALIZED:
        return "The card and stack is powered up and ready to be used for mobile broadband operations.\n";
    case MBN_READY_STATE_SIM_NOT_INSERTED: return "The SIM is not inserted.\n";
    case MBN_READY_STATE_BAD_SIM:
        return "The SIM is invalid (PIN Unblock Key retrials have exceeded the limit).\n";
    case MBN_READY_STATE_FAILURE: return "General device failure.\n";
    case MBN_READY_STATE_NOT_ACTIVATED: return "The subscription is not activated.\n";
    case MBN_READY_STATE_DEVICE_LOCKED:
        return "The device is locked by a PIN or password which is preventing the device from "
               "initializing and registering onto the network.\n";
    case MBN_READY_STATE_DEVICE_BLOCKED:
        return "The device is blocked by a PIN or password which is preventing the device from "
               "initializing and registering onto the network.\n";
    default: return nullptr;
    }
}

// {AD498944-762F-11D0-8DCB-00C04FC3358C}: device interfaces of network adapters.
const GUID kNdisLanClass = {0xAD498944, 0x762F, 0x11D0, {0x8D, 0xCB, 0x00, 0xC0, 0x4F, 0xC3, 0x35, 0x8C}};

constexpr size_t kDevicePathChars = MAX_PATH;

// Owns a SetupAPI device set.
class DeviceSet {
public:
    // Takes ownership of the set, including the INVALID_HANDLE_VALUE of a failed
    // SetupDiGetClassDevsW, which valid() reports and the destructor skips.
    explicit DeviceSet(HDEVINFO set) : set_(set) {}
    ~DeviceSet() {
        if (set_ != INVALID_HANDLE_VALUE)
            SetupDiDestroyDeviceInfoList(set_);
    }
    DeviceSet(const DeviceSet&) = delete;
    DeviceSet& operator=(const DeviceSet&) = delete;
    HDEVINFO get() const { return set_; }
    bool valid() const { return set_ != INVALID_HANDLE_VALUE; }

private:
    HDEVINFO set_;
};

// The two failures are kept apart because the search treats them differently: Unreadable skips one
// device, NoMemory ends the search.
enum class HardwareIdRead { Ok, Unreadable, NoMemory };

// The first string of the device's hardware-id list, lower-cased. The data
// comes from the registry: it is terminated here whatever it holds.
HardwareIdRead FirstHardwareId(HDEVINFO set, SP_DEVINFO_DATA* device, std::wstring* id) {
    DWORD type = 0;
    DWORD size = 0;
    // A size probe: with no buffer the call is expected to fail, so its result is ignored and only
    // the size in bytes counts. A size still at 0 means the device has no such property.
    SetupDiGetDeviceRegistryPropertyW(set, device, SPDRP_HARDWAREID, &type, nullptr, 0, &size);
    if (size == 0)
        return HardwareIdRead::Unreadable;
    // The two spare characters keep the last one beyond the data even for an odd byte count: 51
    // bytes give 25 + 2 = 27 characters, or 54 bytes, so index 26 is never written by the query.
    size_t chars = size / sizeof(wchar_t) + 2;
    wchar_t* buffer = static_cast<wchar_t*>(std::calloc(chars, sizeof(wchar_t)));
    if (!buffer)
        return HardwareIdRead::NoMemory;
    BOOL ok = SetupDiGetDeviceRegistryPropertyW(set, device, SPDRP_HARDWAREID, &type,
                                                reinterpret_cast<BYTE*>(buffer), size, nullptr);
    if (ok) {
        buffer[chars - 1] = L'\0';
        // The property is a list of strings, each ended by a null. The loop and the assign below
        // both stop at the first null, so later ids in the list are not looked at.
        for (wchar_t* p = buffer; *p; ++p)
            *p = static_cast<wchar_t>(std::towlower(*p));
        id->assign(buffer);
    }
    std::free(buffer);
    return ok ? HardwareIdRead::Ok : HardwareIdRead::Unreadable;
}

// Looks for a network adapter whose first hardware id contains `vendorId`
// (lower case, such as L"vid_2c7c"). On success `devicePath` (of
// `pathChars` wide characters) receives the adapter's interface path, cut to
// fit and always terminated.
bool FindNetDeviceByVid(wchar_t* devicePath, size_t pathChars, const wchar_t* vendorId) {
    // Cleared first, so the early returns leave an empty string rather than the caller's old
    // content.
    if (devicePath && pathChars)
        devicePath[0] = L'\0';
    // DIGCF_PRESENT leaves out adapters that are installed but not plugged in;
    // DIGCF_DEVICEINTERFACE makes the GUID count as an interface class rather than a setup class.
    DeviceSet set(SetupDiGetClassDevsW(&kNdisLanClass, nullptr, nullptr,
                                       DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (!set.valid())
        return false;
    for (DWORD index = 0;; ++index) {
        // SetupAPI checks cbSize and refuses the structure if it is not set, so it is filled in
        // again for each fresh, zeroed structure.
        SP_DEVINFO_DATA device = {};
        device.cbSize = sizeof(device);
        if (!SetupDiEnumDeviceInfo(set.get(), index, &device))
            return false;
        SP_DEVICE_INTERFACE_DATA iface = {};
        iface.cbSize = sizeof(iface);
        if (!SetupDiEnumDeviceInterfaces(set.get(), nullptr, &kNdisLanClass, index, &iface)) {
            // Running out of interfaces ends the search; another error only passes over this
            // index.
            if (GetLastError() == ERROR_NO_MORE_ITEMS)
                return false;
            continue;
        }
        std::wstring hardwareId;
        HardwareIdRead read = FirstHardwareId(set.get(), &device, &hardwareId);
        if (read == HardwareIdRead::NoMemory)
            return false;
        if (read == HardwareIdRead::Unreadable)
            continue;  // a device without a readable id cannot match
        // The id was lower-cased, so vendorId must be lower case too. For example
        // USB\VID_2C7C&PID_0001 becomes usb\vid_2c7c&pid_0001 and contains vid_2c7c.
        if (hardwareId.find(vendorId) == std::wstring::npos)
            continue;

        DWORD needed = 0;
        // Another size probe, expected to fail. The minimum below keeps the subtraction of the
        // DevicePath offset from wrapping if the probe leaves needed at 0.
        SetupDiGetDeviceInterfaceDetailW(set.get(), &iface, nullptr, 0, &needed, nullptr);
        if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
            needed = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        // The extra zeroed character lies behind the size given to the API, so the path stays
        // terminated.
        auto* detail = static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(std::calloc(1, needed + sizeof(wchar_t)));
        if (!detail)
            return false;
        // cbSize must be the size of the fixed structure, not of the whole allocation, or the call
        // is refused.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (SetupDiGetDeviceInterfaceDetailW(set.get(), &iface, detail, needed, nullptr, nullptr) &&
            devicePath && pathChars) {
            // Converts the byte count into the characters available after the 4-byte header:
            // needed = 104 gives (104 - 4) / 2 = 50. wcsnlen then cannot run past them.
            size_t room = (needed - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(wchar_t);
            size_t length = wcsnlen(detail->DevicePath, room);
            // One place is kept for the terminator: with 260 characters of room, a path of 300 is
            // cut to 259.
            if (length >= pathChars)
                length = pathChars - 1;
            std::wmemcpy(devicePath, detail->DevicePath, length);
            devicePath[length] = L'\0';
        }
        std::free(detail);
        // The first matching adapter ends the search, and the id match alone decides the result.
        // If the detail query failed, devicePath is still the empty string set at entry.
        return true;
    }
}

// Allocated with malloc because the caller of WWANCardCheck releases the text with free. Returns
// null when memory runs out.
char* CopyText(const char* text) {
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

}  // namespace

// ---------------------------------------------------------------------------
// Native Wi-Fi
// ---------------------------------------------------------------------------

int CWendrak::GetWifiState(int* on) {
    // Every interface that reports on or off overwrites *on, so the last one decides: on for
    // interface 0 and off for interface 1 gives 0. When none reports either, *on keeps the
    // caller's value, so callers preset it.
    WlanSession session;
    if (!session.ok())
        return 0;
    const WLAN_INTERFACE_INFO_LIST* list = session.list();
    Trace("Num Entries: %lu\n", list->dwNumberOfItems);
    Trace("Current Index: %lu\n", list->dwIndex);
    for (DWORD i = 0; i < list->dwNumberOfItems; ++i) {
        const WLAN_INTERFACE_INFO& info = list->InterfaceInfo[i];
        Trace("  Interface Index[%u]:\t %lu\n", static_cast<unsigned>(i), i);
        // A GUID in braces takes 38 characters, plus the terminator.
        wchar_t guidText[39] = {};
        if (StringFromGUID2(info.InterfaceGuid, guidText, 39) == 0)
            Trace("StringFromGUID2 failed\n");
        else
            Trace("  InterfaceGUID[%d]:\t %ls\n", static_cast<int>(i), guidText);
        // The copy has one zeroed character more than the source array, so it is terminated even
        // if the description fills the array.
        wchar_t description[WLAN_MAX_NAME_LENGTH + 1] = {};
        std::wmemcpy(description, info.strInterfaceDescription, WLAN_MAX_NAME_LENGTH);
        Trace("  Interface Description[%d]: %ls", static_cast<int>(i), description);
        Trace("\n");
        Trace("  Interface State[%d]:\t ", static_cast<int>(i));
        if (const wchar_t* text = InterfaceStateText(info.isState))
            Trace("%ls", text);
        else
            Trace("Unknown state %ld\n", static_cast<long>(info.isState));
        Trace("\n");

        // The service allocates the answer and stores its address in data; it must go back through
        // WlanFreeMemory at the end of this pass.
        DWORD size = 0;
        PVOID data = nullptr;
        WLAN_OPCODE_VALUE_TYPE valueType = wlan_opcode_value_type_invalid;
        DWORD rc = WlanQueryInterface(session.handle(), &info.InterfaceGuid, wlan_intf_opcode_radio_state,
                                      nullptr, &size, &data, &valueType);
        // One interface that cannot be queried does not fail the whole call; the others are still
        // read.
        if (rc != ERROR_SUCCESS) {
            Trace("WlanQueryInterface failed with error: %lu\n", rc);
            continue;
        }
        // This pointer may be null, so data is tested before each use of it.
        const auto* radio = static_cast<const WLAN_RADIO_STATE*>(data);
        // The first PHY is read only when the answer holds one.
        bool hasPhy = data && size >= offsetof(WLAN_RADIO_STATE, PhyRadioState) + sizeof(WLAN_PHY_RADIO_STATE) &&
                      radio->dwNumberOfPhys >= 1;
        Trace("  WLAN_RADIO_STATE for this interface\n");
        Trace("  Number of valid PHYs:\t %u\n", data ? static_cast<unsigned>(radio->dwNumberOfPhys) : 0u);
        Trace("  Radio state:\n");
        if (hasPhy) {
            const WLAN_PHY_RADIO_STATE& phy = radio->PhyRadioState[0];
            Trace("      Index of PHYs type[0]:\t %u\n", static_cast<unsigned>(phy.dwPhyIndex));
            Trace("      Software radio state[0]:\t ");
            TraceRadioState(phy.dot11SoftwareRadioState);
            // An unknown state leaves *on untouched instead of counting as off.
            if (on && phy.dot11SoftwareRadioState == dot11_radio_state_on)
                *on = 1;
            else if (on && phy.dot11SoftwareRadioState == dot11_radio_state_off)
                *on = 0;
            Trace("      Hardware radio state[0]:\t ");
            TraceRadioState(phy.dot11HardwareRadioState);
            Trace("\n");
        }
        if (data)
            WlanFreeMemory(data);
    }
    // Says that the list could be read, not that a radio state was found.
    return 1;
}

void CWendrak::TurnOnWifi() { SetWifiRadio(dot11_radio_state_on); }

void CWendrak::TurnOffWifi() { SetWifiRadio(dot11_radio_state_off); }

// ---------------------------------------------------------------------------
// SIM presence through the Mobile Broadband service
// ---------------------------------------------------------------------------

int CWendrak::vCM_WWANSIMCardIsInserted() {
    // Each step below runs only if the one before it succeeded, and every path falls through to
    // the common release code at the end. The pointers start as null, or are reset to it on
    // failure, so that code can tell what it holds.
    HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // A thread that already lives in another apartment can still use the
    // in-process interface manager; only our own initialisation is undone.
    if (FAILED(init) && init != RPC_E_CHANGED_MODE) {
        Trace("CoInitialize fail hr = 0x%x, lastError = 0x%x\n", static_cast<unsigned>(init),
              static_cast<unsigned>(GetLastError()));
        return 0;
    }
    int result = 0;
    IMbnInterfaceManager* manager = nullptr;
    SAFEARRAY* interfaces = nullptr;
    IMbnInterface* first = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_MbnInterfaceManager, nullptr, CLSCTX_ALL, IID_IMbnInterfaceManager,
                                  reinterpret_cast<void**>(&manager));
    if (FAILED(hr) || !manager) {
        manager = nullptr;
        Trace("Failed to create instance: err %08X\n", static_cast<unsigned>(hr));
    } else if (FAILED(manager->GetInterfaces(&interfaces)) || !interfaces) {
        interfaces = nullptr;
        Trace("No 3G module.\n");
    } else {
        // The array's own lower bound is used as the index of the first element instead of
        // assuming 0. With an empty array SafeArrayGetElement fails, which ends in the trace
        // below.
        LONG lower = 0;
        if (FAILED(SafeArrayGetLBound(interfaces, 1, &lower))) {
            Trace("SafeArrayGetLBound fail\n");
        } else if (FAILED(SafeArrayGetElement(interfaces, &lower, &first)) || !first) {
            first = nullptr;
            Trace("SafeArrayGetElement fail\n");
        } else {
            // Only the initialised state gives 1. A card waiting for its PIN reports DEVICE_LOCKED
            // and gives 0, although a SIM is in the slot.
            MBN_READY_STATE state = MBN_READY_STATE_OFF;
            if (SUCCEEDED(first->GetReadyState(&state))) {
                if (const char* text = ReadyStateText(state)) {
                    Trace("%s", text);
                    result = state == MBN_READY_STATE_INITIALIZED ? 1 : 0;
                }
            }
        }
    }
    // SafeArrayGetElement adds a reference to the interface it returns, so it is released
    // separately from the array. All releases must come before CoUninitialize.
    if (first)
        first->Release();
    if (manager)
        manager->Release();
    if (interfaces)
        SafeArrayDestroy(interfaces);
    // S_FALSE, returned when the thread had already initialised COM in the same mode, also counts
    // as success and must be balanced here; RPC_E_CHANGED_MODE must not be.
    if (SUCCEEDED(init))
        CoUninitialize();
    return result;
}

// ---------------------------------------------------------------------------
// WWAN card vendor
// ---------------------------------------------------------------------------

int CWendrak::IsQuectelWWANCard() {
    // The path is required by the search but not used; only the match matters.
    wchar_t path[kDevicePathChars];
    return FindNetDeviceByVid(path, kDevicePathChars, L"vid_2c7c") ? 1 : 0;
}

// Same search as IsQuectelWWANCard with another vendor id; each call lists the adapters afresh, so
// a card plugged in later is noticed.
int CWendrak::IsSierraWWANCard() {
    wchar_t path[kDevicePathChars];
    return FindNetDeviceByVid(path, kDevicePathChars, L"vid_1199") ? 1 : 0;
}

// Quectel is looked for first, so a computer with both cards reports Quectel, and the second scan
// runs only when the first finds nothing.
int CWendrak::WWANCardCheck(char** vendor, char** model) {
    (void)model;  // no model text is known; the pointer is left as it is
    const char* found = nullptr;
    if (IsQuectelWWANCard())
        found = "Quectel";
    else if (IsSierraWWANCard())
        found = "Sierra";
    // On 0 *vendor has not been written, so the caller must not free it unless it was preset to
    // null.
    if (!found)
        return 0;
    if (vendor)
        *vendor = CopyText(found);
    return 1;
}
