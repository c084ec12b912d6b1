/*
 * Ties the wake-up page's controls to the wake-on-RTC calls of CQuorlan. A worker makes the first
 * slow reads; OnInitDialog takes them into m_opening, and the Get methods use them there but read
 * the device themselves when no result is at hand. A press of the switch flips m_bRtc at once and
 * hands a job to m_switchWork, whose apply step later confirms the flip or takes it back. Save
 * writes the alarm directly and reads it back before it reports success. ShowRtcState draws from
 * m_bRtc, so that field must be set before the call.
 */
#include "HU_SysWakeupDlg.h"

#include "SettingsCommon.h"
#include "settings_resource.h"

#include <shellcore/mainini.h>
#include <shellcore/sysutil.h>
#include <shellcore/trace.h>

#include <cstdlib>
#include <cwctype>
#include <memory>

namespace {
// Empty until a callback is installed. Save tests it first, because calling an empty std::function
// throws.
std::function<void()> g_rtcRefresh;

// Visibility and enabling are separate arguments because a control can be in view yet unavailable,
// as the SMS pictures are.
void ShowEnable(CWnd& wnd, bool show, bool enable) {
    wnd.ShowWindow(show ? SW_SHOW : SW_HIDE);
    wnd.EnableWindow(enable ? TRUE : FALSE);
}
}  // namespace

void SetRtcSettingRefresh(std::function<void()> refresh) { g_rtcRefresh = std::move(refresh); }

// Writes *value only on success. `max` must not exceed 255, or the final cast would cut the
// number. With max 23, " +07" gives 7, while "24", "7 " and "-1" are refused.
bool HU_SysWakeupDlg::ParseTimeField(const wchar_t* text, unsigned long max, unsigned char* value) {
    if (!text || !value) return false;
    size_t i = 0;
    while (text[i] && std::iswspace(text[i])) ++i;
    // Only a field with no characters at all counts as 0. One holding just blanks has i > 0 here,
    // goes on, and is refused below for having no digits.
    if (!text[i] && i == 0) {  // an empty field
        *value = 0;
        return true;
    }
    if (text[i] == L'+') ++i;
    unsigned long number = 0;
    size_t digits = 0;
    for (; text[i] >= L'0' && text[i] <= L'9'; ++i, ++digits) {
        // The limit is tested after each digit, so the product cannot overflow: with max 59 the
        // largest intermediate value is 59 * 10 + 9 = 599. Leading zeros do no harm, so "0007" is
        // 7.
        number = number * 10 + static_cast<unsigned long>(text[i] - L'0');
        if (number > max) return false;  // also stops a long run of digits
    }
    // Refuses a lone "+" and anything after the digits, such as "12a".
    if (digits == 0 || text[i] != L'\0') return false;
    *value = static_cast<unsigned char>(number);
    return true;
}

HU_SysWakeupDlg::HU_SysWakeupDlg()
    : CPageFrame(IDD_SYSWAKEUP, L"HU_SysWakeupDlg", TITLE_SYS_WAKEUP, L"IDB_SYSWAKEUP_BASE_L", 26, 20) {
    m_childTitles = {TITLE_SMSON_ALERT};
    // If the query fails, the process is treated as not running under WOW64. The flag is used
    // later to start the on-screen keyboard.
    if (!::IsWow64Process(::GetCurrentProcess(), &m_bWow64)) m_bWow64 = FALSE;
}

HU_SysWakeupDlg::~HU_SysWakeupDlg() = default;

// DDX_Control attaches each member to its window. This must have happened before OnInitDialog
// places, moves or disables the controls.
void HU_SysWakeupDlg::DoDataExchange(CDataExchange* dx) {
    CPageFrame::DoDataExchange(dx);
    DDX_Control(dx, IDC_SYSWAKEUP_HOME, m_home);
    DDX_Control(dx, IDC_SYSWAKEUP_RTC, m_rtc);
    DDX_Control(dx, IDC_SYSWAKEUP_RTC_CONTENT, m_rtcContent);
    DDX_Control(dx, IDC_SYSWAKEUP_RTC_SAVE, m_save);
    DDX_Control(dx, IDC_SYSWAKEUP_SMS, m_sms);
    DDX_Control(dx, IDC_SYSWAKEUP_SMS_CONTENT, m_smsContent);
    DDX_Control(dx, IDC_SYSWAKEUP_SMS_TEXT, m_smsText);
    DDX_Control(dx, IDC_SYSWAKEUP_SMS_TEXT_SAVE, m_smsTextSave);
    DDX_Control(dx, IDC_SYSWAKEUP_HOUR, m_hour);
    DDX_Control(dx, IDC_SYSWAKEUP_MINUTE, m_minute);
    DDX_Control(dx, IDC_SYSWAKEUP_SECOND, m_second);
    DDX_Control(dx, IDC_SYSWAKEUP_SMS_TEXT_EDIT, m_smsEdit);
    DDX_Control(dx, IDC_SYSWAKEUP_SMS_TEXT_EDIT2, m_smsEdit2);
    DDX_Control(dx, IDC_SYSWAKEUP_SMS_TEXT_LABEL, m_smsLabel);
}

BOOL HU_SysWakeupDlg::OnInitDialog() {
    CPageFrame::OnInitDialog();
    m_home.Place(40, 445, 0, 0, L"IDB_SYSWAKEUP_HOME_L", L"IDB_SYSWAKEUP_HOME_L");
    m_rtc.Place(337, 112, 0, 0, L"IDB_SYSWAKEUP_RTC_OFF_L", L"IDB_SYSWAKEUP_RTC_ON_L");
    m_rtcContent.Place(337, 192, 0, 0, L"IDB_SYSWAKEUP_RTC_CONTENT_OFF_L", L"IDB_SYSWAKEUP_RTC_CONTENT_ON_L");
    // This picture only indicates the state, so it takes no input whether the wake-up is on or
    // off.
    m_rtcContent.EnableWindow(FALSE);
    m_save.Place(870, 185, 0, 0, L"IDB_SYSWAKEUP_RTC_ON_SAVE_L", L"IDB_SYSWAKEUP_RTC_ON_SAVE_L");
    m_sms.Place(337, 332, 0, 0, L"IDB_SYSWAKEUP_SMS_OFF_L", L"IDB_SYSWAKEUP_SMS_ON_L", L"IDB_SYSWAKEUP_SMS_GRAY_L");
    m_smsContent.Place(337, 406, 0, 0, L"IDB_SYSWAKEUP_SMS_CONTENT_OFF_L", L"IDB_SYSWAKEUP_SMS_CONTENT_ON_L");
    struct {
        CEdit* field;
        int x;
    } fields[3] = {{&m_hour, 643}, {&m_minute, 715}, {&m_second, 786}};
    // Wide enough for two digits of the bold font, whichever face stands for Arial; a
    // longer entry scrolls (the skin's panel marks each field's place).
    for (auto& f : fields) {
        f.field->MoveWindow(f.x, 227, 40, 20);
        f.field->SetFont(m_pFontBold);
    }

    m_quorlan.vPM_GSMSerialPortSet(mainini::CommComPort());
    m_quorlan.vPM_GSMBaudRateSet(mainini::CommBaudRate());
    m_opening = TakeOpeningReads(m_openingReads);
    // The page may have been closed by the time the results are taken; then none of the steps
    // below run.
    if (ClosedWhileOpening()) return FALSE;
    GetWakeupRtcStatus();
    // With the wake-up off the time fields are hidden, so the alarm is not read. The worker
    // applies the same test before it reads the time.
    if (m_bRtc) GetWakeupRtcSetting();
    GetWakeupSmsStatus();
    // From here on the Get methods must ask the device again, not repeat the values from opening.
    m_opening.reset();
    return FinishInitDialog();
}

// The lambda captures nothing and creates its own library objects, so the worker never touches the
// page while its window is being made.
void HU_SysWakeupDlg::StartOpeningReads() {
    m_openingReads.Start([] {
        CQuorlan quorlan;
        CWendrak wendrak;
        OpeningValues v;
        MakeRead(v.rtc, [&](int* p) { return quorlan.vWU_WakeOnRTCStatus(p); });
        if (v.rtc.value != 0)
            MakeRead(v.rtcTime,
                     [&](RtcTime* t) { return quorlan.vWU_WakeOnRTCTimerStatus(&t->hour, &t->minute, &t->second); });
        MakeRead(v.wwanPower, [&](int* p) { return wendrak.vCM_WWANPowerStatus(p); });
        return v;
    });
}

// Draws the two SMS texts in white with no background of their own, so the skin shows through. The
// stock brush belongs to the system and needs no deleting. A null wnd gives id 0, which leaves the
// base class's brush in place.
HBRUSH HU_SysWakeupDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    HBRUSH brush = CPageFrame::OnCtlColor(dc, wnd, ctlColor);
    int id = wnd ? wnd->GetDlgCtrlID() : 0;
    if (id == IDC_SYSWAKEUP_SMS_TEXT || id == IDC_SYSWAKEUP_SMS_TEXT_LABEL) {
        dc->SetTextColor(RGB(255, 255, 255));
        dc->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
    }
    return brush;
}

BOOL HU_SysWakeupDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam);
    int code = HIWORD(wParam);
    if (code == BN_CLICKED) {
        switch (id) {
            case IDC_SYSWAKEUP_HOME: OnClicked_SyswakeupHome(); return TRUE;
            case IDC_SYSWAKEUP_RTC: OnClicked_SyswakeupRtc(); return TRUE;
            case IDC_SYSWAKEUP_RTC_SAVE: OnClicked_SyswakeupRtcSave(); return TRUE;
            case IDC_SYSWAKEUP_RTC_CONTENT:
            case IDC_SYSWAKEUP_SMS:
            case IDC_SYSWAKEUP_SMS_CONTENT: return TRUE;  // indicators
            default: break;
        }
    }
    if (code == EN_SETFOCUS &&
        (id == IDC_SYSWAKEUP_HOUR || id == IDC_SYSWAKEUP_MINUTE || id == IDC_SYSWAKEUP_SECOND)) {
        OnSetfocus_TimeField();
        return TRUE;
    }
    return CPageFrame::OnCommand(wParam, lParam);
}

void HU_SysWakeupDlg::OnOK() { TraceOut(L"HU_SysWakeupDlg: Enter ignored"); }

void HU_SysWakeupDlg::OnClicked_SyswakeupHome() {
    TraceOut(L"HU_SysWakeupDlg:OnClicked_SyswakeupHome");
    // Calls the CDialog version by name, because this class's own OnOK ignores the request and
    // would leave the page open.
    CDialog::OnOK();
}

// Shows and enables the time fields and Save together, or hides and disables them together. It
// does not enable m_rtc itself, so whoever disabled the switch must do that separately.
void HU_SysWakeupDlg::ShowRtcState() {
    m_rtc.m_state = m_bRtc;
    m_rtc.Redraw();
    m_rtcContent.m_state = m_bRtc;
    m_rtcContent.Redraw();
    bool on = m_bRtc != 0;
    for (CWnd* w : {static_cast<CWnd*>(&m_hour), static_cast<CWnd*>(&m_minute), static_cast<CWnd*>(&m_second),
                    static_cast<CWnd*>(&m_save)})
        ShowEnable(*w, on, on);
}

void HU_SysWakeupDlg::GetWakeupRtcStatus() {
    int status = 0;
    int ok = TakeRead(m_opening ? &m_opening->rtc : nullptr, &status,
                      [&](int* p) { return m_quorlan.vWU_WakeOnRTCStatus(p); });
    TraceOut(L"GetWakeupRtcStatus :vWU_WakeOnRTCStatus: bRet = %d, bStatus = %d", ok, status);
    // Any nonzero status counts as on and is stored as 1, since m_bRtc also serves as the picture
    // state.
    m_bRtc = status != 0 ? 1 : 0;
    ShowRtcState();
}

// The source is chosen in order: the caller's result, then the opening read, then a direct read
// through m_quorlan. A failed read shows 0, 0, 0. Values appear without leading zeros, so 7:05:00
// fills the fields with "7", "5" and "0".
void HU_SysWakeupDlg::GetWakeupRtcSetting(LibraryRead<RtcTime>* taken) {
    RtcTime time;
    if (!taken && m_opening) taken = &m_opening->rtcTime;
    int ok = TakeRead(taken, &time, [&](RtcTime* t) {
        return m_quorlan.vWU_WakeOnRTCTimerStatus(&t->hour, &t->minute, &t->second);
    });
    unsigned char hour = time.hour, minute = time.minute, second = time.second;
    TraceOut(L"GetWakeupRtcSetting :vWU_WakeOnRTCTimerStatus: bRet = %d, hour=%d, minute=%d second=%d", ok, hour,
             minute, second);
    if (!ok) hour = minute = second = 0;
    struct {
        CEdit* field;
        int value;
    } fields[3] = {{&m_hour, hour}, {&m_minute, minute}, {&m_second, second}};
    for (auto& f : fields) {
        wchar_t text[8];
        _snwprintf(text, 7, L"%d", f.value);
        // _snwprintf adds no terminator when the output fills the count it was given, so one is
        // set here.
        text[7] = L'\0';
        f.field->SetWindowText(text);
    }
}

// The card, power and model answers go only to the trace; the controls end up the same whatever
// they say.
void HU_SysWakeupDlg::GetWakeupSmsStatus() {
    int inserted = m_wendrak.vCM_WWANSIMCardIsInserted();
    TraceOut(L"GetWakeupSmsStatus: vCM_WWANSIMCardIsInserted: bRet = %d", inserted);
    int power = 0;
    int ok = TakeRead(m_opening ? &m_opening->wwanPower : nullptr, &power,
                      [&](int* p) { return m_wendrak.vCM_WWANPowerStatus(p); });
    TraceOut(L"GetWakeupSmsStatus: vCM_WWANPowerStatus: bRet = %d, bWWANPowerStatus = %d", ok, power);
    char* vendor = nullptr;
    char* model = nullptr;
    int card = m_wendrak.WWANCardCheck(&vendor, &model);
    TraceOut(L"OnInitDialog: WWANCardCheck: bRet = %d", card);
    // Only the texts the library handed out are freed.
    if (vendor) std::free(vendor);
    if (model) std::free(model);

    // Wake on SMS is set on the WWAN setting page: here it is always unavailable.
    m_sms.m_state = 2;
    ShowEnable(m_sms, true, false);
    m_sms.Redraw();
    m_smsContent.m_state = 0;
    ShowEnable(m_smsContent, true, false);
    m_smsContent.Redraw();
    for (CWnd* w : {static_cast<CWnd*>(&m_smsText), static_cast<CWnd*>(&m_smsEdit),
                    static_cast<CWnd*>(&m_smsTextSave), static_cast<CWnd*>(&m_smsEdit2),
                    static_cast<CWnd*>(&m_smsLabel)})
        ShowEnable(*w, false, false);
}

void HU_SysWakeupDlg::OnClicked_SyswakeupRtc() {
    // ShowRtcState enables Save and the fields when the wake-up is on, so the disabling has to
    // come after it.
    if (m_switchWork.Busy()) {
        ShowRtcState();  // a press during a switch: the picture as it was
        DisableWhileSwitching();
        return;
    }
    m_bRtc = !m_bRtc;
    // A fixed copy of the choice: the job's steps use it and do not depend on m_bRtc, which may
    // change before they run.
    const int on = m_bRtc ? 1 : 0;
    TraceOut(on ? L"OnClicked_SyswakeupRtc: Wakeup RTC to ON" : L"OnClicked_SyswakeupRtc: Wakeup RTC to OFF");
    // The switch, and the alarm it shows when switched on, on the switch worker.
    struct Done {
        int ok = 0;
        LibraryRead<RtcTime> time;
    };
    // Shared by the job's three steps, so the result lives as long as any of them needs it. The
    // work step captures no page pointer.
    auto done = std::make_shared<Done>();
    SwitchJob job;
    job.work = [on, done](HANDLE) {
        CQuorlan quorlan;
        done->ok = quorlan.vWU_WakeOnRTCSwitch(on);
        if (done->ok && on)
            MakeRead(done->time,
                     [&](RtcTime* t) { return quorlan.vWU_WakeOnRTCTimerStatus(&t->hour, &t->minute, &t->second); });
    };
    job.record = [on, done] {
        TraceOut(on ? L"OnClicked_SyswakeupRtc :vWU_WakeOnRTCSwitch: bRet = %d, TRUE"
                    : L"OnClicked_SyswakeupRtc :vWU_WakeOnRTCSwitch: bRet = %d, FALSE",
                 done->ok);
    };
    job.apply = [this, on, done] {
        if (!done->ok) {
            ReportToUser(this, L"Wake On RTC Switch fail!");
            // The page may be gone once the message has been shown, so its members and controls
            // are not touched then.
            if (!IsWindow()) return;
            // Takes back the flip made at the press: a failed switch-on (on = 1) returns m_bRtc to
            // 0.
            m_bRtc = on ? 0 : 1;
        }
        m_rtc.EnableWindow(TRUE);
        ShowRtcState();
        // Switched on: the fields show the stored alarm. A switch that failed keeps what the
        // user typed.
        if (done->ok && m_bRtc) GetWakeupRtcSetting(&done->time);
    };
    DisableWhileSwitching();
    if (!m_switchWork.Start(std::move(job))) {  // the program is ending
        m_rtc.EnableWindow(TRUE);
        ShowRtcState();
    }
}

void HU_SysWakeupDlg::DisableWhileSwitching() {
    for (CWnd* w : {static_cast<CWnd*>(&m_rtc), static_cast<CWnd*>(&m_save), static_cast<CWnd*>(&m_hour),
                    static_cast<CWnd*>(&m_minute), static_cast<CWnd*>(&m_second)})
        w->EnableWindow(FALSE);
}

// Stops at the first bad field, so earlier outputs may already be set: 7 and 60 store hour 7, then
// return false. Callers must ignore the values on false. The message comes from the Save handler.
bool HU_SysWakeupDlg::ReadTimeFields(unsigned char* hour, unsigned char* minute, unsigned char* second) {
    struct {
        CEdit* field;
        unsigned long max;
        unsigned char* value;
    } fields[3] = {{&m_hour, 23, hour}, {&m_minute, 59, minute}, {&m_second, 59, second}};
    for (auto& f : fields) {
        // Over-long text is refused whole rather than cut to what fits.
        wchar_t text[kFieldChars + 2] = {};
        if (f.field->GetWindowTextLength() > kFieldChars) return false;
        // The count includes the terminator, so the longest accepted text, 259 characters, arrives
        // whole.
        f.field->GetWindowText(text, kFieldChars + 1);
        if (!ParseTimeField(text, f.max, f.value)) return false;
    }
    return true;
}

void HU_SysWakeupDlg::OnClicked_SyswakeupRtcSave() {
    // A running switch job may be reading or changing the same alarm settings, so Save is ignored
    // until it is done.
    if (m_switchWork.Busy()) return;
    unsigned char hour = 0, minute = 0, second = 0;
    if (!ReadTimeFields(&hour, &minute, &second)) {
        ReportToUser(this, L"Input value is not correct!");
        return;
    }
    int ok = m_quorlan.vWU_WakeOnRTCTimer(hour, minute, second);
    TraceOut(L"OnClicked_SyswakeupRtcSave: vWU_WakeOnRTCTimer to [%d][%d][%d]. bRet = %d", hour, minute, second, ok);
    if (ok) {
        // The alarm as the RTC holds it now: a write that did not take is a failure.
        unsigned char h = 0, m = 0, s = 0;
        int readOk = m_quorlan.vWU_WakeOnRTCTimerStatus(&h, &m, &s);
        TraceOut(L"OnClicked_SyswakeupRtcSave: vWU_WakeOnRTCTimerStatus: bRet = %d, hour=%d, minute=%d second=%d",
                 readOk, h, m, s);
        // All three parts must match. If 7:30:00 was written and 7:29:00 comes back, the save is
        // reported as failed.
        ok = readOk && h == hour && m == minute && s == second;
    }
    if (!ok) {
        ReportToUser(this, L"Set wakeup RTC timer fail!");
        return;
    }
    // Reached only after the read-back matched, so the refresh is not asked to pick up a time the
    // RTC does not hold.
    if (g_rtcRefresh) g_rtcRefresh();
    ReportToUser(this, L"Set wakeup RTC timer success!");
}

// Runs each time one of the time fields gains focus. A positive count from MyDoProcess ends it
// here, so moving between fields does not start another keyboard.
void HU_SysWakeupDlg::OnSetfocus_TimeField() {
    int running = MyDoProcess();
    TraceOut(L"OnSetfocus_SyswakeupSmsTextEdit: MyDoProcess: iRet = %d action = 0", running);
    if (running > 0) return;
    StartOnScreenKeyboard(m_hWnd, m_bWow64 != FALSE);
}
