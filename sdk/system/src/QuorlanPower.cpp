// CQuorlan: power timers and delays, ignition, ACC sense, power button, external
// power, power board, UPS capacity and vehicle battery.
#include "QuorlanOps.h"

#include <algorithm>

namespace ec = hwaccess::ec;
using hwaccess::ECBits;
using hwaccess::ECTraceAddressValue;
using hwaccess::ECTraceValue;

namespace {

// Output helper of the getters: a defined 0 unless the read succeeds.
template <typename T>
bool BeginGet(CQuorlan &q, T *out) {
    // The null test comes first because both the clearing below and the getters' final store
    // dereference the pointer.
    if (!out) {
        CQuorlanOps::Fail(q, ERR_INVALID_ARGUMENT);
        return false;
    }
    *out = 0;
    // The output is already 0 when the guard runs, so a caller that ignores the result sees 0
    // rather than leftover data when port I/O is not ready.
    return CQuorlanOps::Guard(q);
}

// Delay index 1..8 as its one-hot byte; 0 and indexes above 8 give 0x01.
unsigned DelayBits(unsigned index) { return (index >= 1 && index <= 8) ? 1u << (index - 1) : 0x01u; }

// Delay byte as its index: 0 for 0, else the lowest set bit plus one.
unsigned DelayIndex(unsigned value) { return static_cast<unsigned>(quorlan::LowestSetBit(value, 8) + 1); }

// Shared body of the plain one-bit getters. The result says whether the byte could be read and the
// output holds the bit, so a 0 in the output means "off" only together with a result of 1.
int GetBit(CQuorlan &q, int *out, unsigned reg, unsigned mask) {
    if (!BeginGet(q, out))
        return 0;
    unsigned value = CWinIOUtility::ReadECByte(reg);
    // The byte counts as a reading only after this check; when the transaction missed the EC
    // mutex, the value is dropped and the output stays 0.
    if (!CQuorlanOps::Done(q))
        return 0;
    *out = (value & mask) ? 1 : 0;
    return 1;
}

// Unverified switch of one bit of EC 0x98 with the traces of the setter.
int SwitchWakeFlag(CQuorlan &q, unsigned mask, bool set, const hwaccess::ECSwitchTraces &traces) {
    return hwaccess::ECSwitch(CQuorlanOps::Ready(q), CQuorlanOps::LastError(q), ec::WAKE_FLAGS, ECBits(mask, set),
                              traces);
}

// Getter of one bit of EC 0x98, tracing the byte read with its address.
int GetWakeFlagTraced(CQuorlan &q, int *out, unsigned mask, const hwaccess::ECTraceLine &line) {
    if (!BeginGet(q, out))
        return 0;
    unsigned value = CWinIOUtility::ReadECByte(ec::WAKE_FLAGS);
    // The trace goes out before the mutex check, so a line in the output does not prove that the
    // getter succeeded.
    hwaccess::TraceECByte(line, value, ec::WAKE_FLAGS);
    if (!CQuorlanOps::Done(q))
        return 0;
    *out = (value & mask) ? 1 : 0;
    return 1;
}

// Trace lines of the setters and getters of EC 0x98.
constexpr hwaccess::ECSwitchTraces kAccSenseSet = {
    ECTraceAddressValue("vPM_ACCSenseModeSetting,read from 0x%x=0x%x\n"),
    ECTraceValue("vPM_ACCSenseModeSetting to be set = 0x%x\n")};
constexpr hwaccess::ECSwitchTraces kPowerButtonSet = {
    ECTraceAddressValue("vPM_PowerButtonSetting,read from 0x%x=0x%x\n"),
    ECTraceValue("vPM_PowerButtonSetting, to be set = 0x%x\n")};
constexpr hwaccess::ECSwitchTraces kExternalPowerSet = {
    ECTraceAddressValue("vPM_ExtennalPowerSetting,read from 0x%x=0x%x\n"),
    ECTraceValue("vPM_ExtennalPowerSetting, to be set = 0x%x\n")};
// The getters' formats take the address first and the value second, the order that
// ECTraceAddressValue stands for; a reworded text has to keep both placeholders in that order.
constexpr hwaccess::ECTraceLine kPowerButtonGet =
    ECTraceAddressValue("vPM_PowerButtonGetting,read from EC ADDRESS 0x%x = 0x%x\n");
constexpr hwaccess::ECTraceLine kExternalPowerGet =
    ECTraceAddressValue("vPM_ExtennalPowerGetting,read from EC ADDRESS 0x%x = 0x%x\n");
// The byte before the four flags are switched, and read back right after.
constexpr hwaccess::ECSwitchTraces kWakeOn4in1 = {ECTraceValue("before writting 0x98 = 0x%x\n"), {},
                                                 ECTraceValue("after writting 0x98 and read back = 0x%x\n")};

}  // namespace

// --- power timers -----------------------------------------------------------

int CQuorlan::vPM_PowerOnTimerEnable(int on) {
    // Both timer enables live in the POWER_TIMERS byte, so the switch names just its own bit. Any
    // non-zero argument counts as on.
    return hwaccess::ECSwitchVerified(CQuorlanOps::Ready(*this), CQuorlanOps::LastError(*this), ec::POWER_TIMERS,
                                      ECBits(ec::POWER_ON_TIMER, on != 0));
}

int CQuorlan::vPM_PowerOnTimerEnableStatus(int *on) { return GetBit(*this, on, ec::POWER_TIMERS, ec::POWER_ON_TIMER); }

int CQuorlan::vPM_PowerOffTimerEnable(int on) {
    return hwaccess::ECSwitchVerified(CQuorlanOps::Ready(*this), CQuorlanOps::LastError(*this), ec::POWER_TIMERS,
                                      ECBits(ec::POWER_OFF_TIMER, on != 0));
}

int CQuorlan::vPM_PowerOffTimerEnableStatus(int *on) {
    return GetBit(*this, on, ec::POWER_TIMERS, ec::POWER_OFF_TIMER);
}

// Index 3 is written as 1 << 2 = 0x04. An index of 0 or 9 is not refused but stored as 0x01, which
// vPM_PowerOnDelayGet reports as 1. The timer's enable bit is left alone here, unlike in
// vPM_PowerOffDelaySet, so the caller enables the power-on timer itself.
int CQuorlan::vPM_PowerOnDelaySet(unsigned index) {
    if (!CQuorlanOps::Guard(*this))
        return 0;
    CWinIOUtility::WriteECByte(ec::POWER_ON_DELAY, DelayBits(index));
    return CQuorlanOps::Done(*this);
}

// Inverse of the setter: 0x04 has its lowest set bit at position 2 and gives index 3. A byte of 0
// gives -1 + 1 = 0, an index the setter cannot produce. With several bits set the lowest decides,
// so 0x0C also gives 3.
int CQuorlan::vPM_PowerOnDelayGet(unsigned *index) {
    if (!BeginGet(*this, index))
        return 0;
    unsigned delay = CWinIOUtility::ReadECByte(ec::POWER_ON_DELAY);
    if (!CQuorlanOps::Done(*this))
        return 0;
    *index = DelayIndex(delay);
    return 1;
}

// Has a side effect beyond the delay: the power-off timer is left enabled, even if it was off
// before the call.
int CQuorlan::vPM_PowerOffDelaySet(unsigned index) {
    if (!CQuorlanOps::Guard(*this))
        return 0;
    // The power-off timer is enabled first; a failed enable is recorded, and the
    // delay is written all the same.
    hwaccess::ECSwitchVerified(CQuorlanOps::Ready(*this), CQuorlanOps::LastError(*this), ec::POWER_TIMERS,
                               ECBits(ec::POWER_OFF_TIMER, true));
    // Only a missed EC mutex stops the operation here. An enable bit that merely read back wrong
    // passes, so a result of 1 does not prove that the timer is enabled;
    // vPM_PowerOffTimerEnableStatus tells.
    if (!CQuorlanOps::Done(*this))
        return 0;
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
    return SwitchWakeFlag(*this, ec::ACC_SENSE_OFF, on == 0, kAccSenseSet);  // the bit is set for sense off
}

// Reports the inverse of the stored bit, matching the setter: a set ACC_SENSE_OFF gives 0, a clear
// one gives 1. GetWakeFlagTraced does not fit because it returns the bit as it stands.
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
    return SwitchWakeFlag(*this, ec::WAKE_ON_ACC, on != 0, {});
}

int CQuorlan::WU_WakeOnACCStatus(int *on) { return GetBit(*this, on, ec::WAKE_FLAGS, ec::WAKE_ON_ACC); }

int CQuorlan::vPM_PowerButtonSetting(int on) {
    return SwitchWakeFlag(*this, ec::POWER_BUTTON, on != 0, kPowerButtonSet);
}

int CQuorlan::vPM_PowerButtonGetting(int *on) {
    return GetWakeFlagTraced(*this, on, ec::POWER_BUTTON, kPowerButtonGet);
}

int CQuorlan::vPM_ExtennalPowerSetting(int on) {
    return SwitchWakeFlag(*this, ec::EXTERNAL_POWER, on != 0, kExternalPowerSet);
}

int CQuorlan::vPM_ExtennalPowerGetting(int *on) {
    return GetWakeFlagTraced(*this, on, ec::EXTERNAL_POWER, kExternalPowerGet);
}

// Switches four flags of EC 0x98 in one ECSwitch call, so they share a single result. The
// arguments are taken as bit values: a non-zero `a` sets ACC_SENSE_OFF, whereas
// vPM_ACCSenseModeSetting sets that bit for an argument of 0.
int CQuorlan::vPM_WakeOn4in1Switch(int a, int b, int c, int d) {
    unsigned clear = 0;
    unsigned set = 0;
    // Each mask lands in exactly one of the two sets, so no bit is asked to be both cleared and
    // set. With the arguments 1, 0, 1, 0, `set` holds ACC_SENSE_OFF and POWER_BUTTON, and `clear`
    // holds WAKE_ON_ACC and EXTERNAL_POWER.
    auto put = [&](unsigned mask, int on) { (on ? set : clear) |= mask; };
    put(ec::ACC_SENSE_OFF, a);
    put(ec::WAKE_ON_ACC, b);
    put(ec::POWER_BUTTON, c);
    put(ec::EXTERNAL_POWER, d);
    return hwaccess::ECSwitch(CQuorlanOps::Ready(*this), CQuorlanOps::LastError(*this), ec::WAKE_FLAGS,
                              hwaccess::ECField(clear, set), kWakeOn4in1);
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
    // Tested second and not as an else, so the low-power bit wins if both are set. With neither
    // bit set the call still returns 1, and only the caller's preset shows that no board was
    // named.
    if (value & ec::LOW_POWER_BOARD)
        *high = 0;
    return 1;
}

// --- batteries --------------------------------------------------------------

namespace {

// An EC word (low byte first) and the trace lines of its two bytes.
struct TracedWord {
    // The high byte is taken from the next address, lowReg + 1.
    unsigned lowReg;
    hwaccess::ECTraceLine low;
    hwaccess::ECTraceLine high;
};
// The register numbers in these three texts are literals and do not follow the ec:: constants; a
// changed constant needs its text changed too.
constexpr TracedWord kUpsRemaining = {ec::UPS_REMAINING_LO, ECTraceValue("vUPSBatteryCapacity,0x0a = 0x%x\n"),
                                      ECTraceValue("vUPSBatteryCapacity,0x0b = 0x%x\n")};
constexpr TracedWord kUpsFull = {ec::UPS_FULL_LO, ECTraceValue("vUPSBatteryCapacity,0x0c = 0x%x\n"),
                                 ECTraceValue("vUPSBatteryCapacity,0x0d = 0x%x\n")};
constexpr TracedWord kUpsCapacity = {ec::UPS_CAPACITY_LO, ECTraceValue("vUPSBatteryCapacity,0x06 = 0x%x\n"),
                                     ECTraceValue("vUPSBatteryCapacity,0x07 = 0x%x\n")};

// Low byte 0x2C and high byte 0x01 give 44 + 256 * 1 = 300. The word is returned whether or not
// both reads got the EC, so the caller has to check Done before using it.
unsigned ReadWordTraced(const TracedWord &word) {
    unsigned low = CWinIOUtility::ReadECByte(word.lowReg);
    hwaccess::TraceECByte(word.low, low, word.lowReg);
    unsigned high = CWinIOUtility::ReadECByte(word.lowReg + 1);
    hwaccess::TraceECByte(word.high, high, word.lowReg + 1);
    return low + 256u * high;
}

}  // namespace

// Two sources, chosen by model: models 4, 7 and 8 compute the percentage from a remaining and a
// full figure, while the others, including 0 for an unknown model, read it ready-made from one
// word.
int CQuorlan::vUPSBatteryCapacity(int *percent) {
    if (!BeginGet(*this, percent))
        return 0;
    int model = CQuorlanOps::Model(*this);
    quorlan::Trace("ModelType = %d\n", model);
    if (model == 4 || model == 7 || model == 8) {
        int remaining = static_cast<int>(ReadWordTraced(kUpsRemaining));
        quorlan::Trace("wtemp1 = %d\n", remaining);
        // Checked before the figure is judged, so that a missed mutex is reported as such and not
        // as ERR_BATTERY_READ.
        if (!CQuorlanOps::Done(*this))
            return 0;
        // A word cannot be negative, so this catches exactly 0: on these models a remaining figure
        // of 0 is an error, never a charge of 0 percent.
        if (remaining <= 0) {
            quorlan::Trace(" wTemp1<0, read EC PERCENTAGE error");
            return CQuorlanOps::Fail(*this, ERR_BATTERY_READ);
        }
        int full = static_cast<int>(ReadWordTraced(kUpsFull));
        if (!CQuorlanOps::Done(*this))
            return 0;
        // Also keeps the division below from having a zero divisor.
        if (full <= 0) {
            quorlan::Trace(" wtemp2<0,read EC PERCENTAGE error");
            return CQuorlanOps::Fail(*this, ERR_BATTERY_READ);
        }
        quorlan::Trace("wtemp2 = %d\n", full);
        // Remaining 300 of full 500 scales to 375, and 375 / 500 gives 75 percent. Remaining 450
        // scales to 562 after truncation, is capped at 500 and gives 100, so the result cannot
        // exceed 100.
        int scaled = static_cast<int>(static_cast<double>(remaining) * 1.25);
        quorlan::Trace("wtemp3 = %d\n", scaled);
        // Single precision, as the firmware's figures are meant to be read.
        float ratio = static_cast<float>(std::min(scaled, full)) / static_cast<float>(full);
        float pct = ratio * 100.0f;
        *percent = static_cast<int>(pct);
        return 1;
    }
    unsigned value = ReadWordTraced(kUpsCapacity);
    if (!CQuorlanOps::Done(*this))
        return 0;
    *percent = static_cast<int>(value);
    // Here 0 is a valid charge, unlike in the branch above; just a word over 100 is refused.
    if (value > 100) {
        quorlan::Trace(" read EC PERCENTAGE error");
        return CQuorlanOps::Fail(*this, ERR_BATTERY_READ);
    }
    return 1;
}

// Joins two separately named registers, low byte first: 0x38 and 0x31 give 56 + 256 * 49 = 12600.
// The figure is passed on without a range check, so a reading of 0 also returns 1.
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
