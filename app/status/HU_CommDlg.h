// The communication page: WWAN power with the WWAN module state and the SIM slot, the
// WLAN and Bluetooth modules (one combined switch, or on the LP3800 a WLAN switch, a
// Bluetooth switch and the WLAN antenna switch), and the way to the WWAN setting page.
//
// One switch at a time: every click handler and the refresh test the busy flag first. The
// WWAN power and the combined WLAN/Bluetooth switch are switch work (SwitchWork.h, with the
// WLAN power-up wait): the page stays usable with its switches disabled, and the records
// follow what the radios then hold, also when the page went meanwhile. While a refresh or
// a switch made on this thread runs, the switches are disabled too, and clicks that queued
// up meanwhile are dropped when it ends. After every nested loop (wait box, message box,
// WWAN setting page) a handler stops at once if the page is gone.
#pragma once

#include "MyBitmapButton.h"
#include "PageFrame.h"
#include "StatusCommon.h"
#include "Quorlan.h"
#include "Wendrak.h"

#include <atomic>
#include <initializer_list>

class HU_CommWwanDlg;

// State of the page that outlives it (program-wide, zero at program start): the radios
// as last shown, so a reopened page starts from the last visit.
struct CommRadioState {
    int m_bWWAN_Switch = 0;
    int m_bWlanModule_Switch = 0;
    int m_bBT_MODULE = 0;
    int m_bWLANBT_MODULE = 0;
    int antenna = 0;          // 0 internal, 1 external
    int simSlotShown = 0;     // 0 slot 1, 1 slot 2
    int wwanModuleState = 0;  // 1 enabled
    int wwanPresent = 0;      // WWAN hardware present
    int wlanPresent = 0;      // WLAN hardware present
};
extern CommRadioState g_commRadios;

class HU_CommDlg : public CPageFrame {
public:
    HU_CommDlg();
    ~HU_CommDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
    void DestroyChildPages() override;

    void OnClicked_DevinfoHome();
    void OnClicked_CommWwanSwitch();
    void OnClicked_WwanSetting();
    void OnClicked_CommWlanModuleSwitch();
    void OnClicked_CommBtModuleSwitch();
    void OnClicked_CommAntSwitch();
    void OnClickedCommWlanbtModuleSwitch();
    LRESULT OnRefreshCommStatus();

    void GetAllCommStatus();
    void GetWwanDetailStatus();
    void GetWlanDetailStatus();
    void GetWlanBtDetailStatus();

    bool IsLP3800() const { return m_hard_type == 1 || m_hard_type == 2; }
    // A refresh, or a switch, runs.
    bool Busy() const { return m_busy || m_switchWork.Busy(); }

    int m_hard_type = 0;
    int m_simPresent = 1;
    int IsQuectelCard = 0;
    int m_cardPresent = 0;
    CWendrak m_wendrak;   // constructed first: the radios
    CQuorlan m_quorlan;   // wake-on-SMS state and string
    // Asks the modem for the wake string (through m_quorlan, while the UI thread waits);
    // declared after m_quorlan, so a read still running ends before the object goes.
    CWorkerThread m_modemWorker;

    CMyBitmapButton m_home, m_wwanSwitch, m_wlanPicture, m_btPicture, m_wwanSetting, m_antSwitch, m_wlanModule,
        m_btModule, m_wlanBtModule;
    CStatic m_labelModule, m_labelSlot, m_labelSms, m_labelSmsString, m_valueModule, m_valueSlot, m_valueSms,
        m_valueSmsString, m_wlanSituationT, m_wlanSituation, m_btSituationT, m_btSituation;

private:
    // While a switch runs: the switches disabled, the busy flag set. Ending it drops the
    // clicks that queued up and gives the switches back their enabled state.
    class SwitchScope : public PageSwitchScope {
    public:
        explicit SwitchScope(HU_CommDlg* page);
        ~SwitchScope();

    private:
        HU_CommDlg* m_page;
    };
    friend class SwitchScope;

    void CardCheck();
    void ApplyWwanSettingRule();
    // The value fields of the WWAN area, by one rule after a refresh and after a switch.
    void ApplyWwanValueVisibility();
    void ApplySwitchEnables();
    // Starts a switch's work with the switches disabled; its result gives them back.
    void StartSwitch(SwitchJob job);
    void SetSwitch(CMyBitmapButton& button, int state);
    void ShowControl(CWnd& control, bool show, bool enable);
    void InvalidateControls(std::initializer_list<int> ids);
    // After a module switch on the LP3800: the WLAN/Bluetooth power (through the WLAN or
    // the Bluetooth call) stays on while either module is on; both power keys record it.
    void FollowModulePower(const wchar_t* handler, bool bluetooth);
    // The WLAN module switch and the read-back of what the radio holds, as the library
    // answered them: library calls only, so it runs on the switch worker as well.
    struct WlanModuleSwitch {
        int on = 0;
        int rc = 0;      // vCM_WLANModuleSwitch
        int error = 0;   // its error when it failed
        int read = 0;    // vCM_WLANModuleStatus, after a switch that did not fail
        int state = -1;
        // 1 only when the radio now holds `on`.
        int Holds() const { return rc && read && state == on ? 1 : 0; }
    };
    static WlanModuleSwitch MakeWlanModuleSwitch(CWendrak& wendrak, int on);
    // Traces what the switch did; returns Holds(), and what the radio holds in *holds when
    // readable.
    static int TakeWlanModuleSwitch(const WlanModuleSwitch& done, int* holds);
    int SwitchWlanModule(int on, int* holds) {
        return TakeWlanModuleSwitch(MakeWlanModuleSwitch(m_wendrak, on), holds);
    }
    // The wake string: asked of the modem (only while WWAN is powered and a card is
    // present) on a worker, while the page keeps dispatching with its switches disabled;
    // the string itself never leaves the worker's buffer, which is wiped after the call.
    // The field always shows "--------".
    void ShowHiddenWakeString();

    bool m_busy = false;           // a refresh, or a switch made on this thread, runs
    std::atomic<int> m_wakeStringResult{0};  // the worker's vWU_WakeOnSMSStringGet result
    DWORD m_switchEndedAt = 0;     // tick count when the last switch ended
};

// The main dialog's openers of the communication page (its p_CommDlg).
extern HU_CommDlg* p_CommDlg;
INT_PTR OpenCommPage(CMyBitmapButton* clicked);
bool HasCommPage();
void DestroyCommPage();
