// vmsim.exe's button and firmware events arrive as extended key-downs at a
// low-level keyboard hook in this process.
#include <vmsim/control.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tool_run.h"

using namespace porttest;
using namespace tooltest;

namespace {

// Catches the key events that vmsim.exe injects and compares their scan codes with the expected
// ones. The hook runs on a thread of its own and appends each event to a list shared under a
// mutex, which keyDowns polls from the test thread. SetUp waits until the hook is in place, and
// TearDown ends the thread's message loop before the base class closes the driver.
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
    // Passed on in every case, so the hook only observes and swallows no key.
    return CallNextHookEx(nullptr, code, wp, lp);
}

// A low-level keyboard hook on a thread with its own message loop.
class Keys : public Tool {
protected:
    void SetUp() override {
        Tool::SetUp();
        thread_ = std::thread([this] {
            MSG msg;
            // Creates the thread's message queue before its id is published, since WM_QUIT can
            // only be posted to a thread that has one.
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
            threadId_ = GetCurrentThreadId();
            HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, hookProc, GetModuleHandleW(nullptr), 0);
            // Set after threadId_, so SetUp finds both valid. A failed hook gives -1, which also
            // ends the wait.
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
        // Rebuilt on every pass. On timeout the keys seen so far are returned, so callers compare
        // the whole list.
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
    // Each tool run ends before the next starts, which fixes the order.
    EXPECT_EQ(keyDowns(3), (std::vector<DWORD>{vmsim::kScanIgnitionOff, vmsim::kScanEmergency,
                                               vmsim::kScanUnderVoltage}));
}

TEST_F(Keys, DelayedIgnitionOffComesAfterThePowerOffDelay) {
    ecWrite(0x95, 0x02);
    ecWrite(0x97, 0x01);  // 10 s
    uint64_t t0 = vmsim::now();
    ToolResult r = vmsimTool({"ignition", "off", "--no-wait"});
    EXPECT_EQ(r.exitCode, 0u);
    // Waits 300 ms for a key that must not come yet.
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
