// Companion-service temperature client.
#include "HalvornClient.h"
#include "hwaccess/Trace.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

using hwaccess::Trace;

namespace {

// Asks the companion service for the CPU temperature through named shared memory. The request goes
// into the section frame, the command frame then names that section, and a service control tells
// the service to look; the answer comes back in the same section frame, which is polled until its
// status leaves 0. Frames are copied by TransferSharedFrame under their named mutex. The two
// static buffers have no lock of their own, so requests must run one at a time.
struct SectionFrame {
    DWORD status;  // 0 pending, 1 answer ready, other: the service's error
    int value;     // request: 1; answer: degrees Celsius
};
// The size is also the byte count copied to and from the mapping, so a new field or padding must
// fail the build.
static_assert(sizeof(SectionFrame) == halvorn::kSectionFrameBytes, "section frame is 8 bytes");

// The library's two frame buffers.
SectionFrame g_sectionFrame;
// 128 bytes hold 64 wide characters.
wchar_t g_commandFrame[halvorn::kCommandFrameBytes / sizeof(wchar_t)];

// The destructor closes whatever was opened on every return path, so openService can simply return
// false halfway. The service handle goes before its manager.
struct ServiceHandles {
    SC_HANDLE manager = nullptr;
    SC_HANDLE service = nullptr;
    ~ServiceHandles() {
        if (service)
            CloseServiceHandle(service);
        if (manager)
            CloseServiceHandle(manager);
    }
};

// Opens the manager and the service for status query and user-defined control.
bool openService(ServiceHandles &h) {
    h.manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!h.manager) {
        Trace("OpenSCManager failed w/err 0x%08lx\n", GetLastError());
        return false;
    }
    h.service = OpenServiceW(h.manager, halvorn::kServiceName, SERVICE_QUERY_STATUS | SERVICE_USER_DEFINED_CONTROL);
    if (!h.service) {
        Trace("OpenService failed w/err 0x%08lx\n", GetLastError());
        return false;
    }
    return true;
}

}  // namespace

bool IsTempServiceAvailable() {
    ServiceHandles h;
    return openService(h);
}

bool TransferSharedFrame(int direction, const wchar_t *mapping, DWORD count, const wchar_t *mutex, void *buffer) {
    const DWORD access = direction == halvorn::kTransferRead ? FILE_MAP_READ : FILE_MAP_WRITE;
    HANDLE map = OpenFileMappingW(access, FALSE, mapping);
    if (!map) {
        Trace("Could not open file mapping object (%d).\n", static_cast<int>(GetLastError()));
        return false;
    }
    HANDLE lock = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, mutex);
    if (!lock) {
        Trace("Could not open mutex object (%d).\n", static_cast<int>(GetLastError()));
        CloseHandle(map);
        return false;
    }
    bool ok = false;
    const DWORD wait = WaitForSingleObject(lock, halvorn::kMutexWaitMs);
    if (wait != WAIT_OBJECT_0) {
        Trace("WaitForSingleObject return (%d).\n", static_cast<int>(wait));
        // An abandoned mutex is ours now: give it back, and leave the block
        // alone, since its last writer died in the middle.
        if (wait == WAIT_ABANDONED)
            ReleaseMutex(lock);
    } else {
        // Mapping, copying and unmapping all happen while the mutex is held, so the other side
        // does not see a half-written frame as long as it takes the mutex too.
        void *view = MapViewOfFile(map, access, 0, 0, count);
        if (!view) {
            Trace("Could not map view of file (%d).\n", static_cast<int>(GetLastError()));
        } else {
            if (direction == halvorn::kTransferRead)
                std::memcpy(buffer, view, count);
            else
                std::memcpy(view, buffer, count);
            UnmapViewOfFile(view);
            ok = true;
        }
        // Only this branch and the abandoned case own the mutex; after a timeout there is nothing
        // to release.
        ReleaseMutex(lock);
    }
    CloseHandle(lock);
    CloseHandle(map);
    return ok;
}

// Returns no result: a signal that does not get through shows up later as a status that stays 0
// during the poll.
void SignalServiceCommand() {
    ServiceHandles h;
    if (!openService(h))
        return;
    SERVICE_STATUS status = {};
    ControlService(h.service, halvorn::kServiceControlCommand, &status);
}

void SendServiceCommandFrame() {
    std::memset(g_commandFrame, 0, sizeof(g_commandFrame));
    const size_t chars = sizeof(g_commandFrame) / sizeof(g_commandFrame[0]);
    // At most 63 characters are copied, so the last of the 64 stays zero and the name is always
    // terminated.
    wcsncpy(g_commandFrame, halvorn::kSectionName, chars - 1);
    if (TransferSharedFrame(halvorn::kTransferWrite, halvorn::kCommandMapping, halvorn::kCommandFrameBytes,
                            halvorn::kCommandMutex, g_commandFrame))
        SignalServiceCommand();
    else
        Trace("Failed to access shared memory: %ls\n", halvorn::kCommandMapping);
}

bool GetCpuTemperatureFromService(int *celsius) {
    *celsius = 0;
    // Writing status 0 before the signal wipes the previous answer, which the poll would otherwise
    // take for the new one.
    g_sectionFrame.status = 0;
    g_sectionFrame.value = 1;
    bool accessed = TransferSharedFrame(halvorn::kTransferWrite, halvorn::kSectionMapping,
                                        halvorn::kSectionFrameBytes, halvorn::kSectionMutex, &g_sectionFrame);
    if (accessed) {
        SendServiceCommandFrame();
        std::memset(&g_sectionFrame, 0, sizeof(g_sectionFrame));
        // 100 rounds of 10 ms give the service about 1 s, plus any waits for the mutex. Sleeping
        // first gives it time before the first look.
        for (int poll = 0; poll < halvorn::kPolls; ++poll) {
            Sleep(halvorn::kPollSleepMs);
            if (!TransferSharedFrame(halvorn::kTransferRead, halvorn::kSectionMapping, halvorn::kSectionFrameBytes,
                                     halvorn::kSectionMutex, &g_sectionFrame)) {
                accessed = false;
                break;
            }
            if (g_sectionFrame.status != 0)
                break;
        }
        if (accessed) {
            // With status 1 and value 47 the caller gets 47 and true. A status still 0 after the
            // last poll ends in the trace below as err = 0x00000000, and the temperature stays 0.
            if (g_sectionFrame.status == 1) {
                *celsius = g_sectionFrame.value;
                return true;
            }
            Trace("Failed to get CPU Temperature, err = 0x%08X\n", static_cast<unsigned>(g_sectionFrame.status));
            return false;
        }
    }
    // Reached when the request could not be written or a read failed during the poll.
    Trace("Failed to access shared memory: %ls\n", halvorn::kSectionMapping);
    return false;
}
