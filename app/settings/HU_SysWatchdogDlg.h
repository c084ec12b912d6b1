// The watchdog page: switches the hardware watchdog on and off, chooses its time-out
// (1 to 256 s, while it is off) and, while it is on, simulates a hang. The watchdog lives
// in the EC and is kicked by the system-status library from the user-interface thread;
// the page reads its state and time-out again at every opening and after every switch.
// A switch and the state read after it are switch work (SwitchWork.h: an EC that never shows
// its status makes them take seconds): the page stays usable with its switches disabled, and
// the user-interface thread takes the kicks over from the worker when the work is done.
// The enabled state goes to [SYS_WATCHDOG] IS_ENABLED so that the next start switches it
// on again.
#pragma once

#include "MyBitmapButton.h"
#include "OpeningReads.h"
#include "PageFrame.h"
#include "Quorlan.h"

// The alert shown while a simulated hang runs: only its bitmap; Enter and Escape do
// nothing, the close protocol ends it.
class HU_WatchdogSimulateDlg : public CPageFrame {
public:
    HU_WatchdogSimulateDlg();
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
};

class HU_SysWatchdogDlg : public CPageFrame {
public:
    HU_SysWatchdogDlg();
    ~HU_SysWatchdogDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    // The switch and the time-out are read on a worker while the window is made.
    void StartOpeningReads() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DestroyChildPages() override;

    void OnClicked_SyswatchdogHome();
    void OnClicked_SyswatchdogTimerSwitch();
    void OnClicked_SyswatchdogReset();
    void setWatchdogTimerValue(int seconds);

    // One time-out button of the grid.
    struct TimeoutButton {
        int id;
        int seconds;
        int x, y;
        const wchar_t* imageOff;
        const wchar_t* imageOn;
    };
    static constexpr int kTimeoutCount = 9;
    static const TimeoutButton kTimeouts[kTimeoutCount];
    // The grid slot of a time-out in seconds, or -1 when it is none of the nine.
    static int TimeoutSlot(int seconds);
    // Seconds of an EC time-out code (code + 1) and the code of a time-out.
    static int SecondsOfCode(unsigned char code) { return code + 1; }
    static unsigned char CodeOfSeconds(int seconds) { return static_cast<unsigned char>((seconds - 1) & 0xFF); }

    CQuorlan m_quorlan;
    CMyBitmapButton m_home, m_switch, m_reset;
    CMyBitmapButton m_timeouts[kTimeoutCount];
    int m_bWatchdog_timer_Switch = 0;  // 1: the watchdog is on
    int m_timeoutSeconds = 0;          // the time-out the EC holds; 0 when it could not be read
    HU_WatchdogSimulateDlg* m_pSimulateDlg = nullptr;

private:
    void getWatchdogStatus();
    void getWatchdogTimerValue();
    // What [SYS_WATCHDOG] IS_ENABLED records after a switch to `switched` that took: the state
    // read back after it, or the state switched to when that read failed.
    static int RecordedState(int switched, const LibraryRead<int>& status);
    void ShowSwitchLayout();
    void RunningLayout();
    void StoppedLayout();

    // The controls a switch disables, and what they are given back when it ends.
    void ApplySwitchEnables();

    struct OpeningValues {
        LibraryRead<int> status;
        LibraryRead<unsigned char> code;
    };
    OpeningReads<OpeningValues> m_openingReads;
    std::optional<OpeningValues> m_opening;  // while OnInitDialog runs
};
