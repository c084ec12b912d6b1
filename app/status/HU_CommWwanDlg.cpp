/*
 * Carries a WWAN setting from the hardware to the screen and back. Opening the page finds the
 * hardware and card type, then GetAllCommWWanStatus reads the states into m_bRF_Switch and
 * m_bSimSlot. Clicks on the toggles change only those variables and the pictures; the OK handlers
 * call m_wendrak and, when it reports success, record the value under COMMUNICATION. Both OK paths
 * finish in EndAfterSwitch, and m_busy makes all four click handlers ignore clicks while a switch
 * is under way.
 */
#include "HU_CommWwanDlg.h"

#include "MyMessageboxDlg.h"
#include "status_resource.h"

#include <shellcore/mainini.h>
#include <shellcore/trace.h>

#include <cwchar>

// Opening the page normally overwrites these from the hardware. With a Quectel card the module
// radio is not read, so m_bRF_Switch keeps its earlier value; on an LP3800 without such a card the
// same holds for m_bSimSlot.
int m_bRF_Switch = 0;
int m_bSimSlot = 1;

namespace {
const wchar_t* const kSection = L"COMMUNICATION";
}

HU_CommWwanDlg::HU_CommWwanDlg()
    : CPageFrame(IDD_COMM_WWAN, L"HU_CommWwanDlg", TITLE_COMM_WWAN, L"IDB_COMM_WWAN_SETTINGBASE_L", 20, 14) {
    m_childTitles = {TITLE_SMSON_ALERT};
}

HU_CommWwanDlg::~HU_CommWwanDlg() = default;

void HU_CommWwanDlg::DoDataExchange(CDataExchange* dx) {
    CPageFrame::DoDataExchange(dx);
    DDX_Control(dx, IDC_COMMWWAN_RF_SWITCH, m_rfSwitch);
    DDX_Control(dx, IDC_COMMWWAN_SIM_SLOT, m_simSlot);
    DDX_Control(dx, IDC_COMMWWAN_RF_OK, m_rfOk);
    DDX_Control(dx, IDC_COMMWWAN_SIM_SLOT_OK, m_simSlotOk);
    DDX_Control(dx, IDC_COMMWWAN_SMS_SWITCH, m_smsSwitch);
    DDX_Control(dx, IDC_COMMWWAN_SMS_OK, m_smsOk);
    DDX_Control(dx, IDC_COMMWWAN_SMS_STRING_OK, m_smsStringOk);
    DDX_Control(dx, IDC_COMMWWAN_NO_SIM, m_noSim);
    DDX_Control(dx, IDC_COMMWWAN_SMS_STRING, m_smsString);
    DDX_Control(dx, IDC_COMMWWAN_INFO, m_info);
}

void HU_CommWwanDlg::Hide(CWnd& control, bool disable) {
    control.ShowWindow(SW_HIDE);
    if (disable) control.EnableWindow(FALSE);
}

BOOL HU_CommWwanDlg::OnInitDialog() {
    CPageFrame::OnInitDialog();
    const wchar_t* const ok = L"IDB_COMM_SETTING_OK_L";
    // The pictures follow the order of m_state: for the SIM slot, 0 is slot 1, 1 is slot 2 and 2
    // is the gray picture used on the LP3800.
    PlaceButtons({
        {&m_rfSwitch, 5, 35, L"IDB_COMM_MODULE_DISABLE_L", L"IDB_COMM_MODULE_ENABLE_L", nullptr},
        {&m_simSlot, 5, 145, L"IDB_COMM_SLOT1_L", L"IDB_COMM_SLOT2_L", L"IDB_COMM_SLOT1_GRAY_L"},
        {&m_rfOk, 258, 20, ok, ok, nullptr},
        {&m_simSlotOk, 258, 125, ok, ok, nullptr},
        {&m_smsSwitch, 5, 255, L"IDB_COMM_MODULE_DISABLE_L", L"IDB_COMM_MODULE_ENABLE_L", nullptr},
        {&m_smsOk, 258, 235, ok, ok, nullptr},
        {&m_smsStringOk, 258, 345, ok, ok, nullptr},
    });
    m_noSim.MoveWindow(20, 285, 220, 40);
    m_noSim.SetFont(m_pFontNormal);
    m_smsString.MoveWindow(15, 390, 80, 15);
    m_smsString.SetFont(m_pFontBold);
    m_smsString.SendMessage(EM_LIMITTEXT, 8, 0);
    m_info.MoveWindow(15, 420, 68, 15);
    m_info.SetFont(m_pFontBold);
    Hide(m_info, true);

    m_hard_type = ReadPageHardType(L"HU_CommWwanDlg");
    if (IsLP3800()) {
        m_simSlot.m_state = 2;
        m_simSlot.EnableWindow(FALSE);
        Hide(m_simSlotOk, true);
    } else {
        m_simSlot.ShowWindow(SW_SHOW);
        m_simSlot.EnableWindow(TRUE);
        m_simSlotOk.ShowWindow(SW_SHOW);
        m_simSlotOk.EnableWindow(TRUE);
    }

    WwanCardCheck card = CheckWwanCard(m_wendrak);
    // Must come before GetAllCommWWanStatus, which branches on IsQuectelCard. Any result other
    // than 1 leaves it 0, so the page then offers the module radio.
    if (card.result == 1) IsQuectelCard = card.quectel ? 1 : 0;
    TraceOut(L"HU_CommWwanDlg: WWANCardCheck = %d, IsQuectelCard = %d", card.result, IsQuectelCard);

    GetAllCommWWanStatus();
    return FinishInitDialog();
}

void HU_CommWwanDlg::GetAllCommWWanStatus() {
    // Wake on SMS and its string are not offered on this page.
    Hide(m_smsSwitch, true);
    Hide(m_smsOk, true);
    Hide(m_noSim, true);
    Hide(m_smsStringOk, false);
    Hide(m_smsString, false);

    // With a Quectel card only the SIM slot is read and the radio controls are hidden. On the
    // LP3800 the slot button keeps the gray state 2 that OnInitDialog gave it.
    if (IsQuectelCard == 1) {
        int slot = 0;
        int rc = m_wendrak.vCM_WWANSIMSlotStatus(&slot);
        TraceOut(L"GetAllCommWWanStatus: vCM_WWANSIMSlotStatus: bRet = %d, value = %d", rc, slot);
        // The library numbers the slots from 1, the page from 0: 1 becomes 0 and 2 becomes 1. Any
        // other value, such as the initial 0 left in place, also shows as slot 2; rc is only
        // traced.
        m_bSimSlot = slot != 1 ? 1 : 0;
        if (!IsLP3800()) m_simSlot.m_state = m_bSimSlot;
        Hide(m_rfSwitch, true);
        Hide(m_rfOk, true);
        m_simSlot.Redraw();
        return;
    }
    m_rfOk.ShowWindow(SW_SHOW);
    m_rfOk.EnableWindow(TRUE);
    int module = 0;
    int rc = m_wendrak.vCM_WWANModuleStatus(&module);
    TraceOut(L"GetAllCommWWanStatus: vCM_WWANModuleStatus: bRet = %d, value = %d", rc, module);
    m_bRF_Switch = module == 1 ? 1 : 0;
    if (!IsLP3800()) {
        int slot = 0;
        rc = m_wendrak.vCM_WWANSIMSlotStatus(&slot);
        TraceOut(L"GetAllCommWWanStatus: vCM_WWANSIMSlotStatus: bRet = %d, value = %d", rc, slot);
        m_bSimSlot = slot != 1 ? 1 : 0;
    }
    m_rfSwitch.m_state = m_bRF_Switch;
    if (IsLP3800()) {
        m_simSlot.m_state = 2;
        m_simSlot.EnableWindow(FALSE);
    } else {
        m_simSlot.m_state = m_bSimSlot;
    }
    m_rfSwitch.Redraw();
    m_simSlot.Redraw();
}

BOOL HU_CommWwanDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
            case IDC_COMMWWAN_RF_SWITCH: OnClicked_RfSwitch(); return TRUE;
            case IDC_COMMWWAN_SIM_SLOT: OnClicked_CommSimSlot(); return TRUE;
            case IDC_COMMWWAN_RF_OK: OnClicked_RfSwitchOk(); return TRUE;
            case IDC_COMMWWAN_SIM_SLOT_OK: OnClicked_SimSlotOk(); return TRUE;
            case IDC_COMMWWAN_SMS_SWITCH:
            case IDC_COMMWWAN_SMS_OK:
            case IDC_COMMWWAN_SMS_STRING_OK: return TRUE;  // not offered
            default: break;
        }
    }
    return CPageFrame::OnCommand(wParam, lParam);
}

void HU_CommWwanDlg::OnClicked_RfSwitch() {
    if (m_busy) return;
    m_bRF_Switch = m_bRF_Switch ? 0 : 1;
    m_rfSwitch.m_state = m_bRF_Switch;
    m_rfSwitch.Redraw();
}

// m_slotChanged flips together with m_bSimSlot, so it tells whether the choice differs from the
// slot shown at opening. From slot 1, one click gives m_bSimSlot 1 and m_slotChanged 1; a second
// click returns both to 0, and OK then closes the page without a switch.
void HU_CommWwanDlg::OnClicked_CommSimSlot() {
    if (m_busy) return;
    m_bSimSlot = m_bSimSlot ? 0 : 1;
    m_slotChanged = m_slotChanged ? 0 : 1;
    m_simSlot.m_state = m_bSimSlot;
    m_simSlot.Redraw();
}

void HU_CommWwanDlg::RefreshOpener() {
    HWND opener = m_hOpener;
    wchar_t title[64] = {};
    // Windows can reuse a handle after its window is destroyed, so a live handle is not enough and
    // the title must match too. A window with an empty title counts as gone.
    if (!opener || !::IsWindow(opener) || !::GetWindowTextW(opener, title, 63) || wcscmp(title, TITLE_COMM) != 0) {
        TraceOut(L"HU_CommWwanDlg: the communication page is gone, no refresh");
        return;
    }
    ::SendMessageW(opener, WM_REFRESH_COMM_STATUS, 0, 0);
}

// Unlike the SIM slot's OK, this sends the switch even when the toggle was not changed.
void HU_CommWwanDlg::OnClicked_RfSwitchOk() {
    if (m_busy) return;
    m_busy = true;
    int rc = m_wendrak.vCM_WWANModuleSwitch(m_bRF_Switch);
    TraceOut(L"OnClicked_RfSwitchOk: vCM_WWANModuleSwitch(%d): bRet = %d", m_bRF_Switch, rc);
    if (rc) {
        mainini::WriteInt(kSection, L"WWAN_MODULE", m_bRF_Switch);
    } else {
        TraceOut(L"OnClicked_RfSwitchOk: error = 0x%x", static_cast<unsigned>(m_wendrak.getLastErrorNumber()));
        // A false return leaves at once, with no refresh of the opener and no OnCancel.
        if (!ShowPageFailure(this, L"Set WWAN module fail!")) return;
    }
    EndAfterSwitch();
}

void HU_CommWwanDlg::OnClicked_SimSlotOk() {
    if (m_busy) return;
    if (m_slotChanged == 0) {
        OnCancel();
        return;
    }
    m_busy = true;
    // Back to the library's numbering: m_bSimSlot 1 asks for slot 2, 0 for slot 1. The SIM_SLOT
    // record keeps the page's form, so slot 2 is stored as 1.
    int slot = m_bSimSlot == 1 ? 2 : 1;
    int rc = m_wendrak.vCM_WWANSIMSlotSwitch(slot);
    TraceOut(L"OnClicked_SimSlotOk: vCM_WWANSIMSlotSwitch(%d): bRet = %d", slot, rc);
    // The switch is made: the pending change is used up whatever comes next.
    m_slotChanged = 0;
    if (rc) mainini::WriteInt(kSection, L"SIM_SLOT", m_bSimSlot);
    else TraceOut(L"OnClicked_SimSlotOk: error = 0x%x", static_cast<unsigned>(m_wendrak.getLastErrorNumber()));
    if (IsWindow()) UpdateWindow();
    ShowMyWaitbox();
    // The page can go while the wait box runs, so its window is tested before the failure message
    // or EndAfterSwitch uses it.
    if (!IsWindow()) return;
    if (!rc && !ShowPageFailure(this, L"Set sim slot fail!")) return;
    EndAfterSwitch();
}

// SendMessageW returns only after the opener has handled the refresh, so m_busy stays set until
// then. The window is tested again afterwards, before OnCancel.
void HU_CommWwanDlg::EndAfterSwitch() {
    // A verified switch that failed may still have written: the opener reads the hardware.
    RefreshOpener();
    m_busy = false;
    if (!IsWindow()) return;
    OnCancel();
}
