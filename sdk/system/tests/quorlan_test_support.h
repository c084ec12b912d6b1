// Shared fixture and helpers of the Quorlan tests: a fresh simulated machine per
// test, register shorthands, stdout capture for trace lines, a message pump.
#pragma once

#include "Quorlan.h"

#include <gtest/gtest.h>
#include <hwaccess/StdoutCapture.h>
#include <vmsim/control.h>
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qtest {

constexpr int kPortIoNotReady = static_cast<int>(0x80000002u);
constexpr int kInvalidArgument = static_cast<int>(0x80000003u);
constexpr int kModelNotSupported = static_cast<int>(0x80000004u);
constexpr int kReadBackMismatch = static_cast<int>(0x80000006u);
constexpr int kNoKickTimer = static_cast<int>(0x80000008u);
constexpr int kBatteryRead = static_cast<int>(0x80040002u);
constexpr int kBrightnessUnavailable = static_cast<int>(0x80020001u);

inline uint8_t Ec(uint32_t addr) { return vmsim::read(vmsim::Space::Ec, addr); }
inline void SetEc(uint32_t addr, uint8_t v) { vmsim::write(vmsim::Space::Ec, addr, v); }
inline uint8_t Rtc(uint32_t addr) { return vmsim::read(vmsim::Space::Rtc, addr); }
inline void SetRtc(uint32_t addr, uint8_t v) { vmsim::write(vmsim::Space::Rtc, addr, v); }
inline uint8_t Cmos(uint32_t addr) { return vmsim::read(vmsim::Space::Cmos, addr); }
inline uint8_t SioUart(uint32_t reg) { return vmsim::read(vmsim::Space::Sio, vmsim::sioAddr(1, reg)); }
inline void SetSioUart(uint32_t reg, uint8_t v) { vmsim::write(vmsim::Space::Sio, vmsim::sioAddr(1, reg), v); }

// Port writes of the access log as (port, value), in order.
inline std::vector<std::pair<int, int>> PortWrites(uint16_t lo, uint16_t hi) {
    std::vector<std::pair<int, int>> out;
    for (const vmsim::PortAccess &a : vmsim::accessLog())
        if (a.write && a.port >= lo && a.port <= hi)
            out.emplace_back(a.port, a.value);
    return out;
}

using hwaccess::StdoutCapture;

// Runs this thread's message loop for `ms` milliseconds (timers fire in it).
inline void PumpMessages(DWORD ms) {
    DWORD start = GetTickCount();
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= ms)
            return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

// Fresh machine of `model` for every test; faults and logs cleared.
class MachineTest : public ::testing::Test {
protected:
    explicit MachineTest(int model = 1) : model_(model) {}
    void SetUp() override {
        ASSERT_TRUE(vmsim::selectModel(model_));
        vmsim::clearFaults();
        vmsim::clearAccessLog();
        vmsim::clearWatchdogLog();
    }
    void TearDown() override { vmsim::clearFaults(); }
    int model_;
};

}  // namespace qtest

#include <functional>
#include <thread>

namespace qtest {

// Runs `body` on a thread of its own, as a user-interface thread of the program:
// thread timers it starts live in that thread's message loop and end with it.
inline void OnOwnThread(const std::function<void()> &body) {
    std::thread t(body);
    t.join();
}

// Watchdog log shorthands (times in milliseconds from the FILETIME records).
inline std::vector<double> KickTimesMs() {
    std::vector<double> out;
    for (const vmsim::WatchdogRecord &r : vmsim::watchdogLog())
        if (r.event == vmsim::WatchdogEvent::Kick || r.event == vmsim::WatchdogEvent::Enabled)
            out.push_back(r.time / 10000.0);
    return out;
}
inline int Expiries() {
    int n = 0;
    for (const vmsim::WatchdogRecord &r : vmsim::watchdogLog())
        if (r.event == vmsim::WatchdogEvent::Expired)
            ++n;
    return n;
}
inline int Kicks() {
    int n = 0;
    for (const vmsim::WatchdogRecord &r : vmsim::watchdogLog())
        if (r.event == vmsim::WatchdogEvent::Kick)
            ++n;
    return n;
}

}  // namespace qtest
