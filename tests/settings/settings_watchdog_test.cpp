// The watchdog page on the simulated computer: what it shows of the EC's watchdog, the
// time-out buttons with what they write, the switch with its INI record and its
// failures, and the simulated hang with its pop-up and the close protocol.
#include "SettingsTestSupport.h"
#include "../support/EcHolder.h"

#include "HU_SysWatchdogDlg.h"
#include "settings_resource.h"

#include <atomic>
#include <cwchar>
#include <thread>

using namespace stest;
using uidriver::WaitFor;

namespace {

constexpr uint32_t kShared = 0x9D, kTimeout = 0x9E;

class WatchdogTest : public SettingsTest {
protected:
    void TearDown() override {
        // The kick timer lives on the user-interface thread: switch the watchdog off so
        // that the next test starts from a quiet library.
        OnUi([] {
            CQuorlan q;
            return q.vTimer_WatchdogTimerSwitch(0);
        });
        SettingsTest::TearDown();
    }
    HWND OpenPage() { return Open(m_page, TITLE_SYS_WATCHDOG); }

    // The time-out buttons shown, as seconds, and the one lit (0 for none).
    std::vector<int> ShownTimeouts(HWND page) {
        std::vector<int> out;
        for (const auto& t : HU_SysWatchdogDlg::kTimeouts)
            if (Visible(page, t.id)) out.push_back(t.seconds);
        return out;
    }
    int LitTimeout(HWND page) {
        int lit = 0;
        for (const auto& t : HU_SysWatchdogDlg::kTimeouts)
            if (Visible(page, t.id) && State(page, t.id) == 1) lit = lit ? -1 : t.seconds;
        return lit;
    }
    static const std::vector<int>& AllNine() {
        static const std::vector<int> all = {1, 2, 4, 8, 16, 32, 64, 128, 256};
        return all;
    }
    static POINT ClientPos(HWND page, int id) {
        RECT r;
        ::GetWindowRect(::GetDlgItem(page, id), &r);
        POINT p{r.left, r.top};
        ::ScreenToClient(page, &p);
        return p;
    }
    std::wstring IniEnabled() {
        wchar_t buf[16] = L"";
        ::GetPrivateProfileStringW(L"SYS_WATCHDOG", L"IS_ENABLED", L"<none>", buf, 16, kIniPath);
        return buf;
    }
    static bool TraceStartsWith(const std::wstring& prefix) {
        for (const auto& l : TraceLog::Get().Lines())
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    // Clicks the switch and returns once its handler has finished (its result line is
    // traced; a task posted to the user-interface thread then runs after the handler).
    void ClickSwitch(HWND page) {
        TraceLog::Get().Clear();
        Click(page, IDC_SYSWATCHDOG_TIMER_SWITCH);
        EXPECT_TRUE(WaitFor(
            [] { return TraceStartsWith(L"OnClicked_SyswatchdogTimerSwitch: vTimer_WatchdogTimerSwitch: bRet = "); },
            8000));
        if (!AfxFindProcessWindow(TITLE_MY_MESSAGEBOX)) OnUi([] { return 0; });
    }
    // Switches the watchdog on through the page (the kick timer then runs on the
    // user-interface thread, as in the program).
    void SwitchOn(HWND page) {
        ClickSwitch(page);
        ASSERT_TRUE(Visible(page, IDC_SYSWATCHDOG_RESET));
        ASSERT_EQ(Ec(kShared) & 1, 1);
    }

    HU_SysWatchdogDlg* m_page = nullptr;
};

}  // namespace

TEST_F(WatchdogTest, OpeningShowsTheEcsWatchdogOnEveryModel) {
    constexpr int kPowerOn = -1;  // the time-out the machine starts with
    struct Case {
        int model;
        const wchar_t* hardType;
        bool on;
        int code;
        std::vector<int> shown;  // time-out buttons visible
        int lit;                 // the lit one, 0 for none
        bool reset;
    } cases[] = {
        {1, L"HX4400", false, 7, AllNine(), 8, false},
        {4, L"LP3800_L", false, 255, AllNine(), 256, false},
        {7, L"LP5120", false, 2, AllNine(), 0, false},  // 3 s is none of the nine
        {8, L"LP5110", true, 255, {256}, 256, true},
        {1, L"HX4400", true, 31, {32}, 32, true},
        {7, L"LP5120", false, kPowerOn, AllNine(), 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.hardType) + (c.on ? " on, code " : " off, code ") + std::to_string(c.code));
        Machine(c.model, c.hardType);
        if (c.code != kPowerOn) SetEc(kTimeout, static_cast<uint8_t>(c.code));
        SetEc(kShared, c.on ? 0x01 : 0x00);
        HWND page = OpenPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(State(page, IDC_SYSWATCHDOG_TIMER_SWITCH), c.on ? 1 : 0);
        EXPECT_EQ(ShownTimeouts(page), c.shown);
        EXPECT_EQ(LitTimeout(page), c.lit);
        EXPECT_EQ(Visible(page, IDC_SYSWATCHDOG_RESET), c.reset);
        EXPECT_EQ(Enabled(page, IDC_SYSWATCHDOG_RESET), c.reset);
        if (c.on) {
            // The time-out alone in the middle, not selectable while the watchdog runs.
            int id = HU_SysWatchdogDlg::kTimeouts[HU_SysWatchdogDlg::TimeoutSlot(c.lit)].id;
            POINT p = ClientPos(page, id);
            EXPECT_EQ(p.x, 540);
            EXPECT_EQ(p.y, 245);
            EXPECT_FALSE(Enabled(page, id));
        } else {
            for (const auto& t : HU_SysWatchdogDlg::kTimeouts) EXPECT_TRUE(Enabled(page, t.id)) << t.seconds;
        }
        EXPECT_TRUE(TraceLog::Get().Has(L"timevalue = <" + std::to_wstring(Ec(kTimeout) + 1) + L">"));
        CloseAll();
    }
}

// Opening reads the switch and the time-out once: the same EC bytes as the calls alone.
TEST_F(WatchdogTest, OpeningReadsEachValueOnce) {
    for (int model : {1, 7}) {
        SCOPED_TRACE(model);
        Machine(model, model == 7 ? L"LP5120" : L"HX4400");
        ExpectOpeningReads([](CQuorlan& q) {
            int status = 0;
            unsigned char code = 0;
            q.vTimer_WatchdogTimerStatus(&status);
            q.vTimer_WatchdogTimerGet(&code);
        }, [this] { return OpenPage(); });
    }
}

// A watchdog whose state cannot be read (no port I/O) is not shown as off: neither layout,
// no time-out to choose, no RESET; the switch reads the state again first and reports a read
// that fails again with the page's failure message.
TEST_F(WatchdogTest, AnUnreadableWatchdogOffersNothingAndTheSwitchReadsItAgain) {
    Machine(1, L"HX4400");
    SetEc(kTimeout, 7);
    vmsim::faultInitFail(-1);
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(State(page, IDC_SYSWATCHDOG_TIMER_SWITCH), 0);
    EXPECT_FALSE(Visible(page, IDC_SYSWATCHDOG_RESET));
    EXPECT_EQ(ShownTimeouts(page), std::vector<int>{}) << "a time-out is offered for a watchdog in an unknown state";
    TraceLog::Get().Clear();
    Click(page, IDC_SYSWATCHDOG_TIMER_SWITCH);
    EXPECT_EQ(AnswerMessageBox(), L"Set watchdog timer fail.");
    EXPECT_TRUE(TraceStartsWith(L"getWatchdogStatus: vTimer_WatchdogTimerStatus: bRet = 0")) << TraceLog::Get().Dump();
    EXPECT_FALSE(TraceStartsWith(L"OnClicked_SyswatchdogTimerSwitch: vTimer_WatchdogTimerSwitch")) << "a switch was made";
    EXPECT_EQ(ShownTimeouts(page), std::vector<int>{});
    EXPECT_EQ(IniEnabled(), L"<none>");
    vmsim::clearFaults();
}

// Another user keeps the EC while the page opens over a running watchdog (64 s): the page
// shows the state as unknown and offers no time-out (a shorter one written now would outrun
// the kicks of the running watchdog); once the EC is free the switch reads the state and the
// page shows the running watchdog, without switching it; no time-out is written.
TEST_F(WatchdogTest, AStateReadWhileTheEcIsKeptIsNotTakenForOff) {
    Machine(1, L"HX4400");
    SetEc(kTimeout, 63);
    SetEc(kShared, 0x01);
    ::SetEnvironmentVariableW(L"VELMORA_EC_LOCK_WAIT_MS", L"200");
    struct Restore {
        ~Restore() { ::SetEnvironmentVariableW(L"VELMORA_EC_LOCK_WAIT_MS", nullptr); }
    } restore;
    HWND page = nullptr;
    {
        EcHolder holder;
        page = OpenPage();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(TraceStartsWith(L"getWatchdogStatus: vTimer_WatchdogTimerStatus: bRet = 0")) << TraceLog::Get().Dump();
        EXPECT_FALSE(Visible(page, IDC_SYSWATCHDOG_RESET));
        EXPECT_EQ(ShownTimeouts(page), std::vector<int>{});
        // Still kept: the switch reads again and fails.
        Click(page, IDC_SYSWATCHDOG_TIMER_SWITCH);
        EXPECT_EQ(AnswerMessageBox(), L"Set watchdog timer fail.");
        EXPECT_EQ(ShownTimeouts(page), std::vector<int>{});
    }
    // The EC is free again. Where "1 sec" stands in the stopped layout: nothing to press.
    POINT p{HU_SysWatchdogDlg::kTimeouts[0].x + 40, HU_SysWatchdogDlg::kTimeouts[0].y + 40};
    ::ClientToScreen(page, &p);
    uidriver::Click(p.x, p.y);
    uidriver::Settle(500);
    EXPECT_EQ(Ec(kTimeout), 63) << "a time-out was written to a running watchdog";
    TraceLog::Get().Clear();
    Click(page, IDC_SYSWATCHDOG_TIMER_SWITCH);
    EXPECT_TRUE(WaitFor([&] { return Visible(page, IDC_SYSWATCHDOG_RESET); }, 8000)) << TraceLog::Get().Dump();
    EXPECT_EQ(State(page, IDC_SYSWATCHDOG_TIMER_SWITCH), 1);
    EXPECT_EQ(ShownTimeouts(page), std::vector<int>{64});
    EXPECT_FALSE(TraceStartsWith(L"OnClicked_SyswatchdogTimerSwitch: vTimer_WatchdogTimerSwitch")) << "a switch was made";
    EXPECT_EQ(Ec(kShared) & 1, 1);
    EXPECT_EQ(Ec(kTimeout), 63);
}

// A switch-on whose enabling write took while another user took the EC before its read-back
// (which then failed): the switch's work reads the state again once the EC is free, so the
// page shows the running watchdog and the record follows it (the next start does not switch
// it off) — also when the EC is kept for long, and the page went meanwhile (Home).
TEST_F(WatchdogTest, ASwitchOnWhoseReadBackMissedTheEcFollowsWhatTheEcHolds) {
    const struct {
        const char* name;
        DWORD heldMs;
        bool home;  // Home while the EC is kept
    } rows[] = {{"kept 1.5 s", 1500, false}, {"kept 12 s, Home meanwhile", 12000, true}};
    ::SetEnvironmentVariableW(L"VELMORA_EC_LOCK_WAIT_MS", L"100");
    struct Restore {
        ~Restore() { ::SetEnvironmentVariableW(L"VELMORA_EC_LOCK_WAIT_MS", nullptr); }
    } restore;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Machine(1, L"HX4400");
        SetEc(kTimeout, 15);  // 16 s
        ::WritePrivateProfileStringW(L"SYS_WATCHDOG", L"IS_ENABLED", L"0", kIniPath);
        HWND page = OpenPage();
        ASSERT_NE(page, nullptr);
        TraceLog::Get().Clear();
        Click(page, IDC_SYSWATCHDOG_TIMER_SWITCH);
        // The enabling write is seen: the EC is taken at once, before the read-back 500 ms
        // later.
        ASSERT_TRUE(WaitFor([] { return (Ec(kShared) & 1) != 0; }, 8000));
        {
            EcHolder holder;
            if (row.home) {
                ::Sleep(1000);
                Click(page, IDC_SYSWATCHDOG_HOME);
                EXPECT_TRUE(WaitClosed(5000)) << "the page did not go at once";
                ::Sleep(row.heldMs - 1000);
            } else {
                ::Sleep(row.heldMs);
            }
        }
        EXPECT_TRUE(WaitFor(
            [] { return TraceStartsWith(L"OnClicked_SyswatchdogTimerSwitch: vTimer_WatchdogTimerSwitch: bRet = 0"); },
            8000))
            << "the read-back did not miss the EC\n" << TraceLog::Get().Dump();
        EXPECT_TRUE(WaitFor([&] { return IniEnabled() == L"1"; }, 8000)) << TraceLog::Get().Dump();
        if (!row.home) {
            EXPECT_TRUE(WaitFor([&] { return Visible(page, IDC_SYSWATCHDOG_RESET); }, 8000)) << TraceLog::Get().Dump();
            EXPECT_EQ(AfxFindProcessWindow(TITLE_MY_MESSAGEBOX), nullptr) << "a switch that took was reported as failed";
            EXPECT_EQ(State(page, IDC_SYSWATCHDOG_TIMER_SWITCH), 1);
            EXPECT_EQ(ShownTimeouts(page), std::vector<int>{16});
        }
        EXPECT_EQ(Ec(kShared) & 1, 1);
        vmsim::clearWatchdogLog();
        uidriver::Settle(1000);
        EXPECT_EQ(vmsim::watchdog().expiries, 0u);
        CloseAll();
    }
}

TEST_F(WatchdogTest, EachTimeoutButtonWritesItsCodeAndShowsWhatTheEcHolds) {
    Machine(1, L"HX4400");
    SetEc(kTimeout, 0);
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    for (const auto& t : HU_SysWatchdogDlg::kTimeouts) {
        SCOPED_TRACE(t.seconds);
        Click(page, t.id);
        EXPECT_TRUE(WaitFor([&] { return Ec(kTimeout) == ((t.seconds - 1) & 0xFF); }));
        EXPECT_TRUE(WaitFor([&] { return LitTimeout(page) == t.seconds; }));
    }
    EXPECT_EQ(Ec(kTimeout), 255) << "256 s is stored as code 255";
    EXPECT_TRUE(TraceLog::Get().Has(L"setWatchdogTimerValue: vTimer_WatchdogTimerSet: bRet = 1, timerValue = 255"));

    // A write that does not take: the page shows the time-out the EC kept.
    vmsim::faultNoWrite(vmsim::Space::Ec, kTimeout);
    Click(page, IDC_SYSWATCHDOG_4SEC);
    EXPECT_TRUE(WaitFor([] { return TraceLog::Get().Has(L"setWatchdogTimerValue: vTimer_WatchdogTimerSet: bRet = 1, timerValue = 3"); }));
    uidriver::Settle(300);
    EXPECT_EQ(Ec(kTimeout), 255);
    EXPECT_EQ(LitTimeout(page), 256);
}

TEST_F(WatchdogTest, SwitchingOnAndOffRecordsTheStateAndChangesTheLayout) {
    Machine(1, L"HX4400");
    SetEc(kTimeout, 15);  // 16 s
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    SwitchOn(page);
    EXPECT_EQ(IniEnabled(), L"1");
    EXPECT_EQ(State(page, IDC_SYSWATCHDOG_TIMER_SWITCH), 1);
    EXPECT_EQ(ShownTimeouts(page), std::vector<int>{16});
    ScreenShot(L"settings_watchdog_on_600");

    ClickSwitch(page);
    EXPECT_FALSE(Visible(page, IDC_SYSWATCHDOG_RESET));
    EXPECT_EQ(Ec(kShared) & 1, 0);
    EXPECT_EQ(IniEnabled(), L"0");
    EXPECT_EQ(ShownTimeouts(page), AllNine());
    EXPECT_EQ(LitTimeout(page), 16);
    ScreenShot(L"settings_watchdog_off_600");
}

// Switched off with a time-out that is none of the nine (3 s, or one that could not be read):
// the nine buttons stand in their grid, the one that stood alone in the middle too, and none
// is lit.
TEST_F(WatchdogTest, SwitchOffWithATimeoutOfNoneOfTheNinePutsEveryButtonInItsPlace) {
    Machine(1, L"HX4400");
    SetEc(kTimeout, 15);  // 16 s
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    SwitchOn(page);
    ASSERT_EQ(ShownTimeouts(page), std::vector<int>{16});
    vmsim::faultReadValue(vmsim::Space::Ec, kTimeout, 2);  // 3 s
    ClickSwitch(page);
    vmsim::clearFaults();
    EXPECT_TRUE(TraceStartsWith(L"getWatchdogTimerValue: vTimer_WatchdogTimerGet: bRet = 1, watchDogtimer = 2"))
        << TraceLog::Get().Dump();
    EXPECT_EQ(Ec(kShared) & 1, 0);
    EXPECT_EQ(ShownTimeouts(page), AllNine());
    EXPECT_EQ(LitTimeout(page), 0);
    for (const auto& t : HU_SysWatchdogDlg::kTimeouts) {
        POINT p = ClientPos(page, t.id);
        EXPECT_EQ(p.x, t.x) << t.seconds;
        EXPECT_EQ(p.y, t.y) << t.seconds;
        EXPECT_TRUE(Enabled(page, t.id)) << t.seconds;
    }
}

TEST_F(WatchdogTest, AFailedSwitchIsReportedAndChangesNothing) {
    Machine(1, L"HX4400");
    SetEc(kTimeout, 7);
    vmsim::faultNoWrite(vmsim::Space::Ec, kShared);
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    Click(page, IDC_SYSWATCHDOG_TIMER_SWITCH);
    EXPECT_EQ(AnswerMessageBox(), L"Set watchdog timer fail.");
    EXPECT_TRUE(WaitFor([&] { return State(page, IDC_SYSWATCHDOG_TIMER_SWITCH) == 0; }));
    EXPECT_EQ(IniEnabled(), L"<none>");
    EXPECT_FALSE(Visible(page, IDC_SYSWATCHDOG_RESET));
    EXPECT_EQ(LitTimeout(page), 8);
}

// Off that does not take: the watchdog stays armed, so the kicks must go on (a 1 s
// time-out would otherwise reset the computer behind the message box).
TEST_F(WatchdogTest, AFailedSwitchOffKeepsKickingAShortTimeout) {
    Machine(1, L"HX4400");
    SetEc(kTimeout, 0);  // 1 s
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    SwitchOn(page);
    vmsim::faultNoWrite(vmsim::Space::Ec, kShared);
    vmsim::clearWatchdogLog();
    Click(page, IDC_SYSWATCHDOG_TIMER_SWITCH);
    EXPECT_EQ(AnswerMessageBox(), L"Set watchdog timer fail.");
    uidriver::Settle(2500);
    vmsim::WatchdogState st = vmsim::watchdog();
    EXPECT_TRUE(st.enabled);
    EXPECT_EQ(st.expiries, 0u);
    int kicks = 0;
    for (const auto& r : vmsim::watchdogLog()) kicks += r.event == vmsim::WatchdogEvent::Kick;
    EXPECT_GE(kicks, 8) << "a 1 s watchdog is kicked every 250 ms";
    EXPECT_EQ(State(page, IDC_SYSWATCHDOG_TIMER_SWITCH), 1);
    EXPECT_EQ(IniEnabled(), L"1");
    vmsim::clearFaults();
}

// A switch-on's EC work runs on a worker that owns the kick timer until the user-interface
// thread takes it over. A loop that runs on that thread meanwhile (a page opened during the
// switch's wait runs its modal loop inside that wait) does not hold the take-over up: the
// watchdog is kicked from the moment the worker is done.
TEST_F(WatchdogTest, AnotherLoopDuringASwitchOnDoesNotStopTheKicks) {
    Machine(1, L"HX4400");
    SetEc(kTimeout, 0);  // 1 s, kicked every 250 ms
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    // Another user keeps the EC a moment: the switch waits for it on its worker.
    EcHolder holder;
    TraceLog::Get().Clear();
    Click(page, IDC_SYSWATCHDOG_TIMER_SWITCH);
    bool waiting = WaitFor([] { return TraceStartsWith(L"OnClicked_SyswatchdogTimerSwitch: watchdog timer to ON"); }, 5000);
    // A loop of its own on the user-interface thread for 3 s, inside the switch's wait.
    std::atomic<bool> loopStarted{false}, loopEnded{false};
    ui->Post([&] {
        loopStarted = true;
        DWORD end = ::GetTickCount() + 3000;
        MSG msg;
        while (::GetTickCount() < end) {
            if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            } else {
                ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            }
        }
        loopEnded = true;
    });
    // The EC goes back once that loop runs: the worker's switch then ends inside it.
    EXPECT_TRUE(WaitFor([&] { return loopStarted.load(); }, 5000));
    vmsim::clearWatchdogLog();
    holder.Release();
    ASSERT_TRUE(waiting) << "the switch did not start";
    ASSERT_TRUE(WaitFor([&] { return loopEnded.load(); }, 10000));
    EXPECT_TRUE(WaitFor(
        [] { return TraceStartsWith(L"OnClicked_SyswatchdogTimerSwitch: vTimer_WatchdogTimerSwitch: bRet = 1"); },
        8000));
    OnUi([] { return 0; });
    vmsim::WatchdogState st = vmsim::watchdog();
    EXPECT_TRUE(st.enabled);
    EXPECT_EQ(st.expiries, 0u) << "the watchdog ran out while the other loop ran";
    int kicks = 0;
    for (const auto& r : vmsim::watchdogLog()) kicks += r.event == vmsim::WatchdogEvent::Kick;
    EXPECT_GE(kicks, 8) << "a 1 s watchdog is kicked every 250 ms";
}

TEST_F(WatchdogTest, SimulatedHangExpiresAndThePopUpClosesWithThePage) {
    Machine(1, L"HX4400");
    SetEc(kTimeout, 1);  // 2 s
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    SwitchOn(page);
    vmsim::clearWatchdogLog();
    Click(page, IDC_SYSWATCHDOG_RESET);
    HWND popup = uidriver::WaitForWindow(TITLE_WATCHDOG_SIMULATE, 5000);
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(::IsWindowEnabled(page)) << "the pop-up runs modally over the page";
    ScreenShot(L"settings_watchdog_simulate_600");
    // Enter and Escape do not end it.
    uidriver::Key(VK_RETURN);
    uidriver::Key(VK_ESCAPE);
    uidriver::Settle(300);
    EXPECT_TRUE(::IsWindow(popup));
    EXPECT_TRUE(WaitFor([] { return vmsim::watchdog().expiries >= 1; }, 5000)) << "the hang is seen";

    // The close protocol: the pop-up first (found by its title), then the page.
    EXPECT_EQ(Send(page, WM_CLOSE_PAGES), 0);
    EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_WATCHDOG_SIMULATE));
    EXPECT_TRUE(::IsWindow(page));
    ::PostMessageW(page, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitClosed());
    EXPECT_EQ(AfxFindProcessWindow(TITLE_SYS_WATCHDOG), nullptr);
}

// Destroying the page while its pop-up runs (the menu's teardown) ends both loops; the
// objects are freed after them.
TEST_F(WatchdogTest, TearingDownThePageWhileThePopUpRuns) {
    Machine(1, L"HX4400");
    SetEc(kTimeout, 127);
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    SwitchOn(page);
    Click(page, IDC_SYSWATCHDOG_RESET);
    ASSERT_NE(uidriver::WaitForWindow(TITLE_WATCHDOG_SIMULATE, 5000), nullptr);
    OnUi([&] { return m_page->DestroyWindow(); });
    EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_WATCHDOG_SIMULATE));
    EXPECT_TRUE(WaitClosed());
}
