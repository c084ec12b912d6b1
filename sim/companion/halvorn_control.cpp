// Control of the simulated companion service: its settings in the registry
// and its installation through the service control manager.
#include "halvorn_sim.h"

#include <vmsim/module.h>
#include <vmsim/registry.h>

#include <cwchar>

namespace halvornsim {
namespace {

using vmsim::reg::Key;
using vmsim::reg::readDword;
using vmsim::reg::setDword;


// Reading asks for KEY_READ only and never creates the key; a missing key gives an empty Key,
// which callers must test. Key can be neither copied nor moved, so returning it relies on C++17
// building it directly in the caller's variable.
Key openSettings(bool create) {
    return Key(create ? vmsim::reg::createKey(HKEY_LOCAL_MACHINE, kSettingsKey)
                      : vmsim::reg::openKeyFor(HKEY_LOCAL_MACHINE, kSettingsKey, KEY_READ));
}

// Owns the handles of one operation. In `return GetLastError();` the code is read before this
// destructor runs, so closing the handles cannot overwrite it.
struct Scm {
    SC_HANDLE manager = nullptr;
    SC_HANDLE service = nullptr;
    ~Scm() {
        if (service)
            CloseServiceHandle(service);
        if (manager)
            CloseServiceHandle(manager);
    }
    // Connects to the service control manager and opens the service with
    // `access`; the Windows error code when either fails.
    DWORD open(DWORD access) {
        manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
        if (!manager)
            return GetLastError();
        service = OpenServiceW(manager, kServiceName, access);
        return service ? ERROR_SUCCESS : GetLastError();
    }
};

// Polls every 20 ms until the service is in state `wanted`. Any other state, even a final one,
// just runs into the timeout. The state is tested before the clock, so with `waitMs` 0 a service
// already in that state still succeeds.
DWORD waitState(SC_HANDLE service, DWORD wanted, DWORD waitMs) {
    DWORD start = GetTickCount();
    for (;;) {
        SERVICE_STATUS st = {};
        if (!QueryServiceStatus(service, &st))
            return GetLastError();
        if (st.dwCurrentState == wanted)
            return ERROR_SUCCESS;
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        if (GetTickCount() - start > waitMs)
            return ERROR_TIMEOUT;
        Sleep(20);
    }
}

}  // namespace

Settings readSettings() {
    Settings s;
    Key key = openSettings(false);
    if (!key)
        return s;
    // The temperature is stored as its bit pattern, so -5 is kept as 0xFFFFFFFB and comes back as
    // -5.
    s.temperature = static_cast<int>(readDword(key, kValTemperature, static_cast<DWORD>(s.temperature)));
    s.status = readDword(key, kValStatus, s.status);
    s.delayMs = readDword(key, kValDelayMs, s.delayMs);
    // The fallbacks 0 and 1 repeat the defaults of `silent` and `objects` in Settings; change them
    // together.
    s.silent = readDword(key, kValSilent, 0) != 0;
    s.objects = readDword(key, kValObjects, 1) != 0;
    return s;
}

bool writeSettings(const Settings &s) {
    Key key = openSettings(true);
    if (!key)
        return false;
    // The first failed write ends the chain, and the values before it stay written.
    return setDword(key, kValTemperature, static_cast<DWORD>(s.temperature)) &&
           setDword(key, kValStatus, s.status) && setDword(key, kValDelayMs, s.delayMs) &&
           setDword(key, kValSilent, s.silent ? 1 : 0) && setDword(key, kValObjects, s.objects ? 1 : 0);
}

DWORD commandCount() {
    Key key = openSettings(false);
    return key ? readDword(key, kValCommands, 0) : 0;
}

std::wstring lastSection() {
    Key key = openSettings(false);
    if (!key)
        return std::wstring();
    wchar_t buf[128] = {};
    // One character is held back, so the zeroed buffer ends in L'\0' even when the value was
    // stored without one. A value over 127 characters fails the read and gives an empty string.
    DWORD size = sizeof(buf) - sizeof(wchar_t), type = 0;
    std::wstring out;
    if (RegQueryValueExW(key, kValLastSection, nullptr, &type, reinterpret_cast<BYTE *>(buf), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ)
        out = buf;
    return out;
}

void resetCounters() {
    Key key = openSettings(true);
    if (!key)
        return;
    setDword(key, kValCommands, 0);
    RegDeleteValueW(key, kValLastSection);
}

DWORD install(const std::wstring &exePath) {
    std::wstring path;
    DWORD rc = vmsim::givenOrBesideProgram(exePath, L"halvorn.exe", &path);
    if (rc != ERROR_SUCCESS)
        return rc;
    // Without the quotes, a path with spaces could be split at a blank when the service is
    // started.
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
        // An existing service counts as success but keeps the program path it was registered with;
        // call remove() first to install another path.
        return err == ERROR_SERVICE_EXISTS ? ERROR_SUCCESS : err;
    }
    return ERROR_SUCCESS;
}

DWORD start(DWORD waitMs) {
    Scm h;
    DWORD rc = h.open(SERVICE_START | SERVICE_QUERY_STATUS);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (!StartServiceW(h.service, 0, nullptr)) {
        DWORD err = GetLastError();
        // A service that is already running is no error, and the wait below still confirms its
        // state.
        if (err != ERROR_SERVICE_ALREADY_RUNNING)
            return err;
    }
    return waitState(h.service, SERVICE_RUNNING, waitMs);
}

DWORD stop(DWORD waitMs) {
    Scm h;
    DWORD rc = h.open(SERVICE_STOP | SERVICE_QUERY_STATUS);
    if (rc != ERROR_SUCCESS)
        return rc;
    SERVICE_STATUS st = {};
    if (!ControlService(h.service, SERVICE_CONTROL_STOP, &st)) {
        DWORD err = GetLastError();
        // Not active means there is nothing to stop, so this is success without a wait.
        if (err != ERROR_SERVICE_NOT_ACTIVE)
            return err;
        return ERROR_SUCCESS;
    }
    return waitState(h.service, SERVICE_STOPPED, waitMs);
}

DWORD remove() {
    // The result is ignored, because open() below reports a missing service itself. Stopping comes
    // first since Windows only marks a running service for deletion and keeps it until it has
    // stopped.
    stop();
    Scm h;
    DWORD rc = h.open(DELETE);
    if (rc != ERROR_SUCCESS)
        return rc == ERROR_SERVICE_DOES_NOT_EXIST ? ERROR_SUCCESS : rc;
    return DeleteService(h.service) ? ERROR_SUCCESS : GetLastError();
}

}  // namespace halvornsim
