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

void HU_SysWatchdogDlg::getWatchdogStatus(LibraryRead<int>* made) {
    int status = 0;
    if (!made && m_opening) made = &m_opening->status;
    int ok = TakeRead(made, &status, [&](int* p) { return m_quorlan.vTimer_WatchdogTimerStatus(p); });
    TraceOut(L"getWatchdogStatus: vTimer_WatchdogTimerStatus: bRet = %d, bStatus = %d", ok, status);
    // A state that could not be read is not taken for "off": nothing acts on it.
    m_statusKnown = ok != 0;
    if (ok) m_bWatchdog_timer_Switch = status == 1 ? 1 : 0;
}

void HU_SysWatchdogDlg::getWatchdogTimerValue(LibraryRead<unsigned char>* made) {
    unsigned char code = 0;
    if (!made && m_opening) made = &m_opening->code;
    int ok = TakeRead(made, &code, [&](unsigned char* p) { return m_quorlan.vTimer_WatchdogTimerGet(p); });
    TraceOut(L"getWatchdogTimerValue: vTimer_WatchdogTimerGet: bRet = %d, watchDogtimer = %d", ok, code);
    // A time-out that could not be read is shown as none (never as 1 s).
    m_timeoutSeconds = ok ? SecondsOfCode(code) : 0;
    TraceOut(L"timevalue = <%d>", m_timeoutSeconds);
}

void HU_SysWatchdogDlg::ShowSwitchLayout() {
    m_switch.m_state = m_statusKnown ? m_bWatchdog_timer_Switch : 0;
    m_switch.Redraw();
    bool on = m_statusKnown && m_bWatchdog_timer_Switch != 0;
    m_reset.ShowWindow(on ? SW_SHOW : SW_HIDE);
    m_reset.EnableWindow(on ? TRUE : FALSE);
    if (!m_statusKnown) UnknownLayout();
    else if (on) RunningLayout();
    else StoppedLayout();
}

void HU_SysWatchdogDlg::UnknownLayout() {
    for (CMyBitmapButton& b : m_timeouts) {
        b.ShowWindow(SW_HIDE);
        b.EnableWindow(FALSE);
    }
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
    if (m_switchWork.Busy() || !m_statusKnown || m_bWatchdog_timer_Switch) return;
    // The time-out is written only to a watchdog that is off: a running one keeps the kick
    // period of its switch-on, which a shorter time-out would outrun. The state is read
    // again first (another program, or a switch, may have changed it).
    getWatchdogStatus(nullptr);
    if (!m_statusKnown || m_bWatchdog_timer_Switch) {
        TraceOut(L"setWatchdogTimerValue: the watchdog is %ls: the time-out stays as it is",
                 m_statusKnown ? L"on" : L"in a state that could not be read");
        ShowSwitchLayout();
        ApplySwitchEnables();
        return;
    }
    m_timeoutSeconds = seconds;
    StoppedLayout();
    TraceOut(L"HU_SysWatchdogDlg: setWatchdogTimerValue()");
    int ok = m_quorlan.vTimer_WatchdogTimerSet(CodeOfSeconds(seconds));
    TraceOut(L"setWatchdogTimerValue: vTimer_WatchdogTimerSet: bRet = %d, timerValue = %d", ok, seconds - 1);
    // Show what the EC holds: a write that did not take leaves the stored time-out lit.
    getWatchdogTimerValue();
    if (m_timeoutSeconds != seconds) StoppedLayout();
}

void HU_SysWatchdogDlg::HandKicksToUiThread(HANDLE stop) {
    HANDLE taken = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!taken) return;
    // The task may run after this wait has given up: it owns a handle of its own.
    HANDLE signal = nullptr;
    HANDLE process = ::GetCurrentProcess();
    if (!::DuplicateHandle(process, taken, process, &signal, 0, FALSE, DUPLICATE_SAME_ACCESS)) signal = nullptr;
    RunOnUiThreadAtOnce([signal] {
        CQuorlan().vTimer_WatchdogTimerKickHere();
        if (signal) {
            ::SetEvent(signal);
            ::CloseHandle(signal);
        }
    });
    HANDLE waits[2] = {taken, stop};
    if (signal) ::WaitForMultipleObjects(2, waits, FALSE, kHandOverWaitMs);
    ::CloseHandle(taken);
}

void HU_SysWatchdogDlg::ReadStateAfterSwitch(CQuorlan& quorlan, LibraryRead<int>& status, HANDLE stop) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        MakeRead(status, [&](int* p) { return quorlan.vTimer_WatchdogTimerStatus(p); });
        if (status.ok || ::GetTickCount() - start >= kStateReadBoundMs) return;
        if (::WaitForSingleObject(stop, kStateReadRetryMs) == WAIT_OBJECT_0) return;
    }
}

void HU_SysWatchdogDlg::OnClicked_SyswatchdogTimerSwitch() {
    if (m_switchWork.Busy()) {
        m_switch.m_state = m_statusKnown ? m_bWatchdog_timer_Switch : 0;  // a press during a switch: the image as it was
        m_switch.Redraw();
        return;
    }
    if (!m_statusKnown) {
        ReadStateAgain();
        return;
    }
    m_bWatchdog_timer_Switch = !m_bWatchdog_timer_Switch;
    const int on = m_bWatchdog_timer_Switch ? 1 : 0;
    TraceOut(on ? L"OnClicked_SyswatchdogTimerSwitch: watchdog timer to ON"
                : L"OnClicked_SyswatchdogTimerSwitch: watchdog timer to OFF");
    m_switch.m_state = on;
    m_switch.Redraw();
    // The switch, and the state read after it, on the switch worker.
    struct Done {
        int ok = 0;
        LibraryRead<int> status;
        LibraryRead<unsigned char> code;
        // The EC holds the choice: the switch took, also when its own read-back could not
        // tell (another user kept the EC then).
        bool Took(int on) const { return ok || (status.ok && status.value == on); }
    };
    auto done = std::make_shared<Done>();
    SwitchJob job;
    job.work = [on, done](HANDLE stop) {
        CQuorlan quorlan;
        done->ok = quorlan.vTimer_WatchdogTimerSwitch(on);
        // A switch-on starts the kick timer here, on a worker without a message loop: the
        // user-interface thread takes it over at once (also after a switch-on that failed,
        // whose timer goes on), not after the reads below, which can take seconds. They wait
        // for its first kick: with a slow EC a read holds the EC for a second or more.
        if (on) HandKicksToUiThread(stop);
        ReadStateAfterSwitch(quorlan, done->status, stop);
        if (done->Took(on)) MakeRead(done->code, [&](unsigned char* p) { return quorlan.vTimer_WatchdogTimerGet(p); });
    };
    job.record = [on, done] {
        TraceOut(L"OnClicked_SyswatchdogTimerSwitch: vTimer_WatchdogTimerSwitch: bRet = %d, m_bWatchdog_timer_Switch = %d",
                 done->ok, on);
        // The next start switches the watchdog as the EC holds it now.
        if (done->status.ok && (done->ok || done->status.value == on))
            mainini::WriteInt(L"SYS_WATCHDOG", L"IS_ENABLED", done->status.value == 1 ? 1 : 0);
        else if (done->ok)
            mainini::WriteInt(L"SYS_WATCHDOG", L"IS_ENABLED", on);
        else if (!done->status.ok)
            TraceOut(L"OnClicked_SyswatchdogTimerSwitch: the watchdog's state could not be read after the switch");
    };
    job.apply = [this, on, done] {
        m_bWatchdog_timer_Switch = on ? 0 : 1;  // as it was, unless the EC says otherwise
        getWatchdogStatus(&done->status);
        if (!m_statusKnown && done->ok) {
            // The switch's own read-back saw the choice; only the read after it failed.
            m_statusKnown = true;
            m_bWatchdog_timer_Switch = on;
        }
        m_unreadSwitch = m_statusKnown ? -1 : on;
        if (done->Took(on)) getWatchdogTimerValue(&done->code);
        ShowSwitchLayout();
        ApplySwitchEnables();
        // The page shows what the EC holds; a switch that did not take (or whose outcome is
        // not known) is reported.
        if (!done->Took(on)) ReportToUser(this, L"Set watchdog timer fail.");
    };
    m_switch.EnableWindow(FALSE);
    m_reset.EnableWindow(FALSE);
    for (CMyBitmapButton& b : m_timeouts) b.EnableWindow(FALSE);
    if (!m_switchWork.Start(std::move(job))) {  // the program is ending
        ShowSwitchLayout();
        ApplySwitchEnables();
    }
}

void HU_SysWatchdogDlg::ReadStateAgain() {
    TraceOut(L"OnClicked_SyswatchdogTimerSwitch: the watchdog's state is not known: it is read again");
    struct Done {
        LibraryRead<int> status;
        LibraryRead<unsigned char> code;
    };
    auto done = std::make_shared<Done>();
    const int unread = m_unreadSwitch;
    SwitchJob job;
    job.work = [done](HANDLE) {
        CQuorlan quorlan;
        MakeRead(done->status, [&](int* p) { return quorlan.vTimer_WatchdogTimerStatus(p); });
        MakeRead(done->code, [&](unsigned char* p) { return quorlan.vTimer_WatchdogTimerGet(p); });
    };
    job.record = [unread, done] {
        // A switch of this page whose outcome could not be read: recorded as the EC holds it.
        if (unread >= 0 && done->status.ok)
            mainini::WriteInt(L"SYS_WATCHDOG", L"IS_ENABLED", done->status.value == 1 ? 1 : 0);
    };
    job.apply = [this, done] {
        getWatchdogStatus(&done->status);
        getWatchdogTimerValue(&done->code);
        if (m_statusKnown) m_unreadSwitch = -1;
        ShowSwitchLayout();
        ApplySwitchEnables();
        if (!m_statusKnown) ReportToUser(this, L"Set watchdog timer fail.");
    };
    m_switch.EnableWindow(FALSE);
    if (!m_switchWork.Start(std::move(job))) ApplySwitchEnables();
}

void HU_SysWatchdogDlg::ApplySwitchEnables() {
    bool on = m_statusKnown && m_bWatchdog_timer_Switch != 0;
    bool off = m_statusKnown && m_bWatchdog_timer_Switch == 0;
    m_switch.EnableWindow(TRUE);
    m_reset.EnableWindow(on ? TRUE : FALSE);
    // While the watchdog runs its time-out is shown alone, and is not a button; while its
    // state is not known no time-out is offered.
    for (CMyBitmapButton& b : m_timeouts) b.EnableWindow(off ? TRUE : FALSE);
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
