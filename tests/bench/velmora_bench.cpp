// Velmora's benchmark: each measure side by side with its reference in one run on the
// simulated computer (LP5120), several repetitions, printed as one table of medians.
// Run by scripts/bench; not a test (the figures depend on the machine's load).
//
//   velmora_bench.exe [repetitions [table-file]]
#include <windows.h>

#include <Quorlan.h>
#include <vmsim/control.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "HU_SysPowerMgtVSetDlg.h"
#include "UiDriver.h"
#include "VelmoraRun.h"

using namespace velmora_e2e;

namespace {

// The specified waits on the measured paths: 3 ms after each of the three steps of an EC
// byte read or write, the 500 ms read-back of a verified switch (a read and a write, the
// wait, the read back), and the watchdog's verified switch at start-up (545 ms).
constexpr DWORD kEcStepMs = 3;
constexpr DWORD kReadBackMs = 500;
constexpr double kStartupReadBackMs = 545.0;
constexpr double kSizeGoalMb = 15.0;

double NowMs() {
  static LARGE_INTEGER freq = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  ::QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(freq.QuadPart);
}

// A library call's floor: its specified sleeps, slept here beside it.
double Sleeps(int ecSteps, DWORD readBackMs = 0) {
  double t = NowMs();
  for (int i = 0; i < ecSteps; ++i) ::Sleep(kEcStepMs);
  if (readBackMs) ::Sleep(readBackMs);
  return NowMs() - t;
}

// Polls every millisecond until the window with that title exists; its time, or -1.
double WaitTitle(const wchar_t* title, double start, DWORD timeoutMs = 15000) {
  while (NowMs() - start < timeoutMs) {
    if (::FindWindowW(nullptr, title)) return NowMs() - start;
    ::Sleep(1);
  }
  return -1;
}

double Time(const std::function<void()>& fn) {
  double t = NowMs();
  fn();
  return NowMs() - t;
}

struct Series {
  std::vector<double> v;
  void Add(double x) {
    if (x >= 0) v.push_back(x);
  }
  double Median() const {
    if (v.empty()) return -1;
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    size_t n = s.size();
    return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
  }
  double Min() const { return v.empty() ? -1 : *std::min_element(v.begin(), v.end()); }
  double Max() const { return v.empty() ? -1 : *std::max_element(v.begin(), v.end()); }
};

// One row: the measure, its reference (measured beside it, or a fixed floor) and the
// ratio of each repetition's pair.
struct Row {
  Row(std::string n, std::string u) : name(std::move(n)), unit(std::move(u)) {}
  std::string name;
  std::string unit;
  Series mine, ref, ratio;
  void Add(double m, double r, double netOfMine = 0) {
    if (m < 0 || r <= 0) return;
    mine.Add(m);
    ref.Add(r);
    ratio.Add((m - netOfMine) / r);
  }
};

std::string Cell(const Series& s, const char* fmt) {
  if (s.v.empty()) return "n/a";
  char a[32], b[32], c[32], out[128];
  snprintf(a, sizeof a, fmt, s.Median());
  snprintf(b, sizeof b, fmt, s.Min());
  snprintf(c, sizeof c, fmt, s.Max());
  snprintf(out, sizeof out, "%s (%s-%s)", a, b, c);
  return out;
}

std::string Table(const std::vector<Row>& rows, int reps) {
  std::string out;
  char line[512];
  snprintf(line, sizeof line, "%-52s | %-20s | %-20s | %s\n", "measure", "Velmora", "reference", "ratio");
  out += line;
  out += std::string(52, '-') + " | " + std::string(20, '-') + " | " + std::string(20, '-') + " | " +
         std::string(18, '-') + "\n";
  for (const Row& r : rows) {
    const char* fmt = r.unit == "MB" ? "%.1f" : "%.0f";
    snprintf(line, sizeof line, "%-52s | %-20s | %-20s | %s\n", (r.name + " (" + r.unit + ")").c_str(),
             Cell(r.mine, fmt).c_str(), Cell(r.ref, fmt).c_str(), Cell(r.ratio, "%.2f").c_str());
    out += line;
  }
  snprintf(line, sizeof line, "median (min-max) of %d repetitions; each ratio pairs one repetition's two figures\n",
           reps);
  out += line;
  return out;
}

// The program beside this one, started and timed until its hidden window exists.
double StartMinimal() {
  std::wstring exe = ProgramFolder() + L"bench_minimal.exe";
  std::wstring cmd = L"\"" + exe + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  double t0 = NowMs();
  if (!::CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, ProgramFolder().c_str(), &si,
                        &pi))
    return -1;
  double t = WaitTitle(L"VELMORA_BENCH_MINIMAL", t0);
  if (HWND h = ::FindWindowW(nullptr, L"VELMORA_BENCH_MINIMAL")) ::PostMessageW(h, WM_CLOSE, 0, 0);
  if (::WaitForSingleObject(pi.hProcess, 5000) != WAIT_OBJECT_0) ::TerminateProcess(pi.hProcess, 1);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return t;
}

// Presses a control of a page and times from the button's release (the click) until the
// page with that title exists.
double OpenPage(HWND from, int id, const wchar_t* title) {
  HWND button = ::GetDlgItem(from, id);
  if (!button) return -1;
  // Far enough from the last click not to make a double click.
  ::Sleep(::GetDoubleClickTime() + 50);
  POINT p = uidriver::CentreOf(button);
  uidriver::MoveTo(p.x, p.y);
  if (::WindowFromPoint(p) != button) return -1;
  uidriver::LeftDown();
  INPUT up{};
  up.type = INPUT_MOUSE;
  long long w = ::GetSystemMetrics(SM_CXSCREEN) - 1, h = ::GetSystemMetrics(SM_CYSCREEN) - 1;
  up.mi.dx = static_cast<LONG>((p.x * 65535LL + w / 2) / w);
  up.mi.dy = static_cast<LONG>((p.y * 65535LL + h / 2) / h);
  up.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTUP;
  double t0 = NowMs();
  ::SendInput(1, &up, sizeof up);
  return WaitTitle(title, t0);
}

bool ClosePage(const wchar_t* title, int homeId) {
  HWND page = ::FindWindowW(nullptr, title);
  if (!page) return true;
  uidriver::Settle(300);
  uidriver::ClickWindow(::GetDlgItem(page, homeId));
  return uidriver::WaitForNoWindow(title, 8000);
}

// The reads the settings menu and the power page make when they open (LP5120), alone.
void SettingsMenuReads(CQuorlan& q) {
  int capacity = 0;
  q.vUPSBatteryCapacity(&capacity);
}

void PowerPageReads(CQuorlan& q) {
  int v = 0;
  unsigned n = 0;
  q.vPM_ACCSenseModeGetting(&v);
  q.vPM_PowerButtonGetting(&v);
  q.vPM_PowerOnTimerEnableStatus(&v);
  q.vPM_PowerOffTimerEnableStatus(&v);
  int volts = 0;
  q.vPM_InputVoltageGet(&volts);
  if (volts == 12 || volts == 24 || volts == 36 || volts == 48) {
    const VSetMember& m = VSetMemberFor(volts);
    float f = 0;
    (q.*m.startGet)(&f);
    (q.*m.shutGet)(&f);
  }
  q.vPM_PowerOnDelayGet(&n);
  q.vPM_PowerOffDelayGet(&n);
}

double FileMb(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA a{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a)) return -1;
  return (static_cast<double>(a.nFileSizeHigh) * 4294967296.0 + a.nFileSizeLow) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  int reps = argc > 1 ? atoi(argv[1]) : 5;
  if (reps < 1 || reps > 50) reps = 5;

  if (!vmsim::selectModel(7)) {
    fprintf(stderr, "bench: the simulated computer could not be set up\n");
    return 2;
  }
  InstallDefaults(L"LP5120_default.INI", L"km_config_LP5120.ini");

  Row size("Velmora.exe size, against the goal", "MB");
  Row ecRead("library: one EC read, against its sleeps", "ms");
  Row ecSwitch("library: a verified switch, against its sleeps", "ms");
  Row startup("start-up until the hot-key window", "ms");
  Row startupNet("start-up net of the 545 ms read-back", "ms");
  Row menuFirst("settings menu, first opening", "ms");
  Row menuLater("settings menu, later opening", "ms");
  Row powerFirst("power page, first opening", "ms");
  Row powerLater("power page, later opening", "ms");

  size.Add(FileMb(ProgramFolder() + L"Velmora.exe"), kSizeGoalMb);

  // Warm the file cache and Wine's own start-up once, outside the figures.
  StartMinimal();
  {
    Velmora warm;
    if (warm.StartAndWait()) warm.Close();
    else warm.Kill();
  }

  for (int r = 0; r < reps; ++r) {
    fprintf(stderr, "bench: repetition %d of %d\n", r + 1, reps);
    double minimal = StartMinimal();
    Velmora app;
    double t0 = NowMs();
    if (!app.Start()) {
      fprintf(stderr, "bench: Velmora.exe did not start\n");
      return 1;
    }
    double up = WaitTitle(L"TORVEX_TRAY_WND", t0);
    startup.Add(up, minimal);
    if (up >= 0) {
      startupNet.mine.Add(up - kStartupReadBackMs);
      startupNet.ref.Add(minimal);
      startupNet.ratio.Add((up - kStartupReadBackMs) / minimal);
    }

    if (WaitForMainDialog(true)) {
      HWND dlg = MainDialog();
      // Each opening beside the same reads made alone by this process.
      CQuorlan q;
      double menu = OpenPage(dlg, 1004, L"SystemSetting");
      menuFirst.Add(menu, Time([&] { SettingsMenuReads(q); }));
      HWND settings = ::FindWindowW(nullptr, L"SystemSetting");
      double power = settings ? OpenPage(settings, 1095, L"SystemPowerMgt") : -1;
      powerFirst.Add(power, Time([&] { PowerPageReads(q); }));
      ClosePage(L"SystemPowerMgt", 1110);
      ClosePage(L"SystemSetting", 1094);
      if (WaitForMainDialog(true)) {
        dlg = MainDialog();
        menu = OpenPage(dlg, 1004, L"SystemSetting");
        menuLater.Add(menu, Time([&] { SettingsMenuReads(q); }));
        settings = ::FindWindowW(nullptr, L"SystemSetting");
        power = settings ? OpenPage(settings, 1095, L"SystemPowerMgt") : -1;
        powerLater.Add(power, Time([&] { PowerPageReads(q); }));
        ClosePage(L"SystemPowerMgt", 1110);
        ClosePage(L"SystemSetting", 1094);
      }
      int v = 0;
      ecRead.Add(Time([&] { q.vPM_PowerButtonGetting(&v); }), Sleeps(3));
      q.vPM_PowerOnTimerEnableStatus(&v);
      ecSwitch.Add(Time([&] { q.vPM_PowerOnTimerEnable(v); }), Sleeps(9, kReadBackMs));
    }
    if (!app.Close()) app.Kill();
  }

  std::string table =
      Table({size, ecRead, ecSwitch, startup, startupNet, menuFirst, menuLater, powerFirst, powerLater}, reps);
  fprintf(stderr, "\n%s", table.c_str());
  if (argc > 2) {
    if (FILE* f = fopen(argv[2], "w")) {
      fputs(table.c_str(), f);
      fclose(f);
    }
  }
  return 0;
}
