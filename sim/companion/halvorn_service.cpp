// halvorn.exe: the simulated companion temperature service.
//
// Runs under the service control manager as "Halvorn". At start it creates the
// two shared frames and their mutexes in the global namespace (unless the
// settings say not to). On the user-defined control 130 it reads the command
// frame, counts the command, and - unless it is set to stay silent - writes
// the section frame {status, temperature} after the configured delay.
#include "halvorn_sim.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

namespace {

constexpr DWORD kControlCommand = 130;
constexpr const wchar_t *kSectionMapping = L"Global\\HalvornFrame#Pindrel";
constexpr const wchar_t *kSectionMutex = L"Global\\HalvornMutex#Pindrel";
constexpr const wchar_t *kCommandMapping = L"Global\\HalvornCommandFrame";
constexpr const wchar_t *kCommandMutex = L"Global\\HalvornCommandMutex";
// Four bytes of status followed by four bytes of temperature.
constexpr DWORD kSectionBytes = 8;
// Room for 64 wide characters of two bytes each.
constexpr DWORD kCommandBytes = 128;
constexpr DWORD kLockWaitMs = 2000;

SERVICE_STATUS_HANDLE g_statusHandle = nullptr;
SERVICE_STATUS g_status = {};
HANDLE g_stopEvent = nullptr;

// These stay null when the settings switch the objects off or creating them fails, so code that
// uses a view must test it first. Nothing closes them: the named objects have to last as long as
// the process.
HANDLE g_sectionMap = nullptr, g_sectionMutex = nullptr;
HANDLE g_commandMap = nullptr, g_commandMutex = nullptr;
unsigned char *g_section = nullptr;
unsigned char *g_command = nullptr;

void report(DWORD state, DWORD exitCode = NO_ERROR) {
    g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    g_status.dwCurrentState = state;
    // Stop is accepted only while running. User-defined controls have no accept flag, so 130 does
    // not appear here.
    g_status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    g_status.dwWin32ExitCode = exitCode;
    g_status.dwWaitHint = 0;
    SetServiceStatus(g_statusHandle, &g_status);
}

// An abandoned mutex belongs to the waiter just like a free one, so both results count as locked
// and the caller must release it. The time limit keeps a client that holds the mutex from blocking
// the service for good.
bool lock(HANDLE mutex) {
    DWORD w = WaitForSingleObject(mutex, kLockWaitMs);
    return w == WAIT_OBJECT_0 || w == WAIT_ABANDONED;
}

void createObjects() {
    // Both mutexes come before the mappings, so a client that finds a new frame also finds the
    // mutex guarding it. If a name already exists, these calls open that object and its contents
    // remain.
    g_sectionMutex = CreateMutexW(nullptr, FALSE, kSectionMutex);
    g_commandMutex = CreateMutexW(nullptr, FALSE, kCommandMutex);
    g_sectionMap = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSectionBytes, kSectionMapping);
    g_commandMap = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kCommandBytes, kCommandMapping);
    if (g_sectionMap)
        g_section = static_cast<unsigned char *>(MapViewOfFile(g_sectionMap, FILE_MAP_ALL_ACCESS, 0, 0, kSectionBytes));
    if (g_commandMap)
        g_command = static_cast<unsigned char *>(MapViewOfFile(g_commandMap, FILE_MAP_ALL_ACCESS, 0, 0, kCommandBytes));
}

void countCommand(const wchar_t *section) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, halvornsim::kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    DWORD count = 0, size = sizeof(count), type = 0;
    if (RegQueryValueExW(key, halvornsim::kValCommands, nullptr, &type, reinterpret_cast<BYTE *>(&count), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
        count = 0;
    ++count;
    // The name is stored before the count, so a test that sees the count rise already finds the
    // matching name.
    RegSetValueExW(key, halvornsim::kValLastSection, 0, REG_SZ, reinterpret_cast<const BYTE *>(section),
                   static_cast<DWORD>((wcslen(section) + 1) * sizeof(wchar_t)));
    RegSetValueExW(key, halvornsim::kValCommands, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&count), sizeof(count));
    RegCloseKey(key);
}

// What one answer needs, fixed when the command arrives: later changes to the settings do not
// affect an answer that is already waiting.
struct Answer {
    DWORD delayMs;
    DWORD status;
    int value;
};

DWORD WINAPI answerThread(void *param) {
    // The thread owns `param`; copying and freeing it at once leaves nothing to clean up on the
    // returns below.
    Answer a = *static_cast<Answer *>(param);
    delete static_cast<Answer *>(param);
    // The stop event doubles as the delay timer: a timeout means the delay is over, a signal means
    // the service is stopping and the answer is dropped.
    if (WaitForSingleObject(g_stopEvent, a.delayMs) == WAIT_OBJECT_0)
        return 0;
    if (!g_section || !lock(g_sectionMutex))
        return 0;
    // Both fields are written under one lock, so a client that holds the mutex never sees a new
    // status with an old temperature.
    std::memcpy(g_section, &a.status, 4);
    std::memcpy(g_section + 4, &a.value, 4);
    ReleaseMutex(g_sectionMutex);
    return 0;
}

// Runs inside the control handler, so the delay is left to a thread and the sender of the control
// is not held up by it. Several answers can wait at once, each with its own copy of the settings.
void onCommand() {
    // One element more than the frame holds, so a name that fills all 64 characters still ends in
    // L'\0'.
    wchar_t section[65] = {};
    if (g_command && lock(g_commandMutex)) {
        std::memcpy(section, g_command, 64 * sizeof(wchar_t));
        ReleaseMutex(g_commandMutex);
    }
    section[64] = 0;
    // Counting comes before the tests below, so silent mode and other section names count too. If
    // the frame cannot be read, the command counts with an empty name.
    countCommand(section);
    halvornsim::Settings s = halvornsim::readSettings();
    if (s.silent || wcscmp(section, L"Pindrel") != 0)
        return;
    auto *a = new Answer{s.delayMs, s.status, s.temperature};
    HANDLE t = CreateThread(nullptr, 0, answerThread, a, 0, nullptr);
    // Closing the handle does not end the thread. If none was started, the answer still belongs to
    // this function and is freed here.
    if (t)
        CloseHandle(t);
    else
        delete a;
}

DWORD WINAPI handler(DWORD control, DWORD, void *, void *) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        // Stop pending is reported before the event is set; otherwise serviceMain could report
        // stopped first and this call would overwrite that state.
        report(SERVICE_STOP_PENDING);
        SetEvent(g_stopEvent);
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    case kControlCommand:
        onCommand();
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI serviceMain(DWORD, wchar_t **) {
    g_statusHandle = RegisterServiceCtrlHandlerExW(halvornsim::kServiceName, handler, nullptr);
    if (!g_statusHandle)
        return;
    // Manual reset: a single SetEvent releases serviceMain and every waiting answer thread, and it
    // stays set for threads that begin to wait later.
    g_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    report(SERVICE_START_PENDING);
    // The objects are made before running is reported, so a client that waited for that state can
    // open them at once. The setting is read only here, so a change takes effect at the next
    // start.
    if (halvornsim::readSettings().objects)
        createObjects();
    report(SERVICE_RUNNING);
    WaitForSingleObject(g_stopEvent, INFINITE);
    report(SERVICE_STOPPED);
}

}  // namespace

int wmain() {
    wchar_t name[] = L"Halvorn";
    SERVICE_TABLE_ENTRYW table[] = {{name, serviceMain}, {nullptr, nullptr}};
    // Blocks until the service has stopped. Started by hand instead of by the service control
    // manager, it fails and the error becomes the exit code.
    return StartServiceCtrlDispatcherW(table) ? 0 : static_cast<int>(GetLastError());
}
