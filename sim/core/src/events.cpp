/*
 * Picks due events from the machine's shared queue and types them as keys. The queue functions
 * take the state from a caller holding the lock; sending needs no state.
 */
#include "events.h"

namespace vmsim {

uint64_t powerOffDelaySeconds(uint8_t reg) {
    static const uint64_t seconds[8] = {10, 30, 60, 300, 600, 900, 1800, 3600};
    // The lowest set bit decides: 0x18 has bits 3 and 4 and gives 300. With no bit set the delay
    // is 10 seconds.
    for (int k = 0; k < 8; ++k)
        if (reg & (1u << k)) return seconds[k];
    return seconds[0];
}

int takeDueEvents(State &s, uint32_t *scancodes, int max) {
    uint64_t t = now();
    int n = 0;
    // Oldest due first, so events keep their order.
    while (n < max) {
        PendingEvent *best = nullptr;
        // On equal due times the earlier slot wins.
        for (PendingEvent &p : s.pending)
            if (p.due != 0 && p.due <= t && (!best || p.due < best->due)) best = &p;
        if (!best) break;
        scancodes[n++] = best->scancode;
        *best = PendingEvent{};
        ++s.eventsDelivered;
    }
    return n;
}

uint64_t nextDue(const State &s) {
    uint64_t best = 0;
    for (const PendingEvent &p : s.pending)
        if (p.due != 0 && (best == 0 || p.due < best)) best = p.due;
    return best;
}

bool sendExtendedKey(uint32_t scancode) {
    // Press and release go in one SendInput call, so other input cannot come between them.
    INPUT in[2] = {};
    for (int i = 0; i < 2; ++i) {
        in[i].type = INPUT_KEYBOARD;
        in[i].ki.wVk = 0;
        in[i].ki.wScan = static_cast<WORD>(scancode);
        in[i].ki.dwFlags = KEYEVENTF_SCANCODE | KEYEVENTF_EXTENDEDKEY | (i ? KEYEVENTF_KEYUP : 0);
    }
    return SendInput(2, in, sizeof(INPUT)) == 2;
}

}  // namespace vmsim
