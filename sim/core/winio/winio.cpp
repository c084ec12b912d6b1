// WinIo.dll of the simulated vehicle computer: the port-I/O driver library's
// four calls, answered by the machine model in the shared state.
#include <windows.h>

#include "../src/bios.h"
#include "../src/machine.h"

#define WINIO_API extern "C" __declspec(dllexport)

namespace {

LONG g_ready = 0;  // this process has started port I/O

bool validSize(BYTE size) { return size == 1 || size == 2 || size == 4; }

}  // namespace

WINIO_API bool __stdcall InitializeWinIo() {
    uint32_t model;
    char cc[3];
    uint8_t major, minor;
    {
        vmsim::Locked s;
        if (!s.ok()) return false;
        if (vmsim::FaultEntry *f = vmsim::findFault(*s, vmsim::kFaultInitFail, vmsim::kSpaceEc, 0)) {
            if (f->count > 0 && --f->count == 0) *f = vmsim::FaultEntry{};
            return false;
        }
        ++s->initCalls;
        ++s->openHandles;
        model = s->model;
        cc[0] = s->customer[0];
        cc[1] = s->customer[1];
        cc[2] = 0;
        major = s->ec[0xFE];
        minor = s->ec[0xFF];
    }
    InterlockedExchange(&g_ready, 1);
    // The machine's BIOS values, when the registry lost them (a new server).
    if (!vmsim::biosValuesPresent()) vmsim::writeBiosValues(model, cc, major, minor);
    return true;
}

WINIO_API void __stdcall ShutdownWinIo() {
    if (InterlockedExchange(&g_ready, 0) == 0) return;
    vmsim::Locked s;
    if (s.ok() && s->openHandles > 0) --s->openHandles;
}

WINIO_API bool __stdcall GetPortVal(WORD wPortAddr, PDWORD pdwPortVal, BYTE bSize) {
    if (!g_ready || !pdwPortVal || !validSize(bSize)) return false;
    vmsim::Locked s;
    if (!s.ok()) return false;
    DWORD v = 0;
    for (int i = 0; i < bSize; ++i) {
        uint32_t b = 0;
        vmsim::portRead(*s, static_cast<uint16_t>(wPortAddr + i), &b);
        v |= (b & 0xFF) << (8 * i);
    }
    *pdwPortVal = v;
    return true;
}

WINIO_API bool __stdcall SetPortVal(WORD wPortAddr, DWORD dwPortVal, BYTE bSize) {
    if (!g_ready || !validSize(bSize)) return false;
    vmsim::Locked s;
    if (!s.ok()) return false;
    for (int i = 0; i < bSize; ++i)
        vmsim::portWrite(*s, static_cast<uint16_t>(wPortAddr + i), (dwPortVal >> (8 * i)) & 0xFF);
    return true;
}
