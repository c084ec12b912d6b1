// The WWAN setting page: the WWAN module's radio (enabled or disabled) and the SIM slot,
// each a pending toggle that the OK button beside it applies; after the switch the
// communication page that opened this page is refreshed and this page closes.
#pragma once

#include "MyBitmapButton.h"
#include "PageFrame.h"
#include "StatusCommon.h"
#include "Quorlan.h"
#include "Wendrak.h"

// Pending states that outlive the page (program-wide): the module radio (1 enabled,
// 0 at program start) and the SIM slot (0 slot 1, 1 slot 2; 1 at program start).
extern int m_bRF_Switch;
extern int m_bSimSlot;

class HU_CommWwanDlg : public CPageFrame {
public:
    HU_CommWwanDlg();
    ~HU_CommWwanDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void OnClicked_RfSwitch();
    void OnClicked_CommSimSlot();
    void OnClicked_RfSwitchOk();
    void OnClicked_SimSlotOk();
    void GetAllCommWWanStatus();

    bool IsLP3800() const { return m_hard_type == 1 || m_hard_type == 2; }

    // The communication page that opened this one (receives WM_REFRESH_COMM_STATUS while
    // it lives).
    HWND m_hOpener = nullptr;
    int m_hard_type = 0;
    int IsQuectelCard = 0;
    int m_slotChanged = 0;
    CWendrak m_wendrak;  // constructed first
    CQuorlan m_quorlan;  // constructed and destroyed with the page; not used here

    CMyBitmapButton m_rfSwitch, m_simSlot, m_rfOk, m_simSlotOk, m_smsSwitch, m_smsOk, m_smsStringOk;
    CStatic m_noSim;
    CEdit m_smsString, m_info;

private:
    // Sends the refresh to the opener when it is still a live communication page.
    void RefreshOpener();
    // After a switch made or failed: the opener refreshed, then the page ends.
    void EndAfterSwitch();
    void Hide(CWnd& control, bool disable);
    bool m_busy = false;
};
