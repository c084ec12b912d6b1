// vmsim.exe against the machine that this process sees through WinIo.dll:
// one machine for every process, the BIOS values in the registry, button
// events as extended key-downs, and bad input refused with exit code 2.
#include <vmsim/control.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "winio_port.h"

using namespace porttest;
using vmsim::Space;

namespace {

struct ToolResult {
    DWORD exitCode = 0xFFFFFFFF;
    std::string out, err;
};

std::wstring toolPath() {
    wchar_t buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring p(buf, n);
    return p.substr(0, p.find_last_of(L'\\') + 1) + L"vmsim.exe";
}

std::string drain(HANDLE h) {
    std::string s;
    char buf[4096];
    DWORD n;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n) s.append(buf, n);
    return s;
}

// Runs vmsim.exe with the arguments (no quoting needed for these) and
// collects its exit code and output.
ToolResult vmsimTool(const std::vector<std::string> &args) {
    std::wstring cmd = L"\"" + toolPath() + L"\"";
    for (const std::string &a : args) cmd += L" " + std::wstring(a.begin(), a.end());
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE outR, outW, errR, errW;
    CreatePipe(&outR, &outW, &sa, 0);
    CreatePipe(&errR, &errW, &sa, 0);
    SetHandleInformation(outR, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errR, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = outW;
    si.hStdError = errW;
    PROCESS_INFORMATION pi{};
    ToolResult r;
    std::vector<wchar_t> line(cmd.begin(), cmd.end());
    line.push_back(0);
    BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(outW);
    CloseHandle(errW);
    EXPECT_TRUE(ok) << "vmsim.exe did not start";
    if (ok) {
        std::thread errThread([&] { r.err = drain(errR); });
        r.out = drain(outR);
        errThread.join();
        WaitForSingleObject(pi.hProcess, 60000);
        GetExitCodeProcess(pi.hProcess, &r.exitCode);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    CloseHandle(outR);
    CloseHandle(errR);
    return r;
}

std::wstring biosString(const wchar_t *name) {
    wchar_t buf[256] = {};
    DWORD size = sizeof buf;
    RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\BIOS", name, RRF_RT_REG_SZ, nullptr, buf, &size);
    return buf;
}

DWORD biosDword(const wchar_t *name) {
    DWORD v = 0xFFFFFFFF, size = sizeof v;
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\BIOS", name, RRF_RT_REG_DWORD, nullptr,
                           &v, &size),
              ERROR_SUCCESS)
        << "REG_DWORD expected";
    return v;
}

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

TEST_F(Tool, TwoProcessesSeeOneMachine) {
    ToolResult r = vmsimTool({"ec", "write", "0x80", "90"});
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(ecRead(0x80), 90u);

    ecWrite(0x81, 0x3C);
    r = vmsimTool({"ec", "read", "0x81"});
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(r.out, "0x3c\n");

    cmosWrite(0x65, 0x08);
    EXPECT_EQ(vmsimTool({"cmos", "read", "0x65"}).out, "0x08\n");

    out(0x70, 0x05), out(0x71, 0x23), out(0x70, 0x03), out(0x71, 0x59), out(0x70, 0x01), out(0x71, 0x07);
    EXPECT_EQ(vmsimTool({"rtc", "read"}).out, "0x23\n0x59\n0x07\n");
    EXPECT_EQ(vmsimTool({"sio", "read", "1", "0x21"}).out, "0x16\n");

    // The tool's port traffic does not exist: it changes the state directly.
    // This process's own accesses are all in the shared log.
    for (const auto &a : vmsim::accessLog()) EXPECT_EQ(a.pid, GetCurrentProcessId());

    r = vmsimTool({"ec", "command", "0x36"});
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(ecRead(0xA1) & 7, 4u);
}

TEST_F(Tool, FaultsSetByTheToolActOnThisProcess) {
    EXPECT_EQ(vmsimTool({"fault", "nowrite", "ec", "0x95"}).exitCode, 0u);
    EXPECT_EQ(vmsimTool({"fault", "read", "ec", "0x06", "0x65"}).exitCode, 0u);
    ecWrite(0x95, 0x02);
    EXPECT_EQ(ecRead(0x95), 0u);
    EXPECT_EQ(ecRead(0x06), 0x65u);
    EXPECT_EQ(vmsimTool({"fault", "init", "2"}).exitCode, 0u);
    EXPECT_EQ(vmsimTool({"fault"}).out, "nowrite ec 0x95\nread ec 0x06 0x65\ninit 2\n");
    EXPECT_FALSE(InitializeWinIo());
    EXPECT_FALSE(InitializeWinIo());
    EXPECT_TRUE(InitializeWinIo());
    EXPECT_EQ(vmsimTool({"fault", "clear"}).exitCode, 0u);
    EXPECT_EQ(vmsimTool({"fault"}).out, "");
    ecWrite(0x95, 0x02);
    EXPECT_EQ(ecRead(0x95), 2u);
}

TEST_F(Tool, LogAndWatchdogVerbs) {
    ecRead(0x9E);
    ToolResult r = vmsimTool({"log"});
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 5);
    EXPECT_NE(r.out.find(" 0x6c w 0x01\n"), std::string::npos) << r.out;
    EXPECT_EQ(vmsimTool({"log", "clear"}).exitCode, 0u);
    EXPECT_TRUE(vmsim::accessLog().empty());

    r = vmsimTool({"watchdog"});
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(r.out.rfind("enabled 0\ntimeout 60\n", 0), 0u) << r.out;
}

TEST_F(Tool, ModelSelectionWritesTheBiosValues) {
    const char *prefixes[] = {"JQD", "JQF", "KQC", "KQD", "KQG", "JVA", "JZB", "KYB"};
    for (int m = 1; m <= 8; ++m) {
        SCOPED_TRACE(m);
        ToolResult r = vmsimTool({"model", std::to_string(m)});
        ASSERT_EQ(r.exitCode, 0u) << r.err;
        std::wstring bios = biosString(L"BIOSVersion");
        ASSERT_GE(bios.size(), 7u);
        EXPECT_EQ(bios.substr(0, 3), std::wstring(prefixes[m - 1], prefixes[m - 1] + 3));
        EXPECT_EQ(r.out, std::string(bios.begin(), bios.end()) + "\n");
        EXPECT_EQ(vmsim::model(), m);
        EXPECT_EQ(biosDword(L"ECFirmwareMajorRelease"), ecRead(0xFE));
        EXPECT_EQ(biosDword(L"ECFirmwareMinorRelease"), ecRead(0xFF));
        EXPECT_FALSE(biosString(m >= 7 ? L"SystemSKU" : L"BaseBoardVersion").empty());
    }
    ToolResult r = vmsimTool({"model", "5", "--customer", "QZ"});
    ASSERT_EQ(r.exitCode, 0u);
    EXPECT_EQ(biosString(L"BIOSVersion").substr(5, 2), L"QZ");
    EXPECT_EQ(vmsim::customerCode(), "QZ");
    r = vmsimTool({"model", "0"});
    ASSERT_EQ(r.exitCode, 0u);
    std::wstring none = biosString(L"BIOSVersion");
    for (const char *p : prefixes) EXPECT_NE(none.substr(0, 3), std::wstring(p, p + 3));
}

TEST_F(Tool, BootRestoresLostBiosValuesAndPortStartLeavesThemAlone) {
    ASSERT_TRUE(vmsim::selectModel(7, "JW"));
    std::wstring expected = biosString(L"BIOSVersion");
    EXPECT_EQ(expected.substr(0, 3), L"JZB");
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\BIOS", 0, KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    const wchar_t empty[] = L"";
    // As a new Wine server leaves it.
    RegSetValueExW(key, L"BIOSVersion", 0, REG_SZ, reinterpret_cast<const BYTE *>(empty), sizeof empty);
    RegCloseKey(key);
    ShutdownWinIo();
    ASSERT_TRUE(InitializeWinIo());
    EXPECT_EQ(biosString(L"BIOSVersion"), L"");
    ToolResult r = vmsimTool({"boot"});
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(r.out, std::string(expected.begin(), expected.end()) + "\n");
    EXPECT_EQ(biosString(L"BIOSVersion"), expected);
}

TEST_F(Tool, BadInputGetsUsageAndExitTwoAndChangesNothing) {
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"frobnicate"},
        {"ec"},
        {"ec", "read"},
        {"ec", "read", "0x100"},
        {"ec", "read", "-1"},
        {"ec", "write", "0x80"},
        {"ec", "write", "0x80", "256"},
        {"ec", "write", "0x8g", "1"},
        {"ec", "write", "0x80", "1", "2"},
        {"ec", "command", "0x1FF"},
        {"cmos", "write", "0x60", "0x"},
        {"rtc", "read", "0x80"},
        {"sio", "read", "16", "0x20"},
        {"sio", "read", "1"},
        {"model", "9"},
        {"model", "5", "--customer", "Q"},
        {"model", "5", "--customer"},
        {"model", "five"},
        {"press"},
        {"press", "0x100"},
        {"ignition", "maybe"},
        {"ignition", "off", "--later"},
        {"battery", "-1"},
        {"battery", "70000"},
        {"fault", "nowrite", "flash", "1"},
        {"fault", "init", "0"},
        {"fault", "explode"},
        {"log", "everything"},
        {"reset", "now"},
        {"ups", "101"},
        {"ups"},
    };
    vmsim::write(Space::Ec, 0x80, 0x11);
    uint8_t ec[256], cmos[256];
    for (int i = 0; i < 256; ++i) ec[i] = vmsim::read(Space::Ec, i), cmos[i] = vmsim::read(Space::Cmos, i);
    std::wstring bios = biosString(L"BIOSVersion");
    for (const auto &args : bad) {
        std::string shown;
        for (const auto &a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        ToolResult r = vmsimTool(args);
        EXPECT_EQ(r.exitCode, 2u);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: vmsim"), std::string::npos) << r.err;
    }
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(vmsim::read(Space::Ec, i), ec[i]) << "EC " << i;
        EXPECT_EQ(vmsim::read(Space::Cmos, i), cmos[i]) << "CMOS " << i;
    }
    EXPECT_EQ(biosString(L"BIOSVersion"), bios);
    EXPECT_EQ(vmsim::model(), 1);
    EXPECT_TRUE(InitializeWinIo()) << "no init fault was set";
    EXPECT_TRUE(vmsim::pendingEvents().empty());
}

// ---- Button events as extended key-downs ------------------------------------------

struct Key {
    DWORD scan, flags;
    WPARAM message;
};

std::mutex g_keysLock;
std::vector<Key> g_keys;

LRESULT CALLBACK hookProc(int code, WPARAM wp, LPARAM lp) {
    if (code == HC_ACTION) {
        const auto *k = reinterpret_cast<const KBDLLHOOKSTRUCT *>(lp);
        std::lock_guard<std::mutex> lock(g_keysLock);
        g_keys.push_back(Key{k->scanCode, k->flags, wp});
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

// A low-level keyboard hook on a thread with its own message loop.
class Keys : public Tool {
protected:
    void SetUp() override {
        Tool::SetUp();
        thread_ = std::thread([this] {
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
            threadId_ = GetCurrentThreadId();
            HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, hookProc, GetModuleHandleW(nullptr), 0);
            ready_ = hook ? 1 : -1;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
            if (hook) UnhookWindowsHookEx(hook);
        });
        while (ready_ == 0) Sleep(10);
        ASSERT_EQ(ready_, 1) << "hook not installed";
        std::lock_guard<std::mutex> lock(g_keysLock);
        g_keys.clear();
    }
    void TearDown() override {
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
        Tool::TearDown();
    }
    // Extended key-downs seen, waiting up to `ms` for at least `n`.
    std::vector<DWORD> keyDowns(size_t n, DWORD ms = 5000) {
        std::vector<DWORD> downs;
        for (DWORD waited = 0;; waited += 20) {
            downs.clear();
            {
                std::lock_guard<std::mutex> lock(g_keysLock);
                for (const Key &k : g_keys)
                    if (k.message == WM_KEYDOWN && (k.flags & LLKHF_EXTENDED)) downs.push_back(k.scan);
            }
            if (downs.size() >= n || waited >= ms) return downs;
            Sleep(20);
        }
    }

    std::thread thread_;
    std::atomic<DWORD> threadId_{0};
    std::atomic<int> ready_{0};
};

TEST_F(Keys, PressDeliversTheExtendedScanCode) {
    ToolResult r = vmsimTool({"press", "0x55"});
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(keyDowns(1), std::vector<DWORD>{0x55});
}

TEST_F(Keys, FirmwareEventsArriveAsTheirKeys) {
    ASSERT_TRUE(vmsim::selectModel(5));
    EXPECT_EQ(vmsimTool({"ignition", "off"}).exitCode, 0u);
    EXPECT_EQ(ecRead(0x99) & 1, 0u);
    EXPECT_EQ(vmsimTool({"emergency"}).exitCode, 0u);
    EXPECT_EQ(ecRead(0x9A) & 0x08, 0x08u);
    EXPECT_EQ(vmsimTool({"battery", "20000"}).exitCode, 0u);  // 24 V system, shut-down 22.0 V
    EXPECT_EQ(keyDowns(3), (std::vector<DWORD>{vmsim::kScanIgnitionOff, vmsim::kScanEmergency,
                                               vmsim::kScanUnderVoltage}));
}

TEST_F(Keys, DelayedIgnitionOffComesAfterThePowerOffDelay) {
    ecWrite(0x95, 0x02);
    ecWrite(0x97, 0x01);  // 10 s
    uint64_t t0 = vmsim::now();
    ToolResult r = vmsimTool({"ignition", "off", "--no-wait"});
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_TRUE(keyDowns(1, 300).empty());
    ASSERT_EQ(vmsimTool({"events"}).out.substr(0, 5), "0x01 ");
    // A running machine delivers it on time.
    r = vmsimTool({"run", "12"});
    EXPECT_EQ(r.out, "events 1\n");
    auto downs = keyDowns(1);
    EXPECT_EQ(downs, std::vector<DWORD>{vmsim::kScanIgnitionOff});
    double elapsed = static_cast<double>(vmsim::now() - t0) / 1e7;
    EXPECT_GE(elapsed, 10.0);
}

}  // namespace
