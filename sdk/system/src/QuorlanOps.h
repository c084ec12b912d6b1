// Internal helpers of the Quorlan library: access to the object's frame members
// for the operation files, trace output and small decoders. Not exported.
#pragma once

#include "Quorlan.h"

#include "hwaccess/LibraryFrame.h"
#include "hwaccess/Trace.h"
#include "hwaccess/WatchdogKicks.h"

class CQuorlanOps {
public:
    // Port-I/O guard: false (with 0x80000002 recorded) when port I/O is not ready.
    static bool Guard(CQuorlan &q) { return hwaccess::PortIoReady(q.m_winIoReady, q.m_lastError); }
    static bool &Ready(CQuorlan &q) { return q.m_winIoReady; }
    static int &LastError(CQuorlan &q) { return q.m_lastError; }
    // End check of an EC operation: 1, or 0 with 0x80000002 recorded when one of its
    // transactions could not take the EC mutex in time (and so touched nothing).
    static int Done(CQuorlan &q) { return hwaccess::ECTransactionsDone(q.m_lastError) ? 1 : 0; }
    // Records `e` and returns 0, the failure result.
    static int Fail(CQuorlan &q, EErrorNumber e) {
        q.m_lastError = hwaccess::ErrorCode(e);
        return 0;
    }
    static UINT_PTR &WatchdogTimerId(CQuorlan &q) { return q.m_watchdogTimerId; }
    static bool BrightnessReady(const CQuorlan &q) { return q.m_brightnessReady && q.m_pBrightnessControl; }
    // Model number of this computer (0 when the device-information object is missing).
    static int Model(CQuorlan &q);
};

namespace quorlan {

// Trace lines of the library (standard output, see hwaccess/Trace.h).
using hwaccess::Trace;
using hwaccess::TraceText;

// Position of the lowest set bit of the low `bits` bits of value, or -1.
inline int LowestSetBit(unsigned value, int bits) {
    for (int i = 0; i < bits; ++i)
        if (value & (1u << i))
            return i;
    return -1;
}

}  // namespace quorlan
