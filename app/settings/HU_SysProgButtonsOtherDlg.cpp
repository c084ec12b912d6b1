/*
 * Edits the command and description that one hardware button runs. OnInitDialog derives the
 * function number from m_buttonNo, which the opener must set first, and loads the texts from the
 * host's key map. Browse changes only the command held in memory; Save writes command, description
 * and binding in that order, then asks the host to reload the map. Exit and Cancel close without
 * writing.
 */
#include "HU_SysProgButtonsOtherDlg.h"

#include "ProgramButtons.h"
#include "SettingsCommon.h"
#include "settings_resource.h"

#include <shellcore/sysutil.h>
#include <shellcore/trace.h>

using namespace progbuttons;

namespace {
const wchar_t kSaveFailText[] = L"Save user defined command fail!";
const wchar_t kPathTooLongText[] = L"Program path too long!";
}  // namespace

HU_SysProgButtonsOtherDlg::HU_SysProgButtonsOtherDlg()
    : CPageFrame(IDD_SYSPROGRAMBUTTON_OTHER, L"HU_SysProgButtonsOtherDlg", TITLE_SYS_PROGRAM_BUTTON_OTHER,
                 L"IDB_SYSPROGRAM_BUTTON_OTHER_BASE_L", 30, 20) {
    // The command is drawn over the background, in white to stand out on the dark skin.
    SetLabelColour(IDC_SYSPROGRAM_OTHER_CMD);
    // Stays 0 when the query fails. The flag is 1 for a 32-bit process on 64-bit Windows and is
    // handed to StartOnScreenKeyboard.
    BOOL wow64 = FALSE;
    if (::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64) m_bIsWow64 = 1;
}

HU_SysProgButtonsOtherDlg::~HU_SysProgButtonsOtherDlg() = default;

void HU_SysProgButtonsOtherDlg::DoDataExchange(CDataExchange* dx) {
    CPageFrame::DoDataExchange(dx);
    DDX_Control(dx, IDC_SYSPROGRAM_OTHER_EXIT, m_exit);
    DDX_Control(dx, IDC_SYSPROGRAM_OTHER_SAVE, m_save);
    DDX_Control(dx, IDC_SYSPROGRAM_OTHER_CANCEL, m_cancel);
    DDX_Control(dx, IDC_SYSPROGRAM_OTHER_BROWSE, m_folder);
    DDX_Control(dx, IDC_SYSPROGRAM_OTHER_REMARK_T, m_remarkLabel);
    DDX_Control(dx, IDC_SYSPROGRAM_OTHER_REMARK, m_remark);
    DDX_Control(dx, IDC_SYSPROGRAM_OTHER_CMD, m_command);
}

// Repaints the part of the page under a control. GetWindowRect gives screen coordinates, which
// must be converted before InvalidateRect. Erasing matters for the command: its text is drawn over
// the background, and the old text would otherwise show through the new.
void HU_SysProgButtonsOtherDlg::InvalidateControl(CWnd& wnd) {
    RECT r;
    wnd.GetWindowRect(&r);
    ScreenToClient(&r);
    InvalidateRect(&r, TRUE);
}

BOOL HU_SysProgButtonsOtherDlg::OnInitDialog() {
    // The file dialog of Browse loads its libraries and icons on a worker meanwhile.
    PrepareProgramPicker();
    CPageFrame::OnInitDialog();
    // The shared pointer keeps this key map alive while funs refers into it.
    std::shared_ptr<const KeyMap> map = HostKeyMap();
    const auto& funs = map->kFunDefs;
    for (size_t i = 0; i < funs.size(); ++i)
        TraceOutLong(L"OnInitDialog:kFunDefs[%d] - strName[%ls] strDesc[%ls]", static_cast<int>(i),
                     funs[i].name.c_str(), funs[i].descpt.c_str());
    // A key map without the button's function opens with empty texts.
    int index = (kUserFunctionBase - 1) + m_buttonNo;
    m_strCmd.clear();
    m_strDescpt.clear();
    // The list counts from 0 and function numbers from 1: button 3 has index 19 and function 20.
    // Texts longer than kKeyMapTextMax are cut here.
    if (m_buttonNo >= 1 && m_buttonNo <= kMaxButton && static_cast<size_t>(index) < funs.size()) {
        m_strCmd = funs[static_cast<size_t>(index)].cmd.substr(0, kKeyMapTextMax);
        m_strDescpt = funs[static_cast<size_t>(index)].descpt.substr(0, kKeyMapTextMax);
    }
    TraceOutLong(L"OnInitDialog:kFunDefs[%d] - strCmd[%ls] strDescpt[%ls]", index, m_strCmd.c_str(),
                 m_strDescpt.c_str());
    // Set even if the map lacks the function; Save then still has a section to write to.
    m_funId = index + 1;

    m_exit.Place(40, 445, 0, 0, L"IDB_SYSPROGRAM_BUTTON_OTHER_EXIT_L", L"IDB_SYSPROGRAM_BUTTON_OTHER_EXIT_L");
    m_save.Place(700, 385, 0, 0, L"IDB_SYSPROGRAM_BUTTON_OTHER_SAVE_L", L"IDB_SYSPROGRAM_BUTTON_OTHER_SAVE_L");
    m_cancel.Place(840, 385, 0, 0, L"IDB_SYSPROGRAM_BUTTON_OTHER_CANCEL_L", L"IDB_SYSPROGRAM_BUTTON_OTHER_CANCEL_L");
    m_folder.Place(337, 213, 0, 0, L"IDB_SYSPROGRAM_BUTTON_OTHER_FOLDER_L", L"IDB_SYSPROGRAM_BUTTON_OTHER_FOLDER_L");
    m_remarkLabel.Place(337, 305, 0, 0, L"IDB_SYSPROGRAM_BUTTON_OTHER_REMARK_L",
                        L"IDB_SYSPROGRAM_BUTTON_OTHER_REMARK_L");
    // A bitmap button that serves as a picture of the caption; disabled, it takes no clicks.
    m_remarkLabel.EnableWindow(FALSE);

    m_remark.MoveWindow(500, 332, 440, 20);
    m_command.MoveWindow(500, 250, 440, 20);
    m_remark.SetFont(m_pFontBold);
    m_command.SetFont(m_pFontBold);
    // Limits what the user enters, not what SetWindowText puts in, which is why the stored
    // description was cut above.
    m_remark.LimitText(static_cast<int>(kKeyMapTextMax));
    m_remark.SetWindowText(m_strDescpt.c_str());
    m_command.SetWindowText(m_strCmd.c_str());
    m_remark.EnableWindow(TRUE);
    return FinishInitDialog();
}

void HU_SysProgButtonsOtherDlg::OnPaint() { CPageFrame::OnPaint(); }

BOOL HU_SysProgButtonsOtherDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam);
    int code = HIWORD(wParam);
    if (code == BN_CLICKED) {
        switch (id) {
            case IDC_SYSPROGRAM_OTHER_EXIT: OnClicked_ProgramButtonOtherExit(); return TRUE;
            case IDC_SYSPROGRAM_OTHER_SAVE: OnClicked_ProgramButtonOtherSave(); return TRUE;
            case IDC_SYSPROGRAM_OTHER_CANCEL: OnClicked_ProgramButtonOtherCancel(); return TRUE;
            case IDC_SYSPROGRAM_OTHER_BROWSE: OnClicked_ProgramButtonOtherBrowse(); return TRUE;
            default: break;
        }
    }
    // Focus on the description field brings up the on-screen keyboard.
    if (code == EN_SETFOCUS && id == IDC_SYSPROGRAM_OTHER_REMARK) {
        OnSetfocus_ProgramButtonOtherRemark();
        return TRUE;
    }
    return CPageFrame::OnCommand(wParam, lParam);
}

// Closes with the same result as Cancel and Save, so the opener cannot tell them apart by it and
// has to read the key map again. A browsed but unsaved command is lost.
void HU_SysProgButtonsOtherDlg::OnClicked_ProgramButtonOtherExit() {
    TraceOutLong(L"HU_SysProgButtonsOtherDlg:OnClicked_ProgramButtonOtherExit");
    CDialog::OnOK();
}

void HU_SysProgButtonsOtherDlg::OnClicked_ProgramButtonOtherCancel() {
    TraceOutLong(L"HU_SysProgButtonsOtherDlg:OnClicked_ProgramButtonOtherCancel");
    CDialog::OnOK();
}

// Stores the picked path in m_strCmd and in the label; the key map is untouched until Save. A
// cancelled dialog changes neither and just repaints the label.
void HU_SysProgButtonsOtherDlg::OnClicked_ProgramButtonOtherBrowse() {
    std::wstring path;
    INT_PTR r = PickProgram(this, path);
    // A hot key may have closed every page while the dialog ran.
    if (!IsWindow()) return;
    if (r == IDOK) {
        // A path that is too long is refused whole, since a cut one would name a different file.
        if (CommandFitsKeyMap(path)) {
            m_strCmd = path;
            m_command.SetWindowText(m_strCmd.c_str());
        } else {
            TraceOutLong(L"HU_SysProgButtonsOtherDlg: [%ls] is longer than %d characters, the command stays",
                         path.c_str(), static_cast<int>(kKeyMapTextMax));
            ReportToUser(this, kPathTooLongText);
            // The message box also runs a message loop, so the window may be gone once it returns.
            if (!IsWindow()) return;
        }
    }
    InvalidateControl(m_command);
}

void HU_SysProgButtonsOtherDlg::OnClicked_ProgramButtonOtherSave() {
    // The description comes from the edit field at this moment, while the command comes from
    // m_strCmd, which Browse keeps in step with the label.
    std::wstring description = DescriptionForKeyMap(m_remark.GetWindowTextString().str());
    std::wstring keySection = KeySection(m_buttonNo);
    std::wstring funSection = FunSection(m_funId);
    for (int i = 0; i < 2; ++i)
        TraceOutLong(L"keysec=[%ls]:funcsec=[%ls]:strCmd=[%ls]:strRemark=[%ls]", keySection.c_str(), funSection.c_str(),
                     m_strCmd.c_str(), description.c_str());
    // The binding last: a save that stops early leaves the button on what it ran before.
    bool written = m_buttonNo >= 1 && m_buttonNo <= kMaxButton && KeyMapFileExists() &&
                   WriteKeyMapValue(funSection, L"cmd", m_strCmd) &&
                   WriteKeyMapValue(funSection, L"descpt", description) &&
                   WriteKeyMapValue(keySection, L"funid", std::to_wstring(m_funId));
    // Done after a failure too: the chain above stops at the first write that fails, so the
    // command may already be new while the description is still old.
    HostReloadKeyMap();
    if (!written) {
        TraceOut(L"HU_SysProgButtonsOtherDlg: button %d not saved", m_buttonNo);
        ReportToUser(this, kSaveFailText);
        return;  // the editor stays open: Exit or Cancel leave
    }
    CDialog::OnOK();
}

void HU_SysProgButtonsOtherDlg::OnSetfocus_ProgramButtonOtherRemark() {
    StartOnScreenKeyboard(m_hWnd, m_bIsWow64 != 0);
}
