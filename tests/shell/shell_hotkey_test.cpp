// Hardware buttons of the simulated computer, caught by the program's keyboard hook and
// acted on by its hot-key window: show and hide, the emergency button, programmable
// buttons running a program, an inner command and a key sequence, the model rules, and the
// toggle button while the vehicle page waits for its interface (COM8), hot keys and the
// program's end while the vehicle or location page closes with its worker still busy, and
// the program's end while a button's function runs the settings page.
#include <gtest/gtest.h>

#include <vmsim/control.h>

#include "KeyMapFile.h"
#include "UiDriver.h"
#include "VelmoraRun.h"
#include "serial_peer_control.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

#include "../support/EcHolder.h"

using namespace velmora_e2e;

namespace {

bool FileExists(const std::wstring& p) { return ::GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring Marker(const wchar_t* name) { return PublicFolder() + L"\\" + name; }

class HotKeyTest : public ::testing::Test {
 protected:
  // HX4400 defaults with the start showing nothing (wake code 3F), a key map of our own
  // (one key set) and main INI values of the test (section, key, value).
  void StartWith(int model, const wchar_t* mainDefault, const std::vector<TestFunction>& funs,
                 const std::vector<TestBinding>& keys, const std::vector<std::array<const wchar_t*, 3>>& ini = {}) {
    StartWithSets(model, mainDefault, funs, {keys}, ini);
  }
  // The same with a key map of several key sets.
  void StartWithSets(int model, const wchar_t* mainDefault, const std::vector<TestFunction>& funs,
                     const std::vector<std::vector<TestBinding>>& sets,
                     const std::vector<std::array<const wchar_t*, 3>>& ini = {}) {
    ASSERT_TRUE(vmsim::selectModel(model));
    InstallDefaults(mainDefault, L"km_config_HX4400.ini");
    WriteIni(L"PROJECT", L"WAKEUP_CODE", L"3F");
    for (const auto& v : ini) WriteIni(v[0], v[1], v[2]);
    ASSERT_TRUE(WriteKeyMapSets(funs, sets));
    ASSERT_TRUE(app.StartAndWait());
    ASSERT_TRUE(trace.WaitFor(L"App eButton = <3F>"));  // the start's own wake code handled
  }
  TraceViewer trace;
  Velmora app;
};

const std::wstring kCmd = L"cmd.exe";

}  // namespace

// The toggle button shows and hides the main dialog; the emergency button is recorded
// for the settings page.
TEST_F(HotKeyTest, ToggleAndEmergencyButton) {
  StartWith(1, L"HX4400_default.INI", {}, {});
  EXPECT_FALSE(WaitForMainDialog(true, 500));
  Press(0xA1);
  EXPECT_TRUE(WaitForMainDialog(true)) << trace.Dump();
  Press(0xA1);
  EXPECT_TRUE(WaitForMainDialog(false));
  Press(0xA1);
  EXPECT_TRUE(WaitForMainDialog(true));

  EXPECT_EQ(ReadIni(L"SYS_EMERGENCY", L"EMERGENCY_ISKEYDOWN"), L"0");
  vmsim::pressEmergencyButton();
  EXPECT_TRUE(uidriver::WaitFor([] { return ReadIni(L"SYS_EMERGENCY", L"EMERGENCY_ISKEYDOWN") == L"1"; }))
      << trace.Dump();
  // An ordinary key (not extended) is passed on and never reaches the window.
  trace.Clear();
  uidriver::Key(VK_SHIFT);
  uidriver::Settle(400);
  EXPECT_FALSE(trace.Has(L"App eButton")) << trace.Dump();
}

// Programmable buttons on the HX4400: a program with its parameters, the inner command
// "switchutility_home" (opens the main dialog, and closes it when open) and the
// brightness step; a code that no key set binds does nothing.
TEST_F(HotKeyTest, ProgrammableButtonsOnHX4400) {
  std::wstring marker = Marker(L"button55.txt");
  ::DeleteFileW(marker.c_str());
  StartWith(1, L"HX4400_default.INI",
            {{2, kCmd, L"/c echo pressed> \"" + marker + L"\""}, {1, L"switchutility_home", L""},
             {1, L"brightnessup", L""}, {1, L"switchutility_system", L""}},
            {{1, L"55"}, {2, L"56"}, {3, L"57"}, {4, L"12"}});
  Press(0x55);
  EXPECT_TRUE(uidriver::WaitFor([&] { return FileExists(marker); }, 10000)) << trace.Dump();
  EXPECT_TRUE(trace.Has(L"CTrayWnd: SwitchMainDlg():kFunDefs[0] - cmd[cmd.exe]"));

  Press(0x56);
  EXPECT_TRUE(WaitForMainDialog(true)) << trace.Dump();
  Press(0x56);
  EXPECT_TRUE(WaitForMainDialog(false));

  trace.Clear();
  Press(0x57);
  ASSERT_TRUE(trace.WaitFor(L"vBC_BrightnessValueGet value=[")) << trace.Dump();
  int before = -1, after = -1, ok = 0;
  for (const auto& l : trace.Lines()) {
    swscanf(l.c_str(), L"ProcessInnerCmdEvent: vBC_BrightnessValueGet value=[%d] bRet=[%d]", &before, &ok);
  }
  if (ok) {
    ASSERT_TRUE(trace.WaitFor(L"vBC_BrightnessValueSet value=["));
    for (const auto& l : trace.Lines()) swscanf(l.c_str(), L"ProcessInnerCmdEvent: vBC_BrightnessValueSet value=[%d]", &after);
    EXPECT_EQ(after, before + 10 > 100 ? 100 : before + 10);
  }

  // "switchutility_system" opens the main dialog at the settings menu: only Exit shows
  // on the dialog while the menu is open. The same key again closes the menu and the
  // dialog (the close protocol).
  trace.Clear();
  Press(0x12);
  EXPECT_TRUE(trace.WaitFor(L"App jumpID = <4>")) << trace.Dump();
  EXPECT_TRUE(uidriver::WaitFor([] { return ::FindWindowW(nullptr, L"SystemSetting") != nullptr; })) << trace.Dump();
  ASSERT_TRUE(WaitForMainDialog(true));
  EXPECT_TRUE(ControlVisible(MainDialog(), 1000));
  EXPECT_FALSE(ControlVisible(MainDialog(), 1001));
  EXPECT_FALSE(ControlVisible(MainDialog(), 1004));
  Press(0x12);
  EXPECT_TRUE(uidriver::WaitFor([] { return ::FindWindowW(nullptr, L"SystemSetting") == nullptr; })) << trace.Dump();
  EXPECT_TRUE(WaitForMainDialog(false));
  EXPECT_TRUE(app.Running());

  // Bound in the table but not in the key map: nothing runs.
  trace.Clear();
  Press(0x6E);
  EXPECT_TRUE(trace.WaitFor(L"App eButton = <6E>"));
  uidriver::Settle(300);
  EXPECT_FALSE(trace.Has(L"SwitchMainDlg():kKeySets"));
}

// On an LP3800 (HardType 1) the programmable buttons of the first table do nothing,
// while the toggle button still works.
TEST_F(HotKeyTest, ProgrammableButtonsIdleOnLP3800) {
  std::wstring marker = Marker(L"lp3800.txt");
  ::DeleteFileW(marker.c_str());
  StartWith(4, L"LP3800_default.INI", {{2, kCmd, L"/c echo pressed> \"" + marker + L"\""}}, {{1, L"55"}});
  EXPECT_EQ(ReadIni(L"PROJECT", L"HARD_TYPE").substr(0, 6), L"LP3800");
  Press(0x55);
  EXPECT_TRUE(trace.WaitFor(L"App eButton = <55>"));
  Press(0xA1);
  EXPECT_TRUE(WaitForMainDialog(true));
  ::Sleep(1500);
  EXPECT_FALSE(FileExists(marker));
  EXPECT_FALSE(trace.Has(L"SwitchMainDlg():kKeySets"));
}

// On an LP5120 the extended table binds 0x13 to a programmable button (the HX4400 table
// does not have it); its key sequence is typed in list order.
TEST_F(HotKeyTest, KeySequenceOnLP5120) {
  StartWith(7, L"LP5120_default.INI", {{3, L"10,41", L""}}, {{1, L"13"}});
  Press(0x13);
  ASSERT_TRUE(trace.WaitFor(L"Send Virtual Keys: 0x41")) << trace.Dump();
  std::vector<std::wstring> keys;
  for (const auto& l : trace.Lines())
    if (l.find(L"Send Virtual Keys:") != std::wstring::npos) keys.push_back(l);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_NE(keys[0].find(L"0x10"), std::wstring::npos);
  EXPECT_NE(keys[1].find(L"0x41"), std::wstring::npos);
  EXPECT_TRUE(trace.Has(L"App eButton = <6>"));  // 0x13 is the sixth programmable button
}

// "switchutility_vehicle" opens the main dialog at the vehicle page, which records itself
// in the hot-key window: the same key again closes the page and the dialog. Without a
// vehicle interface the page's failure box shows on the program's user-interface thread.
TEST_F(HotKeyTest, VehicleJumpOpensAndClosesTheVehiclePage) {
  StartWith(1, L"HX4400_default.INI", {{1, L"switchutility_vehicle", L""}}, {{1, L"55"}});
  Press(0x55);
  EXPECT_TRUE(trace.WaitFor(L"App jumpID = <2>")) << trace.Dump();
  HWND page = nullptr;
  ASSERT_TRUE(uidriver::WaitFor([&] { return (page = ::FindWindowW(nullptr, L"VehicleStatus")) != nullptr; }))
      << trace.Dump();
  HWND box = nullptr;
  ASSERT_TRUE(uidriver::WaitFor([&] { return (box = ::FindWindowW(nullptr, L"MyMessagebox")) != nullptr; }))
      << trace.Dump();
  uidriver::Settle(300);
  EXPECT_EQ(uidriver::TextOf(::GetDlgItem(box, 1277)), L"Open COM port or initialize vehicle status fail!");
  EXPECT_EQ(::GetWindowThreadProcessId(box, nullptr), ::GetWindowThreadProcessId(page, nullptr));
  uidriver::ClickWindow(::GetDlgItem(box, 1233));
  ASSERT_TRUE(uidriver::WaitFor([] { return ::FindWindowW(nullptr, L"MyMessagebox") == nullptr; }));
  EXPECT_TRUE(WaitForMainDialog(true));
  uidriver::Settle(300);

  Press(0x55);
  EXPECT_TRUE(uidriver::WaitFor([] { return ::FindWindowW(nullptr, L"VehicleStatus") == nullptr; })) << trace.Dump();
  EXPECT_TRUE(WaitForMainDialog(false)) << trace.Dump();
  EXPECT_TRUE(app.Running());
}

namespace {
// A shown window of the program with that title (a hidden one of the same title may exist).
HWND ShownWindow(const wchar_t* title) {
  for (HWND h = ::FindWindowExW(nullptr, nullptr, nullptr, title); h; h = ::FindWindowExW(nullptr, h, nullptr, title))
    if (::IsWindowVisible(h)) return h;
  return nullptr;
}
}  // namespace

// The toggle button pressed while the vehicle page waits for a slow answer of the vehicle
// interface (COM8): the main dialog and the page leave the screen at once, although the
// query still runs. The vehicle jump key 400 ms later opens a new page, whose poller sets
// the interface up only after the old poller has released the port.
TEST_F(HotKeyTest, ToggleDuringASlowVehicleQuery) {
  SerialPeer stn(8);
  ASSERT_TRUE(stn.available());
  StartWith(1, L"HX4400_default.INI", {{1, L"switchutility_vehicle", L""}}, {{1, L"55"}},
            {{L"VEHICLE_STATUS", L"COM_PORT", L"8"}, {L"VEHICLE_STATUS", L"INTERVAL", L"50"}});
  const int kEngineSpeed = 1079;
  Press(0x55);
  HWND page = nullptr;
  ASSERT_TRUE(uidriver::WaitFor([&] { return (page = ShownWindow(L"VehicleStatus")) != nullptr; })) << trace.Dump();
  ASSERT_TRUE(uidriver::WaitFor([&] { return uidriver::TextOf(::GetDlgItem(page, kEngineSpeed)) == L"896"; }, 10000));

  // Every answer of the interface comes 3 s late from now on.
  ASSERT_TRUE(stn.configure("{\"delay_ms\": 3000}"));
  ASSERT_TRUE(stn.clear_received());
  ASSERT_TRUE(stn.wait_received("ATMP", 5000));
  Press(0xA1);
  EXPECT_TRUE(uidriver::WaitFor([&] { return !MainDialog() && !::IsWindowVisible(page); }, 1000))
      << "still shown while the query runs";
  EXPECT_EQ(stn.received().find("\r\r"), std::string::npos) << "the query ended already";
  ASSERT_TRUE(stn.configure("{\"delay_ms\": 0}"));
  uidriver::Settle(400);
  Press(0x55);
  HWND again = nullptr;
  ASSERT_TRUE(uidriver::WaitFor([&] { return (again = ShownWindow(L"VehicleStatus")) != nullptr; })) << trace.Dump();
  EXPECT_NE(again, page);
  EXPECT_TRUE(uidriver::WaitFor([&] { return uidriver::TextOf(::GetDlgItem(again, kEngineSpeed)) == L"896"; }, 10000));
  EXPECT_EQ(::FindWindowW(nullptr, L"MyMessagebox"), nullptr);
  std::string rx = stn.received();
  size_t oldEnd = rx.find("\r\r");
  ASSERT_NE(oldEnd, std::string::npos) << rx;
  EXPECT_GT(rx.find("ATL1"), oldEnd) << rx;
  EXPECT_TRUE(WaitForMainDialog(true));

  Press(0x55);
  EXPECT_TRUE(uidriver::WaitFor([] { return ShownWindow(L"VehicleStatus") == nullptr; })) << trace.Dump();
  EXPECT_TRUE(WaitForMainDialog(false)) << trace.Dump();
  EXPECT_TRUE(app.Running());
}

namespace {

// Whether a trace line begins with `head`.
bool HasLineStarting(const TraceViewer& trace, const std::wstring& head) {
  for (const auto& l : trace.Lines())
    if (l.compare(0, head.size(), head) == 0) return true;
  return false;
}

// Shown windows of the program with that title.
int ShownWindows(const wchar_t* title) {
  int n = 0;
  for (HWND h = ::FindWindowExW(nullptr, nullptr, nullptr, title); h; h = ::FindWindowExW(nullptr, h, nullptr, title))
    n += ::IsWindowVisible(h) ? 1 : 0;
  return n;
}

// What the screen showed while a test watched it: the most main dialogs shown at once, and
// whether one showed once the hot-key window had gone (the program's end had begun).
struct Watched {
  int mostMainDialogs = 0;
  bool mainDialogAfterEnd = false;
  void Look() {
    int shown = ShownWindows(L"MainDlg");
    mostMainDialogs = std::max(mostMainDialogs, shown);
    if (shown && !TrayWindow()) mainDialogAfterEnd = true;
  }
  // Looks every 20 ms until `done` or the time is up; whether `done` came.
  bool Until(const std::function<bool()>& done, DWORD timeoutMs) {
    return uidriver::WaitFor([&] {
      Look();
      return done();
    }, timeoutMs);
  }
  void For(DWORD ms) { Until([] { return false; }, ms); }
};

// A page whose worker is still busy when the page closes: the vehicle page while its
// interface (COM8) is being set up with every answer 3 s late, or the location page while
// another process keeps the EC (its worker waits for it; the program's EC wait is made
// longer than the hold, which the test ends).
enum class BusyPage { kVehicle, kLocation };

// An event of a row: a hardware button, or WM_CLOSE to the hot-key window.
constexpr unsigned kEnd = 0;

struct ClosingRow {
  const char* name;
  BusyPage page;
  std::vector<unsigned> events;  // the first as soon as the page is busy, the others 1.2 s apart
};

void PrintTo(const ClosingRow& row, std::ostream* os) { *os << row.name; }

const ClosingRow kClosingRows[] = {
    // The settings key closes the page with the main dialog and opens the settings menu;
    // the toggle key then closes the menu's main dialog.
    {"VehicleSettingsThenToggle", BusyPage::kVehicle, {0x56, 0xA1}},
    {"LocationSettingsThenToggle", BusyPage::kLocation, {0x56, 0xA1}},
    // The program's end while the page closes, or the end closing the page: a key after it
    // opens nothing and the program ends.
    {"VehicleSettingsThenEndThenSettings", BusyPage::kVehicle, {0x56, kEnd, 0x56}},
    {"VehicleEndThenVehicleKey", BusyPage::kVehicle, {kEnd, 0x55}},
    {"LocationSettingsThenEndThenSettings", BusyPage::kLocation, {0x56, kEnd, 0x56}},
};

class PageClosingTest : public HotKeyTest, public ::testing::WithParamInterface<ClosingRow> {
 protected:
  void TearDown() override { stn.configure("{\"delay_ms\": 0}"); }
  // Opens the row's page and makes its worker busy; false when it could not.
  bool OpenBusyPage(BusyPage page) {
    if (page == BusyPage::kVehicle) {
      if (!stn.configure("{\"delay_ms\": 3000}") || !stn.clear_received()) return false;
      Press(0x55);
      // The set-up has begun: its first command waits 3 s for its answer.
      return uidriver::WaitFor([] { return ShownWindows(L"VehicleStatus") == 1; }) && stn.wait_received("ATL1", 5000);
    }
    Press(0xA1);
    if (!WaitForMainDialog(true)) return false;
    ecHolder = std::make_unique<EcHolder>();
    uidriver::ClickWindow(::GetDlgItem(MainDialog(), 1005));
    // The worker has started and waits for the EC: its module read has not come back.
    return uidriver::WaitFor([] { return ShownWindows(L"LocationStatus") == 1; }) &&
           uidriver::WaitFor([&] { return HasLineStarting(trace, L"LOCATION_SENSOR: RF_RETRY_MAX="); }) &&
           !HasLineStarting(trace, kModuleRead);
  }
  static constexpr const wchar_t* kModuleRead = L"GetAllLocSensorStatus: vSR_GPSModuleStatus: ";
  SerialPeer stn{8};
  std::unique_ptr<EcHolder> ecHolder;
};

}  // namespace

// Hot keys and the program's end while a page closes with its worker still busy: there is
// never more than one main dialog, and once the program ends no key opens anything and the
// program ends.
TEST_P(PageClosingTest, KeysAndTheEnd) {
  const ClosingRow& row = GetParam();
  ASSERT_TRUE(stn.available());
  ASSERT_TRUE(stn.configure("{\"delay_ms\": 0}"));
  // The program waits for the EC longer than this test keeps it.
  EcLockWait ecWait(row.page == BusyPage::kLocation ? L"30000" : nullptr);
  StartWith(1, L"HX4400_default.INI", {{1, L"switchutility_vehicle", L""}, {1, L"switchutility_system", L""}},
            {{1, L"55"}, {2, L"56"}},
            {{L"VEHICLE_STATUS", L"COM_PORT", L"8"}, {L"VEHICLE_STATUS", L"INTERVAL", L"50"}});
  ASSERT_TRUE(OpenBusyPage(row.page)) << trace.Dump();

  Watched watched;
  bool ends = false;
  for (size_t i = 0; i < row.events.size(); ++i) {
    if (i) watched.For(1200);
    if (row.events[i] == kEnd) {
      ends = true;
      ::PostMessageW(TrayWindow(), WM_CLOSE, 0, 0);
    } else {
      Press(row.events[i]);
    }
  }
  watched.For(1200);
  // The busy worker ends: the interface's set-up finishes (it then lets the port go), the EC
  // is given back (the location worker's read then comes back).
  if (row.page == BusyPage::kVehicle) {
    EXPECT_TRUE(watched.Until([&] { return stn.open_state() == 0; }, 30000)) << "the interface's port stayed open";
  } else {
    ecHolder->Release();
    EXPECT_TRUE(watched.Until([&] { return HasLineStarting(trace, kModuleRead); }, 10000)) << trace.Dump();
  }
  if (ends) {
    // The end lets the closed page's worker finish (at most 15 s), then the program is gone.
    EXPECT_TRUE(watched.Until([&] { return !app.Running(); }, 30000)) << "the program did not end\n" << trace.Dump();
    EXPECT_EQ(app.ExitCode(), 0u);
    EXPECT_FALSE(watched.mainDialogAfterEnd) << "a key opened the main dialog after the end";
  } else {
    watched.For(1500);
    EXPECT_EQ(ShownWindows(L"MainDlg"), 0) << trace.Dump();
    EXPECT_EQ(ShownWindows(L"SystemSetting"), 0);
    EXPECT_TRUE(app.Running());
  }
  EXPECT_LE(watched.mostMainDialogs, 1) << trace.Dump();
}

INSTANTIATE_TEST_SUITE_P(Rows, PageClosingTest, ::testing::ValuesIn(kClosingRows),
                         [](const ::testing::TestParamInfo<ClosingRow>& info) { return std::string(info.param.name); });

// The program's end while a button's function in the first key set runs the settings page
// (the page's loop runs inside the button's handling): the program ends, and the button's
// function in the second key set, a program, is not started after the end.
TEST_F(HotKeyTest, EndDuringAButtonsFirstFunctionRunsNoOther) {
  const std::wstring program = PublicFolder() + L"\\after_end.exe";
  const std::wstring started = program + L".started";
  ASSERT_TRUE(::CopyFileW((ProgramFolder() + L"progbutton_marker.exe").c_str(), program.c_str(), FALSE));
  ::DeleteFileW(started.c_str());
  StartWithSets(1, L"HX4400_default.INI", {{1, L"switchutility_system", L""}, {2, program, L""}},
                {{{1, L"55"}}, {{2, L"55"}}});
  Press(0x55);
  ASSERT_TRUE(uidriver::WaitFor([] { return ShownWindow(L"SystemSetting") != nullptr; })) << trace.Dump();
  // The second set's function waits for the page: the button's handling has not reached it.
  ASSERT_TRUE(trace.Has(L"SwitchMainDlg():kKeySets[0][0] - funid[1]")) << trace.Dump();
  ASSERT_FALSE(trace.Has(L"SwitchMainDlg():kKeySets[1]")) << trace.Dump();

  ::PostMessageW(TrayWindow(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(app.WaitExit(30000)) << "the program did not end\n" << trace.Dump();
  EXPECT_EQ(app.ExitCode(), 0u);
  EXPECT_FALSE(trace.Has(L"SwitchMainDlg():kKeySets[1]")) << trace.Dump();
  // A program started before the end writes its file within a few seconds of its start.
  EXPECT_FALSE(uidriver::WaitFor([&] { return FileExists(started); }, 8000)) << "started after the end";
}
