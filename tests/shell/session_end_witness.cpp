// A witness of the end of the session for the tests whose program shuts Windows down (an
// ignition-off or under-voltage event). Wine ends a session by asking the windows of each
// process in turn, in the order the processes were started, and then ends every process;
// the witness, started after the program, is asked after it and refuses the end, so that
// the session, the test with it, goes on. When it is asked it appends "query <FILETIME>"
// to the file named by its command line, whose first line "ready" tells that its window is
// there; it ends by itself after two minutes, or on WM_CLOSE.
#include <windows.h>

#include <cstdio>

namespace {

wchar_t g_path[MAX_PATH];

void Append(const char* text) {
  HANDLE h = ::CreateFileW(g_path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(h, text, static_cast<DWORD>(lstrlenA(text)), &written, nullptr);
  ::CloseHandle(h);
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_QUERYENDSESSION) {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    char line[64];
    std::snprintf(line, sizeof line, "query %llu\n",
                  (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    Append(line);
    return FALSE;
  }
  if (msg == WM_CLOSE || (msg == WM_TIMER && wParam == 1)) {
    ::DestroyWindow(hwnd);
    return 0;
  }
  if (msg == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR cmdLine, int) {
  lstrcpynW(g_path, cmdLine, MAX_PATH);
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.lpszClassName = L"VelmoraSessionEndWitness";
  ::RegisterClassW(&wc);
  HWND hwnd = ::CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"Session end witness", WS_POPUP, 0, 0, 1, 1,
                                nullptr, nullptr, instance, nullptr);
  if (!hwnd) return 1;
  ::SetTimer(hwnd, 1, 120000, nullptr);
  Append("ready\n");
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
  return 0;
}
