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
// and a switch is one call, e.g.
//     return hwaccess::ECSwitchBitVerified(m_winIoReady, m_lastError,
//                                          hwaccess::ec::SHARED_CONTROL,
//                                          hwaccess::ec::WWAN_POWER, on);
// Successes never clear m_lastError.
#pragma once

#include "hwaccess/ECRegisters.h"
#include "hwaccess/WinIOUtility.h"

// Codes of the one code space shared by all libraries (32-bit values, handed
// to callers as int by getLastErrorNumber).
enum EErrorNumber : unsigned int {
    ERR_PORT_IO_NOT_READY = 0x80000002u,
    ERR_INVALID_ARGUMENT = 0x80000003u,
    ERR_MODEL_NOT_SUPPORTED = 0x80000004u,
    ERR_MODEM_RESPONSE = 0x80000005u,
    ERR_READBACK_MISMATCH = 0x80000006u,
    ERR_THREAD_CREATE = 0x80000007u,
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

// The helpers below start with the guard and end with ECTransactionsDone: each
// fails with ERR_PORT_IO_NOT_READY when the EC mutex could not be taken in time.

// How a verified switch compares its read-back.
enum class ReadBack {
    Bit,        // the switched bit (0 or 1) must equal the int argument
    WholeByte,  // the whole byte must equal the value written
};

// Verified EC switch of one bit (or several bits switched together) in one
// EC byte: guard; read-modify-write under one hold of the EC mutex (any
// non-zero `value` sets the bits of `mask`, 0 clears them); sleep 500 ms;
// read back and compare as `mode` says. Returns 1 on success; on a mismatch
// sets ERR_READBACK_MISMATCH and returns 0 (the write is not undone).
// With ReadBack::Bit every bit of `mask` is compared (all must be 1 for an
// argument of 1, all 0 for 0); an argument other than 0 or 1 sets the bits
// and fails.
int ECSwitchBitVerified(bool winIoReady, int &lastError, unsigned address,
                        unsigned mask, int value, ReadBack mode = ReadBack::Bit);

// Verified write of a field: guard; under one hold clear `clearMask`, set
// `setMask`; sleep 500 ms; read back; success when
// (readBack & compareMask) == (written & compareMask). Use it for one-hot
// fields and values that are decoded, e.g. a COM2 mode or a delay index
// (clearMask = compareMask = field mask, setMask = the new field bits).
int ECWriteFieldVerified(bool winIoReady, int &lastError, unsigned address,
                         unsigned clearMask, unsigned setMask, unsigned compareMask);

// Unverified EC switch: guard; read-modify-write of the bits of `mask` under
// one hold (non-zero `value` sets them); returns 1.
int ECSwitchBitUnverified(bool winIoReady, int &lastError, unsigned address,
                          unsigned mask, int value);

// Guarded EC byte read into *out: returns 0 (ERR_PORT_IO_NOT_READY) without
// port I/O, else 1. A null `out` fails with ERR_INVALID_ARGUMENT.
int ECReadGuarded(bool winIoReady, int &lastError, unsigned address, unsigned *out);

}  // namespace hwaccess
