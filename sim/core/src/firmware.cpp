// What the EC firmware does with its RAM and commands, the watchdog, the
// vehicle's power, the faults and the event logs.
#include "machine.h"

#include "events.h"

namespace vmsim {

namespace {

constexpr uint64_t kTicksPerSecond = 10000000ULL;

void setBit(uint8_t &b, int bit, bool on) {
    if (on)
        b = static_cast<uint8_t>(b | (1u << bit));
    else
        b = static_cast<uint8_t>(b & ~(1u << bit));
}

bool sevenOrEight(const State &s) { return s.model == 7 || s.model == 8; }

// The register holds the time-out less one second, so 63 gives 64 s and the range is 1 to 256 s.
uint64_t watchdogPeriod(const State &s) { return (static_cast<uint64_t>(s.ec[0x9E]) + 1) * kTicksPerSecond; }

// Shut-down threshold of the selected supply system in millivolts; 0 when
// the wide range is selected (the firmware then uses its fixed floor).
uint32_t shutdownMillivolts(const State &s) {
    // The bits are tested from the lowest up, so the first one set decides. The threshold register
    // counts 100 mV steps above the base: with 0x90 = 0x02 and 0x91 = 5 the result is 10500 + 500
    // = 11000 mV.
    uint8_t sys = s.ec[0x90];
    if (sys & 0x02) return 10500 + s.ec[0x91] * 100u;
    if (sys & 0x04) return 21000 + s.ec[0x93] * 100u;
    if (sys & 0x08) return 33000 + s.ec[0xB0] * 100u;
    if (sys & 0x10) return 44500 + s.ec[0xB2] * 100u;
    return 8500;  // wide range: 9 V supplies, cut below 8.5 V
}

uint64_t delayTicks(uint32_t ms, uint32_t fallback) { return static_cast<uint64_t>(ms ? ms : fallback) * 10000ULL; }

// WWAN power (EC 0x9D bit 1) and SIM slot (bit 3): the card leaves the bus at
// once and, with the power on, enumerates again after the delay.
void wwanControlChanged(State &s, uint8_t old, uint8_t value) {
    bool wasOn = old & 0x02, on = value & 0x02;
    bool slotChanged = (old ^ value) & 0x08;
    if (wasOn && !on) {
        s.wwanCardAway = 1;
        s.wwanCardDue = 0;
    } else if (on && (!wasOn || slotChanged)) {
        s.wwanCardAway = 1;
        // A slot change while the card is still away sets a fresh due time, so the delay counts
        // from the last change. With the power off, a slot change alone does nothing here.
        s.wwanCardDue = now() + delayTicks(s.wwanDelayMs, kDefaultWwanDelayMs);
    }
}

// WLAN/Bluetooth power: the WLAN interface goes with it and returns after the delay.
void wlanPowerChanged(State &s, bool was) {
    bool on = wlanPowered(s);
    if (was == on) return;
    s.wlanAway = 1;
    s.wlanDue = on ? now() + delayTicks(s.wlanDelayMs, kDefaultWlanDelayMs) : 0;
}

void ecRamWritten(State &s, uint8_t addr, uint8_t old, uint8_t value) {
    switch (addr) {
    case 0x9D:
        wwanControlChanged(s, old, value);
        if ((old ^ value) & 0x01) {
            logWatchdog(s, (value & 0x01) ? kWdEnabled : kWdDisabled, s.ec[0x9E]);
            // Enabling starts a full period; without this the count would run from an older kick,
            // or not at all while wdLastKick is 0.
            if (value & 0x01) s.wdLastKick = now();
        }
        break;
    case 0x9E:
        // Only changes are logged. The new period still counts from the last kick, because
        // advance() works out the due time from wdLastKick.
        if (old != value) logWatchdog(s, kWdTimeout, value);
        break;
    case 0x9F:
        if (value == 0xAA) {
            s.wdLastKick = now();
            logWatchdog(s, kWdKick, value);
        }
        break;
    case 0xA2:
        if (value & 0x01) {
            setBit(s.ec[0x9A], 3, false);  // clear the emergency button
            setBit(s.ec[0xA2], 0, false);  // the firmware acknowledges by clearing the bit
        }
        break;
    case 0x9B:
    case 0x9C:
        // Either byte triggers the check, with the other taken as it stands: 0x9C = 0x32 and 0x9B
        // = 0x00 make 0x3200 = 12800 mV.
        setBatteryMillivolts(s, s.ec[0x9B] | (s.ec[0x9C] << 8));
        break;
    case 0x99:
        if ((old ^ value) & 0x01) {
            // setIgnition returns early when the stored bit already matches, so the old byte has
            // to go back first. Afterwards the other seven bits come from value and bit 0 stays as
            // setIgnition left it.
            s.ec[0x99] = old;  // let the ignition logic make the change
            setIgnition(s, value & 0x01);
            s.ec[0x99] = static_cast<uint8_t>((value & ~1u) | (s.ec[0x99] & 1u));
        }
        break;
    default:
        break;
    }
}

}  // namespace

bool wlanPowered(const State &s) { return sevenOrEight(s) ? (s.ec[0xBE] & 0x01) : (s.cmos[0x64] & 0x10); }

// The card's return happens inside this query: no timer runs, so the first call at or after the
// due time clears both fields. portRead and portWrite make such a call through advance().
bool wwanCardPresent(State &s) {
    if (!s.wwanCardAway) return true;
    if (s.wwanCardDue != 0 && now() >= s.wwanCardDue && (s.ec[0x9D] & 0x02)) {
        s.wwanCardAway = 0;
        s.wwanCardDue = 0;
        return true;
    }
    return false;
}

bool wlanPresent(State &s) {
    if (!s.wlanAway) return true;
    if (s.wlanDue != 0 && now() >= s.wlanDue && wlanPowered(s)) {
        s.wlanAway = 0;
        s.wlanDue = 0;
        return true;
    }
    return false;
}

// Returns the first live entry that matches, or nullptr. It leaves count alone, so a lookup uses
// up nothing; -1 stays live because only 0 is skipped.
FaultEntry *findFault(State &s, FaultKind kind, Bank space, uint32_t addr) {
    for (FaultEntry &f : s.faults) {
        if (f.kind != kind || f.count == 0) continue;
        if (kind == kFaultInitFail || kind == kFaultNoStatus) return &f;
        if (f.space == space && f.addr == addr) return &f;
    }
    return nullptr;
}

uint8_t peek(State &s, Bank space, uint32_t addr) {
    // The fault is matched on addr before masking and wins over every bank, the running clock
    // included.
    if (FaultEntry *f = findFault(s, kFaultReadValue, space, addr)) return static_cast<uint8_t>(f->value);
    switch (space) {
    case kSpaceEc: return s.ec[addr & 0xFF];
    case kSpaceCmos: return s.cmos[addr & 0xFF];
    case kSpaceRtc: {
        // The clock registers run with the host's local time (BCD, 24-hour).
        SYSTEMTIME t;
        GetLocalTime(&t);
        // Tens go to the high nibble: 59 gives 5 * 16 + 9 = 0x59.
        auto bcd = [](unsigned v) { return static_cast<uint8_t>((v / 10) * 16 + v % 10); };
        switch (addr & 0x7F) {
        case 0x00: return bcd(t.wSecond);
        case 0x02: return bcd(t.wMinute);
        case 0x04: return bcd(t.wHour);
        case 0x06: return bcd(t.wDayOfWeek + 1u);
        case 0x07: return bcd(t.wDay);
        case 0x08: return bcd(t.wMonth);
        case 0x09: return bcd(t.wYear % 100u);
        default: return s.rtc[addr & 0x7F];
        }
    }
    case kSpaceSio:
        if (addr < 0x30) return s.sioGlobal[addr];
        return s.sioDev[(addr >> 8) % kSioDevices][addr & 0xFF];
    }
    return 0xFF;
}

void poke(State &s, Bank space, uint32_t addr, uint8_t value) {
    if (findFault(s, kFaultNoWrite, space, addr)) return;
    switch (space) {
    case kSpaceEc: {
        uint8_t a = static_cast<uint8_t>(addr);
        uint8_t old = s.ec[a];
        // The old byte and the old WLAN power must both be read before the store; afterwards a
        // change could no longer be seen.
        bool wlanWas = wlanPowered(s);
        s.ec[a] = value;
        ecRamWritten(s, a, old, value);
        wlanPowerChanged(s, wlanWas);
        return;
    }
    case kSpaceCmos: {
        bool wlanWas = wlanPowered(s);
        s.cmos[addr & 0xFF] = value;
        wlanPowerChanged(s, wlanWas);
        return;
    }
    // Writes to the clock registers are kept, but peek answers those from the host's time.
    case kSpaceRtc: s.rtc[addr & 0x7F] = value; return;
    case kSpaceSio:
        if (addr < 0x30) {
            // The selected device wraps at 16, so 0x12 selects device 2, while the register itself
            // keeps 0x12.
            if (addr == 0x07) s.sioLdn = static_cast<uint8_t>(value % kSioDevices);
            if (addr == 0x20 || addr == 0x21) return;  // chip id is read-only
            s.sioGlobal[addr] = value;
        } else {
            s.sioDev[(addr >> 8) % kSioDevices][addr & 0xFF] = value;
        }
        return;
    }
}

void ecExecute(State &s, uint8_t code) {
    if (findFault(s, kFaultIgnoreCmd, kSpaceEc, code)) return;
    bool ram = sevenOrEight(s);
    // Commands change the registers directly and not through poke, so this guard compares the WLAN
    // power when the function returns, whichever case ran.
    struct WlanWatch {
        State &s;
        bool was;
        ~WlanWatch() { wlanPowerChanged(s, was); }
    } watch{s, wlanPowered(s)};
    switch (code) {
    case 0x06: setBit(s.cmos[0x65], 3, false); break;   // antenna internal
    case 0x07: setBit(s.cmos[0x65], 3, true); break;    // antenna external
    case 0x20:                                           // WLAN module on/off
    case 0x21:
        setBit(s.cmos[0x60], 7, code == 0x20);
        if (ram) setBit(s.ec[0xBE], 1, code == 0x20);
        break;
    case 0x22:                                           // Bluetooth module on/off
    case 0x23:
        setBit(s.cmos[0x61], 7, code == 0x22);
        if (ram) setBit(s.ec[0xBE], 2, code == 0x22);
        break;
    case 0x3D:                                           // WLAN/Bluetooth power on/off
    case 0x3E:
        setBit(s.cmos[0x64], 4, code == 0x3D);
        if (ram) setBit(s.ec[0xBE], 0, code == 0x3D);
        break;
    case 0x1D:                                           // GPS power on/off
    case 0x1E:
        setBit(s.cmos[0x63], 7, code == 0x1D);
        if (ram) setBit(s.ec[0xBF], 1, code == 0x1D);
        break;
    // The low three bits of 0xA1 form one field, cleared first so that at most one of them is set;
    // the upper five are kept.
    case 0x33: s.ec[0xA1] = static_cast<uint8_t>(s.ec[0xA1] & ~0x07); break;
    case 0x34: s.ec[0xA1] = static_cast<uint8_t>((s.ec[0xA1] & ~0x07) | 0x01); break;
    case 0x35: s.ec[0xA1] = static_cast<uint8_t>((s.ec[0xA1] & ~0x07) | 0x02); break;
    case 0x36: s.ec[0xA1] = static_cast<uint8_t>((s.ec[0xA1] & ~0x07) | 0x04); break;
    default: logProto(s, 0x68, true, code, kProtoUnknownEcCommand); break;
    }
}

void advance(State &s) {
    wwanCardPresent(s);
    wlanPresent(s);
    uint64_t t = now();
    if ((s.ec[0x9D] & 0x01) && s.wdLastKick != 0) {
        uint64_t due = s.wdLastKick + watchdogPeriod(s);
        if (t >= due) {
            // The EC resets the computer; after the reset the watchdog is off
            // until the software enables it again.
            uint32_t seconds = s.ec[0x9E] + 1u;
            ++s.wdExpired;
            ++s.wdResets;
            // Expiry is only noticed at the next call, so the due time is recorded instead of the
            // time of discovery.
            s.wdLastExpiry = due;
            // logWatchdog stamps the entry with now() and moves the head, so the slot is
            // remembered beforehand to correct its time afterwards.
            uint64_t h = s.wdHead % kWatchdogLogCapacity;
            logWatchdog(s, kWdExpired, seconds);
            s.wdLog[h].time = due;
            // Cleared directly, so no kWdDisabled entry appears, and the same expiry is not
            // counted again at the next call.
            s.ec[0x9D] = static_cast<uint8_t>(s.ec[0x9D] & ~0x01);
        }
    }
}

void setIgnition(State &s, bool on) {
    bool was = s.ec[0x99] & 0x01;
    setBit(s.ec[0x99], 0, on);
    // Only a change counts; setting the same level again would otherwise queue a second event or
    // move ignitionOffTime.
    if (was == on) return;
    if (on) {
        s.ignitionOffTime = 0;
        cancelPending(s, kScanIgnitionOff);
        return;
    }
    s.ignitionOffTime = now();
    if (s.ec[0x98] & 0x80) return;  // ACC sense off: the firmware ignores the ignition
    uint64_t delay = 0;
    if (s.ec[0x95] & 0x02) delay = powerOffDelaySeconds(s.ec[0x97]) * kTicksPerSecond;
    queueButton(s, kScanIgnitionOff, s.ignitionOffTime + delay);
}

void setBatteryMillivolts(State &s, uint32_t mv) {
    if (mv > 0xFFFF) mv = 0xFFFF;
    s.ec[0x9B] = static_cast<uint8_t>(mv & 0xFF);
    s.ec[0x9C] = static_cast<uint8_t>(mv >> 8);
    uint32_t limit = shutdownMillivolts(s);
    if (mv < limit) {
        // The latch gives one event per dip: with a limit of 11000, 10900 queues one, 10800 adds
        // none, and 11000 re-arms it.
        if (!s.underVoltageLatched) {
            s.underVoltageLatched = 1;
            queueButton(s, kScanUnderVoltage, now());
        }
    } else {
        s.underVoltageLatched = 0;
    }
}

void pressEmergency(State &s) {
    setBit(s.ec[0x9A], 3, true);
    queueButton(s, kScanEmergency, now());
}

void queueButton(State &s, uint32_t scancode, uint64_t due) {
    for (PendingEvent &p : s.pending) {
        if (p.due == 0) {
            // 0 marks a free slot, so a due time of 0 is stored as 1, which is just as overdue.
            // When no slot is free, the event is not queued.
            p.due = due ? due : 1;
            p.kind = kPendingButton;
            p.scancode = scancode;
            return;
        }
    }
}

void cancelPending(State &s, uint32_t scancode) {
    for (PendingEvent &p : s.pending)
        if (p.due != 0 && p.scancode == scancode) p = PendingEvent{};
}

// The head only grows and the slot is head modulo 128. Once more than 128 entries would be visible
// the tail moves up: head 129 puts it at 1.
void logWatchdog(State &s, WdKind kind, uint32_t value) {
    WatchdogEntry &e = s.wdLog[s.wdHead % kWatchdogLogCapacity];
    e.time = now();
    e.kind = kind;
    e.value = value;
    ++s.wdHead;
    if (s.wdHead - s.wdTail > static_cast<uint64_t>(kWatchdogLogCapacity)) s.wdTail = s.wdHead - kWatchdogLogCapacity;
}

void logProto(State &s, uint16_t port, bool write, uint32_t value, ProtoReason reason) {
    ProtoEntry &e = s.proto[s.protoHead % kProtoLogCapacity];
    e.time = now();
    e.port = port;
    e.write = write ? 1 : 0;
    // The phase is taken at the time of the call, so a caller that wants the old phase recorded
    // has to log before changing ecPhase.
    e.phase = s.ecPhase;
    e.value = value;
    e.reason = reason;
    e.reserved = 0;
    ++s.protoHead;
    if (s.protoHead - s.protoTail > static_cast<uint64_t>(kProtoLogCapacity))
        s.protoTail = s.protoHead - kProtoLogCapacity;
}

}  // namespace vmsim
