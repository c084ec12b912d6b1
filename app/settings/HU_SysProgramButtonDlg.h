// The programmable-buttons page: one skinned combo box per hardware button with the
// function it runs. A choice is written into the key map at once and the hot-key window
// reloads it, so the next press runs the new function. Two layouts: F1 to F5 on the
// HX4400, nine rows on the LP5120 and LP5110 whose Fn-set switch shows F1 to F9 or F10
// to F18. "User Defined Command" binds the button to its own program, set in the editor
// that the row's Other button opens.
#pragma once

#include "BitComboBox.h"
#include "MyBitmapButton.h"
#include "PageFrame.h"
#include "ProgramButtons.h"

#include <vector>

class HU_SysProgButtonsOtherDlg;

class HU_SysProgramButtonDlg : public CPageFrame {
public:
    HU_SysProgramButtonDlg();
    ~HU_SysProgramButtonDlg() override;

    // Runs the page from the template of its layout (m_hard_type).
    INT_PTR DoModal() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnPaint() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void OnBnClicked_ProgramButtonExit();
    void OnClicked_SysProgramFnsetLP5120();
    // A row's combo changed (rows from 1).
    void OnSelchangeRow(int row);
    // A row's Other button: the editor for the button the row shows.
    void OnClickedOther(int row);

    // Set by the opener before DoModal: 0 HX4400, 3 LP5120, 4 LP5110.
    int m_hard_type = 0;

    CMyBitmapButton m_exit, m_fnSet;
    CMyBitmapButton m_hxOther[progbuttons::kHxRows], m_lpOther[progbuttons::kLpRows];
    CBitComboBox m_hxCombo[progbuttons::kHxRows], m_lpCombo[progbuttons::kLpRows];

    // The funid of each binding (index b - 1) as the hot-key window holds it; taken at
    // opening and again after every write, so the rows show what was written.
    std::vector<int> m_bindings;

private:
    progbuttons::Layout m_layout = progbuttons::Layout::None;
    CBitComboBox& Combo(int row);
    CMyBitmapButton& Other(int row);
    void TakeBindings();
    // The display rule: the row's entry and its Other button for the binding it shows.
    void ShowRow(int row);
    void InvalidateControl(CWnd& wnd);
    const wchar_t* BackgroundFor() const;
};

// The editor the page opened last (freed through the deferred delete when replaced).
extern HU_SysProgButtonsOtherDlg* p_SysProgButtonsOtherDlg;
