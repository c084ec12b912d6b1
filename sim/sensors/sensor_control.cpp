// Settings of the simulated sensors in the registry, and the server's
// registration.
#include "sensor_sim.h"

#include <vmsim/registry.h>

#include <cwchar>
#include <cstdio>

namespace sensorsim {
namespace {

constexpr const wchar_t *kSensorManagerClsid = L"{77A1C827-FCD2-4689-8915-9D613CC5FA3E}";
constexpr const wchar_t *kPortableDeviceValuesClsid = L"{0C15D503-D017-47CE-9016-7B3F978721CC}";
const wchar_t *const kClasses[] = {kSensorManagerClsid, kPortableDeviceValuesClsid};

using vmsim::reg::readDword;
using vmsim::reg::readString;

bool writeDword(HKEY key, const wchar_t *name, DWORD v) { return vmsim::reg::writeDword(key, name, v) == ERROR_SUCCESS; }

bool writeString(HKEY key, const wchar_t *name, const std::wstring &v) {
    return vmsim::reg::writeString(key, name, v) == ERROR_SUCCESS;
}

const wchar_t *subkey(Kind k) { return k == Kind::Accelerometer ? L"Accelerometer" : L"Temperature"; }

SensorSettings readSensor(HKEY root, Kind kind, const SensorSettings &def) {
    SensorSettings s = def;
    HKEY key;
    if (RegOpenKeyExW(root, subkey(kind), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return s;
    s.present = readDword(key, L"Present", s.present) != 0;
    s.otherType = readDword(key, L"OtherType", s.otherType) != 0;
    s.denied = readDword(key, L"Denied", s.denied) != 0;
    s.noReport = readDword(key, L"NoReport", s.noReport) != 0;
    std::wstring values = readString(key, L"Values", std::wstring());
    if (!values.empty()) {
        double v[3] = {s.values[0], s.values[1], s.values[2]};
        int n = swscanf(values.c_str(), L"%lf %lf %lf", &v[0], &v[1], &v[2]);
        for (int i = 0; i < n && i < 3; ++i)
            s.values[i] = v[i];
    }
    s.unreadable = readString(key, L"Unreadable", s.unreadable);
    RegCloseKey(key);
    return s;
}

bool writeSensor(HKEY root, Kind kind, const SensorSettings &s) {
    HKEY key;
    if (RegCreateKeyExW(root, subkey(kind), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    wchar_t values[128];
    swprintf(values, 128, L"%.17g %.17g %.17g", s.values[0], s.values[1], s.values[2]);
    bool ok = writeDword(key, L"Present", s.present) && writeDword(key, L"OtherType", s.otherType) &&
              writeDword(key, L"Denied", s.denied) && writeDword(key, L"NoReport", s.noReport) &&
              writeString(key, L"Values", values) && writeString(key, L"Unreadable", s.unreadable);
    RegCloseKey(key);
    return ok;
}

}  // namespace

Settings defaults() {
    Settings s;
    s.temperature.values[0] = 25.0;
    s.temperature.values[1] = 0.0;
    s.temperature.values[2] = 0.0;
    return s;
}

Settings read() {
    Settings s = defaults();
    HKEY root;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &root) != ERROR_SUCCESS)
        return s;
    s.policyDisabled = readDword(root, L"PolicyDisabled", 0) != 0;
    s.accelerometer = readSensor(root, Kind::Accelerometer, s.accelerometer);
    s.temperature = readSensor(root, Kind::Temperature, s.temperature);
    RegCloseKey(root);
    return s;
}

bool write(const Settings &s) {
    HKEY root;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr) !=
        ERROR_SUCCESS)
        return false;
    bool ok = writeDword(root, L"PolicyDisabled", s.policyDisabled) &&
              writeSensor(root, Kind::Accelerometer, s.accelerometer) &&
              writeSensor(root, Kind::Temperature, s.temperature);
    RegCloseKey(root);
    return ok;
}

DWORD install(const std::wstring &dllPath) {
    std::wstring path = dllPath;
    if (path.empty()) {
        wchar_t self[MAX_PATH] = {};
        DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
        if (n == 0 || n >= MAX_PATH)
            return ERROR_BAD_PATHNAME;
        wchar_t *slash = wcsrchr(self, L'\\');
        if (slash)
            slash[1] = 0;
        path = std::wstring(self) + L"vmsensors.dll";
    }
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return ERROR_FILE_NOT_FOUND;
    for (const wchar_t *clsid : kClasses) {
        std::wstring keyName = std::wstring(L"SOFTWARE\\Classes\\CLSID\\") + clsid + L"\\InprocServer32";
        HKEY key;
        LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr);
        if (rc != ERROR_SUCCESS)
            return static_cast<DWORD>(rc);
        bool ok = writeString(key, nullptr, path) && writeString(key, L"ThreadingModel", L"Both");
        RegCloseKey(key);
        if (!ok)
            return ERROR_WRITE_FAULT;
    }
    return ERROR_SUCCESS;
}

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
    HMODULE dll = GetModuleHandleW(L"vmsensors.dll");
    if (!dll)
        return false;
    auto fn = reinterpret_cast<StatsFn>(reinterpret_cast<void (*)()>(GetProcAddress(dll, "VmSensorsStats")));
    if (!fn)
        return false;
    fn(out);
    return true;
}

}  // namespace sensorsim
