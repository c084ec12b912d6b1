// Guard, reference copies and EC switch helpers of the library object frame.
#include "hwaccess/LibraryFrame.h"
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

int ECSwitchBitVerified(bool winIoReady, int &lastError, unsigned address,
                        unsigned mask, int value, ReadBack mode) {
    if (!PortIoReady(winIoReady, lastError))
        return 0;
    unsigned written = ECUpdateBits(address, mask, value != 0);
    if (!ECTransactionsDone(lastError))
        return 0;  // nothing written: no read-back to wait for
    KickingWait(kReadBackDelayMs);
    unsigned readBack = CWinIOUtility::ReadECByte(address);
    bool equal = mode == ReadBack::Bit ? BitState(readBack, mask) == value
                                       : readBack == written;
    if (!ECTransactionsDone(lastError))
        return 0;
    if (!equal) {
        lastError = ErrorCode(ERR_READBACK_MISMATCH);
        return 0;
    }
    return 1;
}

int ECWriteFieldVerified(bool winIoReady, int &lastError, unsigned address,
                         unsigned clearMask, unsigned setMask, unsigned compareMask) {
    if (!PortIoReady(winIoReady, lastError))
        return 0;
    unsigned written = ECReadModifyWrite(address, clearMask, setMask);
    if (!ECTransactionsDone(lastError))
        return 0;  // nothing written: no read-back to wait for
    KickingWait(kReadBackDelayMs);
    unsigned readBack = CWinIOUtility::ReadECByte(address);
    if (!ECTransactionsDone(lastError))
        return 0;
    if ((readBack & compareMask) != (written & compareMask)) {
        lastError = ErrorCode(ERR_READBACK_MISMATCH);
        return 0;
    }
    return 1;
}

int ECSwitchBitUnverified(bool winIoReady, int &lastError, unsigned address,
                          unsigned mask, int value) {
    if (!PortIoReady(winIoReady, lastError))
        return 0;
    ECUpdateBits(address, mask, value != 0);
    return ECTransactionsDone(lastError) ? 1 : 0;
}

int ECReadGuarded(bool winIoReady, int &lastError, unsigned address, unsigned *out) {
    if (!PortIoReady(winIoReady, lastError))
        return 0;
    if (!out) {
        lastError = ErrorCode(ERR_INVALID_ARGUMENT);
        return 0;
    }
    unsigned value = CWinIOUtility::ReadECByte(address);
    if (!ECTransactionsDone(lastError))
        return 0;
    *out = value;
    return 1;
}

}  // namespace hwaccess
