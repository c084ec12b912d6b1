/*
 * Prepares the program's start and watches the wake-on-SMS setting. PrepareStartup runs the steps
 * in order: paths, default INI files, hardware type, COM ports, wake code and the count of running
 * copies, and collects the results in a StartupConfig. Later steps use what earlier ones set up,
 * above all the global paths from InitPaths. MonitorWakeupOnSms is a separate loop that blocks its
 * caller until one of its end conditions is met.
 */
#include "shellcore/startup.h"

#include "shellcore/mainini.h"
#include "shellcore/sysutil.h"
#include "shellcore/trace.h"

// Model 4 comes in two forms: the H type needs both a successful board query and a board value
// other than 0, so a failed query gives the L type. An unlisted model is treated as HX4400.
HardTypeChoice HardTypeFromModel(int modelType, bool powerBoardQueryOk, int powerBoard) {
  int ht = mainini::kHX4400;
  switch (modelType) {
    case 4: ht = (powerBoardQueryOk && powerBoard != 0) ? mainini::kLP3800_H : mainini::kLP3800_L; break;
    case 7: ht = mainini::kLP5120; break;
    case 8: ht = mainini::kLP5110; break;
    default: break;
  }
  return {ht, mainini::HardTypeText(ht)};
}

// Lists the same models as HardTypeFromModel and has the same HX4400 fallback; a new model needs
// an entry in both.
DefaultIniNames DefaultIniNamesForModel(int modelType) {
  switch (modelType) {
    case 4: return {L"LP3800_default.INI", L"km_config_LP3800.ini"};
    case 7: return {L"LP5120_default.INI", L"km_config_LP5120.ini"};
    case 8: return {L"LP5110_default.INI", L"km_config_LP5110.ini"};
    default: return {L"HX4400_default.INI", L"km_config_HX4400.ini"};
  }
}

// The names are appended directly to exeDir, so it must end in a backslash, as InitPaths leaves
// StrExePath.
DefaultCopyResult CopyDefaultIniFiles(int modelType, const std::wstring& exeDir, const std::wstring& mainIniPath,
                                      const std::wstring& keyMapPath) {
  DefaultIniNames names = DefaultIniNamesForModel(modelType);
  DefaultCopyResult r{false, false};

  std::wstring source = exeDir + names.mainIni;
  TraceOutLong(L"\nApp source ini file =[%ls]", source.c_str());
  // TRUE makes the copy fail if the target exists, which keeps settings already stored there. A
  // false result can therefore also mean another failure, such as a missing source.
  r.mainIniCopied = CopyFileW(source.c_str(), mainIniPath.c_str(), TRUE) != FALSE;
  TraceOut(r.mainIniCopied ? L"\nApp copy ini file firstly." : L"\nApp Velmora.ini file is exist.");

  source = exeDir + names.keyMap;
  TraceOutLong(L"\nApp kmconfig source ini file =[%ls]", source.c_str());
  r.keyMapCopied = CopyFileW(source.c_str(), keyMapPath.c_str(), TRUE) != FALSE;
  TraceOut(r.keyMapCopied ? L"\nApp copy km_config ini file firstly." : L"\nApp km_config.ini file is exist.");
  return r;
}

namespace {

// Gives a port from 1 to kMaxComPort, or -1 for an empty description or any other answer. portType
// serves the trace line only.
int Lookup(IComPortLookup& lookup, const std::wstring& desc, int portType) {
  int n = -1;
  if (!desc.empty()) {
    n = lookup.ModuleSerialPortNumber(desc.c_str());
    if (n < 1 || n > mainini::kMaxComPort) n = -1;
  }
  TraceOutLong(L"\nApp COM_PORT_DESC=[%ls] COM_PORT_TYPE=[%d] dcomport=[%d].", desc.c_str(), portType, n);
  return n;
}

// Writes 0, not -1, for a port that was not found, and returns whether there was one, which
// DetectComPorts adds up.
bool Store(const wchar_t* section, int n) {
  mainini::WriteInt(section, L"COM_PORT", n == -1 ? 0 : n);
  return n != -1;
}

}  // namespace

// Looks up a port only for sections whose stored port is reported as 0, and returns how many were
// found, from 0 to 3.
int DetectComPorts(IComPortLookup& lookup) {
  int found = 0;
  int portType = 1;
  if (mainini::GpsComPortForDetect() == 0) {
    std::wstring desc = mainini::ReadText(L"LOCATION_SENSOR", L"COM_PORT_DESC", L"");
    portType = mainini::GpsComPortType();
    found += Store(L"LOCATION_SENSOR", Lookup(lookup, desc, portType));
  }
  if (mainini::CommComPortForDetect() == 0) {
    std::wstring desc = mainini::ReadText(L"COMMUNICATION", L"COM_PORT_DESC", L"");
    int n = Lookup(lookup, desc, portType);
    // The communication module may have a second description, tried only when the first finds no
    // port.
    if (n == -1) {
      desc = mainini::ReadText(L"COMMUNICATION", L"COM_PORT_DESC2", L"");
      n = Lookup(lookup, desc, portType);
    }
    found += Store(L"COMMUNICATION", n);
  }
  if (mainini::VehicleComPortForDetect() == 0) {
    std::wstring desc = mainini::ReadText(L"VEHICLE_STATUS", L"COM_PORT_DESC", L"");
    found += Store(L"VEHICLE_STATUS", Lookup(lookup, desc, portType));
  }
  return found;
}

// The count includes this process too, if its image name contains kProgramImageName.
int Check_Process() {
  TraceOut(L"CHX4400_UtilityApp::Check_Process()");
  return CountProcessesContaining(kProgramImageName,
                                  [](DWORD) { TraceOut(L"=====<%ls> found !!!", kProgramImageName); });
}

// One match is taken to be this process alone, more than one means another copy is running. A
// count of 0 also arises when the process list could not be read.
StartRole StartRoleForCount(int processCount) {
  if (processCount == 1) return StartRole::kFirst;
  if (processCount > 1) return StartRole::kSecond;
  return StartRole::kNone;
}

// Accepts key presses with the extended flag; WM_SYSKEYDOWN is what arrives while Alt is held.
// Releases are ignored.
bool IsHardwareButtonEvent(WPARAM message, DWORD flags) {
  return (flags & LLKHF_EXTENDED) != 0 && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN);
}

StartupConfig PrepareStartup(IStartupDevice& device) {
  StartupConfig c;
  TraceOut(L"\nApp Starting...");
  GetSystemInfoStrings();
  WindowsVersion();
  InitPaths();
  c.modelType = device.ModelType();
  TraceOut(L"\nApp vDI_ModelType = <%d>", c.modelType);
  // Needs the paths from InitPaths, and comes before the mainini calls because a copy is refused
  // once its target exists.
  CopyDefaultIniFiles(c.modelType, StrExePath, strINIFile, strKMINIFile);

  int board = 0;
  bool boardOk = false;
  // The power board is queried for model 4 alone, where it decides between the two types.
  if (c.modelType == 4) boardOk = device.LP3800PowerBoard(&board) == 1;
  HardTypeChoice h = HardTypeFromModel(c.modelType, boardOk, board);
  c.hardType = h.hardType;
  mainini::WriteHardType(c.hardType);

  DetectComPorts(device);

  std::wstring code = mainini::WakeupCodeText();
  TraceOut(L"\nApp tstrWakeupCode = <%ls>", code.c_str());
  c.wakeCode = mainini::ParseWakeCode(code);

  c.processCount = Check_Process();
  TraceOut(L"\nApp Process Count = <%d>", c.processCount);
  c.role = StartRoleForCount(c.processCount);
  return c;
}

SmsMonitorEnd MonitorWakeupOnSms(IWakeOnSmsControl& control, HANDLE stop, SmsMonitorPause pause) {
  if (!pause) {
    // The default pause returns true when the full wait has passed and false when the stop event
    // ended it early.
    pause = [](DWORD ms, HANDLE stopEvent) {
      if (!stopEvent) {
        Sleep(ms);
        return true;
      }
      return WaitForSingleObject(stopEvent, ms) == WAIT_TIMEOUT;
    };
  }
  // A null stop handle means the loop cannot be stopped from outside.
  auto stopped = [stop] { return stop && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0; };
  auto endStopped = [] {
    TraceOut(L"MonitorWakeupOnSmsStatusThread: stopped, the program ends.");
    return SmsMonitorEnd::kStopped;
  };
  if (stopped()) return endStopped();
  int on = 0;
  control.WakeOnSMSStatus(&on);
  int waits = 0;
  while (on) {
    if (stopped()) return endStopped();
    std::wstring vendor;
    // The vendor is asked for in every round, so a card that does not answer at first can still be
    // recognised later.
    bool quectel = control.WWANCardVendor(vendor) == 1 && vendor.find(L"Quectel") != std::wstring::npos;
    if (quectel) {
      int r = control.WakeOnSMSSwitch(0);
      TraceOut(L"MonitorWakeupOnSmsStatusThread: vWU_WakeOnSMSSwitch: bRet = %d", r);
      TraceOut(L"MonitorWakeupOnSmsStatusThread: bWakeOnSmsStatus = TRUE and IsQuectelCard = TRUE, set "
               L"vWU_WakeOnSMSSwitch to FALSE.");
      return SmsMonitorEnd::kSwitchedOffForQuectel;
    }
    if (!pause(kSmsMonitorWaitMs, stop) || stopped()) return endStopped();
    if (++waits >= kSmsMonitorWaits) {
      TraceOut(L"MonitorWakeupOnSmsStatusThread: bWakeOnSmsStatus = TRUE and IsQuectelCard = FALSE and Timeout 90s. "
               L"nothing to do.");
      return SmsMonitorEnd::kTimedOut;
    }
    // Reset before the query, so a call that leaves the value unwritten counts as off and ends the
    // loop.
    on = 0;
    control.WakeOnSMSStatus(&on);
  }
  TraceOut(L"MonitorWakeupOnSmsStatusThread: bWakeOnSmsStatus = FALSE, nothing to do.");
  return SmsMonitorEnd::kWakeOnSmsOff;
}
