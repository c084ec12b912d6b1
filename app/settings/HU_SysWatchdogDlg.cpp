#include "HU_SysWatchdogDlg.h"

#include "SettingsCommon.h"
#include "settings_resource.h"

#include <shellcore/mainini.h>
#include <shellcore/trace.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {
const int kTimeoutButtonWidth = 91, kTimeoutButtonHeight = 97;
const int kRunningX = 540, kRunningY = 245;  // the time-out shown alone while the watchdog runs

// A switch-on made on a worker leaves the kick timer with that worker until this thread
// takes it over. This thread does so as soon as the worker is done, from whichever loop runs
// then: a page opened meanwhile runs its modal loop inside the switching page's wait, and the
// switching page may be gone. A thread timer of the user-interface thread watches the
// switches under way; it belongs to the process, as the kick timer does, not to a page.
class KickTakeover {
public:
    // Before the worker starts: `done` is set once its switch has returned.
    static void Watch(std::shared_ptr<const std::atomic<bool>> done) {
        s_pending.push_back(std::move(done));
        if (!s_timer) s_timer = ::SetTimer(nullptr, 0, kPollMs, Tick);
    }
    // After the wait for the worker: takes the kicks over now unless the timer has.
    static void Finish(const std::shared_ptr<const std::atomic<bool>>& done) {
        auto it = std::find(s_pending.begin(), s_pending.end(), done);
        if (it == s_pending.end()) return;
        s_pending.erase(it);
        StopWhenIdle();
        TakeOver();
    }

private:
    static constexpr UINT kPollMs = 20;
    static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
        if (id != s_timer) {
            ::KillTimer(nullptr, id);
            return;
        }
        auto done = std::remove_if(s_pending.begin(), s_pending.end(), [](const auto& d) { return d->load(); });
        bool any = done != s_pending.end();
        s_pending.erase(done, s_pending.end());
        StopWhenIdle();
        if (any) TakeOver();
    }
    static void StopWhenIdle() {
        if (s_pending.empty() && s_timer) {
            ::KillTimer(nullptr, s_timer);
            s_timer = 0;
        }
    }
    static void TakeOver() {
        CQuorlan quorlan;
        quorlan.vTimer_WatchdogTimerKickHere();
    }
    static inline std::vector<std::shared_ptr<const std::atomic<bool>>> s_pending;
    static inline UINT_PTR s_timer = 0;
};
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
    if (m_busy) return;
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
    if (m_busy) {
        m_switch.m_state = m_bWatchdog_timer_Switch;  // a press during a switch: the image as it was
        m_switch.Redraw();
        return;
    }
    PageSwitchScope scope(*this, m_busy, {&m_switch, &m_reset}, [this] { ApplySwitchEnables(); });
    for (CMyBitmapButton& b : m_timeouts) b.EnableWindow(FALSE);
    m_bWatchdog_timer_Switch = !m_bWatchdog_timer_Switch;
    TraceOut(m_bWatchdog_timer_Switch ? L"OnClicked_SyswatchdogTimerSwitch: watchdog timer to ON"
                                      : L"OnClicked_SyswatchdogTimerSwitch: watchdog timer to OFF");
    // The switch on the worker. A switch-on starts the kick timer on the thread that makes
    // it: this thread takes it over as soon as the worker is done, whatever ran meanwhile
    // (the page may be gone by then), and kicks while the state is read on the worker too.
    struct SwitchValues {
        int ok = 0;
        std::atomic<bool> switched{false};
        LibraryRead<int> status;
    };
    const int on = m_bWatchdog_timer_Switch ? 1 : 0;
    auto values = std::make_shared<SwitchValues>();
    std::shared_ptr<const std::atomic<bool>> switched(values, &values->switched);
    if (on) KickTakeover::Watch(switched);
    RunOnSwitchWorker(m_switchWorker, [on, values] {
        CQuorlan quorlan;
        values->ok = quorlan.vTimer_WatchdogTimerSwitch(on);
        values->switched = true;
    });
    if (on) KickTakeover::Finish(switched);
    if (values->ok && IsWindow()) {
        RunOnSwitchWorker(m_switchWorker, [values] {
            CQuorlan quorlan;
            MakeRead(values->status, [&](int* p) { return quorlan.vTimer_WatchdogTimerStatus(p); });
        });
    }
    int ok = values->ok;
    TraceOut(L"OnClicked_SyswatchdogTimerSwitch: vTimer_WatchdogTimerSwitch: bRet = %d, m_bWatchdog_timer_Switch = %d",
             ok, m_bWatchdog_timer_Switch);
    if (!ok) {
        if (IsWindow()) ReportToUser(this, L"Set watchdog timer fail.");
        if (!IsWindow()) return;
        m_bWatchdog_timer_Switch = !m_bWatchdog_timer_Switch;
        m_switch.m_state = m_bWatchdog_timer_Switch;
        m_switch.Redraw();
        return;
    }
    // The record follows the hardware, also when the page went meanwhile.
    mainini::WriteInt(L"SYS_WATCHDOG", L"IS_ENABLED", m_bWatchdog_timer_Switch);
    if (!IsWindow()) return;
    int status = 0;
    int statusOk = TakeRead(&values->status, &status, [&](int* p) { return m_quorlan.vTimer_WatchdogTimerStatus(p); });
    TraceOut(L"getWatchdogStatus: vTimer_WatchdogTimerStatus: bRet = %d, bStatus = %d", statusOk, status);
    m_switch.m_state = m_bWatchdog_timer_Switch;
    m_switch.Redraw();
    getWatchdogTimerValue();
    ShowSwitchLayout();
}

void HU_SysWatchdogDlg::ApplySwitchEnables() {
    bool on = m_bWatchdog_timer_Switch != 0;
    m_switch.EnableWindow(TRUE);
    m_reset.EnableWindow(on ? TRUE : FALSE);
    // While the watchdog runs its time-out is shown alone, and is not a button.
    for (CMyBitmapButton& b : m_timeouts) b.EnableWindow(on ? FALSE : TRUE);
}

void HU_SysWatchdogDlg::OnClicked_SyswatchdogReset() {
    if (m_busy) return;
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
