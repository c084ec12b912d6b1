// The user-defined command editor: the program that a hardware button starts and its
// description. Each button n (1 to 18) has its own function [FunDef<17+n>]; Save writes
// its command and description, binds the button to it ([KeyDef1-<n>] funid) and has the
// hot-key window reload the key map. The program is picked with the file-open dialog
// (the program picker); the description is typed, with the on-screen keyboard.
#pragma once

#include "MyBitmapButton.h"
#include "PageFrame.h"

#include <string>

class HU_SysProgButtonsOtherDlg : public CPageFrame {
public:
    HU_SysProgButtonsOtherDlg();
    ~HU_SysProgButtonsOtherDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnPaint() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void OnClicked_ProgramButtonOtherExit();
    void OnClicked_ProgramButtonOtherSave();
    void OnClicked_ProgramButtonOtherCancel();
    void OnClicked_ProgramButtonOtherBrowse();
    void OnSetfocus_ProgramButtonOtherRemark();

    // Set by the opener before DoModal: the button, 1 to 18.
    int m_buttonNo = 1;
    // Its user-defined function, 17 + m_buttonNo (set at initialisation).
    int m_funId = 0;
    int m_bIsWow64 = 0;

    CMyBitmapButton m_exit, m_save, m_cancel, m_folder, m_remarkLabel;
    CEdit m_remark;
    CStatic m_command;
    // The texts: the program (shown in m_command) and the description read at opening.
    std::wstring m_strCmd, m_strDescpt;

private:
    void InvalidateControl(CWnd& wnd);
};
