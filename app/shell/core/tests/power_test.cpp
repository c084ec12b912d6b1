/*
 * Checks how PowerEvents reacts to suspend, resume and session end, and how ComputeWakeTime picks
 * the day of the next alarm. The clock time read by GetRTCSetting is what OnSuspend turns into a
 * wake timer and what OnResume writes back as an alarm, so the tests call them in that order. Two
 * fakes supply the results and record the calls, which keeps most tests away from the hardware.
 * The Win32Power tests use the real waitable timer, which they find again by its name.
 */
#include "shellcore/mainini.h"
#include "shellcore/power.h"
#include "shellcore/startup.h"
#include "shellcore/trace.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

void Quiet(const wchar_t*) {}

class FakeStatus : public IPowerStatus {
 public:
  int switchResult = 1;
  std::vector<int> switches;
  int statusResult = 1;
  BYTE h = 6, m = 30, s = 0;
  std::vector<std::array<int, 3>> alarms;
  std::vector<std::string> endCalls;
  int WatchdogTimerSwitch(int on) override {
    switches.push_back(on);
    return switchResult;
  }
  int WatchdogHoldOff(int hold) override {
    endCalls.push_back("hold " + std::to_string(hold));
    return 1;
  }
  // Recorded twice: endCalls shows the order relative to the hold calls, while switches gets a 0
  // so that tests looking only at on and off see it as an off.
  int WatchdogSwitchOffWithin(DWORD boundMs) override {
    endCalls.push_back("off within " + std::to_string(boundMs));
    switches.push_back(0);
    return switchResult;
  }
  // A failed read leaves the three outputs untouched, as the caller's old values must survive it.
  int WakeOnRTCTimerStatus(BYTE* hour, BYTE* minute, BYTE* second) override {
    if (statusResult) {
      *hour = h;
      *minute = m;
      *second = s;
    }
    return statusResult;
  }
  int WakeOnRTCTimer(BYTE hour, BYTE minute, BYTE second) override {
    alarms.push_back({hour, minute, second});
    return 1;
  }
};

class FakePlatform : public IPowerPlatform {
 public:
  // Here 0 means the timer was armed and other values mean failure, the reverse of the fake status
  // results, where 0 is the failure.
  int armResult = 0;
  bool stateResult = true;
  std::vector<FILETIME> armed;
  std::vector<EXECUTION_STATE> states;
  int disarms = 0;
  int ArmWakeTimer(const FILETIME& utc) override {
    armed.push_back(utc);
    return armResult;
  }
  void DisarmWakeTimer() override { ++disarms; }
  bool SetExecutionState(EXECUTION_STATE s) override {
    states.push_back(s);
    return stateResult;
  }
};

// Builds a time on the last day of 2026, so that "tomorrow" also changes month and year. The 500
// ms are there to show that the wake time drops them.
SYSTEMTIME Local(int h, int m, int s) {
  SYSTEMTIME t{};
  t.wYear = 2026; t.wMonth = 12; t.wDay = 31; t.wDayOfWeek = 4; t.wHour = static_cast<WORD>(h);
  t.wMinute = static_cast<WORD>(m); t.wSecond = static_cast<WORD>(s); t.wMilliseconds = 500;
  return t;
}

SYSTEMTIME FromFileTime(const FILETIME& ft) {
  SYSTEMTIME t;
  FileTimeToSystemTime(&ft, &t);
  return t;
}

TEST(WakeTime, TodayOrTomorrowToTheSecond) {
  struct {
    SYSTEMTIME now;
    int h, m, s;
    int day, month, year;
  } cases[] = {
      {Local(7, 0, 0), 6, 30, 0, 1, 1, 2027},     // passed: next day (across the year's end)
      {Local(5, 0, 0), 6, 30, 0, 31, 12, 2026},   // later today
      {Local(6, 30, 0), 6, 30, 0, 31, 12, 2026},  // equal to the second: today
      {Local(6, 30, 1), 6, 30, 0, 1, 1, 2027},
  };
  // The result is read back without a time zone conversion, because ComputeWakeTime stays in the
  // local time it was given. In the third case now is 6:30:00.500 and the alarm 6:30:00: half a
  // second past, yet still today, since only whole seconds are compared.
  for (const auto& c : cases) {
    FILETIME ft;
    ASSERT_TRUE(ComputeWakeTime(c.now, c.h, c.m, c.s, ft));
    SYSTEMTIME w = FromFileTime(ft);
    EXPECT_EQ(w.wDay, c.day);
    EXPECT_EQ(w.wMonth, c.month);
    EXPECT_EQ(w.wYear, c.year);
    EXPECT_EQ(w.wHour, c.h);
    EXPECT_EQ(w.wMinute, c.m);
    EXPECT_EQ(w.wSecond, c.s);
    EXPECT_EQ(w.wMilliseconds, 0);
  }
  FILETIME ft;
  EXPECT_FALSE(ComputeWakeTime(Local(1, 0, 0), 24, 0, 0, ft));
  EXPECT_FALSE(ComputeWakeTime(Local(1, 0, 0), 1, 60, 0, ft));
  // -1 is the value the hour has before any successful read, so an unread time can't become a wake
  // time.
  EXPECT_FALSE(ComputeWakeTime(Local(1, 0, 0), -1, -1, -1, ft));
}

// The order of the members matters: ini is built from dir, and power takes references to status
// and platform, so each must come after what it uses.
class PowerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTraceDebugSink(Quiet);
    mainini::SetPath(ini.c_str());
  }
  // Runs before the members are destroyed, so the path is reset while ini still exists.
  void TearDown() override {
    mainini::SetPath(nullptr);
    SetTraceDebugSink(nullptr);
  }
  testutil::TempDir dir;
  std::wstring ini = dir.file(L"Velmora.INI");
  FakeStatus status;
  FakePlatform platform;
  PowerEvents power{status, platform};
};

TEST_F(PowerTest, SuspendArmsTheTimerFromTheRtcTime) {
  power.GetRTCSetting();
  EXPECT_EQ(power.Hour(), 6);
  EXPECT_EQ(power.OnSuspend(Local(7, 0, 0)), 1);
  ASSERT_EQ(platform.armed.size(), 1u);
  FILETIME local;
  // The timer is armed in UTC, so the time has to go back to local before it can be compared. At
  // 7:00 on 31 December the 6:30 alarm has passed, which gives day 1 at 6:30.
  FileTimeToLocalFileTime(&platform.armed[0], &local);
  SYSTEMTIME w = FromFileTime(local);
  EXPECT_EQ(w.wDay, 1);
  EXPECT_EQ(w.wHour, 6);
  EXPECT_EQ(w.wMinute, 30);
  ASSERT_EQ(platform.states.size(), 1u);
  EXPECT_EQ(platform.states[0], static_cast<EXECUTION_STATE>(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED));

  EXPECT_EQ(platform.disarms, 0);

  platform.armResult = 2;
  // A failed arming ends the suspend with 0.
  EXPECT_EQ(power.OnSuspend(Local(7, 0, 0)), 0);
  EXPECT_EQ(platform.disarms, 0);  // nothing was armed
  // The timer was armed but the suspend goes no further: it is taken back.
  platform.armResult = 0;
  platform.stateResult = false;
  EXPECT_EQ(power.OnSuspend(Local(7, 0, 0)), 0);
  // The count runs over the whole test, so 1 means that only this last suspend was taken back.
  EXPECT_EQ(platform.disarms, 1);
}

// With the read failing, the hour stays at -1. The suspend is then answered with
// BROADCAST_QUERY_DENY, not with the 0 of a failed timer, and the resume still returns TRUE but
// writes no alarm.
TEST_F(PowerTest, AnRtcTimeNeverReadDeniesTheSuspendAndStaysOutOfTheAlarm) {
  status.statusResult = 0;
  power.GetRTCSetting();
  EXPECT_EQ(power.Hour(), -1);
  EXPECT_FALSE(power.RtcTimeValid());
  EXPECT_EQ(power.OnSuspend(Local(7, 0, 0)), BROADCAST_QUERY_DENY);
  EXPECT_TRUE(platform.armed.empty());
  EXPECT_EQ(power.OnResume(), TRUE);
  EXPECT_TRUE(status.alarms.empty());
}

TEST_F(PowerTest, ResumeWritesTheAlarmBackAndClearsTheLastingRequirement) {
  power.GetRTCSetting();
  power.OnSuspend(Local(7, 0, 0));
  // Drops the state set by the suspend, so that what follows sees only the calls made by the
  // resume.
  platform.states.clear();
  EXPECT_EQ(power.OnResume(), TRUE);
  ASSERT_EQ(status.alarms.size(), 1u);
  EXPECT_EQ(status.alarms[0], (std::array<int, 3>{6, 30, 0}));
  // The display is woken once; the state left behind is no requirement at all.
  ASSERT_FALSE(platform.states.empty());
  EXPECT_EQ(platform.states.back(), static_cast<EXECUTION_STATE>(ES_CONTINUOUS));
  // With ES_CONTINUOUS a requirement lasts until the next continuous call; without it the idle
  // timers are merely reset once. A lasting requirement here would keep the machine awake after
  // the resume.
  for (auto s : platform.states) {
    if (s & (ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED)) {
      EXPECT_FALSE(s & ES_CONTINUOUS);
    }
  }
}

TEST_F(PowerTest, WatchdogFollowsTheSettingAtStartAndGoesOffAtEveryEnd) {
  struct {
    const char* ini;
    int expected;
  } cases[] = {{"", 0}, {"[SYS_WATCHDOG]\r\nIS_ENABLED=1\r\n", 1}, {"[SYS_WATCHDOG]\r\nIS_ENABLED=2\r\n", 0}};
  // Only the value 1 switches the watchdog on; 2 and a missing key both send an explicit 0, so the
  // start makes exactly one switch call in each case.
  for (const auto& c : cases) {
    ASSERT_TRUE(testutil::WriteFileText(ini, c.ini));
    status.switches.clear();
    power.ApplyWatchdogAtStart();
    EXPECT_EQ(status.switches, std::vector<int>{c.expected}) << c.ini;
  }
  status.switches.clear();
  power.OnEnd(EndReason::kQueryEndSession, 3000);
  power.OnEnd(EndReason::kEndSession, 3000);
  // The query and the end that follows it each send their own off; the second isn't skipped
  // because the first was made.
  EXPECT_EQ(status.switches, (std::vector<int>{0, 0}));
}

// Every end holds the switch-ons off before its off (so that none comes after it) and
// gives the off its bound; a session that goes on allows them again; an off that never
// took is traced.
TEST_F(PowerTest, TheEndHoldsSwitchOnsOffBeforeItsOffWithinTheBound) {
  // Static, because the sink is a plain function pointer: only a lambda without captures converts
  // to one, and such a lambda can still reach a static.
  static std::vector<std::wstring> lines;
  lines.clear();
  SetTraceDebugSink([](const wchar_t* line) { lines.push_back(line); });
  power.OnEnd(EndReason::kClose, 15000);
  power.OnEnd(EndReason::kQueryEndSession, 3000);
  power.OnSessionGoesOn();
  EXPECT_EQ(status.endCalls, (std::vector<std::string>{"hold 1", "off within 15000", "hold 1", "off within 3000",
                                                        "hold 0"}));
  auto traced = [](const std::wstring& text) {
    for (const std::wstring& l : lines)
      if (l.find(text) != std::wstring::npos) return true;
    return false;
  };
  EXPECT_FALSE(traced(L"could not be switched off"));
  // From here the fake reports a failed off, though it still records the call.
  status.switchResult = 0;
  power.OnEnd(EndReason::kClose, 15000);
  EXPECT_TRUE(traced(L"OnClose: vTimer_WatchdogTimerSwitch to OFF: bRet = 0"));
  EXPECT_TRUE(traced(L"The watchdog could not be switched off within 15000 ms"));
}

TEST_F(PowerTest, EndLogKeepsItsFullWidthMarkInTheShippedFile) {
  std::wstring km = dir.file(L"km_config.ini");
  ASSERT_TRUE(CopyDefaultIniFiles(7, testutil::ProgramFolder(), ini, km).mainIniCopied);
  // Each end replaces the LOG text of the one before, as the second check shows. The closing mark
  // U+FF01 is no ASCII character, so it reads back only if the file's encoding can hold it.
  power.OnEnd(EndReason::kClose, 15000);
  EXPECT_EQ(testutil::ReadIniText(ini, L"LOG", L"CONTENT"), L"APP Close! OnClose\xFF01");
  power.OnEnd(EndReason::kEndSession, 3000);
  EXPECT_EQ(testutil::ReadIniText(ini, L"LOG", L"CONTENT"), L"APP Close! OnEndSession\xFF01");
  EXPECT_EQ(mainini::HardTypeText(), L"LP5120");  // the rest of the file is intact
}

TEST(Win32Power, WakeTimerIsCreatedAndSet) {
  Win32PowerPlatform platform;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER u;
  u.LowPart = now.dwLowDateTime;
  u.HighPart = now.dwHighDateTime;
  // One hour ahead in units of 100 ns. The sum is made on the 64-bit value so that a carry out of
  // the low half reaches the high half.
  u.QuadPart += 3600ULL * 10000000ULL;
  FILETIME due{u.LowPart, u.HighPart};
  EXPECT_EQ(platform.ArmWakeTimer(due), 0);
  HANDLE h = OpenWaitableTimerW(SYNCHRONIZE, FALSE, L"WaitableTimer");
  ASSERT_NE(h, nullptr);
  // A wait of 0 ms only asks for the state: a timeout means the timer exists but hasn't fired, as
  // it should be an hour before its due time.
  EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(h);
}

// A suspend whose execution state cannot be set leaves no timer behind.
TEST(Win32Power, ASuspendThatFailsClosesItsWakeTimer) {
  // Only the execution state is faked; arming and disarming are the real ones, so a real timer is
  // created and must be closed again.
  class NoExecutionState : public Win32PowerPlatform {
   public:
    bool SetExecutionState(EXECUTION_STATE) override { return false; }
  } platform;
  FakeStatus status;
  PowerEvents power{status, platform};
  power.GetRTCSetting();
  ASSERT_TRUE(power.RtcTimeValid());
  EXPECT_EQ(power.OnSuspend(Local(7, 0, 0)), 0);
  // A named kernel object disappears with its last handle. The check is made while platform is
  // still alive, so a failed open shows that OnSuspend itself closed the timer, not the
  // destructor.
  HANDLE h = OpenWaitableTimerW(SYNCHRONIZE, FALSE, L"WaitableTimer");
  EXPECT_EQ(h, nullptr) << "the wake timer is still there";
  if (h) CloseHandle(h);
}

}  // namespace
