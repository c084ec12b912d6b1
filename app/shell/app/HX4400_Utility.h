// CHX4400_UtilityApp: the application object. Its start-up prepares the INI files and
// the model, then either becomes the running instance (the hidden hot-key window and the
// keyboard hook thread) or hands its wake code to the running one and ends.
#pragma once

#include <shellcore/hookthread.h>
#include <shellcore/startup.h>

#include <string>

#include "Quorlan.h"
#include "Ternell.h"
#include "Wendrak.h"
#include "afx.h"

class CTrayWnd;

class CHX4400_UtilityApp : public CWinApp {
 public:
  CHX4400_UtilityApp();

  BOOL InitInstance() override;
  // Stops and joins the wake-on-SMS monitor: it uses the library objects below.
  int ExitInstance() override;

  std::wstring m_publicFolder;
  CTrayWnd* m_pTrayWnd = nullptr;
  CTernell m_ternell;
  int HardType = 0;
  CQuorlan m_quorlan;
  CWendrak m_wendrak;
  // The user-interface thread's own object for the watchdog kicks of the framework's long
  // steps there (AfxKeepAlive); m_quorlan is shared with the wake-on-SMS monitor.
  CQuorlan m_keepAlive;
  DWORD m_uiThreadId = 0;

 private:
  friend UINT __cdecl MonitorWakeupOnSmsStatusThread(LPVOID app);
  bool StartSmsMonitor();
  void StopSmsMonitor();

  // The low-level keyboard hook, on a thread of its own for the program's life.
  KeyboardHookThread m_hook;
  // The wake-on-SMS monitor started at start-up, and the event that stops it.
  CWinThread* m_smsMonitor = nullptr;
  HANDLE m_smsMonitorStop = nullptr;
};

UINT __cdecl MonitorWakeupOnSmsStatusThread(LPVOID app);

extern CHX4400_UtilityApp theApp;
