// CQuorlan: wake on RTC and SMS, the RTC alarm time and the emergency button.
#include "QuorlanOps.h"

namespace ec = hwaccess::ec;
namespace port = hwaccess::port;
namespace rtc = hwaccess::rtc;

namespace {

// 45 becomes 4 * 16 + 5 = 0x45. Two digits fit, so v has to stay at or below 99; the timer
// setter's range check ensures that.
unsigned char ToBcd(unsigned v) { return static_cast<unsigned char>((v / 10) * 16 + v % 10); }
// 0x45 becomes 5 + 4 * 10 = 45. The nibbles are not checked for being decimal digits: 0xFF gives
// 15 + 150 = 165, which the caller has to filter.
unsigned FromBcd(unsigned b) { return (b % 16) + ((b / 16) % 16) * 10; }

// One alarm register, written and read as locked single-port operations.
void WriteRtc(unsigned reg, unsigned value) {
    // The index goes first, because the data port reaches whichever register was selected last.
    CWinIOUtility::WritePortLocked(port::RTC_INDEX, reg);
    CWinIOUtility::WritePortLocked(port::RTC_DATA, value);
}
unsigned ReadRtc(unsigned reg) {
    CWinIOUtility::WritePortLocked(port::RTC_INDEX, reg);
    return CWinIOUtility::ReadPortLocked(port::RTC_DATA);
}

}  // namespace

// Wake on RTC is kept in two places, a CMOS byte and a bit of EC 0x98. The CMOS byte is written
// first and is not restored when the EC switch fails. The guard is called explicitly since that
// write comes before the EC helper, which receives the ready flag itself.
int CQuorlan::vWU_WakeOnRTCSwitch(int on) {
    if (!CQuorlanOps::Guard(*this))
        return 0;
    CWinIOUtility::WriteCMOSByte(hwaccess::cmos::WAKE_ON_RTC,
                                 on ? hwaccess::cmos::WAKE_ON_RTC_ON : hwaccess::cmos::WAKE_ON_RTC_OFF);
    return hwaccess::ECSwitchVerified(CQuorlanOps::Ready(*this), CQuorlanOps::LastError(*this), ec::WAKE_FLAGS,
                                      hwaccess::ECBits(ec::WAKE_ON_RTC, on != 0), {},
                                      hwaccess::ECBitsReadBack(ec::WAKE_ON_RTC, on));
}

// Answers from the EC bit alone; the CMOS byte that the switch also writes is not consulted.
int CQuorlan::vWU_WakeOnRTCStatus(int *on) {
    if (!on)
        return CQuorlanOps::Fail(*this, ERR_INVALID_ARGUMENT);
    *on = 0;
    if (!CQuorlanOps::Guard(*this))
        return 0;
    unsigned flags = CWinIOUtility::ReadECByte(ec::WAKE_FLAGS);
    if (!CQuorlanOps::Done(*this))
        return 0;
    *on = (flags & ec::WAKE_ON_RTC) ? 1 : 0;
    return 1;
}

// Stores the alarm time only; arming the wake is left to vWU_WakeOnRTCSwitch. The registers take
// BCD, so 7:30:05 is written as 0x07, 0x30 and 0x05.
int CQuorlan::vWU_WakeOnRTCTimer(unsigned char hour, unsigned char minute, unsigned char second) {
    if (!CQuorlanOps::Guard(*this))
        return 0;
    // Only a time of day the RTC can match is written; anything else is refused
    // before a register is touched.
    if (hour > 23 || minute > 59 || second > 59)
        return CQuorlanOps::Fail(*this, ERR_INVALID_ARGUMENT);
    WriteRtc(rtc::ALARM_HOUR, ToBcd(hour));
    WriteRtc(rtc::ALARM_MINUTE, ToBcd(minute));
    WriteRtc(rtc::ALARM_SECOND, ToBcd(second));
    return CQuorlanOps::Done(*this);
}

// Each field is judged by itself: one that decodes out of range becomes 0 while the others are
// kept and the call still returns 1. A minute register of 0xFF decodes to 165 and is reported as
// 0, so a 0 may also stand for a register that holds no time.
int CQuorlan::vWU_WakeOnRTCTimerStatus(unsigned char *hour, unsigned char *minute, unsigned char *second) {
    if (!hour || !minute || !second)
        return CQuorlanOps::Fail(*this, ERR_INVALID_ARGUMENT);
    *hour = *minute = *second = 0;
    if (!CQuorlanOps::Guard(*this))
        return 0;
    unsigned h = FromBcd(ReadRtc(rtc::ALARM_HOUR));
    unsigned m = FromBcd(ReadRtc(rtc::ALARM_MINUTE));
    unsigned s = FromBcd(ReadRtc(rtc::ALARM_SECOND));
    if (!CQuorlanOps::Done(*this))
        return 0;
    *hour = static_cast<unsigned char>(h < 25 ? h : 0);
    *minute = static_cast<unsigned char>(m <= 60 ? m : 0);
    *second = static_cast<unsigned char>(s <= 60 ? s : 0);
    return 1;
}

// Unlike wake on RTC, this setting has no CMOS part; the EC bit is all that is switched and read
// back.
int CQuorlan::vWU_WakeOnSMSSwitch(int on) {
    return hwaccess::ECSwitchVerified(CQuorlanOps::Ready(*this), CQuorlanOps::LastError(*this), ec::WAKE_FLAGS,
                                      hwaccess::ECBits(ec::WAKE_ON_SMS, on != 0), {},
                                      hwaccess::ECBitsReadBack(ec::WAKE_ON_SMS, on));
}

int CQuorlan::vWU_WakeOnSMSStatus(int *on) {
    if (!on)
        return CQuorlanOps::Fail(*this, ERR_INVALID_ARGUMENT);
    *on = 0;
    if (!CQuorlanOps::Guard(*this))
        return 0;
    unsigned flags = CWinIOUtility::ReadECByte(ec::WAKE_FLAGS);
    if (!CQuorlanOps::Done(*this))
        return 0;
    *on = (flags & ec::WAKE_ON_SMS) ? 1 : 0;
    return 1;
}

// --- emergency button ------------------------------------------------------------

namespace {

// Several key codes may map to one button, so a new code needs just another row.
struct KeyRow {
    unsigned key;
    CQuorlan::EHardButton button;
};

// Searched from the top; the first equal key code wins.
constexpr KeyRow kEmergencyKeys[] = {
    {0x55, CQuorlan::HARD_BUTTON_1}, {0x70, CQuorlan::HARD_BUTTON_1}, {0x56, CQuorlan::HARD_BUTTON_2},
    {0x3F, CQuorlan::HARD_BUTTON_2}, {0x60, CQuorlan::HARD_BUTTON_3},
};

// The one model on which the status and reset calls touch the EC; the key lookup below works on
// any model.
constexpr int kEmergencyButtonModel = 5;

}  // namespace

// A pure table lookup that needs no port I/O and records no error: 0x70 gives HARD_BUTTON_1, and
// an unlisted code such as 0x41 gives HARD_BUTTON_NONE.
CQuorlan::EHardButton CQuorlan::EB_EmergencyButton(unsigned key) {
    for (const KeyRow &row : kEmergencyKeys)
        if (row.key == key)
            return row.button;
    return HARD_BUTTON_NONE;
}

int CQuorlan::EB_EmergencyButtonStatus(int *pressed) {
    if (!pressed)
        return CQuorlanOps::Fail(*this, ERR_INVALID_ARGUMENT);
    *pressed = 0;
    if (!CQuorlanOps::Guard(*this))
        return 0;
    // The model is checked before the read, so on other computers the emergency register is not
    // touched and the output stays 0.
    if (CQuorlanOps::Model(*this) != kEmergencyButtonModel)
        return CQuorlanOps::Fail(*this, ERR_MODEL_NOT_SUPPORTED);
    unsigned status = CWinIOUtility::ReadECByte(ec::EMERGENCY_STATUS);
    if (!CQuorlanOps::Done(*this))
        return 0;
    *pressed = (status & ec::EMERGENCY_PRESSED) ? 1 : 0;
    return 1;
}

int CQuorlan::EB_EmergencyButtonReset() {
    if (!CQuorlanOps::Guard(*this))
        return 0;
    if (CQuorlanOps::Model(*this) != kEmergencyButtonModel)
        return CQuorlanOps::Fail(*this, ERR_MODEL_NOT_SUPPORTED);
    // The clear request goes to a different register from the one the status is read from, and
    // through the unverified switch; call EB_EmergencyButtonStatus to see whether the press is
    // gone.
    return hwaccess::ECSwitch(CQuorlanOps::Ready(*this), CQuorlanOps::LastError(*this), ec::EMERGENCY_CLEAR,
                              hwaccess::ECBits(ec::EMERGENCY_CLEAR_BIT, true));
}
