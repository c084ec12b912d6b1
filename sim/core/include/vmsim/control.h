// Control of the simulated vehicle computer, in-process.
//
// Link the static library `vmsim_control` and include <vmsim/control.h>.
// Every call works on the one machine that all processes of the simulated
// computer share (the program, its tools, tests, vmsim.exe and WinIo.dll):
// a file-backed shared mapping (C:\ProgramData\Velmora\vmsim-state.bin)
// under one named lock. Each call takes the lock for itself; none of them
// goes through the port protocol or shows in the access log.
//
// Typical test fixture:
//
//     vmsim::selectModel(5);                 // defaults of model 5, BIOS values in the registry
//     vmsim::write(vmsim::Space::Ec, 0x9E, 9);
//     ... call the library under test ...
//     EXPECT_EQ(vmsim::read(vmsim::Space::Ec, 0x9D) & 1, 1);
//     EXPECT_EQ(vmsim::ecCommandsSent(), std::vector<uint8_t>{0x36});
//
// Registers are bytes; addresses: EC 0x00-0xFF, CMOS bank 1 0x00-0xFF,
// RTC 0x00-0x7F, Super I/O: `sioAddr(ldn, reg)` (registers below 0x30 are the
// chip's global ones, whatever the logical device).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vmsim {

enum class Space : uint32_t { Ec = 1, Cmos = 2, Rtc = 3, Sio = 4 };

constexpr uint32_t sioAddr(uint32_t ldn, uint32_t reg) { return reg < 0x30 ? reg : (ldn << 8) | reg; }

// Extended scan codes of the firmware's button events (delivered as
// extended key-downs, KEYEVENTF_SCANCODE | KEYEVENTF_EXTENDEDKEY).
constexpr uint32_t kScanIgnitionOff = 0x01;
constexpr uint32_t kScanUnderVoltage = 0x70;
constexpr uint32_t kScanEmergency = 0x40;

// ---- Machine --------------------------------------------------------------

// Power-on defaults of `model` (1..8, 0 = no known model) with the customer
// code (two characters, positions 5 and 6 of the BIOS version; nullptr keeps
// "00"), and writes the BIOS values to HKLM\HARDWARE\DESCRIPTION\System\BIOS.
// Clears faults, queued events and the watchdog state; keeps the logs.
// False for a model above 8 (nothing changes) or when the registry write fails.
bool selectModel(int model, const char *customer = nullptr);

// Power-on defaults of the current model (as selectModel, without the registry).
void reset();

// Writes the BIOS values of the current model to the registry again (Wine
// empties the key at each server start).
bool writeBiosRegistry();

int model();
std::string customerCode();
std::string biosVersion();  // the BIOSVersion text the current model shows

// ---- Registers ------------------------------------------------------------

// Reads as the hardware would answer (a ReadValue fault shows).
uint8_t read(Space space, uint32_t addr);

// Writes as the firmware would take it (a NoWrite fault holds; EC side
// effects happen: 0xAA to 0x9F kicks, 0xA2 bit 0 clears the emergency button).
void write(Space space, uint32_t addr, uint8_t value);

// Carries out a one-byte EC command as if the EC had received it.
void ecCommand(uint8_t code);

// ---- Faults ---------------------------------------------------------------

// InitializeWinIo fails for the next `calls` calls; -1 = always.
void faultInitFail(int calls);
// The EC status port always reads `status` (a value the libraries never wait
// for by default); the EC still carries out the bytes it receives.
void faultNoStatus(uint8_t status = 0xFF);
// Writes to (space, addr) do not take (protocol and port traffic still happen).
void faultNoWrite(Space space, uint32_t addr);
// The one-byte EC command `code` is accepted and does nothing.
void faultIgnoreCommand(uint8_t code);
// (space, addr) reads `value` whatever is stored.
void faultReadValue(Space space, uint32_t addr, uint8_t value);
void clearFaults();

// The faults in force, one line each in the tool's words, such as
// "nowrite ec 0x95", "init 2" (calls left) or "init always".
std::vector<std::string> faults();

// ---- Access log (bounded ring of the latest 16384 port accesses) ---------

struct PortAccess {
    uint64_t time;  // FILETIME units (100 ns since 1601, UTC)
    uint32_t pid;
    uint16_t port;
    bool write;
    uint8_t value;
};
std::vector<PortAccess> accessLog();
void clearAccessLog();

// Derived from the access log: the one-byte EC commands sent (the byte that
// followed 0x03 on 0x6C and status 0x08), the EC RAM writes (address,
// value) and the EC RAM reads (addresses) completed, in order.
std::vector<uint8_t> ecCommandsSent();
std::vector<std::pair<uint8_t, uint8_t>> ecWrites();
std::vector<uint8_t> ecReads();

// The EC RAM writes and one-byte EC commands of ecWrites() and ecCommandsSent()
// in one list, in order, each with the time of its last byte (the value or the
// command code on 0x68) and the process that sent that byte: for timing what a
// program wrote against what else it did (its trace lines, say).
struct EcWriteRecord {
    uint64_t time;  // FILETIME units, as in the access log
    uint32_t pid;
    bool command;   // a one-byte EC command: its code in `value`, `addr` 0
    uint8_t addr;
    uint8_t value;
};
std::vector<EcWriteRecord> ecWritesTimed();

// ---- EC protocol errors (steps out of order; ignored by the EC) ----------

enum class ProtocolError : uint32_t {
    DataWriteIdle = 1,     // byte on 0x68 when no transaction wanted one
    DataReadNotReady = 2,  // 0x68 read when no byte was ready
    UnknownCommand = 3,    // byte on 0x6C other than 0x01/0x02/0x03
    Abandoned = 4,         // new command byte while a transaction was open
    UnknownEcCommand = 5,  // one-byte EC command the firmware does not know
};
struct ProtocolRecord {
    uint64_t time;
    uint16_t port;
    bool write;
    uint8_t value;
    ProtocolError reason;
};
std::vector<ProtocolRecord> protocolErrors();
void clearProtocolErrors();

// ---- Watchdog -------------------------------------------------------------
//
// Enable bit EC 0x9D bit 0, time-out EC 0x9E (+1 s), kick 0xAA to EC 0x9F.
// When the time-out runs out the EC resets the computer: the expiry is
// recorded (with the time it ran out) and the enable bit is cleared.
// Expiry is evaluated whenever the machine is accessed.

struct WatchdogState {
    bool enabled;
    uint32_t timeoutSeconds;
    uint64_t lastKick;     // FILETIME units; 0 = never
    uint32_t expiries;     // since the last reset/selectModel
    uint64_t lastExpiry;   // FILETIME units; 0 = none
};
WatchdogState watchdog();

enum class WatchdogEvent : uint32_t { Enabled = 1, Disabled = 2, Kick = 3, Timeout = 4, Expired = 5 };
struct WatchdogRecord {
    uint64_t time;
    WatchdogEvent event;
    uint32_t value;  // time-out register (Enabled, Timeout), seconds (Expired)
};
std::vector<WatchdogRecord> watchdogLog();
void clearWatchdogLog();

// ---- Vehicle power and buttons -------------------------------------------
//
// Events are queued in the machine with their due time and delivered as
// extended key-downs to the desktop by the process that calls
// deliverDueEvents (every call below does it once; a helper thread of this
// library delivers later ones while the process lives; `vmsim run` does it
// for the whole machine).

// Ignition (EC 0x99 bit 0). Off queues kScanIgnitionOff, after the power-off
// delay (EC 0x97) when the power-off timer (EC 0x95 bit 1) is on, unless the
// ACC sense mode is off (EC 0x98 bit 7). On again cancels a queued event.
void setIgnition(bool on);

// Vehicle battery in millivolts (EC 0x9B/0x9C). Falling below the shut-down
// threshold of the supply system queues kScanUnderVoltage (once, until the
// voltage is above the threshold again).
void setBatteryMillivolts(uint32_t mv);

// UPS battery capacity in percent (0-100), in the registers the model reports
// it through: EC 0x06/0x07 (percent), or on models 4, 7 and 8 the remaining
// capacity EC 0x0A/0x0B as that share of the full capacity EC 0x0C/0x0D.
void setUpsPercent(uint32_t percent);

// Emergency button: sets EC 0x9A bit 3 and queues kScanEmergency.
void pressEmergencyButton();

// A hardware button: the extended scan code as a key press, now.
bool pressButton(uint32_t scancode);

// Queued events: scan code and due time (FILETIME units).
std::vector<std::pair<uint32_t, uint64_t>> pendingEvents();

// Sends the events whose time has come; returns how many were sent.
int deliverDueEvents();

// Number of events delivered since the last reset.
uint32_t eventsDelivered();

// ---- Radios that follow the EC -------------------------------------------
//
// Powering WWAN off (EC 0x9D bit 1) takes the WWAN card off the bus: its
// network adapter and Mobile Broadband interface are gone. Powering it on, or
// switching the SIM slot (bit 3) while it is on, makes the card enumerate
// again after the WWAN delay. The WLAN interface that Native Wi-Fi reports
// goes with the WLAN/Bluetooth power (EC commands 0x3D/0x3E, CMOS 0x64 bit 4,
// on models 7 and 8 EC 0xBE bit 0) and returns after the WLAN delay.

struct RadioPresence {
    bool wwanCard;  // the WWAN card is on the bus
    bool wlan;      // the WLAN interface is listed
};
RadioPresence radios();

// Delays in milliseconds (0: the defaults, 3000 each); a reset restores them.
void setRadioDelays(uint32_t wwanMs, uint32_t wlanMs);
struct RadioDelays {
    uint32_t wwanMs;
    uint32_t wlanMs;
};
RadioDelays radioDelays();

// What the registry holds of the card: true while its device entries are
// taken out (the WWAN card follower keeps this in step, under MachineLock).
bool wwanCardUnlisted();
void setWwanCardUnlisted(bool unlisted);

// ---- Extending the machine -----------------------------------------------
//
// Another part of the simulated machine keeps its own state in a block of its
// own: `sharedBlock(L"wlan", sizeof(MyState))` maps (creating, zero-filled)
// C:\ProgramData\Velmora\vmsim-wlan.bin, shared by every process; hold a
// MachineLock while touching it. Put a version field first in your struct.
// The name is letters, digits, '-' and '_' only (nullptr otherwise). The
// block stays mapped for the life of the process.
void *sharedBlock(const wchar_t *name, uint32_t size);

class MachineLock {
public:
    MachineLock();
    ~MachineLock();
    MachineLock(const MachineLock &) = delete;
    MachineLock &operator=(const MachineLock &) = delete;

private:
    void *handle_;
};

// Current time in FILETIME units, as the records use it.
uint64_t now();

}  // namespace vmsim
