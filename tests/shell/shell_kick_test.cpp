// The hardware watchdog while the running program opens, each for the first time in its
// run, the windows on the way to the command editor's file dialog: the settings menu, the
// programmable-buttons page, the editor and its file dialog. The program switches a 1 s
// watchdog on at start, kicked every 250 ms from a timer of its user-interface thread, so
// an opening that keeps that thread from its loop for a second resets the computer. The
// simulated computer logs every kick with its time; for each opening the longest time
// without a kick (from the last kick before the click until the window has shown and drawn
// itself) must stay well under the time-out, and the watchdog must never run out.
#include <gtest/gtest.h>

#include <vmsim/control.h>

#include <algorithm>
#include <cstdio>

#include "ProgButtonSteps.h"
#include "UiDriver.h"
#include "VelmoraRun.h"

using namespace velmora_e2e;

namespace {

// Three quarters of the time-out: what a loaded machine still keeps to, where an opening
// that loads its libraries or makes all its windows between two kicks does not.
constexpr double kLongestGapMs = 750.0;
constexpr double kKickPeriodMs = 250.0;
// On a loaded test machine the kicks come late even while the program idles: what they
// come later than their period then (measured before the openings, at most this) is
// allowed on top.
constexpr double kMostMachineLatencyMs = 250.0;

uint64_t Now() {
  FILETIME ft;
  ::GetSystemTimeAsFileTime(&ft);
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

double Ms(uint64_t filetimeUnits) { return static_cast<double>(filetimeUnits) / 10000.0; }

// The longest time without a kick between `from` and `to` (FILETIME units): from the last
// kick before `from`, through each kick after it, to `to`.
uint64_t LongestKickGap(uint64_t from, uint64_t to) {
  std::vector<uint64_t> kicks;
  for (const vmsim::WatchdogRecord& r : vmsim::watchdogLog())
    if (r.event == vmsim::WatchdogEvent::Kick && r.time <= to) kicks.push_back(r.time);
  std::sort(kicks.begin(), kicks.end());
  auto first = std::upper_bound(kicks.begin(), kicks.end(), from);
  uint64_t last = first == kicks.begin() ? from : *(first - 1);
  uint64_t longest = 0;
  for (auto it = first; it != kicks.end(); ++it) {
    longest = std::max(longest, *it - last);
    last = *it;
  }
  return std::max(longest, to - last);
}

// An opening on the way: the button clicked in the window shown last, and the window's title.
struct Opening {
  const char* name;
  int button;
  const wchar_t* title;
};

const Opening kOpenings[] = {
    {"settings menu", 1004, L"SystemSetting"},
    {"programmable-buttons page", 1102, kProgButtonPageTitle},
    {"command editor", 1148, kProgEditorTitle},  // F1's Other button, once F1 runs its own command
    {"file dialog", 1228, kProgFileDialogTitle},  // the editor's Browse
};

class KickTest : public ::testing::Test, protected ProgButtonSteps {};

}  // namespace

TEST_F(KickTest, TheWatchdogIsKickedWhileTheWindowsOpenTheFirstTime) {
  ASSERT_TRUE(vmsim::selectModel(1));
  InstallDefaults(L"HX4400_default.INI", L"km_config_HX4400.ini");
  WriteIni(L"SYS_WATCHDOG", L"IS_ENABLED", L"1");
  vmsim::write(vmsim::Space::Ec, 0x9E, 0);  // 1 s: a kick every 250 ms
  vmsim::clearWatchdogLog();
  ASSERT_TRUE(app.StartAndWait());
  ASSERT_TRUE(WaitForMainDialog(true)) << trace.Dump();
  ASSERT_TRUE(uidriver::WaitFor([] { return vmsim::watchdog().enabled; })) << trace.Dump();
  EXPECT_EQ(vmsim::watchdog().timeoutSeconds, 1u);
  uidriver::Settle(500);
  // The machine's own lateness, the program idle.
  uint64_t quietFrom = Now();
  uidriver::Settle(2000);
  double slack = std::min(std::max(Ms(LongestKickGap(quietFrom, Now())) - kKickPeriodMs, 0.0), kMostMachineLatencyMs);
  std::printf("idle: the kicks come up to %.0f ms late\n", slack);

  HWND shown = MainDialog();
  for (const Opening& o : kOpenings) {
    SCOPED_TRACE(o.name);
    if (o.title == kProgEditorTitle) {
      // F1 runs a user-defined command: its row's Other button opens the editor.
      Choose(shown, 1213, 17);
      ASSERT_TRUE(uidriver::WaitFor([&] { return ::IsWindowVisible(::GetDlgItem(shown, o.button)) != FALSE; }));
      uidriver::Settle(500);
    }
    uint64_t from = Now();
    uidriver::ClickWindow(::GetDlgItem(shown, o.button));
    HWND window = WaitForTop(o.title, 10000);
    ASSERT_NE(window, nullptr) << trace.Dump();
    // Its first drawing and the kicks after it.
    uidriver::Settle(700);
    double gap = Ms(LongestKickGap(from, Now()));
    std::printf("%s: longest time without a kick %.0f ms\n", o.name, gap);
    EXPECT_LE(gap, kLongestGapMs + slack);
    shown = window;
  }
  vmsim::WatchdogState st = vmsim::watchdog();
  EXPECT_TRUE(st.enabled);
  EXPECT_EQ(st.expiries, 0u) << "the watchdog ran out";

  ::PostMessageW(shown, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(uidriver::WaitFor([] { return ::FindWindowW(nullptr, kProgFileDialogTitle) == nullptr; }));
  EXPECT_TRUE(app.Close());
}
