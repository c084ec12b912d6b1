// Helpers shared by the Solvey test executables.
#pragma once

#include <windows.h>

#include <hwaccess/StdoutCapture.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Solvey.h"

// Reaches the companion-service read, a private member of CSolvey.
struct CSolveyTestPeer {
    static int serviceWay(CSolvey &s, float *celsius) { return s.vSR_TempSensorValueGet_serviceWay(celsius); }
};

namespace solveytest {

constexpr int kPortIoNotReady = static_cast<int>(0x80000002u);
constexpr int kInvalidArgument = static_cast<int>(0x80000003u);
constexpr int kGSensorInit = static_cast<int>(0x80030002u);
constexpr int kGSensorRead = static_cast<int>(0x80030003u);
constexpr int kServiceUnavailable = static_cast<int>(0x80030004u);
constexpr int kCpuTemperature = static_cast<int>(0x80030005u);

// What the libraries trace to standard output, with line ends as "\n".
class StdoutCapture {
public:
    std::string text() {
        std::string out;
        for (char c : capture_.Stop())
            if (c != '\r')
                out += c;
        return out;
    }

private:
    hwaccess::StdoutCapture capture_;
};

// Windows path of a file beside the test executable.
inline std::wstring besideExe(const wchar_t *name) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

// Runs vmsim.exe (beside the test) with `args`; returns its exit code, its
// standard output in *output when given, or -1 when it could not run.
inline int runVmsim(const std::wstring &args, std::string *output = nullptr) {
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0))
        return -1;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    std::wstring exe = besideExe(L"vmsim.exe");
    std::wstring cmd = L"\"" + exe + L"\" " + args;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi = {};
    BOOL started = CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return -1;
    }
    std::string text;
    char buf[512];
    DWORD n = 0;
    while (ReadFile(readEnd, buf, sizeof(buf), &n, nullptr) && n > 0)
        text.append(buf, n);
    CloseHandle(readEnd);
    WaitForSingleObject(pi.hProcess, 30000);
    DWORD code = static_cast<DWORD>(-1);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (output)
        *output = text;
    return static_cast<int>(code);
}

}  // namespace solveytest
