#include "HX4400_Utility.h"

#include <commctrl.h>
#include <shellcore/sysutil.h>
#include <shellcore/trace.h>

#include <cstdlib>

#include "MyMessageboxDlg.h"
#include "TrayWnd.h"
#include "UiTrace.h"

CHX4400_UtilityApp theApp;

namespace {

// What start-up asks the device-information and system-status libraries.
class StartupDevice : public IStartupDevice {
 public:
  StartupDevice(CTernell& ternell, CQuorlan& quorlan) : m_ternell(ternell), m_quorlan(quorlan) {}
  int ModuleSerialPortNumber(const wchar_t* description) override {
    wchar_t buf[261];
    CopyText(buf, 261, description ? description : L"");
    return m_ternell.vDI_ModuleSerialPortNumber(buf);
  }
  int ModelType() override { return static_cast<int>(m_ternell.vDI_ModelType()); }
  int LP3800PowerBoard(int* board) override {
    *board = 0;
    return m_quorlan.vPM_LP3800PowerBoard(board);
  }

 private:
  CTernell& m_ternell;
  CQuorlan& m_quorlan;
};

// What the wake-on-SMS monitor asks the libraries.
class WakeOnSmsControl : public IWakeOnSmsControl {
 public:
  WakeOnSmsControl(CQuorlan& quorlan, CWendrak& wendrak) : m_quorlan(quorlan), m_wendrak(wendrak) {}
  int WakeOnSMSStatus(int* on) override {
    *on = 0;
    return m_quorlan.vWU_WakeOnSMSStatus(on);
  }
  int WWANCardVendor(std::wstring& vendor) override {
    char* v = nullptr;
    char* model = nullptr;
    int r = m_wendrak.WWANCardCheck(&v, &model);
    if (v) {
      wchar_t buf[261];
      AnsiToWide(v, buf, 261);
      vendor = buf;
      free(v);
    }
    if (model) free(model);
    return r;
  }
  int WakeOnSMSSwitch(int on) override { return m_quorlan.vWU_WakeOnSMSSwitch(on); }

 private:
  CQuorlan& m_quorlan;
  CWendrak& m_wendrak;
};

void UiTraceToProgramTrace(const wchar_t* line) { TraceOutLong(L"%ls", line); }

// The framework's long steps on the user-interface thread (a page's or the file dialog's
// creation) kick the watchdog there at once, restarting the kick timer: the thread is
// alive, it only has not reached its loop yet. While the watchdog is off there is no kick
// timer and nothing happens (ERR_NO_KICK_TIMER).
void KickWatchdogHere() {
  if (::GetCurrentThreadId() != theApp.m_uiThreadId) return;
  theApp.m_keepAlive.vTimer_WatchdogTimerKickHere();
}

}  // namespace

CHX4400_UtilityApp::CHX4400_UtilityApp() : CWinApp(L"Velmora") {}

UINT __cdecl MonitorWakeupOnSmsStatusThread(LPVOID param) {
  auto* app = static_cast<CHX4400_UtilityApp*>(param);
  WakeOnSmsControl control(app->m_quorlan, app->m_wendrak);
  MonitorWakeupOnSms(control, app->m_smsMonitorStop);
  return 0;
}

bool CHX4400_UtilityApp::StartSmsMonitor() {
  m_smsMonitorStop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!m_smsMonitorStop) return false;
  // Kept (not auto-deleted) so that the end of the program can wait for it.
  m_smsMonitor = AfxBeginThread(MonitorWakeupOnSmsStatusThread, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  if (!m_smsMonitor) return false;
  m_smsMonitor->m_bAutoDelete = FALSE;
  m_smsMonitor->ResumeThread();
  return true;
}

void CHX4400_UtilityApp::StopSmsMonitor() {
  if (m_smsMonitor) {
    // It ends at its next wait, or once the library call it is in returns.
    ::SetEvent(m_smsMonitorStop);
    ::WaitForSingleObject(m_smsMonitor->m_hThread, INFINITE);
    delete m_smsMonitor;
    m_smsMonitor = nullptr;
  }
  if (m_smsMonitorStop) {
    ::CloseHandle(m_smsMonitorStop);
    m_smsMonitorStop = nullptr;
  }
}

int CHX4400_UtilityApp::ExitInstance() {
  StopSmsMonitor();
  return CWinApp::ExitInstance();
}

BOOL CHX4400_UtilityApp::InitInstance() {
  // The display opens on a helper thread while start-up reads the model, its files and
  // the ports, and the common controls load there after it (else before the first dialog).
  AfxInitCommonControls(ICC_WIN95_CLASSES);
  AfxOpenDisplayEarly();
  CWinApp::InitInstance();
  m_uiThreadId = ::GetCurrentThreadId();
  AfxSetKeepAlive(KickWatchdogHere);
  SetUiTraceSink(UiTraceToProgramTrace);
  // This thread shows every message box of the run, also those that a worker raises. Its
  // message window comes after the hot-key window, which is the first to wait for the
  // display; a box raised before then waits for it.
  ReserveMessageboxUiThread();

  StartupDevice device(m_ternell, m_quorlan);
  StartupConfig config = PrepareStartup(device);
  HardType = config.hardType;

  switch (config.role) {
    case StartRole::kFirst: {
      if (!StartSmsMonitor()) {
        TraceOut(L"Can't create main thread to monitor acc status");
        return FALSE;
      }
      m_publicFolder = GetPublicFolder();

      CTrayWnd* tray = new CTrayWnd();
      tray->HardType = HardType;
      if (!tray->CreateEx(WS_EX_TOOLWINDOW, CWnd::AfxRegisterWndClass(0), L"", WS_POPUP, 0, 0, 1, 1, nullptr, 0)) {
        TraceOut(L"CHX4400_UtilityApp: the hot-key window could not be created (%lu)", ::GetLastError());
        delete tray;
        return FALSE;
      }
      m_pTrayWnd = tray;
      SetMessageboxUiThread();
      tray->ShowWindow(SW_HIDE);
      tray->GetRTCSetting();
      m_pMainWnd = tray;
      if (!m_hook.Start()) TraceOut(L"CHX4400_UtilityApp: the keyboard hook could not be installed");
      HWND self = ::FindWindowW(nullptr, kTrayWindowTitle);
      if (self) ::PostMessageW(self, WM_HOTKEY_EVENT, static_cast<WPARAM>(config.wakeCode), 0);
      return TRUE;
    }
    case StartRole::kSecond: {
      HWND running = ::FindWindowW(nullptr, kTrayWindowTitle);
      if (running) ::PostMessageW(running, WM_HOTKEY_EVENT, static_cast<WPARAM>(config.wakeCode), 0);
      return FALSE;
    }
    case StartRole::kNone:
      break;
  }
  return FALSE;
}
