// CQuorlan: the hardware watchdog and its kick timer.
//
// Switching on starts a thread timer of the calling thread; its callback kicks the
// watchdog from that thread's message loop, so the watchdog acts when the thread
// stops pumping messages. The process has one kick timer, whichever object switched
// it on: a switch-on replaces it, a switch-off that reads back as off stops it, and a
// thread that pumps messages can take it over from the thread that switched it on (a
// worker that made the slow EC work). The callback uses only library-wide state, so it
// goes on kicking after the object that started it is gone. The kick timer's thread and
// period are published to the other libraries of the process (WatchdogKicks.h), so
// that their bounded waits on that thread kick in its place.
#include "QuorlanOps.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace ec = hwaccess::ec;

namespace {

std::atomic<bool> g_kickEnabled{false};   // the timer callback kicks only while set
std::atomic<bool> g_threadRunning{false};  // the worker-thread variant runs
std::atomic<bool> g_switchOnHeldOff{false};  // the program ends: no switch-on enables the watchdog

// Pause between two attempts of an end's switch-off while another user keeps the EC.
constexpr DWORD kEndOffRetryMs = 100;

// The process's one kick timer, its thread and its period (0 when none). A timer that
// is no longer this one (replaced or stopped from another thread, which cannot kill it)
// kills itself at its next tick.
std::mutex g_kickTimerLock;
UINT_PTR g_kickTimerId = 0;
DWORD g_kickTimerThread = 0;
UINT g_kickTimerPeriod = 0;

bool IsKickTimer(UINT_PTR id) {
    std::lock_guard<std::mutex> guard(g_kickTimerLock);
    return id == g_kickTimerId && GetCurrentThreadId() == g_kickTimerThread;
}

// Stops the kick timer (killed here when it is this thread's). The lock is held.
void StopKickTimerLocked() {
    if (g_kickTimerId && g_kickTimerThread == GetCurrentThreadId())
        KillTimer(nullptr, g_kickTimerId);
    g_kickTimerId = 0;
    g_kickTimerThread = 0;
    g_kickTimerPeriod = 0;
}

void StopKickTimer() {
    std::lock_guard<std::mutex> guard(g_kickTimerLock);
    StopKickTimerLocked();
}

// Starts the kick timer on this thread in place of any earlier one: its id, 0 on a
// failure. The lock is held.
UINT_PTR StartKickTimerLocked(UINT period, TIMERPROC proc) {
    StopKickTimerLocked();
    UINT_PTR id = SetTimer(nullptr, 0, period, proc);
    g_kickTimerId = id;
    g_kickTimerThread = id ? GetCurrentThreadId() : 0;
    g_kickTimerPeriod = id ? period : 0;
    return id;
}

UINT_PTR StartKickTimer(UINT period, TIMERPROC proc) {
    std::lock_guard<std::mutex> guard(g_kickTimerLock);
    return StartKickTimerLocked(period, proc);
}

// Starts a kick timer of the running one's period on this thread in place of it: its
// id and period, or id 0 when no kick timer runs (or this thread cannot have one).
std::pair<UINT_PTR, UINT> MoveKickTimerHere(TIMERPROC proc) {
    std::lock_guard<std::mutex> guard(g_kickTimerLock);
    UINT period = g_kickTimerPeriod;
    if (!g_kickTimerId || !period)
        return {0, 0};
    return {StartKickTimerLocked(period, proc), period};
}

// Kick period for a time-out of `seconds`: a quarter of it up to 3 s, half above.
UINT KickPeriodMs(unsigned seconds) { return seconds <= 3 ? seconds * 1000 / 4 : seconds * 1000 / 2; }

// Switches the watchdog's enable bit (set for a non-zero `on`) and reads it back
// after the read-back delay: 1 when it reads as `on`, else 0 with the error.
// A switch-on is asked, right before its write, whether the end holds it off.
int SwitchEnableBit(CQuorlan &q, int on, hwaccess::ECWait wait) {
    hwaccess::ECWriteGate gate;
    if (on)
        gate = [] { return !g_switchOnHeldOff.load(); };
    return hwaccess::ECSwitchVerified(CQuorlanOps::Ready(q), CQuorlanOps::LastError(q), ec::SHARED_CONTROL,
                                      hwaccess::ECBits(ec::WATCHDOG_ENABLE, on != 0), {},
                                      hwaccess::ECBitsReadBack(ec::WATCHDOG_ENABLE, on), wait, gate);
}

}  // namespace

namespace {

// A kick of the kick timer's thread that was skipped is tried again soon by a one-shot
// timer of that thread (one at a time), while the kick timer runs there.
std::atomic<bool> g_kickRetryPending{false};

bool KickTimerRunsHere() {
    std::lock_guard<std::mutex> guard(g_kickTimerLock);
    return g_kickTimerId && GetCurrentThreadId() == g_kickTimerThread;
}

void KickOrRetry();

void CALLBACK KickRetryProc(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    g_kickRetryPending = false;
    // Another transaction of this process may have made the owed kick meanwhile.
    if (KickTimerRunsHere() && g_kickEnabled && hwaccess::KickOwed())
        KickOrRetry();
}

void KickOrRetry() {
    if (CWinIOUtility::ClearWatchDog()) {
        hwaccess::NoteWatchdogKick();
        return;
    }
    if (g_kickRetryPending.exchange(true))
        return;
    UINT period = 0;
    {
        std::lock_guard<std::mutex> guard(g_kickTimerLock);
        period = g_kickTimerPeriod;
    }
    if (!SetTimer(nullptr, 0, hwaccess::KickRetryMs(period), KickRetryProc))
        g_kickRetryPending = false;
}

}  // namespace

void CALLBACK CQuorlan::ResetWatchDogTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
    if (!IsKickTimer(id)) {
        KillTimer(nullptr, id);
        return;
    }
    quorlan::Trace("ResetWatchDogTimerProc , I'm in\n");
    if (g_kickEnabled) {
        quorlan::Trace("clear watch dog\n");
        KickOrRetry();
    }
}

int CQuorlan::vTimer_WatchdogTimerSwitch(int on) {
    if (!CQuorlanOps::Guard(*this)) {
        quorlan::Trace("winio init fail\n");
        return 0;
    }
    if (on) {
        if (g_switchOnHeldOff) {
            quorlan::Trace("watchdog switch-on held off: the program ends\n");
            return CQuorlanOps::Fail(*this, ERR_SWITCH_HELD_OFF);
        }
        unsigned timeout = CWinIOUtility::ReadECByte(ec::WATCHDOG_TIMEOUT);
        if (!CQuorlanOps::Done(*this))
            return 0;  // no kick timer for a time-out that was never read
        unsigned seconds = timeout + 1;
        g_kickEnabled = true;
        UINT period = KickPeriodMs(seconds);
        quorlan::Trace("uElapse = %d\n", static_cast<int>(period));
        m_watchdogTimerId = StartKickTimer(period, ResetWatchDogTimerProc);
        if (!m_watchdogTimerId) {
            quorlan::Trace("watchdog timer set fail\n");
            return 0;
        }
        hwaccess::PublishWatchdogKicker({GetCurrentThreadId(), period, true});
        // The EC counts from the enabling write: the read-back wait kicks at once after it
        // (the write and the read-back can take seconds with a slow EC).
        hwaccess::NoteWatchdogKickDue();
        quorlan::Trace("I'm going to triggle on watchdog\n");
        // On a failure the timer keeps kicking: also when the end held the switch off
        // between the check above and the write (its kicks then reach a watchdog that the
        // end switches off, which does no harm).
        return SwitchEnableBit(*this, on, hwaccess::ECWait::Kicking);
    }
    // Off: the enable bit is cleared and seen cleared before the kicks stop, so a
    // clear that did not take, or could not take the EC lock, never leaves an
    // armed watchdog without kicks. Then every kick stops, whichever object
    // started the timer.
    quorlan::Trace("I'm going to triggle on watchdog\n");
    if (!SwitchEnableBit(*this, 0, hwaccess::ECWait::Kicking))
        return 0;
    g_kickEnabled = false;
    hwaccess::PublishWatchdogKicker({0, 0, false});
    StopKickTimer();
    m_watchdogTimerId = 0;
    return 1;
}

int CQuorlan::vTimer_WatchdogTimerHoldOff(int hold) {
    g_switchOnHeldOff = hold != 0;
    return 1;
}

int CQuorlan::vTimer_WatchdogTimerSwitchOffWithin(unsigned boundMs) {
    const DWORD start = GetTickCount();
    bool traced = false;
    for (;;) {
        if (vTimer_WatchdogTimerSwitch(0))
            return 1;
        // Only a miss of the EC mutex is worth another attempt; the miss stays recorded for
        // this thread until the next operation's guard.
        if (!hwaccess::ECUnavailable() || GetTickCount() - start >= boundMs)
            return 0;
        if (!traced) {
            quorlan::Trace("watchdog off: the EC is held by another user; tried again for up to %u ms\n", boundMs);
            traced = true;
        }
        hwaccess::KickingWait(kEndOffRetryMs);
    }
}

int CQuorlan::vTimer_WatchdogTimerKickHere() {
    if (!CQuorlanOps::Guard(*this))
        return 0;
    std::pair<UINT_PTR, UINT> moved = MoveKickTimerHere(ResetWatchDogTimerProc);
    if (!moved.first)
        return CQuorlanOps::Fail(*this, ERR_NO_KICK_TIMER);
    m_watchdogTimerId = moved.first;
    // The flag stays as it is: during a simulated hang the new timer does not kick either.
    bool kicking = g_kickEnabled;
    hwaccess::PublishWatchdogKicker({GetCurrentThreadId(), moved.second, kicking});
    if (kicking) {
        // The thread that had the timer may have been busy for a while: a kick now (or
        // soon, when another user keeps the EC a moment), the next one a period later.
        KickOrRetry();
    }
    return 1;
}

int CQuorlan::vTimer_WatchdogTimerStatus(int *on) {
    if (!on)
        return CQuorlanOps::Fail(*this, ERR_INVALID_ARGUMENT);
    *on = 0;
    if (!CQuorlanOps::Guard(*this))
        return 0;
    unsigned value = CWinIOUtility::ReadECByte(ec::SHARED_CONTROL);
    if (!CQuorlanOps::Done(*this))
        return 0;
    *on = (value & ec::WATCHDOG_ENABLE) ? 1 : 0;
    return 1;
}

int CQuorlan::vTimer_WatchdogTimerSimulate() {
    g_kickEnabled = false;
    // The libraries' waits stop kicking too: the watchdog must run out.
    hwaccess::WatchdogKicker kicker = hwaccess::CurrentWatchdogKicker();
    kicker.kicking = false;
    hwaccess::PublishWatchdogKicker(kicker);
    return 1;
}

int CQuorlan::vTimer_WatchdogTimerSet(unsigned char code) {
    if (!CQuorlanOps::Guard(*this))
        return 0;
    CWinIOUtility::WriteECByte(ec::WATCHDOG_TIMEOUT, code);
    return CQuorlanOps::Done(*this);
}

int CQuorlan::vTimer_WatchdogTimerGet(unsigned char *code) {
    if (!code)
        return CQuorlanOps::Fail(*this, ERR_INVALID_ARGUMENT);
    *code = 0;
    if (!CQuorlanOps::Guard(*this))
        return 0;
    unsigned value = CWinIOUtility::ReadECByte(ec::WATCHDOG_TIMEOUT);
    if (!CQuorlanOps::Done(*this))
        return 0;
    *code = static_cast<unsigned char>(value);
    return 1;
}

int CQuorlan::vTimer_WatchdogTimerReset() {
    if (!CQuorlanOps::Guard(*this))
        return 0;
    CWinIOUtility::WriteECByte(ec::WATCHDOG_KICK, hwaccess::ecproto::WATCHDOG_KICK_VALUE);
    return CQuorlanOps::Done(*this);
}

// --- worker-thread variant (not used by the program) ------------------------------

namespace {

DWORD WINAPI WatchdogKickThread(LPVOID param) {
    DWORD period = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(param));
    if (!g_threadRunning)
        return 0;
    do {
        Sleep(period);
        // This variant kicks while the kick flag is clear.
        if (!g_kickEnabled)
            CWinIOUtility::WriteECByte(ec::WATCHDOG_KICK, hwaccess::ecproto::WATCHDOG_KICK_VALUE);
    } while (g_threadRunning);
    return 0;
}

}  // namespace

int CQuorlan::vTimer_WatchdogTimerSwitch_multithread(int on) {
    if (!CQuorlanOps::Guard(*this))
        return 0;
    if (on) {
        if (g_threadRunning)
            return 1;
        unsigned code = CWinIOUtility::ReadECByte(ec::WATCHDOG_TIMEOUT);
        if (!CQuorlanOps::Done(*this))
            return 0;
        g_threadRunning = true;
        g_kickEnabled = false;
        // From the code itself, not code + 1; code 0 kicks at the period of the
        // shortest time-out rather than without any pause.
        UINT period = KickPeriodMs(code ? code : 1);
        HANDLE thread = CreateThread(nullptr, 0, WatchdogKickThread,
                                     reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(period)), 0, nullptr);
        if (!thread) {
            g_threadRunning = false;
            return CQuorlanOps::Fail(*this, ERR_THREAD_CREATE);
        }
        CloseHandle(thread);
        return SwitchEnableBit(*this, on, hwaccess::ECWait::Plain);
    }
    // As with the timer: the kicks stop only once the watchdog is seen disabled.
    if (!SwitchEnableBit(*this, 0, hwaccess::ECWait::Plain))
        return 0;
    g_threadRunning = false;
    return 1;
}
