// WinIo.dll of the simulated vehicle computer: the port-I/O driver library's
// four calls, answered by the machine model in the shared state.
#include <windows.h>

#include "../src/machine.h"

#define WINIO_API extern "C" __declspec(dllexport)

namespace {

LONG g_ready = 0;  // this process has started port I/O

bool validSize(BYTE size) { return size == 1 || size == 2 || size == 4; }

}  // namespace

// Starting port I/O does not touch the registry: the BIOS values are the
// business of `vmsim boot` / vmsim::selectModel, so tests that change them
// keep what they wrote.
WINIO_API bool __stdcall InitializeWinIo() {
    vmsim::Locked s;
    if (!s.ok()) return false;
    if (vmsim::FaultEntry *f = vmsim::findFault(*s, vmsim::kFaultInitFail, vmsim::kSpaceEc, 0)) {
        if (f->count > 0 && --f->count == 0) *f = vmsim::FaultEntry{};
        return false;
    }
    ++s->initCalls;
    ++s->openHandles;
    InterlockedExchange(&g_ready, 1);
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
