/*
 * Arms a wake timer before the computer sleeps, writes the RTC alarm again after it resumes, and
 * switches the watchdog when the program starts and ends. PowerEvents takes the decisions,
 * reaching Windows through m_platform and the device through m_status. GetRTCSetting stores the
 * alarm time in m_hour, m_minute and m_second, and OnSuspend and OnResume work from these fields,
 * so it has to run before them. If that read fails the fields become -1, which makes OnSuspend
 * refuse and OnResume leave the alarm alone.
 */
#include "shellcore/power.h"

#include "shellcore/mainini.h"
#include "shellcore/trace.h"

namespace {
constexpr ULONGLONG kFileTimeTicksPerDay = 24ULL * 60 * 60 * 10000000ULL;
}

Win32PowerPlatform::~Win32PowerPlatform() {
  if (m_timer) CloseHandle(m_timer);
}

// Returns 0 when armed, 1 when no timer could be created and 2 when it could not be set. The timer
// is named, so while m_timer is open a second call gets another handle to the same timer object,
// and closing the older handle below does not destroy it.
int Win32PowerPlatform::ArmWakeTimer(const FILETIME& utc) {
  HANDLE timer = CreateWaitableTimerW(nullptr, TRUE, L"WaitableTimer");
  if (!timer) return 1;
  LARGE_INTEGER due;
  // A positive due time is an absolute UTC time; a negative one would be a delay from now. The
  // final TRUE of SetWaitableTimer is what lets the timer wake a sleeping computer.
  due.LowPart = utc.dwLowDateTime;
  due.HighPart = static_cast<LONG>(utc.dwHighDateTime);
  if (!SetWaitableTimer(timer, &due, 0, nullptr, nullptr, TRUE)) {
    CloseHandle(timer);
    return 2;
  }
  if (m_timer) CloseHandle(m_timer);
  m_timer = timer;
  return 0;
}

void Win32PowerPlatform::DisarmWakeTimer() {
  if (!m_timer) return;
  CancelWaitableTimer(m_timer);
  CloseHandle(m_timer);
  m_timer = nullptr;
}

bool Win32PowerPlatform::SetExecutionState(EXECUTION_STATE state) { return SetThreadExecutionState(state) != 0; }

// Finds the next moment the clock shows the given time, still in local time. The casts turn the -1
// of an unknown setting into 255, which the range check rejects.
bool ComputeWakeTime(const SYSTEMTIME& now, int hour, int minute, int second, FILETIME& wakeLocal) {
  BYTE h = static_cast<BYTE>(hour), m = static_cast<BYTE>(minute), s = static_cast<BYTE>(second);
  if (h > 23 || m > 59 || s > 59) return false;
  SYSTEMTIME wake = now;
  wake.wHour = h;
  wake.wMinute = m;
  wake.wSecond = s;
  wake.wMilliseconds = 0;
  if (!SystemTimeToFileTime(&wake, &wakeLocal)) return false;
  int nowSecs = now.wHour * 3600 + now.wMinute * 60 + now.wSecond;
  int wakeSecs = h * 3600 + m * 60 + s;
  // At 22:00:00 (79200 s) a wake time of 06:30:00 (23400 s) has passed for today, so one day of
  // 100 ns ticks is added. An equal time stays on today's date.
  if (wakeSecs < nowSecs) {
    ULARGE_INTEGER u;
    u.LowPart = wakeLocal.dwLowDateTime;
    u.HighPart = wakeLocal.dwHighDateTime;
    u.QuadPart += kFileTimeTicksPerDay;
    wakeLocal.dwLowDateTime = u.LowPart;
    wakeLocal.dwHighDateTime = u.HighPart;
  }
  return true;
}

int PowerEvents::ApplyWatchdogAtStart() {
  int e = mainini::WatchdogIsEnabled();
  int r = m_status.WatchdogTimerSwitch(e == 1 ? 1 : 0);
  TraceOut(L"InitInstance: vTimer_WatchdogTimerSwitch: bRet = %d, watchdog_isenabled = %d", r, e);
  return r;
}

void PowerEvents::OnEnd(EndReason reason, DWORD offBoundMs) {
  if (reason == EndReason::kClose) TraceOut(L"CTrayWnd: OnClose");
  // The hold-off is set before the switch-off, and OnSessionGoesOn lifts it again if the session
  // does not end after all.
  m_status.WatchdogHoldOff(1);
  int r = m_status.WatchdogSwitchOffWithin(offBoundMs);
  if (!r)
    TraceOut(L"The watchdog could not be switched off within %lu ms: it stays armed, and kicked while the program runs",
             static_cast<unsigned long>(offBoundMs));
  switch (reason) {
    case EndReason::kClose:
      TraceOut(L"OnClose: vTimer_WatchdogTimerSwitch to OFF: bRet = %d", r);
      mainini::WriteLogContent(L"APP Close! OnClose\xFF01");
      break;
    case EndReason::kEndSession:
      TraceOut(L"OnEndSession: vTimer_WatchdogTimerSwitch to OFF: bRet = %d", r);
      mainini::WriteLogContent(L"APP Close! OnEndSession\xFF01");
      break;
    case EndReason::kQueryEndSession:
      mainini::WriteLogContent(L"APP Close! OnQueryEndSession\xFF01");
      break;
  }
}

void PowerEvents::OnSessionGoesOn() {
  m_status.WatchdogHoldOff(0);
  TraceOut(L"OnEndSession: the session goes on");
}

void PowerEvents::GetRTCSetting() {
  BYTE h = 0, m = 0, s = 0;
  int r = m_status.WakeOnRTCTimerStatus(&h, &m, &s);
  TraceOut(L"GetRTCSetting:vWU_WakeOnRTCTimerStatus: bRet = %d, hour=%d, minute=%d second=%d", r, h, m, s);
  if (r) {
    m_hour = h;
    m_minute = m;
    m_second = s;
  } else {
    m_hour = m_minute = m_second = -1;
  }
}

bool PowerEvents::RtcTimeValid() const {
  return m_hour >= 0 && m_hour <= 23 && m_minute >= 0 && m_minute <= 59 && m_second >= 0 && m_second <= 59;
}

// Returns BROADCAST_QUERY_DENY for an unusable time, 0 when the timer or the execution state could
// not be set, and 1 when both are in place.
LRESULT PowerEvents::OnSuspend(const SYSTEMTIME& nowLocal) {
  TraceOut(L"App: System will enter S3");
  FILETIME wakeLocal;
  if (!ComputeWakeTime(nowLocal, m_hour, m_minute, m_second, wakeLocal)) {
    TraceOut(L"Input value is not correct!\n");
    return BROADCAST_QUERY_DENY;
  }
  TraceOut(L"user abstract time to set wakeup timer!\n");
  FILETIME utc;
  LocalFileTimeToFileTime(&wakeLocal, &utc);
  int armed = m_platform.ArmWakeTimer(utc);
  if (armed == 1) return 0;
  if (armed != 0) {
    TraceOut(L"Can't Set Wait timer");
    return 0;
  }
  if (!m_platform.SetExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED)) {
    TraceOut(L"SetThreadExecutionState failed");
    // No suspend follows: the wake timer armed for it must not wake the computer later.
    m_platform.DisarmWakeTimer();
    return 0;
  }
  return 1;
}

LRESULT PowerEvents::OnResume() {
  TraceOut(L"App: System resume from  S3");
  // Wake the display once, then drop the lasting requirement set before the
  // suspend, so the computer can idle-sleep and turn the display off again.
  m_platform.SetExecutionState(ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
  m_platform.SetExecutionState(ES_CONTINUOUS);
  // Without this check an unknown time would be cast from -1 to 255 and sent as the alarm.
  if (!RtcTimeValid()) {
    TraceOut(L"PBT_APMRESUMESUSPEND: RTC wake time unknown [%d][%d][%d], alarm left as it is", m_hour, m_minute,
             m_second);
    return TRUE;
  }
  int r = m_status.WakeOnRTCTimer(static_cast<BYTE>(m_hour), static_cast<BYTE>(m_minute), static_cast<BYTE>(m_second));
  TraceOut(L"PBT_APMRESUMESUSPEND: vWU_WakeOnRTCTimer to [%d][%d][%d]. bRet = %d", m_hour, m_minute, m_second, r);
  return TRUE;
}
