// The watchdog against the simulated EC: kick periods, kicks from the calling
// thread's message loop, expiry when the kicks stop, switching off.
// Every scenario runs on a thread of its own, so its kick timer dies with it.
#include "quorlan_test_support.h"

#include <algorithm>
#include <atomic>
#include <thread>

using namespace qtest;

// The worker-thread variant of the watchdog switch is not exported for callers.
struct CQuorlanTestPeer {
    static int switchOnWorkerThread(CQuorlan &q, int on) { return q.vTimer_WatchdogTimerSwitch_multithread(on); }
};

namespace {

class QuorlanWatchdog : public MachineTest {};

double MedianInterval(const std::vector<double> &t) {
    std::vector<double> d;
    for (size_t i = 1; i < t.size(); ++i)
        d.push_back(t[i] - t[i - 1]);
    if (d.empty())
        return 0;
    std::sort(d.begin(), d.end());
    return d[d.size() / 2];
}

// The longest time between two of `t` (ms); `times` gets each one after the first,
// from the first.
double LongestGap(const std::vector<double> &t, std::string *times) {
    double longest = 0;
    for (size_t i = 1; i < t.size(); ++i) {
        longest = std::max(longest, t[i] - t[i - 1]);
        *times += " " + std::to_string(static_cast<long long>(t[i] - t[0]));
    }
    return longest;
}

// Clears the watchdog log and runs this thread's message loop for `ms`: the time it
// pumped, measured from before the clear and rounded up (a loaded machine overruns the
// pump, by a few hundred milliseconds at times).
DWORD ClearLogAndPump(DWORD ms) {
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    vmsim::clearWatchdogLog();
    PumpMessages(ms);
    QueryPerformanceCounter(&b);
    return static_cast<DWORD>(((b.QuadPart - a.QuadPart) * 1000 + f.QuadPart - 1) / f.QuadPart);
}

// The most kicks that one kick timer of `period` makes while its thread pumps for
// `pumpedMs` from a cleared log: one for a tick that fell due before (a switch-on's
// read-back wait kicks by itself and leaves the timer's tick waiting) and one for each
// period that began while it pumped. A tick keeps to the timer's schedule however late it
// was taken, so a late tick and the next one can come a few milliseconds apart: only the
// count against the time pumped tells one timer from two, not the spacing of the kicks.
int MostKicksOfOneTimer(DWORD pumpedMs, UINT period) {
    return 1 + static_cast<int>((pumpedMs + period - 1) / period);
}

TEST_F(QuorlanWatchdog, KickPeriodIsAQuarterUpTo3sAndHalfAbove) {
    const struct {
        unsigned char code;
        int period;
    } rows[] = {{0, 250}, {1, 500}, {2, 750}, {3, 2000}, {4, 2500}, {127, 64000}, {255, 128000}};
    OnOwnThread([&] {
        CQuorlan q;
        for (const auto &row : rows) {
            ASSERT_EQ(q.vTimer_WatchdogTimerSet(row.code), 1);
            EXPECT_EQ(Ec(0x9E), row.code);
            unsigned char code = 0;
            EXPECT_EQ(q.vTimer_WatchdogTimerGet(&code), 1);
            EXPECT_EQ(code, row.code);
            // This thread does not pump here: one kick now keeps the read-back of the
            // switch within the shortest time-out.
            ASSERT_EQ(q.vTimer_WatchdogTimerReset(), 1);
            StdoutCapture out;
            ASSERT_EQ(q.vTimer_WatchdogTimerSwitch(1), 1);
            std::string text = out.Stop();
            EXPECT_NE(text.find("uElapse = " + std::to_string(row.period) + "\n"), std::string::npos) << text;
            EXPECT_NE(text.find("I'm going to triggle on watchdog\n"), std::string::npos);
        }
        EXPECT_EQ(q.vTimer_WatchdogTimerSwitch(0), 1);
    });
}

TEST_F(QuorlanWatchdog, MessageLoopKicksAtThePeriodAndAHungLoopLetsItExpire) {
    for (unsigned char code : {0, 2}) {
        SetUp();
        SetEc(0x9E, code);
        double expected = code == 0 ? 250 : 750;
        OnOwnThread([&] {
            CQuorlan q;
            ASSERT_EQ(q.vTimer_WatchdogTimerSwitch(1), 1);
            EXPECT_EQ(Ec(0x9D) & 1, 1);
            PumpMessages(code == 0 ? 2000 : 3200);
            std::vector<double> kicks = KickTimesMs();
            EXPECT_GE(Kicks(), 4) << "code " << int(code);
            double median = MedianInterval(kicks);
            EXPECT_GT(median, expected * 0.8) << "code " << int(code);
            EXPECT_LT(median, expected * 1.6) << "code " << int(code);
            EXPECT_EQ(Expiries(), 0);

            // The same thread stops pumping: no kicks, the EC times out.
            Sleep((code + 1) * 1000 + 600);
            EXPECT_EQ(Expiries(), 1) << "code " << int(code);
            EXPECT_EQ(Ec(0x9D) & 1, 0) << "the EC disables the watchdog at its reset";
            EXPECT_EQ(q.vTimer_WatchdogTimerSwitch(0), 1);
        });
    }
}

TEST_F(QuorlanWatchdog, SimulateStopsTheKicksAndSwitchingOnAgainResumesThem) {
    SetEc(0x9E, 0);
    OnOwnThread([&] {
        CQuorlan q;
        ASSERT_EQ(q.vTimer_WatchdogTimerSwitch(1), 1);
        PumpMessages(800);
        EXPECT_GE(Kicks(), 2);
        EXPECT_EQ(q.vTimer_WatchdogTimerSimulate(), 1);
        vmsim::clearWatchdogLog();
        StdoutCapture out;
        PumpMessages(1800);
        std::string text = out.Stop();
        EXPECT_EQ(Kicks(), 0);
        EXPECT_EQ(Expiries(), 1);
        EXPECT_NE(text.find("ResetWatchDogTimerProc , I'm in\n"), std::string::npos) << "the timer still ticks";
        EXPECT_EQ(text.find("clear watch dog\n"), std::string::npos);

        ASSERT_EQ(q.vTimer_WatchdogTimerSwitch(1), 1);
        vmsim::clearWatchdogLog();
        PumpMessages(1800);
        EXPECT_GE(Kicks(), 4);
        EXPECT_EQ(Expiries(), 0);
        EXPECT_EQ(q.vTimer_WatchdogTimerSwitch(0), 1);
    });
}

TEST_F(QuorlanWatchdog, SecondSwitchOnReplacesTheTimerWithTheCurrentPeriod) {
    // 2 s time-out: two switch-ons in a row block the thread for about 1.1 s,
    // which a 1 s watchdog would not survive (see the load test).
    SetEc(0x9E, 1);
    OnOwnThread([&] {
        CQuorlan q;
        ASSERT_EQ(q.vTimer_WatchdogTimerSwitch(1), 1);
        ASSERT_EQ(q.vTimer_WatchdogTimerSwitch(1), 1);
        DWORD pumped = ClearLogAndPump(2600);
        int kicks = Kicks();
        EXPECT_GE(kicks, 3);
        EXPECT_LE(kicks, MostKicksOfOneTimer(pumped, 500))
            << "two timers would kick twice as often (" << pumped << " ms pumped)";

        ASSERT_EQ(q.vTimer_WatchdogTimerSet(2), 1);
        StdoutCapture out;
        ASSERT_EQ(q.vTimer_WatchdogTimerSwitch(1), 1);
        EXPECT_NE(out.Stop().find("uElapse = 750\n"), std::string::npos);
        pumped = ClearLogAndPump(2400);
        kicks = Kicks();
        ASSERT_GE(kicks, 3);
        EXPECT_LE(kicks, MostKicksOfOneTimer(pumped, 750)) << pumped << " ms pumped";
        // At the new period: the kicks after the first (which may be the tick that fell due
        // during the switch) come 750 ms apart, not 500.
        std::vector<double> times = KickTimesMs();
        times.erase(times.begin());
        EXPECT_GT(MedianInterval(times), 750 * 0.8);
        EXPECT_EQ(Expiries(), 0);
        EXPECT_EQ(q.vTimer_WatchdogTimerSwitch(0), 1);
    });
}

TEST_F(QuorlanWatchdog, SwitchOffClearsTheBitAndStopsTheKicks) {
    SetEc(0x9E, 0);
    SetEc(0x9D, 0x06);  // WWAN bits of the communication library
    OnOwnThread([&] {
        CQuorlan q;
        ASSERT_EQ(q.vTimer_WatchdogTimerSwitch(1), 1);
        EXPECT_EQ(Ec(0x9D), 0x07);
        int on = -1;
        EXPECT_EQ(q.vTimer_WatchdogTimerStatus(&on), 1);
        EXPECT_EQ(on, 1);
        PumpMessages(600);
        ASSERT_EQ(q.vTimer_WatchdogTimerSwitch(0), 1);
        EXPECT_EQ(Ec(0x9D), 0x06);
        EXPECT_EQ(q.vTimer_WatchdogTimerStatus(&on), 1);
        EXPECT_EQ(on, 0);
        vmsim::clearWatchdogLog();
        PumpMessages(1000);
        EXPECT_EQ(Kicks(), 0);
    });
}

TEST_F(QuorlanWatchdog, FailedSwitchOffKeepsKicking) {
    SetEc(0x9E, 1);  // 2 s, 500 ms kicks
    OnOwnThread([&] {
        CQuorlan q;
        ASSERT_EQ(q.vTimer_WatchdogTimerSwitch(1), 1);
        PumpMessages(300);
        vmsim::faultNoWrite(vmsim::Space::Ec, 0x9D);
        EXPECT_EQ(q.vTimer_WatchdogTimerSwitch(0), 0);
        EXPECT_EQ(q.getLastErrorNumber(), kReadBackMismatch);
        EXPECT_EQ(Ec(0x9D) & 1, 1) << "the watchdog is still armed";
        vmsim::clearWatchdogLog();
        PumpMessages(2600);
        EXPECT_GE(Kicks(), 3) << "an armed watchdog must go on being kicked";
        EXPECT_EQ(Expiries(), 0);
        vmsim::clearFaults();
        EXPECT_EQ(q.vTimer_WatchdogTimerSwitch(0), 1);
        vmsim::clearWatchdogLog();
        PumpMessages(700);
        EXPECT_EQ(Kicks(), 0);
    });
}

TEST_F(QuorlanWatchdog, KicksOutliveTheObjectThatStartedThem) {
    SetEc(0x9E, 0);
    OnOwnThread([&] {
        {
            CQuorlan page;
            ASSERT_EQ(page.vTimer_WatchdogTimerSwitch(1), 1);
        }
        vmsim::clearWatchdogLog();
        PumpMessages(2000);
        EXPECT_GE(Kicks(), 5);
        EXPECT_EQ(Expiries(), 0);
        // Another object switches the watchdog off: the timer of the first stops too.
        CQuorlan other;
        EXPECT_EQ(other.vTimer_WatchdogTimerSwitch(0), 1);
        vmsim::clearWatchdogLog();
        PumpMessages(1200);
        EXPECT_EQ(Ec(0x9D) & 1, 0);
        EXPECT_EQ(Kicks(), 0);
        EXPECT_EQ(Expiries(), 0);
    });
}

// Two pages, each with its own library object, switch the watchdog on and off in
// turn: the process has one kick timer (a kick per period while on, whichever
// object switched it on last) and a switch-off through either object stops it.
TEST_F(QuorlanWatchdog, OneKickTimerWhicheverObjectSwitchesItOnAndNoKickAfterOff) {
    SetEc(0x9E, 0);  // 1 s, a kick every 250 ms: about 5 in the second pumped after each step
    const struct {
        int object;
        int on;
    } steps[] = {{0, 1}, {1, 1}, {0, 0}, {1, 1}, {0, 1}, {1, 0}, {0, 1}, {0, 1}, {1, 0}};
    OnOwnThread([&] {
        CQuorlan pages[2];
        for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
            ASSERT_EQ(pages[steps[i].object].vTimer_WatchdogTimerSwitch(steps[i].on), 1) << "step " << i;
            DWORD pumped = ClearLogAndPump(1000);
            int kicks = Kicks();
            if (steps[i].on) {
                EXPECT_GE(kicks, 3) << "step " << i;
                EXPECT_LE(kicks, MostKicksOfOneTimer(pumped, 250))
                    << "step " << i << ": more than one kick timer (" << pumped << " ms pumped)";
            } else {
                EXPECT_EQ(kicks, 0) << "step " << i << ": kicks after the switch-off";
            }
            EXPECT_EQ(Expiries(), 0) << "step " << i;
        }
    });
}

// A program switches the watchdog on or off from a worker (the slow EC work off its
// user-interface thread) while another thread pumps messages, as its user-interface
// thread does. A switch-on leaves the kick timer on the worker, which ends: only when the
// pumping thread takes the timer over does the watchdog stay kicked, at the period of its
// time-out. A switch-off from the worker stops the pumping thread's timer.
TEST_F(QuorlanWatchdog, SwitchFromAWorkerWithTheKicksOnThePumpingThread) {
    const struct {
        const char *name;
        bool onBefore;  // the pumping thread switched the watchdog on before the worker ran
        int workerOn;   // what the worker switches
        bool moveHere;  // the pumping thread then takes the kick timer over
        int moveResult;
        bool kicked;    // kicks at the period and no expiry while the pumping thread pumps
        bool armed;     // the enable bit after the pumping
    } rows[] = {
        {"on from a worker, kicks taken over", false, 1, true, 1, true, true},
        {"on from a worker, kicks left on the ended worker", false, 1, false, 0, false, false},
        {"on from a worker over a running timer, kicks taken over", true, 1, true, 1, true, true},
        {"off from a worker", true, 0, false, 0, false, false},
        {"off from a worker, then a take-over", true, 0, true, 0, false, false},
    };
    for (const auto &row : rows) {
        SetUp();
        SetEc(0x9E, 1);  // 2 s, a kick every 500 ms
        OnOwnThread([&] {
            CQuorlan page;
            if (row.onBefore) {
                ASSERT_EQ(page.vTimer_WatchdogTimerSwitch(1), 1) << row.name;
                PumpMessages(300);
            }
            int switched = 0;
            std::thread worker([&] {
                CQuorlan w;
                switched = w.vTimer_WatchdogTimerSwitch(row.workerOn);
            });
            worker.join();
            ASSERT_EQ(switched, 1) << row.name;
            if (row.moveHere) {
                EXPECT_EQ(page.vTimer_WatchdogTimerKickHere(), row.moveResult) << row.name;
                if (!row.moveResult) {
                    EXPECT_EQ(page.getLastErrorNumber(), kNoKickTimer) << row.name;
                }
            }
            vmsim::clearWatchdogLog();
            PumpMessages(4500);
            int kicks = Kicks();
            if (row.kicked) {
                EXPECT_GE(kicks, 6) << row.name;
                EXPECT_LE(kicks, 12) << row.name << ": more than one kick timer";
                double median = MedianInterval(KickTimesMs());
                EXPECT_GT(median, 500 * 0.8) << row.name;
                EXPECT_LT(median, 500 * 1.6) << row.name;
                EXPECT_EQ(Expiries(), 0) << row.name;
            } else {
                EXPECT_EQ(kicks, 0) << row.name;
                EXPECT_EQ(Expiries(), row.workerOn ? 1 : 0) << row.name;
            }
            EXPECT_EQ(Ec(0x9D) & 1, row.armed ? 1 : 0) << row.name;
            EXPECT_EQ(page.vTimer_WatchdogTimerSwitch(0), 1) << row.name;
        });
    }
}

// Taking the kicks over needs a kick timer, and a simulated hang stays one.
TEST_F(QuorlanWatchdog, KickHereFailsWithoutAKickTimerAndKeepsASimulatedHang) {
    SetEc(0x9E, 0);
    OnOwnThread([&] {
        CQuorlan q;
        EXPECT_EQ(q.vTimer_WatchdogTimerKickHere(), 0);
        EXPECT_EQ(q.getLastErrorNumber(), kNoKickTimer);

        ASSERT_EQ(q.vTimer_WatchdogTimerSwitch(1), 1);
        PumpMessages(300);
        EXPECT_EQ(q.vTimer_WatchdogTimerSimulate(), 1);
        vmsim::clearWatchdogLog();
        EXPECT_EQ(q.vTimer_WatchdogTimerKickHere(), 1);
        PumpMessages(1800);
        EXPECT_EQ(Kicks(), 0);
        EXPECT_EQ(Expiries(), 1);
    });
}

// Another user keeps the EC a moment just as a kick falls due (4 s time-out, a kick every
// 2 s): the kick, which waits only briefly for the EC, is tried again soon after, not a
// whole period later, when the time-out would have run out.
TEST_F(QuorlanWatchdog, AKickSkippedWhileTheEcIsKeptIsTriedAgainSoon) {
    SetEc(0x9E, 3);
    OnOwnThread([&] {
        CQuorlan q;
        vmsim::clearWatchdogLog();
        DWORD t0 = GetTickCount();
        ASSERT_EQ(q.vTimer_WatchdogTimerSwitch(1), 1);
        std::thread holder([t0] {
            Sleep(1700 - std::min<DWORD>(GetTickCount() - t0, 1700));
            HANDLE ec = CreateMutexW(nullptr, FALSE, L"Global\\Access_EC");
            WaitForSingleObject(ec, INFINITE);
            Sleep(700);  // over the tick at 2 s
            ReleaseMutex(ec);
            CloseHandle(ec);
        });
        PumpMessages(5000 - std::min<DWORD>(GetTickCount() - t0, 5000));
        holder.join();
        std::string times;
        double longest = LongestGap(KickTimesMs(), &times);
        // The retry lands about 2.6 s after the last kick (the tick at 2 s, its brief wait, a
        // quarter period); the next tick would come only at 4 s, with the time-out.
        EXPECT_LE(longest, 3300.0) << "kicks (and the enabling) at" << times << " ms";
        EXPECT_EQ(Expiries(), 0) << "kicks (and the enabling) at" << times << " ms";
        EXPECT_EQ(q.vTimer_WatchdogTimerSwitch(0), 1);
    });
}

// A worker of this very process reads the EC one transaction after the other while the EC
// shows no status (each takes most of a second, with hardly a gap between them): the kick
// timer's brief tries would miss the EC again and again. The kick it missed is made by the
// worker's next transaction, so no gap is longer than a period, a transaction and a kick.
TEST_F(QuorlanWatchdog, AKickThatAWorkerOfTheProcessHeldUpIsMadeByItsNextTransaction) {
    SetEc(0x9E, 3);
    OnOwnThread([&] {
        CQuorlan q;
        ASSERT_EQ(q.vTimer_WatchdogTimerSwitch(1), 1);
        vmsim::faultNoStatus();
        // One kick and one transaction on their own, as this machine makes them now.
        vmsim::clearWatchdogLog();
        DWORD before = GetTickCount();
        q.vTimer_WatchdogTimerReset();
        DWORD kick = GetTickCount() - before;
        unsigned char code = 0;
        before = GetTickCount();
        q.vTimer_WatchdogTimerGet(&code);
        DWORD transaction = GetTickCount() - before;
        std::atomic<bool> stop{false};
        std::atomic<int> reads{0};
        auto nowMs = [] {
            FILETIME ft;
            GetSystemTimeAsFileTime(&ft);
            return ((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) / 10000.0;
        };
        // The gaps from the last kick before the worker started to the end of the pumping.
        std::vector<double> kicks = KickTimesMs();
        if (kicks.empty())
            kicks.push_back(nowMs());
        kicks.erase(kicks.begin(), kicks.end() - 1);
        vmsim::clearWatchdogLog();
        // The worker waits for the EC as long as a kick of a loaded machine may keep it (a
        // read that gave up would only try the EC for the next minute, and miss it).
        ::SetEnvironmentVariableW(L"VELMORA_EC_LOCK_WAIT_MS", L"20000");
        std::thread worker([&] {
            CQuorlan w;
            unsigned char c = 0;
            while (!stop) {
                if (w.vTimer_WatchdogTimerGet(&c))
                    ++reads;
                else
                    Sleep(50);
            }
        });
        PumpMessages(9000);
        double end = nowMs();
        stop = true;
        worker.join();
        ::SetEnvironmentVariableW(L"VELMORA_EC_LOCK_WAIT_MS", nullptr);
        vmsim::clearFaults();
        for (double t : KickTimesMs())
            if (t <= end)
                kicks.push_back(t);
        kicks.push_back(end);
        std::string times;
        double longest = LongestGap(kicks, &times);
        double allowed = 2000.0 + transaction + kick + 300;
        EXPECT_LE(longest, allowed) << "kicks (then the end) at" << times << " ms; a kick took " << kick << " ms, a read "
                                    << transaction << " ms, the worker read " << reads << " times";
        EXPECT_EQ(Expiries(), 0) << "kicks (then the end) at" << times << " ms";
        EXPECT_GE(reads, 3);
        printf("[ worker's reads ] longest kick gap %.0f ms (allowed %.0f; a kick %lu ms, a read %lu ms), %d reads, "
               "kicks (then the end) at%s ms\n",
               longest, allowed, kick, transaction, reads.load(), times.c_str());
        EXPECT_EQ(q.vTimer_WatchdogTimerSwitch(0), 1);
    });
}

// The read-back wait after the enabling write kicks at once and lasts its 500 ms from the
// write: a kick that itself takes longer (an EC that shows no status) is not followed by
// another 500 ms before the read-back.
TEST_F(QuorlanWatchdog, TheReadBackAfterASlowFirstKickIsNotDelayedFurther) {
    SetEc(0x9E, 3);
    OnOwnThread([&] {
        CQuorlan q;
        vmsim::faultNoStatus();
        vmsim::clearWatchdogLog();
        vmsim::clearAccessLog();
        ASSERT_EQ(q.vTimer_WatchdogTimerSwitch(1), 1);
        std::vector<vmsim::PortAccess> access = vmsim::accessLog();
        std::vector<vmsim::WatchdogRecord> log = vmsim::watchdogLog();
        vmsim::clearFaults();
        uint64_t enabled = 0, kicked = 0, readBack = 0;
        for (const auto &r : log) {
            if (r.event == vmsim::WatchdogEvent::Enabled && !enabled)
                enabled = r.time;
            else if (r.event == vmsim::WatchdogEvent::Kick && enabled && !kicked)
                kicked = r.time;
        }
        ASSERT_NE(enabled, 0u);
        ASSERT_NE(kicked, 0u) << "the wait did not kick";
        for (const auto &a : access)
            if (a.time > kicked && a.write && a.port == 0x6C && a.value == 0x01 && !readBack)
                readBack = a.time;
        ASSERT_NE(readBack, 0u) << "no read-back after the kick";
        double kick = (kicked - enabled) / 10000.0, wait = (readBack - enabled) / 10000.0;
        printf("[ read-back wait ] the first kick %.0f ms after the enabling write, the read-back %.0f ms after it\n", kick,
               wait);
        EXPECT_GE(wait, 490.0);
        EXPECT_LE(wait, std::max(500.0, kick) + 200.0) << "the first kick took " << kick << " ms";
        EXPECT_EQ(q.vTimer_WatchdogTimerSwitch(0), 1);
    });
}

TEST_F(QuorlanWatchdog, ResetKicksOnceThroughTheNormalWrite) {
    CQuorlan q;
    vmsim::clearWatchdogLog();
    EXPECT_EQ(q.vTimer_WatchdogTimerReset(), 1);
    EXPECT_EQ(vmsim::ecWrites(), (std::vector<std::pair<uint8_t, uint8_t>>{{0x9F, 0xAA}}));
    EXPECT_EQ(Kicks(), 1);
}

TEST_F(QuorlanWatchdog, WorkerThreadVariantWithCodeZeroKicksAtTheShortestPeriod) {
    SetEc(0x9E, 0);
    CQuorlan q;
    ASSERT_EQ(CQuorlanTestPeer::switchOnWorkerThread(q, 1), 1);
    vmsim::clearWatchdogLog();
    Sleep(1500);
    int kicks = Kicks();
    double median = MedianInterval(KickTimesMs());
    EXPECT_EQ(CQuorlanTestPeer::switchOnWorkerThread(q, 0), 1);
    // 250 ms apart: about six kicks, never a stream of them.
    EXPECT_GE(kicks, 3);
    EXPECT_LE(kicks, 10);
    EXPECT_GT(median, 200);
    EXPECT_EQ(Expiries(), 0);
}

TEST_F(QuorlanWatchdog, ArgumentOtherThanOneSetsTheBitAndFailsTheBitReadBack) {
    SetEc(0x9E, 9);
    OnOwnThread([&] {
        CQuorlan q;
        EXPECT_EQ(q.vTimer_WatchdogTimerSwitch(2), 0);
        EXPECT_EQ(q.getLastErrorNumber(), kReadBackMismatch);
        EXPECT_EQ(Ec(0x9D) & 1, 1);
        EXPECT_EQ(q.vTimer_WatchdogTimerSwitch(0), 1);
    });
}

}  // namespace
