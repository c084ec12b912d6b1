// CTrayWnd: the program's hidden 1-by-1 main window "TORVEX_TRAY_WND". Every event from
// outside the dialogs arrives here as WM_HOTKEY_EVENT (hardware buttons through the
// keyboard hook thread, the wake code of a second start, the main dialog's Exit); the
// window maps it to an action by its model's table, owns the main dialog, keeps the key
// map, and carries the watchdog, power and session duties.
#pragma once

#include <shellcore/hotkey.h>
#include <shellcore/keymap.h>
#include <shellcore/power.h>
#include <shellcore/startup.h>

#include "Quorlan.h"
#include "afx.h"

class CHX4400_UtilityDlg;

// The window's system-status object as the power duties see it.
class QuorlanPowerStatus : public IPowerStatus {
 public:
  explicit QuorlanPowerStatus(CQuorlan& quorlan) : m_quorlan(quorlan) {}
  int WatchdogTimerSwitch(int on) override { return m_quorlan.vTimer_WatchdogTimerSwitch(on); }
  int WatchdogHoldOff(int hold) override { return m_quorlan.vTimer_WatchdogTimerHoldOff(hold); }
  int WatchdogSwitchOffWithin(DWORD boundMs) override {
    return m_quorlan.vTimer_WatchdogTimerSwitchOffWithin(static_cast<unsigned>(boundMs));
  }
  int WakeOnRTCTimerStatus(BYTE* hour, BYTE* minute, BYTE* second) override {
    return m_quorlan.vWU_WakeOnRTCTimerStatus(hour, minute, second);
  }
  int WakeOnRTCTimer(BYTE hour, BYTE minute, BYTE second) override {
    return m_quorlan.vWU_WakeOnRTCTimer(hour, minute, second);
  }

 private:
  CQuorlan& m_quorlan;
};

class CTrayWnd : public CWnd {
 public:
  CTrayWnd();
  ~CTrayWnd() override;

  // Key map (km_config.ini in the public folder), held as whole snapshots.
  KeyMapStore m_keyMap;
  int HardType = 0;
  // The open main dialog, or null (also set by the main dialog's constructor).
  CHX4400_UtilityDlg* m_pMainDlg = nullptr;
  // The open system-settings and vehicle-status pages, set and cleared by those pages.
  CWnd* m_pSystemSettingDlg = nullptr;
  CWnd* m_pVehicleDlg = nullptr;
  CQuorlan m_quorlan;

  // Reloads the key map from the public folder (a missing file keeps the current map).
  void LoadKeyConfig();
  // Mirrors the key map's missing values into the registry.
  void SaveToReg();
  // Reads the RTC wake time (-1 each when the read fails).
  void GetRTCSetting();
  int RtcHour() const { return m_power.Hour(); }
  int RtcMinute() const { return m_power.Minute(); }
  int RtcSecond() const { return m_power.Second(); }

  LRESULT OnHotKeyEvent(WPARAM code, LPARAM lParam);
  // The program ends: no hot key acts any more and no main dialog is made.
  bool Ending() const { return m_ending; }
  void JumpMainDlg(int jumpID, int mode);
  void SwitchMainDlg(int code);
  void ExecuteFunction(FunDef fun, int index);
  void ProcessInnerCmdEvent(const FunDef& fun);

  bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  // WM_CLOSE: how long the end waits for switch work that runs (the longest switch, four
  // verified EC switches with the EC not answering, takes about 9 s), and for the EC while
  // another user keeps it from the watchdog's off.
  static constexpr DWORD kEndWaitMs = 15000;
  static constexpr DWORD kEndOffBoundMs = 15000;
  // The end of the session: Windows offers to end a program that has not answered within
  // about 5 s. The work is stopped between its steps and waited for briefly (a verified
  // switch with the EC answering takes about half a second, and so does the off); the off
  // is tried again while another user keeps the EC for up to kSessionOffBoundMs (its first
  // wait for the EC alone takes 2.5 s). With the EC answering the query is answered within
  // a second; at WM_ENDSESSION the work stopped at the query has the longer wait to end.
  static constexpr DWORD kQueryWorkWaitMs = 250;
  static constexpr DWORD kSessionEndWorkWaitMs = 1500;
  static constexpr DWORD kSessionOffBoundMs = 3000;
  int OnCreate();
  // The end of the program or of the session: switch work finishes (or stops between its
  // steps) within `workWaitMs`, the watchdog goes off for good (OnEnd), and the switch work
  // that ended meanwhile is recorded.
  void EndWork(EndReason reason, bool final, DWORD workWaitMs, DWORD offBoundMs);
  LRESULT OnPowerBroadcast(WPARAM event);
  void CreateMainDlg(int jumpID);
  // Sends WM_CLOSE_PAGES (when asked), destroys the dialog's window, deletes the object
  // once none of its handlers runs any more, clears the member.
  void CloseMainDlg(bool closePages);

  QuorlanPowerStatus m_powerStatus{m_quorlan};
  Win32PowerPlatform m_powerPlatform;
  PowerEvents m_power{m_powerStatus, m_powerPlatform};
  EveryOtherPressGate m_secondPress;
  // Set once the program ends (WM_CLOSE, the end of the session): no hot key opens anything
  // any more, also one that a loop inside the end's handlers would dispatch.
  bool m_ending = false;
};

// The one hot-key window of the process (set by its constructor); pages use it to
// register themselves, reload the key map and refresh the RTC wake time.
extern CTrayWnd* g_pTrayWnd;
