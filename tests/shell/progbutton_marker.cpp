// A program for the programmable-button tests: when started it writes its command line
// into "<its own path>.started" (UTF-16), so a test sees which copy a button started. The
// file appears whole: it is written under another name and then renamed.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  wchar_t self[MAX_PATH + 16];
  DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 1;
  lstrcatW(self, L".started");
  wchar_t partial[MAX_PATH + 32];
  lstrcpyW(partial, self);
  lstrcatW(partial, L".partial");
  HANDLE h = ::CreateFileW(partial, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  const wchar_t* line = ::GetCommandLineW();
  DWORD written = 0;
  ::WriteFile(h, line, static_cast<DWORD>(lstrlenW(line) * sizeof(wchar_t)), &written, nullptr);
  ::CloseHandle(h);
  return ::MoveFileExW(partial, self, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
