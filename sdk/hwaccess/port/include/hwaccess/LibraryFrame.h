// The frame every SDK library object shares: the error codes (EErrorNumber),
// the port-I/O guard and the EC switch helpers.
//
// Each exported class declares, in this order,
//     int  m_lastError;   // EErrorNumber of the most recent failure; starts at 0
//     bool m_winIoReady;  // this object's CWinIOUtility::InitWinIo succeeded
// and follows these rules:
//   constructor:   m_lastError = 0; m_winIoReady = CWinIOUtility::InitWinIo();
//   Initialize():  m_winIoReady = CWinIOUtility::InitWinIo(); return true;
//   Uninitialize():CWinIOUtility::UninitWinIo(m_winIoReady); return true;
//   destructor:    CWinIOUtility::UninitWinIo(m_winIoReady);
//   copies:        use hwaccess::CopyPortReference so that each ready copy owns
//                  its own reference (a reference is never released twice).
// A hardware operation starts with the guard:
//     if (!hwaccess::PortIoReady(m_winIoReady, m_lastError)) return 0;
// and a switch of an EC byte is one call, e.g.
//     return hwaccess::ECSwitchVerified(m_winIoReady, m_lastError, hwaccess::ec::SHARED_CONTROL,
//                                       hwaccess::ECBits(hwaccess::ec::WWAN_POWER, on != 0), kTraces,
//                                       hwaccess::ECBitsReadBack(hwaccess::ec::WWAN_POWER, on));
// Successes never clear m_lastError.
#pragma once

#include "hwaccess/ECRegisters.h"
#include "hwaccess/WinIOUtility.h"

#include <functional>

// Codes of the one code space shared by all libraries (32-bit values, handed
// to callers as int by getLastErrorNumber).
enum EErrorNumber : unsigned int {
    ERR_PORT_IO_NOT_READY = 0x80000002u,
    ERR_INVALID_ARGUMENT = 0x80000003u,
    ERR_MODEL_NOT_SUPPORTED = 0x80000004u,
    ERR_MODEM_RESPONSE = 0x80000005u,
    ERR_READBACK_MISMATCH = 0x80000006u,
    ERR_THREAD_CREATE = 0x80000007u,
    ERR_NO_KICK_TIMER = 0x80000008u,
    ERR_SWITCH_HELD_OFF = 0x80000009u,
    ERR_COM_PORT_OPEN = 0x80010001u,
    ERR_BRIGHTNESS_UNAVAILABLE = 0x80020001u,
    ERR_GSENSOR_INIT = 0x80030002u,
    ERR_GSENSOR_READ = 0x80030003u,
    ERR_SERVICE_UNAVAILABLE = 0x80030004u,
    ERR_CPU_TEMPERATURE = 0x80030005u,
    ERR_BATTERY_READ = 0x80040002u,
};

namespace hwaccess {

// The code as the int that m_lastError holds and getLastErrorNumber returns.
constexpr int ErrorCode(EErrorNumber e) { return static_cast<int>(e); }

// Wait between the write of a verified switch and its read-back.
constexpr unsigned kReadBackDelayMs = 500;

// Guard of a hardware operation: true when port I/O is ready; otherwise sets
// lastError = ERR_PORT_IO_NOT_READY and returns false (no port is touched).
// It starts the operation: a miss of the EC mutex by an earlier one is forgotten.
inline bool PortIoReady(bool winIoReady, int &lastError) {
    ClearECUnavailable();
    if (winIoReady)
        return true;
    lastError = ErrorCode(ERR_PORT_IO_NOT_READY);
    return false;
}

// End check of a hardware operation: false, with ERR_PORT_IO_NOT_READY recorded,
// when one of its EC transactions could not take the EC mutex in time and so
// touched nothing.
inline bool ECTransactionsDone(int &lastError) {
    if (!ECUnavailable())
        return true;
    lastError = ErrorCode(ERR_PORT_IO_NOT_READY);
    return false;
}

// Makes `target` hold a reference exactly when `source` does: used by the copy
// constructor and copy assignment of a library object. Releases target's own
// reference if it had one and source has none; takes a new one (InitWinIo)
// if source is ready and target is not.
void CopyPortReference(bool &targetReady, bool sourceReady);

// ---------------------------------------------------------------------------
// EC switches
// ---------------------------------------------------------------------------

// A trace line of an EC byte: a printf format and what it is given, the
// byte's value, its address or both ({}: no line). Lines are made by the
// constexpr functions below and declared constexpr (alone or in an
// ECSwitchTraces): a format whose conversions do not fit its arguments then
// does not compile.
struct ECTraceLine {
    enum Args { None, Value, ValueAddress, AddressValue };
    const char *format = nullptr;
    Args args = None;
};

namespace detail {
// Not constexpr: a constant evaluation that reaches it fails to compile.
void ECTraceFormatDoesNotFitItsArguments();

// Number of conversions in `format` when each takes an unsigned int (x, X, u
// or d, with flags, width and precision), -1 when any takes something else.
constexpr int ECTraceConversions(const char *format) {
    int count = 0;
    for (const char *p = format; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0')
            ++p;
        while ((*p >= '0' && *p <= '9') || *p == '.')
            ++p;
        if (*p != 'x' && *p != 'X' && *p != 'u' && *p != 'd')
            return -1;
        ++count;
    }
    return count;
}

constexpr ECTraceLine MakeECTraceLine(const char *format, ECTraceLine::Args args, int conversions) {
    if (ECTraceConversions(format) != conversions)
        ECTraceFormatDoesNotFitItsArguments();
    return {format, args};
}
}  // namespace detail

// "...0x%x..." given the byte.
constexpr ECTraceLine ECTraceValue(const char *format) {
    return detail::MakeECTraceLine(format, ECTraceLine::Value, 1);
}
// "...0x%x...0x%x..." given the byte, then its address.
constexpr ECTraceLine ECTraceValueAddress(const char *format) {
    return detail::MakeECTraceLine(format, ECTraceLine::ValueAddress, 2);
}
// "...0x%x...0x%x..." given the address, then the byte.
constexpr ECTraceLine ECTraceAddressValue(const char *format) {
    return detail::MakeECTraceLine(format, ECTraceLine::AddressValue, 2);
}

// Writes `line` for the EC byte at `address` whose value is `value` (nothing
// for a line left out).
void TraceECByte(const ECTraceLine &line, unsigned value, unsigned address);

// The trace lines of one switch; a line left out is not written.
struct ECSwitchTraces {
    ECTraceLine read{};      // the byte as read, before the change
    ECTraceLine toBeSet{};   // the byte about to be written
    ECTraceLine readBack{};  // the byte read back after the write
};

// What a switch writes into one EC byte.
struct ECChange {
    unsigned clearMask;  // bits cleared in the byte read
    unsigned setMask;    // bits set then; without readFirst, the whole new byte
    bool readFirst;      // read-modify-write; false: setMask is written as it is, nothing is read
};
// Sets the bits of `mask` (on) or clears them (off) in the byte read.
constexpr ECChange ECBits(unsigned mask, bool on) { return on ? ECChange{0, mask, true} : ECChange{mask, 0, true}; }
// Clears `clearMask` in the byte read, then sets `setMask`.
constexpr ECChange ECField(unsigned clearMask, unsigned setMask) { return {clearMask, setMask, true}; }
// Writes `value` as the whole byte, without reading the byte first.
constexpr ECChange ECByte(unsigned value) { return {0, value, false}; }

// Whether a switch took, from the byte read back and the byte written.
using ECReadBackCheck = std::function<bool(unsigned readBack, unsigned written)>;
// The bits of `mask` read back all set for `wanted` 1, all clear for 0; any
// other `wanted` (or bits half set) never matches.
ECReadBackCheck ECBitsReadBack(unsigned mask, int wanted);

// How a verified switch waits before its read-back.
enum class ECWait {
    Kicking,  // KickingWait: kicks the watchdog on the thread that owns its kick timer
    Plain,    // Sleep
};

// The change itself: under one hold of the EC mutex the byte is read (with
// change.readFirst) and traced, the value to be set traced and written.
// Returns the value written. Without the mutex nothing is read, traced or
// written (0; ECTransactionsDone then fails). Port I/O must have been started.
unsigned ECChangeByte(unsigned address, const ECChange &change, const ECSwitchTraces &traces = {});

// Unverified switch: the guard, then ECChangeByte; when traces.readBack is
// given the byte is read back at once and traced (nothing is compared).
// Returns 1; 0 with ERR_PORT_IO_NOT_READY without port I/O or when the EC
// mutex could not be taken.
int ECSwitch(bool winIoReady, int &lastError, unsigned address, const ECChange &change,
             const ECSwitchTraces &traces = {});

// Whether a switch may still be written, asked under the same hold of the EC mutex as
// the write: a state that another thread changes before its own EC write then either
// refuses the switch or comes after it.
using ECWriteGate = std::function<bool()>;

// Verified switch: as ECSwitch, then a wait of kReadBackDelayMs, the read-back
// (traced with traces.readBack) and its check, `matches` (by default: the byte
// read back equals the byte written). Returns 1; on a difference
// ERR_READBACK_MISMATCH and 0 (the write is not undone); without the EC mutex
// ERR_PORT_IO_NOT_READY and 0 (a change that was not written waits for no
// read-back); when `gate` says no, ERR_SWITCH_HELD_OFF and 0 (nothing is read or
// written).
int ECSwitchVerified(bool winIoReady, int &lastError, unsigned address, const ECChange &change,
                     const ECSwitchTraces &traces = {}, const ECReadBackCheck &matches = {},
                     ECWait wait = ECWait::Kicking, const ECWriteGate &gate = {});

}  // namespace hwaccess
