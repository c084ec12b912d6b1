/*
 * Runs the system settings menu, whose buttons open the sub-pages, clear a recorded emergency
 * press or close the page. The constructor records the page in the slot, StartOpeningReads has the
 * UPS capacity fetched in the background, and OnInitDialog places the controls, picks their states
 * from the hardware type, takes the capacity and last hides buttons by customer code. Clicks
 * arrive in OnCommand, whose handlers pass a file-level page pointer to OpenPage;
 * DestroyChildPages closes sub-page windows through such pointers.
 */
#include "HU_SystemSettingDlg.h"

#include "HU_SysBrightnessDlg.h"
#include "HU_SysIOConfDlg.h"
#include "HU_SysPowerMgtDlg.h"
#include "HU_SysProgramButtonDlg.h"
#include "HU_SysWakeupDlg.h"
#include "HU_SysWatchdogDlg.h"
#include "MyMessageboxDlg.h"
#include "SettingsCommon.h"
#include "Ternell.h"
#include "settings_resource.h"

#include <shellcore/mainini.h>
#include <shellcore/trace.h>

HU_SystemSettingDlg* p_SystemSettingDlg = nullptr;

namespace {
CWnd** g_settingPageSlot = nullptr;

// The sub-pages the menu opens, one pointer per page class (the last object created).
HU_SysPowerMgtDlg* p_SysPowerMgtDlg = nullptr;
HU_SysProgramButtonDlg* p_SysProgramButtonDlg = nullptr;
HU_SysIOConfDlg* p_SysIOConfDlg = nullptr;
HU_SysWatchdogDlg* p_SysWatchdogDlg = nullptr;
HU_SysWakeupDlg* p_SysWakeupDlg = nullptr;
HU_SysBrightnessDlg* p_SysBrightnessDlg = nullptr;

const int kEmergencyModel = 5;  // the model with the emergency button
}  // namespace

void SetSettingPageSlot(CWnd** slot) { g_settingPageSlot = slot; }

bool HasEmergencyButton() {
    CTernell device;
    return static_cast<int>(device.vDI_ModelType()) == kEmergencyModel;
}

INT_PTR OpenSystemSettingPage(CWnd* mainDlg, CMyBitmapButton* clicked) {
    return OpenPage(p_SystemSettingDlg, clicked, [mainDlg](HU_SystemSettingDlg* page) { page->m_pMainDlg = mainDlg; });
}

bool HasSystemSettingPage() { return p_SystemSettingDlg != nullptr; }

void DestroySystemSettingPage() {
    // The window goes now; the object once its DoModal has returned.
    AfxDestroyAndDelete(p_SystemSettingDlg);
}

HU_SystemSettingDlg::HU_SystemSettingDlg()
    : CPageFrame(IDD_SYSTEMSETTING, L"HU_SystemSettingDlg", TITLE_SYSTEM_SETTING, L"IDB_SYSTEMSETTINGBASE_L", 30, 12) {
    SetLabelColour(IDC_SYS_UPS_TEXT);
    m_childTitles = {TITLE_SYS_BRIGHTNESS, TITLE_SYS_IOCONF,  TITLE_SYS_POWERMGT,
                     TITLE_SYS_PROGRAM_BUTTON, TITLE_SYS_WAKEUP, TITLE_SYS_WATCHDOG};
    if (g_settingPageSlot) *g_settingPageSlot = this;
}

// Covers an object that goes without DestroyWindow having been called on it. The comparison keeps
// an older page from wiping the entry of a newer one that has recorded itself since.
HU_SystemSettingDlg::~HU_SystemSettingDlg() {
    if (g_settingPageSlot && *g_settingPageSlot == this) *g_settingPageSlot = nullptr;
}

void HU_SystemSettingDlg::DoDataExchange(CDataExchange* dx) {
    CPageFrame::DoDataExchange(dx);
    DDX_Control(dx, IDC_SYS_UPS_TEXT, m_upsText);
    DDX_Control(dx, IDC_SYSTEMSETTING_HOME, m_home);
    DDX_Control(dx, IDC_SYS_POWERMGT, m_powerMgt);
    DDX_Control(dx, IDC_SYS_UPS, m_ups);
    DDX_Control(dx, IDC_SYS_IOCONF, m_ioConf);
    DDX_Control(dx, IDC_SYS_WATCHDOG, m_watchdog);
    DDX_Control(dx, IDC_SYS_WAKEUP, m_wakeup);
    DDX_Control(dx, IDC_SYS_EMERGENCYBUTTON, m_emergency);
    DDX_Control(dx, IDC_SYS_BRIGHTNESS, m_brightness);
    DDX_Control(dx, IDC_SYS_PROGBUTTON, m_progButton);
}

namespace {
// Sets the image number and the enabled state without a redraw; the click handlers call Redraw
// themselves. The number picks from the images given to Place, in their order: for the emergency
// button 0 is grey, 1 empty and 2 clear.
void SetButton(CMyBitmapButton& b, int state, bool enable) {
    b.m_state = state;
    b.EnableWindow(enable ? TRUE : FALSE);
}
}  // namespace

BOOL HU_SystemSettingDlg::OnInitDialog() {
    CPageFrame::OnInitDialog();
    m_home.Place(40, 445, 0, 0, L"IDB_SYSTEMSETTING_HOME_L", L"IDB_SYSTEMSETTING_HOME_L");
    m_powerMgt.Place(318, 95, 0, 0, L"IDB_SYS_POWERMGT_GRAY_L", L"IDB_SYS_POWERMGT_L");
    m_ups.Place(318, 200, 0, 0, L"IDB_SYS_UPS2_L", L"IDB_SYS_UPS2_L");
    m_upsText.MoveWindow(468, 250, 140, 93);
    m_upsText.SetFont(m_pFontNormal);
    m_ioConf.Place(318, 305, 0, 0, L"IDB_SYS_IOCONF_L", L"IDB_SYS_IOCONF_L");
    m_watchdog.Place(318, 410, 0, 0, L"IDB_SYS_WATCHDOG_L", L"IDB_SYS_WATCHDOG_L");
    m_wakeup.Place(668, 95, 0, 0, L"IDB_SYS_WAKEUP_L", L"IDB_SYS_WAKEUP_L");
    m_emergency.Place(668, 200, 0, 0, L"IDB_SYS_EMERGBUTTON_GRAY_L", L"IDB_SYS_EMERGBUTTON_EMPTY_L",
                      L"IDB_SYS_EMERGBUTTON_CLEAR_L");
    m_brightness.Place(668, 305, 0, 0, L"IDB_SYS_BRIGHTNESS_L", L"IDB_SYS_BRIGHTNESS_L");
    m_progButton.Place(668, 410, 0, 0, L"IDB_SYS_PROGBUTTON_GRAY_L", L"IDB_SYS_PROGBUTTON_L");

    std::wstring hardType = mainini::HardTypeText();
    TraceOutLong(L"PROJECT HARD_TYPE = <%ls>", hardType.c_str());
    int ht = mainini::HardTypeFromText(hardType);
    bool lp5100 = ht == mainini::kLP5120 || ht == mainini::kLP5110;
    // Three outcomes for the emergency button: absent gives state 0, disabled; present with
    // EMERGENCY_ISKEYDOWN = 1 gives state 2, enabled; present with another value gives state 1,
    // disabled.
    if (ht == mainini::kHX4400) {
        // The clear is offered only on the computer that has the button, and only for a
        // press that was recorded (a missing key reads as no press).
        m_hasEmergencyButton = HasEmergencyButton();
        int pressed = mainini::EmergencyIsKeyDown();
        TraceOut(L"HU_SystemSettingDlg: emergency button %ls, EMERGENCY_ISKEYDOWN = %d",
                 m_hasEmergencyButton ? L"present" : L"absent", pressed);
        if (!m_hasEmergencyButton) SetButton(m_emergency, 0, false);
        else if (pressed == 1) SetButton(m_emergency, 2, true);
        else SetButton(m_emergency, 1, false);
        SetButton(m_powerMgt, 1, true);
        SetButton(m_progButton, 1, true);
    } else {
        // Other hardware types do not offer the clear. Power management is greyed on LP3800_H
        // alone, and the programmable buttons are enabled only on the two types that lp5100
        // covers.
        SetButton(m_emergency, 0, false);
        if (ht == mainini::kLP3800_H) SetButton(m_powerMgt, 0, false);
        else SetButton(m_powerMgt, 1, true);
        if (lp5100) SetButton(m_progButton, 1, true);
        else SetButton(m_progButton, 0, false);
    }
    if (lp5100) {
        m_emergency.ShowWindow(SW_HIDE);
        m_emergency.EnableWindow(FALSE);
    }

    getUPSStatus();
    // getUPSStatus returns nothing, so a close during its wait has to be asked for again here,
    // before more controls are touched.
    if (ClosedWhileOpening()) return FALSE;

    std::wstring custom = mainini::CustomCode();
    TraceOutLong(L"PROJECT CUSTOM_CODE = <%ls>", custom.c_str());
    // This customer code takes the wake-up and watchdog buttons away only on HX4400, LP5120 and
    // LP5110; on another type the same code leaves both as they are.
    if ((ht == mainini::kHX4400 || lp5100) && mainini::IsCustomCode(custom, L"QZ")) {
        m_wakeup.ShowWindow(SW_HIDE);
        m_wakeup.EnableWindow(FALSE);
        m_watchdog.ShowWindow(SW_HIDE);
        m_watchdog.EnableWindow(FALSE);
    }
    return FinishInitDialog();
}

void HU_SystemSettingDlg::OnPaint() { CPageFrame::OnPaint(); }

void HU_SystemSettingDlg::StartOpeningReads() {
    // The worker uses a CQuorlan of its own and captures nothing from the page, so it shares
    // neither m_quorlan nor a control with the user-interface thread.
    m_openingUps.Start([] {
        CQuorlan quorlan;
        LibraryRead<int> capacity;
        MakeRead(capacity, [&](int* p) { return quorlan.vUPSBatteryCapacity(p); });
        return capacity;
    });
}

// Shows the capacity from the worker's read when there is one; otherwise the null pointer makes
// TakeRead call the library here through m_quorlan. A capacity of 85 is shown as 85%, a failed
// read as a dash.
void HU_SystemSettingDlg::getUPSStatus() {
    int capacity = 0;
    std::optional<LibraryRead<int>> opened = TakeOpeningReads(m_openingUps);
    // The page may have been closed while the worker's result was awaited; the label must not be
    // touched then.
    if (ClosedWhileOpening()) return;
    int ok = TakeRead(opened ? &*opened : nullptr, &capacity,
                      [&](int* p) { return m_quorlan.vUPSBatteryCapacity(p); });
    TraceOut(L"getUPSStatus:vUPSBatteryCapacity: bRet = %d, bUPSCpacity = %d", ok, capacity);
    wchar_t text[32];
    if (ok) _snwprintf(text, 31, L"%d%c", capacity, L'%');
    else wcscpy(text, L"-");
    // _snwprintf writes no terminator when the text fills its limit, hence the limit of 31 and
    // this line for the last element.
    text[31] = L'\0';
    m_upsText.SetWindowText(text);
    // GetWindowRect gives screen coordinates, while InvalidateRect wants those of the page. The
    // page's background under the label is erased and drawn again along with the new text.
    RECT r;
    m_upsText.GetWindowRect(&r);
    ScreenToClient(&r);
    InvalidateRect(&r, TRUE);
}

BOOL HU_SystemSettingDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
            case IDC_SYSTEMSETTING_HOME: OnClicked_SystemsettingHome(); return TRUE;
            case IDC_SYS_POWERMGT: OnClicked_SysPowermgt(); return TRUE;
            case IDC_SYS_IOCONF: OnClicked_SysIoconf(); return TRUE;
            case IDC_SYS_WATCHDOG: OnClicked_SysWatchdog(); return TRUE;
            case IDC_SYS_WAKEUP: OnClicked_SysWakeup(); return TRUE;
            case IDC_SYS_EMERGENCYBUTTON: OnClicked_SysEmergencybutton(); return TRUE;
            case IDC_SYS_BRIGHTNESS: OnClicked_SysBrightness(); return TRUE;
            case IDC_SYS_PROGBUTTON: OnClicked_SysProgbutton(); return TRUE;
            case IDC_SYS_UPS: return TRUE;  // a label
            default: break;
        }
    }
    return CPageFrame::OnCommand(wParam, lParam);
}

void HU_SystemSettingDlg::OnClicked_SystemsettingHome() { CDialog::OnCancel(); }

namespace {
// Power Mgt and Prog Button have a grey state-0 image that a press shows: back to normal.
void RestoreNormalImages(CMyBitmapButton& powerMgt, CMyBitmapButton& progButton) {
    powerMgt.m_state = 1;
    powerMgt.EnableWindow(TRUE);
    powerMgt.Redraw();
    progButton.m_state = 1;
    progButton.Redraw();
}
}  // namespace

// The sub-page handlers share this order: the images are put back first, because OpenPage then
// runs the new page's modal loop and control returns only when that ends.
void HU_SystemSettingDlg::OnClicked_SysPowermgt() {
    TraceOut(L"HU_SystemSettingDlg:OnClicked_SysPowermgt");
    RestoreNormalImages(m_powerMgt, m_progButton);
    OpenPage(p_SysPowerMgtDlg);
}

void HU_SystemSettingDlg::OnClicked_SysIoconf() {
    TraceOut(L"HU_SystemSettingDlg:OnClicked_SysIoconf");
    RestoreNormalImages(m_powerMgt, m_progButton);
    OpenPage(p_SysIOConfDlg, &m_ioConf);
}
void HU_SystemSettingDlg::OnClicked_SysWatchdog() {
    TraceOut(L"HU_SystemSettingDlg:OnClicked_SysWatchdog");
    RestoreNormalImages(m_powerMgt, m_progButton);
    OpenPage(p_SysWatchdogDlg, &m_watchdog);
}
void HU_SystemSettingDlg::OnClicked_SysWakeup() {
    TraceOut(L"HU_SystemSettingDlg:OnClicked_SysWakeup");
    RestoreNormalImages(m_powerMgt, m_progButton);
    OpenPage(p_SysWakeupDlg, &m_wakeup);
}
void HU_SystemSettingDlg::OnClicked_SysBrightness() {
    TraceOut(L"HU_SystemSettingDlg:OnClicked_SysBrightness");
    RestoreNormalImages(m_powerMgt, m_progButton);
    OpenPage(p_SysBrightnessDlg, &m_brightness);
}

void HU_SystemSettingDlg::OnClicked_SysProgbutton() {
    TraceOut(L"HU_SystemSettingDlg:OnClicked_SysProgbutton");
    RestoreNormalImages(m_powerMgt, m_progButton);
    // The callback hands the page its hardware type from the key-map host, not from the HARD_TYPE
    // text that OnInitDialog reads. The null pointer takes the place of the clicked button.
    OpenPage(p_SysProgramButtonDlg, nullptr,
             [](HU_SysProgramButtonDlg* page) { page->m_hard_type = progbuttons::HostHardType(); });
}

// Resets the button through the library first and zeroes the recorded press only if that worked.
// After a failure the record keeps its 1, so the next opening offers the clear again.
void HU_SystemSettingDlg::OnClicked_SysEmergencybutton() {
    int ok = m_quorlan.EB_EmergencyButtonReset();
    TraceOut(L"OnClicked_SysEmergencybutton: EB_EmergencyButtonReset: bRet = %d", ok);
    if (ok) {
        mainini::WriteText(L"SYS_EMERGENCY", L"EMERGENCY_ISKEYDOWN", L"0");
        m_emergency.m_state = 1;
        m_emergency.EnableWindow(FALSE);
    } else {
        ReportToUser(this, L"Clear emergency button fail!");
        // The page can be closed while the message is up; its controls are then gone and must not
        // be redrawn.
        if (!IsWindow()) return;
        m_emergency.m_state = 2;
    }
    m_emergency.Redraw();
}

void HU_SystemSettingDlg::DestroyChildPages() {
    // The windows go now; the objects once their modal loops have ended.
    AfxDestroyAndDelete(p_SysPowerMgtDlg);
    AfxDestroyAndDelete(p_SysIOConfDlg);
    AfxDestroyAndDelete(p_SysWatchdogDlg);
    AfxDestroyAndDelete(p_SysWakeupDlg);
    AfxDestroyAndDelete(p_SysBrightnessDlg);
}

BOOL HU_SystemSettingDlg::DestroyWindow() {
    // Cleared before the window goes, so that the slot does not lead to a page that is being
    // destroyed.
    if (g_settingPageSlot && *g_settingPageSlot == this) *g_settingPageSlot = nullptr;
    return CPageFrame::DestroyWindow();
}
