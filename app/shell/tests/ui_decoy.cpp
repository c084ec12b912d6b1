// Another process's window that bears a page's title: the close protocol must leave it
// alone. Usage: ui_decoy.exe <title> <log file>. Logs every page message it receives.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {
std::wstring g_log;

LRESULT CALLBACK DecoyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if ((msg >= WM_USER && msg < 0xC000) || msg == WM_COMMAND) {
        FILE* f = _wfopen(g_log.c_str(), L"a");
        if (f) {
            fprintf(f, "message 0x%x wParam %llu\n", msg, static_cast<unsigned long long>(wParam));
            fclose(f);
        }
        return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    g_log = argv[2];
    WNDCLASSW wc{};
    wc.lpfnWndProc = DecoyProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VelmoraDecoy";
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH));
    ::RegisterClassW(&wc);
    HWND hwnd = ::CreateWindowExW(WS_EX_TOPMOST, L"VelmoraDecoy", argv[1], WS_POPUP | WS_VISIBLE, 0, 0, 120, 60,
                                  nullptr, nullptr, wc.hInstance, nullptr);
    if (!hwnd) return 3;
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return 0;
}
