// Guard, reference copies and EC switch helpers of the library object frame.
#include "hwaccess/LibraryFrame.h"

#include "hwaccess/Trace.h"
#include "hwaccess/WatchdogKicks.h"

#include <windows.h>

namespace hwaccess {

void CopyPortReference(bool &targetReady, bool sourceReady) {
    if (targetReady == sourceReady)
        return;  // each side already holds exactly its own reference (or none)
    if (sourceReady)
        targetReady = CWinIOUtility::InitWinIo();
    else
        CWinIOUtility::UninitWinIo(targetReady);
}

namespace detail {
// Reached only at run time by a line made outside a constant expression; the
// format is then written as it is given.
void ECTraceFormatDoesNotFitItsArguments() {}
}  // namespace detail

namespace {

// 1 when every bit of mask is set, 0 when none is, -1 when mixed.
int BitState(unsigned value, unsigned mask) {
    unsigned bits = value & mask;
    if (bits == mask)
        return 1;
    if (bits == 0)
        return 0;
    return -1;
}

}  // namespace

void TraceECByte(const ECTraceLine &line, unsigned value, unsigned address) {
    switch (line.args) {
    case ECTraceLine::None: break;
    case ECTraceLine::Value: Trace(line.format, value); break;
    case ECTraceLine::ValueAddress: Trace(line.format, value, address); break;
    case ECTraceLine::AddressValue: Trace(line.format, address, value); break;
    }
}

ECReadBackCheck ECBitsReadBack(unsigned mask, int wanted) {
    return [mask, wanted](unsigned readBack, unsigned) { return BitState(readBack, mask) == wanted; };
}

unsigned ECChangeByte(unsigned address, const ECChange &change, const ECSwitchTraces &traces) {
    ECLock lock;  // held across the read and the write; they take it again re-entrantly
    if (!lock.held())
        return 0;  // nothing read, traced or written: the operation's end check fails
    unsigned written = change.setMask;
    if (change.readFirst) {
        unsigned value = CWinIOUtility::ReadECByte(address);
        TraceECByte(traces.read, value, address);
        written = ((value & ~change.clearMask) | change.setMask) & 0xFF;
    }
    TraceECByte(traces.toBeSet, written, address);
    CWinIOUtility::WriteECByte(address, written);
    return written;
}

int ECSwitch(bool winIoReady, int &lastError, unsigned address, const ECChange &change,
             const ECSwitchTraces &traces) {
    if (!PortIoReady(winIoReady, lastError))
        return 0;
    ECChangeByte(address, change, traces);
    if (!ECTransactionsDone(lastError))
        return 0;
    if (traces.readBack.args != ECTraceLine::None) {
        unsigned readBack = CWinIOUtility::ReadECByte(address);
        if (!ECTransactionsDone(lastError))
            return 0;
        TraceECByte(traces.readBack, readBack, address);
    }
    return 1;
}

int ECSwitchVerified(bool winIoReady, int &lastError, unsigned address, const ECChange &change,
                     const ECSwitchTraces &traces, const ECReadBackCheck &matches, ECWait wait,
                     const ECWriteGate &gate) {
    if (!PortIoReady(winIoReady, lastError))
        return 0;
    unsigned written = 0;
    {
        ECLock lock;  // the gate is asked under the hold that the change takes again
        if (lock.held() && gate && !gate()) {
            lastError = ErrorCode(ERR_SWITCH_HELD_OFF);
            return 0;
        }
        written = ECChangeByte(address, change, traces);
    }
    if (!ECTransactionsDone(lastError))
        return 0;  // nothing was written: there is nothing to wait for
    if (wait == ECWait::Kicking)
        KickingWait(kReadBackDelayMs);
    else
        Sleep(kReadBackDelayMs);
    unsigned readBack = CWinIOUtility::ReadECByte(address);
    if (!ECTransactionsDone(lastError))
        return 0;
    TraceECByte(traces.readBack, readBack, address);
    if (matches ? !matches(readBack, written) : readBack != written) {
        lastError = ErrorCode(ERR_READBACK_MISMATCH);
        return 0;
    }
    return 1;
}

}  // namespace hwaccess
