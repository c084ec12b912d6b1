// Start-up decisions of the program that need no window: the model index, the
// INI files created from the model's defaults, COM-port detection, the instance
// count and the keyboard events that are hardware buttons.
#pragma once

#include <windows.h>

#include "shellcore/messages.h"

#include <string>

// Model index and its HARD_TYPE text from the device's model number. The power
// board is only asked for model 4; a failed query counts as board 0.
struct HardTypeChoice {
  int hardType;
  const wchar_t* text;
};
HardTypeChoice HardTypeFromModel(int modelType, bool powerBoardQueryOk, int powerBoard);

// Default files beside the program for a model number.
struct DefaultIniNames {
  const wchar_t* mainIni;
  const wchar_t* keyMap;
};
DefaultIniNames DefaultIniNamesForModel(int modelType);

// Creates the main INI and the key map from the model's defaults in exeDir
// (ending with "\"), each only when its target does not exist. Traces as the
// start-up report does.
struct DefaultCopyResult {
  bool mainIniCopied;
  bool keyMapCopied;
};
DefaultCopyResult CopyDefaultIniFiles(int modelType, const std::wstring& exeDir, const std::wstring& mainIniPath,
                                      const std::wstring& keyMapPath);

// The device lookup of a COM port by description (the device-information library).
class IComPortLookup {
 public:
  virtual ~IComPortLookup() = default;
  // COM-port number of the described device, or -1.
  virtual int ModuleSerialPortNumber(const wchar_t* description) = 0;
};

// Fills in [LOCATION_SENSOR], [COMMUNICATION] and [VEHICLE_STATUS] COM_PORT of
// the main INI, each only when it reads 0, from its COM_PORT_DESC (COMMUNICATION
// falls back to COM_PORT_DESC2). An empty description matches no device and a
// lookup result outside 1..255 counts as not found; not found is stored as "0".
// Returns how many ports were found.
int DetectComPorts(IComPortLookup& lookup);

// Number of running programs named like this one (Velmora.exe, ignoring case).
int Check_Process();

enum class StartRole { kFirst, kSecond, kNone };
StartRole StartRoleForCount(int processCount);

// Whether a low-level keyboard event is a hardware-button event that the
// hot-key window must get: an extended key-down (WM_KEYDOWN or WM_SYSKEYDOWN).
bool IsHardwareButtonEvent(WPARAM message, DWORD flags);

// Window title of the hot-key window, by which the hook and a second start find it.
constexpr const wchar_t* kTrayWindowTitle = L"TORVEX_TRAY_WND";
// WM_HOTKEY_EVENT, the message the hot-key window receives its events with: shellcore/messages.h.

// What start-up asks the device-information and system-status libraries.
class IStartupDevice : public IComPortLookup {
 public:
  // The model number (1..8, 0 unknown).
  virtual int ModelType() = 0;
  // The LP3800 power board; returns 1 on success with the board in *board.
  virtual int LP3800PowerBoard(int* board) = 0;
};

struct StartupConfig {
  int modelType = 0;
  int hardType = 0;
  unsigned long wakeCode = 0;
  int processCount = 0;
  StartRole role = StartRole::kNone;
};

// The start-up up to the instance count, as both a first and a second start
// run it: system report, paths, default INI files, HARD_TYPE, COM ports, the
// wake code and the number of running instances.
StartupConfig PrepareStartup(IStartupDevice& device);

// What the wake-on-SMS monitor asks the libraries.
class IWakeOnSmsControl {
 public:
  virtual ~IWakeOnSmsControl() = default;
  // 1 on success, with *on the wake-on-SMS state.
  virtual int WakeOnSMSStatus(int* on) = 0;
  // 1 on success, with the WWAN card's vendor text.
  virtual int WWANCardVendor(std::wstring& vendor) = 0;
  virtual int WakeOnSMSSwitch(int on) = 0;
};

enum class SmsMonitorEnd { kWakeOnSmsOff, kSwitchedOffForQuectel, kTimedOut, kStopped };

constexpr int kSmsMonitorWaits = 31;
constexpr DWORD kSmsMonitorWaitMs = 3000;

// Waits ms milliseconds between two looks; false ends the monitor (kStopped).
using SmsMonitorPause = bool (*)(DWORD ms, HANDLE stop);

// Switches wake on SMS off when the WWAN card is a Quectel card; looks again
// every 3 s, 31 times at most. stop (an event, may be null) ends it at its next
// wait, and no library call follows once it is set. pause waits on stop unless a
// test passes its own.
SmsMonitorEnd MonitorWakeupOnSms(IWakeOnSmsControl& control, HANDLE stop = nullptr, SmsMonitorPause pause = nullptr);
