// Can ordinary library use on the thread that kicks the watchdog starve it?
// For the shortest time-outs (1, 2 and 3 s) the watchdog is switched on from a
// thread with a message loop; then that thread makes the calls of one page action
// without pumping messages, as a page handler does, and pumps again. The simulated
// EC's log gives the longest time without a kick and whether the time-out ran out.
#include "quorlan_test_support.h"

#include <algorithm>
#include <cstdio>

using namespace qtest;

namespace {

struct Scenario {
    const char *name;
    std::function<void(CQuorlan &)> run;
};

struct Figures {
    double blockMs;    // the calls, without pumping
    double maxGapMs;   // longest time between two kicks around them
    int expiries;
};

const Scenario kScenarios[] = {
    {"one verified switch (power-on timer)", [](CQuorlan &q) { q.vPM_PowerOnTimerEnable(1); }},
    {"voltage picker: shut-down + start-up threshold",
     [](CQuorlan &q) {
         q.vPM_12VShutdownSet(11.0f);
         q.vPM_12VStartupSet(12.0f);
     }},
    {"COM2 mode (Super I/O + EC command)", [](CQuorlan &q) { q.vIO_COM2TypeSet(CQuorlan::COM2_TYPE_RS485); }},
    {"power page refresh (13 reads)",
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
     }},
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
};

class QuorlanWatchdogLoad : public MachineTest {
protected:
    Figures Measure(unsigned char code, const Scenario &scenario) {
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
            scenario.run(q);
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

TEST_F(QuorlanWatchdogLoad, PageActionsAgainstTheShortestTimeouts) {
    std::string table = "time-out | action | calls took | longest time without a kick | expired\n";
    for (unsigned char code : {0, 1, 2}) {
        for (const Scenario &s : kScenarios) {
            Figures fig = Measure(code, s);
            char line[256];
            std::snprintf(line, sizeof line, "%d s | %s | %.0f ms | %.0f ms | %s\n", code + 1, s.name, fig.blockMs,
                          fig.maxGapMs, fig.expiries ? "yes" : "no");
            table += line;
            RecordProperty(std::string("t") + std::to_string(code + 1) + "s " + s.name,
                           std::to_string(static_cast<int>(fig.blockMs)) + " ms block, " +
                               std::to_string(static_cast<int>(fig.maxGapMs)) + " ms gap, " +
                               (fig.expiries ? "expired" : "kept"));
            // A longest gap always covers the calls themselves.
            EXPECT_GE(fig.maxGapMs + 50, fig.blockMs) << s.name;
            if (code == 2) {
                // 3 s: every single page action leaves the watchdog kicked.
                EXPECT_EQ(fig.expiries, 0) << "3 s time-out starved by: " << s.name;
            }
            if (code == 0 && std::string(s.name).rfind("voltage picker", 0) == 0) {
                // Two verified setters block for more than a second: a 1 s watchdog runs out.
                EXPECT_GE(fig.expiries, 1) << s.name;
            }
        }
    }
    std::printf("\n%s\n", table.c_str());
    std::fflush(stdout);
}

}  // namespace
