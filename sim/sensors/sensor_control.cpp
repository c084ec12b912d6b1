// Settings of the simulated sensors in the registry, and the server's
// registration.
#include "sensor_sim.h"

#include <vmsim/module.h>
#include <vmsim/registry.h>

#include <cwchar>
#include <cstdio>

namespace sensorsim {
namespace {

constexpr const wchar_t *kSensorManagerClsid = L"{77A1C827-FCD2-4689-8915-9D613CC5FA3E}";
constexpr const wchar_t *kPortableDeviceValuesClsid = L"{0C15D503-D017-47CE-9016-7B3F978721CC}";
// Both install and uninstall walk this list, so a class added here is registered and removed
// alike. All of them are served by the same DLL.
const wchar_t *const kClasses[] = {kSensorManagerClsid, kPortableDeviceValuesClsid};

using vmsim::reg::Key;
using vmsim::reg::readDword;
using vmsim::reg::readString;
using vmsim::reg::setDword;
using vmsim::reg::setString;

// Any kind other than the accelerometer maps to Temperature, so a new Kind needs its own case
// here.
const wchar_t *subkey(Kind k) { return k == Kind::Accelerometer ? L"Accelerometer" : L"Temperature"; }

// Starts from the given defaults and overrides them with what is stored, so a missing key or value
// keeps its default.
SensorSettings readSensor(HKEY root, Kind kind, const SensorSettings &def) {
    SensorSettings s = def;
    Key key(vmsim::reg::openKeyFor(root, subkey(kind), KEY_READ));
    if (!key)
        return s;
    s.present = readDword(key, L"Present", s.present) != 0;
    s.otherType = readDword(key, L"OtherType", s.otherType) != 0;
    s.denied = readDword(key, L"Denied", s.denied) != 0;
    s.noReport = readDword(key, L"NoReport", s.noReport) != 0;
    std::wstring values = readString(key, L"Values", std::wstring());
    if (!values.empty()) {
        double v[3] = {s.values[0], s.values[1], s.values[2]};
        int n = swscanf(values.c_str(), L"%lf %lf %lf", &v[0], &v[1], &v[2]);
        // Only the numbers that parsed are taken over. From "1.5 2" swscanf returns 2 and the
        // third value keeps its default; text without a number gives 0 or EOF (-1), and the loop
        // does not run.
        for (int i = 0; i < n && i < 3; ++i)
            s.values[i] = v[i];
    }
    s.unreadable = readString(key, L"Unreadable", s.unreadable);
    return s;
}

bool writeSensor(HKEY root, Kind kind, const SensorSettings &s) {
    Key key(root, subkey(kind), true);
    if (!key)
        return false;
    wchar_t values[128];
    // 17 significant digits let a double survive the trip through text unchanged. Each number
    // takes at most 24 characters, so three with two spaces need 74 of the 128.
    swprintf(values, 128, L"%.17g %.17g %.17g", s.values[0], s.values[1], s.values[2]);
    // The chain stops at the first failure; values written before it stay in the registry.
    bool ok = setDword(key, L"Present", s.present) && setDword(key, L"OtherType", s.otherType) &&
              setDword(key, L"Denied", s.denied) && setDword(key, L"NoReport", s.noReport) &&
              setString(key, L"Values", values) && setString(key, L"Unreadable", s.unreadable);
    return ok;
}

}  // namespace

// Also the fallback for read(), so an unconfigured machine shows 25 as its first temperature
// value.
Settings defaults() {
    Settings s;
    s.temperature.values[0] = 25.0;
    s.temperature.values[1] = 0.0;
    s.temperature.values[2] = 0.0;
    return s;
}

Settings read() {
    Settings s = defaults();
    Key root(vmsim::reg::openKeyFor(HKEY_LOCAL_MACHINE, kSettingsKey, KEY_READ));
    if (!root)
        return s;
    s.policyDisabled = readDword(root, L"PolicyDisabled", 0) != 0;
    s.accelerometer = readSensor(root, Kind::Accelerometer, s.accelerometer);
    s.temperature = readSensor(root, Kind::Temperature, s.temperature);
    return s;
}

// Creates the keys as needed. A false result can leave part of the settings stored, as nothing is
// rolled back.
bool write(const Settings &s) {
    Key root(HKEY_LOCAL_MACHINE, kSettingsKey, true);
    if (!root)
        return false;
    return setDword(root, L"PolicyDisabled", s.policyDisabled) &&
           writeSensor(root, Kind::Accelerometer, s.accelerometer) &&
           writeSensor(root, Kind::Temperature, s.temperature);
}

DWORD install(const std::wstring &dllPath) {
    std::wstring path;
    DWORD rc = vmsim::givenOrBesideProgram(dllPath, L"vmsensors.dll", &path);
    if (rc != ERROR_SUCCESS)
        return rc;
    // Checked before any key is created, so the classes are not registered with a path that does
    // not exist.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return ERROR_FILE_NOT_FOUND;
    for (const wchar_t *clsid : kClasses) {
        std::wstring keyName = std::wstring(L"SOFTWARE\\Classes\\CLSID\\") + clsid + L"\\InprocServer32";
        HKEY created = nullptr;
        LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created,
                                  nullptr);
        if (rc != ERROR_SUCCESS)
            return static_cast<DWORD>(rc);
        Key key(created);
        if (vmsim::reg::writeInprocServer(key, path) != ERROR_SUCCESS)
            return ERROR_WRITE_FAULT;
    }
    return ERROR_SUCCESS;
}

// Deletes each class's whole CLSID key, not just InprocServer32. A key that is already gone counts
// as removed, so a second run succeeds.
DWORD uninstall() {
    for (const wchar_t *clsid : kClasses) {
        std::wstring keyName = std::wstring(L"SOFTWARE\\Classes\\CLSID\\") + clsid;
        LONG rc = RegDeleteTreeW(HKEY_LOCAL_MACHINE, keyName.c_str());
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            return static_cast<DWORD>(rc);
    }
    return ERROR_SUCCESS;
}

bool stats(Stats *out) {
    // GetModuleHandleW finds the DLL only if this process has already loaded it and does not load
    // it itself. Before that the result is false and *out is left alone.
    HMODULE dll = GetModuleHandleW(L"vmsensors.dll");
    if (!dll)
        return false;
    // The step through void (*)() avoids the compiler warning about casting between unrelated
    // function types.
    auto fn = reinterpret_cast<StatsFn>(reinterpret_cast<void (*)()>(GetProcAddress(dll, "VmSensorsStats")));
    if (!fn)
        return false;
    fn(out);
    return true;
}

}  // namespace sensorsim
