/*
 * Shows and toggles the GPS module's power, keeping the on-screen switch, a program-wide state
 * variable and the INI in agreement with what the module reports. Opening the page reads the
 * module state into the switch; a click writes the opposite state, reads it back and records the
 * result. Leaving through Home, Enter or Esc stores fixed port settings, then tells the owning
 * location page to restart the GPS worker it let go before opening this page. The remaining
 * buttons, labels and combo boxes are created but kept hidden.
 */
#include "HU_LocSensorGpsSetting.h"

#include "MyMessageboxDlg.h"
#include "status_resource.h"

#include <shellcore/mainini.h>
#include <shellcore/trace.h>

int m_bGpsRF_Switch = 0;

namespace {
// The selection lists Home takes its entries from: ports COM1 to COM10, and baud rates.
const int kPortNumbers[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const wchar_t* const kBaudRates[] = {L"4800", L"9600", L"14400", L"19200", L"115200"};

struct Label {
    int id, x, y;
    // Every label is hidden in OnInitDialog; those with this flag are disabled as well.
    bool disable;
};
const Label kLabelTable[HU_LocSensorGpsSetting::kLabels] = {
    {IDC_GPSSETTING_PORT_T, 360, 235, false},     {IDC_GPSSETTING_BAUD_T, 360, 340, false},
    {IDC_GPSSETTING_ANTENNA_T, 360, 445, true},   {IDC_GPSSETTING_SATELLITES_T, 760, 340, false},
    {IDC_GPSSETTING_LOCATION_T, 760, 445, true},
};

// Hiding a window leaves it enabled, so both calls are needed to take it out of view and out of
// input.
void Hide(CWnd& w) {
    w.ShowWindow(SW_HIDE);
    w.EnableWindow(FALSE);
}
}  // namespace

HU_LocSensorGpsSetting::HU_LocSensorGpsSetting()
    : CPageFrame(IDD_GPSSETTING, L"HU_LocSensorGpsSetting", TITLE_GPS_SETTING, L"IDB_LOCSENSOR_GPSSETTING_BASE_L", 25,
                 20) {
    for (const Label& l : kLabelTable) SetLabelColour(l.id);
}

void HU_LocSensorGpsSetting::DoDataExchange(CDataExchange* dx) {
    CPageFrame::DoDataExchange(dx);
    DDX_Control(dx, IDC_GPSSETTING_HOME, m_home);
    DDX_Control(dx, IDC_GPSSETTING_RF_SWITCH, m_rfSwitch);
    DDX_Control(dx, IDC_GPSSETTING_ANTENNA_SET, m_antennaSet);
    DDX_Control(dx, IDC_GPSSETTING_SATELLITES_SET, m_satellitesSet);
    DDX_Control(dx, IDC_GPSSETTING_LOCATION_SET, m_locationSet);
    DDX_Control(dx, IDC_GPSSETTING_PORT_COMBO, m_serialport_combox);
    DDX_Control(dx, IDC_GPSSETTING_BAUD_COMBO, m_baudrate_combo);
    for (int i = 0; i < kLabels; ++i) DDX_Control(dx, kLabelTable[i].id, m_labels[i]);
}

BOOL HU_LocSensorGpsSetting::OnInitDialog() {
    CPageFrame::OnInitDialog();
    m_home.Place(40, 445, 190, 134, L"IDB_LOCSENSOR_GPSSETTING_HOME_L", L"IDB_LOCSENSOR_GPSSETTING_HOME_L");
    m_rfSwitch.Place(350, 100, 169, 204, L"IDB_LOCSENSOR_GPSSETTING_RF_OFF_L", L"IDB_LOCSENSOR_GPSSETTING_RF_ON_L");
    for (int i = 0; i < kLabels; ++i) {
        const Label& l = kLabelTable[i];
        m_labels[i].MoveWindow(l.x, l.y, 250, 40);
        m_labels[i].SetFont(m_pFontNormal);
        m_labels[i].ShowWindow(SW_HIDE);
        if (l.disable) m_labels[i].EnableWindow(FALSE);
    }
    m_antennaSet.Place(630, 410, 89, 91, L"IDB_LOCSENSOR_GPSSETTING_ANTENNA_SET_L");
    m_satellitesSet.Place(920, 305, 89, 91, L"IDB_LOCSENSOR_GPSSETTING_SATELLITES_SET_L",
                          L"IDB_LOCSENSOR_GPSSETTING_SATELLITES_SET_DISABLE_L");
    // State 1 goes with the disabled look here, as it does for m_locationSet in
    // GetAllGpsSettingStatus; on m_rfSwitch, 1 means the power is on.
    m_satellitesSet.m_state = 1;
    m_locationSet.Place(920, 410, 89, 91, L"IDB_LOCSENSOR_GPSSETTING_LOCATION_SET_L",
                        L"IDB_LOCSENSOR_GPSSETTING_LOCATION_SET_DISABLE_L");
    for (CWnd* b : {static_cast<CWnd*>(&m_antennaSet), static_cast<CWnd*>(&m_satellitesSet),
                    static_cast<CWnd*>(&m_locationSet)})
        Hide(*b);
    if (!m_bPortrait) {
        m_serialport_combox.MoveWindow(630, 210, 89, 40);
        m_baudrate_combo.MoveWindow(630, 315, 89, 40);
    }
    for (CBitComboBox* c : {&m_serialport_combox, &m_baudrate_combo}) {
        Hide(*c);
        c->SendMessage(WM_CLEAR, 0, 0);
    }
    // The boxes hold no items: the selections only keep the INI's indices.
    m_serialport_combox.SetCurSel(mainini::GpsComPortIndex());
    m_baudrate_combo.SetCurSel(mainini::GpsBaudRateIndex());
    // Comes after the buttons are placed, because it sets their states and redraws them.
    GetAllGpsSettingStatus();
    return FinishInitDialog();
}

void HU_LocSensorGpsSetting::GetAllGpsSettingStatus() {
    std::wstring hardType = mainini::HardTypeText();
    TraceOutLong(L"PROJECT HARD_TYPE = <%ls>", hardType.c_str());
    int on = 0;
    int ok = m_solvey.vSR_GPSModuleStatus(&on);
    TraceOut(L"GetAllGpsSettingStatus: vSR_GPSModuleStatus: bRet = %d, bRFModuleStatus = %d", ok, on);
    // A failed read keeps the last known state instead of showing the module as off. Any nonzero
    // answer is stored as 1, which the comparisons with 1 below depend on.
    if (ok) m_bGpsRF_Switch = on ? 1 : 0;
    m_rfSwitch.m_state = m_bGpsRF_Switch;
    m_rfSwitch.Redraw();
    // The two buttons count in opposite directions: with the power on, m_rfSwitch has state 1
    // while m_locationSet has state 0 and is enabled.
    m_locationSet.m_state = m_bGpsRF_Switch == 1 ? 0 : 1;
    m_locationSet.EnableWindow(m_bGpsRF_Switch == 1 ? TRUE : FALSE);
    m_locationSet.Redraw();
}

BOOL HU_LocSensorGpsSetting::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
            case IDC_GPSSETTING_HOME: OnClicked_GpssettingHome(); return TRUE;
            case IDC_GPSSETTING_RF_SWITCH: OnClicked_GpssettingRfSwitch(); return TRUE;
            case IDC_GPSSETTING_ANTENNA_SET:
            case IDC_GPSSETTING_SATELLITES_SET: return TRUE;  // nothing to set
            default: break;
        }
    }
    return CPageFrame::OnCommand(wParam, lParam);
}

// Flips the state first, asks the module to follow, and falls back if it does not. The state
// variable therefore ends at what the module reported or, failing that, at its value before the
// click.
void HU_LocSensorGpsSetting::OnClicked_GpssettingRfSwitch() {
    const int before = m_bGpsRF_Switch;
    m_bGpsRF_Switch = m_bGpsRF_Switch ? 0 : 1;
    TraceOut(m_bGpsRF_Switch ? L"OnClicked_GpssettingRfSwitch: RF to ON" : L"OnClicked_GpssettingRfSwitch: RF to OFF");
    int ok = m_solvey.vSR_GPSModuleSwitch(m_bGpsRF_Switch);
    TraceOut(L"OnClicked_GpssettingRfSwitch: vSR_GPSModuleSwitch: bRet = %d, m_bGpsRF_Switch = %d", ok,
             m_bGpsRF_Switch);
    if (ok) {
        // The EC may not carry the write out: the switch shows what it holds.
        int on = 0;
        int read = m_solvey.vSR_GPSModuleStatus(&on);
        TraceOut(L"OnClicked_GpssettingRfSwitch: vSR_GPSModuleStatus: bRet = %d, bRFModuleStatus = %d", read, on);
        const int wanted = m_bGpsRF_Switch;
        // From off, a click wants 1. If the write is accepted but the module reads back 0, the
        // state returns to 0, ok becomes false and the failure message appears. A failed read
        // restores the earlier state, which differs from the wanted one, so it counts as a failure
        // too.
        m_bGpsRF_Switch = read ? (on ? 1 : 0) : before;
        ok = m_bGpsRF_Switch == wanted;
    } else {
        m_bGpsRF_Switch = before;
    }
    m_rfSwitch.m_state = m_bGpsRF_Switch;
    m_rfSwitch.Redraw();
    // Also after a failure: the key holds the state shown.
    mainini::WriteInt(L"LOCATION_SENSOR", L"RF_MODULE", m_bGpsRF_Switch);
    if (!ok) {
        // Paints what is pending on the page before the message box opens over it.
        UpdateWindow();
        ShowMyMessagebox(L"Set GPS module fail!");
    }
}

BOOL HU_LocSensorGpsSetting::PreTranslateMessage(MSG* msg) {
    // Enter and Esc leave the page as Home does: the location page restarts its monitor
    // (the dialog manager would end the page without telling it).
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        // Once the page is already ending, the key is still swallowed but Home is not run again,
        // which would write the INI and restart the monitor a second time.
        if (!m_bEndModal) OnClicked_GpssettingHome();
        return TRUE;
    }
    return CPageFrame::PreTranslateMessage(msg);
}

void HU_LocSensorGpsSetting::OnClicked_GpssettingHome() {
    TraceOut(L"OnClicked_GpssettingHome: setWlan.");
    // Both indices are constants, not the combo boxes' selections: every exit stores "-" as the
    // port and baud texts and 0 as their indices. COM1 and 4800, the entries at index 0, appear
    // only in the trace.
    const int portIndex = 0, baudIndex = 0;
    TraceOutLong(L"m_serialport_combox<%d>:<com%d>", portIndex, kPortNumbers[portIndex]);
    mainini::WriteText(L"LOCATION_SENSOR", L"COM_PORT", L"-");
    mainini::WriteInt(L"LOCATION_SENSOR", L"COM_PORT_INDEX", portIndex);
    TraceOutLong(L"m_baudrate_combo<%d>:<%ls>", baudIndex, kBaudRates[baudIndex]);
    mainini::WriteText(L"LOCATION_SENSOR", L"BAUD_RATE", L"-");
    mainini::WriteInt(L"LOCATION_SENSOR", L"BAUD_RATE_INDEX", baudIndex);
    // The owner may already be gone, hence the window check. SendMessage returns only after the
    // location page has handled the restart, so its new worker is requested before this page
    // closes, and after the INI values are written.
    if (m_pOwnerPage && m_pOwnerPage->IsWindow()) m_pOwnerPage->SendMessage(WM_RESTART_LOCATION_MONITOR, 0, 0);
    // The page's own window can disappear while that call runs; there is then no dialog left to
    // end.
    if (!IsWindow()) return;
    OnCancel();
}
