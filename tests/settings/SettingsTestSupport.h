// Shared fixture of the settings pages' tests: a user-interface thread that hosts the
// pages (no main dialog: the page runs modally over nothing), a fresh simulated computer
// and main INI per test, the trace lines, and helpers that drive the pages with real
// mouse input and read back their controls, the EC and the INI.
#pragma once

#include "HU_SysPowerMgtDlg.h"
#include "HU_SysPowerMgtVSetDlg.h"
#include "HU_SystemSettingDlg.h"
#include "MyMessageboxDlg.h"
#include "UiDriver.h"

#include <gtest/gtest.h>
#include <shellcore/mainini.h>
#include <shellcore/trace.h>
#include <vmsim/control.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace stest {

constexpr const wchar_t* kIniPath = L"C:\\users\\Public\\Velmora.INI";

// Trace lines of the program (TraceOut / TraceOutLong), as sent.
class TraceLog {
public:
    static TraceLog& Get() {
        static TraceLog log;
        return log;
    }
    void Add(const wchar_t* line) {
        std::wstring s(line);
        while (!s.empty() && (s.back() == L'\n' || s.back() == L'\r')) s.pop_back();
        std::lock_guard<std::mutex> g(m_lock);
        m_lines.push_back(s);
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_lock);
        m_lines.clear();
    }
    bool Has(const std::wstring& line) {
        std::lock_guard<std::mutex> g(m_lock);
        for (const auto& l : m_lines)
            if (l == line) return true;
        return false;
    }
    std::vector<std::wstring> Lines() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_lines;
    }

private:
    std::mutex m_lock;
    std::vector<std::wstring> m_lines;
};

inline uint8_t Ec(uint32_t addr) { return vmsim::read(vmsim::Space::Ec, addr); }
inline void SetEc(uint32_t addr, uint8_t v) { vmsim::write(vmsim::Space::Ec, addr, v); }

inline std::wstring Narrow(const std::string& s) { return std::wstring(s.begin(), s.end()); }
inline std::string ToUtf8(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

class SettingsTest : public ::testing::Test {
protected:
    inline static uidriver::UiThread* ui = nullptr;

    static void SetUpTestSuite() {
        SetTraceDebugSink([](const wchar_t* line) { TraceLog::Get().Add(line); });
        mainini::SetPath(kIniPath);
        if (!ui) {
            ui = new uidriver::UiThread();
            ui->Run([] { SetMessageboxUiThread(); });
        }
    }
    // The user-interface thread stays for the whole process: ending it runs the
    // framework's last idle work, which frees one block twice (seen with
    // WINEDEBUG=warn+heap in the skinned-control tests too) and can crash the exit.
    static void TearDownTestSuite() {}

    void SetUp() override {
        vmsim::clearFaults();
        ::DeleteFileW(kIniPath);
        TraceLog::Get().Clear();
    }

    void TearDown() override {
        CloseAll();
        vmsim::clearFaults();
    }

    // A fresh computer of that model with that main INI ([PROJECT] HARD_TYPE and
    // CUSTOM_CODE; null leaves a key out).
    void Machine(int model, const wchar_t* hardType, const wchar_t* customCode = nullptr) {
        ASSERT_TRUE(vmsim::selectModel(model));
        ::DeleteFileW(kIniPath);
        if (hardType) mainini::WriteText(L"PROJECT", L"HARD_TYPE", hardType);
        if (customCode) mainini::WriteText(L"PROJECT", L"CUSTOM_CODE", customCode);
    }

    // Runs fn on the user-interface thread (inside whatever modal loop runs there).
    template <class F> auto OnUi(F f) -> decltype(f()) {
        decltype(f()) r{};
        ui->Run([&] { r = f(); });
        return r;
    }

    // Opens a page modally on the user-interface thread; returns its window.
    template <class T> HWND Open(T*& page, const wchar_t* title, std::function<void(T*)> setup = nullptr) {
        m_done = false;
        page = nullptr;
        T** slot = &page;
        ui->Post([this, slot, setup] {
            T* p = new T();
            *slot = p;
            if (setup) setup(p);
            p->DoModal();
            AfxDeleteLater(p);
            m_done = true;
        });
        HWND h = uidriver::WaitForWindow(title, 8000);
        uidriver::Settle(250);
        m_open.push_back(title);
        return h;
    }

    bool WaitClosed() { return uidriver::WaitFor([this] { return m_done.load(); }, 15000); }

    // Closes what is open, innermost first, the way the close protocol does.
    void CloseAll() {
        for (const wchar_t* t : {L"MyMessagebox", TITLE_SYS_POWERMGT_12V, TITLE_SYS_POWERMGT_24V,
                                 TITLE_SYS_POWERMGT_36V, TITLE_SYS_POWERMGT_48V, TITLE_SYS_POWERMGT,
                                 TITLE_WATCHDOG_SIMULATE, TITLE_SYS_WATCHDOG, TITLE_SYS_IOCONF, TITLE_SYS_WAKEUP,
                                 TITLE_SYS_BRIGHTNESS, TITLE_SYSTEM_SETTING}) {
            HWND h = AfxFindProcessWindow(t);
            if (h) ::PostMessageW(h, WM_COMMAND, IDCANCEL, 0);
            if (h) uidriver::WaitForNoWindow(t, 5000);
        }
        if (!m_open.empty()) WaitClosed();
        m_open.clear();
        uidriver::Settle(100);
    }

    // Clicks a control of a window with the mouse.
    static void Click(HWND dlg, int id) { uidriver::ClickWindow(::GetDlgItem(dlg, id)); }

    // The message box: waits for it, returns its text, presses OK.
    static std::wstring AnswerMessageBox(DWORD timeoutMs = 8000) {
        HWND box = uidriver::WaitForWindow(TITLE_MY_MESSAGEBOX, timeoutMs);
        if (!box) return L"<no message box>";
        uidriver::Settle(200);
        std::wstring text = uidriver::TextOf(::GetDlgItem(box, 1277));
        uidriver::ClickWindow(::GetDlgItem(box, 1233));
        uidriver::WaitForNoWindow(TITLE_MY_MESSAGEBOX, 5000);
        return text;
    }

    // A message sent on the user-interface thread, as the program's own windows send
    // them (the pages are never sent messages from another thread).
    LRESULT Send(HWND h, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
        return OnUi([=] { return ::SendMessageW(h, msg, wParam, lParam); });
    }

    // A selection in a combo box as the user makes it (the page gets CBN_SELCHANGE).
    void Select(HWND dlg, int comboId, int pos) {
        HWND combo = ::GetDlgItem(dlg, comboId);
        Send(combo, CB_SETCURSEL, static_cast<WPARAM>(pos), 0);
        ::PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(comboId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    }

    static bool Visible(HWND dlg, int id) { return ::IsWindowVisible(::GetDlgItem(dlg, id)) != FALSE; }
    static bool Enabled(HWND dlg, int id) { return ::IsWindowEnabled(::GetDlgItem(dlg, id)) != FALSE; }
    static std::wstring Text(HWND dlg, int id) { return uidriver::TextOf(::GetDlgItem(dlg, id)); }
    int Sel(HWND dlg, int id) { return static_cast<int>(Send(::GetDlgItem(dlg, id), CB_GETCURSEL)); }
    // The state of a skinned button (read on the user-interface thread).
    int State(HWND dlg, int id) {
        return OnUi([&] {
            auto* b = dynamic_cast<CMyBitmapButton*>(CWnd::FromHandlePermanent(::GetDlgItem(dlg, id)));
            return b ? b->m_state : -1;
        });
    }

    static std::wstring Shot(HWND hwnd, const wchar_t* name) {
        uidriver::Settle(300);
        return uidriver::SaveWindowPng(hwnd, name, 0);
    }
    // The whole screen (the page as it sits on the model's display).
    static std::wstring ScreenShot(const wchar_t* name) {
        uidriver::Settle(300);
        RECT screen{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        return uidriver::SaveScreenPng(screen, name);
    }

    std::atomic<bool> m_done{true};
    std::vector<const wchar_t*> m_open;
};

}  // namespace stest
