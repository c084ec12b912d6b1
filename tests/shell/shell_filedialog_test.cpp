// The command editor's file dialog in the running program while something closes or
// re-targets the pages: the toggle key, programmable buttons bound to the settings page
// (open under the editor: the key closes it) and to the vehicle page (the main dialog
// opens again at that page), the close protocol (WM_CLOSE_PAGES to the main dialog) and
// the program's end (WM_CLOSE to the hot-key window). With the dialog's own box up ("Path
// does not exist" after a typed path to nowhere and Enter) and with the dialog alone, the
// program lives on (or ends cleanly), the pages go, the key map keeps what it had, and the
// toggle key opens the main dialog again.
#include <gtest/gtest.h>

#include <shellcore/messages.h>
#include <vmsim/control.h>

#include "ProgButtonSteps.h"
#include "UiDriver.h"
#include "VelmoraRun.h"

using namespace velmora_e2e;

namespace {

const wchar_t* const kPageTitle = kProgButtonPageTitle;
const wchar_t* const kEditorTitle = kProgEditorTitle;
const wchar_t kMenuTitle[] = L"SystemSetting";
const wchar_t* const kDialogTitle = kProgFileDialogTitle;
constexpr unsigned kToggleKey = 0xA1;
constexpr unsigned kF2Key = 0x56;
constexpr UINT kClosePages = WM_USER + 1001;

// kCloseProgramAndToggle: the program's end and then the toggle key, both while the dialog's
// box is up.
enum class Closer { kToggleKey, kF2Key, kClosePages, kCloseProgram, kCloseProgramAndToggle };
enum class After { kNothingOpen, kMainDialogOnly, kVehiclePage, kProgramEnded };

struct Case {
  const char* name;
  Closer closer;
  int f2Entry;  // F2's choice in its combo box: 2 the settings page, 3 the vehicle page
  bool box;     // the file dialog's own box is up when the closer comes
  After after;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"toggle_key_over_box", Closer::kToggleKey, 2, true, After::kNothingOpen},
    {"settings_key_over_box", Closer::kF2Key, 2, true, After::kNothingOpen},
    {"vehicle_key_over_box", Closer::kF2Key, 3, true, After::kVehiclePage},
    {"close_protocol_over_box", Closer::kClosePages, 2, true, After::kMainDialogOnly},
    {"program_end_over_box", Closer::kCloseProgram, 2, true, After::kProgramEnded},
    {"program_end_then_toggle_key_over_box", Closer::kCloseProgramAndToggle, 2, true, After::kProgramEnded},
    {"vehicle_key_over_dialog", Closer::kF2Key, 3, false, After::kVehiclePage},
    {"close_protocol_over_dialog", Closer::kClosePages, 2, false, After::kMainDialogOnly},
};

class FileDialogCloseTest : public ::testing::TestWithParam<Case>, protected ProgButtonSteps {
 protected:
  static bool Gone(std::initializer_list<const wchar_t*> titles) {
    for (const wchar_t* t : titles)
      if (::FindWindowW(nullptr, t)) return false;
    return true;
  }

};

}  // namespace

TEST_P(FileDialogCloseTest, PagesCloseAndTheProgramLivesOn) {
  const Case& c = GetParam();
  StartHx4400();
  HWND page = OpenPage();
  ASSERT_NE(page, nullptr) << trace.Dump();
  // F1 runs a user-defined command (its editor is the row's Other button); F2 opens a page.
  Choose(page, 1213, 17);
  ASSERT_TRUE(uidriver::WaitFor([] { return ReadIni(L"KeyDef1-1", L"funid", KeyMapIni()) == L"18"; }));
  Choose(page, 1214, c.f2Entry);
  const std::wstring f2Fun = std::to_wstring(c.f2Entry + 1);
  ASSERT_TRUE(uidriver::WaitFor([&] { return ReadIni(L"KeyDef1-2", L"funid", KeyMapIni()) == f2Fun; }));
  ASSERT_TRUE(uidriver::WaitFor([&] { return ::IsWindowVisible(::GetDlgItem(page, 1148)) != FALSE; }));
  const std::string keyMap = FileBytes(KeyMapIni());

  HWND editor = OpenEditor(page, 1148);
  ASSERT_NE(editor, nullptr) << trace.Dump();
  uidriver::ClickWindow(::GetDlgItem(editor, 1228));
  HWND dialog = WaitForTop(kDialogTitle, 10000);
  ASSERT_NE(dialog, nullptr) << trace.Dump();
  uidriver::Settle(500);
  if (c.box) {
    // A path to nowhere typed into the file name box, then Enter: the dialog's own box.
    HWND name = uidriver::FileNameBox(dialog);
    ASSERT_NE(name, nullptr);
    uidriver::ClickWindow(name);
    uidriver::Settle(200);
    uidriver::TypeText(L"C:\\nothere\\prog.exe");
    uidriver::Key(VK_RETURN);
    HWND box = nullptr;
    ASSERT_TRUE(uidriver::WaitFor([&] { return (box = uidriver::VisibleOwnedWindow(dialog)) != nullptr; }, 8000))
        << "the file dialog showed no box";
    uidriver::Settle(300);
    EXPECT_FALSE(::IsWindowEnabled(dialog));
  }

  trace.Clear();
  switch (c.closer) {
    case Closer::kToggleKey:
      Press(kToggleKey);
      break;
    case Closer::kF2Key:
      Press(kF2Key);
      break;
    case Closer::kClosePages: {
      DWORD_PTR r = 0;
      EXPECT_NE(::SendMessageTimeoutW(MainDialog(), kClosePages, 0, 0, SMTO_NORMAL, 10000, &r), 0);
      break;
    }
    case Closer::kCloseProgram:
      ::PostMessageW(TrayWindow(), WM_CLOSE, 0, 0);
      break;
    case Closer::kCloseProgramAndToggle:
      // Queued together, as a user's key right after the end request: both come while the
      // dialog is still asked to end.
      ::PostMessageW(TrayWindow(), WM_CLOSE, 0, 0);
      ::PostMessageW(TrayWindow(), WM_HOTKEY_EVENT, kToggleKey, 0);
      break;
  }

  if (c.after == After::kProgramEnded) {
    ASSERT_TRUE(app.WaitExit(10000)) << trace.Dump();
    EXPECT_EQ(app.ExitCode(), 0u) << trace.Dump();
    EXPECT_TRUE(trace.Has(L"OnClose: vTimer_WatchdogTimerSwitch to OFF")) << trace.Dump();
    // Nothing opens during the end: a key handled after the end request shows no main dialog.
    EXPECT_FALSE(trace.Has(L"App jumpIDin2")) << "a main dialog was made during the end\n" << trace.Dump();
    EXPECT_EQ(FileBytes(KeyMapIni()), keyMap);
    return;
  }
  // The editor, its file dialog and the programmable-buttons page go; what stays depends on
  // the closer.
  EXPECT_TRUE(uidriver::WaitFor([] { return Gone({kDialogTitle, kEditorTitle, kPageTitle}); }, 10000))
      << trace.Dump();
  switch (c.after) {
    case After::kNothingOpen:
      EXPECT_TRUE(uidriver::WaitFor([] { return Gone({kMenuTitle}) && !MainDialog(); }, 8000)) << trace.Dump();
      break;
    case After::kMainDialogOnly:
      EXPECT_TRUE(uidriver::WaitFor([] { return Gone({kMenuTitle}); }, 8000)) << trace.Dump();
      EXPECT_NE(MainDialog(), nullptr);
      break;
    case After::kVehiclePage:
      EXPECT_TRUE(uidriver::WaitFor([] { return Gone({kMenuTitle}); }, 8000)) << trace.Dump();
      EXPECT_NE(WaitForTop(L"VehicleStatus", 8000), nullptr) << trace.Dump();
      break;
    case After::kProgramEnded:
      break;
  }
  uidriver::Settle(500);
  ASSERT_TRUE(app.Running()) << "the program ended\n" << trace.Dump();
  EXPECT_EQ(FileBytes(KeyMapIni()), keyMap);

  // The program goes on: the toggle key closes what is open and opens the main dialog again.
  if (MainDialog()) {
    Press(kToggleKey);
    ASSERT_TRUE(WaitForMainDialog(false, 8000)) << trace.Dump();
    EXPECT_TRUE(uidriver::WaitFor([] { return Gone({L"VehicleStatus", L"MyMessagebox"}); }, 8000));
    uidriver::Settle(300);
  }
  Press(kToggleKey);
  ASSERT_TRUE(WaitForMainDialog(true, 8000)) << trace.Dump();
  uidriver::Settle(300);
  page = OpenPage();
  ASSERT_NE(page, nullptr) << trace.Dump();
  EXPECT_EQ(::SendMessageW(::GetDlgItem(page, 1213), CB_GETCURSEL, 0, 0), 17);
  EXPECT_TRUE(app.Running());
  EXPECT_TRUE(app.Close());
}

INSTANTIATE_TEST_SUITE_P(Closers, FileDialogCloseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });
