// Power state of the simulated vehicle computer: the Windows power-scheme values
// (AC and DC value index of every setting, per scheme), the active scheme and the
// AC line status that GetSystemPowerStatus reports to the modules that use the
// power-scheme substitute (powrprof.dll of the simulated machine).
//
// Everything lives in the registry of the simulated machine, under
// HKLM\Software\Velmora\Simulator\Power, so every process of the machine sees
// the same values:
//   ActiveScheme     REG_SZ    GUID text of the active scheme (default: Balanced)
//   ACLineStatus     REG_DWORD 0 on battery, 1 on line, 255 unknown (default 1)
//   Applied          REG_DWORD number of PowerSetActiveScheme calls that took
//   Fault\<export>   REG_DWORD that export of powrprof.dll fails with this code
//   Schemes\{scheme}\{subgroup}\{setting}  ACSettingIndex, DCSettingIndex (REG_DWORD)
// A setting never written has its default (display brightness 100 on AC, 50 on
// DC; adaptive brightness off); other settings are unknown (ERROR_FILE_NOT_FOUND).
//
// Link the static library `vmsim_power` to use these in a test or tool.
#pragma once

#include <windows.h>

namespace vmsim::power {

// Balanced, the scheme that is active until another one is set.
constexpr GUID kBalancedScheme = {0x381B4222, 0xF694, 0x41F0, {0x96, 0x85, 0xFF, 0x5B, 0xB2, 0x60, 0xDF, 0x2E}};
// Display subgroup and the two display settings with defaults.
constexpr GUID kDisplaySubgroup = {0x7516B95F, 0xF776, 0x4464, {0x8C, 0x53, 0x06, 0x16, 0x7F, 0x40, 0xCC, 0x99}};
constexpr GUID kDisplayBrightness = {0xADED5E82, 0xB909, 0x4619, {0x99, 0x49, 0xF5, 0xD7, 0x1D, 0xAC, 0x0B, 0xCB}};
constexpr GUID kAdaptiveBrightness = {0xFBD9AA66, 0x9553, 0x4097, {0xBA, 0x44, 0xED, 0x6E, 0x9D, 0x65, 0xEA, 0xB8}};

enum class Line { Ac, Dc };

// Value index of a setting; ERROR_SUCCESS or a Windows error code.
DWORD readIndex(Line line, const GUID &scheme, const GUID &subgroup, const GUID &setting, DWORD *value);
DWORD writeIndex(Line line, const GUID &scheme, const GUID &subgroup, const GUID &setting, DWORD value);

// The active scheme.
GUID activeScheme();
DWORD setActiveScheme(const GUID &scheme);  // also counts one application
DWORD appliedCount();

// AC line status reported to the users of the substitute (0 battery, 1 on line, 255 unknown).
BYTE acLineStatus();
bool setACLineStatus(BYTE status);

// Makes the export `function` (e.g. L"PowerGetActiveScheme") fail with `error`
// (0 removes the fault); clearFaults removes all.
bool setFault(const wchar_t *function, DWORD error);
DWORD fault(const wchar_t *function);
void clearFaults();

// Forgets every stored value, the active scheme, the line status and the faults.
void reset();

}  // namespace vmsim::power
