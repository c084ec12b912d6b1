// Programmable buttons in the running program: a button bound on the page, and a program
// picked in the editor's file dialog (in a folder with spaces, with a non-ASCII
// description), run at the button's next press without a restart; the file dialog after
// the status pages; the toggle key while the editor and while its file dialog are open.
#include <gtest/gtest.h>

#include <vmsim/control.h>

#include "ProgButtonSteps.h"
#include "UiDriver.h"
#include "VelmoraRun.h"

using namespace velmora_e2e;

namespace {

const wchar_t* const kPageTitle = kProgButtonPageTitle;
const wchar_t* const kEditorTitle = kProgEditorTitle;
const wchar_t* const kDialogTitle = kProgFileDialogTitle;

bool WaitForNoTop(const wchar_t* title, DWORD timeoutMs = 8000) {
  return uidriver::WaitFor([&] { return ::FindWindowW(nullptr, title) == nullptr; }, timeoutMs);
}

bool FileExists(const std::wstring& p) { return ::GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring WideOf(const std::string& bytes) {
  std::wstring t;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    t += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  return t;
}

std::string Ascii(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

class ProgButtonE2ETest : public ::testing::Test, protected ProgButtonSteps {
 protected:
  // All of the program's windows but the hot-key window are gone.
  static bool NoPages() {
    for (const wchar_t* t : {kDialogTitle, kEditorTitle, kPageTitle, L"SystemSetting"})
      if (::FindWindowW(nullptr, t)) return false;
    return MainDialog() == nullptr;
  }
};

}  // namespace

TEST_F(ProgButtonE2ETest, PickedProgramRunsAtTheNextPress) {
  const std::wstring folder = PublicFolder() + L"\\Button Tools";
  const std::wstring program = folder + L"\\run me.exe";
  const std::wstring decoy = PublicFolder() + L"\\Button.exe";  // what a split path would start
  ::CreateDirectoryW(folder.c_str(), nullptr);
  ASSERT_TRUE(::CopyFileW((ProgramFolder() + L"progbutton_marker.exe").c_str(), program.c_str(), FALSE));
  ASSERT_TRUE(::CopyFileW((ProgramFolder() + L"progbutton_marker.exe").c_str(), decoy.c_str(), FALSE));
  ::DeleteFileW((program + L".started").c_str());
  ::DeleteFileW((decoy + L".started").c_str());
  StartHx4400();
  HWND page = OpenPage();
  ASSERT_NE(page, nullptr) << trace.Dump();
  EXPECT_EQ(::SendMessageW(::GetDlgItem(page, 1213), CB_GETCURSEL, 0, 0), 1);  // F1: Velmora home

  // F1 becomes a user-defined command: bound at once, its Other button shows.
  Choose(page, 1213, 17);
  ASSERT_TRUE(uidriver::WaitFor([] { return ReadIni(L"KeyDef1-1", L"funid", KeyMapIni()) == L"18"; }))
      << trace.Dump();
  ASSERT_TRUE(uidriver::WaitFor([&] { return ::IsWindowVisible(::GetDlgItem(page, 1148)) != FALSE; }));
  SaveScreen(L"progbutton_hx4400_page");

  HWND editor = OpenEditor(page, 1148);
  ASSERT_NE(editor, nullptr);
  uidriver::ClickWindow(::GetDlgItem(editor, 1228));
  HWND dialog = WaitForTop(kDialogTitle, 10000);
  ASSERT_NE(dialog, nullptr) << trace.Dump();
  uidriver::Settle(500);
  ASSERT_TRUE(uidriver::PickInFileDialog(dialog, program));
  ASSERT_TRUE(WaitForNoTop(kDialogTitle, 8000));
  ASSERT_TRUE(uidriver::WaitFor([&] { return uidriver::TextOf(::GetDlgItem(editor, 1232)) == program; }))
      << Ascii(uidriver::TextOf(::GetDlgItem(editor, 1232)));
  const std::wstring desc = L"Pr\u00fcfger\u00e4t \u03a9 \u041f\u0443\u0441\u043a";
  ::SendMessageW(::GetDlgItem(editor, 1231), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(desc.c_str()));
  uidriver::Settle(300);
  SaveScreen(L"progbutton_hx4400_editor");
  uidriver::ClickWindow(::GetDlgItem(editor, 1226));
  ASSERT_TRUE(WaitForNoTop(kEditorTitle, 8000));

  std::string map = FileBytes(KeyMapIni());
  ASSERT_GE(map.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(map[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(map[1]), 0xFE);
  EXPECT_TRUE(ReadIni(L"FunDef18", L"cmd", KeyMapIni()) == program);
  EXPECT_TRUE(ReadIni(L"FunDef18", L"descpt", KeyMapIni()) == desc);

  // The next press runs it, as the file names it, with no restart.
  Press(0x55);
  ASSERT_TRUE(uidriver::WaitFor([&] { return FileExists(program + L".started"); }, 10000)) << trace.Dump();
  EXPECT_EQ(Ascii(WideOf(FileBytes(program + L".started"))), "\"" + Ascii(program) + "\"");
  EXPECT_FALSE(FileExists(decoy + L".started"));

  // A binding chosen on the page runs at once too: F2 set to "Velmora home" closes the
  // open main dialog and every page over it.
  Choose(page, 1214, 1);
  ASSERT_TRUE(uidriver::WaitFor([] { return ReadIni(L"KeyDef1-2", L"funid", KeyMapIni()) == L"2"; }));
  trace.Clear();
  Press(0x56);
  EXPECT_TRUE(trace.WaitFor(L"CTrayWnd: SwitchMainDlg():kKeySets[0][1] - funid[2]")) << trace.Dump();
  EXPECT_TRUE(uidriver::WaitFor([] { return NoPages(); })) << trace.Dump();
  EXPECT_TRUE(app.Running());
}

// The status pages that read the accelerometer's library (vehicle, location) opened and
// left first: the editor's file dialog still opens from the user-interface thread, and its
// Cancel returns to a program that answers.
TEST_F(ProgButtonE2ETest, FileDialogAfterTheStatusPages) {
  StartHx4400();
  struct {
    int mainButton;
    const wchar_t* title;
    int home;
  } pages[] = {{1002, L"VehicleStatus", 1017}, {1005, L"LocationStatus", 1052}};
  for (const auto& p : pages) {
    uidriver::ClickWindow(::GetDlgItem(MainDialog(), p.mainButton));
    HWND page = WaitForTop(p.title, 8000);
    ASSERT_NE(page, nullptr) << trace.Dump();
    // Without a vehicle interface the vehicle page says so in the program's message box.
    if (HWND box = WaitForTop(L"MyMessagebox", 3000)) {
      uidriver::Settle(300);
      uidriver::ClickWindow(::GetDlgItem(box, 1233));
      ASSERT_TRUE(WaitForNoTop(L"MyMessagebox", 5000));
    }
    uidriver::Settle(300);
    uidriver::ClickWindow(::GetDlgItem(page, p.home));
    ASSERT_TRUE(WaitForNoTop(p.title, 8000)) << trace.Dump();
    uidriver::Settle(300);
  }
  HWND page = OpenPage();
  ASSERT_NE(page, nullptr) << trace.Dump();
  Choose(page, 1213, 17);
  ASSERT_TRUE(uidriver::WaitFor([&] { return ::IsWindowVisible(::GetDlgItem(page, 1148)) != FALSE; }));
  HWND editor = OpenEditor(page, 1148);
  ASSERT_NE(editor, nullptr);
  uidriver::ClickWindow(::GetDlgItem(editor, 1228));
  HWND dialog = WaitForTop(kDialogTitle, 10000);
  ASSERT_NE(dialog, nullptr) << "no file dialog\n" << trace.Dump();
  uidriver::Settle(500);
  ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(WaitForNoTop(kDialogTitle, 5000));
  DWORD_PTR answer = 0;
  EXPECT_NE(::SendMessageTimeoutW(editor, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 3000, &answer), 0)
      << "the user-interface thread does not answer";
  EXPECT_TRUE(::IsWindowEnabled(editor));
  EXPECT_TRUE(app.Close());
}

// The toggle key closes the main dialog and every page over it, also while the editor
// runs and while its file dialog is open; nothing is written, and the program goes on.
TEST_F(ProgButtonE2ETest, ToggleKeyWhileEditorAndFileDialogOpen) {
  StartHx4400();
  HWND page = OpenPage();
  ASSERT_NE(page, nullptr) << trace.Dump();
  Choose(page, 1214, 17);
  ASSERT_TRUE(uidriver::WaitFor([] { return ReadIni(L"KeyDef1-2", L"funid", KeyMapIni()) == L"19"; }));
  ASSERT_TRUE(uidriver::WaitFor([&] { return ::IsWindowVisible(::GetDlgItem(page, 1149)) != FALSE; }));
  const std::string before = FileBytes(KeyMapIni());

  ASSERT_NE(OpenEditor(page, 1149), nullptr);
  Press(0xA1);
  EXPECT_TRUE(uidriver::WaitFor([] { return NoPages(); }, 8000)) << trace.Dump();
  EXPECT_TRUE(app.Running());
  EXPECT_EQ(FileBytes(KeyMapIni()), before);

  Press(0xA1);
  ASSERT_TRUE(WaitForMainDialog(true)) << trace.Dump();
  uidriver::Settle(300);
  page = OpenPage();
  ASSERT_NE(page, nullptr);
  HWND editor = OpenEditor(page, 1149);
  ASSERT_NE(editor, nullptr);
  uidriver::ClickWindow(::GetDlgItem(editor, 1228));
  ASSERT_NE(WaitForTop(kDialogTitle, 10000), nullptr) << trace.Dump();
  uidriver::Settle(500);
  Press(0xA1);
  EXPECT_TRUE(uidriver::WaitFor([] { return NoPages(); }, 8000)) << trace.Dump();
  EXPECT_TRUE(app.Running());
  EXPECT_EQ(FileBytes(KeyMapIni()), before);

  // The program still works: the toggle shows the main dialog, the page opens again.
  Press(0xA1);
  ASSERT_TRUE(WaitForMainDialog(true)) << trace.Dump();
  uidriver::Settle(300);
  page = OpenPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(::SendMessageW(::GetDlgItem(page, 1214), CB_GETCURSEL, 0, 0), 17);
  uidriver::ClickWindow(::GetDlgItem(page, 1147));
  EXPECT_TRUE(WaitForNoTop(kPageTitle, 5000));
  EXPECT_TRUE(app.Close());
}
