// The programmable-buttons page on the simulated computer: which key-map binding each
// row writes and shows on the HX4400 and on the LP5120/LP5110 with both Fn sets, the
// bindings a key map may lack, a key map that went missing, the Fn-set switch, the
// customer's key names, the function names beside the combos' arrow and the close
// protocol with the editor open.
#include "ProgButtonTestSupport.h"
#include "../support/TextFit.h"

#include <algorithm>

using namespace ptest;
using uidriver::WaitFor;

namespace {

constexpr int kHxCombo = IDC_SYSPROGRAM_F1_COMBO;
constexpr int kHxOther = IDC_SYSPROGRAM_F1_OTHER;
constexpr int kLpCombo = IDC_SYSPROGRAM_F1_COMBO_LP5120;
constexpr int kLpOther = IDC_SYSPROGRAM_F1_OTHER_LP5120;

// The HX4400 and LP5120 defaults' bindings.
const std::vector<int> kHxFunids = {2, 7, 8, 9, 10};
const std::vector<int> kLpFunids = {2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 1, 6, 34, 35};

const wchar_t kHkey[] = L"SOFTWARE\\TORVEX\\KeySet0";

DWORD MirrorValue() {
    DWORD v = 0xFFFFFFFF, size = sizeof v;
    ::RegGetValueW(HKEY_CURRENT_USER, kHkey, L"KeyDef0", RRF_RT_REG_DWORD, nullptr, &v, &size);
    return v;
}

struct BindingCase {
    const char* name;
    int model;
    const wchar_t* hardTypeText;
    int hardType;
    bool fnSetOn;
    int row;    // 1-based
    int entry;  // list position chosen
    const wchar_t* section;
    const wchar_t* value;
    bool otherShown;
};

const BindingCase kBindingCases[] = {
    {"hx4400_f1_task_manager", 1, L"HX4400", 0, false, 1, 5, L"KeyDef1-1", L"6", false},
    {"hx4400_f3_user_defined", 1, L"HX4400", 0, false, 3, 17, L"KeyDef1-3", L"20", true},
    {"hx4400_f5_delete_key", 5, L"HX4400", 0, false, 5, 16, L"KeyDef1-5", L"17", false},
    {"hx4400_f2_open_explore", 1, L"HX4400", 0, false, 2, 0, L"KeyDef1-2", L"1", false},
    {"lp5120_row1_user_fn_off", 7, L"LP5120", 3, false, 1, 17, L"KeyDef1-1", L"18", true},
    {"lp5120_row1_user_fn_on", 7, L"LP5120", 3, true, 1, 17, L"KeyDef1-10", L"27", true},
    {"lp5120_row9_user_fn_off", 7, L"LP5120", 3, false, 9, 17, L"KeyDef1-9", L"26", true},
    {"lp5120_row9_user_fn_on", 7, L"LP5120", 3, true, 9, 17, L"KeyDef1-18", L"35", true},
    {"lp5110_row6_f1_key_fn_on", 8, L"LP5110", 4, true, 6, 10, L"KeyDef1-15", L"11", false},
    {"lp5110_row4_open_explore_fn_off", 8, L"LP5110", 4, false, 4, 0, L"KeyDef1-4", L"1", false},
};

class ProgramButtonPageTest : public ProgButtonTest {
protected:
    static int ComboId(int hardType, int row) { return (hardType == 0 ? kHxCombo : kLpCombo) + row - 1; }
    static int OtherId(int hardType, int row) { return (hardType == 0 ? kHxOther : kLpOther) + row - 1; }
};

}  // namespace

// Each choice writes the funid of the row's binding and nothing else: the file keeps its
// encoding and every other line, the registry mirror stays, and the hot-key window has
// reloaded the map.
TEST_F(ProgramButtonPageTest, ChoiceWritesTheRowsBinding) {
    for (const BindingCase& c : kBindingCases) {
        SCOPED_TRACE(c.name);
        Start(c.model, c.hardTypeText, c.hardType, KeyMapText(35, c.hardType == 0 ? kHxFunids : kLpFunids));
        HKEY key;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kHkey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), 0);
        DWORD mirror = 5;
        ::RegSetValueExW(key, L"KeyDef0", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mirror), sizeof mirror);
        ::RegCloseKey(key);
        OnUi([&] {
            progbuttons::SetFnSetOn(c.fnSetOn);
            return 0;
        });
        std::string before = ReadBytes(KeyMapPath());
        HWND page = OpenPage();
        ASSERT_NE(page, nullptr);
        Select(page, ComboId(c.hardType, c.row), c.entry);
        ASSERT_TRUE(WaitFor([&] { return host().reloads.load() > 0; }));
        uidriver::Settle(100);
        std::string after = ReadBytes(KeyMapPath());
        EXPECT_TRUE(HasUtf16Bom(after));
        EXPECT_EQ(Utf8(TextOfBytes(after)), Utf8(WithValue(TextOfBytes(before), c.section, L"funid", c.value)));
        EXPECT_EQ(MirrorValue(), 5u);
        int binding = _wtoi(c.section + 8);
        EXPECT_EQ(HostFunid(binding), _wtoi(c.value));
        EXPECT_EQ(Visible(page, OtherId(c.hardType, c.row)), c.otherShown);
        EXPECT_EQ(Sel(page, ComboId(c.hardType, c.row)), c.entry);
        Send(page, WM_COMMAND, IDCANCEL);
        ASSERT_TRUE(WaitClosed());
        m_open.clear();
    }
}

// What the rows show for the bindings a key map holds: the row's own user-defined
// function with its Other button, another row's as "User Defined Command" without it,
// and no selection for an unbound, unknown or missing binding.
TEST_F(ProgramButtonPageTest, RowsShowTheBindings) {
    struct {
        const char* name;
        int model;
        const wchar_t* hardTypeText;
        int hardType;
        bool fnSetOn;
        std::wstring keyMap;
        std::vector<int> sel;  // per row
        std::vector<bool> other;
    } cases[] = {
        {"hx4400_mixed", 1, L"HX4400", 0, false, KeyMapText(35, {2, 18, 20, 0, 40}), {1, 17, 17, -1, -1},
         {false, false, true, false, false}},
        {"hx4400_negative_and_19", 1, L"HX4400", 0, false, KeyMapText(35, {-1, 19, 17, 36, 22}), {-1, 17, 16, -1, 17},
         {false, true, false, false, true}},
        {"hx4400_three_bindings", 1, L"HX4400", 0, false, KeyMapText(35, {3, 4, 5}), {2, 3, 4, -1, -1},
         {false, false, false, false, false}},
        {"hx4400_no_key_set", 1, L"HX4400", 0, false,
         L"[HK_Config]\r\nFunctionNumber=0\r\nHardButtons=0\r\n", {-1, -1, -1, -1, -1},
         {false, false, false, false, false}},
        {"lp5120_fn_on", 7, L"LP5120", 3, true,
         KeyMapText(35, {1, 2, 3, 4, 5, 6, 7, 8, 9, 27, 19, -3, 0, 31, 30, 18, 17, 35}),
         {17, 17, -1, -1, 17, -1, 17, 16, 17}, {true, true, false, false, true, false, false, false, true}},
        {"lp5110_twelve_bindings_fn_on", 8, L"LP5110", 4, true,
         KeyMapText(35, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), {9, 10, 11, -1, -1, -1, -1, -1, -1},
         {false, false, false, false, false, false, false, false, false}},
        {"lp5110_fn_off", 8, L"LP5110", 4, false, KeyMapText(35, {27, 2, 29}), {17, 1, 17, -1, -1, -1, -1, -1, -1},
         {true, false, true, false, false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.model, c.hardTypeText, c.hardType, c.keyMap);
        OnUi([&] {
            progbuttons::SetFnSetOn(c.fnSetOn);
            return 0;
        });
        HWND page = OpenPage();
        ASSERT_NE(page, nullptr);
        for (size_t r = 0; r < c.sel.size(); ++r) {
            SCOPED_TRACE("row " + std::to_string(r + 1));
            EXPECT_EQ(Sel(page, ComboId(c.hardType, static_cast<int>(r) + 1)), c.sel[r]);
            EXPECT_EQ(Visible(page, OtherId(c.hardType, static_cast<int>(r) + 1)), c.other[r]);
        }
        Send(page, WM_COMMAND, IDCANCEL);
        ASSERT_TRUE(WaitClosed());
        m_open.clear();
    }
}

// A combo without a selection writes nothing (it would unbind the button); neither does a
// key map that was deleted while the page was open: the file is not created again, and
// the user is told.
TEST_F(ProgramButtonPageTest, NoSelectionAndMissingKeyMapWriteNothing) {
    Start(1, L"HX4400", 0, KeyMapText(35, kHxFunids));
    std::string before = ReadBytes(KeyMapPath());
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    Select(page, kHxCombo + 1, -1);
    uidriver::Settle(400);
    EXPECT_EQ(ReadBytes(KeyMapPath()), before);
    EXPECT_EQ(host().reloads.load(), 0);

    ASSERT_TRUE(::DeleteFileW(KeyMapPath().c_str()));
    Select(page, kHxCombo + 2, 4);
    EXPECT_EQ(AnswerMessageBox(), L"Set programmable button fail!");
    EXPECT_EQ(::GetFileAttributesW(KeyMapPath().c_str()), INVALID_FILE_ATTRIBUTES);
    // The row shows the binding the hot-key window still holds.
    EXPECT_EQ(Sel(page, kHxCombo + 2), 7);
    bool traced = false;
    for (const auto& l : TraceLog::Get().Lines()) traced |= l.find(L"WriteKeyMapValue: no key map at") == 0;
    EXPECT_TRUE(traced);
}

// The Fn-set switch shows F10 to F18 in the same rows and back; a row changed before
// shows the new binding after two switches; the switch, the rows and the background
// stay so when the page is opened again.
TEST_F(ProgramButtonPageTest, FnSetSwitchOnLp5120) {
    Start(7, L"LP5120", 3, KeyMapText(35, kLpFunids));
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(State(page, IDC_SYSPROGRAM_FNSET_LP5120), 0);
    EXPECT_FALSE(Visible(page, kHxCombo));
    Shot(page, L"progbutton_lp5120_f1_f9");

    Select(page, kLpCombo + 1, 5);  // row 2: F2 -> Task Manager
    ASSERT_TRUE(WaitFor([&] { return HostFunid(2) == 6; }));
    Click(page, IDC_SYSPROGRAM_FNSET_LP5120);
    ASSERT_TRUE(WaitFor([] { return TraceLog::Get().Has(L"OnClicked_SysProgramFnsetLP5120: LP5120 FnSet to Enable"); }));
    uidriver::Settle(200);
    EXPECT_EQ(State(page, IDC_SYSPROGRAM_FNSET_LP5120), 1);
    EXPECT_EQ(Sel(page, kLpCombo + 1), 13);  // F11: funid 14
    EXPECT_EQ(Sel(page, kLpCombo + 7), 17);  // F17: its own user-defined function 34
    EXPECT_TRUE(Visible(page, kLpOther + 7));
    Shot(page, L"progbutton_lp5120_f10_f18");
    Click(page, IDC_SYSPROGRAM_FNSET_LP5120);
    ASSERT_TRUE(WaitFor([] { return TraceLog::Get().Has(L"OnClicked_SysProgramFnsetLP5120: LP5120 FnSet to Disable"); }));
    uidriver::Settle(200);
    EXPECT_EQ(Sel(page, kLpCombo + 1), 5);
    Click(page, IDC_SYSPROGRAM_FNSET_LP5120);
    ASSERT_TRUE(WaitFor([&] { return State(page, IDC_SYSPROGRAM_FNSET_LP5120) == 1; }));

    Send(page, WM_COMMAND, IDCANCEL);
    ASSERT_TRUE(WaitClosed());
    m_open.clear();
    TraceLog::Get().Clear();
    page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(State(page, IDC_SYSPROGRAM_FNSET_LP5120), 1);
    EXPECT_EQ(Sel(page, kLpCombo), 12);  // F10: funid 13
    // The F10-F18 background, also after a repaint.
    auto background = [&] { return OnUi([&] { return m_page->BackgroundName(); }); };
    EXPECT_EQ(background(), L"IDB_SYSPROGRAM_BUTTON_LP5120_BASE_F10_F18_L");
    ::InvalidateRect(page, nullptr, TRUE);
    uidriver::Settle(300);
    EXPECT_EQ(background(), L"IDB_SYSPROGRAM_BUTTON_LP5120_BASE_F10_F18_L");
    Shot(page, L"progbutton_lp5120_f10_f18_reopened");
}

// The HX4400 layout: five rows, no Fn-set switch, the Other button of a user-defined row;
// after closing and reopening a row set to "User Defined Command" shows it again.
TEST_F(ProgramButtonPageTest, Hx4400Layout) {
    Start(1, L"HX4400", 0, KeyMapText(35, kHxFunids));
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(Visible(page, IDC_SYSPROGRAM_FNSET_LP5120));
    for (int r = 0; r < 9; ++r) EXPECT_FALSE(Visible(page, kLpCombo + r));
    for (int r = 0; r < 5; ++r) EXPECT_TRUE(Visible(page, kHxCombo + r));
    EXPECT_EQ(Sel(page, kHxCombo), 1);
    EXPECT_EQ(Text(page, kHxCombo), L"Velmora home");
    Shot(page, L"progbutton_hx4400");
    Select(page, kHxCombo + 2, 17);
    ASSERT_TRUE(WaitFor([&] { return HostFunid(3) == 20; }));
    uidriver::Settle(200);
    EXPECT_TRUE(Visible(page, kHxOther + 2));
    Send(page, WM_COMMAND, IDCANCEL);
    ASSERT_TRUE(WaitClosed());
    m_open.clear();
    page = OpenPage();
    EXPECT_EQ(Sel(page, kHxCombo + 2), 17);
    EXPECT_TRUE(Visible(page, kHxOther + 2));
    Shot(page, L"progbutton_hx4400_f3_user_defined");
}

// Every function name shows whole left of the combo's drop arrow, in both layouts (the
// page is laid out for Arial): with a name chosen, the face differs from the face without
// one only left of the line that sets the arrow apart. Run on both screen sizes.
TEST_F(ProgramButtonPageTest, FunctionNamesFit) {
    struct {
        const char* name;
        int model;
        const wchar_t* hardTypeText;
        int hardType;
        const std::vector<int>& funids;
    } cases[] = {
        {"hx4400", 1, L"HX4400", 0, kHxFunids},
        {"lp5120", 7, L"LP5120", 3, kLpFunids},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.model, c.hardTypeText, c.hardType, KeyMapText(35, c.funids));
        HWND page = OpenPage();
        ASSERT_NE(page, nullptr);
        HWND combo = ::GetDlgItem(page, ComboId(c.hardType, 1));
        pagetest::ExpectArial(OnUi([&] {
            auto* b = dynamic_cast<CBitComboBox*>(CWnd::FromHandlePermanent(combo));
            return b && b->m_pFont ? static_cast<HFONT>(b->m_pFont->m_hObject) : HFONT{};
        }));
        RECT face{};
        ::GetClientRect(combo, &face);
        ::MapWindowPoints(combo, nullptr, reinterpret_cast<POINT*>(&face), 2);
        auto show = [&](int entry) {
            Send(combo, CB_SETCURSEL, static_cast<WPARAM>(entry));
            ::RedrawWindow(combo, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            uidriver::Settle(100);
            return uidriver::CaptureScreen(face);
        };
        uidriver::ScreenImage empty = show(-1);
        // The line before the arrow: along the middle row, the first bright column after
        // the face's left edge.
        int middle = (face.top + face.bottom) / 2, line = face.left;
        auto bright = [&](int x) { return (empty.At(x, middle) & 0xFF) > 0x90; };
        while (line < face.right && bright(line)) ++line;
        while (line < face.right && !bright(line)) ++line;
        ASSERT_LT(line, face.right - 10) << "no arrow found";
        int entries = static_cast<int>(Send(combo, CB_GETCOUNT));
        ASSERT_GT(entries, 0);
        for (int e = 0; e < entries; ++e) {
            wchar_t text[64] = {};
            Send(combo, CB_GETLBTEXT, static_cast<WPARAM>(e), reinterpret_cast<LPARAM>(text));
            uidriver::ScreenImage shown = show(e);
            int right = -1;
            for (int y = face.top; y < face.bottom; ++y)
                for (int x = face.left; x < face.right; ++x)
                    if (shown.At(x, y) != empty.At(x, y)) right = std::max(right, x);
            EXPECT_GT(right, face.left) << Utf8(text) << ": not shown";
            EXPECT_LT(right, line) << Utf8(text) << ": reaches the arrow";
        }
        Send(page, WM_COMMAND, IDCANCEL);
        ASSERT_TRUE(WaitClosed());
        m_open.clear();
    }
}

// The close protocol: WM_CLOSE_PAGES closes the editor that the page opened, the page
// itself stays until its IDCANCEL.
TEST_F(ProgramButtonPageTest, ClosePagesClosesTheEditor) {
    Start(1, L"HX4400", 0, KeyMapText(35, {2, 7, 20, 9, 10}));
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(Visible(page, kHxOther + 2));
    Click(page, kHxOther + 2);
    HWND editor = uidriver::WaitForWindow(TITLE_SYS_PROGRAM_BUTTON_OTHER, 8000);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(TraceLog::Get().Has(L"HU_SysProgramButtonDlg:OnClicked_SysProgramF3Other"));
    EXPECT_EQ(OnUi([] { return p_SysProgButtonsOtherDlg ? p_SysProgButtonsOtherDlg->m_buttonNo : -1; }), 3);
    std::string before = ReadBytes(KeyMapPath());
    Send(page, WM_CLOSE_PAGES);
    EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_SYS_PROGRAM_BUTTON_OTHER, 5000));
    EXPECT_TRUE(::IsWindow(page));
    EXPECT_EQ(ReadBytes(KeyMapPath()), before);
    // A second editor replaces the first (freed once idle).
    Click(page, kHxOther + 2);
    ASSERT_NE(uidriver::WaitForWindow(TITLE_SYS_PROGRAM_BUTTON_OTHER, 8000), nullptr);
    Send(page, WM_CLOSE_PAGES);
    EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_SYS_PROGRAM_BUTTON_OTHER, 5000));
    Send(page, WM_COMMAND, IDCANCEL);
    EXPECT_TRUE(WaitClosed());
    m_open.clear();
}

// Without a key map the customer's names are not read; once a page was opened with the
// map present and the customer code "jw", entries 10 to 13 carry the key names for good
// and entry 10 still writes funid 11. (The names stay for the process: no later test
// reads the entry texts.)
TEST_F(ProgramButtonPageTest, CustomerKeyNames) {
    Start(1, L"HX4400", 0, KeyMapText(35, kHxFunids), L"jw");
    ASSERT_TRUE(::DeleteFileW(KeyMapPath().c_str()));
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    wchar_t text[64] = {};
    Send(::GetDlgItem(page, kHxCombo), CB_GETLBTEXT, 10, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, L"Up Key");
    Send(page, WM_COMMAND, IDCANCEL);
    ASSERT_TRUE(WaitClosed());
    m_open.clear();

    ASSERT_TRUE(WriteUtf16(KeyMapPath(), KeyMapText(35, kHxFunids)));
    page = OpenPage();
    ASSERT_NE(page, nullptr);
    const wchar_t* names[] = {L"F1 Key", L"F4 Key", L"F5 Key", L"F10 Key"};
    for (int i = 0; i < 4; ++i) {
        Send(::GetDlgItem(page, kHxCombo), CB_GETLBTEXT, 10 + i, reinterpret_cast<LPARAM>(text));
        EXPECT_STREQ(text, names[i]);
    }
    Select(page, kHxCombo, 10);
    ASSERT_TRUE(WaitFor([&] { return HostFunid(1) == 11; }));
    Send(page, WM_COMMAND, IDCANCEL);
    ASSERT_TRUE(WaitClosed());
    m_open.clear();
    // A later opening without the code keeps them.
    Machine(1, L"HX4400");
    page = OpenPage();
    Send(::GetDlgItem(page, kHxCombo), CB_GETLBTEXT, 13, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, L"F10 Key");
}

// The settings menu's Program Buttons entry opens the page with the hot-key window's
// HardType; the menu's close protocol closes the editor first, then the page.
TEST_F(ProgramButtonPageTest, OpenedFromTheSettingsMenu) {
    Start(7, L"LP5120", 3, KeyMapText(35, {18, 3, 4, 7, 8, 9, 10, 11, 12}));
    HU_SystemSettingDlg* menuPage = nullptr;
    HWND menu = Open(menuPage, TITLE_SYSTEM_SETTING);
    ASSERT_NE(menu, nullptr);
    Click(menu, IDC_SYS_PROGBUTTON);
    HWND page = uidriver::WaitForWindow(TITLE_SYS_PROGRAM_BUTTON, 8000);
    ASSERT_NE(page, nullptr);
    uidriver::Settle(250);
    EXPECT_TRUE(TraceLog::Get().Has(L"HU_SysProgramButtonDlg: OnInitDialog() hard_type=[3]"));
    EXPECT_TRUE(Visible(page, kLpCombo));
    EXPECT_FALSE(Visible(page, kHxCombo));
    EXPECT_EQ(Sel(page, kLpCombo), 17);
    Click(page, kLpOther);
    HWND editor = uidriver::WaitForWindow(TITLE_SYS_PROGRAM_BUTTON_OTHER, 8000);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(TraceLog::Get().Has(L"HU_SysProgramButtonDlg:OnClickedSysProgramF1OtherLP5120"));
    uidriver::Settle(250);
    EXPECT_EQ(Send(menu, WM_CLOSE_PAGES), 0);
    EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_SYS_PROGRAM_BUTTON_OTHER));
    EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_SYS_PROGRAM_BUTTON));
    EXPECT_TRUE(WaitFor([&] { return ::IsWindowEnabled(menu) != FALSE; }));
    EXPECT_TRUE(::IsWindowVisible(menu));
    Click(menu, IDC_SYSTEMSETTING_HOME);
    EXPECT_TRUE(WaitClosed());
    m_open.clear();
}
