/*
 * Runs the program under test as a separate process and watches it from outside, through its
 * windows, its files and the messages it sends. Trace lines come in on a thread of their own and
 * are read by the test's thread, so one mutex guards what they share. Windows are looked up afresh
 * by title on each call, and waiting means polling such a lookup until it holds or the time is up.
 * Process handles belong to the object that started them, whose destructor ends a process that is
 * still running. Files are put in place before a start, since the helpers here only write them and
 * tell the program nothing.
 */
#include "VelmoraRun.h"

#include <tlhelp32.h>

#include <simdevices/SimDevices.h>
#include <vmsim/control.h>

#include <shellcore/sysutil.h>

#include "UiDriver.h"

namespace velmora_e2e {

// ---------------------------------------------------------------------------
// Trace viewer

TraceViewer::TraceViewer() {
  m_ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The window is created inside Main because a window's messages go to the thread that created
  // it, and that thread has to pump them. The wait on m_ready keeps the constructor from returning
  // before m_hwnd is set.
  m_thread = ::CreateThread(nullptr, 0, Main, this, 0, &m_threadId);
  ::WaitForSingleObject(m_ready, 10000);
}

TraceViewer::~TraceViewer() {
  // The thread has to end before the members go, since Proc uses the lock and both vectors.
  Stop();
  if (m_ready) ::CloseHandle(m_ready);
}

void TraceViewer::Stop() {
  // Posted rather than destroyed here, because only the creating thread may destroy a window. Both
  // handles are cleared, so the destructor's call after an explicit Stop does nothing.
  if (m_hwnd) ::PostMessageW(m_hwnd, WM_CLOSE, 0, 0);
  m_hwnd = nullptr;
  if (m_thread) {
    ::WaitForSingleObject(m_thread, 5000);
    ::CloseHandle(m_thread);
    m_thread = nullptr;
  }
}

DWORD WINAPI TraceViewer::Main(LPVOID param) {
  auto* self = static_cast<TraceViewer*>(param);
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"MfxTraceWindow";
  ::RegisterClassW(&wc);
  // Proc finds its viewer through GWLP_USERDATA, which is empty while the window is being created;
  // hence its null check.
  self->m_hwnd = ::CreateWindowExW(WS_EX_TOOLWINDOW, L"MfxTraceWindow", L"Trace viewer of the shell tests", WS_POPUP,
                                   0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
  ::SetWindowLongPtrW(self->m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  ::SetEvent(self->m_ready);
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return 0;
}

LRESULT CALLBACK TraceViewer::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    auto* self = reinterpret_cast<TraceViewer*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    auto* cd = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // A copy with another dwData is still answered TRUE, but not kept.
    if (self && cd && cd->lpData && cd->dwData == 0x6E697774) {
      FILETIME now{};
      ::GetSystemTimeAsFileTime(&now);
      // Taken before the lock, so a reader holding the lock does not make the line look later.
      uint64_t arrived = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
      // The sender's buffer is valid only during this message, so the text is copied. cbData
      // counts bytes: "ab\r\n" with its terminator is 10 bytes, so 5 characters, and trimming
      // leaves "ab".
      std::wstring line(static_cast<const wchar_t*>(cd->lpData), cd->cbData / sizeof(wchar_t));
      while (!line.empty() && (line.back() == L'\0' || line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
      std::lock_guard<std::mutex> g(self->m_lock);
      // Both vectors grow under the same lock, so index i means the same line in each; TimedLines
      // relies on it.
      self->m_lines.push_back(line);
      self->m_times.push_back(arrived);
    }
    return TRUE;
  }
  if (msg == WM_CLOSE) {
    ::DestroyWindow(hwnd);
    return 0;
  }
  // The quit message ends the loop in Main and so the thread that Stop waits for.
  if (msg == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

void TraceViewer::Clear() {
  std::lock_guard<std::mutex> g(m_lock);
  m_lines.clear();
  m_times.clear();
}

bool TraceViewer::Has(const std::wstring& text) const { return Count(text) > 0; }

size_t TraceViewer::Count(const std::wstring& text) const {
  std::lock_guard<std::mutex> g(m_lock);
  size_t n = 0;
  // Counts lines, not occurrences: a line that holds the text twice adds one.
  for (const auto& l : m_lines)
    if (l.find(text) != std::wstring::npos) ++n;
  return n;
}

// Lines already collected count too, so call Clear first to wait for a new one.
bool TraceViewer::WaitFor(const std::wstring& text, DWORD timeoutMs) const {
  return uidriver::WaitFor([&] { return Has(text); }, timeoutMs);
}

std::vector<std::wstring> TraceViewer::Lines() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_lines;
}

std::vector<TraceViewer::TimedLine> TraceViewer::TimedLines() const {
  std::lock_guard<std::mutex> g(m_lock);
  std::vector<TimedLine> out;
  out.reserve(m_lines.size());
  for (size_t i = 0; i < m_lines.size(); ++i) out.push_back(TimedLine{m_times[i], m_lines[i]});
  return out;
}

std::wstring TraceViewer::Dump() const {
  std::wstring all;
  // Lines() takes the lock itself; holding it here as well would deadlock, as the mutex is not
  // recursive.
  for (const auto& l : Lines()) all += l + L"\n";
  return all;
}

// ---------------------------------------------------------------------------
// Files

std::wstring ProgramFolder() {
  wchar_t buf[MAX_PATH];
  ::GetModuleFileNameW(nullptr, buf, MAX_PATH);
  std::wstring p = buf;
  return p.substr(0, p.find_last_of(L'\\') + 1);
}

std::wstring PublicFolder() { return FindPublicDataFolder(); }
std::wstring MainIni() { return PublicFolder() + L"\\Velmora.INI"; }
std::wstring KeyMapIni() { return PublicFolder() + L"\\km_config.ini"; }

// An absent key reads as "<missing>", which tells it from a key with an empty value. Values are
// cut at 1023 characters.
std::wstring ReadIni(const wchar_t* section, const wchar_t* key, const std::wstring& path) {
  wchar_t buf[1024];
  ::GetPrivateProfileStringW(section, key, L"<missing>", buf, 1024, path.c_str());
  return buf;
}

// A null value removes the key.
void WriteIni(const wchar_t* section, const wchar_t* key, const wchar_t* value, const std::wstring& path) {
  ::WritePrivateProfileStringW(section, key, value, path.c_str());
}

void RemoveIniFiles() {
  ::DeleteFileW(MainIni().c_str());
  ::DeleteFileW(KeyMapIni().c_str());
}

void InstallDefaults(const wchar_t* mainDefault, const wchar_t* keyMapDefault) {
  // Removed first, so a failed copy does not leave an earlier test's values in place.
  RemoveIniFiles();
  ::CopyFileW((ProgramFolder() + mainDefault).c_str(), MainIni().c_str(), FALSE);
  ::CopyFileW((ProgramFolder() + keyMapDefault).c_str(), KeyMapIni().c_str(), FALSE);
}

bool WriteUtf16File(const std::wstring& path, const std::wstring& text) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD w = 0;
  // Stored as the bytes FF FE, by which the INI functions recognise the file as Unicode.
  const wchar_t bom = 0xFEFF;
  bool ok = ::WriteFile(h, &bom, sizeof bom, &w, nullptr) &&
            ::WriteFile(h, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &w, nullptr);
  ::CloseHandle(h);
  return ok;
}

// A port of 0 or less leaves that device out.
void RegisterDefaultDevices(int modemPort, int gpsPort, int vehiclePort) {
  auto com = [](int n) { return L"COM" + std::to_wstring(n); };
  if (modemPort > 0) simdev::AddDevice(simdev::ModemDevice(L"Sierra Wireless WWAN Modem", com(modemPort), L"0000"));
  if (gpsPort > 0) simdev::AddDevice(simdev::PortDevice(L"GNSS Receiver", com(gpsPort), L"0001"));
  if (vehiclePort > 0) simdev::AddDevice(simdev::PortDevice(L"STN1110 Vehicle Interface", com(vehiclePort), L"0002"));
}

// ---------------------------------------------------------------------------
// The witness of the session's end

SessionEndWitness::~SessionEndWitness() {
  if (!m_process) return;
  if (::WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT) ::TerminateProcess(m_process, 0);
  ::CloseHandle(m_process);
}

bool SessionEndWitness::Start() {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  // The process id keeps test processes running side by side apart. An old file is deleted, or its
  // "ready" would end the wait below too early.
  m_file = std::wstring(temp) + L"session_end_witness." + std::to_wstring(::GetCurrentProcessId()) + L".txt";
  ::DeleteFileW(m_file.c_str());
  std::wstring exe = ProgramFolder() + L"session_end_witness.exe";
  // The path goes without quotes because the witness takes its whole argument text as the path;
  // quotes would become part of the name.
  std::wstring cmd = L"\"" + exe + L"\" " + m_file;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  ::CloseHandle(pi.hThread);
  // Kept before the wait, so the destructor ends the witness even when Start returns false.
  m_process = pi.hProcess;
  // The unsigned difference stays right when the tick count wraps round to 0.
  for (DWORD start = ::GetTickCount(); ::GetTickCount() - start < 15000; ::Sleep(20))
    if (FileBytes(m_file).rfind("ready", 0) == 0) return true;
  return false;
}

uint64_t SessionEndWitness::Asked() const {
  std::string text = FileBytes(m_file);
  // Finds the first query, so later ones do not change the answer. In "ready\nquery 133\n" it
  // starts at 6 and the digits at 6 + 6 = 12.
  size_t at = text.find("query ");
  return at == std::string::npos ? 0 : std::strtoull(text.c_str() + at + 6, nullptr, 10);
}

// ---------------------------------------------------------------------------
// The program

Velmora::~Velmora() {
  if (m_process) {
    // Asks first and kills only what is still running after five seconds.
    if (Running()) Close(5000);
    if (Running()) Kill();
    ::CloseHandle(m_process);
  }
}

static HANDLE StartProgram() {
  std::wstring exe = ProgramFolder() + L"Velmora.exe";
  // CreateProcessW may write to its command line, so it gets a modifiable string rather than a
  // literal.
  std::wstring cmd = L"\"" + exe + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, ProgramFolder().c_str(), &si, &pi))
    return nullptr;
  ::CloseHandle(pi.hThread);
  return pi.hProcess;
}

bool Velmora::Start() {
  m_process = StartProgram();
  return m_process != nullptr;
}

bool Velmora::StartAndWait(DWORD timeoutMs) { return Start() && WaitForTray(timeoutMs) != nullptr; }

int Velmora::RunSecondStart(DWORD timeoutMs) {
  HANDLE p = StartProgram();
  if (!p) return -1;
  // Stays -1 when the time runs out: the process is then ended with 99, but that code is not read.
  DWORD code = static_cast<DWORD>(-1);
  if (::WaitForSingleObject(p, timeoutMs) == WAIT_OBJECT_0) ::GetExitCodeProcess(p, &code);
  else ::TerminateProcess(p, 99);
  ::CloseHandle(p);
  return static_cast<int>(code);
}

bool Velmora::Close(DWORD timeoutMs) {
  HWND tray = TrayWindow();
  // Without a hot-key window nothing is posted, and the result only tells whether the process ends
  // by itself in time.
  if (tray) ::PostMessageW(tray, WM_CLOSE, 0, 0);
  return WaitExit(timeoutMs);
}

void Velmora::Kill() {
  if (m_process) {
    ::TerminateProcess(m_process, 98);
    ::WaitForSingleObject(m_process, 5000);
  }
}

bool Velmora::Running() const { return m_process && ::WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT; }
bool Velmora::WaitExit(DWORD timeoutMs) const {
  return m_process && ::WaitForSingleObject(m_process, timeoutMs) == WAIT_OBJECT_0;
}
DWORD Velmora::ExitCode() const {
  // Also the answer when no process was started, so check Running to tell the two apart.
  DWORD code = STILL_ACTIVE;
  if (m_process) ::GetExitCodeProcess(m_process, &code);
  return code;
}

HWND WaitForTop(const wchar_t* title, DWORD timeoutMs) {
  HWND found = nullptr;
  uidriver::WaitFor([&] { return (found = ::FindWindowW(nullptr, title)) != nullptr && ::IsWindowVisible(found); },
                    timeoutMs);
  return found;
}

HWND TrayWindow() { return ::FindWindowW(nullptr, L"TORVEX_TRAY_WND"); }
HWND MainDialog() {
  HWND h = ::FindWindowW(nullptr, L"MainDlg");
  // A hidden dialog counts as closed, so WaitForMainDialog(false) is met by hiding as well as by
  // destroying it.
  return h && ::IsWindowVisible(h) ? h : nullptr;
}

bool WaitForMainDialog(bool open, DWORD timeoutMs) {
  return uidriver::WaitFor([&] { return (MainDialog() != nullptr) == open; }, timeoutMs);
}

HWND WaitForTray(DWORD timeoutMs) {
  HWND h = nullptr;
  uidriver::WaitFor([&] { return (h = TrayWindow()) != nullptr; }, timeoutMs);
  return h;
}

RECT ControlRect(HWND dialog, int id) {
  RECT r{};
  HWND c = ::GetDlgItem(dialog, id);
  // An absent control gives an all-zero rectangle. Otherwise the two corners are mapped from
  // screen to client coordinates: with the client area starting at x = 128, a button at screen x =
  // 545 gives left = 417.
  if (!c) return r;
  ::GetWindowRect(c, &r);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

bool ControlVisible(HWND dialog, int id) {
  HWND c = ::GetDlgItem(dialog, id);
  // A disabled control counts as not visible, and so does one whose dialog is hidden.
  return c && ::IsWindowVisible(c) && ::IsWindowEnabled(c);
}

void Press(unsigned scancode) { vmsim::pressButton(scancode); }

int VelmoraProcesses() { return CountProcessesContaining(L"Velmora.exe"); }

std::wstring SaveScreen(const wchar_t* name) {
  RECT r{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  return uidriver::SaveScreenPng(r, name);
}

}  // namespace velmora_e2e
