/*
 * Gathers system helpers for the program: its global paths, Windows version and bitness, text
 * conversion, process search, window activation, shutdown and starting programs. InitPaths fills
 * the path globals and the public folder, and must run before they or GetPublicFolder and
 * GetKmConfigPath are used. WindowsVersion sets nOSCode and, through CheckWow64, bIsWow64. These
 * globals are written without a lock.
 */
#include "shellcore/sysutil.h"

#include "shellcore/trace.h"

#include <shellapi.h>
#include <tlhelp32.h>

#include <climits>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <mutex>
#include <vector>

wchar_t StrWin[kPathChars];
wchar_t StrExePath[kPathChars];
wchar_t StrTempPath[kPathChars];
wchar_t StrProgramPath[kPathChars];
wchar_t strINIFile[kPathChars];
wchar_t strKMINIFile[kPathChars];
// True on 64-bit x64 Windows whether the program itself is 32-bit or 64-bit; see CheckWow64.
bool bIsWow64 = false;
int nOSCode = 0;

namespace {

// Set by InitPaths and read through GetPublicFolder; empty until then.
wchar_t g_publicFolder[kPathChars];

// System-information values, kept for the report only.
wchar_t g_computerName[kPathChars];
wchar_t g_userName[kPathChars];
wchar_t g_systemFolder[kPathChars];
wchar_t g_windowsFolder[kPathChars];
wchar_t g_envValues[4][kPathChars];
BYTE g_languageLowByte = 0;

std::wstring EnvValue(const wchar_t* name) {
  wchar_t buf[kPathChars];
  DWORD n = GetEnvironmentVariableW(name, buf, kPathChars);
  // On success n leaves out the terminator; when the buffer is too small it is the size needed.
  // Both that case and an unset variable give an empty string, never a cut one.
  if (n == 0 || n >= kPathChars) return std::wstring();  // unset, empty or too long
  return std::wstring(buf, n);
}

void StripTrailingSeparators(std::wstring& s) {
  while (s.size() > 3 && (s.back() == L'\\' || s.back() == L'/')) s.pop_back();
}

}  // namespace

// Always terminates dest when it has room for at least one character, and returns false if the
// text was cut: "abcd" into a capacity of 4 leaves "abc". A null src counts as empty text. dest
// and src must not overlap.
bool CopyText(wchar_t* dest, size_t capacity, const wchar_t* src) {
  if (!dest || capacity == 0) return false;
  if (!src) src = L"";
  // The bounded length keeps the scan of src within capacity characters, however long the text is.
  size_t n = wcsnlen(src, capacity);
  bool fits = n < capacity;
  if (!fits) n = capacity - 1;
  wmemcpy(dest, src, n);
  dest[n] = L'\0';
  return fits;
}

int CheckWow64() {
  bIsWow64 = false;
  using IsWow64Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
  // The function is looked up at run time, so the program also loads on a Windows version that
  // lacks it.
  FARPROC proc = GetProcAddress(GetModuleHandleW(L"kernel32"), "IsWow64Process");
  TraceOut(L"fnIsWow64Process=<0X%llX>", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(proc)));
  if (proc) {
    BOOL wow = FALSE;
    IsWow64Fn fn = reinterpret_cast<IsWow64Fn>(reinterpret_cast<void*>(proc));
    if (!fn(GetCurrentProcess(), &wow)) {
      TraceOut(L"handle error");
    }
    bIsWow64 = wow != FALSE;
  }
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  // Under WOW64, GetSystemInfo reports an x86 processor, so AMD64 with the flag still false means
  // a native 64-bit process. The flag is set here as well, which makes it tell the bitness of
  // Windows.
  if (si.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 && !bIsWow64) {
    TraceOut(L"AMD64 & bIsWow64=0");
    bIsWow64 = true;
  }
  TraceOut(L"bIsWow64=<%d>", bIsWow64 ? 1 : 0);
  TraceOut(bIsWow64 ? L"64-bit" : L"32-bit");
  return bIsWow64 ? 1 : 0;
}

// Returns 1 for 32-bit Windows, 2 for 64-bit and 0 for a version not listed below, and sets
// nOSCode from 1 to 7 in the same way. For major version 6 the result depends on bIsWow64, so
// CheckWow64 has to run first.
int WindowsVersion() {
  TraceOut(L"WindowsVersion()");
  OSVERSIONINFOW vi;
  ZeroMemory(&vi, sizeof vi);
  // GetVersionExW fails unless the structure's size is filled in beforehand.
  vi.dwOSVersionInfoSize = sizeof vi;
  GetVersionExW(&vi);
  wchar_t text[256];
  swprintf(text, 256, L"<%d.%d.%d><%ls>", static_cast<int>(vi.dwMajorVersion), static_cast<int>(vi.dwMinorVersion),
           static_cast<int>(vi.dwBuildNumber), vi.szCSDVersion);
  text[255] = L'\0';
  TraceOut(L"OS=<%ls>", text);
  DWORD type = 0;
  GetProductInfo(vi.dwMajorVersion, vi.dwMinorVersion, 0, 0, &type);
  TraceOut(L"dwType=<0X%X>", static_cast<unsigned>(type));
  CheckWow64();

  nOSCode = 0;
  int result = 0;
  if (vi.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    DWORD major = vi.dwMajorVersion, minor = vi.dwMinorVersion;
    if (major == 4) {
      nOSCode = 1; result = 1; TraceOut(L"OS=NT40");
    } else if (major == 5 && minor == 0) {
      nOSCode = 2; result = 1; TraceOut(L"OS=Win2000");
    } else if (major == 5 && minor == 1) {
      nOSCode = 3; result = 1; TraceOut(L"OS=XP");
    } else if (major == 5 && minor == 2) {
      nOSCode = 4; result = 2; TraceOut(L"OS=XP64");
    } else if (major == 6) {
      result = bIsWow64 ? 2 : 1;
      TraceOut(L"PlatformID=%d", result);
      if (minor == 0) {
        nOSCode = 5; TraceOut(L"OS=Vista");
      } else if (minor == 1) {
        nOSCode = 6; TraceOut(L"OS=Windows_7");
      } else if (minor == 2 || minor == 3) {
        nOSCode = 7; TraceOut(L"OS=Windows_8");
      }
    }
  }
  g_languageLowByte = static_cast<BYTE>(GetSystemDefaultLangID() & 0xFF);
  TraceOut(L"---------------------");
  return result;
}

void PrintLastError(const wchar_t* failedCall) {
  // Must stay the first call, since any other Windows call could replace the error code.
  DWORD code = GetLastError();
  wchar_t text[256] = L"";
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                 MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, 256, nullptr);
  text[255] = L'\0';
  // Cuts the message at its first control character, then removes closing dots and blanks: "Access
  // is denied." followed by CR LF becomes "Access is denied".
  wchar_t* p = text;
  while (*p && (*p >= 32 || *p == L'\t')) ++p;
  *p = L'\0';
  while (p > text && (p[-1] == L'.' || p[-1] <= 32)) *--p = L'\0';
  wprintf(L"\n\t%ls failed with error %lu (%ls)", failedCall ? failedCall : L"", code, text);
}

void GetSystemInfoStrings() {
  DWORD n = kPathChars;
  if (!GetComputerNameW(g_computerName, &n)) PrintLastError(L"GetComputerName");
  // n is both input and output. GetComputerNameW has left the name's length in it, so the capacity
  // must be set again.
  n = kPathChars;
  if (!GetUserNameW(g_userName, &n)) PrintLastError(L"GetUserName");
  if (!GetSystemDirectoryW(g_systemFolder, kPathChars)) PrintLastError(L"GetSystemDirectory");
  if (!GetWindowsDirectoryW(g_windowsFolder, kPathChars)) PrintLastError(L"GetWindowsDirectory");
  const wchar_t* vars[4] = {L"%OS%", L"%PATH%", L"%HOMEPATH%", L"%TEMP%"};
  for (int i = 0; i < 4; ++i) {
    wchar_t buf[kPathChars];
    // The size returned includes the terminator. A variable that is not set stays as written, so
    // "%OS%" would then be stored unexpanded.
    DWORD need = ExpandEnvironmentStringsW(vars[i], buf, kPathChars);
    if (need > kPathChars) {
      wprintf(L"\n\t(Buffer too small to expand: \"%ls\")", vars[i]);
    } else if (need == 0) {
      PrintLastError(L"ExpandEnvironmentStrings");
    } else {
      CopyText(g_envValues[i], kPathChars, buf);
    }
  }
}

// Takes the first of three environment folders that is set and short enough, then the program's
// own folder, then "C:". Too long a folder is passed over because the INI paths built from it
// would be cut.
std::wstring FindPublicDataFolder() {
  // Room for the longer of the two INI names behind the folder.
  const size_t maxFolder = kPathChars - 1 - wcslen(kKeyMapIniName) - 1;
  for (const wchar_t* name : {L"PUBLIC", L"ALLUSERSPROFILE", L"CommonProgramFiles"}) {
    std::wstring v = EnvValue(name);
    StripTrailingSeparators(v);
    if (!v.empty() && v.size() <= maxFolder) return v;
  }
  wchar_t exe[kPathChars];
  DWORD n = GetModuleFileNameW(nullptr, exe, kPathChars);
  if (n == 0 || n >= kPathChars) return std::wstring(L"C:");
  std::wstring folder = GetFolderOfPath(exe);
  if (folder.size() > maxFolder) return std::wstring(L"C:");
  return folder;
}

// Fills the global paths and returns StrExePath, which points to the global buffer and must not be
// freed. StrExePath keeps its closing backslash, so file names can be appended directly.
const wchar_t* InitPaths() {
  wchar_t buf[kPathChars];
  // Asking for one character less leaves room for the backslash appended below, besides the
  // terminator.
  UINT n = GetWindowsDirectoryW(buf, kPathChars - 1);
  if (n == 0 || n >= kPathChars - 1) buf[0] = L'\0';
  std::wstring win = buf;
  win += L"\\";
  CopyText(StrWin, kPathChars, win.c_str());
  TraceOutLong(L"StrWin=<%ls>", StrWin);

  // A return equal to the buffer size means a cut path, which is replaced by an empty one.
  DWORD len = GetModuleFileNameW(nullptr, buf, kPathChars);
  if (len == 0 || len >= kPathChars) buf[0] = L'\0';
  wchar_t* slash = wcsrchr(buf, L'\\');
  if (slash) slash[1] = L'\0';
  CopyText(StrExePath, kPathChars, buf);
  TraceOutLong(L"StrExePath=<%ls>", StrExePath);

  std::wstring pub = FindPublicDataFolder();
  CopyText(g_publicFolder, kPathChars, pub.c_str());
  std::wstring pubSlash = pub + L"\\";
  CopyText(StrTempPath, kPathChars, pubSlash.c_str());
  TraceOutLong(L"StrTempPath=<%ls>", StrTempPath);

  CopyText(StrProgramPath, kPathChars, EnvValue(L"ProgramFiles").c_str());
  TraceOutLong(L"StrProgramPath=<%ls>", StrProgramPath);

  CopyText(strINIFile, kPathChars, (pubSlash + kMainIniName).c_str());
  TraceOutLong(L"strINIFile=<%ls>", strINIFile);
  CopyText(strKMINIFile, kPathChars, (pubSlash + kKeyMapIniName).c_str());
  TraceOutLong(L"strKMINIFile=<%ls>", strKMINIFile);

  std::wstring temp = EnvValue(L"TEMP");
  StripTrailingSeparators(temp);
  temp += L"\\";
  CopyText(StrTempPath, kPathChars, temp.c_str());
  TraceOutLong(L"StrTempPath=<%ls>", StrTempPath);
  return StrExePath;
}

std::wstring GetPublicFolder() { return std::wstring(g_publicFolder); }

std::wstring GetKmConfigPath() { return GetPublicFolder() + L"\\" + kKeyMapIniName; }

// Converts from the ANSI code page. Null text gives an empty buffer and true; text that does not
// fit is cut and gives false.
bool AnsiToWide(const char* text, wchar_t* buf, size_t capacity) {
  if (!buf || capacity == 0) return false;
  buf[0] = L'\0';
  if (!text) return true;
  int cap = capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
  // The length -1 makes the call convert the terminator too, so success leaves buf terminated. The
  // capacity is limited first because the call takes an int.
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, buf, cap);
  if (n > 0) return true;
  // Did not fit: keep as much as fits, terminated.
  int need = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (need <= 0) return false;
  std::wstring all(static_cast<size_t>(need), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, &all[0], need);
  CopyText(buf, capacity, all.c_str());
  return false;
}

// ExitWindowsEx needs the shutdown privilege enabled in the process token, and holding it is not
// enough. The request is made even if the token could not be opened, and its result is not
// returned.
void ShutdownSystem() {
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    TOKEN_PRIVILEGES tp;
    ZeroMemory(&tp, sizeof tp);
    LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &tp.Privileges[0].Luid);
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
    CloseHandle(token);
  }
  ExitWindowsEx(EWX_SHUTDOWN, 0);
}

// Windows normally refuses to let a background thread take the foreground. Joining the input queue
// of the foreground thread and setting the lock timeout to 0 gets round that for the call. Neither
// is needed when there is no foreground window or it belongs to this thread.
void ForceForegroundWindow(HWND window) {
  if (!IsWindow(window)) return;
  DWORD self = GetCurrentThreadId();
  HWND fg = GetForegroundWindow();
  DWORD fgThread = fg ? GetWindowThreadProcessId(fg, nullptr) : 0;
  bool attached = false;
  DWORD savedTimeout = 0;
  if (fgThread != 0 && fgThread != self) {
    AttachThreadInput(self, fgThread, TRUE);
    SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &savedTimeout, 0);
    SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
    AllowSetForegroundWindow(ASFW_ANY);
    attached = true;
  }
  SetForegroundWindow(window);
  if (attached) {
    // Puts back the user's own timeout, which matters because SPIF_UPDATEINIFILE stored the 0 in
    // the user profile. The value itself travels in the pointer argument, not an address.
    SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<PVOID>(static_cast<UINT_PTR>(savedTimeout)),
                          SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
    AttachThreadInput(self, fgThread, FALSE);
    // Detaching the input queues can leave no window active (Wine does): ask once more.
    if (GetForegroundWindow() != window) SetForegroundWindow(window);
  }
}

// Matches any part of the image name without regard to case, so "shell.exe" also counts
// "MyShell.EXE". Returns 0 for an empty name and when no snapshot could be taken. onHit may be
// empty; otherwise it runs on the calling thread for each match.
int CountProcessesContaining(const wchar_t* name, const std::function<void(DWORD)>& onHit) {
  if (!name || !*name) return 0;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return 0;
  std::wstring needle = name;
  for (auto& c : needle) c = static_cast<wchar_t>(towlower(c));
  int count = 0;
  PROCESSENTRY32W pe;
  // Process32FirstW fails if dwSize is not set.
  pe.dwSize = sizeof pe;
  for (BOOL ok = Process32FirstW(snap, &pe); ok; ok = Process32NextW(snap, &pe)) {
    std::wstring image(pe.szExeFile, wcsnlen(pe.szExeFile, MAX_PATH));
    for (auto& c : image) c = static_cast<wchar_t>(towlower(c));
    if (image.find(needle) != std::wstring::npos) {
      if (onHit) onHit(pe.th32ProcessID);
      ++count;
    }
  }
  CloseHandle(snap);
  return count;
}

int MyDoProcess() {
  return CountProcessesContaining(kOnScreenKeyboardImage, [](DWORD pid) {
    TraceOut(L"=====<%d><%ls> found !!!", static_cast<int>(pid), kOnScreenKeyboardImage);
  });
}

// Decides by the text alone, without looking at the disk. "C:\A\b.txt" and "C:\A\" both give
// "C:\A", while "C:\A\b" has no dot after the last separator and is returned whole as a folder.
// Without a separator the result is empty.
std::wstring GetFolderOfPath(const std::wstring& path) {
  size_t s = path.find_last_of(L"\\/");
  if (s == std::wstring::npos) return std::wstring();
  if (s == path.size() - 1) return path.substr(0, s);
  size_t d = path.find_last_of(L'.');
  if (d != std::wstring::npos && d > s) return path.substr(0, s);
  return path;
}

// Looks at the first seven characters. "TRUE" in any case is true, and so is a number other than
// 0, such as "2" or "-1"; empty text and other words are false.
bool StringToBool(const std::wstring& text) {
  std::wstring t = text.substr(0, 7);
  for (auto& c : t) c = static_cast<wchar_t>(towlower(c));
  if (t == L"true") return true;
  if (t == L"false") return false;
  wchar_t* end = nullptr;
  long v = wcstol(t.c_str(), &end, 10);
  if (end == t.c_str()) return false;  // not a number
  return v != 0;
}

std::wstring IntToWString(int value) {
  // The longest result, "-2147483648", takes 11 characters and a terminator.
  wchar_t buf[16];
  swprintf(buf, 16, L"%d", value);
  return buf;
}

// Skips leading blanks and an optional 0x, then reads up to the first character that is no hex
// digit: "0x1Fz" gives 31. Without digits the result is 0.
int HexStringToInt(const std::wstring& text) {
  size_t i = 0;
  while (i < text.size() && iswspace(text[i])) ++i;
  if (i + 1 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X')) i += 2;
  unsigned long long v = 0;
  bool any = false;
  for (; i < text.size(); ++i) {
    wchar_t c = text[i];
    int d;
    if (c >= L'0' && c <= L'9') d = c - L'0';
    else if (c >= L'a' && c <= L'f') d = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F') d = c - L'A' + 10;
    else break;
    any = true;
    v = v * 16 + static_cast<unsigned>(d);
    // Checked after each digit, so v cannot overflow. 7FFFFFFF is the largest value returned;
    // anything above it gives 0.
    if (v > static_cast<unsigned long long>(INT_MAX)) return 0;
  }
  return any ? static_cast<int>(v) : 0;
}

std::wstring OnScreenKeyboardPath() {
  wchar_t win[kPathChars];
  UINT n = GetWindowsDirectoryW(win, kPathChars);
  if (n == 0 || n >= kPathChars) return std::wstring();
  std::wstring path = win;
  if (path.back() != L'\\') path += L'\\';
  // System32 itself, also for a 32-bit program (redirection is off around the start).
  return path + L"System32\\" + kOnScreenKeyboardImage;
}

// Returns true if the keyboard is already running, without starting a second one.
bool StartOnScreenKeyboard(HWND owner, bool wow64) {
  if (MyDoProcess() > 0) return true;
  std::wstring path = OnScreenKeyboardPath();
  if (path.empty()) return false;
  PVOID redirection = nullptr;
  // A 32-bit program would otherwise be sent from System32 to SysWOW64. In a native 64-bit process
  // the call fails, so nothing is reverted later. The setting belongs to this thread and must be
  // restored after the start.
  bool redirectionOff = wow64 && Wow64DisableWow64FsRedirection(&redirection);
  HINSTANCE r = ShellExecuteW(owner, nullptr, path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  if (redirectionOff) Wow64RevertWow64FsRedirection(redirection);
  // ShellExecuteW reports success with a value above 32; the HINSTANCE is not a real handle.
  return reinterpret_cast<INT_PTR>(r) > 32;
}

namespace {

bool IsFullPath(const std::wstring& file) {
  if (file.size() >= 3 && iswalpha(file[0]) && file[1] == L':' && (file[2] == L'\\' || file[2] == L'/')) return true;
  return file.size() >= 3 && file[0] == L'\\' && file[1] == L'\\';
}

bool HasProgramExtension(const std::wstring& file) {
  size_t dot = file.find_last_of(L'.');
  // A separator after the last dot means the dot belongs to a folder name, as in "C:\v1.0\tool".
  if (dot == std::wstring::npos || file.find_first_of(L"\\/", dot) != std::wstring::npos) return false;
  std::wstring ext = file.substr(dot);
  return _wcsicmp(ext.c_str(), L".exe") == 0 || _wcsicmp(ext.c_str(), L".com") == 0;
}

}  // namespace

// Starts a full path to an .exe or .com directly and leaves everything else, such as documents or
// bare names, to the shell. On success the error is 0; error may be null.
bool StartProgramFile(const std::wstring& stored, const std::wstring& params, DWORD* error) {
  DWORD ignored = 0;
  DWORD& err = error ? *error : ignored;
  err = 0;
  // A file written in quotes is the file between them; a quote anywhere else names none.
  std::wstring file = stored;
  if (file.size() >= 2 && file.front() == L'"' && file.back() == L'"') file = file.substr(1, file.size() - 2);
  if (file.empty() || file.find(L'"') != std::wstring::npos) {
    err = ERROR_INVALID_NAME;
    return false;
  }
  if (IsFullPath(file) && HasProgramExtension(file)) {
    // The quotes keep a path with blanks together as the first argument of the new program.
    std::wstring line = L"\"" + file + L"\"";
    if (!params.empty()) line += L" " + params;
    // CreateProcessW may write to its command line, so it gets a modifiable, terminated copy.
    std::vector<wchar_t> buf(line.begin(), line.end());
    buf.push_back(L'\0');
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(file.c_str(), buf.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      err = GetLastError();
      return false;
    }
    // Closing the handles does not end the new process; keeping them open would leak two handles
    // per start.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
  }
  std::wstring target = file.find(L' ') != std::wstring::npos ? L"\"" + file + L"\"" : file;
  HINSTANCE r = ShellExecuteW(nullptr, L"open", target.c_str(), params.empty() ? nullptr : params.c_str(), nullptr,
                              SW_SHOW);
  if (reinterpret_cast<INT_PTR>(r) <= 32) {
    // This code is ShellExecuteW's own return value of 32 or less, whereas the direct start above
    // reports GetLastError.
    err = static_cast<DWORD>(reinterpret_cast<INT_PTR>(r));
    return false;
  }
  return true;
}
