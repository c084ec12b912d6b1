#include "TrayWnd.h"

#include <shellcore/mainini.h>
#include <shellcore/sysutil.h>
#include <shellcore/trace.h>

#include <algorithm>

#include "HX4400_UtilityDlg.h"
#include "SwitchWork.h"
#include "app_resource.h"

CTrayWnd* g_pTrayWnd = nullptr;

CTrayWnd::CTrayWnd() {
  g_pTrayWnd = this;
  ConnectMainPages(this);
  LoadKeyConfig();
  SaveToReg();
}

CTrayWnd::~CTrayWnd() {
  if (g_pTrayWnd == this) {
    ConnectMainPages(nullptr);
    g_pTrayWnd = nullptr;
  }
}

void CTrayWnd::LoadKeyConfig() {
  std::wstring path = GetKmConfigPath();
  if (!m_keyMap.Reload(path)) TraceOut(L"CTrayWnd: LoadKeyConfig: no key map in [%ls], the current map stays", path.c_str());
}

void CTrayWnd::SaveToReg() {
  wchar_t desc[260] = {};
  if (::LoadStringW(AfxGetInstanceHandle(), IDS_USER_CMD_DESC, desc, 260) <= 0) CopyText(desc, 260, kDefaultUserCmdDesc);
  SaveKeyMapToReg(*m_keyMap.Snapshot(), desc);
}

void CTrayWnd::GetRTCSetting() { m_power.GetRTCSetting(); }

bool CTrayWnd::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    case WM_CREATE:
      *result = OnCreate();
      return true;
    case WM_CLOSE:
      if (AfxSystemDialogRunning()) {
        // The program ends once the system dialog that runs inside a page has returned.
        TraceOut(L"CTrayWnd: OnClose: a system dialog is open; it is cancelled first");
        HWND self = m_hWnd;
        AfxAfterSystemDialogs([self] {
          if (::IsWindow(self)) ::SendMessageW(self, WM_CLOSE, 0, 0);
        });
        *result = 0;
        return true;
      }
      // The program ends: the switch work that runs finishes (and none starts any more)
      // before the watchdog goes off, so that the off is the last watchdog write of the run.
      m_ending = true;
      EndWork(EndReason::kClose, true, kEndWaitMs, kEndOffBoundMs);
      *result = Default();
      return true;
    case WM_HOTKEY_EVENT:
      *result = OnHotKeyEvent(wParam, lParam);
      return true;
    case WM_QUERYENDSESSION:
      // Windows waits for the answer: the work is stopped between its steps, and what is
      // still running then is recorded at WM_ENDSESSION (or from the loop when the session
      // goes on).
      EndWork(EndReason::kQueryEndSession, false, kQueryWorkWaitMs, kSessionOffBoundMs);
      *result = Default();
      return true;
    case WM_ENDSESSION:
      if (wParam) {
        m_ending = true;
        EndWork(EndReason::kEndSession, true, kSessionEndWorkWaitMs, kSessionOffBoundMs);
      } else {
        // The session goes on; the watchdog goes off all the same, and may be switched on
        // again afterwards.
        m_power.OnEnd(EndReason::kEndSession, kSessionOffBoundMs);
        m_power.OnSessionGoesOn();
      }
      *result = Default();
      return true;
    case WM_POWERBROADCAST:
      *result = OnPowerBroadcast(wParam);
      return true;
    case WM_DESTROY:
      // The program's main window: its end ends the message loop and the program.
      if (m_pMainDlg) CloseMainDlg(false);
      if (AfxGetMainWnd() == this) ::PostQuitMessage(0);
      *result = Default();
      return true;
    default:
      return false;
  }
}

void CTrayWnd::EndWork(EndReason reason, bool final, DWORD workWaitMs, DWORD offBoundMs) {
  FinishSwitchWork(final, workWaitMs);
  m_power.OnEnd(reason, offBoundMs);
  FinishSwitchWork(final, 0);
}

int CTrayWnd::OnCreate() {
  if (Default() == -1) return -1;
  int enabled = mainini::WatchdogIsEnabled();
  int r = m_power.ApplyWatchdogAtStart();
  TraceOut(L"InitInstance: vTimer_WatchdogTimerSwitch: bRet = %d, watchdog_isenabled = %d", r, enabled);
  SetWindowText(kTrayWindowTitle);
  return 0;
}

LRESULT CTrayWnd::OnPowerBroadcast(WPARAM event) {
  switch (event) {
    case PBT_APMSUSPEND: {
      SYSTEMTIME now;
      ::GetLocalTime(&now);
      LRESULT r = m_power.OnSuspend(now);
      return r == 1 ? Default() : r;
    }
    case PBT_APMRESUMECRITICAL:
    case PBT_APMRESUMESUSPEND:
    case PBT_APMRESUMESTANDBY:
    case PBT_APMRESUMEAUTOMATIC:
      return m_power.OnResume();
    default:
      return Default();
  }
}

LRESULT CTrayWnd::OnHotKeyEvent(WPARAM code, LPARAM lParam) {
  wchar_t line[100];
  swprintf(line, 100, L"OnHotKeyEvent_Begin = <0X%X> <0X%X> \n", static_cast<unsigned>(code),
           static_cast<unsigned>(lParam));
  ::OutputDebugStringW(line);
  TraceOut(L"\nApp eButton = <%X>lParam %X", static_cast<unsigned>(code), static_cast<unsigned>(lParam));

  if (m_ending) {
    TraceOut(L"CTrayWnd: the program ends: the event is not acted on");
    return 0;
  }
  int action = LookupHotKeyAction(HardType, static_cast<int>(code));
  if (HardType == 3 || HardType == 4) TraceOut(L"\nApp eButton = <%d>", action);

  switch (EffectOfAction(HardType, action)) {
    case HotKeyEffect::kUnderVoltageShutdown:
    case HotKeyEffect::kIgnitionOffShutdown: {
      SYSTEMTIME now;
      ::GetLocalTime(&now);
      bool underVoltage = EffectOfAction(HardType, action) == HotKeyEffect::kUnderVoltageShutdown;
      std::wstring log = FormatShutdownLog(underVoltage, code, lParam, now);
      mainini::WriteLogContent2(log.c_str());
      ShutdownSystem();
      break;
    }
    case HotKeyEffect::kEmergencyButton:
      ::OutputDebugStringW(L"Emgency Button is trigged !!!\n");
      mainini::WriteEmergencyIsKeyDown(1);
      break;
    case HotKeyEffect::kToggleMainDialog:
      TraceOut(L"\nApp jumpID = <%d>", -1);
      JumpMainDlg(-1, 0);
      break;
    case HotKeyEffect::kProgramButton:
      SwitchMainDlg(static_cast<int>(code));
      break;
    case HotKeyEffect::kEveryOtherPress:
      if (m_secondPress.Pass()) {
        if (m_pMainDlg) {
          TraceOut(L"\nApp jumpID = <%d>", 0);
          JumpMainDlg(0, 1);
          TraceOut(L"\nApp eButtonin1 = <%d>", action);
        } else {
          TraceOut(L"\nApp eButtonin2 = <%d>", action);
        }
        SwitchMainDlg(static_cast<int>(code));
      }
      break;
    case HotKeyEffect::kNone:
      break;
  }
  return 0;
}

void CTrayWnd::CreateMainDlg(int jumpID) {
  if (m_ending || !IsWindow()) return;  // the program ends: nothing opens any more
  CHX4400_UtilityDlg* dlg = new CHX4400_UtilityDlg(this);
  m_pMainDlg = dlg;
  dlg->jumpID = jumpID;
  if (!dlg->Create(IDD_HX4400_UTILITY_DIALOG, nullptr)) {
    TraceOut(L"CTrayWnd: the main dialog could not be created (%lu)", ::GetLastError());
    m_pMainDlg = nullptr;
    AfxDeleteLater(dlg);
    return;
  }
  dlg->UpdateWindow();
}

void CTrayWnd::CloseMainDlg(bool closePages) {
  CHX4400_UtilityDlg* dlg = m_pMainDlg;
  if (!dlg) return;
  if (closePages && dlg->IsWindow()) dlg->SendMessage(WM_CLOSE_PAGES, 0, 0);
  m_pMainDlg = nullptr;
  // Its handlers may be on the stack (a page's modal loop runs inside one): the window
  // goes now, the object once they have returned.
  AfxDestroyAndDelete(dlg);
}

void CTrayWnd::JumpMainDlg(int jumpID, int mode) {
  if (AfxSystemDialogRunning()) {
    // A system dialog (the command editor's file dialog, or a box of its) runs inside a
    // page's handler and goes on with its windows after its loop: it is cancelled first,
    // and the main dialog is closed or re-targeted once it has returned.
    TraceOut(L"CTrayWnd: JumpMainDlg: a system dialog is open; it is cancelled first");
    AfxAfterSystemDialogs([jumpID, mode] {
      if (g_pTrayWnd) g_pTrayWnd->JumpMainDlg(jumpID, mode);
    });
    return;
  }
  switch (mode) {
    case 0:
      if (m_pMainDlg) {
        CloseMainDlg(false);
        TraceOut(L"\nApp jumpIDin -1= <%d>", jumpID);
      } else {
        CreateMainDlg(0);
        TraceOut(L"\nApp jumpIDin2 -1=2 <%d>", jumpID);
      }
      break;
    case 1:
      if (m_pMainDlg) {
        CloseMainDlg(true);
        TraceOut(L"\nApp jumpIDin 0= <%d>", jumpID);
      } else {
        CreateMainDlg(jumpID);
        TraceOut(L"\nApp jumpIDin 0=2 <%d>", jumpID);
      }
      break;
    case 3:
    case 5: {
      CWnd*& page = mode == 3 ? m_pVehicleDlg : m_pSystemSettingDlg;
      UINT show = mode == 3 ? WM_SHOW_VEHICLE_PAGE : WM_SHOW_SETTING_PAGE;
      if (m_pMainDlg) {
        if (page) {
          // The page is open: the same key closes it with the main dialog.
          m_pMainDlg->SendMessage(WM_CLOSE_PAGES, 0, 0);
          CHX4400_UtilityDlg* dlg = m_pMainDlg;
          m_pMainDlg = nullptr;
          AfxDestroyAndDelete(dlg);
          break;
        }
        CloseMainDlg(true);
      } else if (page) {
        break;  // the page runs without a main dialog: nothing to do
      }
      CreateMainDlg(jumpID);
      if (m_pMainDlg) m_pMainDlg->SendMessage(show, 0, 0);
      break;
    }
    default:
      break;
  }
}

void CTrayWnd::SwitchMainDlg(int code) {
  // The snapshot keeps the map of this loop alive even when an action reloads it.
  std::shared_ptr<const KeyMap> snap = m_keyMap.Snapshot();
  for (const BoundFunction& b : ResolveButton(*snap, code)) {
    // A function may run a page's loop, inside which the program can end: once it ends,
    // no function of the other key sets runs any more.
    if (m_ending || !IsWindow()) {
      TraceOut(L"CTrayWnd: the program ends: the button's other functions do not run");
      return;
    }
    TraceBoundFunction(b);
    ExecuteFunction(b.fun, b.funIndex);
  }
}

void CTrayWnd::ExecuteFunction(FunDef fun, int index) {
  switch (fun.type) {
    case kFunInnerCmd:
      ProcessInnerCmdEvent(fun);
      break;
    case kFunProgram:
      if (!fun.cmd.empty()) {
        DWORD error = 0;
        if (!StartProgramFile(fun.cmd, fun.para, &error))
          TraceOut(L"CTrayWnd: ExecuteFunction: kFunDefs[%d] [%ls] could not be started (%d)", index, fun.cmd.c_str(),
                   static_cast<int>(error));
      }
      break;
    case kFunKeys:
      for (int k : fun.keys) TraceOut(L"Send Virtual Keys: 0x%2X", static_cast<unsigned>(k));
      SendVirtualKeys(fun.keys);
      break;
    default:
      break;
  }
}

void CTrayWnd::ProcessInnerCmdEvent(const FunDef& fun) {
  JumpRequest jump;
  if (JumpForInnerCmd(fun.innerCmd, jump)) {
    TraceOut(L"\nApp jumpID = <%d>", jump.jumpID);
    JumpMainDlg(jump.jumpID, jump.mode);
    return;
  }
  if (fun.innerCmd == kCmdBrightnessUp || fun.innerCmd == kCmdBrightnessDown) {
    int value = 0;
    int r = m_quorlan.vBC_BrightnessValueGet(&value);
    TraceOut(L"ProcessInnerCmdEvent: vBC_BrightnessValueGet value=[%d] bRet=[%d]", value, r);
    if (r) {
      int next = BrightnessAfter(value, fun.innerCmd);
      r = m_quorlan.vBC_BrightnessValueSet(next);
      TraceOut(L"ProcessInnerCmdEvent: vBC_BrightnessValueSet value=[%d] bRet=[%d]", next, r);
    }
  }
}
