// Does ordinary library use on the thread that kicks the watchdog starve it, and does a
// hang still let it run out?
//
// For the shortest time-outs (1 and 2 s) the watchdog is switched on from a thread
// with a message loop; then that thread makes the calls of one page action without
// pumping messages, as a page handler does, and pumps again. The libraries' read-back
// and answer waits kick the watchdog on that thread, so no page action lets it expire;
// a thread that is really stuck (a plain sleep, a wait on a worker that makes the
// verified calls, a simulated hang) still does. The simulated EC's log gives the
// longest time without a kick and whether the time-out ran out.
#include "quorlan_test_support.h"

#include "Wendrak.h"

#include <algorithm>
#include <cstdio>

using namespace qtest;

namespace {

struct Scenario {
    const char *name;
    std::function<void(CQuorlan &)> run;
    bool waits = true;  // the calls wait for read-backs or answers (and those waits kick)
};

struct Figures {
    double blockMs;    // the calls, without pumping
    double maxGapMs;   // longest time between two kicks around them
    int expiries;
};

void PickerSave(CQuorlan &q) {
    q.vPM_12VShutdownSet(11.0f);
    q.vPM_12VStartupSet(12.0f);
}

// Page actions: the user-interface thread makes them without pumping messages.
const Scenario kPageActions[] = {
    {"one verified switch (power-on timer)", [](CQuorlan &q) { q.vPM_PowerOnTimerEnable(1); }},
    {"voltage picker: shut-down + start-up threshold", PickerSave},
    {"COM2 mode (Super I/O + EC command)", [](CQuorlan &q) { q.vIO_COM2TypeSet(CQuorlan::COM2_TYPE_RS485); }},
    {"COM1 supply twice", [](CQuorlan &q) {
         q.vIO_COM1VoltageSet(5);
         q.vIO_COM1VoltageSet(12);
     }},
    {"power page refresh (13 reads, no wait)",
     [](CQuorlan &q) {
         int i;
         unsigned u;
         float f;
         q.vPM_InputVoltageGet(&i);
         q.vPM_12VShutdownGet(&f);
         q.vPM_12VStartupGet(&f);
         q.vPM_PowerOnTimerEnableStatus(&i);
         q.vPM_PowerOffTimerEnableStatus(&i);
         q.vPM_PowerOnDelayGet(&u);
         q.vPM_PowerOffDelayGet(&u);
         q.vPM_ACCSenseModeGetting(&i);
         q.vPM_PowerButtonGetting(&i);
         q.vPM_ExtennalPowerGetting(&i);
         q.WU_WakeOnACCStatus(&i);
         q.vPM_ACCStatus(&i);
         q.vUPSBatteryCapacity(&i);
     },
     false},
    {"watchdog page apply: time-out + switch on",
     [](CQuorlan &q) {
         unsigned char code = 0;
         q.vTimer_WatchdogTimerGet(&code);
         q.vTimer_WatchdogTimerSet(code);
         q.vTimer_WatchdogTimerSwitch(1);
     }},
    {"wake page apply: RTC switch + alarm",
     [](CQuorlan &q) {
         q.vWU_WakeOnRTCSwitch(1);
         q.vWU_WakeOnRTCTimer(6, 30, 0);
     }},
    {"communication library: WWAN power off + on (another module)",
     [](CQuorlan &) {
         CWendrak w;
         w.vCM_WWANPowerOnOff(0);
         w.vCM_WWANPowerOnOff(1);
     }},
};

class QuorlanWatchdogLoad : public MachineTest {
protected:
    // Switches the watchdog on with time-out `code` from a thread of its own, pumps,
    // runs `block` on that thread without pumping, pumps again, switches off.
    Figures Measure(unsigned char code, const std::function<void(CQuorlan &)> &block) {
        SetUp();
        SetEc(0x9E, code);
        Figures fig{};
        OnOwnThread([&] {
            CQuorlan q;
            if (q.vTimer_WatchdogTimerSwitch(1) != 1) {
                ADD_FAILURE() << "switch on";
                return;
            }
            PumpMessages(1000);
            LARGE_INTEGER f, a, b;
            QueryPerformanceFrequency(&f);
            QueryPerformanceCounter(&a);
            block(q);
            QueryPerformanceCounter(&b);
            PumpMessages(1000);
            fig.blockMs = (b.QuadPart - a.QuadPart) * 1000.0 / f.QuadPart;
            std::vector<double> kicks = KickTimesMs();
            for (size_t i = 1; i < kicks.size(); ++i)
                fig.maxGapMs = std::max(fig.maxGapMs, kicks[i] - kicks[i - 1]);
            fig.expiries = Expiries();
            q.vTimer_WatchdogTimerSwitch(0);
        });
        return fig;
    }
};

TEST_F(QuorlanWatchdogLoad, NoPageActionStarvesTheShortestTimeouts) {
    std::string table = "time-out | action | calls took | longest time without a kick | expired\n";
    for (unsigned char code : {0, 1}) {
        for (const Scenario &s : kPageActions) {
            Figures fig = Measure(code, s.run);
            char line[256];
            std::snprintf(line, sizeof line, "%d s | %s | %.0f ms | %.0f ms | %s\n", code + 1, s.name, fig.blockMs,
                          fig.maxGapMs, fig.expiries ? "yes" : "no");
            table += line;
            EXPECT_EQ(fig.expiries, 0) << code + 1 << " s time-out starved by: " << s.name;
            const double period = (code + 1) * 1000.0 / 4;
            if (s.waits) {
                // The waits kick at the timer's period (a quarter of the time-out), with room
                // for the EC transactions between two waits.
                EXPECT_LT(fig.maxGapMs, (code + 1) * 1000.0 * 0.75) << code + 1 << " s, " << s.name;
            } else {
                // Calls without a wait hold the kicks back for as long as they take, which a
                // loaded machine stretches: the timer kicked within a period before them and
                // kicks again as soon as the thread pumps.
                EXPECT_LT(fig.maxGapMs, fig.blockMs + 2 * period) << code + 1 << " s, " << s.name;
            }
        }
    }
    std::printf("\n%s\n", table.c_str());
    std::fflush(stdout);
}

// The picker's save takes longer than a 1 s time-out: its waits keep the watchdog fed.
TEST_F(QuorlanWatchdogLoad, PickerSaveAtOneSecondDoesNotExpire) {
    Figures fig = Measure(0, PickerSave);
    EXPECT_GT(fig.blockMs, 1000.0) << "the save must outlast the time-out for this to prove anything";
    EXPECT_EQ(fig.expiries, 0);
}

// A hung user-interface thread is still seen.
TEST_F(QuorlanWatchdogLoad, HangsStillExpireAtOneSecond) {
    struct Hang {
        const char *name;
        std::function<void(CQuorlan &)> run;
    } hangs[] = {
        {"plain sleep of the kicking thread", [](CQuorlan &) { Sleep(1600); }},
        {"worker makes verified calls while the kicking thread waits for it",
         [](CQuorlan &) {
             std::thread worker([] {
                 CQuorlan w;
                 PickerSave(w);
             });
             worker.join();
         }},
        {"simulated hang, then a picker save on the kicking thread",
         [](CQuorlan &q) {
             q.vTimer_WatchdogTimerSimulate();
             PickerSave(q);
         }},
    };
    for (const Hang &h : hangs) {
        Figures fig = Measure(0, h.run);
        EXPECT_GE(fig.expiries, 1) << h.name << " (took " << fig.blockMs << " ms, longest gap " << fig.maxGapMs
                                   << " ms)";
    }
}

// Switching off stops the waits' kicks too: a later wait on that thread kicks nothing.
TEST_F(QuorlanWatchdogLoad, SwitchOffEndsTheWaitsKicks) {
    SetEc(0x9E, 0);
    OnOwnThread([&] {
        CQuorlan q;
        ASSERT_EQ(q.vTimer_WatchdogTimerSwitch(1), 1);
        PumpMessages(600);
        ASSERT_EQ(q.vTimer_WatchdogTimerSwitch(0), 1);
        vmsim::clearWatchdogLog();
        PickerSave(q);
        EXPECT_EQ(Kicks(), 0);
    });
}

}  // namespace
