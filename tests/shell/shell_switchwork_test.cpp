// A slow switch interrupted while its EC work runs. Each case starts the LP5120 (it has every
// switch), makes a choice on a page as a user does, and presses the switch while the EC never
// shows its status (so the switch takes seconds); the work is then interrupted:
//   - end:   the program's end (WM_CLOSE to the hot-key window) 300 ms after the press, the
//            fault cleared 2 s after the press. The program must end by itself, the switch's result
//            line must come before "CTrayWnd: OnClose" and tell what the EC then holds, the
//            record must follow the EC, nothing but kicks may be written to the EC between
//            the result line and the end's line, and the watchdog must be off after the end
//            and stay so.
//   - home:  the page's Home 500 ms after the press (for the voltage picker, whose Cancel is
//            disabled while it saves and whose power page lies under it, the settings key,
//            which closes every page). The page must be gone within 0.5 s (plus the answer
//            latency the loaded machine shows without any fault); once the result line
//            comes, the EC and the record hold the user's choice and nothing of the switch
//            is written after that line; a watchdog switched on stays on and kicked.
//   - newer: a hot key 500 ms after the press closes the page (the settings key, or the
//            toggle key for the communication page); the page is opened again as a user
//            does, must show what the first switch left, and the opposite choice is made on
//            it. A few seconds after that page and the main dialog are closed, the EC and the
//            record hold the newer choice, and no EC write of the first switch comes after
//            the newer switch's press.
// Times come from one clock: the simulated machine's access log (each EC write timed by its
// last byte, with the process that sent it) and the arrival of each trace line (the program
// sends a line and waits until it is taken).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <vmsim/control.h>

#include "../support/EcHolder.h"
#include "UiDriver.h"
#include "VelmoraRun.h"
#include "WwanMachine.h"
#include "wlan_sim.h"

using namespace velmora_e2e;
using vmsim::Space;

namespace {

constexpr unsigned kToggleKey = 0xA1;
constexpr unsigned kSettingsKey = 0x56;
constexpr int kMainComm = 1003;      // main dialog: communication page
constexpr int kMainSettings = 1004;  // main dialog: settings menu
const wchar_t kSettingsTitle[] = L"SystemSetting";
const wchar_t kBoxTitle[] = L"MyMessagebox";
const wchar_t kOnClose[] = L"CTrayWnd: OnClose";
constexpr uint8_t kKickRegister = 0x9F;

// When the interruption comes after the press, and when the fault is cleared.
constexpr DWORD kEndAfterMs = 300;
constexpr DWORD kClearAfterEndMs = 2000;
constexpr DWORD kHomeAfterMs = 500;
constexpr DWORD kHotKeyAfterMs = 500;
// Home: the page is gone within this, plus the machine's answer latency without a fault.
constexpr DWORD kGoneAfterHomeMs = 500;
constexpr DWORD kMostMachineLatencyMs = 1000;
// Generous bounds for what a loaded two-core machine may take.
constexpr DWORD kEndBoundMs = 30000;
constexpr DWORD kResultBoundMs = 30000;
constexpr DWORD kWorkStartBoundMs = 5000;
constexpr DWORD kPageBoundMs = 20000;
// After the newer choice's page and the main dialog are closed: time for anything late.
constexpr DWORD kLateWritesMs = 3000;

// The watchdog page's time-outs: 4 s (the end and the newer choice), 2 s (Home, watched for
// three time-outs after the page is gone).
constexpr int kTimeout4s = 1131, kTimeout2s = 1130;

// A field of a register that the switch sets: its bits (mask) for the first choice and for
// the newer (opposite) one.
struct Field {
  Space space;
  uint8_t addr, mask, first, newer;
};
// An INI record of the switch: "1" when the EC bit is set, "0" when it is clear.
struct Record {
  const wchar_t* section;
  const wchar_t* key;
  uint8_t addr, bit;
};

struct Kind {
  const char* name;
  bool settingsMenu;  // on the settings menu (the settings key), else on the main dialog (the toggle key)
  int pageButton;
  const wchar_t* title;
  int home;
  int sub = 0;                   // a button of the page that opens the pop-up with the switch
  const wchar_t* subTitle = nullptr;
  std::vector<int> firstChoice;  // pressed before the switch (without the fault), in order
  std::vector<int> newerChoice;
  int switchId = 0;
  // The switch's result line: what every one begins with, and the line of a switch that
  // carried out each choice.
  const wchar_t* result = nullptr;
  const wchar_t* firstDone = nullptr;
  const wchar_t* newerDone = nullptr;
  std::vector<Field> fields;
  std::vector<Record> records;
  // What the page opened again shows when it shows the first switch's state: a line of its
  // opening reads, or the text of a control of the page.
  const wchar_t* showsFirstLine = nullptr;
  int showsFirstControl = 0;
  const wchar_t* showsFirstText = nullptr;
  bool watchdog = false;
};

const Kind kWatchdog{
    "watchdog", true, 1098, L"SystemWatchdog", 1126, 0, nullptr, {}, {}, 1128,
    L"OnClicked_SyswatchdogTimerSwitch: vTimer_WatchdogTimerSwitch: bRet = ",
    L"OnClicked_SyswatchdogTimerSwitch: vTimer_WatchdogTimerSwitch: bRet = 1, m_bWatchdog_timer_Switch = 1",
    L"OnClicked_SyswatchdogTimerSwitch: vTimer_WatchdogTimerSwitch: bRet = 1, m_bWatchdog_timer_Switch = 0",
    {{Space::Ec, 0x9D, 0x01, 0x01, 0x00}},
    {{L"SYS_WATCHDOG", L"IS_ENABLED", 0x9D, 0x01}},
    L"getWatchdogStatus: vTimer_WatchdogTimerStatus: bRet = 1, bStatus = 1", 0, nullptr, true};
// Wake on RTC: EC 0x98 bit 2 and the CMOS byte 0x70 (0x38 on, 0x37 off).
const Kind kWakeRtc{
    "wakeup_rtc", true, 1099, L"SystemWakeup", 1139, 0, nullptr, {}, {}, 1141,
    L"OnClicked_SyswakeupRtc :vWU_WakeOnRTCSwitch: bRet = ",
    L"OnClicked_SyswakeupRtc :vWU_WakeOnRTCSwitch: bRet = 1, TRUE",
    L"OnClicked_SyswakeupRtc :vWU_WakeOnRTCSwitch: bRet = 1, FALSE",
    {{Space::Ec, 0x98, 0x04, 0x04, 0x00}, {Space::Cmos, 0x70, 0xFF, 0x38, 0x37}},
    {},
    L"GetWakeupRtcStatus :vWU_WakeOnRTCStatus: bRet = 1, bStatus = 1"};
// ACC sensor mode from on (the LP5120's default) to off: four verified switches of EC 0x98,
// the sense-off bit 7, wake on ACC bit 0, the power button bit 3 (stays off), external power
// bit 4 (on when sensing and the power button are both off).
const Kind kAccSensorMode{
    "acc_sensor_mode", true, 1095, L"SystemPowerMgt", 1110, 0, nullptr, {}, {}, 1233,
    L"m_bAcc_Sensor_mode=",
    L"m_bAcc_Sensor_mode=0 m_bPowerBtn=0 (bAccSenseRet=1 bIgnitstionRet=1 bPowerBtnRet=1 bPowerBtnRet=1)",
    L"m_bAcc_Sensor_mode=1 m_bPowerBtn=0 (bAccSenseRet=1 bIgnitstionRet=1 bPowerBtnRet=1 bPowerBtnRet=1)",
    {{Space::Ec, 0x98, 0x99, 0x90, 0x01}},
    {},
    L"vPM_ACCSenseModeGetting :vPM_ACCSenseModeGetting: bRet = 1, acc sensor mode = 0"};
// The 12 V picker: start-up 12.5 V (1178) and shut-down 10.5 V (1179), then 12.0 V (1173) and
// 11.5 V (1180); the EC keeps tenths above 11.5 V (0x92) and above 10.5 V (0x91). The power
// page shows the pair in its summary (1121).
const Kind kVoltagePicker{
    "voltage_picker", true, 1095, L"SystemPowerMgt", 1110, 1169, L"SystemPowerMgt12V", {1178, 1179}, {1173, 1180},
    1171,
    L"set12VShutdownVoltage: vPM_12VShutdownSet: bRet = ",
    L"set12VShutdownVoltage: vPM_12VShutdownSet: bRet = 1, fval = 10.5",
    L"set12VShutdownVoltage: vPM_12VShutdownSet: bRet = 1, fval = 11.5",
    {{Space::Ec, 0x92, 0xFF, 10, 5}, {Space::Ec, 0x91, 0xFF, 0, 10}},
    {},
    nullptr, 1121, L"12.5V - 10.5V"};
const Kind kWwanPower{
    "comm_wwan_power", false, kMainComm, L"CommunicationStatus", 1018, 0, nullptr, {}, {}, 1019,
    L"OnClicked_CommWwanSwitch: vCM_WWANPowerOnOff(",
    L"OnClicked_CommWwanSwitch: vCM_WWANPowerOnOff(0): bRet = 1",
    L"OnClicked_CommWwanSwitch: vCM_WWANPowerOnOff(1): bRet = 1",
    {{Space::Ec, 0x9D, 0x02, 0x00, 0x02}},
    {{L"COMMUNICATION", L"WWAN_POWER", 0x9D, 0x02}},
    L"GetAllCommStatus: vCM_WWANPowerStatus: bRet = 1, power = 0"};
// Both modules from on (EC 0xBE = 0x07) to off; the WLAN/Bluetooth power (bit 0) stays on, so
// neither choice waits for the radio to power up.
const Kind kWlanBt{
    "comm_wlan_bt", false, kMainComm, L"CommunicationStatus", 1018, 0, nullptr, {}, {}, 1233,
    L"OnClickedCommWlanbtModuleSwitch: vCM_BluetoothModuleSwitch(",
    L"OnClickedCommWlanbtModuleSwitch: vCM_BluetoothModuleSwitch(0): bRet = 1",
    L"OnClickedCommWlanbtModuleSwitch: vCM_BluetoothModuleSwitch(1): bRet = 1",
    {{Space::Ec, 0xBE, 0x06, 0x00, 0x06}},
    {{L"COMMUNICATION", L"WLAN_MODULE", 0xBE, 0x02}, {L"COMMUNICATION", L"BT_MODULE", 0xBE, 0x04}},
    L"GetWlanBtDetailStatus: vCM_WLANModuleStatus: bRet = 1, value = 0"};

enum class Interruption { End, Home, Newer };

struct Case {
  const Kind* kind;
  Interruption how;
};

std::string CaseName(const Case& c) {
  static const char* const names[] = {"end", "home", "newer"};
  return std::string(c.kind->name) + "_" + names[static_cast<int>(c.how)];
}
void PrintTo(const Case& c, std::ostream* os) { *os << CaseName(c); }

// Interruption by interruption: CTest's six shares (cases i, i + 6, i + 12) each run one kind
// with its three interruptions.
const Case kCases[] = {
    {&kWatchdog, Interruption::End},       {&kWakeRtc, Interruption::End},
    {&kAccSensorMode, Interruption::End},  {&kVoltagePicker, Interruption::End},
    {&kWwanPower, Interruption::End},      {&kWlanBt, Interruption::End},
    {&kWatchdog, Interruption::Home},      {&kWakeRtc, Interruption::Home},
    {&kAccSensorMode, Interruption::Home}, {&kVoltagePicker, Interruption::Home},
    {&kWwanPower, Interruption::Home},     {&kWlanBt, Interruption::Home},
    {&kWatchdog, Interruption::Newer},     {&kWakeRtc, Interruption::Newer},
    {&kAccSensorMode, Interruption::Newer}, {&kVoltagePicker, Interruption::Newer},
    {&kWwanPower, Interruption::Newer},    {&kWlanBt, Interruption::Newer},
};

// ---------------------------------------------------------------------------
// Time, trace and EC history

uint64_t Now() { return vmsim::now(); }
long long MsFrom(uint64_t from, uint64_t t) { return (static_cast<long long>(t) - static_cast<long long>(from)) / 10000; }
void SleepUntil(uint64_t t) {
  uint64_t n = Now();
  if (t > n) ::Sleep(static_cast<DWORD>((t - n) / 10000 + 1));
}
uint64_t After(uint64_t t, DWORD ms) { return t + static_cast<uint64_t>(ms) * 10000; }

std::string Narrow(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) s += (c < 128) ? static_cast<char>(c) : '?';
  return s;
}

// The first line that contains `text` and arrived at or after `from` (time 0: none).
struct Line {
  uint64_t time = 0;
  std::wstring text;
};
Line FindLine(const TraceViewer& trace, const wchar_t* text, uint64_t from = 0) {
  for (const auto& l : trace.TimedLines())
    if (l.time >= from && l.text.find(text) != std::wstring::npos) return Line{l.time, l.text};
  return Line{};
}

// The trace with each line's arrival in ms from `origin`, for failure messages.
std::string TimedDump(const TraceViewer& trace, uint64_t origin) {
  std::string out;
  for (const auto& l : trace.TimedLines()) {
    char at[32];
    std::snprintf(at, sizeof at, "%+7lld ms  ", MsFrom(origin, l.time));
    out += at + Narrow(l.text) + "\n";
  }
  return out;
}

std::string Hex(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02X", v & 0xFF);
  return b;
}

// The EC writes and commands since the access log was last cleared, with the values the
// switch's EC registers held at that moment, so what a register held at any later time
// can be told.
struct EcHistory {
  uint64_t origin = 0;  // the press the times are told from
  std::map<uint8_t, uint8_t> start;
  std::vector<vmsim::EcWriteRecord> writes;

  static EcHistory Begin(const Kind& k) {
    EcHistory h;
    vmsim::clearAccessLog();
    for (const Field& f : k.fields)
      if (f.space == Space::Ec) h.start[f.addr] = vmsim::read(Space::Ec, f.addr);
    h.origin = Now();
    return h;
  }
  void Collect() { writes = vmsim::ecWritesTimed(); }
  // What `addr` held at time t (after every write made by then).
  uint8_t At(uint8_t addr, uint64_t t) const {
    uint8_t v = start.at(addr);
    for (const auto& w : writes)
      if (!w.command && w.addr == addr && w.time <= t) v = w.value;
    return v;
  }
  std::string Describe(const vmsim::EcWriteRecord& w) const {
    std::string s = w.command ? "command " + Hex(w.value) : Hex(w.addr) + "=" + Hex(w.value);
    return s + " at " + std::to_string(MsFrom(origin, w.time)) + " ms (pid " + std::to_string(w.pid) + ")";
  }
  std::string DescribeAll() const {
    std::string s;
    for (const auto& w : writes)
      if (w.command || w.addr != kKickRegister) s += "  " + Describe(w) + "\n";
    return s.empty() ? "  (none but kicks)\n" : s;
  }
};

// "" when the fields hold the choice (newer or first), else what they hold. `value` reads a
// field's register (now, or at a time from the history).
std::string FieldsDiffer(const Kind& k, bool newer, const std::function<uint8_t(const Field&)>& value) {
  std::string out;
  for (const Field& f : k.fields) {
    uint8_t want = newer ? f.newer : f.first;
    uint8_t got = value(f) & f.mask;
    if (got != want)
      out += std::string(f.space == Space::Cmos ? "CMOS " : "EC ") + Hex(f.addr) + " & " + Hex(f.mask) + " holds " +
             Hex(got) + ", the choice is " + Hex(want) + "; ";
  }
  return out;
}
uint8_t NowValue(const Field& f) { return vmsim::read(f.space, f.addr); }

// "" when every record of the switch says what the EC bits say (`when`: the time they are read at).
std::string RecordsDiffer(const Kind& k, const char* when, const std::function<uint8_t(uint8_t)>& ec) {
  std::string out;
  for (const Record& r : k.records) {
    std::wstring want = (ec(r.addr) & r.bit) ? L"1" : L"0";
    std::wstring got = ReadIni(r.section, r.key);
    if (got != want)
      out += "[" + Narrow(r.section) + "] " + Narrow(r.key) + "=" + Narrow(got) + " while the EC " + when + " says " +
             Narrow(want) + "; ";
  }
  return out;
}

// The longest answer of the page to WM_NULL over about 1.5 s, without any fault: what the
// machine's load alone costs (at most kMostMachineLatencyMs is allowed for it).
DWORD QuietAnswerMs(HWND page) {
  DWORD worst = 0;
  for (int i = 0; i < 15; ++i) {
    DWORD start = ::GetTickCount();
    DWORD_PTR r = 0;
    ::SendMessageTimeoutW(page, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &r);
    worst = std::max(worst, ::GetTickCount() - start);
    ::Sleep(100);
  }
  return std::min(worst, kMostMachineLatencyMs);
}

bool Gone(const wchar_t* title) {
  HWND w = ::FindWindowW(nullptr, title);
  return !w || !::IsWindowVisible(w);
}

// ---------------------------------------------------------------------------

class SwitchWorkRun : public ::testing::Test {
 protected:
  // The LP5120 with its default files, the WWAN card present with a ready SIM (coming back
  // 0.5 s after power-on), a WLAN interface with its radio on and both wireless modules on.
  // `before` runs once the machine and its files are prepared, before the program starts.
  void Start(const std::function<void()>& before = {}) {
    ASSERT_NO_FATAL_FAILURE(PrepareWithWwanCard(7, L"LP5120_default.INI", L"km_config_LP5120.ini", 500, 0));
    vmsim::write(Space::Ec, 0xBE, 0x07);
    if (before) before();
    wlansim::Settings w;
    w.interfaces.push_back(wlansim::makeInterface(0, wlansim::kRadioOn));
    ASSERT_TRUE(wlansim::writeSettings(w));
    vmsim::clearWatchdogLog();
    ASSERT_TRUE(app.StartAndWait());
    ASSERT_TRUE(WaitForMainDialog(true, kPageBoundMs)) << trace.Dump();
    uidriver::Settle(300);
  }

  // Opens the kind's page as a user does: from the open main dialog, through the settings
  // menu for a page on it; `menuOpen`: the settings key has opened the menu already.
  HWND OpenPage(const Kind& k, bool menuOpen) {
    HWND from = MainDialog();
    if (k.settingsMenu) {
      if (!menuOpen) uidriver::ClickWindow(::GetDlgItem(from, kMainSettings));
      from = WaitForTop(kSettingsTitle, kPageBoundMs);
      if (!from) return nullptr;
      uidriver::Settle(500);
    }
    if (!from) return nullptr;
    uidriver::ClickWindow(::GetDlgItem(from, k.pageButton));
    HWND page = WaitForTop(k.title, kPageBoundMs);
    if (!page) return nullptr;
    uidriver::Settle(500);
    return page;
  }
  HWND OpenSub(const Kind& k, HWND page) {
    if (!k.sub) return page;
    uidriver::ClickWindow(::GetDlgItem(page, k.sub));
    HWND sub = WaitForTop(k.subTitle, kPageBoundMs);
    if (sub) uidriver::Settle(500);
    return sub;
  }
  void Choose(HWND target, const std::vector<int>& buttons) {
    for (int id : buttons) {
      uidriver::ClickWindow(::GetDlgItem(target, id));
      uidriver::Settle(300);
    }
  }
  // The watchdog's time-out chosen on its page, before the fault; true once the EC has it.
  bool ChooseTimeout(HWND page, int button, int seconds) {
    uidriver::ClickWindow(::GetDlgItem(page, button));
    bool ok = uidriver::WaitFor([&] { return vmsim::read(Space::Ec, 0x9E) == seconds - 1; }, 10000);
    uidriver::Settle(300);
    return ok;
  }

  // Presses the switch; returns once the program has started touching the hardware after the
  // press (its EC work is under way), or false when it never did.
  bool PressSwitch(HWND target, const Kind& k, uint64_t* pressed) {
    *pressed = Now();
    uidriver::ClickWindow(::GetDlgItem(target, k.switchId));
    DWORD pid = ::GetProcessId(app.Process());
    uint64_t from = *pressed;
    return uidriver::WaitFor([&] {
      for (const auto& a : vmsim::accessLog())
        if (a.write && a.pid == pid && a.time >= from) return true;
      return false;
    }, kWorkStartBoundMs);
  }

  // The trace and the EC history begin, the EC's status goes unready, and the switch is
  // pressed; returns once its EC work is under way (times told from the press).
  void PressUnderTheFault(const Kind& k, HWND target, EcHistory* ec, uint64_t* pressed) {
    trace.Clear();
    *ec = EcHistory::Begin(k);
    vmsim::faultNoStatus();
    ASSERT_TRUE(PressSwitch(target, k, pressed)) << "the switch's EC work did not start\n" << trace.Dump();
    ec->origin = *pressed;
  }

  void Close() {
    if (app.Running() && !app.Close(15000)) app.Kill();
  }

  void OpenWithFirstChoice(const Kind& k, int timeoutButton, int seconds, HWND* page, HWND* target);
  // The program started, its watchdog page open with the 4 s time-out, the watchdog's log
  // cleared, and its switch pressed (to on) with the EC status unready.
  void SwitchTheWatchdogOnUnderTheFault(EcHistory* ec, uint64_t* pressed) {
    ASSERT_NO_FATAL_FAILURE(Start());
    HWND page = OpenPage(kWatchdog, false);
    ASSERT_NE(page, nullptr) << trace.Dump();
    ASSERT_TRUE(ChooseTimeout(page, kTimeout4s, 4)) << trace.Dump();
    vmsim::clearWatchdogLog();
    ASSERT_NO_FATAL_FAILURE(PressUnderTheFault(kWatchdog, page, ec, pressed));
  }
  void RunEnd(const Kind& k);
  void RunHome(const Kind& k);
  void RunNewer(const Kind& k);

  TraceViewer trace;
  Velmora app;
};

// Opens the page (and its pop-up) and makes the first choice, without the fault (for the
// watchdog: the time-out of `timeoutButton`, `seconds`): the page, and the window where the
// switch is pressed.
void SwitchWorkRun::OpenWithFirstChoice(const Kind& k, int timeoutButton, int seconds, HWND* page, HWND* target) {
  *page = OpenPage(k, false);
  ASSERT_NE(*page, nullptr) << "the page did not open\n" << trace.Dump();
  if (k.watchdog) {
    ASSERT_TRUE(ChooseTimeout(*page, timeoutButton, seconds)) << trace.Dump();
  }
  *target = OpenSub(k, *page);
  ASSERT_NE(*target, nullptr) << "the pop-up did not open\n" << trace.Dump();
  Choose(*target, k.firstChoice);
}

// The switch's result line (`line`, time 0 when it never came) says the choice was carried
// out, and the EC held the choice when the line came.
void ExpectResultTellsTheEc(const Kind& k, bool newer, const Line& line, const EcHistory& ec, const std::string& dump,
                            const std::string& writes) {
  const wchar_t* done = newer ? k.newerDone : k.firstDone;
  EXPECT_NE(line.time, 0u) << "no result line \"" << Narrow(k.result) << "...\" after the press\n" << dump
                           << "EC writes:\n" << writes;
  if (!line.time) return;
  EXPECT_NE(line.text.find(done), std::wstring::npos)
      << "the result line is \"" << Narrow(line.text) << "\", not \"" << Narrow(done) << "\"\n" << dump;
  EXPECT_EQ(FieldsDiffer(k, newer, [&](const Field& f) {
              return f.space == Space::Ec ? ec.At(f.addr, line.time) : NowValue(f);
            }), "")
      << "when the result line came, " << MsFrom(ec.origin, line.time) << " ms after the press\n" << dump
      << "EC writes:\n" << writes;
}

void SwitchWorkRun::RunEnd(const Kind& k) {
  HWND page = nullptr, target = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenWithFirstChoice(k, kTimeout4s, 4, &page, &target));
  DWORD pid = ::GetProcessId(app.Process());

  EcHistory ec;
  uint64_t pressed = 0;
  ASSERT_NO_FATAL_FAILURE(PressUnderTheFault(k, target, &ec, &pressed));
  SleepUntil(After(pressed, kEndAfterMs));
  ASSERT_TRUE(::PostMessageW(TrayWindow(), WM_CLOSE, 0, 0));
  uint64_t closed = Now();
  SleepUntil(After(pressed, kClearAfterEndMs));
  vmsim::clearFaults();

  bool ended = app.WaitExit(kEndBoundMs);
  uint64_t endedAt = Now();
  if (!ended) app.Kill();
  // The watchdog's time-out and 2 s more after the end: an armed watchdog has run out by then.
  if (k.watchdog) SleepUntil(After(endedAt, 4000 + 2000));
  ec.Collect();
  std::string dump = TimedDump(trace, pressed);
  std::string writes = ec.DescribeAll();

  EXPECT_TRUE(ended) << "the program did not end within " << kEndBoundMs / 1000 << " s of WM_CLOSE (sent "
                     << MsFrom(pressed, closed) << " ms after the press)\n" << dump;
  if (ended) {
    EXPECT_EQ(app.ExitCode(), 0u);
  }

  // The watchdog is off after the end, its off the last switch of it, and it stays off.
  vmsim::WatchdogState wd = vmsim::watchdog();
  EXPECT_FALSE(wd.enabled) << "the watchdog is armed after the end\n" << dump << "EC writes:\n" << writes;
  EXPECT_EQ(wd.expiries, 0u) << "the watchdog ran out after the end\n" << dump << "EC writes:\n" << writes;
  int lastSwitch = 0;  // 1 enabled, 2 disabled
  for (const auto& e : vmsim::watchdogLog())
    if (e.event == vmsim::WatchdogEvent::Enabled || e.event == vmsim::WatchdogEvent::Disabled)
      lastSwitch = e.event == vmsim::WatchdogEvent::Enabled ? 1 : 2;
  if (k.watchdog) {
    EXPECT_EQ(lastSwitch, 2) << "the watchdog's last switch is not its off (0: none)\n" << dump;
  } else {
    EXPECT_NE(lastSwitch, 1) << "the watchdog was left switched on\n" << dump;
  }

  // The switch's result line comes before the end's line and tells what the EC then held.
  Line done = FindLine(trace, k.result);
  Line onClose = FindLine(trace, kOnClose);
  EXPECT_NE(onClose.time, 0u) << "no \"" << Narrow(kOnClose) << "\"\n" << dump;
  ExpectResultTellsTheEc(k, false, done, ec, dump, writes);
  if (done.time && onClose.time) {
    EXPECT_TRUE(done.time < onClose.time) << "the switch's result line came " << MsFrom(onClose.time, done.time)
                                          << " ms after the end began\n" << dump;
  }
  // Nothing undid the switch afterwards (the watchdog's off is the end's).
  if (!k.watchdog) {
    EXPECT_EQ(FieldsDiffer(k, false, NowValue), "") << "after the end\n" << dump << "EC writes:\n" << writes;
  }
  // The record follows the EC as the switch left it: for the watchdog, which the end
  // switches off, when the switch's result line came.
  uint64_t left = k.watchdog && done.time ? done.time : UINT64_MAX;
  EXPECT_EQ(RecordsDiffer(k, k.watchdog ? "when the result line came" : "after the end",
                          [&](uint8_t a) { return ec.At(a, left); }), "")
      << dump << "EC writes:\n" << writes;
  // No EC write of the program but kicks between the result line and the end's line.
  if (done.time && onClose.time) {
    std::string between;
    for (const auto& w : ec.writes)
      if (w.pid == pid && w.time > done.time && w.time < onClose.time && (w.command || w.addr != kKickRegister))
        between += "  " + ec.Describe(w) + "\n";
    EXPECT_EQ(between, "") << "EC writes after the result line (" << MsFrom(pressed, done.time) << " ms) and before \""
                           << Narrow(kOnClose) << "\" (" << MsFrom(pressed, onClose.time) << " ms)\n" << dump;
  }
  // The switch's bits change no more after its result line (the watchdog's off is the end's).
  if (!k.watchdog && done.time) {
    std::string late;
    for (const Field& f : k.fields)
      for (const auto& w : ec.writes)
        if (f.space == Space::Ec && !w.command && w.addr == f.addr && w.time > done.time &&
            ((w.value ^ ec.At(f.addr, w.time - 1)) & f.mask))
          late += "  " + ec.Describe(w) + "\n";
    EXPECT_EQ(late, "") << "the switch wrote after its result line (" << MsFrom(pressed, done.time) << " ms)\n"
                        << dump;
  }
  printf("[ %s ] result line %lld ms, end's line %lld ms, ended %lld ms after the press\n", k.name,
         done.time ? MsFrom(pressed, done.time) : -1LL, onClose.time ? MsFrom(pressed, onClose.time) : -1LL,
         MsFrom(pressed, endedAt));
}

void SwitchWorkRun::RunHome(const Kind& k) {
  HWND page = nullptr, target = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenWithFirstChoice(k, kTimeout2s, 2, &page, &target));
  // The picker's Cancel is disabled while it saves and its power page lies under it: the
  // settings key closes it with every page (the close protocol), as a user leaves it.
  const wchar_t* goneTitle = k.sub ? k.subTitle : k.title;
  DWORD latency = QuietAnswerMs(target);

  EcHistory ec;
  uint64_t pressed = 0;
  ASSERT_NO_FATAL_FAILURE(PressUnderTheFault(k, target, &ec, &pressed));
  SleepUntil(After(pressed, kHomeAfterMs));
  if (k.sub) {
    Press(kSettingsKey);
  } else {
    uidriver::ClickWindow(::GetDlgItem(page, k.home));
  }
  uint64_t clicked = Now();
  DWORD allowed = kGoneAfterHomeMs + latency;
  bool goneInTime = uidriver::WaitFor([&] { return Gone(goneTitle); }, allowed);
  vmsim::clearFaults();
  bool gone = goneInTime || uidriver::WaitFor([&] { return Gone(goneTitle); }, kPageBoundMs);
  uint64_t goneAt = Now();
  EXPECT_TRUE(goneInTime) << "the page was still there " << allowed << " ms after Home (0.5 s and " << latency
                          << " ms of the machine's latency); gone after " << MsFrom(clicked, goneAt) << " ms"
                          << (gone ? "" : " (never)") << "\n" << TimedDump(trace, pressed);

  Line done;
  uidriver::WaitFor([&] { return (done = FindLine(trace, k.result)).time != 0; }, kResultBoundMs);
  // A watchdog switched on stays on and kicked, three of its 2 s time-outs after the page went.
  std::string watch;
  if (k.watchdog) {
    uint64_t until = After(std::max(goneAt, done.time), 3 * 2000);
    while (Now() < until && watch.empty()) {
      vmsim::WatchdogState st = vmsim::watchdog();
      if (!st.enabled || st.expiries)
        watch = "the watchdog is " + std::string(st.enabled ? "on" : "off") + " with " + std::to_string(st.expiries) +
                " expiries " + std::to_string(MsFrom(pressed, Now())) + " ms after the press";
      ::Sleep(100);
    }
  } else {
    uidriver::Settle(1000);  // time for anything the switch might still write
  }
  ec.Collect();
  std::string dump = TimedDump(trace, pressed);
  std::string writes = ec.DescribeAll();
  EXPECT_EQ(watch, "") << dump << "EC writes:\n" << writes;

  // The switch was carried out: the EC (when the result line came, and now) and the record
  // hold the user's choice.
  ExpectResultTellsTheEc(k, false, done, ec, dump, writes);
  EXPECT_EQ(FieldsDiffer(k, false, NowValue), "") << "now\n" << dump << "EC writes:\n" << writes;
  EXPECT_EQ(RecordsDiffer(k, "now", [](uint8_t a) { return vmsim::read(Space::Ec, a); }), "") << dump;
  // Nothing of the switch is written after its result line.
  if (done.time) {
    std::string late;
    for (const auto& w : ec.writes)
      for (const Field& f : k.fields)
        if (f.space == Space::Ec && !w.command && w.addr == f.addr && w.time > done.time)
          late += "  " + ec.Describe(w) + "\n";
    EXPECT_EQ(late, "") << "written after the result line (" << MsFrom(pressed, done.time) << " ms)\n" << dump;
  }
  printf("[ %s ] gone %lld ms after Home (allowed %lu ms), result line %lld ms after the press\n", k.name,
         MsFrom(clicked, goneAt), static_cast<unsigned long>(allowed), done.time ? MsFrom(pressed, done.time) : -1LL);
  Close();
}

void SwitchWorkRun::RunNewer(const Kind& k) {
  HWND page = nullptr, target = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenWithFirstChoice(k, kTimeout4s, 4, &page, &target));
  const unsigned hotKey = k.settingsMenu ? kSettingsKey : kToggleKey;

  EcHistory first;
  uint64_t pressed = 0;
  ASSERT_NO_FATAL_FAILURE(PressUnderTheFault(k, target, &first, &pressed));
  SleepUntil(After(pressed, kHotKeyAfterMs));
  Press(hotKey);
  bool closed = uidriver::WaitFor([&] { return Gone(k.title) && (!k.sub || Gone(k.subTitle)); }, kPageBoundMs);
  vmsim::clearFaults();
  EXPECT_TRUE(closed) << "the hot key did not close the page\n" << TimedDump(trace, pressed);

  // Opened again, as a user does: the key, then the page's button.
  uint64_t reopened = Now();
  Press(hotKey);
  ASSERT_TRUE(WaitForMainDialog(true, kPageBoundMs)) << TimedDump(trace, pressed);
  uidriver::Settle(300);
  HWND again = OpenPage(k, k.settingsMenu);
  ASSERT_NE(again, nullptr) << "the page did not open again\n" << TimedDump(trace, pressed);
  // It shows what the first switch left, which the EC holds.
  EXPECT_EQ(FieldsDiffer(k, false, NowValue), "") << "the first switch was not carried out when the page opened again\n"
                                                  << TimedDump(trace, pressed);
  if (k.showsFirstLine) {
    EXPECT_NE(FindLine(trace, k.showsFirstLine, reopened).time, 0u)
        << "the page opened again does not show the first switch's state (\"" << Narrow(k.showsFirstLine) << "\")\n"
        << TimedDump(trace, pressed);
  } else {
    EXPECT_EQ(uidriver::TextOf(::GetDlgItem(again, k.showsFirstControl)), k.showsFirstText)
        << "the page opened again does not show the first switch's choice\n" << TimedDump(trace, pressed);
  }
  HWND againTarget = OpenSub(k, again);
  ASSERT_NE(againTarget, nullptr) << "the pop-up did not open again\n" << TimedDump(trace, pressed);
  Choose(againTarget, k.newerChoice);

  // The newer (opposite) choice, without the fault.
  first.Collect();
  std::string firstWrites = first.DescribeAll();
  EcHistory ec = EcHistory::Begin(k);
  uint64_t newerPressed = 0;
  ASSERT_TRUE(PressSwitch(againTarget, k, &newerPressed)) << "the newer switch did not start\n"
                                                          << TimedDump(trace, pressed);
  ec.origin = pressed;
  Line newerDone;
  uidriver::WaitFor([&] { return (newerDone = FindLine(trace, k.result, newerPressed)).time != 0; }, kResultBoundMs);
  // Home once the page is idle again (its pop-up gone, no wait box), then the main dialog closed.
  if (k.sub) {
    EXPECT_TRUE(uidriver::WaitFor([&] { return Gone(k.subTitle); }, kPageBoundMs)) << TimedDump(trace, pressed);
  }
  uidriver::WaitFor([&] { return Gone(kBoxTitle) && ::IsWindowEnabled(again); }, kPageBoundMs);
  uidriver::Settle(500);
  if (::IsWindow(again)) {
    uidriver::ClickWindow(::GetDlgItem(again, k.home));
    EXPECT_TRUE(uidriver::WaitFor([&] { return Gone(k.title); }, kPageBoundMs)) << TimedDump(trace, pressed);
  }
  uidriver::Settle(300);
  Press(hotKey);
  EXPECT_TRUE(WaitForMainDialog(false, kPageBoundMs)) << TimedDump(trace, pressed);
  uidriver::Settle(kLateWritesMs);
  ec.Collect();
  std::string dump = TimedDump(trace, pressed);
  std::string writes = ec.DescribeAll() + "EC writes from the first press to the newer one:\n" + firstWrites;

  // The newer choice holds: when its result line came, and now, in the EC and in the record.
  ExpectResultTellsTheEc(k, true, newerDone, ec, dump, writes);
  EXPECT_EQ(FieldsDiffer(k, true, NowValue), "") << "now\n" << dump << "EC writes since the newer press:\n" << writes;
  EXPECT_EQ(RecordsDiffer(k, "now", [](uint8_t a) { return vmsim::read(Space::Ec, a); }), "") << dump;
  // Since the newer press the switch's registers were written only by the newer switch: each
  // write comes before its result line and moves bits only towards the newer choice. A write
  // of the first switch would come late, or move a bit back.
  std::string foreign;
  for (const Field& f : k.fields) {
    if (f.space != Space::Ec) continue;
    for (const auto& w : ec.writes) {
      if (w.command || w.addr != f.addr || w.time < newerPressed) continue;
      uint8_t before = ec.At(f.addr, w.time - 1);
      uint8_t changed = (before ^ w.value) & f.mask;
      bool towardsNewer = (w.value & changed) == (f.newer & changed);
      bool inTime = newerDone.time && w.time <= newerDone.time;
      if (!towardsNewer || !inTime)
        foreign += "  " + ec.Describe(w) + (towardsNewer ? " after the newer result line" : " away from the newer choice") +
                   "\n";
    }
  }
  EXPECT_EQ(foreign, "") << "writes that are not the newer switch's since its press (" << MsFrom(pressed, newerPressed)
                         << " ms; its result line "
                         << (newerDone.time ? std::to_string(MsFrom(pressed, newerDone.time)) + " ms" : std::string("never"))
                         << ")\n" << dump;
  printf("[ %s ] opened again %lld ms, newer press %lld ms, its result line %lld ms after the first press\n", k.name,
         MsFrom(pressed, reopened), MsFrom(pressed, newerPressed), newerDone.time ? MsFrom(pressed, newerDone.time) : -1LL);
  Close();
}

class SwitchWorkTest : public SwitchWorkRun, public ::testing::WithParamInterface<Case> {};

}  // namespace

TEST_P(SwitchWorkTest, InterruptedSwitch) {
  const Case& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start());
  switch (c.how) {
    case Interruption::End: RunEnd(*c.kind); break;
    case Interruption::Home: RunHome(*c.kind); break;
    case Interruption::Newer: RunNewer(*c.kind); break;
  }
}

INSTANTIATE_TEST_SUITE_P(Switches, SwitchWorkTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return CaseName(i.param); });

// The end of the session while a watchdog switch-off runs, with the settings page opened
// again by the settings key meanwhile (its loop runs while the switch's work goes on): the
// switch is recorded before the program answers that the session may end, and the watchdog
// is off after the end and stays off.
TEST_F(SwitchWorkRun, TheSessionsEndRecordsASwitchWhileAPageOpenedMeanwhileRuns) {
  const Kind& k = kWatchdog;
  ASSERT_NO_FATAL_FAILURE(Start());
  HWND page = OpenPage(k, false);
  ASSERT_NE(page, nullptr) << trace.Dump();
  ASSERT_TRUE(ChooseTimeout(page, kTimeout4s, 4)) << trace.Dump();
  // On and recorded, without the fault.
  uint64_t pressed = 0;
  trace.Clear();
  ASSERT_TRUE(PressSwitch(page, k, &pressed));
  ASSERT_TRUE(uidriver::WaitFor([&] { return FindLine(trace, k.firstDone).time != 0; }, kResultBoundMs))
      << trace.Dump();
  ASSERT_TRUE(uidriver::WaitFor([&] { return ReadIni(L"SYS_WATCHDOG", L"IS_ENABLED") == L"1"; }, 5000));
  ASSERT_TRUE(uidriver::WaitFor([&] { return ::IsWindowEnabled(::GetDlgItem(page, k.switchId)) != FALSE; }, 5000));
  uidriver::Settle(300);

  // Off, under the fault; the settings key closes every page, and opens the menu again.
  trace.Clear();
  vmsim::faultNoStatus();
  ASSERT_TRUE(PressSwitch(page, k, &pressed)) << "the switch's EC work did not start\n" << trace.Dump();
  SleepUntil(After(pressed, kHotKeyAfterMs));
  Press(kSettingsKey);
  ASSERT_TRUE(uidriver::WaitFor([] { return Gone(k.title) && Gone(kSettingsTitle); }, kPageBoundMs)) << trace.Dump();
  uidriver::Settle(300);
  Press(kSettingsKey);
  ASSERT_NE(WaitForTop(kSettingsTitle, kPageBoundMs), nullptr) << trace.Dump();

  // The session ends, as Windows asks: first whether it may, then that it does.
  HWND tray = TrayWindow();
  DWORD_PTR answer = 0;
  ASSERT_NE(::SendMessageTimeoutW(tray, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, kEndBoundMs, &answer), 0);
  uint64_t asked = Now();
  std::wstring recorded = ReadIni(L"SYS_WATCHDOG", L"IS_ENABLED");
  ASSERT_NE(::SendMessageTimeoutW(tray, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, kEndBoundMs, &answer), 0);
  uint64_t ended = Now();
  vmsim::clearFaults();
  std::string dump = TimedDump(trace, pressed);

  EXPECT_EQ(recorded, L"0") << "the switch-off was not recorded when the session's end was answered "
                            << MsFrom(pressed, asked) << " ms after the press\n" << dump;
  Line done = FindLine(trace, k.result);
  EXPECT_NE(done.time, 0u) << "no result line\n" << dump;
  EXPECT_NE(done.text.find(k.newerDone), std::wstring::npos) << Narrow(done.text) << "\n" << dump;
  if (done.time) {
    EXPECT_LT(done.time, asked) << "the switch's result line came after the session's end was answered\n" << dump;
  }
  // The watchdog is off, its off the last switch of it, and no expiry follows.
  SleepUntil(After(ended, 4000 + 2000));
  vmsim::WatchdogState wd = vmsim::watchdog();
  EXPECT_FALSE(wd.enabled) << dump;
  EXPECT_EQ(wd.expiries, 0u) << dump;
  int lastSwitch = 0;  // 1 enabled, 2 disabled
  for (const auto& e : vmsim::watchdogLog())
    if (e.event == vmsim::WatchdogEvent::Enabled || e.event == vmsim::WatchdogEvent::Disabled)
      lastSwitch = e.event == vmsim::WatchdogEvent::Enabled ? 1 : 2;
  EXPECT_EQ(lastSwitch, 2) << "the watchdog's last switch is not its off (0: none)\n" << dump;
  Close();
}

// ---------------------------------------------------------------------------
// The end of the session and the end of the program against slow work and a kept EC

namespace {

constexpr unsigned kIgnitionOffScan = 0x01;
constexpr int kCombinedSwitch = 1233;
const wchar_t kPowerUpWait[] = L"OnClickedCommWlanbtModuleSwitch: waiting ";
const wchar_t kStoppedInTheWait[] = L"OnClickedCommWlanbtModuleSwitch: stopped during the wait";

// Windows offers to end a program that has not answered the query within about 5 s; the
// program answers within 1 s whenever the EC answers.
constexpr DWORD kQueryAnswerMs = 1000;
constexpr DWORD kWindowsPatienceMs = 5000;

// The watchdog is switched on at the start (the main INI says so) with this time-out code.
void WatchdogOnAtStart(uint8_t code) {
  WriteIni(L"SYS_WATCHDOG", L"IS_ENABLED", L"1");
  vmsim::write(Space::Ec, 0x9E, code);
}

// The watchdog's last switch in its log: 1 enabled, 2 disabled, 0 none.
int LastWatchdogSwitch() {
  int last = 0;
  for (const auto& e : vmsim::watchdogLog())
    if (e.event == vmsim::WatchdogEvent::Enabled || e.event == vmsim::WatchdogEvent::Disabled)
      last = e.event == vmsim::WatchdogEvent::Enabled ? 1 : 2;
  return last;
}

// The longest time in ms without a kick between `from` and `to` (the watchdog's enabling
// counts as a kick), from the watchdog's log.
long long LongestKickGapMs(uint64_t from, uint64_t to) {
  uint64_t last = from;
  long long longest = 0;
  for (const auto& e : vmsim::watchdogLog()) {
    if (e.time < from || e.time > to) continue;
    if (e.event != vmsim::WatchdogEvent::Kick && e.event != vmsim::WatchdogEvent::Enabled) continue;
    longest = std::max(longest, MsFrom(last, e.time));
    last = e.time;
  }
  return std::max(longest, MsFrom(last, to));
}

// Visible top-level windows of processes other than the program and this test (a dialog of
// the system's shut-down, say), by title.
std::vector<std::wstring> ForeignWindows(DWORD programPid) {
  struct Search {
    DWORD program, self;
    std::vector<std::wstring> titles;
  } search{programPid, ::GetCurrentProcessId(), {}};
  ::EnumWindows([](HWND w, LPARAM p) -> BOOL {
    auto* s = reinterpret_cast<Search*>(p);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(w, &pid);
    wchar_t title[256] = L"";
    ::GetWindowTextW(w, title, 256);
    if (pid != s->program && pid != s->self && ::IsWindowVisible(w) && title[0]) s->titles.push_back(title);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&search));
  return search.titles;
}

}  // namespace

namespace {

// The combined WLAN/Bluetooth switch pressed with the modules and the radio's power off: the
// work powers the radio and waits for it (`delayMs`). Returns once that wait has begun.
class RadioPowerUpRun : public SwitchWorkRun {
 protected:
  // The communication page, with the modules and the radio's power off.
  HWND OpenCommWithTheRadioOff(DWORD delayMs) {
    WriteIni(L"COMMUNICATION", L"WLAN_POWER_DELAY", std::to_wstring(delayMs).c_str());
    vmsim::write(Space::Ec, 0xBE, 0x00);
    vmsim::ecCommand(0x3E);  // the radio's power off: the WLAN interface leaves
    HWND page = OpenPage(kWlanBt, false);
    if (page) latency = QuietAnswerMs(page);
    return page;
  }
  HWND OpenCommAndPressDuringThePowerUp(DWORD delayMs, uint64_t* waiting) {
    HWND page = OpenCommWithTheRadioOff(delayMs);
    if (!page) return nullptr;
    trace.Clear();
    uidriver::ClickWindow(::GetDlgItem(page, kCombinedSwitch));
    if (!uidriver::WaitFor([&] { return FindLine(trace, kPowerUpWait).time != 0; }, kWorkStartBoundMs)) return nullptr;
    *waiting = FindLine(trace, kPowerUpWait).time;
    return page;
  }
  void RunTheSessionsEnd(bool ignition);
  DWORD latency = 0;
};

// The end of the session during the radio's power-up wait (8 s): Windows' query is answered
// within a second (the wait stops, what the work did is recorded, the watchdog is off before
// the answer), and so is the end. Ignition off in the same wait: the program's own shut-down
// ends it within Windows' patience, with no dialog of the shut-down about a program that
// does not answer, and with the watchdog off.
void RadioPowerUpRun::RunTheSessionsEnd(bool ignition) {
  ASSERT_NO_FATAL_FAILURE(Start([] { WatchdogOnAtStart(15); }));
  ASSERT_TRUE(uidriver::WaitFor([] { return vmsim::watchdog().enabled; }, 5000));
  uint64_t waiting = 0;
  HWND page = OpenCommAndPressDuringThePowerUp(8000, &waiting);
  ASSERT_NE(page, nullptr) << "the power-up wait did not begin\n" << trace.Dump();
  SleepUntil(After(waiting, 700));
  DWORD pid = ::GetProcessId(app.Process());
  std::vector<std::wstring> before = ForeignWindows(pid);
  uint64_t from = Now();
  if (!ignition) {
    HWND tray = TrayWindow();
    DWORD_PTR answer = 0;
    ASSERT_NE(::SendMessageTimeoutW(tray, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 30000, &answer), 0);
    uint64_t answered = Now();
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE)) << "the program refused the session's end";
    vmsim::WatchdogState wd = vmsim::watchdog();
    std::wstring power = ReadIni(L"COMMUNICATION", L"WLAN_POWER"), module = ReadIni(L"COMMUNICATION", L"WLAN_MODULE");
    ASSERT_NE(::SendMessageTimeoutW(tray, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 30000, &answer), 0);
    uint64_t ended = Now();
    std::string dump = TimedDump(trace, from);
    EXPECT_LE(MsFrom(from, answered), static_cast<long long>(kQueryAnswerMs + latency))
        << "the query was answered after " << MsFrom(from, answered) << " ms\n" << dump;
    EXPECT_LE(MsFrom(answered, ended), static_cast<long long>(kQueryAnswerMs + latency)) << dump;
    EXPECT_FALSE(wd.enabled) << "the watchdog was on when the query was answered\n" << dump;
    EXPECT_NE(FindLine(trace, kStoppedInTheWait).time, 0u) << "the power-up wait was not stopped\n" << dump;
    // What the work did is recorded: the radio powered; the modules stayed off, and no
    // record says otherwise.
    EXPECT_EQ(power, L"1") << dump;
    EXPECT_EQ(vmsim::read(Space::Ec, 0xBE) & 0x06, 0) << dump;
    EXPECT_NE(module, L"1") << dump;
    printf("[ the session's end in the power-up wait ] query answered %lld ms, end %lld ms\n", MsFrom(from, answered),
           MsFrom(answered, ended));
  } else {
    // When the witness is asked, the program has answered the query and the end, and would
    // be ended.
    SessionEndWitness witness;
    ASSERT_TRUE(witness.Start());
    trace.Stop();
    before = ForeignWindows(pid);
    from = Now();
    vmsim::pressButton(kIgnitionOffScan);
    std::vector<std::wstring> shown;
    bool wdOffWhenAnswered = false;
    for (uint64_t until = After(from, 3 * kWindowsPatienceMs); Now() < until && !witness.Asked();) {
      for (const std::wstring& t : ForeignWindows(pid))
        if (std::find(before.begin(), before.end(), t) == before.end() &&
            std::find(shown.begin(), shown.end(), t) == shown.end())
          shown.push_back(t);
      wdOffWhenAnswered = !vmsim::watchdog().enabled;
      ::Sleep(50);
    }
    uint64_t answered = witness.Asked();
    std::string dump = TimedDump(trace, from);
    EXPECT_TRUE(answered && MsFrom(from, answered) <= static_cast<long long>(kWindowsPatienceMs + latency))
        << "the program answered the shut-down " << MsFrom(from, answered ? answered : Now()) << " ms after ignition off"
        << (answered ? "" : " (not yet)") << "\n" << dump;
    std::string titles;
    for (const std::wstring& t : shown) titles += " \"" + Narrow(t) + "\"";
    EXPECT_TRUE(shown.empty()) << "windows of the shut-down showed:" << titles << "\n" << dump;
    EXPECT_TRUE(wdOffWhenAnswered) << "the watchdog was on when the program had answered\n" << dump;
    EXPECT_EQ(ReadIni(L"LOG", L"CONTENT_2").rfind(L"Shutdown! Get ACC_POWEROFF", 0), 0u) << dump;
    EXPECT_EQ(ReadIni(L"LOG", L"CONTENT"), L"APP Close! OnEndSession\xFF01") << dump;
    // The power-up wait was stopped: the modules stayed off.
    EXPECT_EQ(vmsim::read(Space::Ec, 0xBE) & 0x06, 0) << dump;
    printf("[ ignition off in the power-up wait ] the program had answered %lld ms after the press\n",
           MsFrom(from, answered ? answered : Now()));
  }
  // Time for a late switch to show: the watchdog stays off.
  SleepUntil(After(Now(), 4000));
  EXPECT_FALSE(vmsim::watchdog().enabled);
  EXPECT_EQ(vmsim::watchdog().expiries, 0u);
  EXPECT_EQ(LastWatchdogSwitch(), 2);
  app.Kill();
}

}  // namespace

TEST_F(RadioPowerUpRun, TheSessionsEndDuringThePowerUpIsAnsweredAtOnce) { RunTheSessionsEnd(false); }
TEST_F(RadioPowerUpRun, IgnitionOffDuringThePowerUpEndsTheProgramAtOnce) { RunTheSessionsEnd(true); }

// Home during the power-up wait: the page goes at once, the work goes on to the user's
// choice and records it.
TEST_F(RadioPowerUpRun, HomeDuringThePowerUpCarriesTheChoiceOut) {
  ASSERT_NO_FATAL_FAILURE(Start());
  uint64_t waiting = 0;
  HWND page = OpenCommAndPressDuringThePowerUp(3000, &waiting);
  ASSERT_NE(page, nullptr) << "the power-up wait did not begin\n" << trace.Dump();
  SleepUntil(After(waiting, 500));
  uidriver::ClickWindow(::GetDlgItem(page, kWlanBt.home));
  EXPECT_TRUE(uidriver::WaitFor([] { return Gone(kWlanBt.title); }, kGoneAfterHomeMs + latency)) << trace.Dump();
  Line done;
  uidriver::WaitFor([&] { return (done = FindLine(trace, kWlanBt.result)).time != 0; }, kResultBoundMs);
  uidriver::Settle(500);
  std::string dump = TimedDump(trace, waiting);
  EXPECT_EQ(FindLine(trace, kStoppedInTheWait).time, 0u) << "the page's going stopped the work\n" << dump;
  EXPECT_NE(done.text.find(L"vCM_BluetoothModuleSwitch(1): bRet = 1"), std::wstring::npos) << dump;
  EXPECT_EQ(vmsim::read(Space::Ec, 0xBE) & 0x07, 0x07) << dump;
  for (const wchar_t* key : {L"WLAN_POWER", L"WLAN_MODULE", L"BT_MODULE"})
    EXPECT_EQ(ReadIni(L"COMMUNICATION", key), L"1") << Narrow(key) << "\n" << dump;
  Close();
}

// How long the program's first EC read after `from` took (ms), from the access log: its
// command byte to its data byte; -1 when there is none.
long long FirstEcReadMs(DWORD pid, uint64_t from) {
  uint64_t begun = 0;
  for (const auto& a : vmsim::accessLog()) {
    if (a.pid != pid || a.time < from) continue;
    if (a.write && a.port == 0x6C && a.value == 0x01) begun = a.time;
    else if (begun && !a.write && a.port == 0x68) return MsFrom(begun, a.time);
  }
  return -1;
}

// The combined switch pressed while another process keeps the EC (6 s): the radio's power-on
// fails, and no record says the radio is powered (the EC has it off).
TEST_F(RadioPowerUpRun, APowerOnThatFailedIsNotRecordedAsPowered) {
  ASSERT_NO_FATAL_FAILURE(Start());
  HWND page = OpenCommWithTheRadioOff(3000);
  ASSERT_NE(page, nullptr) << trace.Dump();
  trace.Clear();
  {
    EcHolder holder;
    uidriver::ClickWindow(::GetDlgItem(page, kCombinedSwitch));
    ::Sleep(6000);
  }
  Line done;
  uidriver::WaitFor([&] { return (done = FindLine(trace, kWlanBt.result)).time != 0; }, kResultBoundMs);
  std::string dump = Narrow(trace.Dump());
  EXPECT_NE(done.time, 0u) << "the switch did not end\n" << dump;
  EXPECT_NE(FindLine(trace, L"OnClickedCommWlanbtModuleSwitch: vCM_WLANPowerOnOff(1): bRet = 0").time, 0u)
      << "the power-on did not fail\n" << dump;
  EXPECT_EQ(vmsim::read(Space::Ec, 0xBE) & 0x01, 0) << dump;
  for (const wchar_t* key : {L"WLAN_POWER", L"BT_POWER"})
    EXPECT_NE(ReadIni(L"COMMUNICATION", key), L"1") << Narrow(key) << "\n" << dump;
  Close();
}

// A switch-on of the watchdog (4 s) while the EC never shows its status: the kicks go on from
// the enabling write (the switch's wait kicks at once after it, and the user-interface thread
// takes them over as soon as the switch is made, not after the reads that follow). Under that
// fault each kick costs the simulated EC a second or more of status polls (more on a loaded
// machine), so the switch-on is judged against the kicks that follow under the same fault:
// it may add its read-back (one EC transaction) and half a second to their longest gap, and
// stays within 3.2 s where they allow it. Then the program's end switches it off.
TEST_F(SwitchWorkRun, ASwitchOnWithTheEcNotAnsweringKeepsTheWatchdogKicked) {
  EcHistory ec;
  uint64_t pressed = 0;
  ASSERT_NO_FATAL_FAILURE(SwitchTheWatchdogOnUnderTheFault(&ec, &pressed));
  // One EC transaction under the fault: the switch's first read (read before the kicks'
  // status polls fill the access log).
  long long transaction = -1;
  uidriver::WaitFor([&] { return (transaction = FirstEcReadMs(::GetProcessId(app.Process()), pressed)) > 0; }, 5000);
  ASSERT_GT(transaction, 0) << TimedDump(trace, pressed);
  Line done;
  uidriver::WaitFor([&] { return (done = FindLine(trace, kWatchdog.result)).time != 0; }, kResultBoundMs);
  ASSERT_NE(done.time, 0u) << TimedDump(trace, pressed);
  // The kicks after the switch, under the same fault: three periods.
  SleepUntil(After(done.time, 6000));
  vmsim::clearFaults();
  uint64_t until = Now();
  std::string dump = TimedDump(trace, pressed);
  uint64_t enabled = 0, firstAfter = 0;
  std::string kicks;
  for (const auto& e : vmsim::watchdogLog()) {
    if (e.event == vmsim::WatchdogEvent::Enabled && !enabled) enabled = e.time;
    if (e.event == vmsim::WatchdogEvent::Kick && e.time > done.time && !firstAfter) firstAfter = e.time;
    if (e.event == vmsim::WatchdogEvent::Kick || e.event == vmsim::WatchdogEvent::Enabled)
      kicks += " " + std::to_string(MsFrom(pressed, e.time));
  }
  ASSERT_NE(enabled, 0u) << "the watchdog was not switched on\n" << dump;
  ASSERT_NE(firstAfter, 0u) << "no kick after the switch: kicks at" << kicks << " ms\n" << dump;
  long long switchOn = LongestKickGapMs(enabled, firstAfter);
  long long after = LongestKickGapMs(firstAfter, until);
  long long allowed = std::max(3200LL, after + transaction + 500);
  EXPECT_LE(switchOn, allowed) << "the longest time without a kick of a 4 s watchdog during its switch-on; after it "
                               << after << " ms, an EC read " << transaction << " ms; the watchdog enabled, then kicked at"
                               << kicks << " ms\n" << dump;
  EXPECT_EQ(vmsim::watchdog().expiries, 0u) << dump;
  printf("[ watchdog on, EC not answering ] longest kick gap %lld ms during the switch-on (allowed %lld), %lld ms after "
         "it, an EC read %lld ms; the result line %lld ms, the watchdog enabled, then kicked at%s ms after the press\n",
         switchOn, allowed, after, transaction, MsFrom(pressed, done.time), kicks.c_str());
  EXPECT_TRUE(app.Close(kEndBoundMs)) << dump;
  EXPECT_FALSE(vmsim::watchdog().enabled);
  EXPECT_EQ(LastWatchdogSwitch(), 2);
}

// The end of the session while a watchdog switch-on waits for an EC that never shows its
// status: the query waits for the EC transaction under way and its own off (three
// transactions and the read-back's half second), not for the switch (which takes five of
// them and more), and no switch that finishes later enables the watchdog again.
TEST_F(SwitchWorkRun, TheSessionsEndDuringASlowWatchdogSwitchOnLeavesItOff) {
  EcHistory ec;
  uint64_t pressed = 0;
  ASSERT_NO_FATAL_FAILURE(SwitchTheWatchdogOnUnderTheFault(&ec, &pressed));
  SleepUntil(After(pressed, kEndAfterMs));
  HWND tray = TrayWindow();
  DWORD_PTR answer = 0;
  uint64_t asked = Now();
  ASSERT_NE(::SendMessageTimeoutW(tray, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 30000, &answer), 0);
  uint64_t answered = Now();
  bool offAtTheAnswer = !vmsim::watchdog().enabled;
  ASSERT_NE(::SendMessageTimeoutW(tray, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 30000, &answer), 0);
  uint64_t ended = Now();
  vmsim::clearFaults();
  SleepUntil(After(ended, 4000 + 2000));
  std::string dump = TimedDump(trace, pressed);
  // One transaction of this EC on this machine (a real EC that never shows its status takes
  // 0.6 s; the simulated one on a loaded machine more).
  long long transaction = FirstEcReadMs(::GetProcessId(app.Process()), pressed);
  ASSERT_GT(transaction, 0) << "no EC read after the press\n" << dump;
  long long allowed = 250 + 4 * transaction + 500 + 1000;
  EXPECT_LE(MsFrom(asked, answered), allowed) << "the query was answered after " << MsFrom(asked, answered)
                                              << " ms (an EC read took " << transaction << " ms)\n" << dump;
  EXPECT_LE(MsFrom(answered, ended), allowed) << dump;
  EXPECT_TRUE(offAtTheAnswer) << dump;
  vmsim::WatchdogState wd = vmsim::watchdog();
  EXPECT_FALSE(wd.enabled) << dump;
  EXPECT_EQ(wd.expiries, 0u) << dump;
  EXPECT_NE(LastWatchdogSwitch(), 1) << "the watchdog was enabled after the end's off\n" << dump;
  printf("[ the session's end in a slow watchdog switch-on ] query answered %lld ms (allowed %lld: an EC read took "
         "%lld ms), end %lld ms\n", MsFrom(asked, answered), allowed, transaction, MsFrom(answered, ended));
  app.Kill();
}

// Another process keeps the EC for 8 s while the program ends (the watchdog on at 16 s): the
// end's off is tried again until the EC is free, the program ends, the watchdog is off.
TEST_F(SwitchWorkRun, TheEndSwitchesTheWatchdogOffOnceAnotherProcessGivesTheEcBack) {
  ASSERT_NO_FATAL_FAILURE(Start([] { WatchdogOnAtStart(15); }));
  ASSERT_TRUE(uidriver::WaitFor([] { return vmsim::watchdog().enabled; }, 5000));
  trace.Clear();
  uint64_t closed = 0;
  {
    EcHolder holder;
    uint64_t held = Now();
    SleepUntil(After(held, 800));
    ASSERT_TRUE(::PostMessageW(TrayWindow(), WM_CLOSE, 0, 0));
    closed = Now();
    SleepUntil(After(held, 8000));
  }
  bool ended = app.WaitExit(kEndBoundMs);
  uint64_t endedAt = Now();
  std::string dump = TimedDump(trace, closed);
  EXPECT_TRUE(ended) << dump;
  if (ended) {
    EXPECT_EQ(app.ExitCode(), 0u);
  }
  EXPECT_NE(FindLine(trace, L"OnClose: vTimer_WatchdogTimerSwitch to OFF: bRet = 1").time, 0u) << dump;
  vmsim::WatchdogState wd = vmsim::watchdog();
  EXPECT_FALSE(wd.enabled) << "the watchdog is armed after the end\n" << dump;
  EXPECT_EQ(wd.expiries, 0u) << dump;
  EXPECT_EQ(LastWatchdogSwitch(), 2) << dump;
  printf("[ end with the EC kept ] ended %lld ms after WM_CLOSE\n", MsFrom(closed, endedAt));
  if (!ended) app.Kill();
}

// The watchdog page opened while another process keeps the EC, over a running watchdog
// (64 s): the state is not taken for "off", so no time-out can be pressed (a 1 s time-out
// written now would outrun the kicks); once the EC is free the switch shows the running
// watchdog.
TEST_F(SwitchWorkRun, TheWatchdogPageOpenedWhileAnotherProcessKeepsTheEcOffersNoTimeout) {
  ASSERT_NO_FATAL_FAILURE(Start([] { WatchdogOnAtStart(63); }));
  ASSERT_TRUE(uidriver::WaitFor([] { return vmsim::watchdog().enabled; }, 5000));
  HWND page = nullptr;
  {
    EcHolder holder;
    page = OpenPage(kWatchdog, false);
    ASSERT_NE(page, nullptr) << trace.Dump();
    uidriver::WaitFor([&] { return FindLine(trace, L"getWatchdogStatus: vTimer_WatchdogTimerStatus: bRet = 0").time != 0; },
                      kPageBoundMs);
    ::Sleep(8000 - 500);
  }
  uidriver::Settle(500);
  // Where "1 sec" stands when the watchdog is off.
  bool offered = ::IsWindowVisible(::GetDlgItem(page, 1134)) != FALSE;
  POINT p{520 + 40, 195 + 40};
  ::ClientToScreen(page, &p);
  uidriver::Click(p.x, p.y);
  uidriver::Settle(1500);
  std::string dump = Narrow(trace.Dump());
  EXPECT_FALSE(offered) << "a time-out was offered for a watchdog in a state not read\n" << dump;
  EXPECT_EQ(vmsim::read(Space::Ec, 0x9E), 63) << "a time-out was written to the running watchdog\n" << dump;
  uidriver::ClickWindow(::GetDlgItem(page, kWatchdog.switchId));
  EXPECT_TRUE(uidriver::WaitFor([&] { return ::IsWindowVisible(::GetDlgItem(page, 1127)) != FALSE; }, 8000))
      << "the running watchdog was not shown once the EC was free\n" << trace.Dump();
  vmsim::WatchdogState wd = vmsim::watchdog();
  EXPECT_TRUE(wd.enabled);
  EXPECT_EQ(wd.expiries, 0u);
  Close();
}
