// Port access of one SDK library over the WinIo driver. The state below is
// static and so belongs to the library (DLL) that links this code.
#include "hwaccess/WinIOUtility.h"

#include "hwaccess/ECRegisters.h"
#include "hwaccess/Trace.h"
#include "hwaccess/WatchdogKicks.h"
#include "hwaccess/WinIoApi.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <mutex>

using hwaccess::Trace;

namespace {

using namespace hwaccess;

// Reference count of this library and its handle of the EC mutex. The count
// is changed under g_stateLock so that start-ups on two threads cannot both
// see 0 and call the driver twice.
std::mutex g_stateLock;
int g_refCount = 0;
std::atomic<HANDLE> g_ecMutex{nullptr};
// A transaction of this thread could not take the EC mutex (for the operation's
// end check), and when. The operation's later transactions touch nothing either:
// within kECLockTimeoutMs of the miss they do not even try.
thread_local bool t_ecUnavailable = false;
thread_local DWORD t_ecUnavailableAt = 0;
// When a wait for the mutex last ran out in this library (the process's last miss
// is shared too, WatchdogKicks.h). For kECLockRetryAfterMs after that, transactions
// only try the mutex instead of waiting again: a holder that keeps it costs one
// full wait, not one per transaction, thread or library.
std::atomic<bool> g_ecMissed{false};
std::atomic<DWORD> g_ecMissedAt{0};
// A watchdog kick was skipped since the last one that took the mutex (traced once).
std::atomic<bool> g_kickSkipped{false};

constexpr int kInitRetries = 10;
constexpr DWORD kInitRetryDelayMs = 2;
constexpr DWORD kStepMs = ecproto::POLL_SLEEP_MS;
constexpr DWORD kCommandStepMs = ecproto::COMMAND_POLL_SLEEP_MS;
constexpr DWORD kCommandSettleMs = 10;

HANDLE OpenECMutex() {
    // The named mutex is shared by every library and every process. Where the
    // global namespace is not available (no privilege to create global
    // objects) the session namespace still serialises the session's users.
    HANDLE h = CreateMutexW(nullptr, FALSE, kECMutexName);
    if (!h)
        h = CreateMutexW(nullptr, FALSE, L"Access_EC");
    // Last resort: at least this library's own traffic stays serialised.
    if (!h)
        h = CreateMutexW(nullptr, FALSE, nullptr);
    return h;
}

// How long a transaction waits for the EC mutex: kECLockTimeoutMs, unless the
// process environment names another bound in VELMORA_EC_LOCK_WAIT_MS (tests
// shorten it), taken within kECLockWaitMinMs..kECLockWaitMaxMs. Read only when
// the mutex is not free at once.
DWORD ECLockWaitMs() {
    wchar_t text[16];
    DWORD n = GetEnvironmentVariableW(L"VELMORA_EC_LOCK_WAIT_MS", text, 16);
    if (n == 0 || n >= 16 || text[0] < L'0' || text[0] > L'9')
        return kECLockTimeoutMs;
    wchar_t *end = nullptr;
    unsigned long ms = std::wcstoul(text, &end, 10);
    if (end == text || *end != L'\0')
        return kECLockTimeoutMs;
    return std::clamp(ms, kECLockWaitMinMs, kECLockWaitMaxMs);
}

inline void Out(unsigned p, unsigned value) {
    SetPortVal(static_cast<WORD>(p), static_cast<DWORD>(value & 0xFF), 1);
}

inline unsigned In(unsigned p) {
    DWORD value = 0;
    GetPortVal(static_cast<WORD>(p), &value, 1);
    return static_cast<unsigned>(value & 0xFF);
}

// Reads the status port until it equals `status` or `limit` reads were made,
// sleeping `sleepMs` after each read. A status that never comes is not an
// error: the transaction goes on with its next step.
inline void WaitStatus(unsigned status, int limit, DWORD sleepMs) {
    for (int i = 0; i < limit; ++i) {
        unsigned s = In(port::EC_STATUS);
        if (sleepMs)
            Sleep(sleepMs);
        if (s == status)
            return;
    }
}

// The kick's own EC write, without any sleep; the caller holds the mutex.
void WriteKick() {
    Out(port::EC_COMMAND, ecproto::CMD_WRITE);
    WaitStatus(ecproto::STATUS_READY, ecproto::FAST_POLL_LIMIT, 0);
    Out(port::EC_DATA, ec::WATCHDOG_KICK);
    WaitStatus(ecproto::STATUS_WRITE_READY, ecproto::FAST_POLL_LIMIT, 0);
    Out(port::EC_DATA, ecproto::WATCHDOG_KICK_VALUE);
}

}  // namespace

bool CWinIOUtility::InitWinIo() {
    std::lock_guard<std::mutex> guard(g_stateLock);
    if (g_refCount >= 1) {
        ++g_refCount;
        return true;
    }
    bool started = InitializeWinIo();
    for (int retry = 0; !started && retry < kInitRetries; ++retry) {
        Sleep(kInitRetryDelayMs);
        started = InitializeWinIo();
    }
    if (!started)
        return false;
    g_refCount = 1;
    // The mutex is named, so a handle opened earlier by this library already
    // refers to it: keep that one instead of leaking a second handle.
    if (!g_ecMutex.load())
        g_ecMutex.store(OpenECMutex());
    return true;
}

void CWinIOUtility::UninitWinIo(bool &ready) {
    if (!ready)
        return;
    ready = false;
    std::lock_guard<std::mutex> guard(g_stateLock);
    if (g_refCount > 0)
        --g_refCount;
}

int CWinIOUtility::ReferenceCount() {
    std::lock_guard<std::mutex> guard(g_stateLock);
    return g_refCount;
}

hwaccess::ECLock::ECLock() : handle_(nullptr), held_(true) {
    HANDLE h = g_ecMutex.load();
    if (!h)
        return;
    if (t_ecUnavailable && GetTickCount() - t_ecUnavailableAt < kECLockTimeoutMs) {
        held_ = false;
        return;
    }
    bool missedJustNow = (g_ecMissed.load() && GetTickCount() - g_ecMissedAt.load() < kECLockRetryAfterMs) ||
                         ECMissedInProcessWithin(kECLockRetryAfterMs);
    // WAIT_ABANDONED: a holder died inside a transaction; we own the mutex
    // now and the EC protocol restarts with our command byte.
    DWORD w = WaitForSingleObject(h, 0);
    DWORD waitMs = 0;
    if (w == WAIT_TIMEOUT && !missedJustNow) {
        waitMs = ECLockWaitMs();
        w = WaitForSingleObject(h, waitMs);
    }
    if (w == WAIT_OBJECT_0 || w == WAIT_ABANDONED) {
        handle_ = h;
        if (g_ecMissed.exchange(false) || missedJustNow)
            ClearECMissedInProcess();  // free again: the next wait is a whole one
        // A kick that missed the mutex while this process held it is made first: a
        // worker's transactions follow each other with hardly a gap, and the kick timer's
        // brief tries would miss them one after the other until the watchdog runs out.
        if (TakeOwedKick()) {
            WriteKick();
            NoteWatchdogKick();
        }
        return;
    }
    held_ = false;
    t_ecUnavailable = true;
    t_ecUnavailableAt = GetTickCount();
    if (missedJustNow)
        return;
    g_ecMissedAt.store(GetTickCount());
    g_ecMissed.store(true);
    NoteECMissedInProcess();
    Trace("CWinIOUtility: the EC is held by another user for more than %lu ms; nothing was done\n", waitMs);
}

bool hwaccess::ECUnavailable() { return t_ecUnavailable; }

void hwaccess::ClearECUnavailable() { t_ecUnavailable = false; }

hwaccess::ECLock::ECLock(Brief brief) : handle_(nullptr), held_(true) {
    HANDLE h = g_ecMutex.load();
    if (!h)
        return;
    DWORD w = WaitForSingleObject(h, brief.waitMs);
    if (w == WAIT_OBJECT_0 || w == WAIT_ABANDONED)
        handle_ = h;
    else
        held_ = false;
}

hwaccess::ECLock::~ECLock() {
    if (handle_)
        ReleaseMutex(static_cast<HANDLE>(handle_));
}

unsigned CWinIOUtility::ReadECByte(unsigned address) {
    unsigned value;
    {
        ECLock lock;
        if (!lock.held())
            return 0;
        Out(port::EC_COMMAND, ecproto::CMD_READ);
        Sleep(kStepMs);
        WaitStatus(ecproto::STATUS_READY, ecproto::POLL_LIMIT, kStepMs);
        Out(port::EC_DATA, address);
        Sleep(kStepMs);
        WaitStatus(ecproto::STATUS_DATA_READY, ecproto::POLL_LIMIT, kStepMs);
        value = In(port::EC_DATA);
        Sleep(kStepMs);
    }
    return value;
}

void CWinIOUtility::WriteECByte(unsigned address, unsigned value) {
    {
        ECLock lock;
        if (!lock.held())
            return;
        Out(port::EC_COMMAND, ecproto::CMD_WRITE);
        Sleep(kStepMs);
        WaitStatus(ecproto::STATUS_READY, ecproto::POLL_LIMIT, kStepMs);
        Out(port::EC_DATA, address);
        Sleep(kStepMs);
        WaitStatus(ecproto::STATUS_WRITE_READY, ecproto::POLL_LIMIT, kStepMs);
        Out(port::EC_DATA, value & 0xFF);
    }
    Sleep(kStepMs);
}

void CWinIOUtility::SendECCommand(unsigned command) {
    {
        ECLock lock;
        if (!lock.held())
            return;
        Out(port::EC_COMMAND, ecproto::CMD_EXECUTE);
        Sleep(kCommandStepMs);
        WaitStatus(ecproto::STATUS_READY, ecproto::POLL_LIMIT, kCommandStepMs);
        Out(port::EC_DATA, command);
    }
    Sleep(kCommandSettleMs);
    Trace("CWinIOUtility::SendECCommand:0x%x\n", command);
}

bool CWinIOUtility::ClearWatchDog() {
    // Each kick is an operation of its own, also when a library's wait kicks in
    // the middle of another operation: that operation's miss stays as it was.
    // It waits for the mutex only a small part of the kick period: while another
    // user keeps the EC, the kick is skipped (traced once) and the next one tries again.
    DWORD period = CurrentWatchdogKicker().periodMs;
    ECLock lock(ECLock::Brief{std::min(period ? period / kKickLockWaitShare : kKickLockWaitMaxMs, kKickLockWaitMaxMs)});
    if (!lock.held()) {
        if (!g_kickSkipped.exchange(true))
            Trace("CWinIOUtility: the EC is held by another user; watchdog kicks are skipped until it is free\n");
        NoteKickOwed();
        return false;
    }
    g_kickSkipped.store(false);
    ClearKickOwed();
    WriteKick();
    return true;
}

unsigned CWinIOUtility::ReadCMOSByte(unsigned index) {
    ECLock lock;
    if (!lock.held())
        return 0;
    Out(port::CMOS1_INDEX, index);
    return In(port::CMOS1_DATA);
}

void CWinIOUtility::WriteCMOSByte(unsigned index, unsigned value) {
    ECLock lock;
    if (!lock.held())
        return;
    Out(port::CMOS1_INDEX, index);
    Out(port::CMOS1_DATA, value);
}

void CWinIOUtility::WritePortLocked(unsigned p, unsigned value) {
    ECLock lock;
    if (lock.held())
        Out(p, value);
}

unsigned CWinIOUtility::ReadPortLocked(unsigned p) {
    ECLock lock;
    return lock.held() ? In(p) : 0;
}
