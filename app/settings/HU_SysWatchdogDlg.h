// The watchdog page: switches the hardware watchdog on and off, chooses its time-out
// (1 to 256 s, while it is off) and, while it is on, simulates a hang. The watchdog lives
// in the EC and is kicked by the system-status library from the user-interface thread;
// the page reads its state and time-out again at every opening and after every switch.
// A switch and the state read after it are switch work (SwitchWork.h: an EC that never shows
// its status makes them take seconds): the page stays usable with its switches disabled, and
// the user-interface thread takes the kicks over from the worker as soon as its switch is
// made. The enabled state goes to [SYS_WATCHDOG] IS_ENABLED, as the EC holds it after the
// switch, so that the next start switches it on again.
// A state that could not be read (another user keeps the EC) is shown as unknown: neither
// layout, no time-out to choose, no RESET; the switch then reads the state again first.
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
    bool m_statusKnown = false;        // the last read of the state took
    int m_timeoutSeconds = 0;          // the time-out the EC holds; 0 when it could not be read
    // A switch of this page whose outcome could not be read (-1: none): what it switched to.
    // Its record waits for the next read that takes.
    int m_unreadSwitch = -1;
    HU_WatchdogSimulateDlg* m_pSimulateDlg = nullptr;

    // How long a switch's work reads the state again while another user keeps the EC (the
    // page may go meanwhile: its record then follows what the EC holds once it is free).
    static constexpr DWORD kStateReadBoundMs = 30000;
    static constexpr DWORD kStateReadRetryMs = 200;
    // How long a switch-on's work waits for the user-interface thread to take its kicks over.
    static constexpr DWORD kHandOverWaitMs = 3000;
    // On the switch worker after a switch-on: the user-interface thread takes the kick timer
    // over and kicks; returns once it has (at most kHandOverWaitMs, or the stop).
    static void HandKicksToUiThread(HANDLE stop);
    // The state after a switch: read, and read again (within kStateReadBoundMs, unless `stop`
    // comes) while it cannot be.
    static void ReadStateAfterSwitch(CQuorlan& quorlan, LibraryRead<int>& status, HANDLE stop);

private:
    // The state and the time-out as the page takes them: from a read the worker made
    // (`made`, when it made it) or from the library now; traced as the page always does.
    void getWatchdogStatus(LibraryRead<int>* made = nullptr);
    void getWatchdogTimerValue(LibraryRead<unsigned char>* made = nullptr);
    // The switch pressed while the state is unknown: the state and the time-out are read
    // again (on the worker) and shown; no switch is made. A read that fails again is
    // reported with the page's failure message.
    void ReadStateAgain();
    void ShowSwitchLayout();
    void UnknownLayout();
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
