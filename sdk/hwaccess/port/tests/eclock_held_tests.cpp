// The SDK libraries while another process keeps the EC mutex (a hung or hostile
// tool of the session): every operation fails with 0x80000002 and touches no
// port; the first waits the bounded time and traces the miss, and then every
// library of the process fails its operations without waiting again (a handler
// that calls several libraries waits once); once the mutex is free the same
// operations work. The wait is shortened here (VELMORA_EC_LOCK_WAIT_MS); the
// product's own bound is timed in hwaccess_concurrency_tests.
#include "second_process.h"

#include <Quorlan.h>
#include <hwaccess/ECRegisters.h>
#include <hwaccess/StdoutCapture.h>
#include <hwaccess/WinIOUtility.h>
#include <hwaccess/WinIoApi.h>
#include <Solvey.h>
#include <Ternell.h>
#include <Wendrak.h>
#include <vmsim/control.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using ectest::SecondProcess;
using vmsim::Space;

constexpr int kPortIoNotReady = static_cast<int>(0x80000002u);
constexpr DWORD kWaitMs = 600;
constexpr char kMissTrace[] = "CWinIOUtility: the EC is held by another user for more than 600 ms; nothing was done\n";

[[maybe_unused]] const bool g_secondSide = ectest::RegisterSecondSide(nullptr);

using hwaccess::StdoutCapture;

int Count(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// Runs this thread's message loop (its timers fire) until `done` is set; the
// longest time one message took.
DWORD PumpUntil(const std::atomic<bool> &done) {
    DWORD longest = 0;
    while (!done) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DWORD start = GetTickCount();
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            longest = std::max(longest, GetTickCount() - start);
        }
    }
    return longest;
}

DWORD PumpFor(DWORD ms) {
    std::atomic<bool> done{false};
    std::thread timer([&] {
        Sleep(ms);
        done = true;
    });
    DWORD longest = PumpUntil(done);
    timer.join();
    return longest;
}

// `work` on another thread while this thread pumps its messages.
void WhilePumping(const std::function<void()> &work) {
    std::atomic<bool> done{false};
    std::thread t([&] {
        work();
        done = true;
    });
    PumpUntil(done);
    t.join();
}

int Kicks() {
    int n = 0;
    for (const vmsim::WatchdogRecord &r : vmsim::watchdogLog())
        n += r.event == vmsim::WatchdogEvent::Kick;
    return n;
}

class ECLockHeld : public ::testing::Test {
protected:
    void SetUp() override {
        SetEnvironmentVariableW(L"VELMORA_EC_LOCK_WAIT_MS", std::to_wstring(kWaitMs).c_str());
        ASSERT_TRUE(vmsim::selectModel(8));
        vmsim::clearFaults();
        vmsim::clearWatchdogLog();
    }
    void TearDown() override { SetEnvironmentVariableW(L"VELMORA_EC_LOCK_WAIT_MS", nullptr); }
};

// One operation of a library: its result and error, and the EC byte it would change.
struct Row {
    const char *name;
    bool first;  // the process's first miss: the one bounded wait
    unsigned reg;
    std::function<int(int &error)> op;
};

TEST_F(ECLockHeld, EveryLibraryFailsItsOperationsTouchingNothingAndWorksOnceTheMutexIsFree) {
    vmsim::write(Space::Ec, 0x9D, 0x00);
    vmsim::write(Space::Ec, 0xBE, 0x00);
    vmsim::write(Space::Ec, 0xBF, 0x00);
    vmsim::write(Space::Ec, 0x98, 0x00);
    vmsim::write(Space::Ec, 0x92, 0x00);
    CQuorlan quorlan;
    CWendrak wendrak;
    CSolvey solvey;
    CTernell ternell;
    const uint8_t major = vmsim::read(Space::Ec, 0xFE);

    const std::vector<Row> rows = {
        // Written by hand under one hold of the lock (read, traces, write, read-back).
        {"Wendrak WWAN power", true, 0x9D,
         [&](int &e) { int r = wendrak.vCM_WWANPowerOnOff(1); e = wendrak.getLastErrorNumber(); return r; }},
        // The shared read-modify-write of the radio bits.
        {"Wendrak WLAN module", false, 0xBE,
         [&](int &e) { int r = wendrak.vCM_WLANModuleSwitch(1); e = wendrak.getLastErrorNumber(); return r; }},
        {"Wendrak WWAN status", false, 0x9D,
         [&](int &e) { int on = 1; int r = wendrak.vCM_WWANPowerStatus(&on); e = wendrak.getLastErrorNumber(); return r; }},
        {"Solvey GPS power", false, 0xBF,
         [&](int &e) { int r = solvey.vSR_GPSModuleSwitch(1); e = solvey.getLastErrorNumber(); return r; }},
        {"Quorlan ACC sense", false, 0x98,
         [&](int &e) { int r = quorlan.vPM_ACCSenseModeSetting(0); e = quorlan.getLastErrorNumber(); return r; }},
        {"Quorlan 12 V start-up threshold", false, 0x92,
         [&](int &e) { int r = quorlan.vPM_12VStartupSet(12.0f); e = quorlan.getLastErrorNumber(); return r; }},
        {"Quorlan wake flags", false, 0x98,
         [&](int &e) { int r = quorlan.vPM_WakeOn4in1Switch(1, 1, 1, 1); e = quorlan.getLastErrorNumber(); return r; }},
        {"Ternell EC version", false, 0xFE,
         [&](int &e) {
             unsigned char ma = 1, mi = 1;
             int r = ternell.vDI_ECVersionNumber(&ma, &mi);
             e = ternell.getLastErrorNumber();
             return r == 1 ? (ma == major ? 1 : -1) : r;
         }},
    };
    std::vector<uint8_t> before;
    for (const Row &row : rows)
        before.push_back(vmsim::read(Space::Ec, row.reg));

    SecondProcess holder(L"hold");
    ASSERT_TRUE(holder.start()) << "the second process could not take the EC mutex";
    vmsim::clearAccessLog();
    StdoutCapture out;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        int error = 0;
        DWORD t0 = GetTickCount();
        EXPECT_EQ(row.op(error), 0) << row.name;
        DWORD took = GetTickCount() - t0;
        EXPECT_EQ(error, kPortIoNotReady) << row.name;
        if (row.first) {
            EXPECT_GE(took + 50, kWaitMs) << row.name;
            EXPECT_LT(took, kWaitMs + 2000) << row.name;
        } else {
            EXPECT_LT(took, kWaitMs / 2) << row.name << ": waited again after the process's miss";
        }
        EXPECT_EQ(vmsim::read(Space::Ec, row.reg), before[i]) << row.name;
    }
    std::string text = out.Stop();
    EXPECT_TRUE(vmsim::accessLog().empty()) << "a port was touched without the EC mutex";
    // The miss is traced once, and no value that was never read.
    EXPECT_EQ(Count(text, kMissTrace), 1) << text;
    EXPECT_EQ(text.find("vCM_WWANPowerOnOff,readECDate"), std::string::npos) << text;
    EXPECT_EQ(text.find("vCM_WLANModuleSwitch: read value"), std::string::npos) << text;
    EXPECT_EQ(text.find("vSR_GPSModuleSwitch: read value"), std::string::npos) << text;
    EXPECT_EQ(text.find("before writting 0x98"), std::string::npos) << text;

    EXPECT_EQ(holder.finish(), 0u);
    for (const Row &row : rows) {
        int error = 0;
        EXPECT_EQ(row.op(error), 1) << row.name << " once the mutex is free";
    }
    EXPECT_EQ(vmsim::read(Space::Ec, 0x9D) & 0x02, 0x02);  // WWAN power
    EXPECT_EQ(vmsim::read(Space::Ec, 0xBE) & 0x02, 0x02);  // WLAN module
    EXPECT_EQ(vmsim::read(Space::Ec, 0xBF) & 0x02, 0x02);  // GPS power
    EXPECT_EQ(vmsim::read(Space::Ec, 0x98), 0x99);         // ACC sense off, wake on ACC, button, external power
}

// A port that nothing on the machine decodes (a read floats high): the probe's mark
// in the port access log.
constexpr WORD kMarkPort = 0x80;

// Watches how other threads keep the EC mutex, as a waiter sees it: a probe waits for
// it again and again (letting go at once) and keeps its longest wait. Each time it
// holds the mutex it reads kMarkPort, so the access log shows where a hold of another
// thread ended and the next began (two holds it missed between count as one, which
// only makes a hold look longer).
class HoldProbe {
public:
    HoldProbe() : probe_([this] { Run(); }) {}
    ~HoldProbe() { Stop(); }
    // The longest wait, in wall-clock milliseconds.
    double Stop() {
        stop_ = true;
        if (probe_.joinable())
            probe_.join();
        return longestMs_;
    }

private:
    void Run() {
        HANDLE h = CreateMutexW(nullptr, FALSE, hwaccess::kECMutexName);
        LARGE_INTEGER f, start, now;
        QueryPerformanceFrequency(&f);
        while (!stop_) {
            QueryPerformanceCounter(&start);
            DWORD w;
            while ((w = WaitForSingleObject(h, 50)) == WAIT_TIMEOUT && !stop_) {
            }
            QueryPerformanceCounter(&now);
            if (w != WAIT_OBJECT_0)
                break;
            DWORD floating = 0;
            GetPortVal(kMarkPort, &floating, 1);
            ReleaseMutex(h);
            longestMs_ = std::max(longestMs_, (now.QuadPart - start.QuadPart) * 1000.0 / f.QuadPart);
            Sleep(1);
        }
        CloseHandle(h);
    }
    std::atomic<bool> stop_{false};
    double longestMs_ = 0;
    std::thread probe_;
};

// A hold of the EC mutex counted in the port layer's sleeps: its status polls, each
// followed by the poll sleep of its transaction (one-byte commands sleep less than EC
// RAM reads and writes). The few sleeps between the steps of a transaction are left out.
struct HoldCount {
    int polls = 0;
    unsigned long sleepMs = 0;
};

// The longest hold of this process in the access log, holds parted by the probe's marks.
HoldCount LongestHold(const std::vector<vmsim::PortAccess> &log) {
    using namespace hwaccess;
    HoldCount longest, hold;
    unsigned long pollSleepMs = ecproto::POLL_SLEEP_MS;
    for (const vmsim::PortAccess &a : log) {
        if (a.pid != GetCurrentProcessId())
            continue;
        if (a.port == kMarkPort) {
            hold = HoldCount{};
        } else if (a.port == port::EC_COMMAND && a.write) {
            pollSleepMs = a.value == ecproto::CMD_EXECUTE ? ecproto::COMMAND_POLL_SLEEP_MS : ecproto::POLL_SLEEP_MS;
        } else if (a.port == port::EC_STATUS && !a.write) {
            ++hold.polls;
            hold.sleepMs += pollSleepMs;
            if (hold.sleepMs > longest.sleepMs)
                longest = hold;
        }
    }
    return longest;
}

// The longest hold of the EC mutex that any library makes in one operation (a
// read-modify-write is one hold), with the EC answering and with an EC that never
// shows its status (every status wait runs to its poll limit): the bounded wait
// for the mutex is a small multiple of it, so a user that holds the EC legitimately
// never makes another fail, and a user that keeps it costs a caller only that wait.
// The hold is counted in the port layer's sleeps, as a machine that is not loaded
// sleeps them: a loaded one stretches the sleeps, the hold and the wait alike.
TEST_F(ECLockHeld, TheWaitForTheMutexIsASmallMultipleOfTheLongestHold) {
    SetEnvironmentVariableW(L"VELMORA_EC_LOCK_WAIT_MS", nullptr);  // the product's bound
    CQuorlan quorlan;
    CWendrak wendrak;
    CSolvey solvey;
    CTernell ternell;
    const std::vector<std::pair<const char *, std::function<void()>>> ops = {
        {"Quorlan 12 V start-up threshold", [&] { quorlan.vPM_12VStartupSet(12.0f); }},
        {"Quorlan watchdog time-out", [&] { quorlan.vTimer_WatchdogTimerSet(4); }},
        {"Wendrak WLAN module", [&] { wendrak.vCM_WLANModuleSwitch(1); }},
        {"Solvey GPS power", [&] { solvey.vSR_GPSModuleSwitch(1); }},
        {"Ternell EC version", [&] { unsigned char ma = 0, mi = 0; ternell.vDI_ECVersionNumber(&ma, &mi); }},
    };
    HoldCount longest[2];
    double longestSeenMs = 0;
    for (int noStatus = 0; noStatus < 2; ++noStatus) {
        if (noStatus)
            vmsim::faultNoStatus();
        for (const auto &op : ops) {
            vmsim::clearAccessLog();
            HoldProbe probe;
            Sleep(20);
            DWORD t0 = GetTickCount();
            op.second();
            DWORD took = GetTickCount() - t0;
            double seenMs = probe.Stop();
            HoldCount hold = LongestHold(vmsim::accessLog());
            std::printf("hold of the EC mutex, %s%s: %d status polls, %lu ms of sleeps (a waiter saw %.0f ms, "
                        "operation %lu ms)\n",
                        op.first, noStatus ? " (no status)" : "", hold.polls, hold.sleepMs, seenMs, took);
            if (hold.sleepMs > longest[noStatus].sleepMs)
                longest[noStatus] = hold;
            longestSeenMs = std::max(longestSeenMs, seenMs);
        }
        vmsim::clearFaults();
    }
    std::printf("longest hold %d status polls, %lu ms of sleeps (EC answering %lu ms); a waiter saw %.0f ms at the "
                "longest; wait for the mutex %lu ms\n",
                longest[1].polls, longest[1].sleepMs, longest[0].sleepMs, longestSeenMs, hwaccess::kECLockTimeoutMs);
    EXPECT_GE(longest[1].polls, hwaccess::ecproto::POLL_LIMIT) << "no status wait ran to its poll limit";
    EXPECT_GE(hwaccess::kECLockTimeoutMs, longest[1].sleepMs) << "a legitimate holder would fail its waiters";
    EXPECT_LE(hwaccess::kECLockTimeoutMs, 3 * longest[1].sleepMs) << "the wait is no small multiple of the longest hold";
}

// While another process keeps the mutex, the watchdog's kicks on the thread that
// switched it on give up after a small part of their period: the thread goes on
// answering its messages, the skip is traced once, and the first tick after the
// mutex is free kicks again.
TEST_F(ECLockHeld, AKickSkipsWhileTheMutexIsHeldAndTheNextTickKicks) {
    vmsim::write(Space::Ec, 0x9E, 2);  // 3 s, kicked every 750 ms
    std::thread ui([] {
        CQuorlan q;
        ASSERT_EQ(q.vTimer_WatchdogTimerSwitch(1), 1);
        SecondProcess holder(L"hold");
        bool held = false;
        WhilePumping([&] { held = holder.start(); });
        ASSERT_TRUE(held) << "the second process could not take the EC mutex";
        vmsim::clearWatchdogLog();
        StdoutCapture out;
        DWORD longest = PumpFor(1700);
        std::string text = out.Stop();
        EXPECT_EQ(Kicks(), 0);
        std::printf("longest message while the kicks met a held EC: %lu ms\n", longest);
        EXPECT_LT(longest, 200u) << "a kick waited for the mutex";
        EXPECT_EQ(Count(text, "watchdog kicks are skipped"), 1) << text;
        DWORD code = 1;
        WhilePumping([&] { code = holder.finish(); });
        EXPECT_EQ(code, 0u);
        // The hold itself lasts as long as the second process takes to start and end: on a
        // loaded machine that can come near the time-out or outlast it, and the EC then
        // rightly resets. What counts here is that the ticks after the hold kick, each period.
        std::printf("expiries while the EC was held: %u\n", vmsim::watchdog().expiries);
        vmsim::clearWatchdogLog();
        PumpFor(1600);
        EXPECT_GE(Kicks(), 2) << "the kicks did not resume";
        EXPECT_EQ(q.vTimer_WatchdogTimerSwitch(0), 1);
    });
    ui.join();
}

// The watchdog switched off while the mutex is held: the switch fails, and the
// kicks go on (a read-back that was never made must not count as "off", or the
// armed watchdog would reset the computer). Once the mutex is free the kicks
// reach the EC again and the switch works.
TEST_F(ECLockHeld, AWatchdogSwitchedOffWithoutTheMutexKeepsKicking) {
    vmsim::write(Space::Ec, 0x9E, 2);  // 3 s, kicked every 750 ms
    std::thread ui([] {
        CQuorlan q;
        ASSERT_EQ(q.vTimer_WatchdogTimerSwitch(1), 1);
        PumpFor(1000);
        ASSERT_GE(Kicks(), 1);

        SecondProcess holder(L"hold");
        bool held = false;
        WhilePumping([&] { held = holder.start(); });
        ASSERT_TRUE(held) << "the second process could not take the EC mutex";
        EXPECT_EQ(q.vTimer_WatchdogTimerSwitch(0), 0);
        EXPECT_EQ(q.getLastErrorNumber(), kPortIoNotReady);
        EXPECT_EQ(vmsim::read(Space::Ec, 0x9D) & 0x01, 0x01) << "the watchdog is still armed";
        DWORD code = 1;
        WhilePumping([&] { code = holder.finish(); });
        EXPECT_EQ(code, 0u);

        vmsim::clearWatchdogLog();
        PumpFor(2000);
        EXPECT_GE(Kicks(), 2) << "the kicks stopped with the watchdog armed";
        EXPECT_EQ(vmsim::watchdog().expiries, 0u);
        EXPECT_EQ(q.vTimer_WatchdogTimerSwitch(0), 1);
        EXPECT_EQ(vmsim::read(Space::Ec, 0x9D) & 0x01, 0x00);
    });
    ui.join();
}

}  // namespace
