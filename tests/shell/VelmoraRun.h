// End-to-end driving of Velmora.exe on the simulated computer: starts the program beside
// the test (bin/), collects its trace lines as the trace viewer would, reads its INI
// files, finds its windows, and stops it the way Windows would (WM_CLOSE to its main
// window).
#pragma once

#include <windows.h>

#include "../support/FileBytes.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace velmora_e2e {

// A window of class "MfxTraceWindow" in this process: the program sends its trace lines
// here (WM_COPYDATA), so a test sees exactly what a developer's trace viewer shows.
//
// Each line keeps the time it arrived (GetSystemTimeAsFileTime, the clock of the simulated
// machine's access log). The program sends a line and waits until it is taken, so its
// arrival lies after everything the sending thread did before the line and before
// everything it does after it.
class TraceViewer {
 public:
  struct TimedLine {
    uint64_t time;  // FILETIME units
    std::wstring text;
  };
  TraceViewer();
  ~TraceViewer();
  void Clear();
  bool Has(const std::wstring& text) const;
  size_t Count(const std::wstring& text) const;
  bool WaitFor(const std::wstring& text, DWORD timeoutMs = 8000) const;
  std::vector<std::wstring> Lines() const;
  std::vector<TimedLine> TimedLines() const;
  std::wstring Dump() const;  // for failure messages
  // Takes no more lines: its window goes (the lines so far stay). See SessionEndWitness.
  void Stop();

 private:
  static DWORD WINAPI Main(LPVOID self);
  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
  mutable std::mutex m_lock;
  std::vector<std::wstring> m_lines;
  std::vector<uint64_t> m_times;  // arrival of each line
  HANDLE m_thread = nullptr;
  HANDLE m_ready = nullptr;
  DWORD m_threadId = 0;
  HWND m_hwnd = nullptr;
};

// The program's folder (this test's folder), with "\".
std::wstring ProgramFolder();
// The public folder the program uses and its two INI files.
std::wstring PublicFolder();
std::wstring MainIni();
std::wstring KeyMapIni();
std::wstring ReadIni(const wchar_t* section, const wchar_t* key, const std::wstring& path = MainIni());
void WriteIni(const wchar_t* section, const wchar_t* key, const wchar_t* value, const std::wstring& path = MainIni());
// Removes both INI files (a first start on a fresh machine).
void RemoveIniFiles();
// Copies the model's default files to the public folder and edits nothing else
// (so that a test can change a value before the start).
void InstallDefaults(const wchar_t* mainDefault, const wchar_t* keyMapDefault);
// Writes text as a UTF-16LE file with a byte-order mark.
bool WriteUtf16File(const std::wstring& path, const std::wstring& text);

// The simulated serial devices that the default INI files describe.
void RegisterDefaultDevices(int modemPort = 5, int gpsPort = 6, int vehiclePort = 7);

// A shut-down that the program starts (ignition off) ends the session under Wine: each
// process that has a top-level window is asked, one after the other in the order they were
// started, and ended once it has answered (the test's own with exit code 0, as it was
// started first). So before such a shut-down the test's trace viewer stops (the test then
// has no window and is not asked), and the witness, a process started after the program,
// is asked after it and refuses the end, which stops there; the time the witness was asked
// tells when the program had answered the query and the end.
class SessionEndWitness {
 public:
  SessionEndWitness() = default;
  ~SessionEndWitness();
  SessionEndWitness(const SessionEndWitness&) = delete;
  SessionEndWitness& operator=(const SessionEndWitness&) = delete;
  // Starts it (after the program) and waits until its window is there.
  bool Start();
  // When the end of the session reached it (FILETIME units), 0 when it has not yet.
  uint64_t Asked() const;

 private:
  HANDLE m_process = nullptr;
  std::wstring m_file;
};

class Velmora {
 public:
  Velmora() = default;
  ~Velmora();
  // Starts the program; false when the process could not be created.
  bool Start();
  // Starts it and waits for the hot-key window.
  bool StartAndWait(DWORD timeoutMs = 15000);
  // Runs a second start and waits for it to end; returns its exit code (or -1).
  static int RunSecondStart(DWORD timeoutMs = 20000);
  // WM_CLOSE to the hot-key window, then waits for the process to end.
  bool Close(DWORD timeoutMs = 10000);
  void Kill();
  bool Running() const;
  bool WaitExit(DWORD timeoutMs) const;
  DWORD ExitCode() const;
  HANDLE Process() const { return m_process; }

 private:
  HANDLE m_process = nullptr;
};

// A visible top-level window of the program (another process) by its title (waits for it).
HWND WaitForTop(const wchar_t* title, DWORD timeoutMs = 8000);
using testfiles::FileBytes;

HWND TrayWindow();
HWND MainDialog();
bool WaitForMainDialog(bool open, DWORD timeoutMs = 8000);
HWND WaitForTray(DWORD timeoutMs = 15000);

// A button of the main dialog: its rectangle relative to the dialog's client area.
RECT ControlRect(HWND dialog, int id);
bool ControlVisible(HWND dialog, int id);

// Presses a hardware button of the simulated computer and lets the program handle it.
void Press(unsigned scancode);
// Number of running Velmora.exe processes.
int VelmoraProcesses();
// Saves the whole screen as <artifacts>\shell\<name>.png (ImageMagick not needed: GDI).
std::wstring SaveScreen(const wchar_t* name);

}  // namespace velmora_e2e
