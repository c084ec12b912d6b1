// CQuorlan: power timers and delays, ignition, ACC sense, power button, external
// power, power board, UPS capacity and vehicle battery.
#include "QuorlanOps.h"

#include <algorithm>

namespace ec = hwaccess::ec;
using hwaccess::ReadBack;

namespace {

// Output helper of the getters: a defined 0 unless the read succeeds.
template <typename T>
bool BeginGet(CQuorlan &q, T *out) {
    if (!out) {
        CQuorlanOps::Fail(q, ERR_INVALID_ARGUMENT);
        return false;
    }
    *out = 0;
    return CQuorlanOps::Guard(q);
}

// Delay index 1..8 as its one-hot byte; 0 and indexes above 8 give 0x01.
unsigned DelayBits(unsigned index) { return (index >= 1 && index <= 8) ? 1u << (index - 1) : 0x01u; }

// Delay byte as its index: 0 for 0, else the lowest set bit plus one.
unsigned DelayIndex(unsigned value) { return static_cast<unsigned>(quorlan::LowestSetBit(value, 8) + 1); }

int GetBit(CQuorlan &q, int *out, unsigned reg, unsigned mask) {
    if (!BeginGet(q, out))
        return 0;
    unsigned value = CWinIOUtility::ReadECByte(reg);
    if (!CQuorlanOps::Done(q))
        return 0;
    *out = (value & mask) ? 1 : 0;
    return 1;
}

// Unverified switch of one bit of EC 0x98 with the traces of the setter.
// `setWhenOn`: the bit is set for on (false: cleared for on, as the ACC sense bit).
int SwitchWakeFlagTraced(CQuorlan &q, unsigned mask, int on, bool setWhenOn, const char *readFormat,
                         const char *setFormat) {
    if (!CQuorlanOps::Guard(q))
        return 0;
    hwaccess::ECLock lock;  // read and write of the byte under one hold
    if (!CQuorlanOps::Done(q))
        return 0;
    unsigned value = CWinIOUtility::ReadECByte(ec::WAKE_FLAGS);
    quorlan::Trace(readFormat, ec::WAKE_FLAGS, value);
    bool set = setWhenOn ? on != 0 : on == 0;
    value = set ? (value | mask) : (value & ~mask);
    quorlan::Trace(setFormat, value);
    CWinIOUtility::WriteECByte(ec::WAKE_FLAGS, value);
    return CQuorlanOps::Done(q);
}

int GetWakeFlagTraced(CQuorlan &q, int *out, unsigned mask, const char *format) {
    if (!BeginGet(q, out))
        return 0;
    unsigned value = CWinIOUtility::ReadECByte(ec::WAKE_FLAGS);
    quorlan::Trace(format, ec::WAKE_FLAGS, value);
    if (!CQuorlanOps::Done(q))
        return 0;
    *out = (value & mask) ? 1 : 0;
    return 1;
}

}  // namespace

// --- power timers -----------------------------------------------------------

int CQuorlan::vPM_PowerOnTimerEnable(int on) {
    return hwaccess::ECSwitchBitVerified(CQuorlanOps::Ready(*this), CQuorlanOps::LastError(*this),
                                         ec::POWER_TIMERS, ec::POWER_ON_TIMER, on, ReadBack::WholeByte);
}

int CQuorlan::vPM_PowerOnTimerEnableStatus(int *on) { return GetBit(*this, on, ec::POWER_TIMERS, ec::POWER_ON_TIMER); }

int CQuorlan::vPM_PowerOffTimerEnable(int on) {
    return hwaccess::ECSwitchBitVerified(CQuorlanOps::Ready(*this), CQuorlanOps::LastError(*this),
                                         ec::POWER_TIMERS, ec::POWER_OFF_TIMER, on, ReadBack::WholeByte);
}

int CQuorlan::vPM_PowerOffTimerEnableStatus(int *on) {
    return GetBit(*this, on, ec::POWER_TIMERS, ec::POWER_OFF_TIMER);
}

int CQuorlan::vPM_PowerOnDelaySet(unsigned index) {
    if (!CQuorlanOps::Guard(*this))
        return 0;
    CWinIOUtility::WriteECByte(ec::POWER_ON_DELAY, DelayBits(index));
    return CQuorlanOps::Done(*this);
}

int CQuorlan::vPM_PowerOnDelayGet(unsigned *index) {
    if (!BeginGet(*this, index))
        return 0;
    unsigned delay = CWinIOUtility::ReadECByte(ec::POWER_ON_DELAY);
    if (!CQuorlanOps::Done(*this))
        return 0;
    *index = DelayIndex(delay);
    return 1;
}

int CQuorlan::vPM_PowerOffDelaySet(unsigned index) {
    if (!CQuorlanOps::Guard(*this))
        return 0;
    // The power-off timer is enabled first; a failed enable is recorded, and the
    // delay is written all the same.
    unsigned written = hwaccess::ECUpdateBits(ec::POWER_TIMERS, ec::POWER_OFF_TIMER, true);
    if (!CQuorlanOps::Done(*this))
        return 0;
    hwaccess::KickingWait(hwaccess::kReadBackDelayMs);
    unsigned readBack = CWinIOUtility::ReadECByte(ec::POWER_TIMERS);
    if (!CQuorlanOps::Done(*this))
        return 0;
    if (readBack != written)
        CQuorlanOps::Fail(*this, ERR_READBACK_MISMATCH);
    CWinIOUtility::WriteECByte(ec::POWER_OFF_DELAY, DelayBits(index));
    return CQuorlanOps::Done(*this);
}

int CQuorlan::vPM_PowerOffDelayGet(unsigned *index) {
    if (!BeginGet(*this, index))
        return 0;
    unsigned delay = CWinIOUtility::ReadECByte(ec::POWER_OFF_DELAY);
    if (!CQuorlanOps::Done(*this))
        return 0;
    *index = DelayIndex(delay);
    return 1;
}

// --- ignition, ACC sense, wake on ACC, power button, external power ---------

int CQuorlan::vPM_ACCStatus(int *on) { return GetBit(*this, on, ec::POWER_STATUS, ec::IGNITION_ON); }

int CQuorlan::vPM_ACCSenseModeSetting(int on) {
    return SwitchWakeFlagTraced(*this, ec::ACC_SENSE_OFF, on, false, "vPM_ACCSenseModeSetting,read from 0x%x=0x%x\n",
                                "vPM_ACCSenseModeSetting to be set = 0x%x\n");
}

int CQuorlan::vPM_ACCSenseModeGetting(int *on) {
    if (!BeginGet(*this, on))
        return 0;
    unsigned value = CWinIOUtility::ReadECByte(ec::WAKE_FLAGS);
    if (!CQuorlanOps::Done(*this))
        return 0;
    *on = (value & ec::ACC_SENSE_OFF) ? 0 : 1;
    quorlan::Trace("vPM_ACCSenseModeGetting read from EC address: 0x%x=0x%x *isSenseMode=%d\n", ec::WAKE_FLAGS, value,
                   *on);
    return 1;
}

int CQuorlan::WU_WakeOnACCSwitch(int on) {
    return hwaccess::ECSwitchBitUnverified(CQuorlanOps::Ready(*this), CQuorlanOps::LastError(*this), ec::WAKE_FLAGS,
                                           ec::WAKE_ON_ACC, on);
}

int CQuorlan::WU_WakeOnACCStatus(int *on) { return GetBit(*this, on, ec::WAKE_FLAGS, ec::WAKE_ON_ACC); }

int CQuorlan::vPM_PowerButtonSetting(int on) {
    return SwitchWakeFlagTraced(*this, ec::POWER_BUTTON, on, true, "vPM_PowerButtonSetting,read from 0x%x=0x%x\n",
                                "vPM_PowerButtonSetting, to be set = 0x%x\n");
}

int CQuorlan::vPM_PowerButtonGetting(int *on) {
    return GetWakeFlagTraced(*this, on, ec::POWER_BUTTON, "vPM_PowerButtonGetting,read from EC ADDRESS 0x%x = 0x%x\n");
}

int CQuorlan::vPM_ExtennalPowerSetting(int on) {
    return SwitchWakeFlagTraced(*this, ec::EXTERNAL_POWER, on, true, "vPM_ExtennalPowerSetting,read from 0x%x=0x%x\n",
                                "vPM_ExtennalPowerSetting, to be set = 0x%x\n");
}

int CQuorlan::vPM_ExtennalPowerGetting(int *on) {
    return GetWakeFlagTraced(*this, on, ec::EXTERNAL_POWER,
                             "vPM_ExtennalPowerGetting,read from EC ADDRESS 0x%x = 0x%x\n");
}

int CQuorlan::vPM_WakeOn4in1Switch(int a, int b, int c, int d) {
    if (!CQuorlanOps::Guard(*this))
        return 0;
    {
        hwaccess::ECLock lock;
        if (!CQuorlanOps::Done(*this))
            return 0;
        unsigned value = CWinIOUtility::ReadECByte(ec::WAKE_FLAGS);
        quorlan::Trace("before writting 0x98 = 0x%x\n", value);
        auto put = [&value](unsigned mask, int on) { value = on ? (value | mask) : (value & ~mask); };
        put(ec::ACC_SENSE_OFF, a);
        put(ec::WAKE_ON_ACC, b);
        put(ec::POWER_BUTTON, c);
        put(ec::EXTERNAL_POWER, d);
        CWinIOUtility::WriteECByte(ec::WAKE_FLAGS, value);
    }
    unsigned readBack = CWinIOUtility::ReadECByte(ec::WAKE_FLAGS);
    if (!CQuorlanOps::Done(*this))
        return 0;
    quorlan::Trace("after writting 0x98 and read back = 0x%x\n", readBack);
    return 1;
}

int CQuorlan::vPM_LP3800PowerBoard(int *high) {
    // The caller presets the output: it stays as it is when the EC names no board
    // (and on a failure).
    if (!high)
        return CQuorlanOps::Fail(*this, ERR_INVALID_ARGUMENT);
    if (!CQuorlanOps::Guard(*this))
        return 0;
    unsigned value = CWinIOUtility::ReadECByte(ec::POWER_STATUS);
    if (!CQuorlanOps::Done(*this))
        return 0;
    if (value & ec::HIGH_POWER_BOARD)
        *high = 1;
    if (value & ec::LOW_POWER_BOARD)
        *high = 0;
    return 1;
}

// --- batteries --------------------------------------------------------------

namespace {

unsigned ReadWordTraced(unsigned lowReg, const char *lowFormat, const char *highFormat) {
    unsigned low = CWinIOUtility::ReadECByte(lowReg);
    quorlan::Trace(lowFormat, low);
    unsigned high = CWinIOUtility::ReadECByte(lowReg + 1);
    quorlan::Trace(highFormat, high);
    return low + 256u * high;
}

}  // namespace

int CQuorlan::vUPSBatteryCapacity(int *percent) {
    if (!BeginGet(*this, percent))
        return 0;
    int model = CQuorlanOps::Model(*this);
    quorlan::Trace("ModelType = %d\n", model);
    if (model == 4 || model == 7 || model == 8) {
        int remaining = static_cast<int>(ReadWordTraced(ec::UPS_REMAINING_LO, "vUPSBatteryCapacity,0x0a = 0x%x\n",
                                                        "vUPSBatteryCapacity,0x0b = 0x%x\n"));
        quorlan::Trace("wtemp1 = %d\n", remaining);
        if (!CQuorlanOps::Done(*this))
            return 0;
        if (remaining <= 0) {
            quorlan::Trace(" wTemp1<0, read EC PERCENTAGE error");
            return CQuorlanOps::Fail(*this, ERR_BATTERY_READ);
        }
        int full = static_cast<int>(ReadWordTraced(ec::UPS_FULL_LO, "vUPSBatteryCapacity,0x0c = 0x%x\n",
                                                   "vUPSBatteryCapacity,0x0d = 0x%x\n"));
        if (!CQuorlanOps::Done(*this))
            return 0;
        if (full <= 0) {
            quorlan::Trace(" wtemp2<0,read EC PERCENTAGE error");
            return CQuorlanOps::Fail(*this, ERR_BATTERY_READ);
        }
        quorlan::Trace("wtemp2 = %d\n", full);
        int scaled = static_cast<int>(static_cast<double>(remaining) * 1.25);
        quorlan::Trace("wtemp3 = %d\n", scaled);
        // Single precision, as the firmware's figures are meant to be read.
        float ratio = static_cast<float>(std::min(scaled, full)) / static_cast<float>(full);
        float pct = ratio * 100.0f;
        *percent = static_cast<int>(pct);
        return 1;
    }
    unsigned value =
        ReadWordTraced(ec::UPS_CAPACITY_LO, "vUPSBatteryCapacity,0x06 = 0x%x\n", "vUPSBatteryCapacity,0x07 = 0x%x\n");
    if (!CQuorlanOps::Done(*this))
        return 0;
    *percent = static_cast<int>(value);
    if (value > 100) {
        quorlan::Trace(" read EC PERCENTAGE error");
        return CQuorlanOps::Fail(*this, ERR_BATTERY_READ);
    }
    return 1;
}

int CQuorlan::vVehicleBatteryVoltage(int *millivolts) {
    if (!BeginGet(*this, millivolts))
        return 0;
    unsigned low = CWinIOUtility::ReadECByte(ec::VEHICLE_BATTERY_LO);
    unsigned high = CWinIOUtility::ReadECByte(ec::VEHICLE_BATTERY_HI);
    if (!CQuorlanOps::Done(*this))
        return 0;
    *millivolts = static_cast<int>(low + 256u * high);
    return 1;
}
