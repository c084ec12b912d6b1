/*
 * Checks the shell's path, text, process and main INI helpers against real Windows state, not
 * mocks. The folder tests change this process's environment variables and then compare both the
 * returned folders and the global path texts that InitPaths fills. The INI tests point mainini at
 * a file in a temporary folder, so a test decides by calling Write, or not, whether its readers
 * see a file or none. Tests that set the trace sink put it back to null at their end, because the
 * sink is one global for the whole program.
 */
#include "shellcore/mainini.h"
#include "shellcore/sysutil.h"
#include "shellcore/trace.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Swallows each line. While it is set, ToDebugger calls it in place of OutputDebugStringW, so the
// traces of the code under test do not fill the debugger output.
void Quiet(const wchar_t*) {}

// Sets or clears environment variables for one test and puts them back after it.
class EnvGuard {
 public:
  // Takes the values before the test changes them, so the guard has to be built ahead of the first
  // SetEnvironmentVariableW. A returned length of 0 is recorded as not set.
  explicit EnvGuard(std::initializer_list<const wchar_t*> names) {
    for (auto n : names) {
      wchar_t buf[32767];
      DWORD len = GetEnvironmentVariableW(n, buf, 32767);
      m_saved.push_back({n, len ? std::wstring(buf, len) : std::wstring(), len != 0});
    }
  }
  // Passing null as the value removes a variable, which is how one that was not set before the
  // test is taken away again. The destructor also runs when an ASSERT leaves the test early.
  ~EnvGuard() {
    for (auto& s : m_saved) SetEnvironmentVariableW(s.name.c_str(), s.had ? s.value.c_str() : nullptr);
  }

 private:
  // had is kept apart from value because an empty text alone could not say whether to write the
  // variable back or remove it.
  struct Saved {
    std::wstring name, value;
    bool had;
  };
  std::vector<Saved> m_saved;
};

TEST(PublicFolder, FirstUsableOfPublicAllUsersProfileCommonProgramFiles) {
  EnvGuard guard{L"PUBLIC", L"ALLUSERSPROFILE", L"CommonProgramFiles"};
  SetTraceDebugSink(Quiet);
  // Makes 3 + 250 = 253 characters. With "\km_config.ini" added that is 267, over the MAX_PATH of
  // 260, so this folder has to be passed over. The string is declared before the table because a
  // row keeps its c_str() pointer.
  const std::wstring tooLong = L"C:\\" + std::wstring(250, L'd');
  struct Case {
    const wchar_t* pub;
    const wchar_t* all;
    const wchar_t* common;
    std::wstring folder;
  } cases[] = {
      {L"C:\\Users\\Public", L"C:\\ProgramData", L"C:\\Common", L"C:\\Users\\Public"},
      {nullptr, L"C:\\ProgramData", L"C:\\Common", L"C:\\ProgramData"},
      {L"", L"C:\\ProgramData\\", L"C:\\Common", L"C:\\ProgramData"},  // empty counts as unset
      {nullptr, nullptr, L"C:\\Program Files\\Common Files", L"C:\\Program Files\\Common Files"},
      {tooLong.c_str(), nullptr, L"C:\\Common", L"C:\\Common"},  // no room for the INI names
  };
  // Each row sets all three variables, with null removing one, so nothing is left over from the
  // row before. The third row also shows that a closing backslash is dropped, as the INI names are
  // joined on with their own.
  for (const auto& c : cases) {
    SetEnvironmentVariableW(L"PUBLIC", c.pub);
    SetEnvironmentVariableW(L"ALLUSERSPROFILE", c.all);
    SetEnvironmentVariableW(L"CommonProgramFiles", c.common);
    EXPECT_EQ(FindPublicDataFolder(), c.folder);
    InitPaths();
    EXPECT_EQ(std::wstring(strINIFile), c.folder + L"\\Velmora.INI");
    EXPECT_EQ(std::wstring(strKMINIFile), c.folder + L"\\km_config.ini");
    EXPECT_EQ(GetPublicFolder(), c.folder);
    EXPECT_EQ(GetKmConfigPath(), c.folder + L"\\km_config.ini");
  }
  // None set: the program's own folder.
  SetEnvironmentVariableW(L"PUBLIC", nullptr);
  SetEnvironmentVariableW(L"ALLUSERSPROFILE", nullptr);
  SetEnvironmentVariableW(L"CommonProgramFiles", nullptr);
  // ProgramFolder ends in a backslash and FindPublicDataFolder does not, hence the one added for
  // the comparison.
  std::wstring exeDir = testutil::ProgramFolder();
  EXPECT_EQ(FindPublicDataFolder() + L"\\", exeDir);
  SetTraceDebugSink(nullptr);
}

TEST(PublicFolder, InitPathsSetsProgramAndTempFolders) {
  SetTraceDebugSink(Quiet);
  EXPECT_STREQ(InitPaths(), StrExePath);
  EXPECT_EQ(std::wstring(StrExePath), testutil::ProgramFolder());
  std::wstring temp = StrTempPath;
  // Stops the test here on an empty text, because back() on an empty string is undefined.
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), L'\\');
  std::wstring win = StrWin;
  EXPECT_EQ(win.back(), L'\\');
  SetTraceDebugSink(nullptr);
}

// The last part of a path counts as a file name, and is cut off, only when it has a dot:
// "C:\a\b.txt" gives "C:\a" but "C:\a\b" stays whole. A dot in an earlier folder, as in
// "C:\a.d\b", does not matter. Forward slashes separate too and are kept as written, and a text
// without a separator gives an empty folder.
TEST(TextConversions, FolderOfPath) {
  struct {
    const wchar_t* path;
    const wchar_t* folder;
  } cases[] = {
      {L"C:\\Users\\Public\\", L"C:\\Users\\Public"}, {L"C:\\a\\b.txt", L"C:\\a"}, {L"C:\\a\\b", L"C:\\a\\b"},
      {L"no separator", L""},                          {L"C:/a/b.ini", L"C:/a"},  {L"C:\\a.d\\b", L"C:\\a.d\\b"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetFolderOfPath(c.path), c.folder) << c.path;
}

// A boolean is the whole word in either case or a number other than 0, so "2" is true while "yes"
// and "True123456" are false. Hex reading skips a leading blank and an optional 0x and stops at
// the first character that is no digit, so "55z" gives 0x55. A number that does not fit, such as
// "100000000", gives 0, not a cut value.
TEST(TextConversions, StringToBoolAndHexAndInt) {
  struct {
    const wchar_t* text;
    bool value;
  } bools[] = {{L"TRUE", true}, {L"false", false}, {L"0", false}, {L"1", true}, {L"", false},
               {L"yes", false}, {L"2", true},      {L"True123456", false}};
  for (const auto& c : bools) EXPECT_EQ(StringToBool(c.text), c.value) << c.text;

  struct {
    const wchar_t* text;
    int value;
  } hexes[] = {{L"3F", 63}, {L"a1", 0xA1}, {L"0x4C", 0x4C}, {L" 12", 0x12}, {L"zz", 0},
               {L"", 0},    {L"55z", 0x55}, {L"7FFFFFFF", INT_MAX}, {L"100000000", 0}};
  for (const auto& c : hexes) EXPECT_EQ(HexStringToInt(c.text), c.value) << c.text;

  EXPECT_EQ(IntToWString(-42), L"-42");
  EXPECT_EQ(IntToWString(115200), L"115200");
}

// The size passed counts the terminator, so a buffer of 4 holds three characters. A text that is
// too long is still copied as far as it fits and terminated; the false result is the only sign of
// the cut.
TEST(TextConversions, BoundedCopies) {
  wchar_t small[4];
  EXPECT_FALSE(CopyText(small, 4, L"abcdef"));
  EXPECT_STREQ(small, L"abc");
  EXPECT_TRUE(CopyText(small, 4, L"ab"));
  EXPECT_STREQ(small, L"ab");
  EXPECT_FALSE(AnsiToWide("Velmora", small, 4));
  EXPECT_STREQ(small, L"Vel");
  wchar_t big[16];
  EXPECT_TRUE(AnsiToWide("Velmora", big, 16));
  EXPECT_STREQ(big, L"Velmora");
}

// Expects exactly one match, so it fails while a second copy of the test program, or another
// program whose name contains this one's, is running.
TEST(Processes, CountsImagesContainingTheNameIgnoringCase) {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring name = wcsrchr(exe, L'\\') + 1;
  EXPECT_EQ(CountProcessesContaining(name.c_str()), 1);
  // Drops the first six characters to prove a match inside the name, and upper-cases the rest to
  // prove that case is ignored. The program's file name must have at least six characters, or
  // substr throws.
  std::wstring upperTail = name.substr(6);
  for (auto& c : upperTail) c = static_cast<wchar_t>(towupper(c));
  int hits = 0;
  EXPECT_EQ(CountProcessesContaining(upperTail.c_str(), [&](DWORD pid) {
              EXPECT_EQ(pid, GetCurrentProcessId());
              ++hits;
            }),
            1);
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(CountProcessesContaining(L"no-such-program-here.exe"), 0);
}

// SetUp only sets the path and creates no file, so a test that does not call Write runs against a
// missing INI file. TearDown changes the path again before dir is destroyed. The ASSERT in Write
// leaves only Write itself; the calling test goes on.
class MainIniTest : public ::testing::Test {
 protected:
  void SetUp() override { mainini::SetPath(dir.file(L"Velmora.INI").c_str()); }
  void TearDown() override { mainini::SetPath(nullptr); }
  void Write(const std::string& text) { ASSERT_TRUE(testutil::WriteFileText(dir.file(L"Velmora.INI"), text)); }
  testutil::TempDir dir;
};

// Readers of similar settings differ here on purpose: without a file CommComPort gives 2 while
// CommComPortForDetect gives 0, and the hard type reads as "HX4400" or as "----". One reader
// therefore cannot stand in for the other.
TEST_F(MainIniTest, EachReaderHasItsOwnDefaultOnAMissingFile) {
  EXPECT_EQ(mainini::HardTypeText(), L"HX4400");
  EXPECT_EQ(mainini::HardTypeTextOrDashes(), L"----");
  EXPECT_EQ(mainini::WakeupCodeText(), L"3F");
  EXPECT_EQ(mainini::ExitWakeupCodeText(), L"3E");
  EXPECT_EQ(mainini::TopRetryMax(), 2);
  EXPECT_EQ(mainini::CustomCode(), L"");
  EXPECT_EQ(mainini::UtilityVersion(), L"-.-.-");
  EXPECT_EQ(mainini::CommComPortForDetect(), 0);
  EXPECT_EQ(mainini::CommComPort(), 2);
  EXPECT_EQ(mainini::CommBaudRate(), 115200);
  EXPECT_EQ(mainini::WlanPowerDelayMs(), 8000);
  EXPECT_EQ(mainini::GpsComPortForDetect(), 0);
  EXPECT_EQ(mainini::GpsComPort(), 3);
  EXPECT_EQ(mainini::GpsComPortType(), 1);
  EXPECT_EQ(mainini::GpsBaudRate(), 9600);
  EXPECT_EQ(mainini::GpsRetryMax(), 2);
  EXPECT_EQ(mainini::GpsComPortIndex(), 2);
  EXPECT_EQ(mainini::GpsBaudRateIndex(), 1);
  EXPECT_EQ(mainini::VehicleComPortForDetect(), 0);
  EXPECT_EQ(mainini::VehicleComPort(), 2);
  EXPECT_EQ(mainini::VehicleBaudRate(), 115200);
  EXPECT_EQ(mainini::VehicleIntervalMs(), 50);
  EXPECT_EQ(mainini::UvpShutdownCode(), L"3E");
  EXPECT_EQ(mainini::AccPowerOffCode(), L"3C");
  EXPECT_EQ(mainini::EmergencyCode(), L"3D");
  EXPECT_EQ(mainini::ProgramButtonCode(1), L"55");
  EXPECT_EQ(mainini::ProgramButtonCode(5), L"59");
  EXPECT_EQ(mainini::EmergencyIsKeyDown(), 0);  // a missing key reads as not pressed
  EXPECT_EQ(mainini::WatchdogIsEnabled(), 0);
  EXPECT_FALSE(testutil::FileExists(dir.file(L"Velmora.INI")));  // reading creates nothing
}

// Two rules apply. Counts, delays, indexes and flags move to the nearest end of their range, such
// as 100000 retries to 20 or an interval of 0 to 10. Ports and baud rates have no sensible nearest
// value, so a bad port becomes 0 and a bad rate becomes the default. A long text is cut, here from
// 400 to 259 characters.
TEST_F(MainIniTest, ValuesFromTheSharedFileAreHeldInBounds) {
  Write(
      "[PROJECT]\r\nTOP_RETRY_MAX=100000\r\nCUSTOM_CODE=" + std::string(400, 'Q') +
      "\r\n"
      "[COMMUNICATION]\r\nCOM_PORT=-4\r\nBAUD_RATE=12\r\nWLAN_POWER_DELAY=99999999\r\n"
      "[LOCATION_SENSOR]\r\nCOM_PORT=300\r\nBAUD_RATE=abc\r\nRF_RETRY_MAX=-1\r\nCOM_PORT_INDEX=44\r\n"
      "BAUD_RATE_INDEX=-3\r\n"
      "[VEHICLE_STATUS]\r\nCOM_PORT=7\r\nBAUD_RATE=38400\r\nINTERVAL=0\r\n"
      "[SYS_EMERGENCY]\r\nEMERGENCY_ISKEYDOWN=9\r\n");
  EXPECT_EQ(mainini::TopRetryMax(), 20);
  EXPECT_EQ(mainini::CustomCode(), std::wstring(259, L'Q'));
  EXPECT_EQ(mainini::CommComPort(), 0);       // not a port: detect again
  EXPECT_EQ(mainini::CommBaudRate(), 115200);  // not a baud rate: the reader's default
  EXPECT_EQ(mainini::WlanPowerDelayMs(), 30000);
  EXPECT_EQ(mainini::GpsComPort(), 0);
  EXPECT_EQ(mainini::GpsBaudRate(), 9600);
  EXPECT_EQ(mainini::GpsRetryMax(), 0);
  EXPECT_EQ(mainini::GpsComPortIndex(), 9);
  EXPECT_EQ(mainini::GpsBaudRateIndex(), 0);
  EXPECT_EQ(mainini::VehicleComPort(), 7);
  EXPECT_EQ(mainini::VehicleBaudRate(), 38400);
  EXPECT_EQ(mainini::VehicleIntervalMs(), 10);
  EXPECT_EQ(mainini::EmergencyIsKeyDown(), 1);
}

TEST_F(MainIniTest, WritesAreReadBackAtOnceWithoutCache) {
  EXPECT_TRUE(mainini::WriteHardType(mainini::kLP5120));
  EXPECT_EQ(mainini::HardTypeText(), L"LP5120");
  // Reads the file by another route than mainini, so a value that was only remembered in memory
  // would not pass.
  EXPECT_EQ(testutil::ReadIniText(dir.file(L"Velmora.INI"), L"PROJECT", L"HARD_TYPE"), L"LP5120");
  // Another writer changes the file: the next read sees it.
  WritePrivateProfileStringW(L"PROJECT", L"HARD_TYPE", L"lp5110", dir.file(L"Velmora.INI").c_str());
  EXPECT_EQ(mainini::HardTypeFromText(mainini::HardTypeText()), mainini::kLP5110);
  EXPECT_TRUE(mainini::WriteWatchdogIsEnabled(1));
  EXPECT_EQ(mainini::WatchdogIsEnabled(), 1);
  EXPECT_TRUE(mainini::WriteEmergencyIsKeyDown(0));
  EXPECT_EQ(mainini::EmergencyIsKeyDown(), 0);
  EXPECT_TRUE(mainini::WriteCom2Type(485));
  EXPECT_EQ(testutil::ReadIniText(dir.file(L"Velmora.INI"), L"SYS_IOCONF", L"COM2_TYPE"), L"485");
}

// HardTypeFromText gives -1 for "----", the text HardTypeTextOrDashes returns without a file, so
// callers can tell that no model is known. IsCustomCode ignores case but compares the whole text:
// "QZX" does not match "QZ".
TEST(MainIniText, WakeCodesAndModelNames) {
  struct {
    const wchar_t* text;
    unsigned long code;
  } codes[] = {{L"3F", 0x3F}, {L"A1", 0xA1}, {L"a1", 0xA1}, {L"0xA1", 0xA1}, {L"xyz", 0}, {L"", 0}, {L"3E ", 0x3E}};
  for (const auto& c : codes) EXPECT_EQ(mainini::ParseWakeCode(c.text), c.code) << c.text;

  EXPECT_EQ(mainini::HardTypeFromText(L"lp3800_h"), mainini::kLP3800_H);
  EXPECT_EQ(mainini::HardTypeFromText(L"HX4400"), mainini::kHX4400);
  EXPECT_EQ(mainini::HardTypeFromText(L"----"), -1);
  EXPECT_STREQ(mainini::HardTypeText(2), L"LP3800_H");
  EXPECT_STREQ(mainini::HardTypeText(9), L"HX4400");
  EXPECT_TRUE(mainini::IsCustomCode(L"qz", L"QZ"));
  EXPECT_FALSE(mainini::IsCustomCode(L"QZX", L"QZ"));
}

}  // namespace
