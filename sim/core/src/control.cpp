// The in-process control library of the simulated machine.
#include <vmsim/control.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "bios.h"
#include "events.h"
#include "machine.h"
#include "models.h"

namespace vmsim {

namespace {

// Converts by number, so Space and Bank must keep the same numeric values.
Bank bank(Space s) { return static_cast<Bank>(static_cast<uint32_t>(s)); }

// Enters a fault in the shared table. With no matching entry and no free one, the table stays as
// it is.
void addFault(FaultKind kind, Bank space, uint32_t addr, uint32_t value, int count) {
    Locked s;
    if (!s.ok()) return;
    // One entry per (kind, space, addr): a new one replaces the old.
    FaultEntry *slot = nullptr;
    // The scan goes on past a free entry, because a match further down must win; otherwise the
    // same fault would stand in the table twice. The init and status faults apply to the whole
    // machine, so their kind alone identifies them.
    for (FaultEntry &f : s->faults) {
        bool same = f.kind == kind && (kind == kFaultInitFail || kind == kFaultNoStatus ||
                                       (f.space == space && f.addr == addr));
        if (same) {
            slot = &f;
            break;
        }
        if (!slot && f.kind == kFaultNone) slot = &f;
    }
    if (!slot) return;
    *slot = FaultEntry{kind, space, addr, value, count, 0};
}

// True while this process has a delivery thread, which keeps it to one at a time.
std::atomic<bool> g_deliverer{false};

void deliverLater();

// Takes the due events out of the queue under the lock and sends the keys after releasing it, so
// other processes are not held up by the input call. If later events remain, it makes sure that
// the helper thread is running.
int deliverNow() {
    uint32_t codes[kMaxPending];
    int n;
    bool more;
    {
        Locked s;
        if (!s.ok()) return 0;
        advance(*s);
        n = takeDueEvents(*s, codes, kMaxPending);
        // Asked after the due events are taken out, so it tells whether something is still
        // waiting.
        more = nextDue(*s) != 0;
    }
    for (int i = 0; i < n; ++i) sendExtendedKey(codes[i]);
    if (more) deliverLater();
    return n;
}

// A helper thread delivers queued events when their time comes, for as long
// as this process lives and something is queued.
void deliverLater() {
    bool expected = false;
    // The exchange lets one caller start the thread. The thread's own deliverNow also comes
    // through here and returns at once, since the flag is already set.
    if (!g_deliverer.compare_exchange_strong(expected, true)) return;
    std::thread([] {
        for (;;) {
            uint64_t due;
            {
                Locked s;
                // A state that cannot be opened counts as an empty queue and ends the thread.
                due = s.ok() ? nextDue(*s) : 0;
            }
            if (due == 0) break;
            uint64_t t = now();
            // Due times are in units of 100 ns, 10000 to the millisecond, and the 1 added avoids
            // waking early: 25000 units ahead gives 2 + 1 = 3 ms.
            DWORD wait = due > t ? static_cast<DWORD>((due - t) / 10000 + 1) : 0;
            // Sleeps at most 200 ms at a time, then looks at the shared queue again, because
            // another process may meanwhile have added, cancelled or delivered an event.
            Sleep(wait > 200 ? 200 : wait);
            deliverNow();
        }
        g_deliverer = false;
    }).detach();
}

}  // namespace

// ---- Machine ---------------------------------------------------------------

bool selectModel(int model, const char *customer) {
    if (model < 0 || model > 8) return false;
    {
        Locked s;
        if (!s.ok()) return false;
        resetMachine(*s, static_cast<uint32_t>(model), customer);
    }
    // Reads the model and code back from the state, so the reset must come first. If the registry
    // write fails, the machine has already been reset.
    return writeBiosRegistry();
}

void reset() {
    Locked s;
    if (!s.ok()) return;
    // The customer field holds two characters without a terminator to rely on, so a terminated
    // copy is made. Taking it first also keeps the argument separate from the state being reset.
    char cc[3] = {s->customer[0], s->customer[1], 0};
    resetMachine(*s, s->model, cc);
}

bool writeBiosRegistry() {
    uint32_t m;
    char cc[3];
    uint8_t major, minor;
    {
        // The values are copied under the lock and written to the registry after it is released.
        // EC registers 0xFE and 0xFF supply the major and minor firmware release.
        Locked s;
        if (!s.ok()) return false;
        m = s->model;
        cc[0] = s->customer[0];
        cc[1] = s->customer[1];
        cc[2] = 0;
        major = s->ec[0xFE];
        minor = s->ec[0xFF];
    }
    return writeBiosValues(m, cc, major, minor);
}

int model() {
    Locked s;
    // 0 stands for an unavailable state as well as for no known model.
    return s.ok() ? static_cast<int>(s->model) : 0;
}

std::string customerCode() {
    Locked s;
    if (!s.ok()) return {};
    return std::string(s->customer, strnlen(s->customer, 2));
}

std::string biosVersion() {
    char buf[64] = {};
    int m = model();
    std::string cc = customerCode();
    // The fallback must match the one in writeBiosValues, so that this text and the registry
    // agree: code "00" gives VMSR100V1.08 in both.
    if (!vmsim::biosVersion(static_cast<uint32_t>(m), cc.c_str(), buf, sizeof buf))
        return "VMSR1" + cc + "V1.08";
    return buf;
}

// ---- Registers ---------------------------------------------------------------

uint8_t read(Space space, uint32_t addr) {
    Locked s;
    if (!s.ok()) return 0xFF;
    // Brings the machine up to the present before the register is looked at, so a watchdog that
    // has run out since the last access shows in the value.
    advance(*s);
    return peek(*s, bank(space), addr);
}

void write(Space space, uint32_t addr, uint8_t value) {
    {
        Locked s;
        if (!s.ok()) return;
        advance(*s);
        poke(*s, bank(space), addr, value);
    }
    // Runs after the block above has released the lock, since deliverNow takes it for itself; it
    // sends whatever is due by now.
    deliverNow();
}

void ecCommand(uint8_t code) {
    Locked s;
    if (!s.ok()) return;
    advance(*s);
    ecExecute(*s, code);
}

// ---- Faults ------------------------------------------------------------------

void faultInitFail(int calls) {
    // A count of 0 would be an entry that is already used up, which faults() leaves out, so
    // nothing is stored. A negative count becomes -1, meaning without limit.
    if (calls == 0) return;
    addFault(kFaultInitFail, kSpaceEc, 0, 0, calls < 0 ? -1 : calls);
}
void faultNoStatus(uint8_t status) { addFault(kFaultNoStatus, kSpaceEc, 0, status, -1); }
void faultNoWrite(Space space, uint32_t addr) { addFault(kFaultNoWrite, bank(space), addr, 0, -1); }
// The command code goes in the address field, which is part of the match in addFault, so several
// codes can be ignored at the same time.
void faultIgnoreCommand(uint8_t code) { addFault(kFaultIgnoreCmd, kSpaceEc, code, 0, -1); }
void faultReadValue(Space space, uint32_t addr, uint8_t value) {
    addFault(kFaultReadValue, bank(space), addr, value, -1);
}
void clearFaults() {
    Locked s;
    // Zeroing the table frees its entries only as long as kFaultNone is 0.
    if (s.ok()) std::memset(s->faults, 0, sizeof s->faults);
}

std::vector<std::string> faults() {
    // Indexed by the numeric space value; 0 and values above 4 show as "?".
    static const char *spaces[] = {"?", "ec", "cmos", "rtc", "sio"};
    std::vector<std::string> out;
    Locked s;
    if (!s.ok()) return out;
    for (const FaultEntry &f : s->faults) {
        if (f.kind == kFaultNone || f.count == 0) continue;
        const char *space = spaces[f.space < 5 ? f.space : 0];
        char line[64];
        switch (f.kind) {
        case kFaultInitFail:
            if (f.count < 0)
                std::snprintf(line, sizeof line, "init always");
            else
                std::snprintf(line, sizeof line, "init %d", f.count);
            break;
        case kFaultNoStatus: std::snprintf(line, sizeof line, "nostatus 0x%02x", f.value & 0xFF); break;
        case kFaultNoWrite: std::snprintf(line, sizeof line, "nowrite %s 0x%02x", space, f.addr); break;
        case kFaultIgnoreCmd: std::snprintf(line, sizeof line, "ignore 0x%02x", f.addr); break;
        case kFaultReadValue:
            std::snprintf(line, sizeof line, "read %s 0x%02x 0x%02x", space, f.addr, f.value & 0xFF);
            break;
        // Continues the outer loop, so an unknown kind never reaches the append below with an
        // unfilled line.
        default: continue;
        }
        out.emplace_back(line);
    }
    return out;
}

// ---- Access log ----------------------------------------------------------------

std::vector<PortAccess> accessLog() {
    std::vector<PortAccess> out;
    Locked s;
    if (!s.ok()) return out;
    // Head and tail are running counts that do not wrap; only the slot index does, through the
    // modulo. With 16384 slots, entry 16384 lies in slot 0, and head minus tail is the number of
    // entries held.
    out.reserve(static_cast<size_t>(s->logHead - s->logTail));
    for (uint64_t i = s->logTail; i < s->logHead; ++i) {
        const LogEntry &e = s->log[i % kLogCapacity];
        out.push_back(PortAccess{e.time, e.pid, e.port, e.write != 0, static_cast<uint8_t>(e.value)});
    }
    return out;
}

void clearAccessLog() {
    Locked s;
    // Clearing moves the tail up to the head and leaves the slots as they are, so the running
    // counts go on.
    if (s.ok()) s->logTail = s->logHead;
}

namespace {

// Replays the EC bytes of the access log through the transaction steps.
struct EcReplay {
    std::vector<uint8_t> commands, reads;
    std::vector<std::pair<uint8_t, uint8_t>> writes;
    std::vector<EcWriteRecord> timed;  // writes and commands, in order
    // Rebuilds the transactions from the logged bytes. For example, 0x02 on 0x6C, then 0x9E and
    // 0x09 on 0x68, gives the write (0x9E, 9). If the log begins inside a transaction, its
    // leftover data bytes are passed over until the next command byte.
    EcReplay() {
        int phase = 0;  // 1 read, 2 write addr, 3 write data, 4 exec
        uint8_t addr = 0;
        for (const PortAccess &a : accessLog()) {
            // Port reads do not move a transaction on here; even an EC read sends its address as a
            // write to 0x68.
            if (!a.write) continue;
            if (a.port == 0x6C) {
                // A known command byte drops an unfinished transaction and starts its own, while
                // an unknown one leaves the phase as it was.
                phase = a.value == 1 ? 1 : a.value == 2 ? 2 : a.value == 3 ? 4 : phase;
            } else if (a.port == 0x68) {
                switch (phase) {
                case 1: reads.push_back(a.value); phase = 0; break;
                case 2: addr = a.value; phase = 3; break;
                case 3:
                    writes.emplace_back(addr, a.value);
                    timed.push_back(EcWriteRecord{a.time, a.pid, false, addr, a.value});
                    phase = 0;
                    break;
                case 4:
                    commands.push_back(a.value);
                    timed.push_back(EcWriteRecord{a.time, a.pid, true, 0, a.value});
                    phase = 0;
                    break;
                default: break;
                }
            }
        }
    }
};

}  // namespace

// Each of these four calls replays the log afresh, so lists from separate calls may differ if
// ports were used in between. For the order between writes and commands, use the timed list.
std::vector<uint8_t> ecCommandsSent() { return EcReplay().commands; }
std::vector<std::pair<uint8_t, uint8_t>> ecWrites() { return EcReplay().writes; }
std::vector<uint8_t> ecReads() { return EcReplay().reads; }
std::vector<EcWriteRecord> ecWritesTimed() { return EcReplay().timed; }

// ---- Protocol errors ---------------------------------------------------------

std::vector<ProtocolRecord> protocolErrors() {
    std::vector<ProtocolRecord> out;
    Locked s;
    if (!s.ok()) return out;
    // Same running head and tail scheme as the access log, with its own capacity.
    for (uint64_t i = s->protoTail; i < s->protoHead; ++i) {
        const ProtoEntry &e = s->proto[i % kProtoLogCapacity];
        out.push_back(ProtocolRecord{e.time, e.port, e.write != 0, static_cast<uint8_t>(e.value),
                                     static_cast<ProtocolError>(e.reason)});
    }
    return out;
}

void clearProtocolErrors() {
    Locked s;
    if (s.ok()) s->protoTail = s->protoHead;
}

// ---- Watchdog ----------------------------------------------------------------

WatchdogState watchdog() {
    Locked s;
    if (!s.ok()) return {};
    advance(*s);
    // The register holds the time-out less one second, so 9 means 10 seconds.
    return WatchdogState{(s->ec[0x9D] & 1) != 0, s->ec[0x9E] + 1u, s->wdLastKick, s->wdExpired, s->wdLastExpiry};
}

std::vector<WatchdogRecord> watchdogLog() {
    std::vector<WatchdogRecord> out;
    Locked s;
    if (!s.ok()) return out;
    // Must come before the loop, as it can add an expiry record that belongs in this result.
    advance(*s);
    for (uint64_t i = s->wdTail; i < s->wdHead; ++i) {
        const WatchdogEntry &e = s->wdLog[i % kWatchdogLogCapacity];
        out.push_back(WatchdogRecord{e.time, static_cast<WatchdogEvent>(e.kind), e.value});
    }
    return out;
}

void clearWatchdogLog() {
    Locked s;
    // Empties the log alone; the expiry count and times shown by watchdog() stay.
    if (s.ok()) s->wdTail = s->wdHead;
}

// ---- Vehicle -----------------------------------------------------------------

void setIgnition(bool on) {
    {
        Locked s;
        if (!s.ok()) return;
        advance(*s);
        // The State argument selects the machine's own function of the same name instead of
        // calling this one again.
        vmsim::setIgnition(*s, on);
    }
    deliverNow();
}

void setBatteryMillivolts(uint32_t mv) {
    {
        Locked s;
        if (!s.ok()) return;
        advance(*s);
        vmsim::setBatteryMillivolts(*s, mv);
    }
    deliverNow();
}

void setUpsPercent(uint32_t percent) {
    if (percent > 100) percent = 100;
    Locked s;
    if (!s.ok()) return;
    if (s->model == 4 || s->model == 7 || s->model == 8) {
        uint32_t full = s->ec[0x0C] | (s->ec[0x0D] << 8);
        // Without a full capacity any share would come out as 0, so 2000 is stored first, low byte
        // 0xD0 and high byte 0x07.
        if (full == 0) {
            full = 2000;
            s->ec[0x0C] = full & 0xFF;
            s->ec[0x0D] = static_cast<uint8_t>(full >> 8);
        }
        // Adding 50 rounds to the nearest unit: 50 percent of 1999 is (99950 + 50) / 100 = 1000.
        // The result never exceeds the full capacity, so it fits the two registers.
        uint32_t remaining = (full * percent + 50) / 100;
        s->ec[0x0A] = static_cast<uint8_t>(remaining & 0xFF);
        s->ec[0x0B] = static_cast<uint8_t>(remaining >> 8);
    } else {
        s->ec[0x06] = static_cast<uint8_t>(percent);
        s->ec[0x07] = 0;
    }
}

void pressEmergencyButton() {
    {
        Locked s;
        if (!s.ok()) return;
        pressEmergency(*s);
    }
    deliverNow();
}

// Goes straight to the desktop: the key is neither queued nor counted in eventsDelivered().
bool pressButton(uint32_t scancode) { return sendExtendedKey(scancode); }

std::vector<std::pair<uint32_t, uint64_t>> pendingEvents() {
    std::vector<std::pair<uint32_t, uint64_t>> out;
    Locked s;
    if (!s.ok()) return out;
    // Listed in table order, not by due time; a due time of 0 marks a free entry.
    for (const PendingEvent &p : s->pending)
        if (p.due) out.emplace_back(p.scancode, p.due);
    return out;
}

int deliverDueEvents() { return deliverNow(); }

uint32_t eventsDelivered() {
    Locked s;
    return s.ok() ? s->eventsDelivered : 0;
}

// ---- Extension -----------------------------------------------------------------

void *sharedBlock(const wchar_t *name, uint32_t size) {
    if (!name || !*name || size == 0) return nullptr;
    for (const wchar_t *c = name; *c; ++c) {  // a plain file name, never a path
        bool ok = (*c >= L'a' && *c <= L'z') || (*c >= L'A' && *c <= L'Z') || (*c >= L'0' && *c <= L'9') ||
                  *c == L'-' || *c == L'_';
        if (!ok) return nullptr;
    }
    // Held while the file and mapping are opened, so processes asking for the same block take
    // turns.
    MachineLock lock;
    std::wstring path = stateDir() + L"\\vmsim-" + name + L".bin";
    // OPEN_ALWAYS keeps an existing file with its contents, so a block's state outlives the
    // processes that used it.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    std::wstring mapName = std::wstring(L"Local\\VelmoraVmsim-") + name;
    HANDLE map = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, size, mapName.c_str());
    // The mapping keeps the file open by itself, so this handle is no longer needed.
    CloseHandle(file);
    if (!map) return nullptr;
    // Each successful call maps another view, so callers should keep the pointer rather than ask
    // again.
    return MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, size);
}

MachineLock::MachineLock() : handle_(machineMutex()) {
    // A Windows mutex belongs to the thread that waited for it, so the lock object must be
    // destroyed on the thread that created it. With no mutex handle, both the wait and the release
    // are skipped.
    if (handle_) WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE);
}

MachineLock::~MachineLock() {
    if (handle_) ReleaseMutex(static_cast<HANDLE>(handle_));
}

// ---- Radios that follow the EC ----------------------------------------------

RadioPresence radios() {
    Locked s;
    // When the state cannot be opened, both radios are reported as present.
    if (!s.ok()) return {true, true};
    return {wwanCardPresent(*s), wlanPresent(*s)};
}

void setRadioDelays(uint32_t wwanMs, uint32_t wlanMs) {
    Locked s;
    if (!s.ok()) return;
    // Stored as given; a 0 is turned into the default when radioDelays() reads it.
    s->wwanDelayMs = wwanMs;
    s->wlanDelayMs = wlanMs;
}

RadioDelays radioDelays() {
    Locked s;
    if (!s.ok()) return {kDefaultWwanDelayMs, kDefaultWlanDelayMs};
    return {s->wwanDelayMs ? s->wwanDelayMs : kDefaultWwanDelayMs,
            s->wlanDelayMs ? s->wlanDelayMs : kDefaultWlanDelayMs};
}

bool wwanCardUnlisted() {
    Locked s;
    return s.ok() && s->wwanCardUnlisted != 0;
}

void setWwanCardUnlisted(bool unlisted) {
    Locked s;
    if (s.ok()) s->wwanCardUnlisted = unlisted ? 1 : 0;
}

}  // namespace vmsim
