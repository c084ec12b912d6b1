// powrprof.dll of the simulated vehicle computer: the power-scheme calls that the
// SDK and the program use, answered from the machine's power state (vmsim/power.h).
// Wine's own powrprof lacks the value-index calls and cannot give an active scheme.
//
// The AC line status: GetSystemPowerStatus belongs to kernel32, and Wine answers it
// from the Linux host. So that a module's own call reports the simulated line
// status, the first call a module makes into this library points that module's
// import of GetSystemPowerStatus to a wrapper that asks the real function and then
// puts in the simulated AC line status. Only modules that use the power-scheme
// calls are touched; their code stays as it is on a device.
#include "vmsim/power.h"

#include <windows.h>

#include <cstring>

using vmsim::power::Line;

namespace {

using GetSystemPowerStatusFn = BOOL(WINAPI *)(LPSYSTEM_POWER_STATUS);

GetSystemPowerStatusFn RealGetSystemPowerStatus() {
    static GetSystemPowerStatusFn fn = reinterpret_cast<GetSystemPowerStatusFn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetSystemPowerStatus")));
    return fn;
}

BOOL WINAPI SimulatedGetSystemPowerStatus(LPSYSTEM_POWER_STATUS status) {
    if (!status) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    GetSystemPowerStatusFn real = RealGetSystemPowerStatus();
    if (!real || !real(status)) {
        ZeroMemory(status, sizeof *status);
        status->BatteryFlag = 128;  // no system battery
        status->BatteryLifePercent = 255;
        status->BatteryLifeTime = static_cast<DWORD>(-1);
        status->BatteryFullLifeTime = static_cast<DWORD>(-1);
    }
    status->ACLineStatus = vmsim::power::acLineStatus();
    return TRUE;
}

HMODULE ThisModule() {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &self);
    return self;
}

// Points every import slot of `module` that holds the real GetSystemPowerStatus
// to the wrapper.
void RedirectPowerStatus(HMODULE module) {
    void *real = reinterpret_cast<void *>(RealGetSystemPowerStatus());
    if (!real)
        return;
    auto *base = reinterpret_cast<BYTE *>(module);
    auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return;
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress)
        return;
    for (auto *imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress); imp->Name; ++imp) {
        for (auto *slot = reinterpret_cast<IMAGE_THUNK_DATA *>(base + imp->FirstThunk); slot->u1.Function; ++slot) {
            if (reinterpret_cast<void *>(slot->u1.Function) != real)
                continue;
            DWORD old;
            if (VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &old)) {
                slot->u1.Function = reinterpret_cast<ULONG_PTR>(&SimulatedGetSystemPowerStatus);
                VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, old, &old);
            }
        }
    }
}

// Done once per calling module (a small fixed table; more modules than that are
// simply redirected on every call).
void AdoptCaller(void *returnAddress) {
    static HMODULE adopted[32];
    static LONG count = 0;
    HMODULE caller = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(returnAddress), &caller) ||
        !caller || caller == ThisModule())
        return;
    LONG n = count;
    for (LONG i = 0; i < n && i < 32; ++i)
        if (adopted[i] == caller)
            return;
    RedirectPowerStatus(caller);
    LONG slot = InterlockedIncrement(&count) - 1;
    if (slot < 32)
        adopted[slot] = caller;
}

#define ADOPT_CALLER() AdoptCaller(__builtin_return_address(0))

DWORD Faulted(const wchar_t *function) { return vmsim::power::fault(function); }

DWORD ReadIndex(Line line, const GUID *scheme, const GUID *subgroup, const GUID *setting, LPDWORD value) {
    if (!scheme || !subgroup || !setting || !value)
        return ERROR_INVALID_PARAMETER;
    return vmsim::power::readIndex(line, *scheme, *subgroup, *setting, value);
}

DWORD WriteIndex(Line line, const GUID *scheme, const GUID *subgroup, const GUID *setting, DWORD value) {
    if (!scheme || !subgroup || !setting)
        return ERROR_INVALID_PARAMETER;
    return vmsim::power::writeIndex(line, *scheme, *subgroup, *setting, value);
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

DWORD WINAPI PowerGetActiveScheme(HKEY, GUID **activePolicy) {
    ADOPT_CALLER();
    if (DWORD err = Faulted(L"PowerGetActiveScheme"))
        return err;
    if (!activePolicy)
        return ERROR_INVALID_PARAMETER;
    auto *g = static_cast<GUID *>(LocalAlloc(LMEM_FIXED, sizeof(GUID)));
    if (!g)
        return ERROR_NOT_ENOUGH_MEMORY;
    *g = vmsim::power::activeScheme();
    *activePolicy = g;
    return ERROR_SUCCESS;
}

DWORD WINAPI PowerSetActiveScheme(HKEY, const GUID *scheme) {
    ADOPT_CALLER();
    if (DWORD err = Faulted(L"PowerSetActiveScheme"))
        return err;
    if (!scheme)
        return ERROR_INVALID_PARAMETER;
    return vmsim::power::setActiveScheme(*scheme);
}

DWORD WINAPI PowerReadACValueIndex(HKEY, const GUID *scheme, const GUID *subgroup, const GUID *setting,
                                   LPDWORD value) {
    ADOPT_CALLER();
    if (DWORD err = Faulted(L"PowerReadACValueIndex"))
        return err;
    return ReadIndex(Line::Ac, scheme, subgroup, setting, value);
}

DWORD WINAPI PowerReadDCValueIndex(HKEY, const GUID *scheme, const GUID *subgroup, const GUID *setting,
                                   LPDWORD value) {
    ADOPT_CALLER();
    if (DWORD err = Faulted(L"PowerReadDCValueIndex"))
        return err;
    return ReadIndex(Line::Dc, scheme, subgroup, setting, value);
}

DWORD WINAPI PowerWriteACValueIndex(HKEY, const GUID *scheme, const GUID *subgroup, const GUID *setting,
                                    DWORD value) {
    ADOPT_CALLER();
    if (DWORD err = Faulted(L"PowerWriteACValueIndex"))
        return err;
    return WriteIndex(Line::Ac, scheme, subgroup, setting, value);
}

DWORD WINAPI PowerWriteDCValueIndex(HKEY, const GUID *scheme, const GUID *subgroup, const GUID *setting,
                                    DWORD value) {
    ADOPT_CALLER();
    if (DWORD err = Faulted(L"PowerWriteDCValueIndex"))
        return err;
    return WriteIndex(Line::Dc, scheme, subgroup, setting, value);
}

}  // extern "C"
