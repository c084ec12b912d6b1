// Byte-wide I/O-port access of one SDK library: start-up and release of the
// WinIo port-I/O driver, EC RAM transactions, EC commands, the fast watchdog
// kick, CMOS bank-1 access and single locked port operations.
//
// Linked as static code into each SDK library, so every library (DLL) has its
// own reference count. All EC and port traffic of every library and every
// process is serialised by one system-wide named mutex, "Global\Access_EC"
// (the name EC tools on Windows share). The mutex is re-entrant for the thread
// that holds it, so a caller may hold an ECLock around several transactions
// (for example the read and the write of a read-modify-write).
//
// None of these functions checks whether port I/O was started: library
// objects test their own ready flag first (see LibraryFrame.h).
#pragma once

namespace hwaccess {
// Name of the system-wide EC mutex.
constexpr wchar_t kECMutexName[] = L"Global\\Access_EC";
}

class CWinIOUtility {
public:
    CWinIOUtility() = delete;

    // Starts port I/O for this library: one more reference. The first start-up
    // (count 0) calls InitializeWinIo, retrying up to 10 times 2 ms apart, and
    // opens the EC mutex. Returns false when the driver could not be started
    // (nothing changes then).
    static bool InitWinIo();
    // Release step of a library object: when `ready` is true, clears it and
    // takes one reference away. Never stops the driver.
    static void UninitWinIo(bool &ready);

    // EC RAM byte at `address` (0-255), zero-extended. ~5 x 3 ms.
    static unsigned ReadECByte(unsigned address);
    // Writes the low byte of `value` to EC RAM `address`.
    static void WriteECByte(unsigned address, unsigned value);
    // Has the EC execute the one-byte command `command`; prints
    // "CWinIOUtility::SendECCommand:0x<hex>\n". The effect is not verified here.
    static void SendECCommand(unsigned command);
    // Fast watchdog kick (EC 0x9F <- 0xAA) without any sleep.
    static void ClearWatchDog();

    // CMOS bank 1, index and data under one hold of the mutex.
    static unsigned ReadCMOSByte(unsigned index);
    static void WriteCMOSByte(unsigned index, unsigned value);

    // One port operation under the mutex (RTC 0x70/0x71, Super I/O 0x2E/0x2F).
    static void WritePortLocked(unsigned port, unsigned value);
    static unsigned ReadPortLocked(unsigned port);

    // This library's current reference count (diagnostics and tests).
    static int ReferenceCount();
};

namespace hwaccess {

// Holds the system-wide EC mutex for its lifetime (waits without time-out).
// Re-entrant on one thread. Does nothing when port I/O was never started in
// this library (there is no mutex yet).
class ECLock {
public:
    ECLock();
    ~ECLock();
    ECLock(const ECLock &) = delete;
    ECLock &operator=(const ECLock &) = delete;

private:
    void *handle_;
};

// Read-modify-write of one EC byte under one hold of the EC mutex:
// new = (old & ~clearMask) | setMask, written back. Returns the value written
// (low byte). Port I/O must have been started (check the ready flag first).
unsigned ECReadModifyWrite(unsigned address, unsigned clearMask, unsigned setMask);
// Sets (on = true) or clears the bits of `mask` in one EC byte; returns the
// value written.
inline unsigned ECUpdateBits(unsigned address, unsigned mask, bool on) {
    return on ? ECReadModifyWrite(address, 0, mask) : ECReadModifyWrite(address, mask, 0);
}

}  // namespace hwaccess
