// Port decoding: the EC interface (0x6C/0x68), CMOS bank 1 (0x72/0x73), the
// RTC (0x70/0x71) and the Super I/O chip (0x2E/0x2F).
#include "machine.h"

#include "events.h"

namespace vmsim {

namespace {

constexpr uint16_t kEcCmd = 0x6C;
constexpr uint16_t kEcData = 0x68;
constexpr uint16_t kRtcIndex = 0x70;
constexpr uint16_t kRtcData = 0x71;
constexpr uint16_t kCmosIndex = 0x72;
constexpr uint16_t kCmosData = 0x73;
constexpr uint16_t kSioIndex = 0x2E;
constexpr uint16_t kSioData = 0x2F;

constexpr uint8_t kStatusIdle = 0x00;
constexpr uint8_t kStatusCommand = 0x08;
constexpr uint8_t kStatusDataReady = 0x01;
// Same value as idle, so the status port alone cannot tell a finished transaction from a write
// that still wants its data byte.
constexpr uint8_t kStatusWantData = 0x00;

void logAccess(State &s, uint16_t port, bool write, uint32_t value, uint8_t size) {
    LogEntry &e = s.log[s.logHead % kLogCapacity];
    e.time = now();
    e.pid = GetCurrentProcessId();
    e.port = port;
    e.write = write ? 1 : 0;
    e.size = size;
    e.value = value;
    e.reserved = 0;
    ++s.logHead;
    if (s.logHead - s.logTail > static_cast<uint64_t>(kLogCapacity)) s.logTail = s.logHead - kLogCapacity;
}

void ecStatusRead(State &s, uint32_t *value) {
    if (FaultEntry *f = findFault(s, kFaultNoStatus, kSpaceEc, 0)) {
        *value = f->value & 0xFF;
        return;
    }
    *value = s.ecStatus;
}

void ecCommandWrite(State &s, uint8_t b) {
    if (b != 0x01 && b != 0x02 && b != 0x03) {
        logProto(s, kEcCmd, true, b, kProtoUnknownCommand);
        return;  // ignored, status unchanged
    }
    // Logged before the phase changes, because logProto records ecPhase; the new command then
    // replaces the open transaction.
    if (s.ecPhase != kEcIdle) logProto(s, kEcCmd, true, b, kProtoAbandoned);
    s.ecPhase = b == 0x01 ? kEcReadWantAddr : b == 0x02 ? kEcWriteWantAddr : kEcExecWantCode;
    s.ecStatus = kStatusCommand;
}

// Each expected byte moves the transaction one step. Reading register 0x9E goes: 0x01 to port
// 0x6C, 0x9E to port 0x68, status 0x01, then a read of 0x68 takes the byte. Writing it takes 0x02,
// 0x9E and the value, and the register changes only with the last byte.
void ecDataWrite(State &s, uint8_t b) {
    switch (s.ecPhase) {
    case kEcReadWantAddr:
        s.ecAddr = b;
        // The byte is fetched now and held in ecData, so a change of the register before the data
        // read does not show.
        s.ecData = peek(s, kSpaceEc, b);
        s.ecPhase = kEcReadDataReady;
        s.ecStatus = kStatusDataReady;
        return;
    case kEcWriteWantAddr:
        s.ecAddr = b;
        s.ecPhase = kEcWriteWantData;
        s.ecStatus = kStatusWantData;
        return;
    case kEcWriteWantData:
        s.ecPhase = kEcIdle;
        s.ecStatus = kStatusIdle;
        poke(s, kSpaceEc, s.ecAddr, b);
        return;
    case kEcExecWantCode:
        s.ecPhase = kEcIdle;
        s.ecStatus = kStatusIdle;
        ecExecute(s, b);
        return;
    default:
        logProto(s, kEcData, true, b, kProtoDataWriteIdle);
        return;  // ignored, status unchanged
    }
}

void ecDataRead(State &s, uint32_t *value) {
    *value = s.ecData;
    // One read closes the transaction. A further read returns the same latched byte and is logged.
    if (s.ecPhase == kEcReadDataReady) {
        s.ecPhase = kEcIdle;
        s.ecStatus = kStatusIdle;
    } else {
        logProto(s, kEcData, false, s.ecData, kProtoDataReadNotReady);
    }
}

void sioIndexWrite(State &s, uint8_t b) {
    // Two 0x77 in a row open configuration mode; another byte between them restarts the count, so
    // 0x77, 0x10, 0x77 leaves it closed. Until it opens, no byte is taken as an index.
    if (!s.sioConfig) {
        if (b == 0x77) {
            if (++s.sioKeyCount >= 2) {
                s.sioConfig = 1;
                s.sioKeyCount = 0;
            }
        } else {
            s.sioKeyCount = 0;
        }
        return;
    }
    if (b == 0xAA) {
        s.sioConfig = 0;
        s.sioKeyCount = 0;
        return;
    }
    s.sioIndex = b;
}

void sioDataWrite(State &s, uint8_t b) {
    if (!s.sioConfig) return;
    // Indexes from 0x30 up belong to the selected device: with sioLdn 1 and index 0x60 the address
    // is 0x160. The device is chosen by writing register 0x07.
    poke(s, kSpaceSio, s.sioIndex < 0x30 ? s.sioIndex : (s.sioLdn << 8) | s.sioIndex, b);
}

uint8_t sioDataRead(State &s) {
    if (!s.sioConfig) return 0xFF;
    return peek(s, kSpaceSio, s.sioIndex < 0x30 ? s.sioIndex : (s.sioLdn << 8) | s.sioIndex);
}

}  // namespace

bool portRead(State &s, uint16_t port, uint32_t *value) {
    advance(s);
    uint32_t v = 0xFF;
    switch (port) {
    case kEcCmd: ecStatusRead(s, &v); break;
    case kEcData: ecDataRead(s, &v); break;
    case kCmosIndex: v = s.cmosIndex; break;
    case kCmosData: v = peek(s, kSpaceCmos, s.cmosIndex); break;
    case kRtcIndex: v = s.rtcIndex; break;
    // Bit 7 of the index is dropped for the access, though a read of the index port returns it.
    case kRtcData: v = peek(s, kSpaceRtc, s.rtcIndex & 0x7F); break;
    case kSioIndex: v = s.sioConfig ? s.sioIndex : 0xFF; break;
    case kSioData: v = sioDataRead(s); break;
    default: break;  // nothing decodes it: the bus floats high
    }
    *value = v;
    logAccess(s, port, false, v, 1);
    return true;
}

void portWrite(State &s, uint16_t port, uint32_t value) {
    // Time comes first, so a kick written after the due time is too late: the watchdog has already
    // expired and been turned off.
    advance(s);
    // Logs the value as given, before it is cut to one byte.
    logAccess(s, port, true, value, 1);
    uint8_t b = static_cast<uint8_t>(value);
    switch (port) {
    case kEcCmd: ecCommandWrite(s, b); break;
    case kEcData: ecDataWrite(s, b); break;
    case kCmosIndex: s.cmosIndex = b; break;
    case kCmosData: poke(s, kSpaceCmos, s.cmosIndex, b); break;
    case kRtcIndex: s.rtcIndex = b; break;
    case kRtcData: poke(s, kSpaceRtc, s.rtcIndex & 0x7F, b); break;
    case kSioIndex: sioIndexWrite(s, b); break;
    case kSioData: sioDataWrite(s, b); break;
    default: break;
    }
}

}  // namespace vmsim
