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
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "HU_SysPowerMgtVSetDlg.h"
#include "UiDriver.h"
#include "VelmoraRun.h"

using namespace velmora_e2e;

namespace {

// The specified waits on the measured paths: an EC byte read or write sleeps 3 ms five
// times when the EC answers at once (after the command, after the first status poll, after
// the address, after the second poll, after the data); a verified switch is a read, a
// write, the 500 ms read-back wait and the read back; the watchdog's verified switch at
// start-up costs 545 ms.
constexpr DWORD kEcStepMs = 3;
constexpr int kEcByteSteps = 5;
constexpr DWORD kReadBackMs = 500;
constexpr double kStartupReadBackMs = 545.0;
constexpr double kSizeGoalMb = 15.0;
// The idle measure: windows of this length, with the watchdog's time-out code 2 (3 s, a
// kick every 750 ms) while it is on.
constexpr DWORD kIdleWindowMs = 5000;
constexpr unsigned char kIdleWatchdogCode = 2;
constexpr double kIdleKickPeriodMs = 750.0;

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
  // Counts, where a reference of zero is a figure too (it has no ratio).
  void AddCount(double m, double r) {
    if (m < 0 || r < 0) return;
    mine.Add(m);
    ref.Add(r);
    if (r > 0) ratio.Add(m / r);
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
  snprintf(line, sizeof line, "%-62s | %-20s | %-20s | %s\n", "measure", "Velmora", "reference", "ratio");
  out += line;
  out += std::string(62, '-') + " | " + std::string(20, '-') + " | " + std::string(20, '-') + " | " +
         std::string(18, '-') + "\n";
  for (const Row& r : rows) {
    const char* fmt = r.unit == "MB" || r.unit == "kicks" ? "%.1f" : "%.0f";
    snprintf(line, sizeof line, "%-62s | %-20s | %-20s | %s\n", (r.name + " (" + r.unit + ")").c_str(),
             Cell(r.mine, fmt).c_str(), Cell(r.ref, fmt).c_str(), Cell(r.ratio, "%.2f").c_str());
    out += line;
  }
  snprintf(line, sizeof line, "median (min-max) of %d repetitions; each ratio pairs one repetition's two figures\n",
           reps);
  out += line;
  return out;
}

// The program beside this one, started and timed until its hidden window exists;
// `whileUp` runs while it is still there (the idle measure), then it is closed. With
// `driver` it loads the port-I/O driver library first, as Velmora's libraries do.
double StartMinimal(const std::function<void()>& whileUp = {}, bool driver = false) {
  std::wstring exe = ProgramFolder() + L"bench_minimal.exe";
  std::wstring cmd = L"\"" + exe + L"\"" + (driver ? L" --driver" : L"");
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  double t0 = NowMs();
  if (!::CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, ProgramFolder().c_str(), &si,
                        &pi))
    return -1;
  double t = WaitTitle(L"VELMORA_BENCH_MINIMAL", t0);
  if (t >= 0 && whileUp) whileUp();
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

// Both are read before the page has its title (the COM2 mode's failure box comes after it).
void IoPageReads(CQuorlan& q) {
  unsigned char volts = 0;
  CQuorlan::ECOM2Type type = CQuorlan::COM2_TYPE_NONE;
  q.vIO_COM1VoltageGet(&volts);
  q.vIO_COM2TypeGet(&type);
}

void WatchdogPageReads(CQuorlan& q) {
  int status = 0;
  unsigned char code = 0;
  q.vTimer_WatchdogTimerStatus(&status);
  q.vTimer_WatchdogTimerGet(&code);
}

// The power, watchdog and I/O pages opened from the settings menu and closed again, each
// beside its reads made alone.
void OpenMenuPages(HWND settings, CQuorlan& q, Row& power, Row& watchdog, Row& io) {
  double t = settings ? OpenPage(settings, 1095, L"SystemPowerMgt") : -1;
  power.Add(t, Time([&] { PowerPageReads(q); }));
  ClosePage(L"SystemPowerMgt", 1110);
  t = settings ? OpenPage(settings, 1098, L"SystemWatchdog") : -1;
  watchdog.Add(t, Time([&] { WatchdogPageReads(q); }));
  ClosePage(L"SystemWatchdog", 1126);
  t = settings ? OpenPage(settings, 1097, L"SystemIOConf") : -1;
  io.Add(t, Time([&] { IoPageReads(q); }));
  ClosePage(L"SystemIOConf", 1103);
}

// ---------------------------------------------------------------------------
// Idle wake-ups, counted by Linux: every Windows process under Wine is one Linux process,
// and each of its threads counts in /proc how often it went to sleep after running
// (voluntary) or was preempted (involuntary). A thread that is woken once (a timer, a
// message, a kick) and waits again adds one.

// The whole content of a small /proc file (Wine maps the Linux root as drive Z:).
std::string ReadProcFile(const std::string& path) {
  std::string text;
  if (FILE* f = fopen(("Z:" + path).c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (1u << 20)) text.append(buf, n);
    fclose(f);
  }
  return text;
}

std::vector<std::string> ZeroSeparated(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\0', at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  if (tail.size() > text.size()) return false;
  return _stricmp(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0;
}

// The Linux process of this Wine prefix whose image is `image` ("Velmora.exe"), or 0.
int FindLinuxProcess(const char* image) {
  const char* prefix = getenv("WINEPREFIX");
  if (!prefix || !*prefix) return 0;
  std::string wantPrefix = std::string("WINEPREFIX=") + prefix;
  WIN32_FIND_DATAA fd;
  HANDLE find = ::FindFirstFileA("Z:\\proc\\*", &fd);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int found = 0;
  do {
    const char* name = fd.cFileName;
    if (!*name || strspn(name, "0123456789") != strlen(name)) continue;
    std::vector<std::string> args = ZeroSeparated(ReadProcFile(std::string("/proc/") + name + "/cmdline"));
    if (args.empty() || !(EndsWithNoCase(args[0], std::string("/") + image) ||
                          EndsWithNoCase(args[0], std::string("\\") + image)))
      continue;
    for (const std::string& e : ZeroSeparated(ReadProcFile(std::string("/proc/") + name + "/environ")))
      if (e == wantPrefix) found = atoi(name);
  } while (!found && ::FindNextFileA(find, &fd));
  ::FindClose(find);
  return found;
}

// Context switches of each thread of a Linux process, by thread id.
std::map<int, long long> ThreadSwitches(int pid) {
  std::map<int, long long> out;
  std::string task = "/proc/" + std::to_string(pid) + "/task/";
  WIN32_FIND_DATAA fd;
  HANDLE find = ::FindFirstFileA(("Z:" + task + "*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return out;
  do {
    const char* name = fd.cFileName;
    if (!*name || strspn(name, "0123456789") != strlen(name)) continue;
    std::string status = ReadProcFile(task + name + "/status");
    long long total = 0;
    bool any = false;
    for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
      size_t at = status.find(std::string("\n") + key);
      if (at == std::string::npos) continue;
      total += atoll(status.c_str() + at + 1 + strlen(key));
      any = true;
    }
    if (any) out[atoi(name)] = total;
  } while (::FindNextFileA(find, &fd));
  ::FindClose(find);
  return out;
}

// Wake-ups of the process's threads over one window of idle time (threads that exist at
// both ends), or -1 when the process cannot be read. `kicks`, when given, gets the
// watchdog kicks that the EC saw in the window.
double IdleWakeups(int pid, DWORD windowMs, double* kicks = nullptr) {
  if (!pid) return -1;
  vmsim::clearWatchdogLog();
  std::map<int, long long> before = ThreadSwitches(pid);
  ::Sleep(windowMs);
  std::map<int, long long> after = ThreadSwitches(pid);
  if (kicks) {
    *kicks = 0;
    for (const vmsim::WatchdogRecord& r : vmsim::watchdogLog())
      if (r.event == vmsim::WatchdogEvent::Kick) ++*kicks;
  }
  if (before.empty() || after.empty()) return -1;
  long long n = 0;
  for (const auto& t : after) {
    auto it = before.find(t.first);
    if (it != before.end()) n += t.second - it->second;
  }
  return static_cast<double>(n);
}

// Velmora in the background (started, its main dialog hidden again with the toggle button
// as a user would), counted over `windows` windows of idle time.
std::vector<double> ProgramIdle(int windows, std::vector<double>* kicks = nullptr) {
  std::vector<double> out;
  Velmora app;
  if (!app.StartAndWait()) {
    app.Kill();
    return out;
  }
  if (WaitForMainDialog(true) && vmsim::pressButton(0xA1) && WaitForMainDialog(false)) {
    ::Sleep(1000);  // what the hiding set off has settled
    int pid = FindLinuxProcess("Velmora.exe");
    for (int i = 0; i < windows; ++i) {
      double k = 0;
      out.push_back(IdleWakeups(pid, kIdleWindowMs, &k));
      if (kicks) kicks->push_back(k);
    }
  }
  if (!app.Close()) app.Kill();
  return out;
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
  Row watchdogFirst("watchdog page, first opening", "ms");
  Row watchdogLater("watchdog page, later opening", "ms");
  Row ioFirst("I/O page, first opening", "ms");
  Row ioLater("I/O page, later opening", "ms");
  char idleName[3][96];
  snprintf(idleName[0], sizeof idleName[0], "idle %.0f s, watchdog off, against minimal + driver",
           kIdleWindowMs / 1000.0);
  snprintf(idleName[1], sizeof idleName[1], "idle %.0f s, watchdog on: kicks, against 1 per 750 ms",
           kIdleWindowMs / 1000.0);
  snprintf(idleName[2], sizeof idleName[2], "idle %.0f s, watchdog on, against it off", kIdleWindowMs / 1000.0);
  Row idleOff(idleName[0], "wake-ups");
  Row idleKicks(idleName[1], "kicks");
  Row idleOn(idleName[2], "wake-ups");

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
      OpenMenuPages(::FindWindowW(nullptr, L"SystemSetting"), q, powerFirst, watchdogFirst, ioFirst);
      ClosePage(L"SystemSetting", 1094);
      if (WaitForMainDialog(true)) {
        dlg = MainDialog();
        menu = OpenPage(dlg, 1004, L"SystemSetting");
        menuLater.Add(menu, Time([&] { SettingsMenuReads(q); }));
        OpenMenuPages(::FindWindowW(nullptr, L"SystemSetting"), q, powerLater, watchdogLater, ioLater);
        ClosePage(L"SystemSetting", 1094);
      }
      int v = 0;
      ecRead.Add(Time([&] { q.vPM_PowerButtonGetting(&v); }), Sleeps(kEcByteSteps));
      q.vPM_PowerOnTimerEnableStatus(&v);
      ecSwitch.Add(Time([&] { q.vPM_PowerOnTimerEnable(v); }), Sleeps(3 * kEcByteSteps, kReadBackMs));
    }
    if (!app.Close()) app.Kill();
  }

  // Idle: the minimal program idle with the driver library loaded (the simulator's stands
  // in for it here, and a thread of its own polls the simulated computer: it wakes both
  // programs alike), then Velmora in the background with the watchdog off (as shipped)
  // and on (kicked by its timer every 750 ms). A wake-up here is a context
  // switch: a kick is one timer wake-up of the user-interface thread plus the round trips
  // to Wine's server that it makes (the EC mutex, the message queue).
  int idleWindows = std::min(reps, 3);
  fprintf(stderr, "bench: idle, %d windows of %lu ms each\n", idleWindows, kIdleWindowMs);
  std::vector<double> minimalIdle;
  StartMinimal([&] {
    int pid = FindLinuxProcess("bench_minimal.exe");
    for (int i = 0; i < idleWindows; ++i) minimalIdle.push_back(IdleWakeups(pid, kIdleWindowMs));
  }, true);
  std::vector<double> off = ProgramIdle(idleWindows);
  for (size_t i = 0; i < off.size() && i < minimalIdle.size(); ++i) idleOff.AddCount(off[i], minimalIdle[i]);
  {
    CQuorlan q;
    q.vTimer_WatchdogTimerSet(kIdleWatchdogCode);
  }
  WriteIni(L"SYS_WATCHDOG", L"IS_ENABLED", L"1");
  std::vector<double> kicks;
  std::vector<double> on = ProgramIdle(idleWindows, &kicks);
  for (size_t i = 0; i < on.size(); ++i) {
    idleKicks.AddCount(kicks[i], kIdleWindowMs / kIdleKickPeriodMs);
    if (i < off.size()) idleOn.AddCount(on[i], off[i]);
  }
  WriteIni(L"SYS_WATCHDOG", L"IS_ENABLED", L"0");

  std::string table = Table({size, ecRead, ecSwitch, startup, startupNet, menuFirst, menuLater, powerFirst,
                             powerLater, watchdogFirst, watchdogLater, ioFirst, ioLater, idleOff, idleKicks, idleOn},
                            reps);
  fprintf(stderr, "\n%s", table.c_str());
  if (argc > 2) {
    if (FILE* f = fopen(argv[2], "w")) {
      fputs(table.c_str(), f);
      fclose(f);
    }
  }
  return 0;
}
