// The hot-key window's duties towards power and the session: the watchdog at
// start and end, the end-of-program log, the wake timer before a suspend and the
// RTC wake time after a resume. The library and platform calls sit behind two
// small interfaces, so the window passes its own objects and tests pass fakes.
#pragma once

#include <windows.h>

// The system-status library calls used here.
class IPowerStatus {
 public:
  virtual ~IPowerStatus() = default;
  virtual int WatchdogTimerSwitch(int on) = 0;
  // The end's calls: switch-ons held off (1) or allowed again (0); the switch-off tried
  // again while another user keeps the EC, within the bound.
  virtual int WatchdogHoldOff(int hold) = 0;
  virtual int WatchdogSwitchOffWithin(DWORD boundMs) = 0;
  virtual int WakeOnRTCTimerStatus(BYTE* hour, BYTE* minute, BYTE* second) = 0;
  virtual int WakeOnRTCTimer(BYTE hour, BYTE minute, BYTE second) = 0;
};

// The platform calls used here.
class IPowerPlatform {
 public:
  virtual ~IPowerPlatform() = default;
  // Creates (or opens) the waitable timer and sets it to the absolute UTC time
  // with resume on. 0 ok, 1 the timer could not be created, 2 not set.
  virtual int ArmWakeTimer(const FILETIME& utc) = 0;
  // Cancels and closes the timer that ArmWakeTimer kept (a suspend that goes no further).
  virtual void DisarmWakeTimer() = 0;
  virtual bool SetExecutionState(EXECUTION_STATE state) = 0;
};

// The real calls: the manual-reset waitable timer "WaitableTimer" (its handle
// stays open once set) and SetThreadExecutionState.
class Win32PowerPlatform : public IPowerPlatform {
 public:
  ~Win32PowerPlatform() override;
  int ArmWakeTimer(const FILETIME& utc) override;
  void DisarmWakeTimer() override;
  bool SetExecutionState(EXECUTION_STATE state) override;

 private:
  HANDLE m_timer = nullptr;
};

// Wake time for the RTC alarm hour:minute:second: today at that time, or
// tomorrow when that time of day has passed (to the second). False when a part
// is out of range (as unsigned bytes: hour > 23, minute or second > 59).
bool ComputeWakeTime(const SYSTEMTIME& nowLocal, int hour, int minute, int second, FILETIME& wakeLocal);

enum class EndReason { kClose, kEndSession, kQueryEndSession };

class PowerEvents {
 public:
  PowerEvents(IPowerStatus& status, IPowerPlatform& platform) : m_status(status), m_platform(platform) {}

  // WM_CREATE: watchdog on when [SYS_WATCHDOG] IS_ENABLED is 1, else off. Returns the library's result.
  int ApplyWatchdogAtStart();
  // WM_CLOSE, WM_ENDSESSION, WM_QUERYENDSESSION: watchdog off and [LOG] CONTENT. From
  // here on no switch-on enables the watchdog (one under way elsewhere comes before this
  // off or not at all), so the off is the last switch of the run; an off that another user
  // of the EC holds up is tried again, the kicks going on, for up to `offBoundMs`. One that
  // never took is traced, and its kicks go on while the program runs.
  void OnEnd(EndReason reason, DWORD offBoundMs);
  // WM_ENDSESSION(FALSE), after its OnEnd: the session goes on, and the watchdog can be
  // switched on again.
  void OnSessionGoesOn();

  // Reads the RTC wake time; -1 in all three when the read fails.
  void GetRTCSetting();
  int Hour() const { return m_hour; }
  int Minute() const { return m_minute; }
  int Second() const { return m_second; }
  bool RtcTimeValid() const;

  // PBT_APMSUSPEND. Returns BROADCAST_QUERY_DENY for an invalid RTC time, 0
  // when the timer or the execution state could not be set, else 1 (the
  // caller then returns the default handling's result).
  LRESULT OnSuspend(const SYSTEMTIME& nowLocal);
  // The resume events. Writes the RTC wake time back only when it is a valid
  // time (a time never read stays out of the alarm), and leaves no lasting
  // execution-state requirement behind. Returns TRUE.
  LRESULT OnResume();

 private:
  IPowerStatus& m_status;
  IPowerPlatform& m_platform;
  int m_hour = -1;
  int m_minute = -1;
  int m_second = -1;
};
