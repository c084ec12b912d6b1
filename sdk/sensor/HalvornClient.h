// Internal to Solvey.dll (not exported).
// Client of the companion temperature service Halvorn: two named shared
// frames, each guarded by a named mutex, and the user-defined service control
// 130. The service creates every object; the client only opens them.
#pragma once

#include <windows.h>

namespace halvorn {

constexpr const wchar_t *kServiceName = L"Halvorn";
constexpr const wchar_t *kSectionName = L"Pindrel";
constexpr const wchar_t *kSectionMapping = L"Global\\HalvornFrame#Pindrel";
constexpr const wchar_t *kSectionMutex = L"Global\\HalvornMutex#Pindrel";
constexpr const wchar_t *kCommandMapping = L"Global\\HalvornCommandFrame";
constexpr const wchar_t *kCommandMutex = L"Global\\HalvornCommandMutex";
constexpr DWORD kServiceControlCommand = 130;
constexpr DWORD kSectionFrameBytes = 8;
constexpr DWORD kCommandFrameBytes = 128;
constexpr int kPolls = 100;
constexpr DWORD kPollSleepMs = 10;
// Longest wait for one of the service's mutexes. The service holds them only
// while it copies a few bytes; a holder that keeps one longer is treated as
// gone, and the transfer fails instead of hanging the caller.
constexpr DWORD kMutexWaitMs = 2000;

enum TransferDirection { kTransferWrite = 0, kTransferRead = 1 };

}  // namespace halvorn

// The service can be opened for status query and user-defined control.
bool IsTempServiceAvailable();
// One request for the CPU temperature and its poll (about 1 s at most, plus
// bounded mutex waits). celsius is 0 unless the service answered.
bool GetCpuTemperatureFromService(int *celsius);
// Copies `count` bytes to (direction 0) or from (direction 1) the named
// mapping under the named mutex.
bool TransferSharedFrame(int direction, const wchar_t *mapping, DWORD count, const wchar_t *mutex,
                         void *buffer);
// Sends control 130 to the service.
void SignalServiceCommand();
// Writes the command frame (the section name), then signals the service.
void SendServiceCommandFrame();
