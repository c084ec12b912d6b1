/*
 * Checks the start-up from the model number to a ready main INI: the model picks the default
 * files, they are copied when missing, and the COM ports found by description are written into
 * them. The same files then feed the key map and the hot key tables, which are tested here as
 * well. The fixture gives each test fresh folders for the program and the public files, and
 * collects the trace lines in a global list. Fakes stand in for the device and the wake-on-SMS
 * libraries, with answers set for each case.
 */
#include "shellcore/hotkey.h"
#include "shellcore/keymap.h"
#include "shellcore/mainini.h"
#include "shellcore/startup.h"
#include "shellcore/sysutil.h"
#include "shellcore/trace.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

namespace {

// Global because the trace sink is a plain function that can't carry an object; SetUp empties it,
// so no test sees the lines of another.
std::vector<std::wstring> g_lines;
void Capture(const wchar_t* line) { g_lines.push_back(line); }

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines.clear();
    SetTraceDebugSink(Capture);
    mainini::SetPath(ini.c_str());
  }
  void TearDown() override {
    mainini::SetPath(nullptr);
    SetTraceDebugSink(nullptr);
  }
  // Compares whole lines, not parts of them. The expected text must carry its leading line break
  // itself, while the closing one is added here.
  bool Traced(const std::wstring& text) const {
    for (const auto& l : g_lines)
      if (l == text + L"\r\n") return true;
    return false;
  }
  // exeDir plays the program's folder with the defaults, pubDir the folder with the working files.
  // ini and km are built from pubDir and so must be declared after it.
  testutil::TempDir exeDir, pubDir;
  std::wstring ini = pubDir.file(L"Velmora.INI");
  std::wstring km = pubDir.file(L"km_config.ini");
};

// Only model 4 depends on the power board: board 1 gives index 2 and board 0 gives index 1. When
// the board can't be read its value is ignored, so {4, false, 1} also ends at index 1. Model
// numbers without an entry of their own, such as 5, fall back to HX4400 with index 0.
TEST(HardType, ModelNumberAndPowerBoardChooseTheModelIndex) {
  struct {
    int model;
    bool boardOk;
    int board;
    int hardType;
    const wchar_t* text;
  } cases[] = {
      {4, true, 1, 2, L"LP3800_H"}, {4, true, 0, 1, L"LP3800_L"}, {4, false, 1, 1, L"LP3800_L"},
      {7, false, 0, 3, L"LP5120"},  {8, true, 5, 4, L"LP5110"},   {5, true, 1, 0, L"HX4400"},
      {0, false, 0, 0, L"HX4400"},
  };
  for (const auto& c : cases) {
    HardTypeChoice h = HardTypeFromModel(c.model, c.boardOk, c.board);
    EXPECT_EQ(h.hardType, c.hardType) << c.model;
    EXPECT_STREQ(h.text, c.text) << c.model;
  }
  // The default files follow the model number alone, so both LP3800 variants share one pair, and
  // model 2 gets the HX4400 pair as its fallback.
  EXPECT_STREQ(DefaultIniNamesForModel(4).mainIni, L"LP3800_default.INI");
  EXPECT_STREQ(DefaultIniNamesForModel(7).keyMap, L"km_config_LP5120.ini");
  EXPECT_STREQ(DefaultIniNamesForModel(8).mainIni, L"LP5110_default.INI");
  EXPECT_STREQ(DefaultIniNamesForModel(2).keyMap, L"km_config_HX4400.ini");
}

TEST_F(StartupTest, DefaultFilesAreCopiedOnlyWhenTheTargetIsMissing) {
  ASSERT_TRUE(testutil::WriteFileText(exeDir.file(L"LP5120_default.INI"), "[PROJECT]\r\nWAKEUP_CODE=A1\r\n"));
  ASSERT_TRUE(testutil::WriteFileText(exeDir.file(L"km_config_LP5120.ini"), "[HK_Config]\r\nFunctionNumber=1\r\n"));
  // A second set with another wake code: reading A1 later proves that the LP5120 file was copied
  // and not the fallback.
  ASSERT_TRUE(testutil::WriteFileText(exeDir.file(L"HX4400_default.INI"), "[PROJECT]\r\nWAKEUP_CODE=99\r\n"));
  std::wstring exe = exeDir.path() + L"\\";

  // First start on model 7: both files made from the LP5120 defaults.
  DefaultCopyResult r = CopyDefaultIniFiles(7, exe, ini, km);
  EXPECT_TRUE(r.mainIniCopied);
  EXPECT_TRUE(r.keyMapCopied);
  EXPECT_TRUE(Traced(L"\nApp copy ini file firstly."));
  EXPECT_TRUE(Traced(L"\nApp copy km_config ini file firstly."));
  EXPECT_EQ(mainini::WakeupCodeText(), L"A1");

  // Second start: what the program wrote stays.
  mainini::WriteWatchdogIsEnabled(1);
  g_lines.clear();
  r = CopyDefaultIniFiles(7, exe, ini, km);
  EXPECT_FALSE(r.mainIniCopied);
  EXPECT_FALSE(r.keyMapCopied);
  EXPECT_TRUE(Traced(L"\nApp Velmora.ini file is exist."));
  EXPECT_TRUE(Traced(L"\nApp km_config.ini file is exist."));
  EXPECT_EQ(mainini::WatchdogIsEnabled(), 1);

  // A missing key map only: the key map is made, the main INI stays.
  DeleteFileW(km.c_str());
  // A copy that fails must leave no empty key map behind: the next call would take it for an
  // existing file and never make the real one.
  r = CopyDefaultIniFiles(4, exe, ini, km);  // no LP3800 defaults beside the program
  EXPECT_FALSE(r.mainIniCopied);
  EXPECT_FALSE(r.keyMapCopied);
  EXPECT_FALSE(testutil::FileExists(km));
  r = CopyDefaultIniFiles(7, exe, ini, km);
  EXPECT_FALSE(r.mainIniCopied);
  EXPECT_TRUE(r.keyMapCopied);
  EXPECT_EQ(mainini::WatchdogIsEnabled(), 1);
}

// The "is exist" line is also traced when there was no default to copy, so it tells that nothing
// was copied, not that the file is there. The later write of the model name creates the file, and
// with no WAKEUP_CODE in it the code reads as 0x3F.
TEST_F(StartupTest, DefaultFileMissingStillLeavesTheStartUpWritable) {
  DefaultCopyResult r = CopyDefaultIniFiles(8, exeDir.path() + L"\\", ini, km);
  EXPECT_FALSE(r.mainIniCopied);
  EXPECT_TRUE(Traced(L"\nApp Velmora.ini file is exist."));
  EXPECT_TRUE(mainini::WriteHardType(mainini::kLP5110));
  EXPECT_EQ(testutil::ReadIniText(ini, L"PROJECT", L"HARD_TYPE"), L"LP5110");
  EXPECT_EQ(mainini::ParseWakeCode(mainini::WakeupCodeText()), 0x3Fu);
}

// Device lookup of the test: descriptions it knows and every description asked.
class FakeLookup : public IComPortLookup {
 public:
  std::map<std::wstring, int> ports;
  std::vector<std::wstring> asked;
  // The question is recorded before it is answered, so a description that finds nothing shows up
  // in asked too.
  int ModuleSerialPortNumber(const wchar_t* d) override {
    asked.push_back(d);
    auto it = ports.find(d);
    return it == ports.end() ? -1 : it->second;
  }
};

// Lookups run in a fixed order: location sensor, modem, then vehicle. In the first case GNSS gives
// 3, Modem A finds nothing, Modem B gives 5 and STN gives 12, which makes four questions in that
// order.
TEST_F(StartupTest, ComPortsAreFilledInFromTheDescriptions) {
  struct Case {
    const char* ini;
    std::map<std::wstring, int> ports;
    const wchar_t *gps, *comm, *vehicle;
    std::vector<std::wstring> asked;
  };
  const Case cases[] = {
      // The second modem description is tried when the first finds nothing.
      {"[COMMUNICATION]\r\nCOM_PORT_DESC=Modem A\r\nCOM_PORT_DESC2=Modem B\r\n"
       "[LOCATION_SENSOR]\r\nCOM_PORT_DESC=GNSS\r\n[VEHICLE_STATUS]\r\nCOM_PORT_DESC=STN\r\n",
       {{L"Modem B", 5}, {L"GNSS", 3}, {L"STN", 12}},
       L"3", L"5", L"12", {L"GNSS", L"Modem A", L"Modem B", L"STN"}},
      // A port already set is kept and not looked up; text that is not a number means "detect".
      {"[LOCATION_SENSOR]\r\nCOM_PORT=7\r\nCOM_PORT_DESC=GNSS\r\n"
       "[COMMUNICATION]\r\nCOM_PORT=none\r\nCOM_PORT_DESC=Modem A\r\n"
       "[VEHICLE_STATUS]\r\nCOM_PORT=4\r\n",
       {{L"Modem A", 6}, {L"GNSS", 3}},
       L"7", L"6", L"4", {L"Modem A"}},
      // An empty description matches no device: it is not even looked up.
      {"[COMMUNICATION]\r\nCOM_PORT_DESC=\r\nCOM_PORT_DESC2=\r\n", {{L"", 9}}, L"0", L"0", L"0", {}},
      // A lookup answer that is no COM port counts as nothing found.
      {"[LOCATION_SENSOR]\r\nCOM_PORT_DESC=GNSS\r\n[VEHICLE_STATUS]\r\nCOM_PORT_DESC=STN\r\n",
       {{L"GNSS", -7}, {L"STN", 400}},
       L"0", L"0", L"0", {L"GNSS", L"STN"}},
  };
  for (const auto& c : cases) {
    // Rewrites the whole file, because a port stored by the previous case would count as set and
    // suppress the lookup.
    ASSERT_TRUE(testutil::WriteFileText(ini, c.ini));
    FakeLookup lookup;
    lookup.ports = c.ports;
    DetectComPorts(lookup);
    EXPECT_EQ(testutil::ReadIniText(ini, L"LOCATION_SENSOR", L"COM_PORT"), c.gps) << c.ini;
    EXPECT_EQ(testutil::ReadIniText(ini, L"COMMUNICATION", L"COM_PORT"), c.comm) << c.ini;
    EXPECT_EQ(testutil::ReadIniText(ini, L"VEHICLE_STATUS", L"COM_PORT"), c.vehicle) << c.ini;
    EXPECT_EQ(lookup.asked, c.asked) << c.ini;
  }
  // The last case answered -7 for GNSS. The trace shows -1, so an answer that is no port is turned
  // into "nothing found" before it is logged.
  EXPECT_TRUE(Traced(L"\nApp COM_PORT_DESC=[GNSS] COM_PORT_TYPE=[1] dcomport=[-1]."));
}

// The count includes the running program itself, which is why 1 means the first instance. A count
// of 0 arises only when no process has the program's name, as in this test program.
TEST(StartRole, InstanceCountDecidesTheRole) {
  EXPECT_EQ(StartRoleForCount(1), StartRole::kFirst);
  EXPECT_EQ(StartRoleForCount(2), StartRole::kSecond);
  EXPECT_EQ(StartRoleForCount(0), StartRole::kNone);
  EXPECT_EQ(Check_Process(), 0);  // this test program is not Velmora.exe
}

// The extended flag is needed and the injected flag makes no difference, so presses simulated by
// software count as well. Key releases are left out, otherwise one press would act twice.
TEST(KeyboardHook, OnlyExtendedKeyDownsAreHardwareButtons) {
  EXPECT_TRUE(IsHardwareButtonEvent(WM_KEYDOWN, LLKHF_EXTENDED | LLKHF_INJECTED));
  EXPECT_TRUE(IsHardwareButtonEvent(WM_SYSKEYDOWN, LLKHF_EXTENDED));
  EXPECT_FALSE(IsHardwareButtonEvent(WM_KEYUP, LLKHF_EXTENDED));
  EXPECT_FALSE(IsHardwareButtonEvent(WM_KEYDOWN, 0));
}

// The lookup has two steps: the event code gives an action number, and the number gives an effect,
// both for the model index. The same code can therefore differ by model: 0x13 does nothing on
// index 0 but is a program button on index 3.
TEST(HotKeyTables, EventCodesGiveTheModelsActions) {
  struct {
    int hardType, code;
    HotKeyEffect effect;
  } cases[] = {
      {0, 0x70, HotKeyEffect::kUnderVoltageShutdown}, {0, 0x01, HotKeyEffect::kIgnitionOffShutdown},
      {0, 0x40, HotKeyEffect::kEmergencyButton},      {0, 0xA1, HotKeyEffect::kToggleMainDialog},
      {0, 0x55, HotKeyEffect::kProgramButton},        {0, 0x12, HotKeyEffect::kProgramButton},
      {0, 0x13, HotKeyEffect::kNone},                 {1, 0x55, HotKeyEffect::kNone},
      {2, 0xA1, HotKeyEffect::kToggleMainDialog},     {3, 0x13, HotKeyEffect::kProgramButton},
      {4, 0x29, HotKeyEffect::kProgramButton},        {4, 0x4C, HotKeyEffect::kEveryOtherPress},
      {3, 0x70, HotKeyEffect::kUnderVoltageShutdown}, {3, 0xA1, HotKeyEffect::kToggleMainDialog},
      {0, 0x4C, HotKeyEffect::kNone},                 {3, 0x3E, HotKeyEffect::kNone},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EffectOfAction(c.hardType, LookupHotKeyAction(c.hardType, c.code)), c.effect)
        << c.hardType << " " << c.code;
  EXPECT_EQ(LookupHotKeyAction(3, 0x29), 18);
  EXPECT_EQ(LookupHotKeyAction(0, 0x12), 5);

  // The gate starts open and lets presses one and three through, so a button that sends two events
  // per use acts once.
  EveryOtherPressGate gate;
  EXPECT_TRUE(gate.Pass());
  EXPECT_FALSE(gate.Pass());
  EXPECT_TRUE(gate.Pass());
}

TEST(HotKeyActions, KeySequencesBrightnessAndLogLines) {
  // Three keys make six events: all presses in the given order, then the releases in reverse. The
  // keys pressed first are thus held down until the last one has been released.
  auto in = BuildKeyInputs({0x11, 0x12, 0x2E});
  ASSERT_EQ(in.size(), 6u);
  const WORD vk[] = {0x11, 0x12, 0x2E, 0x2E, 0x12, 0x11};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(in[i].type, static_cast<DWORD>(INPUT_KEYBOARD));
    EXPECT_EQ(in[i].ki.wVk, vk[i]);
    EXPECT_EQ(in[i].ki.dwFlags, i < 3 ? 0u : static_cast<DWORD>(KEYEVENTF_KEYUP));
  }
  // A list of 40 keys is cut at kMaxKeysPerSequence before the releases are added, so the cut
  // never leaves a key pressed without its release.
  EXPECT_EQ(BuildKeyInputs(std::vector<int>(40, 0x41)).size(), 2 * kMaxKeysPerSequence);

  // A step is 10 and the result is kept within 0 and 100: 95 + 10 is cut to 100, and 5 - 10 is
  // raised to 0. A command that isn't about brightness returns the level unchanged.
  EXPECT_EQ(BrightnessAfter(95, kCmdBrightnessUp), 100);
  EXPECT_EQ(BrightnessAfter(50, kCmdBrightnessUp), 60);
  EXPECT_EQ(BrightnessAfter(5, kCmdBrightnessDown), 0);
  EXPECT_EQ(BrightnessAfter(5, kCmdVolumeUp), 5);

  SYSTEMTIME t{};
  t.wYear = 2026; t.wMonth = 12; t.wDay = 17; t.wHour = 5; t.wMinute = 4; t.wSecond = 3; t.wMilliseconds = 999;
  // The milliseconds are printed as 000 although the time holds 999, and hours, minutes and
  // seconds have no leading zeros. The first argument chooses between the two reasons, UVP and
  // ACC_POWEROFF.
  EXPECT_EQ(FormatShutdownLog(true, 0x70, 0, t), L"Shutdown! Get UVP <0X70> <0X0>,time = 2026/12/17 - 5:4:3.000;\n");
  EXPECT_EQ(FormatShutdownLog(false, 0x01, 0, t),
            L"Shutdown! Get ACC_POWEROFF <0X1> <0X0>,time = 2026/12/17 - 5:4:3.000;\n");

  JumpRequest j{};
  ASSERT_TRUE(JumpForInnerCmd(kCmdSystem, j));
  EXPECT_EQ(j.jumpID, 4);
  EXPECT_EQ(j.mode, 5);
  ASSERT_TRUE(JumpForInnerCmd(kCmdVehicle, j));
  EXPECT_EQ(j.jumpID, 2);
  EXPECT_EQ(j.mode, 3);
  // A command that opens no page returns false, so a caller has to check the result before it uses
  // j.
  EXPECT_FALSE(JumpForInnerCmd(kCmdVolumeUp, j));
}

// The shipped main INI files: the wake code toggles the main dialog on every
// model, the ports are detected at the first start, the emergency flag is clear.
TEST_F(StartupTest, ShippedMainIniFilesGiveTheIntendedStart) {
  struct {
    int model;
    const wchar_t* hardText;
  } models[] = {{0, L"HX4400"}, {4, L"LP3800_L"}, {7, L"LP5120"}, {8, L"LP5110"}};
  for (const auto& m : models) {
    // Both files must go before each model, since the copy leaves existing files alone and the
    // checks would read those of the previous model.
    DeleteFileW(ini.c_str());
    DeleteFileW(km.c_str());
    ASSERT_TRUE(CopyDefaultIniFiles(m.model, testutil::ProgramFolder(), ini, km).mainIniCopied);
    // Board 0 matches the LP3800_L named in the table for model 4; the other models ignore the
    // board.
    int hardType = HardTypeFromModel(m.model, true, 0).hardType;
    EXPECT_EQ(mainini::HardTypeText(), m.hardText);
    unsigned long wake = mainini::ParseWakeCode(mainini::WakeupCodeText());
    EXPECT_EQ(mainini::ParseWakeCode(mainini::ExitWakeupCodeText()), wake);
    // Runs the wake code from the file through both table steps with the model's own index, so a
    // change to either the INI or the tables that breaks the button fails here.
    EXPECT_EQ(EffectOfAction(hardType, LookupHotKeyAction(hardType, static_cast<int>(wake))),
              HotKeyEffect::kToggleMainDialog);
    // 0 is the answer that makes the start-up look the port up; a shipped file with a fixed port
    // would switch the detection off.
    EXPECT_EQ(mainini::CommComPortForDetect(), 0);
    EXPECT_EQ(mainini::GpsComPortForDetect(), 0);
    EXPECT_EQ(mainini::VehicleComPortForDetect(), 0);
    EXPECT_FALSE(mainini::ReadText(L"COMMUNICATION", L"COM_PORT_DESC", L"").empty());
    EXPECT_FALSE(mainini::ReadText(L"COMMUNICATION", L"COM_PORT_DESC2", L"").empty());
    EXPECT_FALSE(mainini::ReadText(L"LOCATION_SENSOR", L"COM_PORT_DESC", L"").empty());
    EXPECT_FALSE(mainini::ReadText(L"VEHICLE_STATUS", L"COM_PORT_DESC", L"").empty());
    EXPECT_EQ(mainini::EmergencyIsKeyDown(), 0);
    EXPECT_EQ(mainini::WatchdogIsEnabled(), 0);
    EXPECT_EQ(mainini::CustomCode(), L"");
    EXPECT_NE(mainini::UtilityVersion(), L"-.-.-");
    EXPECT_EQ(mainini::UtilityVersion().find(L'@'), std::wstring::npos);
    // Every value read equals the one in the file: none is out of its reader's bounds.
    EXPECT_EQ(mainini::GpsRetryMax(), mainini::ReadInt(L"LOCATION_SENSOR", L"RF_RETRY_MAX", -1));
    EXPECT_EQ(mainini::VehicleIntervalMs(), mainini::ReadInt(L"VEHICLE_STATUS", L"INTERVAL", -1));
    EXPECT_EQ(mainini::TopRetryMax(), mainini::ReadInt(L"PROJECT", L"TOP_RETRY_MAX", -1));
    EXPECT_EQ(mainini::WlanPowerDelayMs(), mainini::ReadInt(L"COMMUNICATION", L"WLAN_POWER_DELAY", -1));
    EXPECT_EQ(mainini::GpsComPortIndex(), mainini::ReadInt(L"LOCATION_SENSOR", L"COM_PORT_INDEX", -1));
    EXPECT_EQ(mainini::GpsBaudRateIndex(), mainini::ReadInt(L"LOCATION_SENSOR", L"BAUD_RATE_INDEX", -1));
    EXPECT_EQ(mainini::GpsBaudRate(), mainini::ReadInt(L"LOCATION_SENSOR", L"BAUD_RATE", -1));
    EXPECT_EQ(mainini::CommBaudRate(), mainini::ReadInt(L"COMMUNICATION", L"BAUD_RATE", -1));
    EXPECT_EQ(mainini::VehicleBaudRate(), mainini::ReadInt(L"VEHICLE_STATUS", L"BAUD_RATE", -1));
    // The key map copied with it is the model's.
    KeyMap map;
    // Loaded from km, the copy made in this round, so it also shows that the key map was copied
    // along with the main INI.
    ASSERT_TRUE(LoadKeyMap(km, map));
    EXPECT_GE(map.kFunDefs.size(), 35u);
  }
}

}  // namespace

namespace {

// Plays the whole device for PrepareStartup. boardResult tells whether the board could be read,
// apart from the board value itself, and an unknown description gives -1 as in FakeLookup.
class FakeDevice : public IStartupDevice {
 public:
  int model = 0;
  int boardResult = 1;
  int board = 0;
  std::map<std::wstring, int> ports;
  int ModelType() override { return model; }
  int LP3800PowerBoard(int* b) override {
    *b = board;
    return boardResult;
  }
  int ModuleSerialPortNumber(const wchar_t* d) override {
    auto it = ports.find(d);
    return it == ports.end() ? -1 : it->second;
  }
};

TEST_F(StartupTest, StartUpPreparesTheFilesOfTheModelInThePublicFolder) {
  // SetUp has already set a path; it is cleared so that the start-up has to find the file through
  // the PUBLIC variable alone.
  mainini::SetPath(nullptr);  // the start-up's own path
  wchar_t saved[MAX_PATH];
  // The length is 0 when the variable doesn't exist, and the end of the test then removes it
  // instead of restoring it. The checks in between are EXPECTs, which don't leave the test early,
  // so the restoring is always reached.
  DWORD had = GetEnvironmentVariableW(L"PUBLIC", saved, MAX_PATH);
  SetEnvironmentVariableW(L"PUBLIC", pubDir.path().c_str());

  struct {
    int model, board;
    const wchar_t* hardText;
  } cases[] = {{4, 1, L"LP3800_H"}, {7, 0, L"LP5120"}};
  for (const auto& c : cases) {
    // Without this the second model would keep the files and ports of the first, and neither the
    // copy nor the detection would run again.
    DeleteFileW(ini.c_str());
    DeleteFileW(km.c_str());
    FakeDevice dev;
    dev.model = c.model;
    dev.board = c.board;
    dev.ports = {{L"Quectel USB AT Port", 4}, {L"GNSS Receiver", 3}, {L"STN1110 Vehicle Interface", 6}};
    StartupConfig sc = PrepareStartup(dev);
    // strINIFile is the path that the start-up built itself; it must be the same file that the
    // fixture expects in the public folder.
    EXPECT_EQ(std::wstring(strINIFile), ini);
    EXPECT_EQ(testutil::ReadIniText(ini, L"PROJECT", L"HARD_TYPE"), c.hardText);
    EXPECT_EQ(sc.wakeCode, 0xA1u);
    EXPECT_EQ(testutil::ReadIniText(ini, L"COMMUNICATION", L"COM_PORT"), L"4");  // through the second description
    EXPECT_EQ(testutil::ReadIniText(ini, L"LOCATION_SENSOR", L"COM_PORT"), L"3");
    EXPECT_EQ(testutil::ReadIniText(ini, L"VEHICLE_STATUS", L"COM_PORT"), L"6");
    EXPECT_TRUE(testutil::FileExists(km));
    // The role comes from counting the running processes, and this test program isn't one of them.
    EXPECT_EQ(sc.role, StartRole::kNone);
    EXPECT_TRUE(Traced(L"\nApp tstrWakeupCode = <A1>"));
  }
  // A second start keeps the detected ports and what the user set.
  WritePrivateProfileStringW(L"SYS_WATCHDOG", L"IS_ENABLED", L"1", ini.c_str());
  // This device knows no ports, so a new lookup would find nothing; the 4 still in the file shows
  // that the stored port was kept.
  FakeDevice dev;
  dev.model = 7;
  PrepareStartup(dev);
  EXPECT_EQ(testutil::ReadIniText(ini, L"COMMUNICATION", L"COM_PORT"), L"4");
  EXPECT_EQ(testutil::ReadIniText(ini, L"SYS_WATCHDOG", L"IS_ENABLED"), L"1");

  SetEnvironmentVariableW(L"PUBLIC", had ? saved : nullptr);
}

// Each list needs at least one entry before its call is made: for an empty one, size() - 1 wraps
// round and the index is out of range. With states {1, 1, 0} the calls get 1, 1, 0 and then 0
// again.
class FakeSms : public IWakeOnSmsControl {
 public:
  std::vector<int> states;  // answers of the status calls in turn; the last one repeats
  std::vector<std::wstring> vendors;
  int statusCalls = 0, vendorCalls = 0;
  std::vector<int> switched;
  int WakeOnSMSStatus(int* on) override {
    *on = states[std::min<size_t>(statusCalls++, states.size() - 1)];
    return 1;
  }
  int WWANCardVendor(std::wstring& v) override {
    v = vendors[std::min<size_t>(vendorCalls++, vendors.size() - 1)];
    return 1;
  }
  int WakeOnSMSSwitch(int on) override {
    switched.push_back(on);
    return 1;
  }
};

int g_sleeps = 0;
// Takes the place of the real wait, so the long cases run at once. Returning true means the wait
// ran to its end without a stop, and the monitor goes on.
bool CountSleep(DWORD ms, HANDLE) {
  EXPECT_EQ(ms, kSmsMonitorWaitMs);
  ++g_sleeps;
  return true;
}

// Each round asks for the state first and for the card's vendor next, then waits. With the vendors
// "", "" and "Quectel EM05" the first two rounds each end in a wait and the third switches off,
// which makes 2 waits. A name that never matches ends as kTimedOut after 31 waits. In the last
// case the state turns to off by itself, so nothing is switched.
TEST(WakeOnSmsMonitor, SwitchesOffForQuectelCardsOnlyAndGivesUpAfterItsWaits) {
  struct Case {
    std::vector<int> states;
    std::vector<std::wstring> vendors;
    SmsMonitorEnd end;
    int sleeps;
    std::vector<int> switched;
  } cases[] = {
      {{0}, {L"Quectel"}, SmsMonitorEnd::kWakeOnSmsOff, 0, {}},
      {{1}, {L"Quectel Wireless Solutions"}, SmsMonitorEnd::kSwitchedOffForQuectel, 0, {0}},
      {{1}, {L"", L"", L"Quectel EM05"}, SmsMonitorEnd::kSwitchedOffForQuectel, 2, {0}},  // the card shows up late
      {{1}, {L"quectel"}, SmsMonitorEnd::kTimedOut, 31, {}},                              // case matters
      {{1, 1, 0}, {L"Sierra"}, SmsMonitorEnd::kWakeOnSmsOff, 2, {}},
  };
  for (const auto& c : cases) {
    FakeSms sms;
    sms.states = c.states;
    sms.vendors = c.vendors;
    g_sleeps = 0;
    EXPECT_EQ(MonitorWakeupOnSms(sms, nullptr, CountSleep), c.end);
    EXPECT_EQ(g_sleeps, c.sleeps);
    EXPECT_EQ(sms.switched, c.switched);
  }
}

// The program's end sets the stop event while the monitor waits for the card: the
// monitor ends within its wait and asks the libraries nothing more.
TEST(WakeOnSmsMonitor, StopEndsTheWaitAtOnceAndNoLibraryCallFollows) {
  // A manual-reset event stays set after the first monitor has seen it, which the second run below
  // depends on.
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(stop, nullptr);
  FakeSms sms;
  sms.states = {1};
  sms.vendors = {L"Sierra"};
  std::thread ender([stop] {
    // The delay gives the monitor time to ask its first two questions and enter its wait, so the
    // stop arrives in the middle of it.
    Sleep(300);
    SetEvent(stop);
  });
  DWORD start = GetTickCount();
  // Without a third argument the monitor uses its own wait, the one that has to react to the
  // event.
  EXPECT_EQ(MonitorWakeupOnSms(sms, stop), SmsMonitorEnd::kStopped);
  DWORD took = GetTickCount() - start;
  // The thread uses the stop handle, so it must have finished before the handle is closed at the
  // end.
  ender.join();
  EXPECT_LT(took, kSmsMonitorWaitMs / 2) << "the monitor slept through the stop";
  // One state call and one vendor call belong to the round before the wait; a second of either
  // would mean that the monitor went on after the stop.
  EXPECT_EQ(sms.statusCalls, 1);
  EXPECT_EQ(sms.vendorCalls, 1);
  EXPECT_TRUE(sms.switched.empty());

  // Already set: not even the first question is asked.
  FakeSms late;
  late.states = {1};
  late.vendors = {L"Quectel"};
  EXPECT_EQ(MonitorWakeupOnSms(late, stop), SmsMonitorEnd::kStopped);
  EXPECT_EQ(late.statusCalls, 0);
  CloseHandle(stop);
}

TEST(OnScreenKeyboard, StartedByItsFullSystemPath) {
  std::wstring p = OnScreenKeyboardPath();
  wchar_t sys[MAX_PATH];
  GetSystemDirectoryW(sys, MAX_PATH);
  // Compared without regard to case, since Windows paths don't depend on it and the system folder
  // may be spelled differently.
  EXPECT_EQ(_wcsicmp(p.c_str(), (std::wstring(sys) + L"\\osk.exe").c_str()), 0) << std::string(p.begin(), p.end());
}

}  // namespace
