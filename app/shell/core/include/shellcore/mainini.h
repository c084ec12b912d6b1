// The main configuration file "Velmora.INI" in the public folder (strINIFile).
// Every access is one private-profile call on the file; nothing is cached.
// The file lies in a shared folder: every value read is bounded and clamped.
#pragma once

#include <string>

namespace mainini {

constexpr size_t kTextChars = 260;  // texts are read into 260 characters

// The file every call below uses: strINIFile unless replaced (tests, tools).
// Passing nullptr goes back to strINIFile.
void SetPath(const wchar_t* path);
const wchar_t* Path();

// Integer key: missing gives def, text that does not start with a number gives 0.
int ReadInt(const wchar_t* section, const wchar_t* key, int def);
// As ReadInt, then held within [lo, hi].
int ReadIntClamped(const wchar_t* section, const wchar_t* key, int def, int lo, int hi);
// Text key, at most kTextChars-1 characters.
std::wstring ReadText(const wchar_t* section, const wchar_t* key, const wchar_t* def);
bool WriteText(const wchar_t* section, const wchar_t* key, const wchar_t* value);
bool WriteInt(const wchar_t* section, const wchar_t* key, int value);

// Model index and its text.
enum HardType { kHX4400 = 0, kLP3800_L = 1, kLP3800_H = 2, kLP5120 = 3, kLP5110 = 4 };
const wchar_t* HardTypeText(int hardType);                 // unknown index -> "HX4400"
int HardTypeFromText(const std::wstring& text);            // ignoring case; unknown -> -1

// [PROJECT]
std::wstring HardTypeText();           // HARD_TYPE, default "HX4400"
std::wstring HardTypeTextOrDashes();   // HARD_TYPE, default "----" (information pages)
bool WriteHardType(int hardType);
std::wstring WakeupCodeText();         // WAKEUP_CODE, default "3F" (start-up)
std::wstring ExitWakeupCodeText();     // WAKEUP_CODE, default "3E" (main dialog's Exit)
// Wake code text -> number: 8-bit text read as unsigned hexadecimal (base 16,
// "0x" allowed); text that is not hexadecimal gives 0.
unsigned long ParseWakeCode(const std::wstring& text);
int TopRetryMax();                     // TOP_RETRY_MAX, default 2, 0..20
std::wstring CustomCode();             // CUSTOM_CODE, default empty
bool IsCustomCode(const std::wstring& code, const wchar_t* expected);  // ignoring case

// [DEV_INFO]
std::wstring UtilityVersion();         // VERSION, default "-.-.-"

// COM ports: 0 means "detect" for start-up; a value outside 0..255 reads as 0.
constexpr int kMaxComPort = 255;
// Baud rates outside 300..921600 read as the reader's default.
int ReadBaudRate(const wchar_t* section, int def);

// [COMMUNICATION]
int CommComPortForDetect();            // COM_PORT, default 0
int CommComPort();                     // COM_PORT, default 2 (pages)
int CommBaudRate();                    // BAUD_RATE, default 115200
int WlanPowerDelayMs();                // WLAN_POWER_DELAY, default 8000, 0..30000

// [LOCATION_SENSOR]
int GpsComPortForDetect();             // COM_PORT, default 0
int GpsComPort();                      // COM_PORT, default 3 (vehicle page)
int GpsComPortType();                  // COM_PORT_TYPE, default 1
int GpsBaudRate();                     // BAUD_RATE, default 9600
int GpsRetryMax();                     // RF_RETRY_MAX, default 2, 0..10
int GpsComPortIndex();                 // COM_PORT_INDEX, default 2, 0..9
int GpsBaudRateIndex();                // BAUD_RATE_INDEX, default 1, 0..4

// [VEHICLE_STATUS]
int VehicleComPortForDetect();         // COM_PORT, default 0
int VehicleComPort();                  // COM_PORT, default 2 (vehicle page)
int VehicleBaudRate();                 // BAUD_RATE, default 115200
int VehicleIntervalMs();               // INTERVAL, default 50, 10..60000

// [SYS_POWER], [SYS_EMERGENCY], [SYS_PROGRAMBUTTON]: hardware event codes.
std::wstring UvpShutdownCode();        // "3E"
std::wstring AccPowerOffCode();        // "3C"
std::wstring EmergencyCode();          // "3D"
std::wstring ProgramButtonCode(int n); // BUTTON_<n>_CODE, n 1..5: "55".."59"
int EmergencyIsKeyDown();              // EMERGENCY_ISKEYDOWN, default 0 (not pressed), 0..1
bool WriteEmergencyIsKeyDown(int value);

// [SYS_IOCONF], [SYS_WATCHDOG], [LOG]
bool WriteCom2Type(int type);
int WatchdogIsEnabled();               // IS_ENABLED, default 0 (other values kept: only 1 enables)
bool WriteWatchdogIsEnabled(int value);
bool WriteLogContent(const wchar_t* text);
bool WriteLogContent2(const wchar_t* text);

}  // namespace mainini
