// The system settings menu: the entry page of the settings area. Eight skinned buttons
// (the power-management, I/O configuration, watchdog, wake-up, brightness and
// programmable-button pages, the emergency-button clear, Home), the UPS label and the
// UPS battery capacity.
#pragma once

#include "MyBitmapButton.h"
#include "OpeningReads.h"
#include "PageFrame.h"
#include "Quorlan.h"

#include <string>

class CMyBitmapButton;

class HU_SystemSettingDlg : public CPageFrame {
public:
    // Records itself as the open settings page (SetSettingPageSlot).
    HU_SystemSettingDlg();
    ~HU_SystemSettingDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    // The UPS capacity is read on a worker while the window is made.
    void StartOpeningReads() override;
    BOOL OnInitDialog() override;
    void OnPaint() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL DestroyWindow() override;
    void DestroyChildPages() override;

    void OnClicked_SystemsettingHome();
    void OnClicked_SysPowermgt();
    void OnClicked_SysIoconf();
    void OnClicked_SysWatchdog();
    void OnClicked_SysWakeup();
    void OnClicked_SysBrightness();
    void OnClicked_SysProgbutton();
    void OnClicked_SysEmergencybutton();
    void getUPSStatus();

    CQuorlan m_quorlan;
    CStatic m_upsText;
    CMyBitmapButton m_home, m_powerMgt, m_ups, m_ioConf, m_watchdog, m_wakeup, m_emergency, m_brightness, m_progButton;
    // The main dialog that opened the menu (set before DoModal; not used by the menu).
    CWnd* m_pMainDlg = nullptr;

    // Whether this computer has the emergency button (asked once per opening).
    bool m_hasEmergencyButton = false;

private:
    OpeningReads<LibraryRead<int>> m_openingUps;
};

// Where the open settings page is recorded for the hot-key window (its
// m_pSystemSettingDlg): the page writes itself there when constructed and clears it in
// DestroyWindow (only while it is still the one recorded). Null: recorded nowhere.
void SetSettingPageSlot(CWnd** slot);

// Whether the computer has the emergency button: the model that has it, as the
// device-information library reports.
bool HasEmergencyButton();

// The main dialog's openers of the settings page (its p_SystemSettingDlg): the page
// frame's opening steps with the main dialog handed over; whether a page object is
// recorded; destroy the recorded page's window (the object stays: its DoModal may still
// be on the stack) and clear the pointer.
extern HU_SystemSettingDlg* p_SystemSettingDlg;
INT_PTR OpenSystemSettingPage(CWnd* mainDlg, CMyBitmapButton* clicked);
bool HasSystemSettingPage();
void DestroySystemSettingPage();
