// Who kicks the hardware watchdog, shared by every SDK library of one process.
//
// The system-status library kicks the watchdog from a thread timer of the thread
// that switched it on (the program's user-interface thread), so a thread that stops
// pumping messages lets it expire. The libraries' own bounded waits (the read-back
// after a verified write, the modem's answer) would starve it too, although the
// thread is not hung: KickingWait kicks at the watchdog's period while it waits, but
// only when the watchdog is being kicked and the waiting thread is the one that owns
// the kick timer. A thread stuck anywhere else still stops the kicks.
//
// The libraries are separate modules, each with its own copy of this code: the state
// (with the process's last miss of the EC mutex, below) lives in a small named mapping of this process ("Local\VelmoraWatchdogKicks.<pid>").
#pragma once

#include <windows.h>

namespace hwaccess {

// The kicker as the system-status library publishes it.
struct WatchdogKicker {
    DWORD ownerThread;  // thread of the kick timer; 0: nobody kicks
    DWORD periodMs;     // time between two kicks
    bool kicking;       // false while a hang is being simulated
};

// Published on switch-on (owner = the calling thread), on a simulated hang
// (kicking = false) and on a switch-off that took (owner 0). Clears an owed kick.
void PublishWatchdogKicker(const WatchdogKicker &kicker);
// What is published now (all zero when nothing is).
WatchdogKicker CurrentWatchdogKicker();
// A kick was made (by the timer or a wait): the next one is due a period later.
void NoteWatchdogKick();
// A kick is due now (the watchdog was enabled without one): a wait of the kick timer's
// thread kicks at its start.
void NoteWatchdogKickDue();

// A kick that could not take the EC mutex because this very process held it (a worker's
// run of transactions) is owed: the next transaction of the process that takes the mutex
// makes it first, while the kicker still kicks (the kick timer's thread showed by its try
// that it is alive). While another process keeps the EC, the kicker's retry comes first.
void NoteKickOwed();
// Whether a kick is owed now.
bool KickOwed();
// Takes an owed kick over: true once per owed kick, and only while the watchdog is kicked.
bool TakeOwedKick();
// The owed kick was made by its own kicker after all.
void ClearKickOwed();

// The process's last miss of the EC mutex, shared by the libraries (each has its own
// copy of the port layer): after one library's wait ran out, the others only try the
// mutex for a while too, so a handler that calls several libraries waits once.
void NoteECMissedInProcess();
bool ECMissedInProcessWithin(DWORD ms);
void ClearECMissedInProcess();

// After a kick that was skipped (another user kept the EC a moment), the next try comes
// this soon, not a whole period later (which would reach the time-out): a quarter of the
// period, at least 50 ms.
DWORD KickRetryMs(DWORD periodMs);

// Sleeps `ms` milliseconds. While the watchdog is kicked from this very thread, kicks
// it at its period during the wait (port I/O of this library must have been started).
void KickingWait(DWORD ms);

}  // namespace hwaccess
