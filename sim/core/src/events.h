// Hardware button events: the extended scan codes that the keyboard
// controller of the vehicle computer produces for the firmware's events.
#pragma once

#include <vmsim/control.h>  // the scan codes

#include "state.h"

namespace vmsim {

void cancelPending(State &s, uint32_t scancode);

// Seconds of a one-hot power-off delay index (bit k-1 for index k).
uint64_t powerOffDelaySeconds(uint8_t reg);

// Takes the events whose time has come out of the queue (up to max), and
// returns how many. Caller holds the lock.
int takeDueEvents(State &s, uint32_t *scancodes, int max);

// Nearest due time of a queued event, 0 when none is queued.
uint64_t nextDue(const State &s);

// Types the extended key (down, then up) into the desktop's input.
bool sendExtendedKey(uint32_t scancode);

}  // namespace vmsim
