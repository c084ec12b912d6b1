// The simulated vehicle computer's state: one block in a named, file-backed
// shared mapping, guarded by one named mutex, so every process of the
// simulated machine sees the same computer.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vmsim {

constexpr uint32_t kStateMagic = 0x4D53564D;  // "VMSM"
constexpr uint32_t kStateVersion = 1;

constexpr int kLogCapacity = 16384;
constexpr int kProtoLogCapacity = 128;
constexpr int kWatchdogLogCapacity = 128;
constexpr int kMaxFaults = 32;
constexpr int kMaxPending = 16;
constexpr int kSioDevices = 16;

// EC transaction phase, as seen on the command/status port.
enum EcPhase : uint8_t {
    kEcIdle = 0,
    kEcReadWantAddr,   // 0x01 received, status 0x08
    kEcReadDataReady,  // address received, status 0x01, data port holds the byte
    kEcWriteWantAddr,  // 0x02 received, status 0x08
    kEcWriteWantData,  // address received, status 0x00
    kEcExecWantCode,   // 0x03 received, status 0x08
};

struct LogEntry {
    uint64_t time;     // FILETIME units (100 ns since 1601)
    uint32_t pid;
    uint16_t port;
    uint8_t write;     // 1 write, 0 read
    uint8_t size;
    uint32_t value;
    uint32_t reserved;
};

struct ProtoEntry {
    uint64_t time;
    uint16_t port;
    uint8_t write;
    uint8_t phase;     // EcPhase at the time
    uint32_t value;
    uint32_t reason;   // ProtoReason
    uint32_t reserved;
};

struct WatchdogEntry {
    uint64_t time;
    uint32_t kind;     // WdKind
    uint32_t value;
};

struct FaultEntry {
    uint32_t kind;     // FaultKind, 0 = free slot
    uint32_t space;    // Bank
    uint32_t addr;
    uint32_t value;
    int32_t count;     // remaining uses, -1 = always
    uint32_t reserved;
};

struct PendingEvent {
    uint64_t due;      // FILETIME units; 0 = free slot
    uint32_t kind;     // PendingKind
    uint32_t scancode;
};

struct State {
    // Header. A file with another magic, version or size is re-created.
    uint32_t magic;
    uint32_t version;
    uint32_t size;
    uint32_t bootCount;

    // Machine identity.
    uint32_t model;           // 0 = none, 1..8
    char customer[4];         // two characters of the BIOS version, NUL padded

    // Memories.
    uint8_t ec[256];
    uint8_t cmos[256];        // bank 1
    uint8_t rtc[128];

    // EC interface.
    uint8_t ecPhase;
    uint8_t ecStatus;
    uint8_t ecData;           // data port latch
    uint8_t ecAddr;
    // Other index latches.
    uint8_t cmosIndex;
    uint8_t rtcIndex;
    uint8_t sioIndex;
    uint8_t sioConfig;        // 1 while in configuration mode
    uint8_t sioKeyCount;      // entry keys seen so far
    uint8_t sioLdn;
    uint8_t pad0[6];
    uint8_t sioGlobal[0x30];
    uint8_t sioDev[kSioDevices][256];

    // Port I/O driver.
    uint32_t initCalls;
    uint32_t openHandles;

    // Watchdog (lazily evaluated).
    uint64_t wdLastKick;      // time of the last kick or enable
    uint32_t wdExpired;       // expiries since the last reset
    uint32_t wdResets;        // simulated resets caused by expiry
    uint64_t wdLastExpiry;

    // Vehicle power.
    uint64_t ignitionOffTime;
    uint32_t underVoltageLatched;
    uint32_t pad1;

    // Faults.
    FaultEntry faults[kMaxFaults];

    // Button events waiting for their time.
    PendingEvent pending[kMaxPending];
    uint32_t eventsDelivered;
    uint32_t pad2;

    // Rings: head is the number of entries ever written; tail the first one
    // still visible (moved by clear and by overwrite).
    uint64_t logHead, logTail;
    uint64_t protoHead, protoTail;
    uint64_t wdHead, wdTail;
    LogEntry log[kLogCapacity];
    ProtoEntry proto[kProtoLogCapacity];
    WatchdogEntry wdLog[kWatchdogLogCapacity];

    // Radios that follow the EC: the WWAN card (and its Mobile Broadband
    // interface) is away from a WWAN power-off or SIM-slot change until it
    // returns `wwanDelayMs` after the power is on again; the WLAN interface
    // likewise after the WLAN/Bluetooth power. Due 0: not coming back yet.
    uint32_t wwanCardAway;
    uint32_t wlanAway;
    uint64_t wwanCardDue;
    uint64_t wlanDue;
    uint32_t wwanDelayMs;     // 0: the default
    uint32_t wlanDelayMs;
    // 1 while the card's device entries are taken out of the registry (kept
    // across resets: it records what the registry holds).
    uint32_t wwanCardUnlisted;
    uint32_t pad3;

    // Room for later fields without changing the file size.
    uint8_t spare[4096 - 40];
};

// Holds the machine lock for its lifetime and gives the mapped state.
class Locked {
public:
    Locked();
    ~Locked();
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
    State *operator->() const { return state_; }
    State &operator*() const { return *state_; }
    bool ok() const { return state_ != nullptr; }

private:
    State *state_ = nullptr;
    HANDLE mutex_ = nullptr;
};

uint64_t now();  // FILETIME units

// The one lock of the machine (a named mutex), shared by every process.
HANDLE machineMutex();

// Folder of the machine's files (C:\\ProgramData\\Velmora unless
// VMSIM_STATE_DIR says otherwise), created when missing.
std::wstring stateDir();

// Sets every register to the power-on defaults of the given model (0..8),
// keeps the logs. Caller holds the lock.
void resetMachine(State &s, uint32_t model, const char *customer);

}  // namespace vmsim
