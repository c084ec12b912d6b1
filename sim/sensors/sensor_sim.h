// The simulated computer's sensors: an accelerometer and an environmental
// (temperature) sensor behind the Windows Sensor API's COM interfaces.
//
// vmsensors.dll is an in-process COM server registered in the simulated
// prefix as CLSID_SensorManager (ThreadingModel Both). What its sensors report
// is read on every call from the registry of the simulated machine, so tests
// and the control tool (`vmsim sensor ...`) change it while programs run.
#pragma once

#include <windows.h>

#include <string>

namespace sensorsim {

// HKEY_LOCAL_MACHINE\<kSettingsKey>, with one subkey per sensor.
constexpr const wchar_t *kSettingsKey = L"SOFTWARE\\VelmoraSim\\Sensors";

enum class Kind { Accelerometer, Temperature };

// Values of a sensor's subkey ("Accelerometer" / "Temperature").
struct SensorSettings {
    bool present = true;     // "Present" (DWORD)
    bool otherType = false;  // "OtherType" (DWORD): present, but not of the expected type
                             // (the motion sensor is a 3-D gyrometer, not an accelerometer)
    bool denied = false;     // "Denied" (DWORD): state ACCESS_DENIED; asking the user is refused
    bool noReport = false;   // "NoReport" (DWORD): GetData fails
    // "Values" (REG_SZ, decimals separated by blanks): X Y Z in g, or the
    // temperature in degrees Celsius.
    double values[3] = {0.0, 0.0, 1.0};
    // "Unreadable" (REG_SZ): the data fields whose read fails, by letter:
    // x, y, z for the accelerometer, t for the temperature.
    std::wstring unreadable;
};

struct Settings {
    bool policyDisabled = false;  // "PolicyDisabled" (DWORD): creating the manager fails with
                                  // HRESULT_FROM_WIN32(ERROR_ACCESS_DISABLED_BY_POLICY)
    SensorSettings accelerometer;
    SensorSettings temperature;
};

Settings defaults();
Settings read();
bool write(const Settings &s);

// Registers the server for CLSID_SensorManager and CLSID_PortableDeviceValues
// in this prefix. `dllPath`
// empty: vmsensors.dll beside the calling program. Returns a Win32 error code.
DWORD install(const std::wstring &dllPath = std::wstring());
DWORD uninstall();

// Counters kept by the server inside the process that loaded it, read through
// its export VmSensorsStats. objectsLive counts COM objects with references;
// overReleases counts Release calls on objects that had none left.
struct Stats {
    LONG managersCreated;
    LONG objectsCreated;
    LONG objectsLive;
    LONG overReleases;
    LONG getDataCalls;
    LONG modalPermissionRequests;
    LONG lastReportInterval;  // ms, the last current report interval a sensor took
};
typedef void(__cdecl *StatsFn)(Stats *);
// Reads the counters of the server loaded in this process; false if it is not loaded.
bool stats(Stats *out);

}  // namespace sensorsim
