/*
 * Gives typed access to the main INI, with the section, key, default and limits of each setting
 * kept in one place. Named accessors go through ReadInt, ReadText or their writing counterparts,
 * which take the file from Path. Values are not cached: each call goes to the profile functions
 * again, so a change in the file shows at the next read. InitPaths must have filled strINIFile
 * first, unless SetPath supplies another file.
 */
#include "shellcore/mainini.h"

#include "shellcore/sysutil.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cwchar>

namespace mainini {

namespace {

// Replaced path for tests and tools; strINIFile otherwise.
wchar_t g_path[kPathChars];
std::atomic<bool> g_useOwnPath{false};

}  // namespace

void SetPath(const wchar_t* path) {
  if (path) {
    // The path is copied before the flag is set, so a reader that sees the flag finds the text in
    // place.
    CopyText(g_path, kPathChars, path);
    g_useOwnPath.store(true);
  } else {
    g_useOwnPath.store(false);
  }
}

const wchar_t* Path() { return g_useOwnPath.load() ? g_path : strINIFile; }

int ReadInt(const wchar_t* section, const wchar_t* key, int def) {
  // The profile call returns an unsigned number; the cast brings negatives back, so "-5" arrives
  // as -5 and the range checks below can catch it.
  return static_cast<int>(GetPrivateProfileIntW(section, key, def, Path()));
}

// The default serves only an absent or empty value; an out-of-range one moves to the nearest
// limit. TOP_RETRY_MAX, with default 2 and range 0 to 20, reads 50 as 20 and -1 as 0.
int ReadIntClamped(const wchar_t* section, const wchar_t* key, int def, int lo, int hi) {
  int v = ReadInt(section, key, def);
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// Text longer than kTextChars - 1 characters is cut without notice, and a null def reads as empty.
std::wstring ReadText(const wchar_t* section, const wchar_t* key, const wchar_t* def) {
  wchar_t buf[kTextChars];
  DWORD n = GetPrivateProfileStringW(section, key, def ? def : L"", buf, kTextChars, Path());
  if (n >= kTextChars) n = kTextChars - 1;
  buf[n] = L'\0';
  return std::wstring(buf, n);
}

// A null value deletes the key, as WritePrivateProfileStringW defines it.
bool WriteText(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
  return WritePrivateProfileStringW(section, key, value, Path()) != FALSE;
}

bool WriteInt(const wchar_t* section, const wchar_t* key, int value) {
  return WriteText(section, key, IntToWString(value).c_str());
}

namespace {
const wchar_t* const kHardTypeTexts[] = {L"HX4400", L"LP3800_L", L"LP3800_H", L"LP5120", L"LP5110"};
}

// An index outside 0..4 gives "HX4400", so WriteHardType stores a known name whatever it is
// passed.
const wchar_t* HardTypeText(int hardType) {
  if (hardType < 0 || hardType > 4) return kHardTypeTexts[0];
  return kHardTypeTexts[hardType];
}

// Returns -1 for an unknown name, the dashes of HardTypeTextOrDashes included; passing that on to
// HardTypeText would turn it into "HX4400".
int HardTypeFromText(const std::wstring& text) {
  for (int i = 0; i < 5; ++i) {
    if (_wcsicmp(text.c_str(), kHardTypeTexts[i]) == 0) return i;
  }
  return -1;
}

std::wstring HardTypeText() { return ReadText(L"PROJECT", L"HARD_TYPE", L"HX4400"); }
std::wstring HardTypeTextOrDashes() { return ReadText(L"PROJECT", L"HARD_TYPE", L"----"); }
bool WriteHardType(int hardType) { return WriteText(L"PROJECT", L"HARD_TYPE", HardTypeText(hardType)); }

std::wstring WakeupCodeText() { return ReadText(L"PROJECT", L"WAKEUP_CODE", L"3F"); }
std::wstring ExitWakeupCodeText() { return ReadText(L"PROJECT", L"WAKEUP_CODE", L"3E"); }

unsigned long ParseWakeCode(const std::wstring& text) {
  // Two bytes per character leave room for double-byte ANSI code pages.
  char narrow[kTextChars * 2];
  int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, narrow, sizeof narrow, nullptr, nullptr);
  if (n <= 0) return 0;
  narrow[sizeof narrow - 1] = '\0';
  // Parses up to the first character that is not hexadecimal: "3F" gives 63, and text without
  // digits gives 0.
  return std::strtoul(narrow, nullptr, 16);
}

int TopRetryMax() { return ReadIntClamped(L"PROJECT", L"TOP_RETRY_MAX", 2, 0, 20); }
std::wstring CustomCode() { return ReadText(L"PROJECT", L"CUSTOM_CODE", L""); }
bool IsCustomCode(const std::wstring& code, const wchar_t* expected) {
  return expected && _wcsicmp(code.c_str(), expected) == 0;
}

std::wstring UtilityVersion() { return ReadText(L"DEV_INFO", L"VERSION", L"-.-.-"); }

namespace {
// A port outside 0..kMaxComPort reads as 0, the value that port detection treats as not set; def
// applies only when the key is absent or empty.
int ReadComPort(const wchar_t* section, int def) {
  int v = ReadInt(section, L"COM_PORT", def);
  return (v < 0 || v > kMaxComPort) ? 0 : v;
}
}  // namespace

// Unlike ReadIntClamped, an out-of-range rate falls back to def, since the nearest limit would
// hardly be a usable rate: 100 for the GPS port gives 9600.
int ReadBaudRate(const wchar_t* section, int def) {
  int v = ReadInt(section, L"BAUD_RATE", def);
  return (v < 300 || v > 921600) ? def : v;
}

// The ForDetect readers default to 0, so a missing port counts as one still to be detected, while
// the plain readers fall back to a fixed port.
int CommComPortForDetect() { return ReadComPort(L"COMMUNICATION", 0); }
int CommComPort() { return ReadComPort(L"COMMUNICATION", 2); }
int CommBaudRate() { return ReadBaudRate(L"COMMUNICATION", 115200); }
int WlanPowerDelayMs() { return ReadIntClamped(L"COMMUNICATION", L"WLAN_POWER_DELAY", 8000, 0, 30000); }

int GpsComPortForDetect() { return ReadComPort(L"LOCATION_SENSOR", 0); }
int GpsComPort() { return ReadComPort(L"LOCATION_SENSOR", 3); }
// Returned without a range check, so callers may get any integer.
int GpsComPortType() { return ReadInt(L"LOCATION_SENSOR", L"COM_PORT_TYPE", 1); }
int GpsBaudRate() { return ReadBaudRate(L"LOCATION_SENSOR", 9600); }
int GpsRetryMax() { return ReadIntClamped(L"LOCATION_SENSOR", L"RF_RETRY_MAX", 2, 0, 10); }
int GpsComPortIndex() { return ReadIntClamped(L"LOCATION_SENSOR", L"COM_PORT_INDEX", 2, 0, 9); }
int GpsBaudRateIndex() { return ReadIntClamped(L"LOCATION_SENSOR", L"BAUD_RATE_INDEX", 1, 0, 4); }

int VehicleComPortForDetect() { return ReadComPort(L"VEHICLE_STATUS", 0); }
int VehicleComPort() { return ReadComPort(L"VEHICLE_STATUS", 2); }
int VehicleBaudRate() { return ReadBaudRate(L"VEHICLE_STATUS", 115200); }
int VehicleIntervalMs() { return ReadIntClamped(L"VEHICLE_STATUS", L"INTERVAL", 50, 10, 60000); }

std::wstring UvpShutdownCode() { return ReadText(L"SYS_POWER", L"UVP_SHUTDOWN_CODE", L"3E"); }
std::wstring AccPowerOffCode() { return ReadText(L"SYS_POWER", L"ACC_POWEROFF_CODE", L"3C"); }
std::wstring EmergencyCode() { return ReadText(L"SYS_EMERGENCY", L"EMERGENCY_CODE", L"3D"); }
std::wstring ProgramButtonCode(int n) {
  static const wchar_t* const defs[] = {L"55", L"56", L"57", L"58", L"59"};
  // Buttons count from 1 to 5; another number gives an empty text without touching the file.
  // Button 3 reads BUTTON_3_CODE with default "57".
  if (n < 1 || n > 5) return std::wstring();
  wchar_t key[32];
  swprintf(key, 32, L"BUTTON_%d_CODE", n);
  return ReadText(L"SYS_PROGRAMBUTTON", key, defs[n - 1]);
}
// Comes back as 0 or 1 only: a stored 7 reads as 1.
int EmergencyIsKeyDown() { return ReadIntClamped(L"SYS_EMERGENCY", L"EMERGENCY_ISKEYDOWN", 0, 0, 1); }
bool WriteEmergencyIsKeyDown(int value) { return WriteInt(L"SYS_EMERGENCY", L"EMERGENCY_ISKEYDOWN", value); }

bool WriteCom2Type(int type) { return WriteInt(L"SYS_IOCONF", L"COM2_TYPE", type); }
// Unlike the emergency flag, this is not limited to 0 and 1.
int WatchdogIsEnabled() { return ReadInt(L"SYS_WATCHDOG", L"IS_ENABLED", 0); }
bool WriteWatchdogIsEnabled(int value) { return WriteInt(L"SYS_WATCHDOG", L"IS_ENABLED", value); }
bool WriteLogContent(const wchar_t* text) { return WriteText(L"LOG", L"CONTENT", text); }
bool WriteLogContent2(const wchar_t* text) { return WriteText(L"LOG", L"CONTENT_2", text); }

}  // namespace mainini
