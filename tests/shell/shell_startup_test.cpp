// Start-up of Velmora.exe per model: the model index written to the INI, the INI files
// created from the model's defaults, the COM ports found from their descriptions, the
// single instance and the wake code that a second start hands over.
#include <gtest/gtest.h>

#include <simdevices/SimDevices.h>
#include <vmsim/control.h>

#include "UiDriver.h"
#include "VelmoraRun.h"

using namespace velmora_e2e;

namespace {

bool FileExists(const std::wstring& p) { return ::GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vmsim::selectModel(1));
    RemoveIniFiles();
  }
  TraceViewer trace;
};

struct ModelRow {
  int model;
  int powerBoard;  // -1 as the model comes, 0 low-power board, 1 high-power board (EC 0x99 bits 5 and 4)
  const wchar_t* hardType;
  const wchar_t* defaultHeader;  // the model named in the copied key map's first line
};

// The power board of the LP3800 is reported by the EC; the table shows both boards.
const ModelRow kModels[] = {
    {1, -1, L"HX4400", L"HX4400"},
    {6, -1, L"HX4400", L"HX4400"},
    {4, 0, L"LP3800_L", L"LP3800"},
    {4, 1, L"LP3800_H", L"LP3800"},
    {5, 1, L"HX4400", L"HX4400"},  // the board only counts on model 4
    {7, -1, L"LP5120", L"LP5120"},
    {8, -1, L"LP5110", L"LP5110"},
};

std::wstring FirstLine(const std::wstring& path) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return L"";
  wchar_t buf[200] = {};
  DWORD n = 0;
  ::ReadFile(h, buf, sizeof buf - sizeof(wchar_t), &n, nullptr);
  ::CloseHandle(h);
  std::wstring s(buf);
  if (!s.empty() && s[0] == 0xFEFF) s.erase(0, 1);
  return s.substr(0, s.find(L'\n'));
}

}  // namespace

// A fresh machine of each model: the program creates both INI files from the model's
// defaults, writes the model index, finds the three COM ports by their descriptions and
// becomes the running instance with its hot-key window.
TEST_F(StartupTest, FirstStartPerModel) {
  RegisterDefaultDevices(5, 6, 7);
  for (const ModelRow& row : kModels) {
    SCOPED_TRACE(testing::Message() << "model " << row.model);
    ASSERT_TRUE(vmsim::selectModel(row.model));
    if (row.powerBoard >= 0) {
      uint8_t status = vmsim::read(vmsim::Space::Ec, 0x99) & ~0x30;
      vmsim::write(vmsim::Space::Ec, 0x99, status | (row.powerBoard ? 0x10 : 0x20));
    }
    RemoveIniFiles();
    trace.Clear();
    Velmora app;
    ASSERT_TRUE(app.StartAndWait()) << "no hot-key window";
    EXPECT_TRUE(trace.WaitFor(L"App Process Count = <1>"));
    EXPECT_TRUE(trace.Has(L"App vDI_ModelType = <" + std::to_wstring(row.model) + L">"));
    EXPECT_TRUE(trace.Has(L"App copy ini file firstly."));
    EXPECT_EQ(ReadIni(L"PROJECT", L"HARD_TYPE"), row.hardType);
    ASSERT_TRUE(FileExists(KeyMapIni()));
    EXPECT_NE(FirstLine(KeyMapIni()).find(row.defaultHeader), std::wstring::npos) << FirstLine(KeyMapIni());
    EXPECT_EQ(ReadIni(L"COMMUNICATION", L"COM_PORT"), L"5");
    EXPECT_EQ(ReadIni(L"LOCATION_SENSOR", L"COM_PORT"), L"6");
    EXPECT_EQ(ReadIni(L"VEHICLE_STATUS", L"COM_PORT"), L"7");
    EXPECT_EQ(VelmoraProcesses(), 1);
    EXPECT_TRUE(app.Close());
  }
}

// The key map is mirrored in the user's registry at the start: each binding's function
// number, an empty user command and its description (the program's string); values that
// exist already are kept.
TEST_F(StartupTest, KeyMapMirroredInRegistry) {
  ASSERT_TRUE(vmsim::selectModel(1));
  InstallDefaults(L"HX4400_default.INI", L"km_config_HX4400.ini");
  ::RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\TORVEX");
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\TORVEX\\KeySet0", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
            ERROR_SUCCESS);
  const wchar_t kept[] = L"notepad.exe";
  ::RegSetValueExW(key, L"UserCmd1", 0, REG_SZ, reinterpret_cast<const BYTE*>(kept), sizeof kept);
  ::RegCloseKey(key);

  Velmora app;
  ASSERT_TRUE(app.StartAndWait());
  ASSERT_TRUE(trace.WaitFor(L"App eButton = <A1>"));
  DWORD funid = 0, size = sizeof funid;
  EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, L"SOFTWARE\\TORVEX\\KeySet0", L"KeyDef0", RRF_RT_REG_DWORD, nullptr,
                           &funid, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(funid, 2u);  // [KeyDef1-1] of the HX4400 defaults
  wchar_t text[300];
  size = sizeof text;
  EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, L"SOFTWARE\\TORVEX\\KeySet0", L"UserCmdDesc4", RRF_RT_REG_SZ, nullptr,
                           text, &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(text, L"User Defined Command");
  size = sizeof text;
  EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, L"SOFTWARE\\TORVEX\\KeySet0", L"UserCmd1", RRF_RT_REG_SZ, nullptr,
                           text, &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(text, L"notepad.exe");
  EXPECT_TRUE(app.Close());
}

// Existing INI files are never replaced; a COM port already set is not looked up again;
// a description that names no device stores 0 (looked up again next time), and the
// modem's second description is used when the first finds nothing.
TEST_F(StartupTest, ExistingFilesAndComPortRules) {
  ASSERT_TRUE(vmsim::selectModel(7));
  InstallDefaults(L"LP5120_default.INI", L"km_config_LP5120.ini");
  WriteIni(L"PROJECT", L"HARD_TYPE", L"HX4400");  // corrected by the start
  WriteIni(L"DEV_INFO", L"VERSION", L"kept-by-the-start");
  WriteIni(L"COMMUNICATION", L"COM_PORT_DESC", L"No Such Modem");
  WriteIni(L"COMMUNICATION", L"COM_PORT_DESC2", L"Quectel USB AT Port");
  WriteIni(L"LOCATION_SENSOR", L"COM_PORT", L"7");
  WriteIni(L"VEHICLE_STATUS", L"COM_PORT_DESC", L"");
  simdev::AddDevice(simdev::PortDevice(L"Quectel USB AT Port", L"COM9", L"0003"));
  simdev::AddDevice(simdev::PortDevice(L"GNSS Receiver", L"COM6", L"0001"));

  Velmora app;
  ASSERT_TRUE(app.StartAndWait());
  EXPECT_TRUE(trace.WaitFor(L"App Process Count = <1>"));
  EXPECT_TRUE(trace.Has(L"App Velmora.ini file is exist."));
  EXPECT_EQ(ReadIni(L"DEV_INFO", L"VERSION"), L"kept-by-the-start");
  EXPECT_EQ(ReadIni(L"PROJECT", L"HARD_TYPE"), L"LP5120");
  EXPECT_EQ(ReadIni(L"COMMUNICATION", L"COM_PORT"), L"9");
  EXPECT_EQ(ReadIni(L"LOCATION_SENSOR", L"COM_PORT"), L"7");
  // An empty description matches no device, whatever is registered.
  EXPECT_EQ(ReadIni(L"VEHICLE_STATUS", L"COM_PORT"), L"0");
  EXPECT_TRUE(app.Close());
}

// The default wake code opens the main dialog at the first start; a second start runs
// the start-up (rewriting HARD_TYPE), hands its wake code to the running instance, which
// hides the dialog, and ends; a third start shows it again. Only one program stays.
TEST_F(StartupTest, SecondStartHandsOverItsWakeCode) {
  ASSERT_TRUE(vmsim::selectModel(1));
  Velmora app;
  ASSERT_TRUE(app.StartAndWait());
  ASSERT_TRUE(WaitForMainDialog(true)) << trace.Dump();

  WriteIni(L"PROJECT", L"HARD_TYPE", L"something else");
  trace.Clear();
  EXPECT_EQ(Velmora::RunSecondStart(), 0);
  EXPECT_TRUE(trace.Has(L"App Process Count = <2>")) << trace.Dump();
  EXPECT_EQ(ReadIni(L"PROJECT", L"HARD_TYPE"), L"HX4400");
  EXPECT_TRUE(WaitForMainDialog(false));
  EXPECT_TRUE(app.Running());

  EXPECT_EQ(Velmora::RunSecondStart(), 0);
  EXPECT_TRUE(WaitForMainDialog(true));
  EXPECT_EQ(VelmoraProcesses(), 1);
  EXPECT_TRUE(app.Close());
  EXPECT_FALSE(WaitForMainDialog(true, 300));
}

// Without a default INI beside the program the wake code is 3F, which the hot-key window
// maps to nothing: the program starts without showing anything.
TEST_F(StartupTest, OwnDefaultWakeCodeShowsNothing) {
  ASSERT_TRUE(vmsim::selectModel(1));
  // A main INI without WAKEUP_CODE: the start-up reader's own default applies.
  WriteUtf16File(MainIni(), L"[PROJECT]\r\nHARD_TYPE=HX4400\r\n");
  Velmora app;
  ASSERT_TRUE(app.StartAndWait());
  EXPECT_TRUE(trace.WaitFor(L"App tstrWakeupCode = <3F>"));
  EXPECT_TRUE(trace.WaitFor(L"App eButton = <3F>"));
  EXPECT_FALSE(WaitForMainDialog(true, 1500));
  EXPECT_TRUE(app.Close());
}

// With wake on SMS on and no Quectel card the start-up's monitor looks for the card
// every 3 s for about 90 s, using the program's library objects. Ending the program in
// that time stops the monitor and waits for it before those objects go.
TEST_F(StartupTest, EndingTheProgramStopsTheWakeOnSmsMonitor) {
  ASSERT_TRUE(vmsim::selectModel(7));
  vmsim::write(vmsim::Space::Ec, 0x98, vmsim::read(vmsim::Space::Ec, 0x98) | 0x02);  // wake on SMS
  Velmora app;
  ASSERT_TRUE(app.StartAndWait());
  ASSERT_TRUE(trace.WaitFor(L"App Process Count = <1>"));
  Sleep(1000);  // the monitor waits for its next look
  DWORD start = ::GetTickCount();
  EXPECT_TRUE(app.Close());
  EXPECT_LT(::GetTickCount() - start, 5000u);
  EXPECT_TRUE(trace.Has(L"MonitorWakeupOnSmsStatusThread: stopped, the program ends.")) << trace.Dump();
  EXPECT_FALSE(trace.Has(L"bWakeOnSmsStatus = FALSE")) << "the monitor did not see wake on SMS on";
}
