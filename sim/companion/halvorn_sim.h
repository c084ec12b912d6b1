// The simulated companion temperature service "Halvorn": how tests and the
// control tool install, start, stop and steer it.
//
// The service (halvorn.exe) runs under Wine's service control manager. It owns
// the shared frames that the sensor library's client opens, and answers the
// user-defined control 130 by writing the section frame after a delay, with a
// status and a temperature taken from its settings at that moment. Its
// settings and counters live in the registry of the simulated machine.
#pragma once

#include <windows.h>

#include <string>

namespace halvornsim {

// HKEY_LOCAL_MACHINE\<kSettingsKey>
constexpr const wchar_t *kSettingsKey = L"SOFTWARE\\VelmoraSim\\Halvorn";
constexpr const wchar_t *kServiceName = L"Halvorn";

// Values under the settings key (all REG_DWORD unless told).
constexpr const wchar_t *kValTemperature = L"Temperature";  // int, degrees Celsius, default 45
constexpr const wchar_t *kValStatus = L"Status";            // status written with the answer, default 1
constexpr const wchar_t *kValDelayMs = L"DelayMs";          // answer this long after the command, default 0
constexpr const wchar_t *kValSilent = L"Silent";            // 1: never answer
constexpr const wchar_t *kValObjects = L"Objects";          // 0: the service creates no shared objects (read at start)
constexpr const wchar_t *kValCommands = L"Commands";        // counter: commands received
constexpr const wchar_t *kValLastSection = L"LastSection";  // REG_SZ: section name of the last command frame

struct Settings {
    int temperature = 45;
    DWORD status = 1;
    DWORD delayMs = 0;
    bool silent = false;
    bool objects = true;
};

// Reads the settings (defaults for missing values).
Settings readSettings();
// Writes every field of `s`.
bool writeSettings(const Settings &s);
// Commands received since the counter was last reset, and the last section name.
DWORD commandCount();
std::wstring lastSection();
void resetCounters();

// Service control. `exePath` is the Windows path of halvorn.exe; empty means
// halvorn.exe beside the calling program. Each returns a Win32 error code
// (0 on success).
DWORD install(const std::wstring &exePath = std::wstring());
DWORD start(DWORD waitMs = 10000);  // waits until the service reports running
DWORD stop(DWORD waitMs = 10000);   // waits until it reports stopped
DWORD remove();                     // stops it first when it runs

}  // namespace halvornsim
