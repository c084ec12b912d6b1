// The firmware and chip model behind the port-I/O calls. Every function here
// is called with the machine lock held.
#pragma once

#include "state.h"

namespace vmsim {

enum Bank : uint32_t { kSpaceEc = 1, kSpaceCmos = 2, kSpaceRtc = 3, kSpaceSio = 4 };

enum FaultKind : uint32_t {
    kFaultNone = 0,
    kFaultInitFail = 1,    // InitializeWinIo fails (count calls, or always)
    kFaultNoStatus = 2,    // the EC status port reads `value` whatever the phase
    kFaultNoWrite = 3,     // writes to (space, addr) do not take
    kFaultIgnoreCmd = 4,   // EC command `addr` is accepted but does nothing
    kFaultReadValue = 5,   // (space, addr) reads `value`
};

enum ProtoReason : uint32_t {
    kProtoDataWriteIdle = 1,    // data byte written when no transaction wanted one
    kProtoDataReadNotReady = 2, // data port read with no byte ready
    kProtoUnknownCommand = 3,   // command byte other than 0x01, 0x02, 0x03
    kProtoAbandoned = 4,        // a new command byte while a transaction was open
    kProtoUnknownEcCommand = 5, // one-byte EC command that the firmware lacks
};

enum WdKind : uint32_t {
    kWdEnabled = 1,
    kWdDisabled = 2,
    kWdKick = 3,
    kWdTimeout = 4,   // value = new time-out register
    kWdExpired = 5,   // value = seconds the time-out was
};

enum PendingKind : uint32_t { kPendingButton = 1 };

bool portRead(State &s, uint16_t port, uint32_t *value);
void portWrite(State &s, uint16_t port, uint32_t value);

// Register access without protocol, as the control tool uses it.
uint8_t peek(State &s, Bank space, uint32_t addr);
void poke(State &s, Bank space, uint32_t addr, uint8_t value);

// Brings time-driven state (watchdog, delayed events) up to date.
void advance(State &s);

// Carries out a one-byte EC command.
void ecExecute(State &s, uint8_t code);

// The radios that follow the EC (lazily: a card whose time has come returns
// when asked). Delays in milliseconds, 0 meaning the default.
constexpr uint32_t kDefaultWwanDelayMs = 3000;
constexpr uint32_t kDefaultWlanDelayMs = 3000;
bool wwanCardPresent(State &s);
bool wlanPresent(State &s);
bool wlanPowered(const State &s);

// Effects of the vehicle's power on the firmware.
void setIgnition(State &s, bool on);
void setBatteryMillivolts(State &s, uint32_t mv);
void pressEmergency(State &s);

void queueButton(State &s, uint32_t scancode, uint64_t due);
void logWatchdog(State &s, WdKind kind, uint32_t value);
void logProto(State &s, uint16_t port, bool write, uint32_t value, ProtoReason reason);

FaultEntry *findFault(State &s, FaultKind kind, Bank space, uint32_t addr);

}  // namespace vmsim
