// Running vmsim.exe from a test: one call that waits, or several processes
// started together and collected one by one (each Wine process start costs
// seconds on a loaded machine; started together they overlap).
#pragma once

#include <vmsim/control.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "winio_port.h"

namespace tooltest {

struct ToolResult {
    DWORD exitCode = 0xFFFFFFFF;
    std::string out, err;
};

inline std::wstring toolPath() {
    wchar_t buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring p(buf, n);
    return p.substr(0, p.find_last_of(L'\\') + 1) + L"vmsim.exe";
}

inline std::string drain(HANDLE h) {
    std::string s;
    char buf[4096];
    DWORD n;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n) s.append(buf, n);
    return s;
}

// One running vmsim.exe: its output is read while it runs, so a full pipe
// never blocks it.
class ToolProcess {
public:
    // Starts vmsim.exe with the arguments (no quoting needed for these).
    explicit ToolProcess(const std::vector<std::string> &args) {
        std::wstring cmd = L"\"" + toolPath() + L"\"";
        for (const std::string &a : args) cmd += L" " + std::wstring(a.begin(), a.end());
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE outR, outW, errR, errW;
        if (!CreatePipe(&outR, &outW, &sa, 0)) return;
        if (!CreatePipe(&errR, &errW, &sa, 0)) {
            CloseHandle(outR);
            CloseHandle(outW);
            return;
        }
        SetHandleInformation(outR, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(errR, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = outW;
        si.hStdError = errW;
        std::vector<wchar_t> line(cmd.begin(), cmd.end());
        line.push_back(0);
        started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi_) != 0;
        CloseHandle(outW);
        CloseHandle(errW);
        if (!started_) {
            CloseHandle(outR);
            CloseHandle(errR);
            return;
        }
        outThread_ = std::thread([this, outR] {
            result_.out = drain(outR);
            CloseHandle(outR);
        });
        errThread_ = std::thread([this, errR] {
            result_.err = drain(errR);
            CloseHandle(errR);
        });
    }
    ToolProcess(const ToolProcess &) = delete;
    ToolProcess &operator=(const ToolProcess &) = delete;
    ~ToolProcess() { wait(); }

    // Waits for the end (ending it after `ms`) and gives exit code and output.
    ToolResult wait(DWORD ms = 120000) {
        if (!started_) {
            ADD_FAILURE() << "vmsim.exe did not start";
            return result_;
        }
        if (!waited_) {
            waited_ = true;
            if (WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) {
                ADD_FAILURE() << "vmsim.exe did not end within " << ms << " ms";
                TerminateProcess(pi_.hProcess, 0xFFFFFFFF);
                WaitForSingleObject(pi_.hProcess, 10000);
            }
            // The pipes close when the process (the only writer) is gone.
            outThread_.join();
            errThread_.join();
            GetExitCodeProcess(pi_.hProcess, &result_.exitCode);
            CloseHandle(pi_.hProcess);
            CloseHandle(pi_.hThread);
        }
        return result_;
    }

private:
    bool started_ = false, waited_ = false;
    PROCESS_INFORMATION pi_{};
    std::thread outThread_, errThread_;
    ToolResult result_;
};

// Runs vmsim.exe and waits for it.
inline ToolResult vmsimTool(const std::vector<std::string> &args) { return ToolProcess(args).wait(); }

// Runs several vmsim.exe at once (none of them may depend on another) and
// gives the results in the order of the argument lists.
inline std::vector<ToolResult> vmsimTools(const std::vector<std::vector<std::string>> &argLists) {
    std::vector<std::unique_ptr<ToolProcess>> running;
    for (const auto &args : argLists) running.push_back(std::make_unique<ToolProcess>(args));
    std::vector<ToolResult> results;
    for (auto &p : running) results.push_back(p->wait());
    return results;
}

inline std::wstring biosString(const wchar_t *name) {
    wchar_t buf[256] = {};
    DWORD size = sizeof buf;
    RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\BIOS", name, RRF_RT_REG_SZ, nullptr, buf, &size);
    return buf;
}

inline DWORD biosDword(const wchar_t *name) {
    DWORD v = 0xFFFFFFFF, size = sizeof v;
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\BIOS", name, RRF_RT_REG_DWORD, nullptr,
                           &v, &size),
              ERROR_SUCCESS)
        << "REG_DWORD expected";
    return v;
}

// Every test starts on model 1 with an empty access log and the port driver open.
class Tool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vmsim::selectModel(1));
        vmsim::clearAccessLog();
        ASSERT_TRUE(InitializeWinIo());
    }
    void TearDown() override {
        vmsim::clearFaults();
        ShutdownWinIo();
    }
};

}  // namespace tooltest
