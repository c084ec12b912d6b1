// The watchdog at a program's end: the switch-off tried again while another user keeps the
// EC, and switch-ons held off so that none enables the watchdog after the end's off.
// Every scenario runs on a thread of its own, as the program's user-interface thread.
#include "quorlan_test_support.h"

#include "../../../tests/support/EcHolder.h"

#include <atomic>
#include <thread>

using namespace qtest;

namespace {

constexpr int kSwitchHeldOff = static_cast<int>(0x80000009u);

class QuorlanWatchdogEnd : public MachineTest {};

// The last switch of the watchdog in its log: 1 enabled, 2 disabled, 0 none.
int LastSwitch() {
    int last = 0;
    for (const vmsim::WatchdogRecord &r : vmsim::watchdogLog())
        if (r.event == vmsim::WatchdogEvent::Enabled || r.event == vmsim::WatchdogEvent::Disabled)
            last = r.event == vmsim::WatchdogEvent::Enabled ? 1 : 2;
    return last;
}

// Another user keeps the EC for a while as the end switches the watchdog off: the off is
// tried again, the kicks going on meanwhile, until it takes; when the user keeps the EC past
// the bound the off fails, the watchdog stays armed and kicked.
TEST_F(QuorlanWatchdogEnd, SwitchOffIsTriedAgainWhileAnotherUserKeepsTheEc) {
    const struct {
        const char *name;
        DWORD heldMs;   // how long the other user keeps the EC from the call
        DWORD boundMs;  // the end's bound
        int result;
    } rows[] = {
        {"given back within the bound", 4000, 10000, 1},
        {"kept past the bound", 5000, 1500, 0},
    };
    for (const auto &row : rows) {
        SetUp();
        SetEc(0x9E, 7);  // 8 s, a kick every 4 s: it outlasts the EC kept
        OnOwnThread([&] {
            CQuorlan q;
            ASSERT_EQ(q.vTimer_WatchdogTimerSwitch(1), 1) << row.name;
            PumpMessages(300);
            vmsim::clearWatchdogLog();
            int result = -1;
            DWORD took = 0;
            {
                EcHolder holder;
                std::thread release([&] {
                    Sleep(row.heldMs);
                    holder.Release();
                });
                DWORD start = GetTickCount();
                result = q.vTimer_WatchdogTimerSwitchOffWithin(row.boundMs);
                took = GetTickCount() - start;
                release.join();
            }
            EXPECT_EQ(result, row.result) << row.name << " (" << took << " ms)";
            EXPECT_EQ(Expiries(), 0) << row.name << ": the watchdog ran out while the EC was kept";
            if (row.result) {
                EXPECT_GE(took, row.heldMs - 100) << row.name;
                EXPECT_EQ(Ec(0x9D) & 1, 0) << row.name;
                vmsim::clearWatchdogLog();
                PumpMessages(1200);
                EXPECT_EQ(Kicks(), 0) << row.name << ": kicks after the off";
            } else {
                EXPECT_GE(took, row.boundMs) << row.name;
                EXPECT_LT(took, row.heldMs) << row.name << ": tried on past the bound";
                EXPECT_EQ(q.getLastErrorNumber(), kPortIoNotReady) << row.name;
                EXPECT_EQ(Ec(0x9D) & 1, 1) << row.name;
                // The EC is free again: the armed watchdog goes on being kicked.
                vmsim::clearWatchdogLog();
                PumpMessages(4500);
                EXPECT_GE(Kicks(), 1) << row.name;
                EXPECT_EQ(Expiries(), 0) << row.name;
                EXPECT_EQ(q.vTimer_WatchdogTimerSwitch(0), 1) << row.name;
            }
        });
    }
}

// A switch-off that fails for another reason than a kept EC is not tried again.
TEST_F(QuorlanWatchdogEnd, SwitchOffThatTheEcDoesNotTakeFailsAtOnce) {
    SetEc(0x9E, 1);
    OnOwnThread([&] {
        CQuorlan q;
        ASSERT_EQ(q.vTimer_WatchdogTimerSwitch(1), 1);
        vmsim::faultNoWrite(vmsim::Space::Ec, 0x9D);
        DWORD start = GetTickCount();
        EXPECT_EQ(q.vTimer_WatchdogTimerSwitchOffWithin(10000), 0);
        EXPECT_LT(GetTickCount() - start, 3000u);
        EXPECT_EQ(q.getLastErrorNumber(), kReadBackMismatch);
        vmsim::clearFaults();
        EXPECT_EQ(q.vTimer_WatchdogTimerSwitch(0), 1);
    });
}

// Held off, a switch-on writes nothing and starts no kicks; released, it works again.
TEST_F(QuorlanWatchdogEnd, HeldOffSwitchOnIsRefusedUntilReleased) {
    SetEc(0x9E, 0);
    OnOwnThread([&] {
        CQuorlan q;
        EXPECT_EQ(q.vTimer_WatchdogTimerHoldOff(1), 1);
        vmsim::clearAccessLog();
        EXPECT_EQ(q.vTimer_WatchdogTimerSwitch(1), 0);
        EXPECT_EQ(q.getLastErrorNumber(), kSwitchHeldOff);
        EXPECT_TRUE(vmsim::ecWrites().empty());
        EXPECT_EQ(Ec(0x9D) & 1, 0);
        PumpMessages(700);
        EXPECT_EQ(Kicks(), 0);
        // A switch-off is never held off.
        EXPECT_EQ(q.vTimer_WatchdogTimerSwitch(0), 1);
        EXPECT_EQ(q.vTimer_WatchdogTimerHoldOff(0), 1);
        EXPECT_EQ(q.vTimer_WatchdogTimerSwitch(1), 1);
        EXPECT_EQ(Ec(0x9D) & 1, 1);
        EXPECT_EQ(q.vTimer_WatchdogTimerSwitch(0), 1);
    });
}

// A switch-on made on a worker while the EC answers slowly (seconds), and the end coming at
// any moment of it: after the end's hold and off the watchdog is off and its last switch is
// the end's off, wherever the switch-on was.
TEST_F(QuorlanWatchdogEnd, ASwitchOnOnAWorkerNeverEnablesTheWatchdogAfterTheEndsOff) {
    for (DWORD endAfterMs : {0u, 200u, 700u, 1300u, 2000u}) {
        SetUp();
        SetEc(0x9E, 15);  // 16 s: no expiry within the scenario
        vmsim::faultNoStatus();
        OnOwnThread([&] {
            CQuorlan end;
            std::atomic<bool> begun{false};
            int switched = -1;
            std::thread worker([&] {
                CQuorlan w;
                begun = true;
                switched = w.vTimer_WatchdogTimerSwitch(1);
            });
            while (!begun) Sleep(1);
            PumpMessages(endAfterMs);
            EXPECT_EQ(end.vTimer_WatchdogTimerHoldOff(1), 1);
            int off = end.vTimer_WatchdogTimerSwitchOffWithin(10000);
            worker.join();
            EXPECT_EQ(off, 1) << endAfterMs << " ms";
            EXPECT_EQ(Ec(0x9D) & 1, 0) << endAfterMs << " ms: switch-on " << switched;
            EXPECT_NE(LastSwitch(), 1) << endAfterMs << " ms: the watchdog was enabled after the end's off";
            EXPECT_EQ(end.vTimer_WatchdogTimerHoldOff(0), 1);
        });
        vmsim::clearFaults();
    }
}

}  // namespace
