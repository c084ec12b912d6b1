// The program's system utilities: start-up report, folders and INI paths,
// Windows shutdown, foreground, process counting and small text conversions.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

constexpr size_t kPathChars = MAX_PATH;  // 260, every path field below

// Set once by InitPaths / WindowsVersion / CheckWow64 before other threads start.
extern wchar_t StrWin[kPathChars];          // Windows folder, with "\"
extern wchar_t StrExePath[kPathChars];      // program folder, with "\"
extern wchar_t StrTempPath[kPathChars];     // TEMP folder, with "\" (after InitPaths)
extern wchar_t StrProgramPath[kPathChars];  // ProgramFiles, no "\" added
extern wchar_t strINIFile[kPathChars];      // public folder + "Velmora.INI"
extern wchar_t strKMINIFile[kPathChars];    // public folder + "km_config.ini"
extern bool bIsWow64;
extern int nOSCode;  // 0 unknown, 1 NT4, 2 2000, 3 XP, 4 XP64, 5 Vista, 6 Win7, 7 Win8/8.1

constexpr const wchar_t* kMainIniName = L"Velmora.INI";
constexpr const wchar_t* kKeyMapIniName = L"km_config.ini";
constexpr const wchar_t* kProgramImageName = L"Velmora.exe";
constexpr const wchar_t* kOnScreenKeyboardImage = L"osk.exe";

int CheckWow64();
int WindowsVersion();
void GetSystemInfoStrings();
void PrintLastError(const wchar_t* failedCall);

// Computes the folders and INI paths; returns StrExePath.
const wchar_t* InitPaths();

// The shared public data folder without a trailing backslash: PUBLIC, else
// ALLUSERSPROFILE, else CommonProgramFiles (an unset or empty variable, or one
// too long to hold the INI paths, is skipped); when none is usable, the
// program's own folder.
std::wstring FindPublicDataFolder();

// The public folder found by InitPaths (no trailing backslash) and the key map in it.
std::wstring GetPublicFolder();
std::wstring GetKmConfigPath();

// 8-bit text (ANSI code page) into buf of capacity wide characters, always
// terminated; false when it did not fit (buf then holds the cut text).
bool AnsiToWide(const char* text, wchar_t* buf, size_t capacity);

void ShutdownSystem();
void ForceForegroundWindow(HWND window);

// Number of running processes whose image name contains name (ignoring case);
// onHit, when given, is called with each hit's process id.
int CountProcessesContaining(const wchar_t* name, const std::function<void(DWORD)>& onHit = nullptr);
int MyDoProcess();

std::wstring GetFolderOfPath(const std::wstring& path);
bool StringToBool(const std::wstring& text);
std::wstring IntToWString(int value);
// Hexadecimal text (leading blanks and "0x" allowed, read up to the first
// other character) as an int; 0 for text without hex digits or a value above INT_MAX.
int HexStringToInt(const std::wstring& text);

// Bounded copy: at most capacity-1 characters and a terminator; false when cut.
bool CopyText(wchar_t* dest, size_t capacity, const wchar_t* src);

// The on-screen keyboard by its full path in the system folder (never looked
// up through the search path), and its start: nothing when one runs already;
// under WOW64 the file-system redirection is off around the start.
std::wstring OnScreenKeyboardPath();
bool StartOnScreenKeyboard(HWND owner, bool wow64);

// Starts the program of a key-map function: the stored file with its parameters apart.
// A full path to a program (.exe, .com) is started as that very file (no search path,
// no command interpreter, a path with spaces is never split into program and
// arguments); anything else (a document, a shortcut, a web address, a name on the search
// path) through the shell, a path with spaces quoted. False with the error code
// (GetLastError, or the shell's result when 32 or less) when nothing started.
bool StartProgramFile(const std::wstring& file, const std::wstring& params, DWORD* error = nullptr);
