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
// The wait for the mutex is bounded (kECLockTimeoutMs, or what the process
// environment's VELMORA_EC_LOCK_WAIT_MS names: tests shorten it). A user of the
// session that keeps it (a hung or hostile tool) must not freeze every EC
// caller, the program's user-interface thread with it. When the wait runs out
// the transaction touches no port (reads give 0), the miss is traced and
// remembered for the calling thread until the next operation's guard
// (ECUnavailable, see LibraryFrame.h): the operation's later transactions
// touch nothing either, and the operation fails. For a while after such a miss
// the transactions of every library of the process only try the mutex, so a
// holder that keeps it costs one full wait, not one per transaction, thread or
// library.
//
// None of these functions checks whether port I/O was started: library
// objects test their own ready flag first (see LibraryFrame.h).
#pragma once

namespace hwaccess {
// Name of the system-wide EC mutex.
constexpr wchar_t kECMutexName[] = L"Global\\Access_EC";
// Longest wait for the EC mutex: a small multiple of the longest hold of any
// library, a read-modify-write of an EC that never shows its status (four status
// waits of 100 polls with 3 ms sleeps: 1.2 s of sleeps, as hwaccess_eclock_held_tests
// counts them; longer on the wall clock of a loaded machine; about 40 ms with the EC
// answering),
// and short enough that one wait leaves a user-interface thread answering within
// 3 s. A user that keeps the mutex longer is not working: a caller gives up on it.
constexpr unsigned long kECLockTimeoutMs = 2500;
// The range a VELMORA_EC_LOCK_WAIT_MS in the environment is held to.
constexpr unsigned long kECLockWaitMinMs = 100;
constexpr unsigned long kECLockWaitMaxMs = 60000;
// After a wait that ran out, transactions of this library only try the mutex
// (no wait) for this long, then wait the whole time again.
constexpr unsigned long kECLockRetryAfterMs = 60000;
// A watchdog kick waits for the mutex at most this share of the kick period
// (1/8: 31 ms at the shortest period, 250 ms) and never longer than
// kKickLockWaitMaxMs (also when no period is published), else it is skipped.
constexpr unsigned long kKickLockWaitShare = 8;
constexpr unsigned long kKickLockWaitMaxMs = 100;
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
    // Fast watchdog kick (EC 0x9F <- 0xAA) without any sleep. A kick is an
    // operation of its own: a kick that misses the EC mutex does not mark the
    // operation of the calling thread (a library's wait kicks in mid-operation).
    // It waits for the mutex at most 1/kKickLockWaitShare of the kick period; a
    // kick that could not take it is skipped, traced once until one takes it again,
    // and owed (WatchdogKicks.h): the process's next transaction makes it.
    // True when the kick was made, false when it was skipped.
    static bool ClearWatchDog();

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

// Holds the system-wide EC mutex for its lifetime, waiting at most
// kECLockTimeoutMs for it. Re-entrant on one thread. Does nothing when port
// I/O was never started in this library (there is no mutex yet). When the wait
// runs out, held() is false, the miss is traced and ECUnavailable() is true on
// this thread: the caller then touches no port.
class ECLock {
public:
    ECLock();
    // A watchdog kick's hold: waits at most `waitMs`, whatever earlier misses of
    // the thread or the library; a miss is neither traced nor remembered here.
    struct Brief {
        unsigned long waitMs;
    };
    explicit ECLock(Brief brief);
    ~ECLock();
    ECLock(const ECLock &) = delete;
    ECLock &operator=(const ECLock &) = delete;
    bool held() const { return held_; }

private:
    void *handle_;
    bool held_;
};

// True when an EC transaction of this thread could not take the EC mutex since
// the last ClearECUnavailable. The guard of a library operation clears it
// first and its helpers test it at the end (LibraryFrame.h).
bool ECUnavailable();
void ClearECUnavailable();

}  // namespace hwaccess
