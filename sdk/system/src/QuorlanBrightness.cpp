// CQuorlan: display brightness and automatic dimming in the active power scheme.
// The routines trace to the debugger output and write failing error numbers to
// standard output; the vBC_ operations report a missing brightness control, and the
// brightness and automatic-dimming getters and setters also a power scheme that could
// not be had, read or written.
#include "QuorlanOps.h"

#include <powrprof.h>


namespace {

// Display subgroup and its two settings.
constexpr GUID kDisplaySubgroup = {0x7516B95F, 0xF776, 0x4464, {0x8C, 0x53, 0x06, 0x16, 0x7F, 0x40, 0xCC, 0x99}};
constexpr GUID kAdaptiveBrightness = {0xFBD9AA66, 0x9553, 0x4097, {0xBA, 0x44, 0xED, 0x6E, 0x9D, 0x65, 0xEA, 0xB8}};
constexpr GUID kDisplayBrightness = {0xADED5E82, 0xB909, 0x4619, {0x99, 0x49, 0xF5, 0xD7, 0x1D, 0xAC, 0x0B, 0xCB}};

using hwaccess::DebugTrace;

void PrintNumber(unsigned long number) { quorlan::Trace("%lu\n", number); }

enum class Line { Ac, Dc };

// The active power scheme, open for the display-setting reads and writes of one
// routine: taken on construction; on destruction a scheme that was written to is
// made active again (so that the change takes effect) and the scheme is freed.
class ActiveScheme {
public:
    ActiveScheme() : error_(PowerGetActiveScheme(nullptr, &scheme_)) {}
    ~ActiveScheme() {
        if (!scheme_)
            return;
        if (written_)
            PowerSetActiveScheme(nullptr, scheme_);
        LocalFree(scheme_);
    }
    ActiveScheme(const ActiveScheme &) = delete;
    ActiveScheme &operator=(const ActiveScheme &) = delete;

    bool open() const { return error_ == ERROR_SUCCESS && scheme_; }
    // PowerGetActiveScheme's result.
    DWORD error() const { return error_; }

    DWORD read(Line line, const GUID &setting, DWORD *value) const {
        return line == Line::Ac ? PowerReadACValueIndex(nullptr, scheme_, &kDisplaySubgroup, &setting, value)
                                : PowerReadDCValueIndex(nullptr, scheme_, &kDisplaySubgroup, &setting, value);
    }
    DWORD write(Line line, const GUID &setting, DWORD value) {
        written_ = true;
        return line == Line::Ac ? PowerWriteACValueIndex(nullptr, scheme_, &kDisplaySubgroup, &setting, value)
                                : PowerWriteDCValueIndex(nullptr, scheme_, &kDisplaySubgroup, &setting, value);
    }

private:
    GUID *scheme_ = nullptr;
    DWORD error_;
    bool written_ = false;
};

// The power line whose values are in use (an unknown status counts as AC).
Line LineInUse() {
    SYSTEM_POWER_STATUS status = {};
    GetSystemPowerStatus(&status);
    return status.ACLineStatus != 0 ? Line::Ac : Line::Dc;
}

// False when there is no active scheme or it refused the read (on then false). A value
// other than 0 and 1 was read: it counts as off.
bool GetAutoBrightnessState(bool &on) {
    DebugTrace("TRACK: enter GetAutoBrightnessState()");
    on = false;
    ActiveScheme scheme;
    if (!scheme.open()) {
        PrintNumber(scheme.error());
        DebugTrace("TRACK: PowerGetActiveScheme error\n");
        return false;
    }
    DWORD value = 0xFFFFFFFF;
    DWORD err = scheme.read(Line::Ac, kAdaptiveBrightness, &value);
    if (err != ERROR_SUCCESS) {
        PrintNumber(err);
        DebugTrace("TRACK: PowerReadACValueIndex error\n");
        return false;
    }
    if (value == 0) {
        DebugTrace("TRACK: auto brightness is disabled\n");
        return true;
    }
    if (value == 1) {
        DebugTrace("TRACK: auto brightness is enabled\n");
        on = true;
        return true;
    }
    PrintNumber(value);
    DebugTrace("TRACK: GetAutoBrightnessState() return unknown value\n");
    return true;
}

// False when there is no active scheme or it refused both the AC and the DC write.
bool SetAutoBrightnessState(int on) {
    DebugTrace("TRACK: enter SetAutoBrightnessState()");
    ActiveScheme scheme;
    if (!scheme.open()) {
        PrintNumber(scheme.error());
        DebugTrace("TRACK: PowerGetActiveScheme error\n");
        return false;
    }
    DWORD value = on ? 1 : 0;
    bool anyWritten = false;
    DWORD err = scheme.write(Line::Ac, kAdaptiveBrightness, value);
    if (err != ERROR_SUCCESS) {
        PrintNumber(err);
        DebugTrace("TRACK: PowerWriteACValueIndex error\n");
    } else {
        DebugTrace("TRACK: succeed setting this state");
        anyWritten = true;
    }
    err = scheme.write(Line::Dc, kAdaptiveBrightness, value);
    if (err != ERROR_SUCCESS) {
        PrintNumber(err);
    } else {
        DebugTrace("TRACK: succeed setting this state");
        anyWritten = true;
    }
    return anyWritten;
}

// False when the brightness could not be read (value then 0).
bool GetCurrentBrightness(int &brightness) {
    DebugTrace("TRACK: enter GetCurrentBrightness()");
    brightness = 0;
    ActiveScheme scheme;
    if (!scheme.open()) {
        PrintNumber(scheme.error());
        DebugTrace("TRACK: PowerGetActiveScheme error\n");
        return false;
    }
    // The value of the power line that SetCurrentBrightness writes: on battery the
    // AC value is not the brightness shown.
    Line line = LineInUse();
    DWORD value = 0;
    DWORD err = scheme.read(line, kDisplayBrightness, &value);
    if (err != ERROR_SUCCESS) {
        PrintNumber(err);
        DebugTrace(line == Line::Ac ? "TRACK: PowerReadACValueIndex error\n" : "TRACK: PowerReadDCValueIndex error\n");
        return false;
    }
    DebugTrace("TRACK: succeed getting this value");
    brightness = static_cast<int>(value);
    return true;
}

// False when there is no active scheme or the scheme refused the value.
bool SetCurrentBrightness(int value) {
    DebugTrace("TRACK: enter SetCurrentBrightness()");
    ActiveScheme scheme;
    if (!scheme.open()) {
        DebugTrace("PowerGetActiveScheme error=%d", static_cast<int>(scheme.error()));
        return false;
    }
    DWORD result = scheme.write(LineInUse(), kDisplayBrightness, static_cast<DWORD>(value));
    DebugTrace("Result: %d", static_cast<int>(result));
    return result == ERROR_SUCCESS;
}

}  // namespace

int CQuorlan::vBC_AutoDimmingStatusGet(int *on) {
    if (!on)
        return CQuorlanOps::Fail(*this, ERR_INVALID_ARGUMENT);
    *on = 0;
    if (!CQuorlanOps::BrightnessReady(*this))
        return CQuorlanOps::Fail(*this, ERR_BRIGHTNESS_UNAVAILABLE);
    bool enabled = false;
    if (!GetAutoBrightnessState(enabled))
        return CQuorlanOps::Fail(*this, ERR_BRIGHTNESS_UNAVAILABLE);
    *on = enabled ? 1 : 0;
    return 1;
}

int CQuorlan::vBC_AutoDimmingSwitch(int on) {
    if (!CQuorlanOps::BrightnessReady(*this))
        return CQuorlanOps::Fail(*this, ERR_BRIGHTNESS_UNAVAILABLE);
    if (!SetAutoBrightnessState(on))
        return CQuorlanOps::Fail(*this, ERR_BRIGHTNESS_UNAVAILABLE);
    return 1;
}

int CQuorlan::vBC_BrightnessValueGet(int *value) {
    if (!value)
        return CQuorlanOps::Fail(*this, ERR_INVALID_ARGUMENT);
    *value = 0;
    if (!CQuorlanOps::BrightnessReady(*this))
        return CQuorlanOps::Fail(*this, ERR_BRIGHTNESS_UNAVAILABLE);
    if (!GetCurrentBrightness(*value))
        return CQuorlanOps::Fail(*this, ERR_BRIGHTNESS_UNAVAILABLE);
    return 1;
}

int CQuorlan::vBC_BrightnessValueSet(int value) {
    if (!CQuorlanOps::BrightnessReady(*this))
        return CQuorlanOps::Fail(*this, ERR_BRIGHTNESS_UNAVAILABLE);
    if (!SetCurrentBrightness(value))
        return CQuorlanOps::Fail(*this, ERR_BRIGHTNESS_UNAVAILABLE);
    return 1;
}

int CQuorlan::vBC_DimmingTable(int, int) {
    if (!CQuorlanOps::BrightnessReady(*this))
        return CQuorlanOps::Fail(*this, ERR_BRIGHTNESS_UNAVAILABLE);
    return 1;
}
