// Another user of the session keeps the EC: a thread of the test process (a process of its
// own for the program) takes the EC mutex and keeps it until Release or the end of the scope.
// And the EC wait of the libraries, set for a test.
#pragma once

#include <windows.h>

#include <atomic>
#include <thread>

class EcHolder {
public:
    EcHolder() {
        m_thread = std::thread([this] {
            HANDLE ec = ::CreateMutexW(nullptr, FALSE, L"Global\\Access_EC");
            ::WaitForSingleObject(ec, INFINITE);
            m_held = true;
            while (!m_release) ::Sleep(5);
            ::ReleaseMutex(ec);
            ::CloseHandle(ec);
        });
        while (!m_held) ::Sleep(1);
    }
    ~EcHolder() { Release(); }
    EcHolder(const EcHolder&) = delete;
    EcHolder& operator=(const EcHolder&) = delete;
    // Gives the EC back (and waits until it is).
    void Release() {
        m_release = true;
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::atomic<bool> m_held{false}, m_release{false};
    std::thread m_thread;
};

// How long the libraries of this process (and the programs it starts) wait for the EC
// (VELMORA_EC_LOCK_WAIT_MS), until the end of the scope; then the product's bound again.
class EcLockWait {
public:
    explicit EcLockWait(const wchar_t* ms) { Set(ms); }
    ~EcLockWait() { Set(nullptr); }
    EcLockWait(const EcLockWait&) = delete;
    EcLockWait& operator=(const EcLockWait&) = delete;
    void Set(const wchar_t* ms) { ::SetEnvironmentVariableW(L"VELMORA_EC_LOCK_WAIT_MS", ms); }
};
