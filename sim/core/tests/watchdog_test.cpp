// The EC watchdog in real time: kicks keep it alive, an expiry is recorded
// with the time it ran out and resets the machine (enable bit off).
#include <vmsim/control.h>

#include "winio_port.h"

using namespace porttest;
using vmsim::Space;
using vmsim::WatchdogEvent;

namespace {

constexpr double kTick = 1e7;  // FILETIME units per second

class Watchdog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vmsim::selectModel(1));
        vmsim::clearWatchdogLog();
        ASSERT_TRUE(InitializeWinIo());
        // Written once the log is empty and port I/O has started, since SetPortVal fails before
        // InitializeWinIo. It leaves a timeout record with value 1 at the head of the log.
        ecWrite(0x9E, 1);  // 2 s
    }
    void TearDown() override { ShutdownWinIo(); }

    // Reads the register first so that only bit 0 changes and the other bits survive.
    void enable() { ecWrite(0x9D, ecRead(0x9D) | 0x01); }

    // The sleep-free kick of the watchdog timer callback.
    void fastKick() {
        // Unlike ecWrite, this polls for each status and checks nothing itself. If a loop runs out
        // after 10000 reads, the kick count in the test reveals it.
        out(0x6C, 0x02);
        for (int i = 0; i < 10000 && status() != 0x08; ++i) {
        }
        out(0x68, 0x9F);
        for (int i = 0; i < 10000 && status() != 0x00; ++i) {
        }
        out(0x68, 0xAA);
    }

    static size_t count(const std::vector<vmsim::WatchdogRecord> &log, WatchdogEvent e) {
        size_t n = 0;
        for (const auto &r : log) n += r.event == e;
        return n;
    }
};

TEST_F(Watchdog, KicksKeepItRunningThenItExpiresAndResets) {
    enable();
    // Six rounds of 500 ms make 3 s, longer than the 2 s timeout, so the watchdog survives only if
    // kicks restart it. Odd rounds use fastKick, even ones ecWrite.
    for (int i = 0; i < 6; ++i) {
        Sleep(500);
        if (i % 2) fastKick(); else ecWrite(0x9F, 0xAA);
    }
    uint64_t lastKick = vmsim::now();
    vmsim::WatchdogState w = vmsim::watchdog();
    EXPECT_TRUE(w.enabled);
    EXPECT_EQ(w.expiries, 0u);
    EXPECT_EQ(w.timeoutSeconds, 2u);

    // 2.6 s lies beyond the latest expiry accepted below, 2.0 + 0.3 s.
    Sleep(2600);
    EXPECT_EQ(ecRead(0x9D), 0x06u) << "reset cleared the enable bit only";
    w = vmsim::watchdog();
    EXPECT_FALSE(w.enabled);
    EXPECT_EQ(w.expiries, 1u);
    // Both times become double before the subtraction, because an unsigned difference would wrap
    // if lastExpiry were the smaller.
    EXPECT_NEAR((static_cast<double>(w.lastExpiry) - static_cast<double>(lastKick)) / kTick, 2.0, 0.3);

    auto log = vmsim::watchdogLog();
    EXPECT_EQ(count(log, WatchdogEvent::Enabled), 1u);
    EXPECT_EQ(count(log, WatchdogEvent::Kick), 6u);
    ASSERT_EQ(count(log, WatchdogEvent::Expired), 1u);
    EXPECT_EQ(log.back().event, WatchdogEvent::Expired);
    EXPECT_EQ(log.back().value, 2u);
    EXPECT_EQ(log.back().time, w.lastExpiry);
}

TEST_F(Watchdog, OnlyTheKickValueKicks) {
    enable();
    uint64_t enabledAt = vmsim::now();
    // The writes span 2.5 s, so they would hold off the 2 s expiry if any value counted as a kick.
    for (int i = 0; i < 5; ++i) {
        Sleep(500);
        ecWrite(0x9F, 0x55);
    }
    vmsim::WatchdogState w = vmsim::watchdog();
    EXPECT_EQ(w.expiries, 1u);
    EXPECT_NEAR((static_cast<double>(w.lastExpiry) - static_cast<double>(enabledAt)) / kTick, 2.0, 0.3);
    EXPECT_EQ(count(vmsim::watchdogLog(), WatchdogEvent::Kick), 0u);
}

TEST_F(Watchdog, DisabledWatchdogNeverExpires) {
    enable();
    ecWrite(0x9D, ecRead(0x9D) & ~0x01u);
    Sleep(2500);
    EXPECT_EQ(vmsim::watchdog().expiries, 0u);
    auto log = vmsim::watchdogLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().event, WatchdogEvent::Disabled);
}

TEST_F(Watchdog, TimeoutChangesAreLoggedAndGovernTheNextExpiry) {
    ecWrite(0x9E, 0);  // 1 s
    enable();
    uint64_t enabledAt = vmsim::now();
    // 1.4 s is past the new 1 s timeout but short of the 2 s from SetUp, so an expiry here proves
    // the change took effect. Timeout records hold the register code, not seconds: code 0 means 1
    // s.
    Sleep(1400);
    vmsim::WatchdogState w = vmsim::watchdog();
    EXPECT_EQ(w.timeoutSeconds, 1u);
    EXPECT_EQ(w.expiries, 1u);
    EXPECT_NEAR((static_cast<double>(w.lastExpiry) - static_cast<double>(enabledAt)) / kTick, 1.0, 0.3);
    auto log = vmsim::watchdogLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].event, WatchdogEvent::Timeout);
    EXPECT_EQ(log[0].value, 1u);  // code 1 set by SetUp
    EXPECT_EQ(log[1].event, WatchdogEvent::Timeout);
    EXPECT_EQ(log[1].value, 0u);
}

}  // namespace
