/*
 * Shows the WWAN, WLAN and Bluetooth radios on one page and switches them. Opening the page or a
 * refresh message runs GetAllCommStatus, which reads the hardware into g_commRadios; switch
 * images, enables and label colours then follow from that state. The WWAN switch and the combined
 * WLAN/Bluetooth switch run as jobs on the switch worker, the single module and antenna switches
 * in their click handlers under a SwitchScope. g_commRadios outlives the page, so a job can still
 * record its result there after the page has closed. After the wait box or the modem read,
 * IsWindow is tested before the page is touched again.
 */
#include "HU_CommDlg.h"

#include "HU_CommWwanDlg.h"
#include "MyMessageboxDlg.h"
#include "status_resource.h"

#include <shellcore/mainini.h>
#include <shellcore/trace.h>

#include <memory>

// Program-wide and not a page member: a job's record step writes it when the page may already be
// gone, and the next page starts from the values left here.
CommRadioState g_commRadios;
HU_CommDlg* p_CommDlg = nullptr;

namespace {

// The WWAN setting page the communication page opened last.
HU_CommWwanDlg* p_CommWwanDlg = nullptr;

const COLORREF kWhite = RGB(255, 255, 255);
// A COLORREF keeps red in its lowest byte, so 100, 116, 130 (0x64, 0x74, 0x82) reads in reverse
// order as 0x827464.
const COLORREF kGrey = RGB(100, 116, 130);  // 0x827464
const wchar_t* const kSection = L"COMMUNICATION";
const wchar_t* const kHiddenWakeString = L"--------";
const wchar_t* const kNoSim = L"No SIM.No function.";

void WriteFlag(const wchar_t* key, int value) { mainini::WriteInt(kSection, key, value); }

}  // namespace

INT_PTR OpenCommPage(CMyBitmapButton* clicked) { return OpenPage(p_CommDlg, clicked); }

bool HasCommPage() { return p_CommDlg != nullptr; }

void DestroyCommPage() { AfxDestroyAndDelete(p_CommDlg); }

// ---------------------------------------------------------------------------

HU_CommDlg::SwitchScope::SwitchScope(HU_CommDlg* page)
    : PageSwitchScope(*page, page->m_busy,
                      {&page->m_wwanSwitch, &page->m_wwanSetting, &page->m_antSwitch, &page->m_wlanModule,
                       &page->m_btModule, &page->m_wlanBtModule},
                      [page] { page->ApplySwitchEnables(); }),
      m_page(page) {}

// Stamps when the switch ended; OnCommand compares a click's own time with it to recognise clicks
// made during the switch but delivered later. This body runs before the base class's destructor,
// so the stamp is already set when that one does its work.
HU_CommDlg::SwitchScope::~SwitchScope() { m_page->m_switchEndedAt = ::GetTickCount(); }

// ---------------------------------------------------------------------------

HU_CommDlg::HU_CommDlg() : CPageFrame(IDD_COMM, L"HU_CommDlg", TITLE_COMM, L"IDB_COMMBASE_L", 20, 20) {
    m_childTitles = {TITLE_COMM_WWAN, L"Wwan Poweroff Alert"};
}

HU_CommDlg::~HU_CommDlg() = default;

// Binds each control ID to its member. The members have no window before this has run, so the
// placing, hiding and text setting in OnInitDialog depend on it.
void HU_CommDlg::DoDataExchange(CDataExchange* dx) {
    CPageFrame::DoDataExchange(dx);
    DDX_Control(dx, IDC_COMM_HOME, m_home);
    DDX_Control(dx, IDC_COMM_WWAN_SWITCH, m_wwanSwitch);
    DDX_Control(dx, IDC_COMM_WLAN, m_wlanPicture);
    DDX_Control(dx, IDC_COMM_BT, m_btPicture);
    DDX_Control(dx, IDC_COMM_WWAN_SETTING, m_wwanSetting);
    DDX_Control(dx, IDC_COMM_WLAN_ANT_SWITCH, m_antSwitch);
    DDX_Control(dx, IDC_COMM_WLAN_MODULE_SWITCH, m_wlanModule);
    DDX_Control(dx, IDC_COMM_BT_MODULE_SWITCH, m_btModule);
    DDX_Control(dx, IDC_COMM_WLANBT_MODULE_SWITCH, m_wlanBtModule);
    DDX_Control(dx, IDC_COMM_WWAN_MODULE_T, m_labelModule);
    DDX_Control(dx, IDC_COMM_SIM_SLOT_T, m_labelSlot);
    DDX_Control(dx, IDC_COMM_SMS_T, m_labelSms);
    DDX_Control(dx, IDC_COMM_SMS_STRING_T, m_labelSmsString);
    DDX_Control(dx, IDC_COMM_WWAN_MODULE, m_valueModule);
    DDX_Control(dx, IDC_COMM_SIM_SLOT, m_valueSlot);
    DDX_Control(dx, IDC_COMM_SMS, m_valueSms);
    DDX_Control(dx, IDC_COMM_SMS_STRING, m_valueSmsString);
    DDX_Control(dx, IDC_COMM_WLAN_MODULE_T, m_wlanSituationT);
    DDX_Control(dx, IDC_COMM_WLAN_MODULE, m_wlanSituation);
    DDX_Control(dx, IDC_COMM_BT_MODULE_T, m_btSituationT);
    DDX_Control(dx, IDC_COMM_BT_MODULE, m_btSituation);
}

BOOL HU_CommDlg::OnInitDialog() {
    CPageFrame::OnInitDialog();

    // Only the WWAN switch has a third image. It belongs to state 2, which GetAllCommStatus sets
    // when no WWAN module is present.
    PlaceButtons({
        {&m_home, 40, 445, L"IDB_COMM_HOME_L", L"IDB_COMM_HOME_L", nullptr},
        {&m_wwanSwitch, 294, 100, L"IDB_COMM_WWAN_OFF_L", L"IDB_COMM_WWAN_ON_L", L"IDB_COMM_WWAN_NONE_L"},
        {&m_wlanPicture, 294, 240, L"IDB_COMM_WLAN_L", L"IDB_COMM_WLAN_L", nullptr},
        {&m_btPicture, 294, 380, L"IDB_COMM_BT_L", L"IDB_COMM_BT_L", nullptr},
        {&m_wwanSetting, 850, 100, L"IDB_COMM_WWAN_SETTING_L", L"IDB_COMM_WWAN_SETTING_L", nullptr},
        {&m_antSwitch, 850, 240, L"IDB_COMM_WLAN_ANT_INT_L", L"IDB_COMM_WLAN_ANT_EXT_L", nullptr},
        {&m_wlanModule, 480, 240, L"IDB_COMM_WLAN_MODULE_OFF_L", L"IDB_COMM_WLAN_MODULE_ON_L", nullptr},
        {&m_btModule, 480, 380, L"IDB_COMM_BT_MODULE_OFF_L", L"IDB_COMM_BT_MODULE_ON_L", nullptr},
        {&m_wlanBtModule, 463, 245, L"IDB_COMM_WLANBT_MODULE_OFF_L", L"IDB_COMM_WLANBT_MODULE_ON_L", nullptr},
    });

    // The labels keep to one line and reach to their values: in a font wider than the
    // layout was drawn for, "SIM Slot Assignment :" would otherwise wrap onto the next row.
    struct StaticPlace {
        CStatic* control;
        int x, y, width;
    };
    // The columns meet exactly: labels start at x = 480 and are 200 wide, so they end at 680 where
    // the values start; the values are 170 wide and end at 850, where the WWAN setting button
    // stands. A wider label would cover its value.
    const StaticPlace statics[] = {{&m_labelModule, 480, 110, 200}, {&m_labelSlot, 480, 135, 200},
                                   {&m_labelSms, 480, 160, 200},    {&m_labelSmsString, 480, 185, 200},
                                   {&m_valueModule, 680, 110, 170}, {&m_valueSlot, 680, 135, 170},
                                   {&m_valueSms, 680, 160, 170},    {&m_valueSmsString, 680, 185, 170}};
    for (const StaticPlace& s : statics) {
        s.control->MoveWindow(s.x, s.y, s.width, 40);
        s.control->SetFont(m_pFontNormal);
    }
    for (CStatic* hidden : {&m_wlanSituationT, &m_btSituationT, &m_wlanSituation, &m_btSituation})
        hidden->ShowWindow(SW_HIDE);
    // The wake string field never shows the string (an SMS with it powers the computer up).
    m_valueSmsString.SetWindowText(kHiddenWakeString);

    m_hard_type = ReadPageHardType(L"HU_CommDlg");
    // An LP3800 gets separate WLAN, Bluetooth and antenna switches; other models get the single
    // combined switch. The two groups are never shown together, as their places on the page
    // overlap.
    ShowControl(m_wlanBtModule, !IsLP3800(), !IsLP3800());
    for (CMyBitmapButton* b : {&m_wlanModule, &m_btModule, &m_antSwitch}) ShowControl(*b, IsLP3800(), IsLP3800());

    // Port and baud rate must be set before GetAllCommStatus below, because its wake-on-SMS reads
    // go through m_quorlan.
    int gsmPort = mainini::CommComPort();
    int gsmBaud = mainini::CommBaudRate();
    m_quorlan.vPM_GSMSerialPortSet(gsmPort);
    m_quorlan.vPM_GSMBaudRateSet(gsmBaud);
    TraceOut(L"HU_CommDlg: vPM_GSMSerialPortSet(%d), vPM_GSMBaudRateSet(%d)", gsmPort, gsmBaud);

    // A timeout of 0 only asks, so this thread does not block. When nothing runs, the radios are
    // read at once, with a SwitchScope guarding the page because the read can show the wait box
    // and dispatch messages.
    if (WaitSwitchWorkDone(0)) {
        SwitchScope scope(this);
        GetAllCommStatus();
    } else {
        // A switch of an earlier visit still runs: the radios are read once it has left them
        // as they stay (an empty switch queued behind it), the switches disabled until then.
        TraceOut(L"HU_CommDlg: a switch still runs: the radios are read once it has ended");
        SwitchJob job;
        job.work = [](HANDLE) {};
        // The read is done in apply and not in record: it writes to the page's controls and may
        // open the wait box, so it must not run once the page has gone.
        job.apply = [this] {
            SwitchScope scope(this);
            GetAllCommStatus();
        };
        StartSwitch(std::move(job));
    }
    // The status read can dispatch messages, so the page may have been closed during it; without a
    // window the rest of the initialisation is skipped.
    if (!IsWindow()) return TRUE;
    return FinishInitDialog();
}

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

void HU_CommDlg::SetSwitch(CMyBitmapButton& button, int state) {
    // Changes the picture only. The radio and the flag in g_commRadios are the caller's business.
    button.m_state = state;
    button.Redraw();
}

// Showing and enabling are separate, so a control can stay visible but disabled (the WWAN setting
// button while a switch runs), and a hidden one can be disabled as well so that it takes no
// keyboard input.
void HU_CommDlg::ShowControl(CWnd& control, bool show, bool enable) {
    control.ShowWindow(show ? SW_SHOW : SW_HIDE);
    control.EnableWindow(enable ? TRUE : FALSE);
}

// Repaints the page's area under the given controls. The statics draw their text with a
// transparent background, so without erasing the page beneath them a new text or colour would be
// drawn over the old one.
void HU_CommDlg::InvalidateControls(std::initializer_list<int> ids) {
    for (int id : ids) {
        HWND h = ::GetDlgItem(m_hWnd, id);
        if (!h) continue;
        RECT r;
        ::GetWindowRect(h, &r);
        // GetWindowRect answers in screen coordinates, while InvalidateRect expects the client
        // coordinates of this page.
        ScreenToClient(&r);
        InvalidateRect(&r, TRUE);
    }
}

void HU_CommDlg::CardCheck() {
    WwanCardCheck card = CheckWwanCard(m_wendrak);
    // A result other than 1 counts as no card, so the later tests need to know only 0 and 1.
    m_cardPresent = card.result == 1 ? 1 : 0;
    // The card's make is updated only when a card was found. While none is seen, for instance
    // because the radio is off, the last known make stays.
    if (card.result == 1) IsQuectelCard = card.quectel ? 1 : 0;
    TraceOut(L"HU_CommDlg: WWANCardCheck = %d, vendor = <%hs>, IsQuectelCard = %d", card.result, card.vendor.c_str(),
             IsQuectelCard);
}

// Sets the radio power that the two module flags call for: on while at least one module is on.
// With both on, switching WLAN off leaves m_bBT_MODULE at 1 and the power at 1; switching
// Bluetooth off too gives 0. The caller must therefore have stored the new module flag before this
// call.
void HU_CommDlg::FollowModulePower(const wchar_t* handler, bool bluetooth) {
    int power = (g_commRadios.m_bWlanModule_Switch == 1 || g_commRadios.m_bBT_MODULE == 1) ? 1 : 0;
    int rc = bluetooth ? m_wendrak.vCM_BluetoothPowerOnOff(power) : m_wendrak.vCM_WLANPowerOnOff(power);
    TraceOut(L"%ls: %ls(%d): bRet = %d", handler, bluetooth ? L"vCM_BluetoothPowerOnOff" : L"vCM_WLANPowerOnOff",
             power, rc);
    // Both records get the same value whichever library call was used, since the power is derived
    // from both modules together.
    WriteFlag(L"WLAN_POWER", power);
    WriteFlag(L"BT_POWER", power);
}

void HU_CommDlg::ApplyWwanSettingRule() {
    // The setting page is offered only with a module present, switched on and its card seen, and
    // not for a Quectel card in an LP3800.
    bool offered = g_commRadios.wwanPresent == 1 && g_commRadios.m_bWWAN_Switch == 1 && m_cardPresent == 1 &&
                   !(IsLP3800() && IsQuectelCard == 1);
    // While a switch runs the button keeps its place but is disabled; ApplySwitchEnables calls
    // this rule again afterwards.
    ShowControl(m_wwanSetting, offered, offered && !Busy());
}

void HU_CommDlg::ApplyWwanValueVisibility() {
    bool on = g_commRadios.wwanPresent == 1 && g_commRadios.m_bWWAN_Switch == 1 && m_cardPresent == 1;
    // Which values show depends on card and model. A Quectel card shows the slot alone; another
    // card shows the module state alone on an LP3800, and module state and slot on other models.
    // With the radio off or no card, none shows.
    bool module = on && IsQuectelCard != 1;
    bool slot = on && (IsQuectelCard == 1 || !IsLP3800());
    m_valueModule.ShowWindow(module ? SW_SHOW : SW_HIDE);
    m_valueSlot.ShowWindow(slot ? SW_SHOW : SW_HIDE);
    // Wake on SMS is read but never offered here: its fields stay hidden.
    m_valueSms.ShowWindow(SW_HIDE);
    m_valueSmsString.ShowWindow(SW_HIDE);
    InvalidateControls({IDC_COMM_WWAN_MODULE, IDC_COMM_SIM_SLOT, IDC_COMM_SMS, IDC_COMM_SMS_STRING});
}

// Restores the enables from g_commRadios after a switch, undoing the disabling in StartSwitch and
// SwitchScope. It works from the current state and not from remembered enables, because the switch
// may have changed what is allowed.
void HU_CommDlg::ApplySwitchEnables() {
    m_wwanSwitch.EnableWindow(g_commRadios.wwanPresent == 1 ? TRUE : FALSE);
    ApplyWwanSettingRule();
    bool wlan = g_commRadios.wlanPresent == 1;
    // Both switch groups are handled here, and the one that does not belong to this model stays
    // disabled as well as hidden.
    for (CMyBitmapButton* b : {&m_wlanModule, &m_btModule, &m_antSwitch})
        b->EnableWindow(wlan && IsLP3800() ? TRUE : FALSE);
    m_wlanBtModule.EnableWindow(wlan && !IsLP3800() ? TRUE : FALSE);
}

// ---------------------------------------------------------------------------
// Status
// ---------------------------------------------------------------------------

void HU_CommDlg::GetAllCommStatus() {
    // The read starts from the last known value and is stored only when the call succeeds, so a
    // failed read does not make a module disappear from the page.
    int present = g_commRadios.wwanPresent;
    int rc = m_wendrak.vCM_WWANModuleHWStatus(&present);
    if (rc) g_commRadios.wwanPresent = present;
    TraceOut(L"GetAllCommStatus: vCM_WWANModuleHWStatus: bRet = %d, WWAN present = %d", rc,
             g_commRadios.wwanPresent);
    present = g_commRadios.wlanPresent;
    rc = m_wendrak.vCM_WLANModuleHWStatus(&present);
    if (rc) g_commRadios.wlanPresent = present;
    TraceOut(L"GetAllCommStatus: vCM_WLANModuleHWStatus: bRet = %d, WLAN present = %d", rc,
             g_commRadios.wlanPresent);

    m_simPresent = m_wendrak.vCM_WWANSIMCardIsInserted() == 1 ? 1 : 0;
    TraceOut(L"GetAllCommStatus: vCM_WWANSIMCardIsInserted: SIM present = %d", m_simPresent);
    // Must come before the power branch below, which uses m_cardPresent to decide whether to wait
    // for the card.
    CardCheck();

    bool details = false;
    if (g_commRadios.wwanPresent == 1) {
        // Starts at 0, so a read that fails and leaves it untouched is shown as switched off.
        int power = 0;
        rc = m_wendrak.vCM_WWANPowerStatus(&power);
        TraceOut(L"GetAllCommStatus: vCM_WWANPowerStatus: bRet = %d, power = %d", rc, power);
        if (power == 1) {
            // The radio can have power before its card is seen. The wait box bridges that time,
            // and the card is then checked again because the first answer is out of date.
            if (m_cardPresent == 0) {
                TraceOut(L"GetAllCommStatus: WWAN powered, no card yet: wait box");
                ShowMyWaitbox();
                if (!IsWindow()) return;
                CardCheck();
            }
            // The flag has to be set before the rule is applied, since ApplyWwanSettingRule reads
            // it.
            g_commRadios.m_bWWAN_Switch = 1;
            ApplyWwanSettingRule();
        } else {
            g_commRadios.m_bWWAN_Switch = 0;
            ShowControl(m_wwanSetting, false, false);
        }
        SetSwitch(m_wwanSwitch, g_commRadios.m_bWWAN_Switch);
        GetWwanDetailStatus();
        if (!IsWindow()) return;
        // The card alone decides here. If a card is seen while the power is off,
        // ApplyWwanValueVisibility, called from GetWwanDetailStatus, has already hidden the
        // values.
        details = m_cardPresent == 1;
    } else {
        // State 2 is the image for a missing module. It exists only in the button and not in
        // m_bWWAN_Switch, which is why OnCommand takes care to keep it.
        SetSwitch(m_wwanSwitch, 2);
        m_wwanSwitch.EnableWindow(FALSE);
        ShowControl(m_wwanSetting, false, false);
    }
    // Without a card the values are hidden but their labels stay, drawn grey by OnCtlColor, so the
    // layout of the page does not change.
    if (!details) {
        ShowControl(m_wwanSetting, false, false);
        for (CStatic* value : {&m_valueModule, &m_valueSlot, &m_valueSms, &m_valueSmsString})
            value->ShowWindow(SW_HIDE);
        for (CStatic* label : {&m_labelModule, &m_labelSlot, &m_labelSms, &m_labelSmsString})
            label->ShowWindow(SW_SHOW);
    }

    if (g_commRadios.wlanPresent == 1) {
        if (IsLP3800()) {
            GetWlanDetailStatus();
            int bt = 0;
            rc = m_wendrak.vCM_BluetoothModuleStatus(&bt);
            TraceOut(L"GetAllCommStatus: vCM_BluetoothModuleStatus: bRet = %d, value = %d", rc, bt);
            g_commRadios.m_bBT_MODULE = bt == 1 ? 1 : 0;
            SetSwitch(m_btModule, g_commRadios.m_bBT_MODULE);
        } else {
            GetWlanBtDetailStatus();
        }
    } else {
        // Without a WLAN module the Bluetooth controls go too, pictures included: the page treats
        // the two as one piece of hardware.
        for (CMyBitmapButton* b : {&m_wlanPicture, &m_btPicture, &m_wlanModule, &m_btModule, &m_wlanBtModule,
                                   &m_antSwitch})
            ShowControl(*b, false, false);
    }
    // The label colours depend on the state just read, so the labels are repainted even though
    // their text is unchanged.
    InvalidateControls({IDC_COMM_WWAN_MODULE_T, IDC_COMM_SIM_SLOT_T, IDC_COMM_SMS_T, IDC_COMM_SMS_STRING_T});
}

void HU_CommDlg::GetWwanDetailStatus() {
    // For a Quectel card the module state and the wake-on-SMS values are neither read nor shown;
    // only the SIM slot below is common to both kinds of card.
    if (IsQuectelCard != 1) {
        int module = 0;
        int rc = m_wendrak.vCM_WWANModuleStatus(&module);
        g_commRadios.wwanModuleState = module == 1 ? 1 : 0;
        TraceOut(L"GetWwanDetailStatus: vCM_WWANModuleStatus: bRet = %d, value = %d", rc, module);
        m_valueModule.SetWindowText(g_commRadios.wwanModuleState ? L"Enable" : L"Disable");
    }
    int slot = 0;
    int rc = m_wendrak.vCM_WWANSIMSlotStatus(&slot);
    // The library's slot number is turned into a flag: a reading of 1 gives 0 and the text Slot1,
    // a reading of 2 gives 1 and Slot2.
    g_commRadios.simSlotShown = slot != 1 ? 1 : 0;
    TraceOut(L"GetWwanDetailStatus: vCM_WWANSIMSlotStatus: bRet = %d, value = %d", rc, slot);
    m_valueSlot.SetWindowText(g_commRadios.simSlotShown ? L"Slot2" : L"Slot1");

    if (IsQuectelCard != 1) {
        // Without a SIM the modem is not asked about wake-on-SMS; the field gets a fixed text
        // instead.
        if (m_simPresent == 0) {
            m_valueSms.SetWindowText(kNoSim);
        } else {
            int sms = 0;
            rc = m_quorlan.vWU_WakeOnSMSStatus(&sms);
            TraceOut(L"GetWwanDetailStatus: vWU_WakeOnSMSStatus: bRet = %d, value = %d", rc, sms);
            m_valueSms.SetWindowText(sms ? L"Enable" : L"Disable");
        }
        ShowHiddenWakeString();
        // The wake-string read dispatches messages while it waits, so the page may be gone by now.
        if (!IsWindow()) return;
    }
    ApplyWwanValueVisibility();
}

void HU_CommDlg::ShowHiddenWakeString() {
    // The wake string is a secret (an SMS with it powers the computer up): the field
    // never shows it, and no trace line or window text carries it.
    m_valueSmsString.SetWindowText(kHiddenWakeString);
    bool modemReachable =
        g_commRadios.wwanPresent == 1 && g_commRadios.m_bWWAN_Switch == 1 && m_cardPresent == 1;
    // A modem without power or card could not answer, and asking it would only cost the time of
    // the dialogue.
    if (!modemReachable) {
        TraceOut(L"GetWwanDetailStatus: WWAN off or no card: the modem is not asked for the wake string");
        return;
    }
    // The dialogue takes up to a few seconds: it runs on the worker while this thread
    // keeps dispatching (the caller's switch scope holds the switches disabled).
    TraceOut(L"GetWwanDetailStatus: asking the modem for the wake string");
    // Cleared before the worker starts, so a result of an earlier read cannot be taken for this
    // one.
    m_wakeStringResult = 0;
    // The worker uses this page's m_quorlan and writes m_wakeStringResult. The Join below keeps
    // this function from returning before it has finished.
    bool started = m_modemWorker.Start([this](HANDLE) {
        char wake[20] = {};
        int rc = m_quorlan.vWU_WakeOnSMSStringGet(wake);
        // Wipes the string from the worker's stack. SecureZeroMemory is used because a plain
        // memset on a buffer that is not read again may be optimised away. Only the return code
        // leaves the lambda.
        SecureZeroMemory(wake, sizeof wake);
        m_wakeStringResult = rc;
    });
    if (!started) {
        TraceOut(L"GetWwanDetailStatus: the wake-string read could not start");
        return;
    }
    m_modemWorker.Join();
    if (!IsWindow()) return;
    TraceOut(L"GetWwanDetailStatus: vWU_WakeOnSMSStringGet: bRet = %d", m_wakeStringResult.load());
}

void HU_CommDlg::GetWlanDetailStatus() {
    int module = 0;
    int rc = m_wendrak.vCM_WLANModuleStatus(&module);
    TraceOut(L"GetWlanDetailStatus: vCM_WLANModuleStatus: bRet = %d, value = %d", rc, module);
    g_commRadios.m_bWlanModule_Switch = module == 1 ? 1 : 0;
    SetSwitch(m_wlanModule, g_commRadios.m_bWlanModule_Switch);
    int antenna = 0;
    rc = m_wendrak.vCM_WLANAntennaStatus(&antenna);
    TraceOut(L"GetWlanDetailStatus: vCM_WLANAntennaStatus: bRet = %d, value = %d", rc, antenna);
    // A failed read keeps the antenna side known before, unlike the module state above, where a
    // value other than 1 counts as off.
    if (rc) g_commRadios.antenna = antenna;
    SetSwitch(m_antSwitch, g_commRadios.antenna);
}

// On models with the combined switch, the WLAN module's state stands for both modules; Bluetooth
// is not read separately.
void HU_CommDlg::GetWlanBtDetailStatus() {
    int module = 0;
    int rc = m_wendrak.vCM_WLANModuleStatus(&module);
    TraceOut(L"GetWlanBtDetailStatus: vCM_WLANModuleStatus: bRet = %d, value = %d", rc, module);
    g_commRadios.m_bWLANBT_MODULE = module == 1 ? 1 : 0;
    SetSwitch(m_wlanBtModule, g_commRadios.m_bWLANBT_MODULE);
}

// ---------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------

BOOL HU_CommDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Compares when the click was made with when the last switch ended. A click at tick 1000 with
    // the switch ended at 1500 gives -500 and is dropped; one at 1600 gives 100 and is served. The
    // signed difference also holds when the tick counter wraps round to 0. Home is exempt, so the
    // page can be left even by such a click.
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) != IDC_COMM_HOME &&
        static_cast<LONG>(static_cast<DWORD>(::GetMessageTime()) - m_switchEndedAt) < 0) {
        // A click made while a switch ran, delivered only now: dropped, the image as it was.
        TraceOut(L"HU_CommDlg: a click made during a switch is dropped");
        for (CMyBitmapButton* b : {&m_wwanSwitch, &m_wlanModule, &m_btModule, &m_antSwitch, &m_wlanBtModule})
            if (b->GetDlgCtrlID() == LOWORD(wParam)) b->Redraw();
        // State 2 (no module) is kept, because m_bWWAN_Switch knows only on and off and would show
        // a switch that does not exist.
        SetSwitch(m_wwanSwitch, m_wwanSwitch.m_state == 2 ? 2 : g_commRadios.m_bWWAN_Switch);
        SetSwitch(m_wlanModule, g_commRadios.m_bWlanModule_Switch);
        SetSwitch(m_btModule, g_commRadios.m_bBT_MODULE);
        SetSwitch(m_antSwitch, g_commRadios.antenna);
        SetSwitch(m_wlanBtModule, g_commRadios.m_bWLANBT_MODULE);
        return TRUE;
    }
    // The second press of a double click comes as BN_DOUBLECLICKED alone: one switch.
    if (HIWORD(wParam) == BN_DOUBLECLICKED) return TRUE;
    // Handled clicks return TRUE and go no further; notifications and IDs not listed here fall
    // through to the page frame.
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
            case IDC_COMM_HOME: OnClicked_DevinfoHome(); return TRUE;
            case IDC_COMM_WWAN_SWITCH: OnClicked_CommWwanSwitch(); return TRUE;
            case IDC_COMM_WWAN_SETTING: OnClicked_WwanSetting(); return TRUE;
            case IDC_COMM_WLAN_MODULE_SWITCH: OnClicked_CommWlanModuleSwitch(); return TRUE;
            case IDC_COMM_BT_MODULE_SWITCH: OnClicked_CommBtModuleSwitch(); return TRUE;
            case IDC_COMM_WLAN_ANT_SWITCH: OnClicked_CommAntSwitch(); return TRUE;
            case IDC_COMM_WLANBT_MODULE_SWITCH: OnClickedCommWlanbtModuleSwitch(); return TRUE;
            case IDC_COMM_WLAN:
            case IDC_COMM_BT: return TRUE;  // pictures
            default: break;
        }
    }
    return CPageFrame::OnCommand(wParam, lParam);
}

bool HU_CommDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg == WM_REFRESH_COMM_STATUS) {
        *result = OnRefreshCommStatus();
        return true;
    }
    return CPageFrame::OnMessage(msg, wParam, lParam, result);
}

HBRUSH HU_CommDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    // Only statics are coloured here; other controls keep the page frame's colours.
    if (ctlColor != CTLCOLOR_STATIC || !wnd) return CPageFrame::OnCtlColor(dc, wnd, ctlColor);
    int id = wnd->GetDlgCtrlID();
    COLORREF colour;
    switch (id) {
        case IDC_COMM_WLAN_MODULE_T:
        case IDC_COMM_BT_MODULE_T:
        case IDC_COMM_WWAN_MODULE:
        case IDC_COMM_SIM_SLOT:
        case IDC_COMM_SMS:
        case IDC_COMM_SMS_STRING:
        case IDC_COMM_WLAN_MODULE:
        case IDC_COMM_BT_MODULE: colour = kWhite; break;
        case IDC_COMM_WWAN_MODULE_T:
        case IDC_COMM_SIM_SLOT_T:
        case IDC_COMM_SMS_T:
        case IDC_COMM_SMS_STRING_T: {
            bool live = g_commRadios.wwanPresent == 1 && g_commRadios.m_bWWAN_Switch == 1 && m_cardPresent == 1;
            // Both SMS labels are always grey, as their values are never shown. The module label
            // is also grey for a Quectel card, which has no module value on this page; the slot
            // label is white whenever the radio is live.
            bool grey = !live || id == IDC_COMM_SMS_T || id == IDC_COMM_SMS_STRING_T ||
                        (id == IDC_COMM_WWAN_MODULE_T && IsQuectelCard == 1);
            colour = grey ? kGrey : kWhite;
            break;
        }
        default: return CPageFrame::OnCtlColor(dc, wnd, ctlColor);
    }
    dc->SetTextColor(colour);
    // Transparent text and an empty brush let the page's background bitmap show through. The brush
    // is a stock object, so nobody has to delete it.
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

LRESULT HU_CommDlg::OnRefreshCommStatus() {
    // The refresh is dropped and not queued: reading in the middle of a switch could store a
    // half-way state in g_commRadios over the one the switch is about to record.
    if (Busy()) {
        TraceOut(L"HU_CommDlg::OnRefreshCommStatus: a switch runs, refresh dropped");
        return 0;
    }
    TraceOut(L"HU_CommDlg::OnRefreshCommStatus");
    SwitchScope scope(this);
    GetAllCommStatus();
    return 0;
}

// ---------------------------------------------------------------------------
// Switches
// ---------------------------------------------------------------------------

void HU_CommDlg::OnClicked_DevinfoHome() { OnCancel(); }

void HU_CommDlg::OnClicked_CommWwanSwitch() {
    int& flag = g_commRadios.m_bWWAN_Switch;
    // The button may already have changed its own picture for this click, so it is set back to the
    // recorded state.
    if (Busy()) {
        SetSwitch(m_wwanSwitch, flag);
        return;
    }
    flag = flag ? 0 : 1;
    // A copy for the worker's lambdas: the flag behind the reference is shared and is written
    // again in record, while the job must keep the value the user chose.
    const int on = flag;
    // The switch (a verified EC write: read, write, read-back delay, read) and the power the
    // radio then has, on the switch worker.
    struct Done {
        int rc = 0;
        int error = 0;
        int read = 0;
        int power = 0;
    };
    // Shared by the three lambdas, so the results live as long as one of them does and do not
    // depend on the page. The worker fills the structure, and the user-interface thread reads it
    // only after the work has returned, so it needs no lock.
    auto done = std::make_shared<Done>();
    SwitchJob job;
    job.work = [on, done](HANDLE) {
        CWendrak wendrak;
        done->rc = wendrak.vCM_WWANPowerOnOff(on);
        // Fetched at once from the same library object, before the power read that follows could
        // replace the error number.
        if (!done->rc) done->error = wendrak.getLastErrorNumber();
        done->read = wendrak.vCM_WWANPowerStatus(&done->power);
    };
    job.record = [on, done] {
        if (done->rc)
            TraceOut(L"OnClicked_CommWwanSwitch: vCM_WWANPowerOnOff(%d): bRet = 1", on);
        else
            TraceOut(L"OnClicked_CommWwanSwitch: vCM_WWANPowerOnOff(%d): bRet = 0, error = 0x%x", on,
                     static_cast<unsigned>(done->error));
        // The flag and the record follow the power the radio has now; the switched-to state
        // (or the previous one, after a refusal) when it cannot be read.
        int power = done->read ? (done->power == 1 ? 1 : 0) : (done->rc ? on : !on);
        g_commRadios.m_bWWAN_Switch = power;
        WriteFlag(L"WWAN_POWER", power);
    };
    job.apply = [this, done] {
        // Taken from what record has just stored and not from the user's choice, so the image
        // agrees with the INI record.
        const int power = g_commRadios.m_bWWAN_Switch;
        SetSwitch(m_wwanSwitch, power);
        if (!done->rc) {
            // The switches are enabled before the message box opens, so that they do not look dead
            // behind it.
            ApplySwitchEnables();
            ShowPageFailure(this, L"Set wwan power fail!");
            return;
        }
        if (power) {
            // Paints the new switch image now; otherwise the old one could stay on the screen
            // behind the wait box.
            UpdateWindow();
            ShowMyWaitbox();
            if (!IsWindow()) return;
        }
        // The card has to be checked before the enables and values are applied, since both depend
        // on m_cardPresent and IsQuectelCard.
        CardCheck();
        ApplySwitchEnables();
        SetSwitch(m_wwanSwitch, g_commRadios.m_bWWAN_Switch);
        ApplyWwanValueVisibility();
        InvalidateControls({IDC_COMM_WWAN_MODULE_T, IDC_COMM_SIM_SLOT_T, IDC_COMM_SMS_T, IDC_COMM_SMS_STRING_T});
    };
    StartSwitch(std::move(job));
}

void HU_CommDlg::StartSwitch(SwitchJob job) {
    // Disabled before the job starts, so no second click can come in between. If the start is
    // refused, no completion will follow, and the enables are restored here.
    for (CMyBitmapButton* b : {&m_wwanSwitch, &m_wwanSetting, &m_antSwitch, &m_wlanModule, &m_btModule, &m_wlanBtModule})
        b->EnableWindow(FALSE);
    if (!m_switchWork.Start(std::move(job))) ApplySwitchEnables();  // the program is ending
}

// Touches only the library object passed in and the structure it returns, so it can run on the
// worker. After a refused switch it returns without the read-back, and only rc and error then tell
// what happened.
HU_CommDlg::WlanModuleSwitch HU_CommDlg::MakeWlanModuleSwitch(CWendrak& wendrak, int on) {
    WlanModuleSwitch done;
    done.on = on;
    done.rc = wendrak.vCM_WLANModuleSwitch(on);
    if (!done.rc) {
        done.error = wendrak.getLastErrorNumber();
        return done;
    }
    // Windows may not carry the switch out (no interface yet, a refused set): what the
    // radio holds is read back.
    done.read = wendrak.vCM_WLANModuleStatus(&done.state);
    return done;
}

// The half that runs on the user-interface thread: traces the outcome and tells whether the switch
// took. The result comes from the read-back through Holds and not from the return code alone.
int HU_CommDlg::TakeWlanModuleSwitch(const WlanModuleSwitch& done, int* holds) {
    TraceOut(L"vCM_WLANModuleSwitch(%d): bRet = %d", done.on, done.rc);
    if (!done.rc) {
        TraceOut(L"vCM_WLANModuleSwitch: error = 0x%x", static_cast<unsigned>(done.error));
        return 0;
    }
    TraceOut(L"vCM_WLANModuleStatus: bRet = %d, value = %d", done.read, done.state);
    // Overwritten only by a successful read of 0 or 1. Otherwise the caller's preset value stays,
    // so callers must initialise it.
    if (holds && done.read && (done.state == 0 || done.state == 1)) *holds = done.state;
    return done.Holds();
}

void HU_CommDlg::OnClicked_CommWlanModuleSwitch() {
    int& flag = g_commRadios.m_bWlanModule_Switch;
    if (Busy()) {
        SetSwitch(m_wlanModule, flag);
        return;
    }
    // Lives until the handler returns, after the failure box too, so clicks made while that box
    // was open are also older than the end stamp and are dropped.
    SwitchScope scope(this);
    int wanted = flag ? 0 : 1;
    // Preset with the present state, which then remains if the radio cannot be read back.
    int holds = flag;
    int rc = SwitchWlanModule(wanted, &holds);
    // Stored before FollowModulePower, which derives the power from this flag. After a failure the
    // flag takes what the radio really holds, which need not be the old state.
    flag = rc ? wanted : holds;
    if (rc) FollowModulePower(L"OnClicked_CommWlanModuleSwitch", false);
    SetSwitch(m_wlanModule, flag);
    WriteFlag(L"WLAN_MODULE", flag);
    if (!rc) ShowPageFailure(this, L"Set wlan module fail!");
}

void HU_CommDlg::OnClicked_CommBtModuleSwitch() {
    int& flag = g_commRadios.m_bBT_MODULE;
    if (Busy()) {
        SetSwitch(m_btModule, flag);
        return;
    }
    SwitchScope scope(this);
    // Flipped before the call because FollowModulePower reads the flag on success; a failure flips
    // it back below, so the image and the INI record show the old state.
    flag = flag ? 0 : 1;
    int rc = m_wendrak.vCM_BluetoothModuleSwitch(flag);
    TraceOut(L"OnClicked_CommBtModuleSwitch: vCM_BluetoothModuleSwitch(%d): bRet = %d", flag, rc);
    if (rc) {
        FollowModulePower(L"OnClicked_CommBtModuleSwitch", true);
    } else {
        TraceOut(L"OnClicked_CommBtModuleSwitch: error = 0x%x", static_cast<unsigned>(m_wendrak.getLastErrorNumber()));
        flag = flag ? 0 : 1;
    }
    SetSwitch(m_btModule, flag);
    WriteFlag(L"BT_MODULE", flag);
    if (!rc) ShowPageFailure(this, L"Set bt module fail!");
}

void HU_CommDlg::OnClicked_CommAntSwitch() {
    int& antenna = g_commRadios.antenna;
    if (Busy()) {
        SetSwitch(m_antSwitch, antenna);
        return;
    }
    antenna = antenna ? 0 : 1;
    if (!IsLP3800()) return;
    SwitchScope scope(this);
    int rc = m_wendrak.vCM_WLANAntennaSwitch(antenna);
    TraceOut(L"OnClicked_CommAntSwitch: vCM_WLANAntennaSwitch(%d): bRet = %d", antenna, rc);
    if (!rc) {
        TraceOut(L"OnClicked_CommAntSwitch: error = 0x%x", static_cast<unsigned>(m_wendrak.getLastErrorNumber()));
        // Back to the side used before the click, so that the image drawn next matches the antenna
        // still in use.
        antenna = antenna ? 0 : 1;
    }
    SetSwitch(m_antSwitch, antenna);
    if (!rc) ShowPageFailure(this, L"Switch antenna  fail!");
}

void HU_CommDlg::OnClickedCommWlanbtModuleSwitch() {
    int& flag = g_commRadios.m_bWLANBT_MODULE;
    if (Busy()) {
        SetSwitch(m_wlanBtModule, flag);
        return;
    }
    flag = flag ? 0 : 1;
    // The new image shows at once, since switching on can include the long power-up wait; apply
    // later corrects it from the recorded state.
    SetSwitch(m_wlanBtModule, flag);
    const int on = flag;
    // Read here and handed to the worker as a number. Switching off needs no power-up wait, hence
    // 0.
    const int delay = on ? mainini::WlanPowerDelayMs() : 0;
    // All of it on the switch worker: switching on, the power read and the power-on when it
    // is off, then the wait while the radio powers up; both module switches, and the rollback
    // of the one that took when the other failed. The end of the program or of the session
    // stops the wait, and the modules are then left as they were; a page that goes meanwhile
    // does not (the user's choice is carried out).
    struct Done {
        int powerRead = 0, power = 0, powerOn = 0;
        bool waited = false, stopped = false;
        WlanModuleSwitch wlan;
        int bt = 0, back = 0;
        LibraryRead<int> powerAfter;  // after a power-on that failed: whether it took after all
        // What the radio's power records say after the power-on: 1, or what was read after a
        // power-on that failed; -1 when that could not be read (the records stay as they were).
        int RecordedPower() const {
            if (powerOn) return 1;
            // After a failed power-on, a successful later read of 1 gives 1 and of 0 gives 0;
            // without such a read the answer is -1.
            return powerAfter.made && powerAfter.ok ? (powerAfter.value ? 1 : 0) : -1;
        }
    };
    auto done = std::make_shared<Done>();
    SwitchJob job;
    job.work = [on, delay, done](HANDLE stop) {
        CWendrak wendrak;
        // A power-on that failed may have taken all the same (its read-back missed the EC):
        // the power is read once more at the end of the work, for its record.
        auto readPowerAfter = [&] {
            // Needed only when a power-on was tried and reported failure; after a success the
            // power is already known.
            if (done->waited && !done->powerOn)
                MakeRead(done->powerAfter, [&](int* p) { return wendrak.vCM_WLANPowerStatus(p); });
        };
        if (on) {
            // The power steps are traced as they happen: the wait after them is long.
            done->powerRead = wendrak.vCM_WLANPowerStatus(&done->power);
            TraceOut(L"OnClickedCommWlanbtModuleSwitch: vCM_WLANPowerStatus: bRet = %d, value = %d", done->powerRead,
                     done->power);
            // With the radio already powered there is nothing to wait for, and the module switches
            // follow directly. A failed read leaves power at 0, so the power-on is then tried as
            // well.
            if (done->power == 0) {
                done->powerOn = wendrak.vCM_WLANPowerOnOff(1);
                TraceOut(L"OnClickedCommWlanbtModuleSwitch: vCM_WLANPowerOnOff(1): bRet = %d", done->powerOn);
                done->waited = true;
                TraceOut(L"OnClickedCommWlanbtModuleSwitch: waiting %d ms for the WLAN card", delay);
                // One call serves as both delay and stop test: it times out after the delay and
                // the work goes on, or returns early with WAIT_OBJECT_0 when the end is signalled.
                if (::WaitForSingleObject(stop, static_cast<DWORD>(delay)) == WAIT_OBJECT_0) {
                    done->stopped = true;
                    readPowerAfter();
                    return;
                }
            }
        }
        done->wlan = MakeWlanModuleSwitch(wendrak, on);
        // Tried even if the WLAN switch failed, so that the message can say which of the two
        // failed, or both.
        done->bt = wendrak.vCM_BluetoothModuleSwitch(on);
        int wlan = done->wlan.Holds();
        int before = on ? 0 : 1;
        // The modules share one switch and must end in the same state. When switching on, if WLAN
        // fails and Bluetooth takes, Bluetooth goes back to 0. If both failed, nothing has changed
        // and nothing is rolled back.
        if (!wlan && done->bt) done->back = wendrak.vCM_BluetoothModuleSwitch(before);
        else if (wlan && !done->bt) done->back = wendrak.vCM_WLANModuleSwitch(before);
        readPowerAfter();
    };
    job.record = [on, done] {
        // The power records are touched only when this job tried to power the radio on; otherwise
        // it did not change the power.
        if (done->waited) {
            int power = done->RecordedPower();
            if (power >= 0) {
                WriteFlag(L"WLAN_POWER", power);
                WriteFlag(L"BT_POWER", power);
            } else {
                TraceOut(L"OnClickedCommWlanbtModuleSwitch: the radio's power could not be read: its records stay as they were");
            }
        }
        if (done->stopped) {
            // The program or the session ends during the power-up wait: the modules were not
            // switched.
            TraceOut(L"OnClickedCommWlanbtModuleSwitch: stopped during the wait: the modules stay as they were");
            // The flag was flipped when the click came and is set back here. The module records
            // are not written, as the modules were not switched.
            g_commRadios.m_bWLANBT_MODULE = on ? 0 : 1;
            return;
        }
        int wlan = TakeWlanModuleSwitch(done->wlan, nullptr);
        TraceOut(L"OnClickedCommWlanbtModuleSwitch: vCM_BluetoothModuleSwitch(%d): bRet = %d", on, done->bt);
        int state = on;
        // One failure is enough to record the old state for both, in line with the rollback.
        // Switching off with only Bluetooth failing puts WLAN back to 1 and records 1 for both.
        if (!wlan || !done->bt) {
            state = on ? 0 : 1;
            if (!wlan && done->bt)
                TraceOut(L"OnClickedCommWlanbtModuleSwitch: Bluetooth rolled back to %d: bRet = %d", state, done->back);
            else if (wlan && !done->bt)
                TraceOut(L"OnClickedCommWlanbtModuleSwitch: WLAN rolled back to %d: bRet = %d", state, done->back);
        }
        g_commRadios.m_bWLANBT_MODULE = state;
        WriteFlag(L"WLAN_MODULE", state);
        WriteFlag(L"BT_MODULE", state);
    };
    job.apply = [this, done] {
        SetSwitch(m_wlanBtModule, g_commRadios.m_bWLANBT_MODULE);
        ApplySwitchEnables();
        // A stopped wait is not a failure of the hardware, and a message box would hold up the end
        // of the program or session.
        if (done->stopped) return;
        int wlan = done->wlan.Holds();
        if (!wlan && !done->bt) ShowPageFailure(this, L"Set wlan/bt module all fail!");
        else if (!wlan) ShowPageFailure(this, L"Set wlan/bt module (WLAN) fail!");
        else if (!done->bt) ShowPageFailure(this, L"Set wlan/bt module (BT) fail!");
    };
    StartSwitch(std::move(job));
}

void HU_CommDlg::OnClicked_WwanSetting() {
    if (Busy()) return;
    TraceOut(L"HU_CommDlg::OnClicked_WwanSetting");
    // The child page gets the window handle and not a pointer to this page, so it keeps no pointer
    // to an object that may be freed before it.
    HWND self = m_hWnd;
    OpenPage(p_CommWwanDlg, &m_wwanSetting, [self](HU_CommWwanDlg* page) { page->m_hOpener = self; });
}

// ---------------------------------------------------------------------------

void HU_CommDlg::DestroyChildPages() {
    // The window goes now; the object once its modal loop has ended.
    AfxDestroyAndDelete(p_CommWwanDlg);
}


