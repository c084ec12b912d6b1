// wlanapi.dll of the simulated machine: the Native Wi-Fi calls that the
// communication library makes, answered from the simulated WLAN (wlan_sim.h).
// Same exports and behaviour as the platform's for these calls; installed
// only beside the programs of the simulated machine.
#include <windows.h>
#include <wlanapi.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include <vmsim/control.h>

#include "wlan_sim.h"

namespace {

// Answers the Native Wi-Fi calls from settings that are read anew for each open, enumeration,
// query or set. A client opens a handle, passes it to the other calls, releases each answer with
// WlanFreeMemory and closes the handle. The sets of open handles and unfreed blocks belong to this
// process and are guarded by g_lock, while radio states live in the registry, so a set made here
// shows up in later queries from other processes too. The two exports at the end report the sizes
// of those sets.
std::mutex g_lock;
std::set<HANDLE> g_handles;
std::set<void*> g_memory;
// Handles are plain numbers, 0x5A10, 0x5A14 and so on, not kernel objects. Counting up instead of
// reusing them keeps a closed handle invalid after later opens. Guarded by g_lock.
ULONG_PTR g_nextHandle = 0x5A10;

// The block is zeroed, which WlanEnumInterfaces relies on to terminate descriptions. A size of 0
// still yields a real block of one byte, so null means only that memory ran out.
void* allocate(size_t size) {
    void* p = std::calloc(1, size ? size : 1);
    if (p) {
        std::lock_guard<std::mutex> guard(g_lock);
        g_memory.insert(p);
    }
    return p;
}

// Takes g_lock itself, and the mutex is not recursive, so a caller must not hold it already.
bool validHandle(HANDLE h) {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_handles.count(h) != 0;
}

// The settings as Native Wi-Fi sees them now: no interface while the WLAN card is
// powered off or enumerating again after the WLAN/Bluetooth power came on.
wlansim::Settings liveSettings() {
    wlansim::Settings s = wlansim::readSettings();
    // Only this copy of the list is emptied. The stored interfaces return with the power, and the
    // injected failure codes stay in force meanwhile.
    if (!vmsim::radios().wlan)
        s.interfaces.clear();
    return s;
}

// Leaves out untouched when nothing matches; with duplicate GUIDs the first in list order wins.
bool findInterface(const wlansim::Settings& s, const GUID* guid, wlansim::Interface* out) {
    if (!guid)
        return false;
    for (const wlansim::Interface& i : s.interfaces) {
        if (IsEqualGUID(i.guid, *guid)) {
            *out = i;
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" {

PVOID WINAPI WlanAllocateMemory(DWORD size) { return allocate(size); }

VOID WINAPI WlanFreeMemory(PVOID memory) {
    if (!memory)
        return;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // Memory that this module did not hand out (or freed twice) is not
        // touched: on a device that would corrupt the heap.
        if (g_memory.erase(memory) == 0)
            return;
    }
    // Freeing comes after the erase: otherwise another thread could be given the same address in
    // between, and its new entry would be the one erased.
    std::free(memory);
}

DWORD WINAPI WlanOpenHandle(DWORD clientVersion, PVOID reserved, PDWORD negotiatedVersion, PHANDLE clientHandle) {
    if (reserved || !negotiatedVersion || !clientHandle || clientVersion < 1 || clientVersion > 2)
        return ERROR_INVALID_PARAMETER;
    // Uses the stored settings, not liveSettings, because opening a handle does not depend on the
    // WLAN power.
    wlansim::Settings s = wlansim::readSettings();
    if (s.openError)
        return s.openError;
    std::lock_guard<std::mutex> guard(g_lock);
    HANDLE h = reinterpret_cast<HANDLE>(g_nextHandle);
    g_nextHandle += 4;
    g_handles.insert(h);
    *negotiatedVersion = clientVersion;
    *clientHandle = h;
    return ERROR_SUCCESS;
}

DWORD WINAPI WlanCloseHandle(HANDLE clientHandle, PVOID reserved) {
    if (reserved)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(g_lock);
    // A second close of the same handle ends here. Answers obtained through the handle are not
    // released with it and still need WlanFreeMemory.
    if (g_handles.erase(clientHandle) == 0)
        return ERROR_INVALID_HANDLE;
    return ERROR_SUCCESS;
}

DWORD WINAPI WlanEnumInterfaces(HANDLE clientHandle, PVOID reserved, PWLAN_INTERFACE_INFO_LIST* list) {
    if (reserved || !list)
        return ERROR_INVALID_PARAMETER;
    if (!validHandle(clientHandle))
        return ERROR_INVALID_HANDLE;
    wlansim::Settings s = liveSettings();
    // Checked after the arguments and the handle, so an injected failure never hides a caller's
    // mistake.
    if (s.enumError)
        return s.enumError;
    size_t count = s.interfaces.size();
    // The structure declares one array element, so the size is built from the header and the
    // actual count: two interfaces take 8 + 2 * 532 = 1072 bytes, and an empty list just the 8
    // byte header.
    size_t size = offsetof(WLAN_INTERFACE_INFO_LIST, InterfaceInfo) + count * sizeof(WLAN_INTERFACE_INFO);
    auto* result = static_cast<PWLAN_INTERFACE_INFO_LIST>(allocate(size));
    if (!result)
        return ERROR_NOT_ENOUGH_MEMORY;
    result->dwNumberOfItems = static_cast<DWORD>(count);
    result->dwIndex = 0;
    for (size_t n = 0; n < count; ++n) {
        const wlansim::Interface& i = s.interfaces[n];
        WLAN_INTERFACE_INFO& info = result->InterfaceInfo[n];
        info.InterfaceGuid = i.guid;
        // Copies at most 255 characters; the last one stays zero from allocate, so a longer
        // description is cut but still terminated.
        wcsncpy(info.strInterfaceDescription, i.description.c_str(), WLAN_MAX_NAME_LENGTH - 1);
        info.isState = static_cast<WLAN_INTERFACE_STATE>(i.state);
    }
    *list = result;
    return ERROR_SUCCESS;
}

DWORD WINAPI WlanQueryInterface(HANDLE clientHandle, const GUID* interfaceGuid, WLAN_INTF_OPCODE opCode,
                                PVOID reserved, PDWORD dataSize, PVOID* data,
                                PWLAN_OPCODE_VALUE_TYPE valueType) {
    if (reserved || !interfaceGuid || !dataSize || !data)
        return ERROR_INVALID_PARAMETER;
    if (!validHandle(clientHandle))
        return ERROR_INVALID_HANDLE;
    wlansim::Interface i;
    // While the WLAN is powered off the live list is empty, so even a known GUID gets
    // ERROR_NOT_FOUND. This check also comes before the one on the opcode.
    if (!findInterface(liveSettings(), interfaceGuid, &i))
        return ERROR_NOT_FOUND;
    if (opCode != wlan_intf_opcode_radio_state)
        return ERROR_NOT_SUPPORTED;
    if (i.queryError)
        return i.queryError;
    auto* radio = static_cast<WLAN_RADIO_STATE*>(allocate(sizeof(WLAN_RADIO_STATE)));
    if (!radio)
        return ERROR_NOT_ENOUGH_MEMORY;
    // One PHY is reported, but the block and dataSize cover the whole structure; the unused PHY
    // slots stay zero.
    radio->dwNumberOfPhys = 1;
    radio->PhyRadioState[0].dwPhyIndex = 0;
    radio->PhyRadioState[0].dot11SoftwareRadioState = static_cast<DOT11_RADIO_STATE>(i.software);
    radio->PhyRadioState[0].dot11HardwareRadioState = static_cast<DOT11_RADIO_STATE>(i.hardware);
    *dataSize = sizeof(WLAN_RADIO_STATE);
    *data = radio;
    if (valueType)
        *valueType = wlan_opcode_value_type_query_only;
    return ERROR_SUCCESS;
}

DWORD WINAPI WlanSetInterface(HANDLE clientHandle, const GUID* interfaceGuid, WLAN_INTF_OPCODE opCode,
                              DWORD dataSize, const PVOID data, PVOID reserved) {
    if (reserved || !interfaceGuid || !data)
        return ERROR_INVALID_PARAMETER;
    if (!validHandle(clientHandle))
        return ERROR_INVALID_HANDLE;
    wlansim::Settings s = liveSettings();
    wlansim::Interface i;
    if (!findInterface(s, interfaceGuid, &i))
        return ERROR_NOT_FOUND;
    if (opCode != wlan_intf_opcode_radio_state)
        return ERROR_NOT_SUPPORTED;
    // Must precede the cast below, which reads the fields of the caller's buffer. A larger buffer
    // is accepted.
    if (dataSize < sizeof(WLAN_PHY_RADIO_STATE))
        return ERROR_INVALID_PARAMETER;
    const auto* phy = static_cast<const WLAN_PHY_RADIO_STATE*>(data);
    DWORD wanted = static_cast<DWORD>(phy->dot11SoftwareRadioState);
    // Unknown can be reported by a query but not requested here; only PHY 0 exists.
    if (phy->dwPhyIndex != 0 || (wanted != wlansim::kRadioOn && wanted != wlansim::kRadioOff))
        return ERROR_INVALID_PARAMETER;
    // Recorded before the injected failure is applied, so a set that fails with setError still
    // counts, while one rejected by the checks above does not.
    wlansim::recordSet(*interfaceGuid, wanted);
    if (s.setError)
        return s.setError;
    // Writes the software state alone; the hardware state stays as configured.
    wlansim::setSoftwareState(*interfaceGuid, wanted);
    return ERROR_SUCCESS;
}

// Diagnostics of the simulated machine (not part of the platform's exports).
__declspec(dllexport) long __cdecl VmsimWlanOpenHandles() {
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<long>(g_handles.size());
}

__declspec(dllexport) long __cdecl VmsimWlanOutstandingMemory() {
    std::lock_guard<std::mutex> guard(g_lock);
    // Includes blocks from WlanAllocateMemory, since they come from the same allocate.
    return static_cast<long>(g_memory.size());
}

}  // extern "C"
