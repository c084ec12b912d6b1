// The main dialog's page openers: each page area that is built into the program opens
// its page here; an area that is not built yet opens nothing (the main dialog traces it).
#include "HX4400_UtilityDlg.h"  // first: the shell core before the page frame's message names

#include "MainPages.h"

#ifdef VELMORA_WITH_SETTINGS
#include "HU_SysWakeupDlg.h"
#include "HU_SystemSettingDlg.h"
#include "ProgramButtons.h"
#include "TrayWnd.h"

namespace {
// The programmable-button pages' way to the hot-key window's key map and HardType.
class TrayKeyMapHost : public progbuttons::KeyMapHost {
 public:
  CTrayWnd* tray = nullptr;
  std::shared_ptr<const KeyMap> KeyMapSnapshot() const override { return tray ? tray->m_keyMap.Snapshot() : nullptr; }
  void ReloadKeyMap() override {
    if (tray) tray->LoadKeyConfig();
  }
  int HardType() const override { return tray ? tray->HardType : 0; }
};
TrayKeyMapHost g_trayKeyMapHost;
}  // namespace
#endif
#ifdef VELMORA_WITH_STATUS
#include "HU_CommDlg.h"
#include "HU_DevInfoDlg.h"
#include "HU_LocSensorDlg.h"
#include "HU_VehicleDlg.h"
#endif

bool OpenMainPage(MainPage page, CHX4400_UtilityDlg* mainDlg, CMyBitmapButton* clicked) {
  switch (page) {
#ifdef VELMORA_WITH_SETTINGS
    case MainPage::SystemSetting:
      OpenSystemSettingPage(mainDlg, clicked);
      return true;
#endif
#ifdef VELMORA_WITH_STATUS
    case MainPage::DevInfo:
      OpenDevInfoPage(clicked);
      return true;
    case MainPage::LocSensor:
      OpenLocSensorPage(clicked);
      return true;
    case MainPage::Vehicle:
      OpenVehiclePage(clicked);
      return true;
    case MainPage::Comm:
      OpenCommPage(clicked);
      return true;
#endif
    default:
      (void)mainDlg;
      (void)clicked;
      return false;
  }
}

bool HasMainPage(MainPage page) {
  switch (page) {
#ifdef VELMORA_WITH_SETTINGS
    case MainPage::SystemSetting: return HasSystemSettingPage();
#endif
#ifdef VELMORA_WITH_STATUS
    case MainPage::DevInfo: return HasDevInfoPage();
    case MainPage::LocSensor: return HasLocSensorPage();
    case MainPage::Vehicle: return HasVehiclePage();
    case MainPage::Comm: return HasCommPage();
#endif
    default: return false;
  }
}

void DestroyMainPage(MainPage page) {
  switch (page) {
#ifdef VELMORA_WITH_SETTINGS
    case MainPage::SystemSetting: DestroySystemSettingPage(); break;
#endif
#ifdef VELMORA_WITH_STATUS
    case MainPage::DevInfo: DestroyDevInfoPage(); break;
    case MainPage::LocSensor: DestroyLocSensorPage(); break;
    case MainPage::Vehicle: DestroyVehiclePage(); break;
    case MainPage::Comm: DestroyCommPage(); break;
#endif
    default: break;
  }
}

void ConnectMainPages(CTrayWnd* tray) {
#ifdef VELMORA_WITH_SETTINGS
  SetSettingPageSlot(tray ? &tray->m_pSystemSettingDlg : nullptr);
  g_trayKeyMapHost.tray = tray;
  progbuttons::SetKeyMapHost(tray ? &g_trayKeyMapHost : nullptr);
  // A new alarm time stored on the wake-up page re-arms the suspend wake timer.
  if (tray) SetRtcSettingRefresh([tray] { tray->GetRTCSetting(); });
  else SetRtcSettingRefresh(nullptr);
#endif
#ifdef VELMORA_WITH_STATUS
  SetVehiclePageSlot(tray ? &tray->m_pVehicleDlg : nullptr);
#endif
  (void)tray;
}
