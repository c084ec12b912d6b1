// The program keeps answering while its pages meet an EC they cannot have: another process
// holding the EC mutex while a page opens or a switch is pressed, and an EC whose status
// never becomes ready while a page opens or its switch (a verified EC switch) is pressed. A
// probe thread sends WM_NULL to every window of the program every 100 ms and records the
// longest answer; it must stay within 3 s from the fault until Home, the toggle key and the
// page's failure message are through, and within 1.5 s in the cases where a page opens
// under the fault or a switch's EC work runs on a worker (the page dispatching). On a loaded
// test machine an answer takes longer without any fault: the longest answer of a quiet
// second before the fault (at most 1 s of it) is allowed on top. The watchdog switched on
// from its page (its switch runs on a worker) must stay kicked by the program.
#include <algorithm>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <vmsim/control.h>

#include "../support/EcHolder.h"
#include "UiDriver.h"
#include "VelmoraRun.h"
#include "WwanMachine.h"
#include "mbn_sim.h"
#include "wlan_sim.h"

using namespace velmora_e2e;

namespace {

constexpr unsigned kToggleKey = 0xA1;
constexpr DWORD kWorstAnswerMs = 3000;
constexpr DWORD kWorstOpeningAnswerMs = 1500;
// A switch whose EC work all runs on a worker, the page dispatching meanwhile.
constexpr DWORD kWorstWorkerSwitchAnswerMs = 1500;
constexpr DWORD kMostMachineLatencyMs = 1000;

// WM_NULL to each visible top-level window of the program, every 100 ms.
class AnswerProbe {
 public:
  explicit AnswerProbe(DWORD pid) : m_pid(pid) {
    m_thread = std::thread([this] {
      while (!m_stop) {
        std::vector<HWND> windows;
        struct Ctx { DWORD pid; std::vector<HWND>* out; } ctx{m_pid, &windows};
        ::EnumWindows([](HWND w, LPARAM p) -> BOOL {
          auto* c = reinterpret_cast<Ctx*>(p);
          DWORD pid = 0;
          ::GetWindowThreadProcessId(w, &pid);
          if (pid == c->pid && ::IsWindowVisible(w)) c->out->push_back(w);
          return TRUE;
        }, reinterpret_cast<LPARAM>(&ctx));
        for (HWND w : windows) {
          DWORD start = ::GetTickCount();
          DWORD_PTR r = 0;
          ::SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &r);
          DWORD took = ::GetTickCount() - start;
          if (took > m_worst) m_worst = took;
        }
        ::Sleep(100);
      }
    });
  }
  ~AnswerProbe() { Stop(); }
  DWORD Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    return m_worst;
  }

 private:
  DWORD m_pid;
  std::atomic<bool> m_stop{false};
  std::atomic<DWORD> m_worst{0};
  std::thread m_thread;
};

// None: a switch's own path, for what it leaves behind (the watchdog's kicks).
enum class Fault { HeldEc, NoStatus, None };

// The machine started: its model and default files (each with the WWAN card and a WLAN
// interface whose radio is on), on a 1024x768 desktop.
struct Machine {
  int model;
  const wchar_t* mainDefault;
  const wchar_t* keyMapDefault;
  bool lowPowerBoard = false;  // the LP3800's low-power board, which has the power page
};
const Machine kHx4400{1, L"HX4400_default.INI", L"km_config_HX4400.ini"};
const Machine kLp3800{4, L"LP3800_default.INI", L"km_config_LP3800.ini"};
const Machine kLp3800LowPower{4, L"LP3800_default.INI", L"km_config_LP3800.ini", true};
const Machine kLp5120{7, L"LP5120_default.INI", L"km_config_LP5120.ini"};
const Machine kLp5110{8, L"LP5110_default.INI", L"km_config_LP5110.ini"};

struct Case {
  const char* name;
  Fault fault;
  int menu;            // main dialog button opened before the fault (0: none)
  const wchar_t* menuTitle;
  int page;            // button of that window (or of the main dialog) opened under the fault (0: none)
  const wchar_t* title;
  int home;
  int switchId;        // pressed on the page under the fault (0: none)
  const wchar_t* box;  // the failure message (nullptr: none)
  const wchar_t* miss; // the trace of a library call the fault made fail, or of the switch made under it
  DWORD worstMs;       // longest answer allowed
  int before = 0;      // pressed on the page under the fault before the switch (0: none)
  bool kicked = false; // the switch turns the watchdog on: it stays kicked to the end, no expiry
  const Machine* machine = &kHx4400;
  int entry = -1;      // switchId is a list: this entry is chosen in it, as a user picks it
  const wchar_t* sub = nullptr;  // the pop-up that `before` opens; switchId is pressed on it
};

// A switch or list of the power page (a list: the entry chosen; `before` opens the pop-up
// `sub` that has the switch) pressed under an EC without status, on the model named.
Case PowerCase(const char* name, const Machine& machine, int switchId, const wchar_t* miss, int entry = -1,
               int before = 0, const wchar_t* sub = nullptr, DWORD worstMs = kWorstAnswerMs) {
  return {name, Fault::NoStatus, 1004, L"SystemSetting", 1095, L"SystemPowerMgt", 1110, switchId, nullptr, miss,
          worstMs, before, false, &machine, entry, sub};
}
// A delay switch of the power page (its timer's verified switch on the page's worker).
Case DelaySwitchCase(const char* name, const Machine& machine, bool powerOn) {
  return PowerCase(name, machine, powerOn ? 1112 : 1113,
                   powerOn ? L"OnClicked_SyspowerPoweronDelay: vPM_PowerOnTimerEnable: bRet = 1"
                           : L"OnClicked_SyspowerPoweroffDelay: vPM_PowerOffTimerEnable: bRet = 1",
                   -1, 0, nullptr, kWorstWorkerSwitchAnswerMs);
}
// The supply list's choice of 24 V (its write and the pair's reads after it on the page's worker).
Case SupplyCase(const char* name, const Machine& machine) {
  return PowerCase(name, machine, 1118, L"getSSVoltage: vPM_24VShutdownGet", 1, 0, nullptr,
                   kWorstWorkerSwitchAnswerMs);
}
// The voltage picker of the page's supply opened under the fault (its pair read on a worker)
// and its Save pressed (the writes on the page's worker).
Case PickerSaveCase(const char* name, const Machine& machine, int saveId, const wchar_t* picker) {
  return PowerCase(name, machine, saveId, L"HU_SysPowerMgtDlg:OnRefreshSysPowerDlg", -1, 1169, picker,
                   kWorstOpeningAnswerMs);
}

// A switch of the communication page pressed under an EC without status, on the machine named,
// and what two of them trace when done.
const wchar_t kWwanSwitchedOff[] = L"vCM_WWANPowerOnOff(0): bRet = 1";
const wchar_t kWlanBtSwitchedOff[] = L"OnClickedCommWlanbtModuleSwitch: vCM_BluetoothModuleSwitch(0): bRet = 1";
Case CommCase(const char* name, const Machine& machine, int switchId, const wchar_t* miss, DWORD worstMs) {
  return {name, Fault::NoStatus, 1003, L"CommunicationStatus", 0, L"CommunicationStatus", 1018, switchId, nullptr,
          miss, worstMs, 0, false, &machine};
}

const Case kCases[] = {
    {"wakeup_opens_ec_held", Fault::HeldEc, 1004, L"SystemSetting", 1099, L"SystemWakeup", 1139, 0, nullptr,
     L"GetWakeupRtcStatus :vWU_WakeOnRTCStatus: bRet = 0", kWorstOpeningAnswerMs},
    {"comm_wwan_switch_ec_held", Fault::HeldEc, 1003, L"CommunicationStatus", 0, L"CommunicationStatus", 1018, 1019,
     L"Set wwan power fail!", L"vCM_WWANPowerOnOff(0): bRet = 0", kWorstWorkerSwitchAnswerMs},
    {"power_opens_no_status", Fault::NoStatus, 1004, L"SystemSetting", 1095, L"SystemPowerMgt", 1110, 0, nullptr, nullptr,
     kWorstOpeningAnswerMs},
    // A time-out chosen, then the watchdog switched on: under the fault (16 s, longer than the
    // case), and without it with 2 s, which the program must go on kicking.
    {"watchdog_switch_no_status", Fault::NoStatus, 1004, L"SystemSetting", 1098, L"SystemWatchdog", 1126, 1128, nullptr,
     L"OnClicked_SyswatchdogTimerSwitch: vTimer_WatchdogTimerSwitch: bRet = 1, m_bWatchdog_timer_Switch = 1",
     kWorstAnswerMs, 1133},
    {"watchdog_switch_kicked", Fault::None, 1004, L"SystemSetting", 1098, L"SystemWatchdog", 1126, 1128, nullptr,
     L"OnClicked_SyswatchdogTimerSwitch: vTimer_WatchdogTimerSwitch: bRet = 1, m_bWatchdog_timer_Switch = 1",
     kWorstAnswerMs, 1130, true},
    DelaySwitchCase("power_on_delay_switch_no_status", kHx4400, true),
    {"ioconf_com1_switch_no_status", Fault::NoStatus, 1004, L"SystemSetting", 1097, L"SystemIOConf", 1103, 1105, nullptr,
     L"SetCOM1_Voltage: vIO_COM1VoltageSet: bRet = 1, newVoltage = 5", kWorstAnswerMs},
    {"wakeup_rtc_switch_no_status", Fault::NoStatus, 1004, L"SystemSetting", 1099, L"SystemWakeup", 1139, 1141, nullptr,
     L"OnClicked_SyswakeupRtc :vWU_WakeOnRTCSwitch: bRet = 1", kWorstWorkerSwitchAnswerMs},
    CommCase("comm_wwan_switch_no_status", kHx4400, 1019, kWwanSwitchedOff, kWorstWorkerSwitchAnswerMs),
    CommCase("comm_wlanbt_switch_no_status", kHx4400, 1233, kWlanBtSwitchedOff, kWorstWorkerSwitchAnswerMs),
    CommCase("lp3800_comm_wwan_switch_no_status", kLp3800, 1019, kWwanSwitchedOff, kWorstWorkerSwitchAnswerMs),
    CommCase("lp3800_comm_wlan_switch_no_status", kLp3800, 1202,
             L"OnClicked_CommWlanModuleSwitch: vCM_WLANPowerOnOff(", kWorstAnswerMs),
    CommCase("lp3800_comm_bt_switch_no_status", kLp3800, 1203,
             L"OnClicked_CommBtModuleSwitch: vCM_BluetoothPowerOnOff(", kWorstAnswerMs),
    CommCase("lp3800_comm_antenna_switch_no_status", kLp3800, 1210,
             L"OnClicked_CommAntSwitch: vCM_WLANAntennaSwitch(1): bRet = 1", kWorstAnswerMs),
    CommCase("lp5120_comm_wlanbt_switch_no_status", kLp5120, 1233, kWlanBtSwitchedOff, kWorstWorkerSwitchAnswerMs),
    CommCase("lp5110_comm_wlanbt_switch_no_status", kLp5110, 1233, kWlanBtSwitchedOff, kWorstWorkerSwitchAnswerMs),
    CommCase("lp5120_comm_wwan_switch_no_status", kLp5120, 1019, kWwanSwitchedOff, kWorstWorkerSwitchAnswerMs),
    // The power page of the LP models: each switch and list, and the voltage picker's Save (of
    // the supply each model comes with: 12 V on the LP5120 and LP3800, 24 V on the LP5110).
    PowerCase("lp5120_acc_sensor_mode_no_status", kLp5120, 1233, L"m_bAcc_Sensor_mode="),
    PowerCase("lp5120_power_button_no_status", kLp5120, 1236, L"m_bPowerBtn="),
    DelaySwitchCase("lp5120_on_delay_switch_no_status", kLp5120, true),
    DelaySwitchCase("lp5120_off_delay_switch_no_status", kLp5120, false),
    SupplyCase("lp5120_input_voltage_no_status", kLp5120),
    PowerCase("lp5120_on_delay_list_no_status", kLp5120, 1122, L"vPM_PowerOnDelaySet: bRet = 1", 2),
    PowerCase("lp5120_off_delay_list_no_status", kLp5120, 1123, L"vPM_PowerOffDelaySet: bRet = 1", 2),
    PickerSaveCase("lp5120_voltage_save_no_status", kLp5120, 1171, L"SystemPowerMgt12V"),
    PowerCase("lp5110_acc_sensor_mode_no_status", kLp5110, 1233, L"m_bAcc_Sensor_mode="),
    PowerCase("lp5110_power_button_no_status", kLp5110, 1236, L"m_bPowerBtn="),
    PickerSaveCase("lp5110_voltage_save_no_status", kLp5110, 1185, L"SystemPowerMgt24V"),
    PowerCase("lp3800_acc_detect_no_status", kLp3800LowPower, 1111,
              L"OnClicked_SyspowerAccDetect: WU_WakeOnACCSwitch: bRet = 1"),
    DelaySwitchCase("lp3800_on_delay_switch_no_status", kLp3800LowPower, true),
    DelaySwitchCase("lp3800_off_delay_switch_no_status", kLp3800LowPower, false),
    SupplyCase("lp3800_input_voltage_no_status", kLp3800LowPower),
    PowerCase("lp3800_on_delay_list_no_status", kLp3800LowPower, 1122, L"vPM_PowerOnDelaySet: bRet = 1", 2),
    PowerCase("lp3800_off_delay_list_no_status", kLp3800LowPower, 1123, L"vPM_PowerOffDelaySet: bRet = 1", 2),
    PickerSaveCase("lp3800_voltage_save_no_status", kLp3800LowPower, 1171, L"SystemPowerMgt12V"),
};

class EcBusyTest : public ::testing::TestWithParam<Case> {
 protected:
  // The machine with the WWAN card present and a ready SIM, so the communication page opens
  // at once, and a WLAN interface with its radio on.
  void Start(const Machine& m) {
    ASSERT_NO_FATAL_FAILURE(PrepareWithWwanCard(m.model, m.mainDefault, m.keyMapDefault));
    if (m.lowPowerBoard) {
      uint8_t status = vmsim::read(vmsim::Space::Ec, 0x99) & ~0x30;
      vmsim::write(vmsim::Space::Ec, 0x99, status | 0x20);
    }
    wlansim::Settings w;
    w.interfaces.push_back(wlansim::makeInterface(0, wlansim::kRadioOn));
    ASSERT_TRUE(wlansim::writeSettings(w));
    ASSERT_TRUE(app.StartAndWait());
    ASSERT_TRUE(WaitForMainDialog(true)) << trace.Dump();
    uidriver::Settle(300);
  }
  TraceViewer trace;
  Velmora app;
};

}  // namespace

TEST_P(EcBusyTest, TheProgramAnswersWithinThreeSeconds) {
  const Case& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(*c.machine));
  HWND area = MainDialog();
  if (c.menu) {
    uidriver::ClickWindow(::GetDlgItem(area, c.menu));
    area = WaitForTop(c.menuTitle);
    ASSERT_NE(area, nullptr) << trace.Dump();
    uidriver::Settle(500);
  }
  trace.Clear();

  // What the machine's load alone costs an answer just now.
  DWORD baseline = 0;
  {
    AnswerProbe quiet(::GetProcessId(app.Process()));
    uidriver::Settle(1500);
    baseline = std::min(quiet.Stop(), kMostMachineLatencyMs);
  }

  DWORD worst = 0, opening = 0;
  {
    std::unique_ptr<EcHolder> held;
    if (c.fault == Fault::HeldEc) held = std::make_unique<EcHolder>();
    else if (c.fault == Fault::NoStatus) vmsim::faultNoStatus();
    AnswerProbe probe(::GetProcessId(app.Process()));

    HWND page = area;
    if (c.page) {
      uidriver::ClickWindow(::GetDlgItem(area, c.page));
      DWORD clicked = ::GetTickCount();
      page = WaitForTop(c.title, 15000);
      ASSERT_NE(page, nullptr) << trace.Dump();
      opening = ::GetTickCount() - clicked;
    }
    HWND target = page;
    if (c.before) {
      uidriver::ClickWindow(::GetDlgItem(page, c.before));
      if (c.sub) {
        target = WaitForTop(c.sub, 15000);
        ASSERT_NE(target, nullptr) << trace.Dump();
      }
      uidriver::Settle(300);
    }
    if (c.switchId && c.entry >= 0) {
      // The entry chosen as the list reports a user's choice to its page.
      HWND list = ::GetDlgItem(target, c.switchId);
      DWORD_PTR r = 0;
      ::SendMessageTimeoutW(list, CB_SETCURSEL, static_cast<WPARAM>(c.entry), 0, SMTO_NORMAL, 20000, &r);
      ::PostMessageW(target, WM_COMMAND, MAKEWPARAM(c.switchId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    } else if (c.switchId) {
      uidriver::ClickWindow(::GetDlgItem(target, c.switchId));
    }
    // A switch that the fault does not make fail: Home once its handler is through (a page
    // drops the clicks made while its switch ran).
    if (c.switchId && !c.box && c.miss) {
      EXPECT_TRUE(uidriver::WaitFor([&] { return trace.Has(c.miss); }, 20000)) << trace.Dump();
      DWORD_PTR r = 0;
      ::SendMessageTimeoutW(page, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &r);
      uidriver::Settle(300);
      if (c.sub) {
        EXPECT_TRUE(uidriver::WaitFor([&] { return ::FindWindowW(nullptr, c.sub) == nullptr; }, 15000));
      }
    }
    if (c.box) {
      HWND box = WaitForTop(L"MyMessagebox", 20000);
      ASSERT_NE(box, nullptr) << "no failure message\n" << trace.Dump();
      uidriver::Settle(200);
      EXPECT_EQ(uidriver::TextOf(::GetDlgItem(box, 1277)), c.box);
      uidriver::ClickWindow(::GetDlgItem(box, 1233));
      EXPECT_TRUE(uidriver::WaitFor([] { return ::FindWindowW(nullptr, L"MyMessagebox") == nullptr; }, 8000));
    }
    // Home, then the toggle key closes the main dialog and opens it again, the fault still on.
    uidriver::ClickWindow(::GetDlgItem(page, c.home));
    EXPECT_TRUE(uidriver::WaitFor([&] { return ::FindWindowW(nullptr, c.title) == nullptr; }, 15000))
        << trace.Dump();
    Press(kToggleKey);
    EXPECT_TRUE(WaitForMainDialog(false, 15000)) << trace.Dump();
    uidriver::Settle(300);
    Press(kToggleKey);
    EXPECT_TRUE(WaitForMainDialog(true, 15000)) << trace.Dump();
    uidriver::Settle(300);
    // Several periods of the watchdog that the case switched on, the program idle.
    if (c.kicked) uidriver::Settle(4000);
    worst = probe.Stop();
    vmsim::clearFaults();
  }
  if (c.kicked) {
    vmsim::WatchdogState st = vmsim::watchdog();
    EXPECT_TRUE(st.enabled) << trace.Dump();
    EXPECT_EQ(st.timeoutSeconds, 2u);
    EXPECT_EQ(st.expiries, 0u) << "the watchdog was not kicked after its switch-on";
  }
  if (c.miss) {
    EXPECT_TRUE(trace.Has(c.miss)) << trace.Dump();
  } else {
    EXPECT_GE(opening, 1000u) << "the opening reads did not meet the fault";
  }
  printf("[ %s ] longest answer: %lu ms (%lu ms without the fault), page opened in %lu ms\n", c.name,
         static_cast<unsigned long>(worst), static_cast<unsigned long>(baseline), static_cast<unsigned long>(opening));
  EXPECT_LE(worst, c.worstMs + baseline) << trace.Dump();
  EXPECT_TRUE(app.Running());
  EXPECT_TRUE(app.Close());
}

INSTANTIATE_TEST_SUITE_P(Pages, EcBusyTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });
