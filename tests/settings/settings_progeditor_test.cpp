// The user-defined command editor on the simulated computer: Save writes the button's
// binding, command and description and nothing else; Exit, Cancel and the close protocol
// write nothing; the texts the key map can hold (length, line breaks); key maps that lack
// the function or went missing; an editor closed while its program picker runs; and a
// program picked in the real file-open dialog, also one whose path is too long for it.
#include "ProgButtonTestSupport.h"

#include <commctrl.h>
#include <dlgs.h>

using namespace ptest;
using uidriver::WaitFor;

namespace {

constexpr int kSave = IDC_SYSPROGRAM_OTHER_SAVE;
constexpr int kBrowse = IDC_SYSPROGRAM_OTHER_BROWSE;
constexpr int kRemark = IDC_SYSPROGRAM_OTHER_REMARK;
constexpr int kCommand = IDC_SYSPROGRAM_OTHER_CMD;

const std::vector<int> kLpFunids = {2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 1, 6, 34, 35};
const wchar_t kSpacedProgram[] = L"C:\\users\\Public\\Button Tools\\run me.exe";

// A picker that answers at once, as the user would in the dialog.
progbuttons::ProgramPicker Picks(std::wstring path, INT_PTR result = IDOK) {
    return [path, result](CWnd*, std::wstring& out) {
        out = path;
        return result;
    };
}

// A key map that refuses its n-th write from now on, as a file the profile writer cannot
// rewrite at that moment would. The editor's profile writes go through this executable's
// import of WritePrivateProfileStringW, which is pointed here while the object lives;
// writes to other files pass.
class KeyMapWriteRefusal {
public:
    explicit KeyMapWriteRefusal(int refused) {
        s_refused = refused;
        s_writes = 0;
        Point(Real(), reinterpret_cast<void*>(&Refusing));
    }
    ~KeyMapWriteRefusal() { Point(reinterpret_cast<void*>(&Refusing), Real()); }
    KeyMapWriteRefusal(const KeyMapWriteRefusal&) = delete;
    KeyMapWriteRefusal& operator=(const KeyMapWriteRefusal&) = delete;
    // Writes to the key map tried so far (the refused one included).
    static int Writes() { return s_writes; }
    bool Active() const { return m_slots > 0; }

private:
    using WriteFn = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR);
    static void* Real() {
        return reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "WritePrivateProfileStringW"));
    }
    static BOOL WINAPI Refusing(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
        if (file && ::lstrcmpiW(file, KeyMapPath().c_str()) == 0 && ++s_writes == s_refused) {
            ::SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        return reinterpret_cast<WriteFn>(Real())(section, key, value, file);
    }
    // Points every import slot of this executable that holds `from` to `to`.
    void Point(void* from, void* to) {
        auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
        const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        m_slots = 0;
        for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; ++imp) {
            for (auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk); slot->u1.Function; ++slot) {
                if (reinterpret_cast<void*>(slot->u1.Function) != from) continue;
                DWORD old = 0;
                if (!::VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &old)) continue;
                slot->u1.Function = reinterpret_cast<ULONG_PTR>(to);
                ::VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, old, &old);
                ++m_slots;
            }
        }
    }
    inline static std::atomic<int> s_refused{0}, s_writes{0};
    int m_slots = 0;
};

class EditorTest : public ProgButtonTest {
protected:
    // The editor for a button over an LP5120 key map (with the function texts given).
    HWND StartEditor(int button, const std::wstring& keyMap) {
        Start(7, L"LP5120", 3, keyMap);
        before = ReadBytes(KeyMapPath());
        HWND e = OpenEditor(button);
        EXPECT_NE(e, nullptr);
        return e;
    }
    // Puts text into the description field as a paste would.
    void SetRemark(HWND editor, const std::wstring& text) {
        Send(::GetDlgItem(editor, kRemark), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    void Browse(HWND editor) {
        Click(editor, kBrowse);
        uidriver::Settle(300);
    }
    bool SaveAndWait(HWND editor) {
        Click(editor, kSave);
        return WaitClosed();
    }
    std::string before;
};

}  // namespace

// Button 10 (row 1 with the Fn set on): Save binds it to function 27 and writes that
// function's command and description; every other line of the file stays, the file
// stays UTF-16, and the hot-key window holds the new command.
TEST_F(EditorTest, SaveWritesBindingCommandAndDescription) {
    HKEY key;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\TORVEX\\KeySet0", 0, nullptr, 0, KEY_WRITE, nullptr,
                                &key, nullptr),
              0);
    DWORD mirror = 13;
    ::RegSetValueExW(key, L"KeyDef9", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mirror), sizeof mirror);
    ::RegSetValueExW(key, L"UserCmd9", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t));
    ::RegCloseKey(key);
    HWND editor = StartEditor(10, KeyMapText(35, kLpFunids));
    progbuttons::SetProgramPicker(Picks(kSpacedProgram));
    EXPECT_EQ(Text(editor, kCommand), L"");
    Browse(editor);
    EXPECT_EQ(Text(editor, kCommand), kSpacedProgram);
    const std::wstring desc = L"K\u00fchlung \u00e9t\u00e9 \u03a9 \u041f\u0443\u0441\u043a";
    SetRemark(editor, desc);
    Shot(editor, L"progeditor_lp5120_button10");
    ASSERT_TRUE(SaveAndWait(editor));
    m_open.clear();
    std::string after = ReadBytes(KeyMapPath());
    EXPECT_TRUE(HasUtf16Bom(after));
    std::wstring expected = WithValue(TextOfBytes(before), L"KeyDef1-10", L"funid", L"27");
    expected = WithValue(expected, L"FunDef27", L"cmd", kSpacedProgram);
    expected = WithValue(expected, L"FunDef27", L"descpt", desc);
    EXPECT_TRUE(TextOfBytes(after) == expected) << Utf8(TextOfBytes(after));
    auto map = host().store.Snapshot();
    ASSERT_GE(map->kFunDefs.size(), 27u);
    EXPECT_TRUE(map->kFunDefs[26].cmd == kSpacedProgram);
    EXPECT_TRUE(map->kFunDefs[26].descpt == desc);
    EXPECT_EQ(HostFunid(10), 27);
    // The registry mirror keeps the bindings of the first start.
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, L"SOFTWARE\\TORVEX\\KeySet0", L"KeyDef9", RRF_RT_REG_DWORD, nullptr,
                             &value, &size),
              0);
    EXPECT_EQ(value, 13u);
    wchar_t userCmd[64] = L"?";
    DWORD textSize = sizeof userCmd;
    ::RegGetValueW(HKEY_CURRENT_USER, L"SOFTWARE\\TORVEX\\KeySet0", L"UserCmd9", RRF_RT_REG_SZ, nullptr, userCmd,
                   &textSize);
    EXPECT_STREQ(userCmd, L"");
    EXPECT_TRUE(TraceLog::Get().Has(L"keysec=[KeyDef1-10]:funcsec=[FunDef27]:strCmd=[" + std::wstring(kSpacedProgram) +
                                    L"]:strRemark=[" + desc + L"]"));
}

// Save without a pick writes the command shown at opening back and still binds the button;
// an empty description is written as an empty value.
TEST_F(EditorTest, SaveKeepsTheOpeningCommand) {
    std::wstring map = WithValue(KeyMapText(35, kLpFunids), L"FunDef19", L"cmd", L"C:\\tools\\old.exe");
    map = WithValue(map, L"FunDef19", L"descpt", L"Old tool");
    HWND editor = StartEditor(2, map);
    EXPECT_EQ(Text(editor, kCommand), L"C:\\tools\\old.exe");
    EXPECT_EQ(Text(editor, kRemark), L"Old tool");
    SetRemark(editor, L"");
    ASSERT_TRUE(SaveAndWait(editor));
    m_open.clear();
    std::wstring expected = WithValue(TextOfBytes(before), L"KeyDef1-2", L"funid", L"19");
    expected = WithValue(expected, L"FunDef19", L"descpt", L"");
    EXPECT_EQ(Utf8(TextOfBytes(ReadBytes(KeyMapPath()))), Utf8(expected));
}

// Exit, Cancel and the close protocol after a pick leave the file byte for byte.
TEST_F(EditorTest, LeavingWithoutSaveWritesNothing) {
    enum Leave { kExit, kCancel, kClosePages };
    const struct {
        const char* name;
        Leave how;
    } cases[] = {{"exit", kExit}, {"cancel", kCancel}, {"close_protocol", kClosePages}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND editor = StartEditor(4, KeyMapText(35, kLpFunids));
        progbuttons::SetProgramPicker(Picks(kSpacedProgram));
        Browse(editor);
        EXPECT_EQ(Text(editor, kCommand), kSpacedProgram);
        SetRemark(editor, L"not saved");
        switch (c.how) {
            case kExit: Click(editor, IDC_SYSPROGRAM_OTHER_EXIT); break;
            case kCancel: Click(editor, IDC_SYSPROGRAM_OTHER_CANCEL); break;
            case kClosePages:
                EXPECT_EQ(Send(editor, WM_CLOSE_PAGES), 0);
                Send(editor, WM_COMMAND, IDCANCEL);
                break;
        }
        ASSERT_TRUE(WaitClosed());
        m_open.clear();
        EXPECT_EQ(ReadBytes(KeyMapPath()), before);
        EXPECT_EQ(host().reloads.load(), 0);
    }
}

// A pasted line break must not add sections: the description is cut at it.
TEST_F(EditorTest, DescriptionIsCutAtItsFirstLineBreak) {
    HWND editor = StartEditor(1, KeyMapText(35, kLpFunids));
    SetRemark(editor, L"First line\r\n[KeyDef1-2]\r\nfunid=1");
    ASSERT_TRUE(SaveAndWait(editor));
    m_open.clear();
    std::wstring after = TextOfBytes(ReadBytes(KeyMapPath()));
    std::wstring expected = WithValue(TextOfBytes(before), L"KeyDef1-1", L"funid", L"18");
    expected = WithValue(expected, L"FunDef18", L"descpt", L"First line");
    EXPECT_EQ(Utf8(after), Utf8(expected));
    EXPECT_EQ(CountOf(after, L"[KeyDef1-2]"), 1u);
    EXPECT_EQ(HostFunid(2), 3);
}

// The texts the key map reads back whole: a program path of up to 255 characters is
// taken, a longer one is refused (the old command stays, the user is told); a longer
// description is cut to 255.
TEST_F(EditorTest, TextLengths) {
    struct {
        size_t pathLength;
        size_t remarkLength;
        bool pathTaken;
    } cases[] = {{20, 10, true}, {254, 255, true}, {255, 256, true}, {256, 300, false}, {600, 1000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pathLength) + " / " + std::to_string(c.remarkLength));
        std::wstring path = L"C:\\" + std::wstring(c.pathLength - 7, L'p') + L".exe";
        std::wstring remark(c.remarkLength, L'r');
        std::wstring map = WithValue(KeyMapText(35, kLpFunids), L"FunDef20", L"cmd", L"C:\\old.exe");
        HWND editor = StartEditor(3, map);
        progbuttons::SetProgramPicker(Picks(path));
        Click(editor, kBrowse);
        if (!c.pathTaken) {
            EXPECT_EQ(AnswerMessageBox(), L"Program path too long!");
        }
        uidriver::Settle(200);
        EXPECT_EQ(Text(editor, kCommand), c.pathTaken ? path : L"C:\\old.exe");
        SetRemark(editor, remark);
        ASSERT_TRUE(SaveAndWait(editor));
        m_open.clear();
        auto snap = host().store.Snapshot();
        ASSERT_GE(snap->kFunDefs.size(), 20u);
        const FunDef& f = snap->kFunDefs[19];
        // The function reads back whole, so the button runs it.
        EXPECT_TRUE(f.loaded);
        EXPECT_TRUE(f.cmd == (c.pathTaken ? path : L"C:\\old.exe"));
        EXPECT_EQ(f.descpt.size(), std::min<size_t>(c.remarkLength, 255));
    }
}

// A key map without the button's function opens with empty texts and still saves; a key
// map deleted while the editor is open is not created again: the user is told and the
// editor stays.
TEST_F(EditorTest, ShortAndMissingKeyMap) {
    HWND editor = StartEditor(18, KeyMapText(5, kLpFunids));
    EXPECT_EQ(Text(editor, kCommand), L"");
    EXPECT_EQ(Text(editor, kRemark), L"");
    progbuttons::SetProgramPicker(Picks(L"C:\\windows\\notepad.exe"));
    Browse(editor);
    ASSERT_TRUE(SaveAndWait(editor));
    m_open.clear();
    EXPECT_EQ(HostFunid(18), 35);
    EXPECT_NE(TextOfBytes(ReadBytes(KeyMapPath())).find(L"[FunDef35]\r\ncmd=C:\\windows\\notepad.exe"),
              std::wstring::npos);

    editor = StartEditor(5, KeyMapText(35, kLpFunids));
    ASSERT_TRUE(::DeleteFileW(KeyMapPath().c_str()));
    SetRemark(editor, L"lost");
    Click(editor, kSave);
    EXPECT_EQ(AnswerMessageBox(), L"Save user defined command fail!");
    EXPECT_EQ(::GetFileAttributesW(KeyMapPath().c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(::IsWindow(editor));
    Click(editor, IDC_SYSPROGRAM_OTHER_CANCEL);
    EXPECT_TRUE(WaitClosed());
    m_open.clear();
    EXPECT_EQ(::GetFileAttributesW(KeyMapPath().c_str()), INVALID_FILE_ATTRIBUTES);
}

// A key map that refuses the second of Save's writes: the user is told, the editor stays,
// and the button is still bound to the function it ran before (the binding is written
// last, after the command and description it would run).
TEST_F(EditorTest, ASaveThatStopsLeavesTheButtonsBinding) {
    HWND editor = StartEditor(2, KeyMapText(35, kLpFunids));
    progbuttons::SetProgramPicker(Picks(kSpacedProgram));
    Browse(editor);
    SetRemark(editor, L"new tool");
    {
        KeyMapWriteRefusal refusal(2);
        ASSERT_TRUE(refusal.Active());
        Click(editor, kSave);
        EXPECT_EQ(AnswerMessageBox(), L"Save user defined command fail!");
        EXPECT_EQ(KeyMapWriteRefusal::Writes(), 2);
    }
    EXPECT_TRUE(::IsWindow(editor));
    wchar_t funid[16] = L"";
    ::GetPrivateProfileStringW(L"KeyDef1-2", L"funid", L"", funid, 16, KeyMapPath().c_str());
    EXPECT_STREQ(funid, L"3");
    EXPECT_EQ(HostFunid(2), 3);
    Click(editor, IDC_SYSPROGRAM_OTHER_CANCEL);
    EXPECT_TRUE(WaitClosed());
    m_open.clear();
}

// All pages closed while the program picker runs (as the toggle key does): when the
// picker returns, the editor touches nothing, the page's Other handler stops, and both
// objects are freed once idle.
TEST_F(EditorTest, PagesClosedWhileThePickerRuns) {
    Start(1, L"HX4400", 0, KeyMapText(35, {2, 7, 20, 9, 10}));
    before = ReadBytes(KeyMapPath());
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    progbuttons::SetProgramPicker([page](CWnd* owner, std::wstring& out) -> INT_PTR {
        EXPECT_TRUE(owner && owner->IsWindow());
        // The page goes, and the editor it owns with it; then the user picks.
        ::DestroyWindow(page);
        out = kSpacedProgram;
        return IDOK;
    });
    Click(page, IDC_SYSPROGRAM_F1_OTHER + 2);
    HWND editor = uidriver::WaitForWindow(TITLE_SYS_PROGRAM_BUTTON_OTHER, 8000);
    ASSERT_NE(editor, nullptr);
    Browse(editor);
    EXPECT_TRUE(WaitClosed());
    m_open.clear();
    EXPECT_FALSE(::IsWindow(editor));
    EXPECT_FALSE(::IsWindow(page));
    EXPECT_EQ(ReadBytes(KeyMapPath()), before);
    // The program goes on: a new page and editor work.
    progbuttons::SetProgramPicker(Picks(kSpacedProgram));
    page = OpenPage();
    ASSERT_NE(page, nullptr);
    Click(page, IDC_SYSPROGRAM_F1_OTHER + 2);
    editor = uidriver::WaitForWindow(TITLE_SYS_PROGRAM_BUTTON_OTHER, 8000);
    ASSERT_NE(editor, nullptr);
    Browse(editor);
    EXPECT_EQ(Text(editor, kCommand), kSpacedProgram);
    Click(editor, kSave);
    ASSERT_TRUE(uidriver::WaitForNoWindow(TITLE_SYS_PROGRAM_BUTTON_OTHER, 5000));
    EXPECT_TRUE(::IsWindow(page));
    EXPECT_TRUE(host().store.Snapshot()->kFunDefs[19].cmd == kSpacedProgram);
}

// The real file-open dialog: its title, its first folder (the root of C:, where a bare
// file name is looked up) and the full path it gives back.
TEST_F(EditorTest, PickInTheFileDialog) {
    const std::wstring program = L"C:\\velmora pick test.exe";
    HANDLE f = ::CreateFileW(program.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    ::CloseHandle(f);
    HWND editor = StartEditor(6, KeyMapText(35, kLpFunids));
    Click(editor, kBrowse);
    HWND dialog = uidriver::WaitForWindow(L"Browse for Program Files", 10000);
    ASSERT_NE(dialog, nullptr);
    uidriver::Settle(500);
    uidriver::SaveScreenPng(RECT{0, 0, 1024, 768}, L"progeditor_file_dialog");
    // The file name box has the focus: type the bare name and open it.
    ASSERT_TRUE(uidriver::PickInFileDialog(dialog, L"velmora pick test.exe"));
    ASSERT_TRUE(uidriver::WaitForNoWindow(L"Browse for Program Files", 8000));
    ASSERT_TRUE(WaitFor([&] { return Text(editor, kCommand) == program; }, 5000)) << Utf8(Text(editor, kCommand));
    ASSERT_TRUE(SaveAndWait(editor));
    m_open.clear();
    EXPECT_TRUE(host().store.Snapshot()->kFunDefs[22].cmd == program);
    ::DeleteFileW(program.c_str());
}

// A program whose path is longer than the file dialog can take (283 characters), typed
// into its file name box or picked in its folder: the box keeps to what the dialog can
// take, Open opens nothing and the editor goes on with its command unchanged.
TEST_F(EditorTest, APathTooLongForTheFileDialog) {
    const std::wstring folder = L"C:\\velmora long " + std::wstring(144, L'f');
    const std::wstring program = folder + L"\\" + std::wstring(283 - folder.size() - 5, L'p') + L".exe";
    ASSERT_EQ(program.size(), 283u);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    HANDLE f = ::CreateFileW(program.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    ::CloseHandle(f);
    HWND editor = StartEditor(6, KeyMapText(35, kLpFunids));
    const std::wstring command = Text(editor, kCommand);
    const wchar_t kTitle[] = L"Browse for Program Files";
    for (bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "typed" : "picked in its folder");
        Click(editor, kBrowse);
        HWND dialog = uidriver::WaitForWindow(kTitle, 10000);
        ASSERT_NE(dialog, nullptr);
        uidriver::Settle(500);
        HWND box = ::GetDlgItem(dialog, edt1);
        ASSERT_NE(box, nullptr);
        uidriver::ClickWindow(box);
        if (typed) {
            uidriver::TypeText(program);
            std::wstring shown = uidriver::TextOf(box);
            EXPECT_LT(shown.size(), static_cast<size_t>(MAX_PATH - 3));
            EXPECT_EQ(program.compare(0, shown.size(), shown), 0) << Utf8(shown);
        } else {
            uidriver::TypeText(folder);
            uidriver::Key(VK_RETURN);
            HWND list = ::FindWindowExW(::FindWindowExW(dialog, nullptr, L"ExplorerBrowserControl", nullptr), nullptr,
                                        L"SHELLDLL_DefView", nullptr);
            list = list ? ::FindWindowExW(list, nullptr, L"SysListView32", nullptr) : nullptr;
            ASSERT_NE(list, nullptr);
            ASSERT_TRUE(WaitFor([&] { return ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 1; }, 5000));
            RECT item{LVIR_LABEL, 0, 0, 0};
            ::SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
            POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
            ::ClientToScreen(list, &at);
            uidriver::Click(at.x, at.y);
            uidriver::Settle(500);
            EXPECT_EQ(uidriver::TextOf(box), L"") << "a name that does not fit beside its folder";
        }
        uidriver::ClickWindow(::GetDlgItem(dialog, IDOK));
        uidriver::Settle(1000);
        // Whatever the dialog answered (a file it cannot find), Escape ends it.
        for (int i = 0; i < 3 && !uidriver::WaitForNoWindow(kTitle, 1000); ++i) uidriver::Key(VK_ESCAPE);
        ASSERT_TRUE(uidriver::WaitForNoWindow(kTitle, 3000));
        EXPECT_TRUE(::IsWindow(editor));
        EXPECT_EQ(Text(editor, kCommand), command);
    }
    ::DeleteFileW(program.c_str());
    ::RemoveDirectoryW(folder.c_str());
}
