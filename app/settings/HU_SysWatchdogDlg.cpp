#include "HU_SysWatchdogDlg.h"

#include "SettingsCommon.h"
#include "settings_resource.h"

#include <shellcore/mainini.h>
#include <shellcore/trace.h>

#include <memory>

namespace {
const int kTimeoutButtonWidth = 91, kTimeoutButtonHeight = 97;
const int kRunningX = 540, kRunningY = 245;  // the time-out shown alone while the watchdog runs

}  // namespace

const HU_SysWatchdogDlg::TimeoutButton HU_SysWatchdogDlg::kTimeouts[kTimeoutCount] = {
    {IDC_SYSWATCHDOG_1SEC, 1, 520, 195, L"IDB_SYSWATCHDOG_1SEC_OFF_L", L"IDB_SYSWATCHDOG_1SEC_ON_L"},
    {IDC_SYSWATCHDOG_2SEC, 2, 610, 195, L"IDB_SYSWATCHDOG_2SEC_OFF_L", L"IDB_SYSWATCHDOG_2SEC_ON_L"},
    {IDC_SYSWATCHDOG_4SEC, 4, 700, 195, L"IDB_SYSWATCHDOG_4SEC_OFF_L", L"IDB_SYSWATCHDOG_4SEC_ON_L"},
    {IDC_SYSWATCHDOG_8SEC, 8, 790, 195, L"IDB_SYSWATCHDOG_8SEC_OFF_L", L"IDB_SYSWATCHDOG_8SEC_ON_L"},
    {IDC_SYSWATCHDOG_16SEC, 16, 880, 195, L"IDB_SYSWATCHDOG_16SEC_OFF_L", L"IDB_SYSWATCHDOG_16SEC_ON_L"},
    {IDC_SYSWATCHDOG_32SEC, 32, 520, 295, L"IDB_SYSWATCHDOG_32SEC_OFF_L", L"IDB_SYSWATCHDOG_32SEC_ON_L"},
    {IDC_SYSWATCHDOG_64SEC, 64, 610, 295, L"IDB_SYSWATCHDOG_64SEC_OFF_L", L"IDB_SYSWATCHDOG_64SEC_ON_L"},
    {IDC_SYSWATCHDOG_128SEC, 128, 700, 295, L"IDB_SYSWATCHDOG_128SEC_OFF_L", L"IDB_SYSWATCHDOG_128SEC_ON_L"},
    {IDC_SYSWATCHDOG_256SEC, 256, 790, 295, L"IDB_SYSWATCHDOG_256SEC_OFF_L", L"IDB_SYSWATCHDOG_256SEC_ON_L"},
};

int HU_SysWatchdogDlg::TimeoutSlot(int seconds) {
    for (int i = 0; i < kTimeoutCount; ++i)
        if (kTimeouts[i].seconds == seconds) return i;
    return -1;
}

// --- the simulate pop-up -------------------------------------------------------------

HU_WatchdogSimulateDlg::HU_WatchdogSimulateDlg()
    : CPageFrame(IDD_WATCHDOG_SIMULATE, L"HU_WatchdogSimulateDlg", TITLE_WATCHDOG_SIMULATE,
                 L"IDB_SYSWATCHDOG_SIMULATE_ALERT_L", 30, 20) {}

BOOL HU_WatchdogSimulateDlg::OnInitDialog() {
    CPageFrame::OnInitDialog();
    return FinishInitDialog();
}

BOOL HU_WatchdogSimulateDlg::PreTranslateMessage(MSG* msg) {
    // No way out for the user: the hang ends with the reset (or the close protocol).
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return TRUE;
    return CPageFrame::PreTranslateMessage(msg);
}

// --- the page --------------------------------------------------------------------------

HU_SysWatchdogDlg::HU_SysWatchdogDlg()
    : CPageFrame(IDD_SYSWATCHDOG, L"HU_SysWatchdogDlg", TITLE_SYS_WATCHDOG, L"IDB_SYSWATCHDOG_BASE_L", 30, 12) {
    m_childTitles = {TITLE_WATCHDOG_SIMULATE};
}

HU_SysWatchdogDlg::~HU_SysWatchdogDlg() = default;

void HU_SysWatchdogDlg::DoDataExchange(CDataExchange* dx) {
    CPageFrame::DoDataExchange(dx);
    DDX_Control(dx, IDC_SYSWATCHDOG_HOME, m_home);
    DDX_Control(dx, IDC_SYSWATCHDOG_TIMER_SWITCH, m_switch);
    DDX_Control(dx, IDC_SYSWATCHDOG_RESET, m_reset);
    for (int i = 0; i < kTimeoutCount; ++i) DDX_Control(dx, kTimeouts[i].id, m_timeouts[i]);
}

BOOL HU_SysWatchdogDlg::OnInitDialog() {
    CPageFrame::OnInitDialog();
    m_home.Place(40, 445, 0, 0, L"IDB_SYSWATCHDOG_HOME_L", L"IDB_SYSWATCHDOG_HOME_L");
    m_switch.Place(282, 90, 0, 0, L"IDB_SYSWATCHDOG_TIMER_OFF_L", L"IDB_SYSWATCHDOG_TIMER_ON_L");
    m_reset.Place(520, 410, 0, 0, L"IDB_SYSWATCHDOG_SIMULATE_L", L"IDB_SYSWATCHDOG_SIMULATE_L");
    for (int i = 0; i < kTimeoutCount; ++i)
        m_timeouts[i].Place(kTimeouts[i].x, kTimeouts[i].y, 0, 0, kTimeouts[i].imageOff, kTimeouts[i].imageOn);

    m_opening = TakeOpeningReads(m_openingReads);
    if (ClosedWhileOpening()) return FALSE;
    getWatchdogStatus();
    m_switch.m_state = m_bWatchdog_timer_Switch;
    std::wstring hardType = mainini::HardTypeText();
    TraceOutLong(L"PROJECT HARD_TYPE = <%ls>", hardType.c_str());
    getWatchdogTimerValue();
    m_opening.reset();
    ShowSwitchLayout();
    return FinishInitDialog();
}

void HU_SysWatchdogDlg::StartOpeningReads() {
    m_openingReads.Start([] {
        CQuorlan quorlan;
        OpeningValues v;
        MakeRead(v.status, [&](int* p) { return quorlan.vTimer_WatchdogTimerStatus(p); });
        MakeRead(v.code, [&](unsigned char* p) { return quorlan.vTimer_WatchdogTimerGet(p); });
        return v;
    });
}

void HU_SysWatchdogDlg::getWatchdogStatus() {
    int status = 0;
    int ok = TakeRead(m_opening ? &m_opening->status : nullptr, &status,
                      [&](int* p) { return m_quorlan.vTimer_WatchdogTimerStatus(p); });
    TraceOut(L"getWatchdogStatus: vTimer_WatchdogTimerStatus: bRet = %d, bStatus = %d", ok, status);
    m_bWatchdog_timer_Switch = status == 1 ? 1 : 0;
}

void HU_SysWatchdogDlg::getWatchdogTimerValue() {
    unsigned char code = 0;
    int ok = TakeRead(m_opening ? &m_opening->code : nullptr, &code,
                      [&](unsigned char* p) { return m_quorlan.vTimer_WatchdogTimerGet(p); });
    TraceOut(L"getWatchdogTimerValue: vTimer_WatchdogTimerGet: bRet = %d, watchDogtimer = %d", ok, code);
    // A time-out that could not be read is shown as none (never as 1 s).
    m_timeoutSeconds = ok ? SecondsOfCode(code) : 0;
    TraceOut(L"timevalue = <%d>", m_timeoutSeconds);
}

void HU_SysWatchdogDlg::ShowSwitchLayout() {
    bool on = m_bWatchdog_timer_Switch != 0;
    m_reset.ShowWindow(on ? SW_SHOW : SW_HIDE);
    m_reset.EnableWindow(on ? TRUE : FALSE);
    if (on) RunningLayout();
    else StoppedLayout();
}

void HU_SysWatchdogDlg::RunningLayout() {
    for (CMyBitmapButton& b : m_timeouts) {
        b.ShowWindow(SW_HIDE);
        b.EnableWindow(FALSE);
    }
    int slot = TimeoutSlot(m_timeoutSeconds);
    if (slot < 0) return;
    CMyBitmapButton& b = m_timeouts[slot];
    b.MoveWindow(kRunningX, kRunningY, kTimeoutButtonWidth, kTimeoutButtonHeight);
    b.m_state = 1;
    b.ShowWindow(SW_SHOW);
    b.Redraw();
}

void HU_SysWatchdogDlg::StoppedLayout() {
    // Every button in its grid place, whatever time-out was read: the one that stood
    // alone in the middle while the watchdog ran goes back too.
    for (int i = 0; i < kTimeoutCount; ++i) {
        CMyBitmapButton& b = m_timeouts[i];
        b.MoveWindow(kTimeouts[i].x, kTimeouts[i].y, kTimeoutButtonWidth, kTimeoutButtonHeight);
        b.ShowWindow(SW_SHOW);
        b.EnableWindow(TRUE);
        b.m_state = 0;
    }
    TraceOut(L"timevalue = <%d>", m_timeoutSeconds);
    int slot = TimeoutSlot(m_timeoutSeconds);
    if (slot >= 0) m_timeouts[slot].m_state = 1;
    for (CMyBitmapButton& b : m_timeouts) b.Redraw();
}

BOOL HU_SysWatchdogDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        int id = LOWORD(wParam);
        switch (id) {
            case IDC_SYSWATCHDOG_HOME: OnClicked_SyswatchdogHome(); return TRUE;
            case IDC_SYSWATCHDOG_TIMER_SWITCH: OnClicked_SyswatchdogTimerSwitch(); return TRUE;
            case IDC_SYSWATCHDOG_RESET: OnClicked_SyswatchdogReset(); return TRUE;
            default: break;
        }
        for (const TimeoutButton& t : kTimeouts) {
            if (t.id == id) {
                setWatchdogTimerValue(t.seconds);
                return TRUE;
            }
        }
    }
    return CPageFrame::OnCommand(wParam, lParam);
}

void HU_SysWatchdogDlg::OnClicked_SyswatchdogHome() {
    TraceOut(L"HU_SysWatchdogDlg:OnClicked_SyswatchdogHome");
    CDialog::OnCancel();
}

void HU_SysWatchdogDlg::setWatchdogTimerValue(int seconds) {
    if (m_switchWork.Busy()) return;
    m_timeoutSeconds = seconds;
    StoppedLayout();
    TraceOut(L"HU_SysWatchdogDlg: setWatchdogTimerValue()");
    int ok = m_quorlan.vTimer_WatchdogTimerSet(CodeOfSeconds(seconds));
    TraceOut(L"setWatchdogTimerValue: vTimer_WatchdogTimerSet: bRet = %d, timerValue = %d", ok, seconds - 1);
    // Show what the EC holds: a write that did not take leaves the stored time-out lit.
    getWatchdogTimerValue();
    if (m_timeoutSeconds != seconds) StoppedLayout();
}

void HU_SysWatchdogDlg::OnClicked_SyswatchdogTimerSwitch() {
    if (m_switchWork.Busy()) {
        m_switch.m_state = m_bWatchdog_timer_Switch;  // a press during a switch: the image as it was
        m_switch.Redraw();
        return;
    }
    m_bWatchdog_timer_Switch = !m_bWatchdog_timer_Switch;
    const int on = m_bWatchdog_timer_Switch ? 1 : 0;
    TraceOut(on ? L"OnClicked_SyswatchdogTimerSwitch: watchdog timer to ON"
                : L"OnClicked_SyswatchdogTimerSwitch: watchdog timer to OFF");
    // The switch, and the state read after it, on the switch worker.
    struct Done {
        int ok = 0;
        LibraryRead<int> status;
    };
    auto done = std::make_shared<Done>();
    SwitchJob job;
    job.work = [on, done](HANDLE) {
        CQuorlan quorlan;
        done->ok = quorlan.vTimer_WatchdogTimerSwitch(on);
        if (!done->ok) return;
        MakeRead(done->status, [&](int* p) { return quorlan.vTimer_WatchdogTimerStatus(p); });
    };
    job.record = [on, done] {
        // A switch-on starts the kick timer on the worker, which has no message loop: this
        // thread takes it over, also after a switch-on that failed (its timer goes on).
        if (on) CQuorlan().vTimer_WatchdogTimerKickHere();
        TraceOut(L"OnClicked_SyswatchdogTimerSwitch: vTimer_WatchdogTimerSwitch: bRet = %d, m_bWatchdog_timer_Switch = %d",
                 done->ok, on);
        if (!done->ok) return;
        // The next start switches the watchdog as the EC holds it now.
        mainini::WriteInt(L"SYS_WATCHDOG", L"IS_ENABLED", RecordedState(on, done->status));
    };
    job.apply = [this, on, done] {
        if (!done->ok) {
            ReportToUser(this, L"Set watchdog timer fail.");
            if (!IsWindow()) return;
            m_bWatchdog_timer_Switch = on ? 0 : 1;
            m_switch.m_state = m_bWatchdog_timer_Switch;
            m_switch.Redraw();
            ApplySwitchEnables();
            return;
        }
        int status = 0;
        int statusOk =
            TakeRead(&done->status, &status, [&](int* p) { return m_quorlan.vTimer_WatchdogTimerStatus(p); });
        TraceOut(L"getWatchdogStatus: vTimer_WatchdogTimerStatus: bRet = %d, bStatus = %d", statusOk, status);
        m_switch.m_state = m_bWatchdog_timer_Switch;
        m_switch.Redraw();
        getWatchdogTimerValue();
        ShowSwitchLayout();
        ApplySwitchEnables();
    };
    m_switch.EnableWindow(FALSE);
    m_reset.EnableWindow(FALSE);
    for (CMyBitmapButton& b : m_timeouts) b.EnableWindow(FALSE);
    if (!m_switchWork.Start(std::move(job))) ApplySwitchEnables();  // the program is ending
}

int HU_SysWatchdogDlg::RecordedState(int switched, const LibraryRead<int>& status) {
    if (status.made && status.ok) return status.value == 1 ? 1 : 0;
    return switched;
}

void HU_SysWatchdogDlg::ApplySwitchEnables() {
    bool on = m_bWatchdog_timer_Switch != 0;
    m_switch.EnableWindow(TRUE);
    m_reset.EnableWindow(on ? TRUE : FALSE);
    // While the watchdog runs its time-out is shown alone, and is not a button.
    for (CMyBitmapButton& b : m_timeouts) b.EnableWindow(on ? FALSE : TRUE);
}

void HU_SysWatchdogDlg::OnClicked_SyswatchdogReset() {
    if (m_switchWork.Busy()) return;
    TraceOut(L"OnClicked_SyswatchdogReset: watchdog timer simulate");
    int ok = m_quorlan.vTimer_WatchdogTimerSimulate();
    TraceOut(L"OnClicked_SyswatchdogReset: vTimer_WatchdogTimerSimulate: bRet = %d", ok);
    if (!ok) {
        ReportToUser(this, L"Watchdog simulate fail.");
        return;
    }
    // The pop-up of an earlier simulation goes now; its object once its loop has ended.
    AfxDestroyAndDelete(m_pSimulateDlg);
    m_pSimulateDlg = new HU_WatchdogSimulateDlg();
    m_pSimulateDlg->DoModal();
}

void HU_SysWatchdogDlg::DestroyChildPages() { AfxDestroyAndDelete(m_pSimulateDlg); }
