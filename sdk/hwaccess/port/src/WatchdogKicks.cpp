// The process-wide watchdog kicker state, in a named mapping that every SDK library
// of the process opens (each library links its own copy of this code).
#include "hwaccess/WatchdogKicks.h"

#include "hwaccess/WinIOUtility.h"

#include <algorithm>
#include <atomic>
#include <cwchar>

namespace hwaccess {

namespace {

struct SharedKicker {
    volatile LONG ownerThread;
    volatile LONG periodMs;
    volatile LONG kicking;
    volatile LONG lastKickTick;  // GetTickCount of the last kick (wraps: compared as a difference)
    volatile LONG ecMissed;      // a library's wait for the EC mutex ran out ...
    volatile LONG ecMissedTick;  // ... at this GetTickCount
    volatile LONG kickOwed;      // a kick missed the mutex and was not made since
};

std::atomic<SharedKicker *> g_shared{nullptr};

// The state; `create` = false only opens it when a publisher has made it (a process
// that never switches the watchdog opens no handle for its waits).
SharedKicker *Shared(bool create) {
    SharedKicker *s = g_shared.load();
    if (s)
        return s;
    wchar_t name[64];
    std::swprintf(name, 64, L"Local\\VelmoraWatchdogKicks.%lu", GetCurrentProcessId());
    // Zero-filled when new; the first publisher creates it, the others open it.
    HANDLE map = create ? CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(SharedKicker), name)
                        : OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name);
    if (!map)
        return nullptr;
    void *view = MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(SharedKicker));
    if (!view) {
        CloseHandle(map);
        return nullptr;
    }
    SharedKicker *expected = nullptr;
    if (!g_shared.compare_exchange_strong(expected, static_cast<SharedKicker *>(view))) {
        // Another thread of this library mapped it first: keep that view.
        UnmapViewOfFile(view);
        CloseHandle(map);
        return expected;
    }
    // The handle stays open for the life of the library: the mapping must outlive
    // every library that publishes into it.
    return static_cast<SharedKicker *>(view);
}

}  // namespace

void PublishWatchdogKicker(const WatchdogKicker &kicker) {
    SharedKicker *s = Shared(true);
    if (!s)
        return;
    InterlockedExchange(&s->kicking, 0);  // never a mixed state that kicks
    InterlockedExchange(&s->kickOwed, 0);
    InterlockedExchange(&s->periodMs, static_cast<LONG>(kicker.periodMs));
    InterlockedExchange(&s->ownerThread, static_cast<LONG>(kicker.ownerThread));
    InterlockedExchange(&s->lastKickTick, static_cast<LONG>(GetTickCount()));
    InterlockedExchange(&s->kicking, kicker.kicking && kicker.ownerThread ? 1 : 0);
}

WatchdogKicker CurrentWatchdogKicker() {
    WatchdogKicker k{0, 0, false};
    SharedKicker *s = Shared(false);
    if (!s)
        return k;
    k.ownerThread = static_cast<DWORD>(s->ownerThread);
    k.periodMs = static_cast<DWORD>(s->periodMs);
    k.kicking = s->kicking != 0;
    return k;
}

void NoteWatchdogKick() {
    SharedKicker *s = Shared(false);
    if (s)
        InterlockedExchange(&s->lastKickTick, static_cast<LONG>(GetTickCount()));
}

void NoteWatchdogKickDue() {
    SharedKicker *s = Shared(false);
    if (s)
        InterlockedExchange(&s->lastKickTick, static_cast<LONG>(GetTickCount() - static_cast<DWORD>(s->periodMs)));
}

void NoteKickOwed() {
    SharedKicker *s = Shared(false);
    if (s)
        InterlockedExchange(&s->kickOwed, 1);
}

bool KickOwed() {
    SharedKicker *s = Shared(false);
    return s && s->kickOwed;
}

bool TakeOwedKick() {
    SharedKicker *s = Shared(false);
    if (!s || !s->kickOwed || !s->kicking || !s->ownerThread)
        return false;
    return InterlockedExchange(&s->kickOwed, 0) != 0;
}

void ClearKickOwed() {
    SharedKicker *s = Shared(false);
    if (s)
        InterlockedExchange(&s->kickOwed, 0);
}

void NoteECMissedInProcess() {
    SharedKicker *s = Shared(true);
    if (!s)
        return;
    InterlockedExchange(&s->ecMissedTick, static_cast<LONG>(GetTickCount()));
    InterlockedExchange(&s->ecMissed, 1);
}

bool ECMissedInProcessWithin(DWORD ms) {
    SharedKicker *s = Shared(false);
    return s && s->ecMissed && GetTickCount() - static_cast<DWORD>(s->ecMissedTick) < ms;
}

void ClearECMissedInProcess() {
    SharedKicker *s = Shared(false);
    if (s)
        InterlockedExchange(&s->ecMissed, 0);
}

DWORD KickRetryMs(DWORD periodMs) { return std::max<DWORD>(periodMs / 4, 50); }

void KickingWait(DWORD ms) {
    SharedKicker *s = Shared(false);
    DWORD self = GetCurrentThreadId();
    auto mine = [&] {
        return s && s->kicking && static_cast<DWORD>(s->ownerThread) == self && s->periodMs > 0 &&
               CWinIOUtility::ReferenceCount() > 0;
    };
    if (!mine()) {
        Sleep(ms);
        return;
    }
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD now = GetTickCount();
        DWORD elapsed = now - start;
        if (elapsed >= ms)
            return;
        DWORD left = ms - elapsed;
        if (!mine()) {
            Sleep(left);
            return;
        }
        DWORD period = static_cast<DWORD>(s->periodMs);
        DWORD sinceKick = now - static_cast<DWORD>(s->lastKickTick);
        DWORD pause = period - std::min(sinceKick, period);
        if (!pause) {
            if (CWinIOUtility::ClearWatchDog()) {
                NoteWatchdogKick();
                continue;  // a kick can take a while (a slow EC): the time left is taken again
            }
            pause = KickRetryMs(period);  // skipped: tried again soon
            elapsed = GetTickCount() - start;
            if (elapsed >= ms)
                return;
            left = ms - elapsed;
        }
        Sleep(std::min(left, pause));
    }
}

}  // namespace hwaccess
