/*
 * Shows which function each programmable button runs and writes a new choice to the key map at
 * once. The hardware type selects one of two layouts, which decides the template, the controls
 * bound and the rows shown. TakeBindings copies function numbers from the host's key map into
 * m_bindings, and ShowRow draws a row from that copy, so the copy must be refreshed after the map
 * changes. The Other button of a row opens the command editor for user-defined functions.
 */
#include "HU_SysProgramButtonDlg.h"

#include "HU_SysProgButtonsOtherDlg.h"
#include "SettingsCommon.h"
#include "settings_resource.h"

#include <shellcore/mainini.h>
#include <shellcore/trace.h>

using namespace progbuttons;

// Handed to OpenPage whenever the Other button of a row opens the editor.
HU_SysProgButtonsOtherDlg* p_SysProgButtonsOtherDlg = nullptr;

namespace {

// Where each row's controls go (pixels on the page) in landscape.
struct RowPlace {
    int comboX, comboY, otherX, otherY;
};
// Indexed by row - 1, as rows count from 1 in the rest of the code.
const RowPlace kHxRowPlaces[kHxRows] = {
    {400, 101, 850, 101}, {400, 184, 850, 183}, {400, 267, 850, 266}, {400, 350, 850, 348}, {400, 437, 850, 431},
};
// Rows 1 to 5 form the left column and rows 6 to 9 the right one.
const RowPlace kLpRowPlaces[kLpRows] = {
    {380, 103, 600, 108}, {380, 190, 600, 197}, {380, 279, 600, 285}, {380, 365, 600, 371}, {380, 452, 600, 459},
    {710, 103, 930, 108}, {710, 190, 930, 197}, {710, 279, 930, 285}, {710, 365, 930, 371},
};
// The height given to a drop-down combo box includes its opened list; kDropListExtra is the room
// for that list.
const int kHxComboWidth = 425, kLpComboWidth = 219, kDropListExtra = 350;

const wchar_t kSetFailText[] = L"Set programmable button fail!";

// Hiding alone would leave the window enabled, so both states change together.
void ShowEnable(CWnd& wnd, bool on) {
    wnd.ShowWindow(on ? SW_SHOW : SW_HIDE);
    wnd.EnableWindow(on ? TRUE : FALSE);
}

}  // namespace

HU_SysProgramButtonDlg::HU_SysProgramButtonDlg()
    : CPageFrame(IDD_SYSPROGRAMBUTTON, L"HU_SysProgramButtonDlg", TITLE_SYS_PROGRAM_BUTTON,
                 L"IDB_SYSPROGRAM_BUTTON_BASE_L", 30, 12),
      m_hxCombo{{471, 470, 472}, {471, 470, 472}, {471, 470, 472}, {471, 470, 472}, {471, 470, 472}},
      m_lpCombo{{496, 495, 497}, {496, 495, 497}, {496, 495, 497}, {496, 495, 497}, {496, 495, 497},
                {496, 495, 497}, {496, 495, 497}, {496, 495, 497}, {496, 495, 497}} {
    m_staticRule = StaticRule::AllHollow;
    m_childTitles = {TITLE_SYS_PROGRAM_BUTTON_OTHER};
    // The customer's key names replace the cursor keys' for the rest of the program.
    if (KeyMapFileExists()) {
        std::wstring custom = mainini::CustomCode();
        TraceOutLong(L"PROJECT CUSTOM_CODE = <%ls>", custom.c_str());
        if (mainini::IsCustomCode(custom, L"JW")) UseCustomerKeyNames();
    }
}

HU_SysProgramButtonDlg::~HU_SysProgramButtonDlg() = default;

// m_hard_type must be set before this call. A type without a layout of its own gets the same
// template as HX4400.
INT_PTR HU_SysProgramButtonDlg::DoModal() {
    // The page is made from its layout's template, with that layout's controls only: each
    // combo box is a window with a drop-down list window of its own, and making them is
    // most of the page's opening.
    m_nIDTemplate = LayoutFor(m_hard_type) == Layout::LP5100 ? IDD_SYSPROGRAMBUTTON_LP5120 : IDD_SYSPROGRAMBUTTON;
    return CPageFrame::DoModal();
}

void HU_SysProgramButtonDlg::DoDataExchange(CDataExchange* dx) {
    CPageFrame::DoDataExchange(dx);
    DDX_Control(dx, IDC_SYSPROGRAM_EXIT, m_exit);
    // The branches must match the template chosen in DoModal, because DDX_Control needs the
    // control to exist in the window. Control ids run on from the first row, so row i + 1 has the
    // first id plus i.
    if (m_layout == Layout::LP5100) {
        DDX_Control(dx, IDC_SYSPROGRAM_FNSET_LP5120, m_fnSet);
        for (int i = 0; i < kLpRows; ++i) {
            DDX_Control(dx, IDC_SYSPROGRAM_F1_COMBO_LP5120 + i, m_lpCombo[i]);
            DDX_Control(dx, IDC_SYSPROGRAM_F1_OTHER_LP5120 + i, m_lpOther[i]);
        }
    } else {
        for (int i = 0; i < kHxRows; ++i) {
            DDX_Control(dx, IDC_SYSPROGRAM_F1_COMBO + i, m_hxCombo[i]);
            DDX_Control(dx, IDC_SYSPROGRAM_F1_OTHER + i, m_hxOther[i]);
        }
    }
}

// Takes a row from 1 up to the layout's row count; there is no range check.
CBitComboBox& HU_SysProgramButtonDlg::Combo(int row) {
    return m_layout == Layout::HX4400 ? m_hxCombo[row - 1] : m_lpCombo[row - 1];
}

CMyBitmapButton& HU_SysProgramButtonDlg::Other(int row) {
    return m_layout == Layout::HX4400 ? m_hxOther[row - 1] : m_lpOther[row - 1];
}

// FnSet changes the LP5100 background because the same nine rows then stand for other keys.
const wchar_t* HU_SysProgramButtonDlg::BackgroundFor() const {
    if (m_layout == Layout::LP5100)
        return FnSetOn() ? L"IDB_SYSPROGRAM_BUTTON_LP5120_BASE_F10_F18_L" : L"IDB_SYSPROGRAM_BUTTON_LP5120_BASE_L";
    return L"IDB_SYSPROGRAM_BUTTON_BASE_L";
}

void HU_SysProgramButtonDlg::InvalidateControl(CWnd& wnd) {
    RECT r;
    wnd.GetWindowRect(&r);
    ScreenToClient(&r);
    InvalidateRect(&r, TRUE);
}

// Entry i holds the function number of binding i + 1. The LP5100 layout has twice as many bindings
// as rows, so its copy covers both FnSet positions and the toggle needs no new read.
void HU_SysProgramButtonDlg::TakeBindings() {
    std::shared_ptr<const KeyMap> map = HostKeyMap();
    m_bindings.assign(m_layout == Layout::LP5100 ? kMaxButton : kHxRows, 0);
    for (size_t i = 0; i < m_bindings.size(); ++i) m_bindings[i] = FunidOfBinding(*map, static_cast<int>(i) + 1);
}

// A binding outside the copy counts as function 0. SetCurSel sends no CBN_SELCHANGE, so showing a
// row does not write the key map. Other appears only if the function is the row's own user-defined
// one.
void HU_SysProgramButtonDlg::ShowRow(int row) {
    int binding = BindingOfRow(m_layout, row, FnSetOn());
    int funid = (binding >= 1 && static_cast<size_t>(binding) <= m_bindings.size()) ? m_bindings[binding - 1] : 0;
    int entry = EntryForFunid(m_layout, row, funid);
    Combo(row).SetCurSel(entry);
    ShowEnable(Other(row), entry == kUserDefinedEntry && IsRowUserFunction(m_layout, row, funid));
}

BOOL HU_SysProgramButtonDlg::OnInitDialog() {
    // Set before the base class runs, since CDialog::OnInitDialog calls DoDataExchange, which
    // branches on m_layout.
    m_layout = LayoutFor(m_hard_type);
    SetBackgroundName(BackgroundFor());
    CPageFrame::OnInitDialog();
    TraceOutLong(L"HU_SysProgramButtonDlg: OnInitDialog() hard_type=[%d]", m_hard_type);
    // Without a layout there are no rows to fill, so no bindings are taken.
    if (m_layout == Layout::None) return FinishInitDialog();

    TakeBindings();
    m_exit.Place(40, 445, 0, 0, L"IDB_SYSPROGRAM_BUTTON_EXIT_L", L"IDB_SYSPROGRAM_BUTTON_EXIT_L");
    bool hx = m_layout == Layout::HX4400;
    // The other layout's controls are not in this layout's template.
    if (!hx) {
        m_fnSet.Place(700, 435, 0, 0, L"IDB_SYSPROGRAM_BUTTON_FN_OFF_L", L"IDB_SYSPROGRAM_BUTTON_FN_ON_L");
        // FnSet is kept outside the page, so a page opened again starts in the position last
        // chosen.
        m_fnSet.m_state = FnSetOn() ? 1 : 0;
    }

    const RowPlace* places = hx ? kHxRowPlaces : kLpRowPlaces;
    const wchar_t* otherImage = hx ? L"IDB_SYSPROGRAM_BUTTON_OTHER_L" : L"IDB_SYSPROGRAM_BUTTON_OTHER_LP5120_L";
    int comboWidth = hx ? kHxComboWidth : kLpComboWidth;
    for (int row = 1; row <= RowCount(m_layout); ++row) {
        const RowPlace& p = places[row - 1];
        Other(row).Place(p.otherX, p.otherY, 0, 0, otherImage, otherImage);
        CBitComboBox& combo = Combo(row);
        // In portrait the combo box stays where it is. In landscape the list room is added to the
        // closed height: a box 25 pixels high gets 375.
        if (!m_bPortrait) {
            RECT r;
            combo.GetWindowRect(&r);
            combo.MoveWindow(p.comboX, p.comboY, comboWidth, (r.bottom - r.top) + kDropListExtra);
        }
        // Added in entry order, because the list index is used as the entry number by ShowRow and
        // OnSelchangeRow. The list must be filled before ShowRow, as an empty one has nothing to
        // select.
        for (int e = 0; e < kEntryCount; ++e) combo.AddString(EntryText(e));
        ShowRow(row);
        if (!hx) InvalidateControl(combo);
    }
    return FinishInitDialog();
}

void HU_SysProgramButtonDlg::OnPaint() { CPageFrame::OnPaint(); }

// Turns a control id back into a row: the first combo id plus 2 is row 3. This relies on
// consecutive ids within each group.
BOOL HU_SysProgramButtonDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam);
    int code = HIWORD(wParam);
    bool hx = m_layout == Layout::HX4400;
    int comboFirst = hx ? IDC_SYSPROGRAM_F1_COMBO : IDC_SYSPROGRAM_F1_COMBO_LP5120;
    int otherFirst = hx ? IDC_SYSPROGRAM_F1_OTHER : IDC_SYSPROGRAM_F1_OTHER_LP5120;
    int rows = RowCount(m_layout);
    if (code == CBN_SELCHANGE && id >= comboFirst && id < comboFirst + rows) {
        OnSelchangeRow(id - comboFirst + 1);
        return TRUE;
    }
    if (code == BN_CLICKED) {
        if (id == IDC_SYSPROGRAM_EXIT) {
            OnBnClicked_ProgramButtonExit();
            return TRUE;
        }
        if (id == IDC_SYSPROGRAM_FNSET_LP5120 && m_layout == Layout::LP5100) {
            OnClicked_SysProgramFnsetLP5120();
            return TRUE;
        }
        if (id >= otherFirst && id < otherFirst + rows) {
            OnClickedOther(id - otherFirst + 1);
            return TRUE;
        }
    }
    return CPageFrame::OnCommand(wParam, lParam);
}

// Nothing is left to save here, as OnSelchangeRow writes at the moment of choice.
void HU_SysProgramButtonDlg::OnBnClicked_ProgramButtonExit() {
    TraceOutLong(L"HU_SysProgramButtonDlg:OnBnClicked_ProgramButtonExit");
    CDialog::OnOK();
}

// The same row stands for a different binding when FnSet is on, so the binding is worked out at
// each change and not stored with the row.
void HU_SysProgramButtonDlg::OnSelchangeRow(int row) {
    int entry = Combo(row).GetCurSel();
    int binding = BindingOfRow(m_layout, row, FnSetOn());
    int funid = FunidForEntry(entry, binding);
    if (funid < 0) return;  // no selection: the binding stays as it is
    ShowEnable(Other(row), entry == kUserDefinedEntry);
    bool written = WriteKeyMapValue(KeySection(binding), L"funid", std::to_wstring(funid));
    // Reload first, then copy: TakeBindings reads the host's map, not the file. Both also run
    // after a failed write, so that ShowRow below has the current value to go back to.
    HostReloadKeyMap();
    TakeBindings();
    if (!written) {
        ReportToUser(this, kSetFailText);
        if (!IsWindow()) return;
        ShowRow(row);  // back to what the key map holds
    }
}

void HU_SysProgramButtonDlg::OnClicked_SysProgramFnsetLP5120() {
    // Toggled first, because ShowRow and BackgroundFor below read the new position. The key map
    // itself does not change.
    SetFnSetOn(!FnSetOn());
    TraceOut(FnSetOn() ? L"OnClicked_SysProgramFnsetLP5120: LP5120 FnSet to Enable"
                       : L"OnClicked_SysProgramFnsetLP5120: LP5120 FnSet to Disable");
    m_fnSet.m_state = FnSetOn() ? 1 : 0;
    m_fnSet.Redraw();
    for (int row = 1; row <= kLpRows; ++row) {
        ShowRow(row);
        InvalidateControl(Combo(row));
    }
    // The name alone changes nothing on screen; the bitmap has to be loaded and the page
    // repainted, here at once through UpdateWindow.
    SetBackgroundName(BackgroundFor());
    LoadBackground();
    Invalidate(TRUE);
    UpdateWindow();
}

void HU_SysProgramButtonDlg::OnClickedOther(int row) {
    if (m_layout == Layout::HX4400)
        TraceOutLong(L"HU_SysProgramButtonDlg:OnClicked_SysProgramF%dOther", row);
    else if (row <= 5)
        TraceOutLong(L"HU_SysProgramButtonDlg:OnClickedSysProgramF%dOtherLP5120", row);
    else
        TraceOutLong(L"HU_SysProgramButtonDlg:OnBnClickedSysProgramF%dOtherLP5120", row);
    // Fixed before the editor opens and captured by value, so the editor gets the key that was
    // shown when the user clicked.
    int button = BindingOfRow(m_layout, row, FnSetOn());
    OpenPage(p_SysProgButtonsOtherDlg, &Other(row),
             [button](HU_SysProgButtonsOtherDlg* editor) { editor->m_buttonNo = button; });
    // A hot key may have closed every page while the editor ran.
    if (!IsWindow()) return;
    // Taken again however the editor was closed, since its result does not tell whether it saved.
    TakeBindings();
    for (int r = 1; r <= RowCount(m_layout); ++r) ShowRow(r);
}
