// Shared fixture of the page tests (settings and status pages): a user-interface thread
// that hosts the pages (no main dialog: a page runs modally over nothing), a fresh
// simulated computer and main INI per test, the program's trace lines, and helpers that
// drive the pages with real mouse input and read back their controls, the EC and the INI.
// Each page family derives its fixture from PageTest and says how its pages are closed.
#pragma once

#include "MyBitmapButton.h"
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

namespace pagetest {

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
    bool Has(const std::wstring& line) { return Count(line) > 0; }
    // Lines equal to `line`.
    int Count(const std::wstring& line) {
        std::lock_guard<std::mutex> g(m_lock);
        int n = 0;
        for (const auto& l : m_lines) n += l == line ? 1 : 0;
        return n;
    }
    // Lines that begin with `head`.
    std::vector<std::wstring> Starting(const std::wstring& head) {
        std::lock_guard<std::mutex> g(m_lock);
        std::vector<std::wstring> out;
        for (const auto& l : m_lines)
            if (l.compare(0, head.size(), head) == 0) out.push_back(l);
        return out;
    }
    std::vector<std::wstring> Lines() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_lines;
    }
    bool WaitFor(const std::wstring& line, DWORD timeoutMs = 8000) {
        return uidriver::WaitFor([&] { return Has(line); }, timeoutMs);
    }
    std::string Dump() {
        std::lock_guard<std::mutex> g(m_lock);
        std::string out;
        for (const auto& l : m_lines) {
            for (wchar_t c : l) out += c < 128 ? static_cast<char>(c) : '?';
            out += '\n';
        }
        return out;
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

inline std::wstring IniText(const wchar_t* section, const wchar_t* key) {
    return mainini::ReadText(section, key, L"<missing>");
}

class PageTest : public ::testing::Test {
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

    // Closes what is open, innermost first, the way the page family is closed.
    virtual void CloseAll() = 0;
    // Notes that Open opened a page with that title (for CloseAll).
    virtual void Opened(const wchar_t* title) = 0;

    // A fresh computer of that model (customer id: the BIOS version's two characters)
    // with that main INI ([PROJECT] HARD_TYPE and CUSTOM_CODE; null leaves a key out).
    void Machine(int model, const wchar_t* hardType, const wchar_t* customCode = nullptr,
                 const char* customerId = nullptr) {
        ASSERT_TRUE(vmsim::selectModel(model, customerId));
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

    // Opens a page modally on the user-interface thread, as the main dialog does (the
    // page object is freed once its loop has ended); returns its window.
    template <class T> HWND Open(T*& page, const wchar_t* title, std::function<void(T*)> setup = nullptr) {
        m_done = false;
        page = nullptr;
        T** slot = &page;
        ui->Post([this, slot, setup] {
            T* p = new T();
            *slot = p;
            if (setup) setup(p);
            m_result = p->DoModal();
            AfxDeleteLater(p);
            *slot = nullptr;
            m_done = true;
        });
        HWND h = uidriver::WaitForWindow(title, 8000);
        uidriver::Settle(250);
        Opened(title);
        return h;
    }

    bool WaitClosed(DWORD timeoutMs = 15000) { return uidriver::WaitFor([this] { return m_done.load(); }, timeoutMs); }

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
    // Waits until a control shows that text; returns what it shows then.
    static std::wstring WaitText(HWND dlg, int id, const std::wstring& want, DWORD timeoutMs = 8000) {
        uidriver::WaitFor([&] { return Text(dlg, id) == want; }, timeoutMs);
        return Text(dlg, id);
    }
    int Sel(HWND dlg, int id) { return static_cast<int>(Send(::GetDlgItem(dlg, id), CB_GETCURSEL)); }
    // The state of a skinned button (read on the user-interface thread).
    int State(HWND dlg, int id) {
        return OnUi([&] {
            auto* b = dynamic_cast<CMyBitmapButton*>(CWnd::FromHandlePermanent(::GetDlgItem(dlg, id)));
            return b ? b->m_state : -1;
        });
    }
    // A control's rectangle in its dialog's client coordinates.
    static RECT Rect(HWND dlg, int id) {
        RECT r{};
        ::GetWindowRect(::GetDlgItem(dlg, id), &r);
        ::MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    // The whole screen (the page as it sits on the model's display).
    static std::wstring ScreenShot(const wchar_t* name) {
        uidriver::Settle(300);
        RECT screen{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        return uidriver::SaveScreenPng(screen, name);
    }
    // Whether the screen is that of the 1024x768 models.
    static bool TallScreen() { return ::GetSystemMetrics(SM_CYSCREEN) >= 768; }

    std::atomic<bool> m_done{true};
    std::atomic<INT_PTR> m_result{0};
};

}  // namespace pagetest
