// The hot-key window's power and session duties: the watchdog at start and at the end,
// the end-of-program log, and the RTC wake time around a suspend and resume.
#include <gtest/gtest.h>

#include <vmsim/control.h>

#ifdef VELMORA_E2E_WWAN
#include "mbn_sim.h"
#endif
#include "UiDriver.h"
#include "VelmoraRun.h"

using namespace velmora_e2e;

namespace {

class PowerTest : public ::testing::Test {
 protected:
  void Start(const wchar_t* watchdog) {
    InstallDefaults(L"HX4400_default.INI", L"km_config_HX4400.ini");
    WriteIni(L"PROJECT", L"WAKEUP_CODE", L"3F");
    WriteIni(L"SYS_WATCHDOG", L"IS_ENABLED", watchdog);
    ASSERT_TRUE(app.StartAndWait());
    ASSERT_TRUE(trace.WaitFor(L"App eButton = <3F>"));
  }
  void SetAlarm(uint8_t h, uint8_t m, uint8_t s) {
    vmsim::write(vmsim::Space::Rtc, 0x05, h);
    vmsim::write(vmsim::Space::Rtc, 0x03, m);
    vmsim::write(vmsim::Space::Rtc, 0x01, s);
  }
  std::vector<uint8_t> Alarm() {
    return {vmsim::read(vmsim::Space::Rtc, 0x05), vmsim::read(vmsim::Space::Rtc, 0x03),
            vmsim::read(vmsim::Space::Rtc, 0x01)};
  }
  LRESULT Broadcast(WPARAM event) {
    DWORD_PTR r = 0;
    ::SendMessageTimeoutW(TrayWindow(), WM_POWERBROADCAST, event, 0, SMTO_NORMAL, 5000, &r);
    return static_cast<LRESULT>(r);
  }
  TraceViewer trace;
  Velmora app;
};

}  // namespace

// IS_ENABLED 1: the watchdog is switched on at start and kicked; WM_CLOSE switches it
// off, records the close and ends the program.
TEST_F(PowerTest, WatchdogOnAtStartOffAtClose) {
  ASSERT_TRUE(vmsim::selectModel(1));
  vmsim::write(vmsim::Space::Ec, 0x9E, 4);  // a short time-out: kicks every few seconds
  Start(L"1");
  EXPECT_TRUE(uidriver::WaitFor([] { return vmsim::watchdog().enabled; })) << trace.Dump();
  EXPECT_TRUE(trace.Has(L"InitInstance: vTimer_WatchdogTimerSwitch: bRet = 1, watchdog_isenabled = 1"));
  uint64_t firstKick = vmsim::watchdog().lastKick;
  EXPECT_TRUE(uidriver::WaitFor([&] { return vmsim::watchdog().lastKick != firstKick; }, 8000));
  EXPECT_EQ(vmsim::watchdog().expiries, 0u);

  EXPECT_TRUE(app.Close());
  EXPECT_FALSE(vmsim::watchdog().enabled);
  EXPECT_EQ(ReadIni(L"LOG", L"CONTENT"), L"APP Close! OnClose\xFF01");
  EXPECT_TRUE(trace.Has(L"OnClose: vTimer_WatchdogTimerSwitch to OFF: bRet = 1"));
}

// Any IS_ENABLED other than 1 switches the watchdog off at start; the end of the session
// switches it off again and each message records its own text.
TEST_F(PowerTest, WatchdogOffByIniAndSessionEnd) {
  ASSERT_TRUE(vmsim::selectModel(1));
  vmsim::write(vmsim::Space::Ec, 0x9E, 30);
  vmsim::write(vmsim::Space::Ec, 0x9D, vmsim::read(vmsim::Space::Ec, 0x9D) | 1);  // left on by someone
  Start(L"2");
  EXPECT_TRUE(uidriver::WaitFor([] { return !vmsim::watchdog().enabled; })) << trace.Dump();
  EXPECT_TRUE(trace.Has(L"watchdog_isenabled = 2"));

  DWORD_PTR r = 0;
  ::SendMessageTimeoutW(TrayWindow(), WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 5000, &r);
  EXPECT_EQ(r, TRUE);  // the session may end
  EXPECT_EQ(ReadIni(L"LOG", L"CONTENT"), L"APP Close! OnQueryEndSession\xFF01");
  ::SendMessageTimeoutW(TrayWindow(), WM_ENDSESSION, FALSE, 0, SMTO_NORMAL, 5000, &r);
  EXPECT_EQ(ReadIni(L"LOG", L"CONTENT"), L"APP Close! OnEndSession\xFF01");
  EXPECT_TRUE(app.Running());  // a cancelled session end leaves the program running
}

// The RTC wake time read at start arms the wake timer at a suspend and is written back to
// the RTC alarm at the resume.
TEST_F(PowerTest, SuspendAndResumeKeepTheRtcAlarm) {
  ASSERT_TRUE(vmsim::selectModel(1));
  SetAlarm(0x06, 0x30, 0x00);
  Start(L"0");
  EXPECT_TRUE(trace.Has(L"GetRTCSetting:vWU_WakeOnRTCTimerStatus: bRet = 1, hour=6, minute=30 second=0"))
      << trace.Dump();

  // An armed timer answers with the default handling (TRUE on Windows, whatever Wine's is).
  LRESULT byDefault = ::DefWindowProcW(TrayWindow(), WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
  EXPECT_EQ(Broadcast(PBT_APMSUSPEND), byDefault) << trace.Dump();
  EXPECT_TRUE(trace.Has(L"user abstract time to set wakeup timer!"));
  EXPECT_FALSE(trace.Has(L"Can't Set Wait timer"));
  EXPECT_FALSE(trace.Has(L"SetThreadExecutionState failed"));
  HANDLE timer = ::OpenWaitableTimerW(SYNCHRONIZE, FALSE, L"WaitableTimer");
  EXPECT_NE(timer, nullptr) << "the wake timer is kept open by the program";
  if (timer) ::CloseHandle(timer);

  SetAlarm(0x00, 0x00, 0x00);  // the firmware cleared the alarm while the computer slept
  EXPECT_EQ(Broadcast(PBT_APMRESUMESUSPEND), TRUE);
  EXPECT_TRUE(trace.Has(L"PBT_APMRESUMESUSPEND: vWU_WakeOnRTCTimer to [6][30][0]. bRet = 1")) << trace.Dump();
  EXPECT_EQ(Alarm(), (std::vector<uint8_t>{0x06, 0x30, 0x00}));

  // Other resume events do the same.
  SetAlarm(0x00, 0x00, 0x00);
  EXPECT_EQ(Broadcast(PBT_APMRESUMEAUTOMATIC), TRUE);
  EXPECT_EQ(Alarm(), (std::vector<uint8_t>{0x06, 0x30, 0x00}));
}

// An RTC wake time that could not be read (no port I/O at start) denies the suspend, and
// the resume leaves the alarm alone instead of writing 255:255:255 into it.
TEST_F(PowerTest, UnknownWakeTimeDeniesSuspendAndIsNotWritten) {
  ASSERT_TRUE(vmsim::selectModel(1));
  SetAlarm(0x12, 0x15, 0x00);
  vmsim::faultInitFail(-1);
  Start(L"0");
  EXPECT_TRUE(trace.Has(L"GetRTCSetting:vWU_WakeOnRTCTimerStatus: bRet = 0")) << trace.Dump();
  EXPECT_EQ(Broadcast(PBT_APMSUSPEND), BROADCAST_QUERY_DENY);
  EXPECT_TRUE(trace.Has(L"Input value is not correct!"));
  vmsim::clearFaults();
  EXPECT_EQ(Broadcast(PBT_APMRESUMESUSPEND), TRUE);
  EXPECT_TRUE(trace.Has(L"RTC wake time unknown")) << trace.Dump();
  EXPECT_FALSE(trace.Has(L"vWU_WakeOnRTCTimer to"));
  EXPECT_EQ(Alarm(), (std::vector<uint8_t>{0x12, 0x15, 0x00}));
}

#ifdef VELMORA_E2E_WWAN
// Wake on SMS switched on with a Quectel WWAN card: the start-up's monitor thread
// switches it off (the wake string cannot be kept in that card's modem).
TEST_F(PowerTest, WakeOnSmsSwitchedOffForQuectelCard) {
  ASSERT_TRUE(vmsim::selectModel(1));
  ASSERT_TRUE(mbnsim::setCards({mbnsim::makeCard(L"quectel")}));
  vmsim::write(vmsim::Space::Ec, 0x98, vmsim::read(vmsim::Space::Ec, 0x98) | 0x02);
  Start(L"0");
  EXPECT_TRUE(trace.WaitFor(L"bWakeOnSmsStatus = TRUE and IsQuectelCard = TRUE, set vWU_WakeOnSMSSwitch to FALSE."))
      << trace.Dump();
  EXPECT_EQ(vmsim::read(vmsim::Space::Ec, 0x98) & 0x02, 0);
}

// Wake on SMS off: the monitor ends at once and leaves the card alone.
TEST_F(PowerTest, WakeOnSmsOffLeavesItOff) {
  ASSERT_TRUE(vmsim::selectModel(1));
  ASSERT_TRUE(mbnsim::setCards({mbnsim::makeCard(L"quectel")}));
  vmsim::write(vmsim::Space::Ec, 0x98, vmsim::read(vmsim::Space::Ec, 0x98) & ~0x02);
  Start(L"0");
  EXPECT_TRUE(trace.WaitFor(L"MonitorWakeupOnSmsStatusThread: bWakeOnSmsStatus = FALSE, nothing to do."))
      << trace.Dump();
  EXPECT_FALSE(trace.Has(L"IsQuectelCard = TRUE"));
}
#endif
