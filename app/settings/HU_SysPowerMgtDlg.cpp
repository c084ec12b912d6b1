/*
 * Shows and changes the ignition (ACC), power button, supply voltage, start and shutdown threshold
 * and delay settings held by the EC, all through CQuorlan. ReadParts collects values on a worker
 * into an OpeningValues; while m_opening holds them the read methods take them from there, and
 * once it is reset they ask the library again. Most changes run as a SwitchJob: StartSwitch
 * disables the controls, the job's work writes and reads back, record traces, and apply shows the
 * result and enables the controls again. The model in m_hard_type picks lists, rows and reads, so
 * OnInitDialog sets it before it shows any value.
 */
#include "HU_SysPowerMgtDlg.h"

#include "MyMessageboxDlg.h"
#include "SettingsCommon.h"
#include "settings_resource.h"

#include <shellcore/mainini.h>
#include <shellcore/trace.h>

#include <memory>

// These are static, so they outlive a page object: a flag keeps what an earlier page left until
// this page reads or sets it.
int HU_SysPowerMgtDlg::m_hard_type = 0;
int HU_SysPowerMgtDlg::m_bAcc_Detect = 0;
int HU_SysPowerMgtDlg::m_bAccStatus = 0;
int HU_SysPowerMgtDlg::m_bAcc_Sensor_mode = 0;
int HU_SysPowerMgtDlg::m_bPowerBtn = 0;
int HU_SysPowerMgtDlg::m_bPowerOnDelay = 0;
int HU_SysPowerMgtDlg::m_bPowerOffDelay = 0;
// One picker for each voltage, indexed by PickerSlot: 12 V is 0, 24 V is 1, 36 V is 2 and 48 V is
// 3.
HU_SysPowerMgtVSetDlg* HU_SysPowerMgtDlg::p_VSetDlg[4] = {nullptr, nullptr, nullptr, nullptr};

namespace {
const wchar_t* const kHxEntries[3] = {L"12V", L"24V", L"9-36V"};
const wchar_t* const kLp3800Entries[3] = {L"12V", L"24V", L"9-32V"};
const wchar_t* const kLpEntries[5] = {L"12V", L"24V", L"36V", L"48V", L"9-60V"};
// What inputVoltage becomes once an entry has been set. The wide range is kept as its upper end,
// 36 or 60, which is no picker voltage on the models that use that table, so no threshold pair is
// shown for it.
const int kHxEntryVolts[3] = {12, 24, 36};
const int kLpEntryVolts[5] = {12, 24, 36, 48, 60};
// What is sent to the library for the same list position. The wide range goes out as its lower
// end: the last entry sends 9 on both families, while 36 or 60 is kept in inputVoltage.
const int kHxSetVolts[3] = {12, 24, 9};
const int kLpSetVolts[5] = {12, 24, 36, 48, 9};
const wchar_t* const kOnDelays[8] = {L"10 sec", L"30 sec", L"1 min", L"5 min", L"10 min", L"30 min", L"60 min", L"6 hr"};
// Not the same steps as the power-on list: the sixth entry is 15 min here and 30 min there, so the
// two tables cannot be exchanged.
const wchar_t* const kOffDelays[8] = {L"10 sec", L"30 sec", L"1 min",  L"5 min",
                                      L"10 min", L"15 min", L"30 min", L"60 min"};

// Knows nothing of the model: 36 gives slot 2 even where the model has no 36 V entry. Callers
// therefore also ask IsPickerVoltage or IsPickerVoltageFor.
int PickerSlot(int volts) {
    switch (volts) {
        case 12: return 0;
        case 24: return 1;
        case 36: return 2;
        case 48: return 3;
        default: return -1;
    }
}

// Bounds the index into the voltage tables above, so it must agree with their lengths.
int EntryCount(int hardType) { return (hardType == 3 || hardType == 4) ? 5 : 3; }

// The list position that a library value selects.
int PositionForVolts(int hardType, int volts) {
    // A value without an entry of its own selects the last one, the wide range. On models 3 and 4,
    // 48 gives position 3 and 60 gives 4; on the others 36 gives 2.
    if (volts == 12) return 0;
    if (volts == 24) return 1;
    if (hardType == 3 || hardType == 4) {
        if (volts == 36) return 2;
        if (volts == 48) return 3;
        return 4;
    }
    return 2;
}
}  // namespace

// A position outside the model's list gives an empty text, never null, so the result can go
// straight into a control.
const wchar_t* HU_SysPowerMgtDlg::InputEntryText(int hardType, int pos) {
    if (hardType == 3 || hardType == 4) return (pos >= 0 && pos < 5) ? kLpEntries[pos] : L"";
    if (pos < 0 || pos >= 3) return L"";
    return hardType == 1 ? kLp3800Entries[pos] : kHxEntries[pos];
}

// The index is the library's delay number and starts at 1: 1 is "10 sec", 8 is "6 hr", and 0 or 9
// gives an empty text.
const wchar_t* HU_SysPowerMgtDlg::PowerOnDelayText(int index) {
    return (index >= 1 && index <= 8) ? kOnDelays[index - 1] : L"";
}

const wchar_t* HU_SysPowerMgtDlg::PowerOffDelayText(int index) {
    return (index >= 1 && index <= 8) ? kOffDelays[index - 1] : L"";
}

HU_SysPowerMgtDlg::HU_SysPowerMgtDlg()
    : CPageFrame(IDD_SYSPOWERMGT, L"HU_SysPowerMgtDlg", TITLE_SYS_POWERMGT, L"IDB_SYSPOWER_BASE_L", 30, 12) {
    for (int id : {IDC_SYSPOWER_INPUTVOLTAGE_TEXT, IDC_SYSPOWER_SSVOLTAGE_TEXT, IDC_SYSPOWER_ONDELAY_TEXT,
                   IDC_SYSPOWER_OFFDELAY_TEXT})
        SetLabelColour(id);
    m_childTitles = {TITLE_SYS_POWERMGT_12V, TITLE_SYS_POWERMGT_24V, TITLE_SYS_POWERMGT_36V, TITLE_SYS_POWERMGT_48V};
}

HU_SysPowerMgtDlg::~HU_SysPowerMgtDlg() = default;

void HU_SysPowerMgtDlg::DoDataExchange(CDataExchange* dx) {
    CPageFrame::DoDataExchange(dx);
    DDX_Control(dx, IDC_SYSPOWER_HOME, m_home);
    DDX_Control(dx, IDC_SYSPOWER_ACC_DETECT, m_accDetect);
    DDX_Control(dx, IDC_SYSPOWER_ACC_STATUS, m_accStatus);
    DDX_Control(dx, IDC_SYSPOWER_ACC_STATUS_DISABLE, m_accStatusDisable);
    DDX_Control(dx, IDC_SYSPOWER_ACC_SENSOR_MODE, m_accSensorMode);
    DDX_Control(dx, IDC_SYSPOWER_POWERBTN, m_powerBtn);
    DDX_Control(dx, IDC_SYSPOWER_INPUTVOLTAGE_T, m_inputLabel);
    DDX_Control(dx, IDC_SYSPOWER_SSVOLTAGE_T, m_ssLabel);
    DDX_Control(dx, IDC_SYSPOWER_SSVOLTAGE_SET, m_ssSet);
    DDX_Control(dx, IDC_SYSPOWER_POWERON_DELAY, m_powerOn);
    DDX_Control(dx, IDC_SYSPOWER_POWERON_DELAY_DISABLE, m_powerOnDisable);
    DDX_Control(dx, IDC_SYSPOWER_POWEROFF_DELAY, m_powerOff);
    DDX_Control(dx, IDC_SYSPOWER_POWEROFF_DELAY_DISABLE, m_powerOffDisable);
    DDX_Control(dx, IDC_SYSPOWER_INPUTVOLTAGE_COMBO, m_inputCombo);
    DDX_Control(dx, IDC_SYSPOWER_ONDELAY_COMBO, m_onDelayCombo);
    DDX_Control(dx, IDC_SYSPOWER_OFFDELAY_COMBO, m_offDelayCombo);
    DDX_Control(dx, IDC_SYSPOWER_INPUTVOLTAGE_TEXT, m_inputText);
    DDX_Control(dx, IDC_SYSPOWER_SSVOLTAGE_TEXT, m_ssText);
    DDX_Control(dx, IDC_SYSPOWER_ONDELAY_TEXT, m_onDelayText);
    DDX_Control(dx, IDC_SYSPOWER_OFFDELAY_TEXT, m_offDelayText);
}

// Takes the model as an argument so that ReadParts can ask it on a worker without the page. 36 V
// has a threshold pair on models 3 and 4 but not on 0 and 1.
bool HU_SysPowerMgtDlg::IsPickerVoltageFor(int hardType, int volts) {
    if (volts == 12 || volts == 24) return true;
    return (hardType == 3 || hardType == 4) && (volts == 36 || volts == 48);
}

bool HU_SysPowerMgtDlg::IsPickerVoltage(int volts) const { return IsPickerVoltageFor(m_hard_type, volts); }

// Chooses the reads by model. The model is stored with the values because OnInitDialog drops them
// when it finds a different one; a model outside 0, 1, 3 and 4 causes no library call.
HU_SysPowerMgtDlg::OpeningValues HU_SysPowerMgtDlg::ReadOpeningValues(CQuorlan& q, int hardType) {
    OpeningValues v;
    v.hardType = hardType;
    // Model 0 skips the ACC detection read, since getAccDetect counts it as on there without
    // asking the library.
    if (hardType == 0 || hardType == 1)
        ReadParts(q, (hardType == 1 ? kReadAccDetect : 0) | kReadAccStatus | kReadDelaySwitches | kReadSupply | kReadDelays,
                  v);
    else if (hardType == 3 || hardType == 4)
        ReadParts(q, kReadLpSwitches | kReadDelaySwitches | kReadSupply | kReadDelays, v);
    return v;
}

// Fills just the parts named in the bit mask and leaves the rest of v as it was. v.hardType must
// be set before the call, because the supply part uses it to decide whether thresholds exist.
void HU_SysPowerMgtDlg::ReadParts(CQuorlan& q, unsigned parts, OpeningValues& v) {
    if (parts & kReadAccDetect) MakeRead(v.accDetect, [&](int* p) { return q.WU_WakeOnACCStatus(p); });
    if (parts & kReadAccStatus) MakeRead(v.accStatus, [&](int* p) { return q.vPM_ACCStatus(p); });
    if (parts & kReadLpSwitches) {
        MakeRead(v.accSensorMode, [&](int* p) { return q.vPM_ACCSenseModeGetting(p); });
        MakeRead(v.powerButton, [&](int* p) { return q.vPM_PowerButtonGetting(p); });
    }
    if (parts & kReadDelaySwitches) {
        // The 1 is the same start value that SetDelaySwitchRow uses, so both ways of reading treat
        // a timer alike.
        MakeRead(v.onTimer, [&](int* p) { return q.vPM_PowerOnTimerEnableStatus(p); }, 1);
        MakeRead(v.offTimer, [&](int* p) { return q.vPM_PowerOffTimerEnableStatus(p); }, 1);
    }
    if (parts & kReadSupply) {
        MakeRead(v.inputVolts, [&](int* p) { return q.vPM_InputVoltageGet(p); });
        // Which thresholds to read depends on the supply read just before, so this order must
        // stay. A supply of 24 reads the 24 V pair; a failed read counts as 0 and reads none.
        int volts = v.inputVolts.ok ? v.inputVolts.value : 0;
        if (PickerSlot(volts) >= 0 && IsPickerVoltageFor(v.hardType, volts)) {
            // The entry holds pointers to CQuorlan member functions, so one piece of code serves
            // all picker voltages.
            const VSetMember& m = VSetMemberFor(volts);
            MakeRead(v.start, [&](float* p) { return (q.*m.startGet)(p); });
            MakeRead(v.shut, [&](float* p) { return (q.*m.shutGet)(p); });
        }
    }
    if (parts & kReadDelays) {
        MakeRead(v.onDelay, [&](unsigned* p) { return q.vPM_PowerOnDelayGet(p); });
        MakeRead(v.offDelay, [&](unsigned* p) { return q.vPM_PowerOffDelayGet(p); });
    }
}

// Takes every control that can start a write out of use until the job has been applied. The home
// button is left alone, so the page can be closed while a job runs.
void HU_SysPowerMgtDlg::StartSwitch(SwitchJob job) {
    for (CWnd* w : std::initializer_list<CWnd*>{&m_accDetect, &m_accSensorMode, &m_powerBtn, &m_powerOn, &m_powerOff,
                                                &m_ssSet, &m_inputCombo, &m_onDelayCombo, &m_offDelayCombo})
        w->EnableWindow(FALSE);
    // When the job is not started its apply step cannot bring the controls back, so that is done
    // here.
    if (!m_switchWork.Start(std::move(job))) ApplySwitchEnables();  // the program is ending
}

// Makes all four writes even when an earlier one fails, and keeps each result for the trace. The
// sensor mode goes to two settings, sense mode and wake on ACC. External power is switched on only
// when both switches are off: 0 and 0 send 1, while 1 and 0 send 0.
HU_SysPowerMgtDlg::LpCombination HU_SysPowerMgtDlg::WriteLpCombination(CQuorlan& q, int sense, int button) {
    LpCombination r;
    r.sense = q.vPM_ACCSenseModeSetting(sense);
    r.wake = q.WU_WakeOnACCSwitch(sense);
    r.button = q.vPM_PowerButtonSetting(button);
    r.external = q.vPM_ExtennalPowerSetting(!sense && !button ? 1 : 0);
    return r;
}

void HU_SysPowerMgtDlg::TraceLpCombination(int sense, int button, const LpCombination& r) {
    TraceOut(L"m_bAcc_Sensor_mode=%d m_bPowerBtn=%d (bAccSenseRet=%d bIgnitstionRet=%d bPowerBtnRet=%d bPowerBtnRet=%d)",
             sense, button, r.sense, r.wake, r.button, r.button);
}

// Brings the controls back after StartSwitch. What is enabled is worked out from the model, Gate()
// and the current flags and not from a remembered state, so flags changed by the job are followed.
// No library call is made here.
void HU_SysPowerMgtDlg::ApplySwitchEnables() {
    m_accDetect.EnableWindow(m_hard_type == 1 ? TRUE : FALSE);
    m_accSensorMode.EnableWindow(IsLpFamily() ? TRUE : FALSE);
    m_powerBtn.EnableWindow(IsLpFamily() ? TRUE : FALSE);
    SetInputRow();
    SetSSRow();
    ShowDelaySwitch(true);
    ShowDelaySwitch(false);
}

void HU_SysPowerMgtDlg::StartOpeningReads() {
    // Captures nothing, so the worker is independent of the page. It works out the model itself,
    // because OnInitDialog sets m_hard_type later.
    m_openingReads.Start([] {
        CQuorlan quorlan;
        return ReadOpeningValues(quorlan, mainini::HardTypeFromText(mainini::HardTypeText()));
    });
}

// Showing and enabling are separate because indicators are shown but must not take a press: they
// pass true and false.
void HU_SysPowerMgtDlg::ShowEnable(CWnd& wnd, bool show, bool enable) {
    wnd.ShowWindow(show ? SW_SHOW : SW_HIDE);
    wnd.EnableWindow(enable ? TRUE : FALSE);
}

void HU_SysPowerMgtDlg::SetState(CMyBitmapButton& b, int state) {
    b.m_state = state;
    b.Redraw();
}

// Invalidates the page's own area beneath the control, with erase, so that the background is
// painted again behind a text that has changed. The window rectangle comes in screen coordinates
// and must be converted first.
void HU_SysPowerMgtDlg::InvalidateControl(CWnd& wnd) {
    RECT r;
    wnd.GetWindowRect(&r);
    ScreenToClient(&r);
    InvalidateRect(&r, TRUE);
}

BOOL HU_SysPowerMgtDlg::OnInitDialog() {
    CPageFrame::OnInitDialog();
    m_home.Place(40, 445, 0, 0, L"IDB_SYSPOWER_HOME_L", L"IDB_SYSPOWER_HOME_L");
    m_accDetect.Place(322, 90, 0, 0, L"IDB_SYSPOWER_ACC_DETECT_DISABLE_L", L"IDB_SYSPOWER_ACC_DETECT_ENABLE_L");
    m_accStatus.Place(685, 90, 0, 0, L"IDB_SYSPOWER_ACC_STATUS_OFF_L", L"IDB_SYSPOWER_ACC_STATUS_ON_L");
    m_accStatusDisable.Place(685, 90, 0, 0, L"IDB_SYSPOWER_ACC_STATUS_OFF_DISABLE_L",
                             L"IDB_SYSPOWER_ACC_STATUS_ON_DISABLE_L");
    m_accSensorMode.Place(322, 90, 0, 0, L"IDB_SYSPOWER_ACC_SENSOR_MODE_DISABLE_L",
                          L"IDB_SYSPOWER_ACC_SENSOR_MODE_ENABLE_L");
    m_powerBtn.Place(670, 90, 0, 0, L"IDB_SYSPOWER_POWERBTN_DISABLE_L", L"IDB_SYSPOWER_POWERBTN_ENABLE_L");
    m_inputLabel.Place(322, 175, 0, 0, L"IDB_SYSPOWER_INPUTVOLTAGE_DISABLE_T_L", L"IDB_SYSPOWER_INPUTVOLTAGE_ENABLE_T_L");
    m_ssLabel.Place(322, 260, 0, 0, L"IDB_SYSPOWER_STARTANDSHUT_VOLTAGE_DISABLE_T_L",
                    L"IDB_SYSPOWER_STARTANDSHUT_VOLTAGE_ENABLE_T_L");
    m_ssSet.Place(715, 265, 0, 0, L"IDB_SYSPOWER_STARTANDSHUT_VOLTAGE_SET_DISABLE_L",
                  L"IDB_SYSPOWER_STARTANDSHUT_VOLTAGE_SET_ENABLE_L");
    m_powerOn.Place(322, 350, 0, 0, L"IDB_SYSPOWER_POWERON_DELAY_OFF_ENABLE_L", L"IDB_SYSPOWER_POWERON_DELAY_ON_ENABLE_L");
    m_powerOnDisable.Place(322, 350, 0, 0, L"IDB_SYSPOWER_POWERON_DELAY_OFF_DISABLE_L",
                           L"IDB_SYSPOWER_POWERON_DELAY_ON_DISABLE_L");
    m_powerOff.Place(322, 435, 0, 0, L"IDB_SYSPOWER_POWEROFF_DELAY_OFF_ENABLE_L",
                     L"IDB_SYSPOWER_POWEROFF_DELAY_ON_ENABLE_L");
    m_powerOffDisable.Place(322, 435, 0, 0, L"IDB_SYSPOWER_POWEROFF_DELAY_OFF_DISABLE_L",
                            L"IDB_SYSPOWER_POWEROFF_DELAY_ON_DISABLE_L");
    // Always-disabled indicators and row labels.
    for (CMyBitmapButton* b : {&m_accStatus, &m_accStatusDisable, &m_inputLabel, &m_ssLabel, &m_powerOnDisable,
                               &m_powerOffDisable})
        b->EnableWindow(FALSE);

    if (!m_bPortrait) {
        struct {
            CBitComboBox* combo;
            int y;
        } combos[3] = {{&m_inputCombo, 172}, {&m_onDelayCombo, 345}, {&m_offDelayCombo, 430}};
        for (auto& c : combos) {
            RECT r;
            c.combo->GetWindowRect(&r);
            // The height given to a combo box includes its dropped list, hence the extra 350: a
            // box 40 high is given 390.
            c.combo->MoveWindow(710, c.y, 89, (r.bottom - r.top) + 350);
        }
    }
    m_inputText.MoveWindow(810, 200, 170, 40);
    // The pair reads "23.5V - 21.0V": it runs to the page's right edge on one line (wider
    // than the other texts, for fonts wider than Arial).
    m_ssText.MoveWindow(810, 285, 1024 - 810, 40);
    m_onDelayText.MoveWindow(810, 365, 170, 40);
    m_offDelayText.MoveWindow(810, 450, 170, 40);
    for (CStatic* s : {&m_inputText, &m_ssText, &m_onDelayText, &m_offDelayText}) s->SetFont(m_pFontNormal);

    std::wstring hardType = mainini::HardTypeText();
    TraceOutLong(L"PROJECT HARD_TYPE = <%ls>", hardType.c_str());
    // From here on the model decides which switches show, which entries the lists get and which
    // voltages have a threshold pair.
    m_hard_type = mainini::HardTypeFromText(hardType);
    // ACC detection cannot be chosen on this model, so its switch is hidden along with the two
    // switches of the LP family.
    if (m_hard_type == 0) {
        ShowEnable(m_accDetect, false, false);
        ShowEnable(m_accSensorMode, false, false);
        ShowEnable(m_powerBtn, false, false);
    } else if (m_hard_type == 1) {
        ShowEnable(m_accDetect, true, true);
        ShowEnable(m_accSensorMode, false, false);
        ShowEnable(m_powerBtn, false, false);
    } else if (IsLpFamily()) {
        ShowEnable(m_accDetect, false, false);
        ShowEnable(m_accStatus, false, false);
        ShowEnable(m_accStatusDisable, false, false);
        ShowEnable(m_accSensorMode, true, true);
        ShowEnable(m_powerBtn, true, true);
    } else {
        // A model this page does not know (LP3800_H or any other text): no library call.
        return FinishInitDialog();
    }

    // The values read while the window was made, when they were read for this model.
    m_opening = TakeOpeningReads(m_openingReads);
    if (ClosedWhileOpening()) return FALSE;
    // Values read for another model may lack parts that this one shows. Without them the read
    // methods below get their values by calling the library themselves.
    if (m_opening && m_opening->hardType != m_hard_type) m_opening.reset();

    if (IsHxFamily()) {
        // The ACC flag is settled before the rows, whose look depends on Gate().
        getAccDetect();
        SetState(m_accDetect, m_bAcc_Detect);
        getAccStatus();
        SetInputRow();
        SetSSRow();
        SetDelaySwitchRow(true);
        SetDelaySwitchRow(false);
        // The entries must be in the list before getInputVoltage, which selects one of them.
        for (int i = 0; i < 3; ++i) m_inputCombo.AddString(InputEntryText(m_hard_type, i));
        getInputVoltage();
        getSSVoltage();
        // SetSSRow ran before the supply was read, so the set button and the threshold text are
        // worked out again from the voltage now known.
        bool picker = IsPickerVoltage(inputVoltage);
        m_ssSet.EnableWindow(picker ? TRUE : FALSE);
        m_ssSet.m_state = picker ? 1 : 0;
        ShowEnable(m_ssText, picker, picker);
        if (!Gate()) m_ssSet.ShowWindow(SW_HIDE);
        m_ssSet.Redraw();
    } else {
        ReadLpSwitches();
        SetInputRow();
        SetSSRow();
        SetDelaySwitchRow(true);
        SetDelaySwitchRow(false);
        for (int i = 0; i < 5; ++i) m_inputCombo.AddString(InputEntryText(m_hard_type, i));
        getInputVoltage();
        getSSVoltage();
        // Repeated because the first call came before the supply was read, and the row depends on
        // whether that voltage has a picker.
        SetSSRow();
        SetInputRow();
    }
    // Both lists are filled before ReadDelayLists, which selects a position in each. Entry i lands
    // at position i - 1.
    for (int i = 1; i <= 8; ++i) m_onDelayCombo.AddString(PowerOnDelayText(i));
    for (int i = 1; i <= 8; ++i) m_offDelayCombo.AddString(PowerOffDelayText(i));
    ReadDelayLists();
    // The values serve the opening only. Left in place, they could be shown after a later write
    // instead of what the EC holds.
    m_opening.reset();
    return FinishInitDialog();
}

void HU_SysPowerMgtDlg::OnPaint() { CPageFrame::OnPaint(); }

// ---------------------------------------------------------------------------
// Reads

void HU_SysPowerMgtDlg::getAccDetect() {
    if (m_hard_type == 0) {
        m_bAcc_Detect = 1;  // HX4400: ACC detection always counts as on
        return;
    }
    int v = 0;
    int ok = TakeRead(Opening(&OpeningValues::accDetect), &v, [&](int* p) { return m_quorlan.WU_WakeOnACCStatus(p); });
    TraceOut(L"getAccDetect: WU_WakeOnACCStatus: bRet = %d, status = %d", ok, v);
    // A failed read counts as off, whatever value came with it.
    m_bAcc_Detect = (ok && v) ? 1 : 0;
}

void HU_SysPowerMgtDlg::getAccStatus() {
    int v = 0;
    int ok = TakeRead(Opening(&OpeningValues::accStatus), &v, [&](int* p) { return m_quorlan.vPM_ACCStatus(p); });
    TraceOut(ok ? L"getAccStatus success :vPM_ACCStatus: %d" : L"getAccStatus failed :vPM_ACCStatus: %d", v);
    m_bAccStatus = v != 0 ? 1 : 0;
    // Two indicators share the same place, one drawn for an open gate and one for a closed one.
    // Exactly one is shown and neither is enabled, as the ACC status can only be looked at.
    if (Gate()) {
        ShowEnable(m_accStatusDisable, false, false);
        ShowEnable(m_accStatus, true, false);
        SetState(m_accStatus, m_bAccStatus);
    } else {
        ShowEnable(m_accStatus, false, false);
        ShowEnable(m_accStatusDisable, true, false);
        SetState(m_accStatusDisable, m_bAccStatus);
    }
}

// Sets both LP flags from the EC and redraws their switches. A read that fails shows its switch as
// off. Called at opening and after a refused combination, to replace the flags the press had
// changed.
void HU_SysPowerMgtDlg::ReadLpSwitches() {
    int v = 0;
    int ok = TakeRead(Opening(&OpeningValues::accSensorMode), &v,
                      [&](int* p) { return m_quorlan.vPM_ACCSenseModeGetting(p); });
    TraceOut(L"vPM_ACCSenseModeGetting :vPM_ACCSenseModeGetting: bRet = %d, acc sensor mode = %d", ok, v);
    m_bAcc_Sensor_mode = (ok && v) ? 1 : 0;
    SetState(m_accSensorMode, m_bAcc_Sensor_mode);

    // Cleared so that the sensor mode's value cannot pass for the power button's.
    v = 0;
    ok = TakeRead(Opening(&OpeningValues::powerButton), &v, [&](int* p) { return m_quorlan.vPM_PowerButtonGetting(p); });
    if (ok) {
        m_bPowerBtn = v != 0 ? 1 : 0;
        TraceOut(L"getPowerButtonStatus success :vPM_PowerButtonGetting:bRet = %d status = %d", ok, v);
    } else {
        m_bPowerBtn = 0;
        TraceOut(L"getPowerButtonStatus failed :vPM_PowerButtonGetting:bRet = %d status = %d", 0, v);
    }
    SetState(m_powerBtn, m_bPowerBtn);
}

void HU_SysPowerMgtDlg::getInputVoltage() {
    int v = 0;
    int ok = TakeRead(Opening(&OpeningValues::inputVolts), &v, [&](int* p) { return m_quorlan.vPM_InputVoltageGet(p); });
    if (IsLpFamily())
        TraceOut(ok ? L"getInputVoltage_LP5120 success :vPM_InputVoltageGet: %d"
                    : L"getInputVoltage_LP5120 failed :vPM_InputVoltageGet: %d",
                 v);
    else
        TraceOut(ok ? L"getInputVoltage success :vPM_InputVoltageGet: %d" : L"getInputVoltage failed :vPM_InputVoltageGet: %d",
                 v);
    // A failed read becomes 0, which is no picker voltage, so getSSVoltage then asks for no
    // thresholds and the summary stays empty.
    inputVoltage = ok ? v : 0;
    inputVoltageCur = PositionForVolts(m_hard_type, inputVoltage);
    ShowInputVoltage();
}

// Text and list are set from the same position, inputVoltageCur, so they cannot disagree.
void HU_SysPowerMgtDlg::ShowInputVoltage() {
    m_inputText.SetWindowText(InputEntryText(m_hard_type, inputVoltageCur));
    InvalidateControl(m_inputText);
    m_inputCombo.SetCurSel(inputVoltageCur);
}

void HU_SysPowerMgtDlg::getSSVoltage() {
    // Works on inputVoltage, so the supply must be read or set first. The pair counts as unknown
    // until both thresholds have been read, which also covers a supply without a pair.
    m_ssKnown = false;
    int slot = PickerSlot(inputVoltage);
    if (slot >= 0 && IsPickerVoltage(inputVoltage)) {
        const VSetMember& m = VSetMemberFor(inputVoltage);
        float start = 0.0f, shut = 0.0f;
        int okStart = TakeRead(Opening(&OpeningValues::start), &start, [&](float* p) { return (m_quorlan.*m.startGet)(p); });
        TraceOut(L"getSSVoltage: vPM_%dVStartupGet: bRet = %d, voltage = %.1f", inputVoltage, okStart,
                 static_cast<double>(start));
        int okShut = TakeRead(Opening(&OpeningValues::shut), &shut, [&](float* p) { return (m_quorlan.*m.shutGet)(p); });
        TraceOut(L"getSSVoltage: vPM_%dVShutdownGet: bRet = %d, voltage = %.1f", inputVoltage, okShut,
                 static_cast<double>(shut));
        // Kept as whole tenths of a volt, which SummaryText divides by ten again; the limits of
        // this voltage's range go along.
        m_startV = VSetTenths(start, m.startLo, m.startHi);
        m_shutdownV = VSetTenths(shut, m.shutLo, m.shutHi);
        // One failed read is enough to make the pair unknown: SummaryText then shows a dash and
        // not one good number beside a bad one.
        m_ssKnown = okStart && okShut;
    }
    m_ssText.SetWindowText(SummaryText().c_str());
    InvalidateControl(m_ssText);
}

// Gives an empty text for a supply without thresholds, a dash for a pair that could not be read,
// and otherwise both values: 235 and 210 become "23.5V - 21.0V".
std::wstring HU_SysPowerMgtDlg::SummaryText() const {
    if (!IsPickerVoltage(inputVoltage)) return L"";
    if (!m_ssKnown) return L"-";  // a threshold could not be read: nothing made up is shown
    wchar_t text[64];
    _snwprintf(text, 63, L"%.1fV - %.1fV", m_startV / 10.0, m_shutdownV / 10.0);
    // _snwprintf writes no terminator when the text fills the space it was given, so the last
    // place is set by hand.
    text[63] = L'\0';
    return text;
}

void HU_SysPowerMgtDlg::ReadDelayLists() {
    unsigned n = 0;
    int ok = TakeRead(Opening(&OpeningValues::onDelay), &n, [&](unsigned* p) { return m_quorlan.vPM_PowerOnDelayGet(p); });
    TraceOut(IsLpFamily() ? L"getPowerOnDelaySetting_LP5120: vPM_PowerOnDelayGet: bRet = %d, uSeconds = %d"
                          : L"getPowerOnDelaySetting: vPM_PowerOnDelayGet: bRet = %d, uSeconds = %d",
             ok, static_cast<int>(n));
    // The library counts delays from 1 and the list from 0: 6 gives Cur 6 and position 5. A failed
    // read, 0 or a number above 8 is taken as 1, so text and list position are in range.
    powerOnDelayCur = (!ok || n == 0 || n > 8) ? 1 : static_cast<int>(n);
    powerOnDelayPos = powerOnDelayCur - 1;
    m_onDelayText.SetWindowText(PowerOnDelayText(powerOnDelayCur));
    InvalidateControl(m_onDelayText);
    m_onDelayCombo.SetCurSel(powerOnDelayPos);

    // Cleared so that the power-on delay is not carried into the power-off read.
    n = 0;
    ok = TakeRead(Opening(&OpeningValues::offDelay), &n, [&](unsigned* p) { return m_quorlan.vPM_PowerOffDelayGet(p); });
    TraceOut(IsLpFamily() ? L"getPowerOffDelaySetting_LP5120: vPM_PowerOffDelayGet: bRet = %d, uSeconds = %d"
                          : L"getPowerOffDelaySetting: vPM_PowerOffDelayGet: bRet = %d, uSeconds = %d",
             ok, static_cast<int>(n));
    powerOffDelayCur = (!ok || n == 0 || n > 8) ? 1 : static_cast<int>(n);
    powerOffDelayPos = powerOffDelayCur - 1;
    m_offDelayText.SetWindowText(PowerOffDelayText(powerOffDelayCur));
    InvalidateControl(m_offDelayText);
    m_offDelayCombo.SetCurSel(powerOffDelayPos);
}

// ---------------------------------------------------------------------------
// Rows

void HU_SysPowerMgtDlg::SetInputRow() {
    // The row follows the gate alone: label picture, list and text change together. Nothing is
    // read, so it can be called as often as needed.
    bool gate = Gate();
    m_inputLabel.EnableWindow(FALSE);
    SetState(m_inputLabel, gate ? 1 : 0);
    ShowEnable(m_inputCombo, gate, gate);
    ShowEnable(m_inputText, gate, gate);
}

void HU_SysPowerMgtDlg::SetSSRow() {
    bool gate = Gate();
    bool picker = IsPickerVoltage(inputVoltage);
    m_ssLabel.EnableWindow(FALSE);
    SetState(m_ssLabel, gate ? 1 : 0);
    if (gate) {
        // With the gate open the set button is visible even for the wide range, but it can be
        // pressed only for a voltage that has a picker.
        ShowEnable(m_ssSet, true, picker);
        m_ssSet.m_state = picker ? 1 : 0;
        if (IsLpFamily()) ShowEnable(m_ssText, picker, picker);
    } else {
        ShowEnable(m_ssSet, false, false);
        if (IsLpFamily()) ShowEnable(m_ssText, false, false);
    }
    // On the HX family the threshold text follows the voltage alone and stays visible with the
    // gate closed. On the LP family, above, it needs both.
    if (IsHxFamily()) ShowEnable(m_ssText, picker, picker);
    m_ssSet.Redraw();
}

// Reads one timer's state and then shows it. ShowDelaySwitch does the showing alone and is used
// where the flag is already right, so that no further read is made.
void HU_SysPowerMgtDlg::SetDelaySwitchRow(bool powerOn) {
    // A failed status read shows the switch on (the value starts at 1).
    int v = 1;
    int ok = powerOn ? TakeRead(Opening(&OpeningValues::onTimer), &v,
                                [&](int* p) { return m_quorlan.vPM_PowerOnTimerEnableStatus(p); })
                     : TakeRead(Opening(&OpeningValues::offTimer), &v,
                                [&](int* p) { return m_quorlan.vPM_PowerOffTimerEnableStatus(p); });
    if (IsLpFamily()) {
        if (powerOn)
            TraceOut(ok ? L"getPowerOnDelayStatus_LP5120 success :vPM_PowerOnTimerEnableStatus: %d"
                        : L"getPowerOnDelayStatus_LP5120 failed :vPM_PowerOnTimerEnableStatus: %d",
                     v);
        else
            TraceOut(ok ? L"getPowerOffDelayStatus_LP5120 success :vPM_PowerOffTimerEnableStatus: %d"
                        : L"getPowerOffDelayStatus_LP5120 failed :vPM_PowerOffTimerEnableStatus: %d",
                     v);
    } else {
        if (powerOn)
            TraceOut(ok ? L"getPowerOnDelaySetting success :vPM_PowerOnTimerEnableStatus: %d"
                        : L"getPowerOnDelaySetting failed :vPM_PowerOnTimerEnableStatus: %d",
                     v);
        else
            TraceOut(ok ? L"getPowerOffDelayStatus success :vPM_PowerOffTimerEnableStatus: %d"
                        : L"getPowerOffDelayStatus failed :vPM_PowerOffTimerEnableStatus: %d",
                     v);
    }
    // Set again because the failed call may have changed v. Only exactly 1 counts as on below: a 2
    // would show the switch off.
    if (!ok) v = 1;
    (powerOn ? m_bPowerOnDelay : m_bPowerOffDelay) = v == 1 ? 1 : 0;
    ShowDelaySwitch(powerOn);
}

// Each delay has two buttons in the same place: the live one for an open gate and a grey one,
// never enabled, for a closed gate. Both show the same flag, so the setting stays readable while
// it cannot be changed.
void HU_SysPowerMgtDlg::ShowDelaySwitch(bool powerOn) {
    bool gate = Gate();
    int on = powerOn ? m_bPowerOnDelay : m_bPowerOffDelay;
    CMyBitmapButton& sw = powerOn ? m_powerOn : m_powerOff;
    CMyBitmapButton& grey = powerOn ? m_powerOnDisable : m_powerOffDisable;
    CBitComboBox& combo = powerOn ? m_onDelayCombo : m_offDelayCombo;
    CStatic& text = powerOn ? m_onDelayText : m_offDelayText;
    if (gate) {
        ShowEnable(grey, false, false);
        ShowEnable(sw, true, true);
        SetState(sw, on);
    } else {
        ShowEnable(sw, false, false);
        ShowEnable(grey, true, false);
        SetState(grey, on);
    }
    // A delay can be chosen only while its timer is on and the gate is open; otherwise list and
    // text are hidden.
    bool list = gate && on;
    ShowEnable(combo, list, list);
    ShowEnable(text, list, list);
}

// ---------------------------------------------------------------------------
// Notifications

BOOL HU_SysPowerMgtDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == BN_CLICKED) {
        switch (id) {
            case IDC_SYSPOWER_HOME: OnClicked_SyspowerHome(); return TRUE;
            case IDC_SYSPOWER_ACC_DETECT: OnClicked_SyspowerAccDetect(); return TRUE;
            case IDC_SYSPOWER_ACC_SENSOR_MODE: OnClicked_SyspowerAccSensorMode(); return TRUE;
            case IDC_SYSPOWER_POWERBTN: OnClicked_SyspowerPowerbtn(); return TRUE;
            case IDC_SYSPOWER_POWERON_DELAY: OnClicked_SyspowerPoweronDelay(); return TRUE;
            case IDC_SYSPOWER_POWEROFF_DELAY: OnClicked_SyspowerPoweroffDelay(); return TRUE;
            case IDC_SYSPOWER_SSVOLTAGE_SET: OnClicked_SyspowerSsvoltageSet(); return TRUE;
            case IDC_SYSPOWER_ACC_STATUS: return TRUE;  // an indicator: no action
            default: break;
        }
    } else if (code == CBN_SELCHANGE) {
        // A combo box sends this for the user's choice and not for SetCurSel, so setting a
        // position from code starts no write.
        switch (id) {
            case IDC_SYSPOWER_INPUTVOLTAGE_COMBO: OnSelchange_SyspowerInputvoltageCombo(); return TRUE;
            case IDC_SYSPOWER_ONDELAY_COMBO: OnSelchange_SyspowerOnDelayCombo(); return TRUE;
            case IDC_SYSPOWER_OFFDELAY_COMBO: OnSelchange_SyspowerOffDelayCombo(); return TRUE;
            default: break;
        }
    }
    return CPageFrame::OnCommand(wParam, lParam);
}

bool HU_SysPowerMgtDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg == WM_REFRESH_SYSPOWER_PAGE) {
        *result = OnRefreshSysPowerDlg();
        return true;
    }
    return CPageFrame::OnMessage(msg, wParam, lParam, result);
}

LRESULT HU_SysPowerMgtDlg::OnRefreshSysPowerDlg() {
    TraceOutLong(L"HU_SysPowerMgtDlg:OnRefreshSysPowerDlg");
    // Takes the pair left by OfferThresholdReads if there is one and otherwise reads the library.
    // The reset after it makes an offered pair good for one refresh only.
    getSSVoltage();
    m_opening.reset();
    return 0;
}

// Lets thresholds that have already been read be shown at the next refresh without another library
// call. Only the pair and the model are filled in, so nothing but getSSVoltage should take values
// before m_opening is reset.
void HU_SysPowerMgtDlg::OfferThresholdReads(const LibraryRead<float>& start, const LibraryRead<float>& shut) {
    if (m_opening) return;  // the page is taking reads of its own
    OpeningValues values;
    values.hardType = m_hard_type;
    values.start = start;
    values.shut = shut;
    m_opening = values;
}

void HU_SysPowerMgtDlg::OnClicked_SyspowerHome() {
    TraceOutLong(L"HU_SysPowerMgtDlg:OnClicked_SyspowerHome");
    OnCancel();
}

void HU_SysPowerMgtDlg::OnClicked_SyspowerAccDetect() {
    if (m_switchWork.Busy()) {
        SetState(m_accDetect, m_bAcc_Detect);  // a press during a switch: the image as it was
        return;
    }
    m_bAcc_Detect = m_bAcc_Detect ? 0 : 1;
    // A copy for the job: the worker must not read the page's flag, which can change while it
    // runs.
    const int on = m_bAcc_Detect;
    TraceOut(on ? L"OnClicked_SyspowerAccDetect: ACC Detect to Enable" : L"OnClicked_SyspowerAccDetect: ACC Detect to Disable");
    // The two masks differ by the detection itself: after a success the flag is already right,
    // after a refusal it has to be read back. Status and delay switches are read in both cases
    // because their rows are shown again.
    StartSwitchAndReads([on](CQuorlan& q) { return q.WU_WakeOnACCSwitch(on); },
                        kReadAccStatus | kReadDelaySwitches, kReadAccDetect | kReadAccStatus | kReadDelaySwitches,
                        [on](int ok) {
                            TraceOut(L"OnClicked_SyspowerAccDetect: WU_WakeOnACCSwitch: bRet = %d, m_bAcc_Detect = %d",
                                     ok, on);
                        },
                        [this](int ok) {
                            if (!ok) {
                                ReportToUser(this, L"Set ACC detection fail!");
                                if (!IsWindow()) return;
                                getAccDetect();  // show what the EC holds
                            }
                            getAccStatus();
                            SetInputRow();
                            SetSSRow();
                            SetDelaySwitchRow(true);
                            SetDelaySwitchRow(false);
                            // Drawn from the flag at the end, so the picture is right after a
                            // success as well as after a refusal that changed the flag back.
                            SetState(m_accDetect, m_bAcc_Detect);
                        });
}

// Runs sw and then the reads that fit its result on the worker, with one CQuorlan for both.
// readsTook applies when sw returned nonzero, readsRefused when it returned 0. show must ask only
// for parts named in the matching mask if it is to find them already read.
void HU_SysPowerMgtDlg::StartSwitchAndReads(std::function<int(CQuorlan&)> sw, unsigned readsTook, unsigned readsRefused,
                                            std::function<void(int ok)> record, std::function<void(int ok)> show) {
    struct Done {
        int ok = 0;
        OpeningValues reads;
    };
    // Shared by the three steps of the job, so the results live as long as any step needs them,
    // even when the page is gone. The work step holds no pointer to the page.
    auto done = std::make_shared<Done>();
    done->reads.hardType = m_hard_type;
    SwitchJob job;
    job.work = [sw, readsTook, readsRefused, done](HANDLE) {
        CQuorlan quorlan;
        done->ok = sw(quorlan);
        ReadParts(quorlan, done->ok ? readsTook : readsRefused, done->reads);
    };
    job.record = [record, done] { record(done->ok); };
    job.apply = [this, show, done] {
        // Put in place for show, whose read methods then take the worker's values, and removed
        // straight after so that later reads are fresh.
        m_opening = done->reads;
        show(done->ok);
        m_opening.reset();
        // show can put up a message box, and the page may be closed while that is open.
        if (IsWindow()) ApplySwitchEnables();
    };
    StartSwitch(std::move(job));
}

void HU_SysPowerMgtDlg::StartLpCombination(unsigned readsWritten, unsigned readsRefused,
                                           std::function<void(bool written)> show) {
    // Both flags are copied now, so the caller must change its flag before calling. The EC gets
    // the two as one combination even when just one of them was pressed.
    const int sense = m_bAcc_Sensor_mode, button = m_bPowerBtn;
    struct Done {
        LpCombination written;
        OpeningValues reads;
    };
    auto done = std::make_shared<Done>();
    done->reads.hardType = m_hard_type;
    SwitchJob job;
    job.work = [sense, button, readsWritten, readsRefused, done](HANDLE) {
        CQuorlan quorlan;
        done->written = WriteLpCombination(quorlan, sense, button);
        // Counts as written only when All() says so; otherwise the larger set of reads is made, so
        // that the flags can be put right.
        ReadParts(quorlan, done->written.All() ? readsWritten : readsRefused, done->reads);
    };
    job.record = [sense, button, done] { TraceLpCombination(sense, button, done->written); };
    job.apply = [this, done, show] {
        bool written = done->written.All();
        if (!written) {
            // The box comes before m_opening is filled and before show runs, so callers need no
            // failure message or window check of their own.
            ReportToUser(this, L"Set ACC sensor mode and power button fail!");
            if (!IsWindow()) return;
        }
        m_opening = done->reads;
        show(written);
        m_opening.reset();
        // Both switches are redrawn, since after a refusal show may have read back either flag.
        SetState(m_accSensorMode, m_bAcc_Sensor_mode);
        SetState(m_powerBtn, m_bPowerBtn);
        ApplySwitchEnables();
    };
    StartSwitch(std::move(job));
}

void HU_SysPowerMgtDlg::OnClicked_SyspowerAccSensorMode() {
    if (m_switchWork.Busy()) {
        SetState(m_accSensorMode, m_bAcc_Sensor_mode);
        return;
    }
    // Changed before StartLpCombination, which takes the new value from this flag.
    m_bAcc_Sensor_mode = m_bAcc_Sensor_mode ? 0 : 1;
    TraceOut(m_bAcc_Sensor_mode ? L"OnClicked_SyspowerAccSensorMode: ACC Sensor Mode to Enable"
                                : L"OnClicked_SyspowerAccSensorMode: ACC Sensor Mode to Disable");
    // After a success the two switch flags are known, and just the delay switches and delays are
    // read again. After a refusal the switches themselves are read as well.
    StartLpCombination(kReadDelaySwitches | kReadDelays, kReadLpSwitches | kReadDelaySwitches | kReadDelays,
                       [this](bool written) {
                           if (!written) ReadLpSwitches();  // show what the EC holds
                           SetInputRow();
                           SetSSRow();
                           SetDelaySwitchRow(true);
                           SetDelaySwitchRow(false);
                           ReadDelayLists();
                       });
}

void HU_SysPowerMgtDlg::OnClicked_SyspowerPowerbtn() {
    if (m_switchWork.Busy()) {
        SetState(m_powerBtn, m_bPowerBtn);
        return;
    }
    m_bPowerBtn = m_bPowerBtn ? 0 : 1;
    TraceOut(m_bPowerBtn ? L"OnClicked_SyspowerPowerbtn: Power Button to Enable"
                         : L"OnClicked_SyspowerPowerbtn: Power Button to Disable");
    // Kept from before the job, to tell afterwards whether the values read back have opened or
    // closed the rows.
    const bool gateBefore = Gate();
    // Refused: what the EC holds, and the delay switches should the sensor mode differ too.
    StartLpCombination(0, kReadLpSwitches | kReadDelaySwitches, [this, gateBefore](bool written) {
        // Nothing more to show after a success: the flag already holds the new state, and
        // StartLpCombination draws both switches itself.
        if (written) return;
        ReadLpSwitches();  // show what the EC holds
        // The rows depend on the gate, not on the power button, so they are redone only when the
        // gate has moved. The delay switch states were read by the worker for this case.
        if (Gate() != gateBefore) {  // the sensor mode read differs as well
            SetInputRow();
            SetSSRow();
            SetDelaySwitchRow(true);
            SetDelaySwitchRow(false);
        }
    });
}

void HU_SysPowerMgtDlg::DelaySwitchClicked(bool powerOn) {
    // A reference to the flag of the chosen timer, so the change below reaches the static member
    // itself.
    int& flag = powerOn ? m_bPowerOnDelay : m_bPowerOffDelay;
    if (m_switchWork.Busy()) {
        SetState(powerOn ? m_powerOn : m_powerOff, flag);
        return;
    }
    const int before = flag;
    flag = flag ? 0 : 1;
    const int on = flag;
    const wchar_t* handler = powerOn ? L"OnClicked_SyspowerPoweronDelay" : L"OnClicked_SyspowerPoweroffDelay";
    TraceOut(L"%ls: Power %ls delay to %ls", handler, powerOn ? L"on" : L"off", on ? L"ON" : L"OFF");
    // The timer's verified switch on the switch worker; refused, what the EC holds then.
    struct Done {
        int ok = 0;
        int read = 0;
        int state = 0;
    };
    auto done = std::make_shared<Done>();
    // Starts from the state before the press, so a read that writes nothing leaves a sensible
    // value.
    done->state = before;
    SwitchJob job;
    job.work = [powerOn, on, done](HANDLE) {
        CQuorlan quorlan;
        done->ok = powerOn ? quorlan.vPM_PowerOnTimerEnable(on) : quorlan.vPM_PowerOffTimerEnable(on);
        // Read back on a refusal only; after a success the flag already holds the state asked for.
        if (!done->ok)
            done->read = powerOn ? quorlan.vPM_PowerOnTimerEnableStatus(&done->state)
                                 : quorlan.vPM_PowerOffTimerEnableStatus(&done->state);
    };
    job.record = [handler, powerOn, on, done] {
        TraceOut(L"%ls: %ls: bRet = %d, bEnable = %d", handler,
                 powerOn ? L"vPM_PowerOnTimerEnable" : L"vPM_PowerOffTimerEnable", done->ok, on);
    };
    job.apply = [this, powerOn, before, done] {
        if (!done->ok) {
            ReportToUser(this, powerOn ? L"Set power on delay switch fail!" : L"Set power off delay switch fail!");
            if (!IsWindow()) return;
            // Show what the EC holds; the previous state when it cannot be read either.
            (powerOn ? m_bPowerOnDelay : m_bPowerOffDelay) = done->read ? (done->state == 1 ? 1 : 0) : before;
        }
        ShowDelaySwitch(powerOn);
        // Needed on success and refusal alike, because StartSwitch disabled the other controls
        // too.
        ApplySwitchEnables();
    };
    StartSwitch(std::move(job));
}

void HU_SysPowerMgtDlg::OnClicked_SyspowerPoweronDelay() { DelaySwitchClicked(true); }
void HU_SysPowerMgtDlg::OnClicked_SyspowerPoweroffDelay() { DelaySwitchClicked(false); }

void HU_SysPowerMgtDlg::OnSelchange_SyspowerInputvoltageCombo() {
    if (m_switchWork.Busy()) {
        // The list already shows the new choice, so the old position is put back to match the
        // setting still in force.
        m_inputCombo.SetCurSel(inputVoltageCur);
        return;
    }
    int p = m_inputCombo.GetCurSel();
    // GetCurSel gives -1 when nothing is selected. The upper limit protects the tables below,
    // which have 3 or 5 entries depending on the model.
    if (p < 0 || p >= EntryCount(m_hard_type)) return;
    inputVoltageCur = p;
    TraceOut(L"OnSelchange_SyspowerInputvoltageCombo :inputVoltageCur = %d, m_hard_type = %d", p, m_hard_type);
    m_inputText.SetWindowText(InputEntryText(m_hard_type, p));
    InvalidateControl(m_inputText);
    const bool lp = IsLpFamily();
    // Two numbers for one choice: the wide range at position 4 of an LP model sends 9 and is
    // remembered as 60, while position 1 uses 24 for both.
    const int setVolts = lp ? kLpSetVolts[p] : kHxSetVolts[p];
    const int chosen = lp ? kLpEntryVolts[p] : kHxEntryVolts[p];
    static const wchar_t* const hxNames[3] = {L"12v", L"24v", L"9-36v"};
    static const wchar_t* const lpNames[5] = {L"12v", L"24v", L"36v", L"48v", L"9-60v"};
    const wchar_t* name = lp ? lpNames[p] : hxNames[p];
    // The supply's verified write on the switch worker, and the supply the EC holds then with
    // its pair.
    StartSwitchAndReads([setVolts](CQuorlan& q) { return q.vPM_InputVoltageSet(setVolts); }, kReadSupply, kReadSupply,
                        [name](int ok) {
                            TraceOut(L"OnSelchange_SyspowerInputvoltageCombo :vPM_InputVoltageSet: bRet = %d, %ls", ok,
                                     name);
                        },
                        [this, chosen](int ok) {
                            if (ok) {
                                // Must be set before getSSVoltage, which picks the threshold pair
                                // by this voltage. The worker has read the supply again and the
                                // pair belonging to it.
                                inputVoltage = chosen;
                            } else {
                                ReportToUser(this, L"Set input voltage fail!");
                                if (!IsWindow()) return;
                                getInputVoltage();  // back to what the EC holds
                            }
                            getSSVoltage();  // an empty summary for the wide range
                        });
}

void HU_SysPowerMgtDlg::DelaySelected(bool powerOn) {
    CBitComboBox& combo = powerOn ? m_onDelayCombo : m_offDelayCombo;
    if (m_switchWork.Busy()) {
        combo.SetCurSel(powerOn ? powerOnDelayPos : powerOffDelayPos);
        return;
    }
    int p = combo.GetCurSel();
    // Positions 0 to 7 stand for the library's delays 1 to 8, hence the p + 1 in every call below.
    if (p < 0 || p > 7) return;
    CStatic& text = powerOn ? m_onDelayText : m_offDelayText;
    text.SetWindowText(powerOn ? PowerOnDelayText(p + 1) : PowerOffDelayText(p + 1));
    InvalidateControl(text);
    if (powerOn) {
        powerOnDelayPos = p;
        powerOnDelayCur = p + 1;
        // This delay is written directly on the page's own thread, with no job, so the other
        // controls stay in use. The power-off delay below goes through the switch worker.
        int ok = m_quorlan.vPM_PowerOnDelaySet(static_cast<unsigned>(p + 1));
        TraceOut(L"OnSelchange_SyspowerOnDelayCombo :vPM_PowerOnDelaySet: bRet = %d, powerOnDelayCur = %d", ok,
                 powerOnDelayCur);
        if (!ok) {
            ReportToUser(this, L"Set power on delay fail!");
            if (!IsWindow()) return;
            // m_opening is empty here, so both delays are read from the library, and text, list
            // and numbers follow them.
            ReadDelayLists();  // back to what the EC holds
        }
        return;
    }
    // Enabling the power-off timer first (a verified switch) and the delay's write: on the
    // switch worker; refused, the delays the EC holds then.
    powerOffDelayPos = p;
    powerOffDelayCur = p + 1;
    const unsigned index = static_cast<unsigned>(p + 1);
    // No reads after a success, as text and position were already set from the choice. After a
    // refusal both delays are read, because ReadDelayLists shows both.
    StartSwitchAndReads([index](CQuorlan& q) { return q.vPM_PowerOffDelaySet(index); }, 0, kReadDelays,
                        [index](int ok) {
                            TraceOut(L"OnSelchange_SyspowerOffDelayCombo :vPM_PowerOffDelaySet: bRet = %d, "
                                     L"powerOffDelayCur = %d",
                                     ok, static_cast<int>(index));
                        },
                        [this](int ok) {
                            if (ok) return;
                            ReportToUser(this, L"Set power off delay fail!");
                            if (!IsWindow()) return;
                            ReadDelayLists();  // back to what the EC holds
                        });
}

void HU_SysPowerMgtDlg::OnSelchange_SyspowerOnDelayCombo() { DelaySelected(true); }
void HU_SysPowerMgtDlg::OnSelchange_SyspowerOffDelayCombo() { DelaySelected(false); }

void HU_SysPowerMgtDlg::OnClicked_SyspowerSsvoltageSet() {
    // The picker reads and writes the same EC settings that a running job may be changing, so none
    // is opened until the job is done.
    if (m_switchWork.Busy()) return;
    TraceOut(L"OnClicked_SyspowerSsvoltageSet: inputVoltage = %d", inputVoltage);
    m_ssSet.m_state = 1;
    m_ssSet.EnableWindow(TRUE);
    int slot = PickerSlot(inputVoltage);
    // Both tests are needed: PickerSlot knows 36 and 48 on any model, while IsPickerVoltage admits
    // them on models 3 and 4 only. The slot is then certain to lie within 0 to 3.
    if (slot < 0 || !IsPickerVoltage(inputVoltage)) return;
    // The previous picker of that voltage: its window goes now, the object once no
    // handler or loop of it runs.
    AfxDestroyAndDelete(p_VSetDlg[slot]);
    m_ssSet.Redraw();
    HU_SysPowerMgtVSetDlg* picker = NewVSetDlg(inputVoltage);
    // Stored before DoModal, so that DestroyChildPages can find the picker while its loop is still
    // running.
    p_VSetDlg[slot] = picker;
    picker->m_pParentPage = this;
    picker->DoModal();
    // The page may have been closed meanwhile: nothing more to do here.
}

void HU_SysPowerMgtDlg::DestroyChildPages() {
    // Pickers whose modal loop still runs (a close from outside) are freed only after
    // their loop has ended.
    for (HU_SysPowerMgtVSetDlg*& picker : p_VSetDlg) AfxDestroyAndDelete(picker);
}
