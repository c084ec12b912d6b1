// A second process for the EC lock tests: this test program started again, so
// that two processes of the simulated machine use the EC at once, or one of
// them keeps the EC mutex as a hung or hostile tool would.
//
// The second process runs only the test "SecondProcess.Side", registered when
// VELMORA_EC_CHILD names its part; VELMORA_EC_EVENTS is the prefix of the two
// named events the processes meet at: "ready" (the second process is set) and
// "go" (the first lets it start, or, for "hold", lets it release the mutex).
#pragma once

#include "hwaccess/WinIOUtility.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace ectest {

inline std::wstring EventName(const std::wstring &prefix, const wchar_t *what) { return prefix + what; }

inline std::wstring ChildEnv(const char *name) {
    const char *v = std::getenv(name);
    return v ? std::wstring(v, v + std::strlen(v)) : std::wstring();
}

// What the second process does for a part other than "hold": signal `ready`,
// wait for `go`, then do its share (failures are test failures, so its exit
// code tells the first process).
using SideBody = void (*)(const std::wstring &part, HANDLE ready, HANDLE go);

class Side : public ::testing::Test {
public:
    explicit Side(SideBody body) : body_(body) {}

private:
    void TestBody() override {
        std::wstring part = ChildEnv("VELMORA_EC_CHILD"), events = ChildEnv("VELMORA_EC_EVENTS");
        HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, EventName(events, L"ready").c_str());
        HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, EventName(events, L"go").c_str());
        ASSERT_NE(ready, nullptr);
        ASSERT_NE(go, nullptr);
        if (part == L"hold") {
            // The EC mutex taken as a foreign tool takes it, kept until "go".
            HANDLE mutex = CreateMutexW(nullptr, FALSE, hwaccess::kECMutexName);
            ASSERT_NE(mutex, nullptr);
            ASSERT_EQ(WaitForSingleObject(mutex, 10000), WAIT_OBJECT_0);
            SetEvent(ready);
            EXPECT_EQ(WaitForSingleObject(go, 120000), WAIT_OBJECT_0);
            ReleaseMutex(mutex);
            CloseHandle(mutex);
        } else {
            ASSERT_NE(body_, nullptr) << "no second side for this part";
            body_(part, ready, go);
        }
        CloseHandle(ready);
        CloseHandle(go);
    }

    SideBody body_;
};

// Registers "SecondProcess.Side" in the second process only, so that a normal
// run has no test that skips. `body` handles the parts other than "hold".
inline bool RegisterSecondSide(SideBody body) {
    if (!std::getenv("VELMORA_EC_CHILD"))
        return false;
    ::testing::RegisterTest("SecondProcess", "Side", nullptr, nullptr, __FILE__, __LINE__,
                            [body]() -> ::testing::Test * { return new Side(body); });
    return true;
}

// The second process, started and met: it has signalled "ready" when start()
// returns true. The destructor lets it go and waits for its end.
class SecondProcess {
public:
    explicit SecondProcess(const wchar_t *part) : part_(part) {
        static LONG serial = 0;
        wchar_t prefix[64];
        std::swprintf(prefix, 64, L"VelmoraECTest%lu_%ld_", GetCurrentProcessId(), InterlockedIncrement(&serial));
        events_ = prefix;
        ready_ = CreateEventW(nullptr, TRUE, FALSE, EventName(events_, L"ready").c_str());
        go_ = CreateEventW(nullptr, TRUE, FALSE, EventName(events_, L"go").c_str());
    }
    ~SecondProcess() {
        finish();
        if (pi_.hProcess) {
            CloseHandle(pi_.hProcess);
            CloseHandle(pi_.hThread);
        }
        CloseHandle(ready_);
        CloseHandle(go_);
    }
    SecondProcess(const SecondProcess &) = delete;
    SecondProcess &operator=(const SecondProcess &) = delete;

    bool start() {
        wchar_t self[MAX_PATH];
        DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring cmd = L"\"" + std::wstring(self, n) + L"\" --gtest_filter=SecondProcess.Side";
        SetEnvironmentVariableW(L"VELMORA_EC_CHILD", part_.c_str());
        SetEnvironmentVariableW(L"VELMORA_EC_EVENTS", events_.c_str());
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        BOOL started = CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_);
        SetEnvironmentVariableW(L"VELMORA_EC_CHILD", nullptr);
        SetEnvironmentVariableW(L"VELMORA_EC_EVENTS", nullptr);
        if (!started) {
            pi_ = {};
            return false;
        }
        HANDLE both[2] = {ready_, pi_.hProcess};
        return WaitForMultipleObjects(2, both, FALSE, 30000) == WAIT_OBJECT_0;
    }
    void go() { SetEvent(go_); }
    // Lets it go; its exit code once it has ended (1 when it did not end in time
    // or never started).
    DWORD finish() {
        go();
        DWORD code = 1;
        if (pi_.hProcess && WaitForSingleObject(pi_.hProcess, 60000) == WAIT_OBJECT_0)
            GetExitCodeProcess(pi_.hProcess, &code);
        return code;
    }

private:
    std::wstring part_, events_;
    HANDLE ready_ = nullptr, go_ = nullptr;
    PROCESS_INFORMATION pi_ = {};
};

}  // namespace ectest
