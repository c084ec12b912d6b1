// The device information page: mainboard, utility, BIOS and EC firmware versions and the
// module name, read once when the page opens.
#pragma once

#include "MyBitmapButton.h"
#include "PageFrame.h"
#include "Ternell.h"

class HU_DevInfoDlg : public CPageFrame {
public:
    HU_DevInfoDlg();

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void OnClicked_DevinfoHome();
    // Fills the value statics (once, at the end of the initialisation).
    void GetAllDeviceInfo();

    CTernell m_ternell;
    CMyBitmapButton m_home;
    // Label and value statics of the rows: PCBA, utility, BIOS, EC, module name, MCU.
    static constexpr int kRows = 6;
    CStatic m_labels[kRows];
    CStatic m_values[kRows];
};

// The main dialog's openers of the page (its p_DevInfoDlg): the page frame's opening
// steps; whether a page object is recorded; destroy the recorded page's window (the
// object once its DoModal has returned) and clear the pointer.
extern HU_DevInfoDlg* p_DevInfoDlg;
INT_PTR OpenDevInfoPage(CMyBitmapButton* clicked);
bool HasDevInfoPage();
void DestroyDevInfoPage();
