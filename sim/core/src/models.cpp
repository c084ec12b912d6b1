// Power-on defaults of the machine per model.
#include "models.h"

#include <cstdio>
#include <cstring>

#include "machine.h"

namespace vmsim {

namespace {

const ModelInfo kModels[8] = {
    {"JQD", "Vehicle computer JQD", 0x02, 12800, 0x01, 0x11, "A01"},
    {"JQF", "Vehicle computer JQF", 0x04, 25600, 0x01, 0x12, "A01"},
    {"KQC", "Vehicle computer KQC", 0x01, 13200, 0x01, 0x21, "B02"},
    {"KQD", "Vehicle computer KQD", 0x02, 12600, 0x01, 0x22, "B02"},
    {"KQG", "Vehicle computer KQG", 0x04, 25200, 0x02, 0x03, "C01"},
    {"JVA", "Vehicle computer JVA", 0x02, 12700, 0x02, 0x05, "C03"},
    {"JZB", "Vehicle computer JZB", 0x02, 12900, 0x03, 0x01, "SKU-JZB-01"},
    {"KYB", "Vehicle computer KYB", 0x04, 25400, 0x03, 0x02, "SKU-KYB-01"},
};

}  // namespace

const ModelInfo *modelInfo(uint32_t model) {
    if (model < 1 || model > 8) return nullptr;
    return &kModels[model - 1];
}

bool biosVersion(uint32_t model, const char *customer, char *out, int size) {
    const ModelInfo *m = modelInfo(model);
    if (!m || size < 1) return false;
    char cc[3] = {'0', '0', 0};
    if (customer && customer[0]) {
        cc[0] = customer[0];
        cc[1] = customer[1] ? customer[1] : '0';
    }
    std::snprintf(out, static_cast<size_t>(size), "%sR1%sV1.08", m->prefix, cc);
    return true;
}

void resetMachine(State &s, uint32_t model, const char *customer) {
    const ModelInfo *m = modelInfo(model);
    s.model = m ? model : 0;
    std::memset(s.customer, 0, sizeof s.customer);
    const char *cc = (customer && customer[0]) ? customer : kDefaultCustomer;
    s.customer[0] = cc[0];
    s.customer[1] = cc[1] ? cc[1] : '0';

    std::memset(s.ec, 0, sizeof s.ec);
    std::memset(s.cmos, 0, sizeof s.cmos);
    std::memset(s.rtc, 0, sizeof s.rtc);
    std::memset(s.sioGlobal, 0, sizeof s.sioGlobal);
    std::memset(s.sioDev, 0, sizeof s.sioDev);
    std::memset(s.faults, 0, sizeof s.faults);
    std::memset(s.pending, 0, sizeof s.pending);
    s.ecPhase = kEcIdle;
    s.ecStatus = 0x00;
    s.ecData = 0;
    s.ecAddr = 0;
    s.cmosIndex = s.rtcIndex = s.sioIndex = 0;
    s.sioConfig = s.sioKeyCount = s.sioLdn = 0;
    s.wdLastKick = 0;
    s.wdExpired = 0;
    s.wdResets = 0;
    s.wdLastExpiry = 0;
    s.ignitionOffTime = 0;
    s.underVoltageLatched = 0;
    // Radios present; the delays back to their defaults. wwanCardUnlisted stays:
    // it tells what the registry holds.
    s.wwanCardAway = s.wlanAway = 0;
    s.wwanCardDue = s.wlanDue = 0;
    s.wwanDelayMs = s.wlanDelayMs = 0;

    uint8_t *ec = s.ec;
    bool ram = model == 7 || model == 8;
    bool upsWords = model == 4 || model == 7 || model == 8;
    if (upsWords) {
        ec[0x0A] = 1700 & 0xFF, ec[0x0B] = 1700 >> 8;  // remaining capacity, mAh
        ec[0x0C] = 2000 & 0xFF, ec[0x0D] = 2000 >> 8;  // full capacity
    } else {
        ec[0x06] = 85;                                 // percent
    }
    ec[0x70] = 40 + 35;                                // 35 degrees Celsius
    ec[0x90] = m ? m->supply : 0x02;
    ec[0x91] = 5;   // 12 V shut-down 11.0 V
    ec[0x92] = 5;   // 12 V start-up 12.0 V
    ec[0x93] = 10;  // 24 V shut-down 22.0 V
    ec[0x94] = 10;  // 24 V start-up 24.0 V
    ec[0xB0] = 10;  // 36 V shut-down 34.0 V
    ec[0xB1] = 10;  // 36 V start-up 36.0 V
    ec[0xB2] = 10;  // 48 V shut-down 45.5 V
    ec[0xB3] = 10;  // 48 V start-up 47.5 V
    ec[0x95] = 0x00;
    ec[0x96] = 0x01;
    ec[0x97] = 0x01;
    ec[0x98] = 0x01;                                   // wake on ACC
    ec[0x99] = 0x01 | (model == 4 ? 0x10 : 0x00);      // ignition on; LP3800 high board
    uint16_t mv = m ? m->batteryMv : 12800;
    ec[0x9B] = static_cast<uint8_t>(mv & 0xFF);
    ec[0x9C] = static_cast<uint8_t>(mv >> 8);
    ec[0x9D] = 0x06;                                   // WWAN power and radio on, SIM 1
    ec[0x9E] = 63;                                     // 64 s, one of the watchdog page's time-outs
    ec[0xA0] = 0x01;                                   // COM1 no supply
    ec[0xA1] = 0x01;                                   // COM2 RS-232
    ec[0xA3] = 0x01 | (ram ? 0x02 : 0x00);             // WWAN present (WLAN too on 7, 8)
    if (ram) {
        ec[0xBE] = 0x07;                               // WLAN/BT power, WLAN, BT on
        ec[0xBF] = 0x02;                               // GPS on
    }
    ec[0xFE] = m ? m->ecMajor : 0;
    ec[0xFF] = m ? m->ecMinor : 0;

    uint8_t *cmos = s.cmos;
    cmos[0x60] = 0x81;  // WLAN present, module on
    cmos[0x61] = 0x80;  // Bluetooth on
    cmos[0x63] = 0x80;  // GPS on
    cmos[0x64] = 0x10;  // WLAN/Bluetooth power on
    cmos[0x65] = 0x00;  // internal antenna
    cmos[0x70] = 0x37;  // wake on RTC off

    s.rtc[0x0A] = 0x26;
    s.rtc[0x0B] = 0x02;  // 24-hour, BCD
    s.rtc[0x0D] = 0x80;  // valid RAM and time

    s.sioGlobal[0x20] = 0x02;  // chip id
    s.sioGlobal[0x21] = 0x16;
    s.sioDev[1][0x30] = 0x01;  // serial port 2 active
    s.sioDev[1][0x60] = 0x02;
    s.sioDev[1][0x61] = 0xF8;
    s.sioDev[1][0xF0] = 0x00;
}

}  // namespace vmsim
