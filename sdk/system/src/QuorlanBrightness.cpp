// CQuorlan: display brightness and automatic dimming in the active power scheme.
// The routines trace to the debugger output and write failing error numbers to
// standard output; the vBC_ operations report only a missing brightness control.
#include "QuorlanOps.h"

#include <powrprof.h>

#include <cstdarg>
#include <cwchar>

namespace {

// Display subgroup and its two settings.
constexpr GUID kDisplaySubgroup = {0x7516B95F, 0xF776, 0x4464, {0x8C, 0x53, 0x06, 0x16, 0x7F, 0x40, 0xCC, 0x99}};
constexpr GUID kAdaptiveBrightness = {0xFBD9AA66, 0x9553, 0x4097, {0xBA, 0x44, 0xED, 0x6E, 0x9D, 0x65, 0xEA, 0xB8}};
constexpr GUID kDisplayBrightness = {0xADED5E82, 0xB909, 0x4619, {0x99, 0x49, 0xF5, 0xD7, 0x1D, 0xAC, 0x0B, 0xCB}};

// Debugger-output trace, printf-style over wide text.
void DebugTrace(const wchar_t *format, ...) {
    wchar_t line[512];
    va_list args;
    va_start(args, format);
    std::vswprintf(line, sizeof line / sizeof line[0], format, args);
    va_end(args);
    OutputDebugStringW(line);
}

void PrintNumber(unsigned long number) { quorlan::Trace("%lu\n", number); }

// The power line whose brightness value is in use (an unknown status counts as AC).
bool OnAcLine() {
    SYSTEM_POWER_STATUS status = {};
    GetSystemPowerStatus(&status);
    return status.ACLineStatus != 0;
}

bool GetAutoBrightnessState() {
    DebugTrace(L"TRACK: enter GetAutoBrightnessState()");
    GUID *scheme = nullptr;
    DWORD err = PowerGetActiveScheme(nullptr, &scheme);
    if (err != ERROR_SUCCESS) {
        PrintNumber(err);
        DebugTrace(L"TRACK: PowerGetActiveScheme error\n");
        return false;
    }
    bool result = false;
    DWORD value = 0xFFFFFFFF;
    err = PowerReadACValueIndex(nullptr, scheme, &kDisplaySubgroup, &kAdaptiveBrightness, &value);
    if (err != ERROR_SUCCESS) {
        PrintNumber(err);
        DebugTrace(L"TRACK: PowerReadACValueIndex error\n");
    } else if (value == 0) {
        DebugTrace(L"TRACK: auto brightness is disabled\n");
    } else if (value == 1) {
        DebugTrace(L"TRACK: auto brightness is enabled\n");
        result = true;
    } else {
        PrintNumber(value);
        DebugTrace(L"TRACK: GetAutoBrightnessState() return unknown value\n");
    }
    LocalFree(scheme);
    return result;
}

bool SetAutoBrightnessState(int on) {
    DebugTrace(L"TRACK: enter SetAutoBrightnessState()");
    GUID *scheme = nullptr;
    DWORD err = PowerGetActiveScheme(nullptr, &scheme);
    if (err != ERROR_SUCCESS) {
        PrintNumber(err);
        DebugTrace(L"TRACK: PowerGetActiveScheme error\n");
        return false;
    }
    DWORD value = on ? 1 : 0;
    bool anyWritten = false;
    err = PowerWriteACValueIndex(nullptr, scheme, &kDisplaySubgroup, &kAdaptiveBrightness, value);
    if (err != ERROR_SUCCESS) {
        PrintNumber(err);
        DebugTrace(L"TRACK: PowerWriteACValueIndex error\n");
    } else {
        DebugTrace(L"TRACK: succeed setting this state");
        anyWritten = true;
    }
    err = PowerWriteDCValueIndex(nullptr, scheme, &kDisplaySubgroup, &kAdaptiveBrightness, value);
    if (err != ERROR_SUCCESS) {
        PrintNumber(err);
    } else {
        DebugTrace(L"TRACK: succeed setting this state");
        anyWritten = true;
    }
    PowerSetActiveScheme(nullptr, scheme);
    LocalFree(scheme);
    return anyWritten;
}

int GetCurrentBrightness() {
    DebugTrace(L"TRACK: enter GetCurrentBrightness()");
    GUID *scheme = nullptr;
    DWORD err = PowerGetActiveScheme(nullptr, &scheme);
    if (err != ERROR_SUCCESS) {
        PrintNumber(err);
        DebugTrace(L"TRACK: PowerGetActiveScheme error\n");
        return 0;
    }
    int result = 0;
    DWORD value = 0;
    // The value of the power line that SetCurrentBrightness writes: on battery the
    // AC value is not the brightness shown.
    bool onAc = OnAcLine();
    err = onAc ? PowerReadACValueIndex(nullptr, scheme, &kDisplaySubgroup, &kDisplayBrightness, &value)
               : PowerReadDCValueIndex(nullptr, scheme, &kDisplaySubgroup, &kDisplayBrightness, &value);
    if (err != ERROR_SUCCESS) {
        PrintNumber(err);
        DebugTrace(onAc ? L"TRACK: PowerReadACValueIndex error\n" : L"TRACK: PowerReadDCValueIndex error\n");
    } else {
        DebugTrace(L"TRACK: succeed getting this value");
        result = static_cast<int>(value);
    }
    LocalFree(scheme);
    return result;
}

void SetCurrentBrightness(int value) {
    DebugTrace(L"TRACK: enter SetCurrentBrightness()");
    GUID *scheme = nullptr;
    DWORD err = PowerGetActiveScheme(nullptr, &scheme);
    if (err != ERROR_SUCCESS || !scheme) {
        DebugTrace(L"PowerGetActiveScheme error=%d", static_cast<int>(err));
        if (scheme)
            LocalFree(scheme);
        return;
    }
    DWORD index = static_cast<DWORD>(value);
    DWORD result = OnAcLine()
                       ? PowerWriteACValueIndex(nullptr, scheme, &kDisplaySubgroup, &kDisplayBrightness, index)
                       : PowerWriteDCValueIndex(nullptr, scheme, &kDisplaySubgroup, &kDisplayBrightness, index);
    DebugTrace(L"Result: %d", static_cast<int>(result));
    PowerSetActiveScheme(nullptr, scheme);
    LocalFree(scheme);
}

}  // namespace

int CQuorlan::vBC_AutoDimmingStatusGet(int *on) {
    if (!on)
        return CQuorlanOps::Fail(*this, ERR_INVALID_ARGUMENT);
    *on = 0;
    if (!CQuorlanOps::BrightnessReady(*this))
        return CQuorlanOps::Fail(*this, ERR_BRIGHTNESS_UNAVAILABLE);
    *on = GetAutoBrightnessState() ? 1 : 0;
    return 1;
}

int CQuorlan::vBC_AutoDimmingSwitch(int on) {
    if (!CQuorlanOps::BrightnessReady(*this))
        return CQuorlanOps::Fail(*this, ERR_BRIGHTNESS_UNAVAILABLE);
    SetAutoBrightnessState(on);
    return 1;
}

int CQuorlan::vBC_BrightnessValueGet(int *value) {
    if (!value)
        return CQuorlanOps::Fail(*this, ERR_INVALID_ARGUMENT);
    *value = 0;
    if (!CQuorlanOps::BrightnessReady(*this))
        return CQuorlanOps::Fail(*this, ERR_BRIGHTNESS_UNAVAILABLE);
    *value = GetCurrentBrightness();
    return 1;
}

int CQuorlan::vBC_BrightnessValueSet(int value) {
    if (!CQuorlanOps::BrightnessReady(*this))
        return CQuorlanOps::Fail(*this, ERR_BRIGHTNESS_UNAVAILABLE);
    SetCurrentBrightness(value);
    return 1;
}

int CQuorlan::vBC_DimmingTable(int, int) {
    if (!CQuorlanOps::BrightnessReady(*this))
        return CQuorlanOps::Fail(*this, ERR_BRIGHTNESS_UNAVAILABLE);
    return 1;
}
