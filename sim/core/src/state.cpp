/*
 * Maps the machine's state file into the process and hands it out under the named mutex. A Locked
 * object takes the mutex first and then maps the file on first use, resetting the state when the
 * file does not fit; later ones reuse the same view. Its destructor releases the mutex but leaves
 * the view mapped. Either step can fail, so ok() must be checked before the state is touched.
 */
#include "state.h"

#include <cstring>
#include <string>

namespace vmsim {

namespace {

const wchar_t kMutexName[] = L"Local\\VelmoraVmsimLock";
const wchar_t kMappingName[] = L"Local\\VelmoraVmsimState";

HANDLE g_mutex = nullptr;
State *g_state = nullptr;

std::wstring stateFilePath() { return stateDir() + L"\\vmsim-state.bin"; }

}  // namespace

std::wstring stateDir() {
    wchar_t buf[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"VMSIM_STATE_DIR", buf, MAX_PATH);
    std::wstring dir;
    // A result of MAX_PATH or more is the size needed, not a filled buffer, and 0 means unset or
    // empty; both fall through to the default.
    if (n > 0 && n < MAX_PATH) {
        dir = buf;
    } else {
        n = GetEnvironmentVariableW(L"ProgramData", buf, MAX_PATH);
        dir = (n > 0 && n < MAX_PATH) ? buf : L"C:\\ProgramData";
        CreateDirectoryW(dir.c_str(), nullptr);
        dir += L"\\Velmora";
    }
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

HANDLE machineMutex() {
    if (!g_mutex) {
        HANDLE h = CreateMutexW(nullptr, FALSE, kMutexName);
        // If two threads create a handle at once, the first to store it wins and the other closes
        // its own.
        if (h && InterlockedCompareExchangePointer(&g_mutex, h, nullptr) != nullptr) CloseHandle(h);
    }
    return g_mutex;
}

namespace {

// Called with the lock held.
State *mapState() {
    if (g_state) return g_state;
    std::wstring path = stateFilePath();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    bool fresh = size.QuadPart != static_cast<LONGLONG>(sizeof(State));
    HANDLE map = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, sizeof(State), kMappingName);
    CloseHandle(file);
    if (!map) return nullptr;
    void *view = MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(State));
    if (!view) {
        CloseHandle(map);
        return nullptr;
    }
    State *s = static_cast<State *>(view);
    if (fresh || s->magic != kStateMagic || s->version != kStateVersion || s->size != sizeof(State)) {
        std::memset(s, 0, sizeof(State));
        s->magic = kStateMagic;
        s->version = kStateVersion;
        s->size = sizeof(State);
        resetMachine(*s, 1, nullptr);
    }
    g_state = s;  // the mapping stays open for the life of the process
    return g_state;
}

}  // namespace

uint64_t now() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

Locked::Locked() {
    mutex_ = machineMutex();
    if (!mutex_) return;
    DWORD w = WaitForSingleObject(mutex_, INFINITE);
    // WAIT_ABANDONED also gives ownership, after a holder ended without releasing. In the other
    // cases the member is cleared so that the destructor does not release a mutex this thread does
    // not own.
    if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) {
        mutex_ = nullptr;
        return;
    }
    state_ = mapState();
}

Locked::~Locked() {
    if (mutex_) ReleaseMutex(mutex_);
}

}  // namespace vmsim
