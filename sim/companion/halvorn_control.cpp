// Control of the simulated companion service: its settings in the registry
// and its installation through the service control manager.
#include "halvorn_sim.h"

#include <vmsim/registry.h>

#include <cwchar>

namespace halvornsim {
namespace {

using vmsim::reg::readDword;

bool writeDword(HKEY key, const wchar_t *name, DWORD v) { return vmsim::reg::writeDword(key, name, v) == ERROR_SUCCESS; }

struct Scm {
    SC_HANDLE manager = nullptr;
    SC_HANDLE service = nullptr;
    ~Scm() {
        if (service)
            CloseServiceHandle(service);
        if (manager)
            CloseServiceHandle(manager);
    }
};

DWORD waitState(SC_HANDLE service, DWORD wanted, DWORD waitMs) {
    DWORD start = GetTickCount();
    for (;;) {
        SERVICE_STATUS st = {};
        if (!QueryServiceStatus(service, &st))
            return GetLastError();
        if (st.dwCurrentState == wanted)
            return ERROR_SUCCESS;
        if (GetTickCount() - start > waitMs)
            return ERROR_TIMEOUT;
        Sleep(20);
    }
}

}  // namespace

Settings readSettings() {
    Settings s;
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return s;
    s.temperature = static_cast<int>(readDword(key, kValTemperature, static_cast<DWORD>(s.temperature)));
    s.status = readDword(key, kValStatus, s.status);
    s.delayMs = readDword(key, kValDelayMs, s.delayMs);
    s.silent = readDword(key, kValSilent, 0) != 0;
    s.objects = readDword(key, kValObjects, 1) != 0;
    RegCloseKey(key);
    return s;
}

bool writeSettings(const Settings &s) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    bool ok = writeDword(key, kValTemperature, static_cast<DWORD>(s.temperature)) &&
              writeDword(key, kValStatus, s.status) && writeDword(key, kValDelayMs, s.delayMs) &&
              writeDword(key, kValSilent, s.silent ? 1 : 0) && writeDword(key, kValObjects, s.objects ? 1 : 0);
    RegCloseKey(key);
    return ok;
}

DWORD commandCount() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    DWORD v = readDword(key, kValCommands, 0);
    RegCloseKey(key);
    return v;
}

std::wstring lastSection() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::wstring();
    wchar_t buf[128] = {};
    DWORD size = sizeof(buf) - sizeof(wchar_t), type = 0;
    std::wstring out;
    if (RegQueryValueExW(key, kValLastSection, nullptr, &type, reinterpret_cast<BYTE *>(buf), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ)
        out = buf;
    RegCloseKey(key);
    return out;
}

void resetCounters() {
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    writeDword(key, kValCommands, 0);
    RegDeleteValueW(key, kValLastSection);
    RegCloseKey(key);
}

DWORD install(const std::wstring &exePath) {
    std::wstring path = exePath;
    if (path.empty()) {
        wchar_t self[MAX_PATH] = {};
        DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
        if (n == 0 || n >= MAX_PATH)
            return ERROR_BAD_PATHNAME;
        wchar_t *slash = wcsrchr(self, L'\\');
        if (slash)
            slash[1] = 0;
        path = std::wstring(self) + L"halvorn.exe";
    }
    std::wstring quoted = L"\"" + path + L"\"";
    Scm h;
    h.manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!h.manager)
        return GetLastError();
    h.service = CreateServiceW(h.manager, kServiceName, L"Halvorn companion service (simulated)", SERVICE_ALL_ACCESS,
                               SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, quoted.c_str(),
                               nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!h.service) {
        DWORD err = GetLastError();
        return err == ERROR_SERVICE_EXISTS ? ERROR_SUCCESS : err;
    }
    return ERROR_SUCCESS;
}

DWORD start(DWORD waitMs) {
    Scm h;
    h.manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!h.manager)
        return GetLastError();
    h.service = OpenServiceW(h.manager, kServiceName, SERVICE_START | SERVICE_QUERY_STATUS);
    if (!h.service)
        return GetLastError();
    if (!StartServiceW(h.service, 0, nullptr)) {
        DWORD err = GetLastError();
        if (err != ERROR_SERVICE_ALREADY_RUNNING)
            return err;
    }
    return waitState(h.service, SERVICE_RUNNING, waitMs);
}

DWORD stop(DWORD waitMs) {
    Scm h;
    h.manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!h.manager)
        return GetLastError();
    h.service = OpenServiceW(h.manager, kServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS);
    if (!h.service)
        return GetLastError();
    SERVICE_STATUS st = {};
    if (!ControlService(h.service, SERVICE_CONTROL_STOP, &st)) {
        DWORD err = GetLastError();
        if (err != ERROR_SERVICE_NOT_ACTIVE)
            return err;
        return ERROR_SUCCESS;
    }
    return waitState(h.service, SERVICE_STOPPED, waitMs);
}

DWORD remove() {
    stop();
    Scm h;
    h.manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!h.manager)
        return GetLastError();
    h.service = OpenServiceW(h.manager, kServiceName, DELETE);
    if (!h.service) {
        DWORD err = GetLastError();
        return err == ERROR_SERVICE_DOES_NOT_EXIST ? ERROR_SUCCESS : err;
    }
    return DeleteService(h.service) ? ERROR_SUCCESS : GetLastError();
}

}  // namespace halvornsim
