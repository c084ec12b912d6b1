// The Win32 round trips that the libraries and the program rely on, checked in
// the environment the tests run in: a fresh prefix of our own on a virtual display.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring TempFolder() {
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetTempPathW(MAX_PATH, path);
    return std::wstring(path, n);
}

TEST(Win32RoundTrip, WindowIsFoundByItsTitleAndAnswersCopyData) {
    static std::wstring received;
    WNDCLASSW wc = {};
    wc.lpszClassName = L"VelmoraRoundTrip";
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_COPYDATA) {
            auto* cds = reinterpret_cast<COPYDATASTRUCT*>(l);
            received.assign(static_cast<const wchar_t*>(cds->lpData), cds->cbData / sizeof(wchar_t));
            return cds->dwData == 0x7477696E ? TRUE : FALSE;
        }
        return DefWindowProcW(h, m, w, l);
    };
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND hwnd = CreateWindowW(wc.lpszClassName, L"VELMORA_ROUNDTRIP_WND", WS_OVERLAPPED, 0, 0, 100, 100,
                              nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(hwnd, nullptr);

    EXPECT_EQ(FindWindowW(nullptr, L"VELMORA_ROUNDTRIP_WND"), hwnd);
    EXPECT_EQ(FindWindowW(nullptr, L"velmora_roundtrip_wnd"), hwnd) << "title search ignores case";
    EXPECT_EQ(FindWindowW(nullptr, L"VELMORA_ROUNDTRIP"), nullptr) << "titles match whole";

    const wchar_t text[] = L"trace line\r\n";
    COPYDATASTRUCT cds = {0x7477696E, sizeof(text) - sizeof(wchar_t), const_cast<wchar_t*>(text)};
    DWORD_PTR result = 0;
    ASSERT_NE(SendMessageTimeoutW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG,
                                  1000, &result), 0);
    EXPECT_EQ(result, static_cast<DWORD_PTR>(TRUE));
    EXPECT_EQ(received, L"trace line\r\n");
    DestroyWindow(hwnd);
    EXPECT_EQ(FindWindowW(nullptr, L"VELMORA_ROUNDTRIP_WND"), nullptr);
}

TEST(Win32RoundTrip, PrivateProfileWritesAndReadsBack) {
    std::wstring ini = TempFolder() + L"velmora_roundtrip.ini";
    DeleteFileW(ini.c_str());
    ASSERT_TRUE(WritePrivateProfileStringW(L"PROJECT", L"WAKEUP_CODE", L"3F", ini.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(L"LOG", L"REASON", L"ignition off", ini.c_str()));

    wchar_t buf[64] = {};
    GetPrivateProfileStringW(L"PROJECT", L"WAKEUP_CODE", L"", buf, 64, ini.c_str());
    EXPECT_STREQ(buf, L"3F");
    GetPrivateProfileStringW(L"project", L"wakeup_code", L"", buf, 64, ini.c_str());
    EXPECT_STREQ(buf, L"3F") << "section and key names ignore case";
    GetPrivateProfileStringW(L"PROJECT", L"MISSING", L"default", buf, 64, ini.c_str());
    EXPECT_STREQ(buf, L"default");
    EXPECT_EQ(GetPrivateProfileIntW(L"PROJECT", L"MISSING", 7, ini.c_str()), 7u);
    GetPrivateProfileStringW(L"LOG", L"REASON", L"", buf, 5, ini.c_str());
    EXPECT_STREQ(buf, L"igni") << "a short buffer is filled and terminated";
    DeleteFileW(ini.c_str());
}

TEST(Win32RoundTrip, RegistryValueRoundTripInAFreshPrefix) {
    const wchar_t* key = L"Software\\VelmoraRoundTrip";
    HKEY h = nullptr;
    // Every test run gets a prefix of its own: nothing a previous run wrote is here.
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &h), ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    DWORD value = 0x3F;
    ASSERT_EQ(RegSetValueExW(h, L"KeyNumber", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    DWORD read = 0, size = sizeof read, type = 0;
    ASSERT_EQ(RegQueryValueExW(h, L"KeyNumber", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(read, 0x3Fu);
    RegCloseKey(h);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, key), ERROR_SUCCESS);
}

TEST(Win32RoundTrip, HardwareDescriptionKeyIsWritable) {
    // The simulated computer puts its BIOS values here at every start.
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\BIOS", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    const wchar_t v[] = L"KQD10QZ1";
    ASSERT_EQ(RegSetValueExW(h, L"BIOSVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(v), sizeof v),
              ERROR_SUCCESS);
    wchar_t out[32] = {};
    DWORD size = sizeof out - sizeof(wchar_t);
    ASSERT_EQ(RegQueryValueExW(h, L"BIOSVersion", nullptr, nullptr, reinterpret_cast<BYTE*>(out), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(out, v);
    RegCloseKey(h);
}

// A file of the Unix side (Wine shows its root as drive Z:), read to its end.
std::string UnixFile(const std::wstring& path) {
    std::string text;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return text;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n) text.append(buf, n);
    CloseHandle(f);
    return text;
}

TEST(Win32RoundTrip, EveryProcessOfTheRunHasItsHeapBelowTheSharedUserData) {
    // A Wine process (there is no preloader here) maps the shared user data at 0x7ffe0000
    // while it starts, after the kernel has placed its heap: a heap placed there at random
    // ends the start. The runner starts the processes of a run without address randomisation,
    // so a Wine process's heap follows the loader, far below. The processes of this run are
    // the Unix processes whose environment names this run's prefix.
    char prefix[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableA("VELMORA_PREFIX", prefix, MAX_PATH), 0u);
    const std::string marker = std::string("VELMORA_PREFIX=") + prefix;
    const unsigned long kAddrNoRandomize = 0x0040000;
    int wineProcesses = 0;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(L"Z:\\proc\\*", &entry);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        std::wstring pid = entry.cFileName;
        if (pid.find_first_not_of(L"0123456789") != std::wstring::npos) continue;
        std::wstring dir = L"Z:\\proc\\" + pid + L"\\";
        std::string environment = UnixFile(dir + L"environ");
        if (environment.find(marker + '\0') == std::string::npos) continue;
        std::string personality = UnixFile(dir + L"personality");
        std::string maps = UnixFile(dir + L"maps");
        if (personality.empty() || maps.empty()) continue;  // ended meanwhile
        std::string name(pid.begin(), pid.end());
        EXPECT_NE(std::stoul(personality, nullptr, 16) & kAddrNoRandomize, 0u) << "process " << name;
        size_t heap = maps.find("[heap]");
        if (maps.find("\n7ffe0000-") == std::string::npos || heap == std::string::npos) continue;
        ++wineProcesses;
        size_t line = maps.rfind('\n', heap) + 1;
        unsigned long long end = std::stoull(maps.substr(maps.find('-', line) + 1), nullptr, 16);
        EXPECT_LT(end, 0x7ffe0000ull) << "process " << name << ": " << maps.substr(line, heap + 6 - line);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    EXPECT_GE(wineProcesses, 2) << "this test and the Wine processes it runs beside";
}

}  // namespace
