// The test page on the user-interface thread, opened before each test and closed after.
#pragma once

#include "MyMessageboxDlg.h"
#include "TestPages.h"
#include "UiDriver.h"
#include "test_ids.h"

#include <gtest/gtest.h>

#include <atomic>

// Gives each test a live modal page on a UI thread that the whole suite shares, while the test
// body runs on the test thread. SetUp queues the modal loop with Post, because Run would wait
// until DoModal returned, and then finds the window by its title. TearDown posts a cancel and
// waits for done, so one page is gone before the next opens. The page object belongs to the UI
// thread, so test code reaches its members through OnUi or ui->Run.
class PageTest : public ::testing::Test {
protected:
    static uidriver::UiThread* ui;
    static void SetUpTestSuite() {
        ui = new uidriver::UiThread();
        ui->Run([] {
            SetMessageboxUiThread();
            if (::GetEnvironmentVariableW(L"VELMORA_UI_TRACE_INPUT", nullptr, 0))
                ::SetWindowsHookExW(WH_GETMESSAGE, [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
                    const MSG* m = reinterpret_cast<const MSG*>(lp);
                    if (code >= 0 && ((m->message >= WM_LBUTTONDOWN && m->message <= WM_LBUTTONDBLCLK) || (m->message == WM_MOUSEMOVE && (m->wParam & MK_LBUTTON)))) {
                        wchar_t t[64] = L"";
                        ::GetWindowTextW(::GetAncestor(m->hwnd, GA_ROOT), t, 64);
                        fprintf(stderr, "input 0x%x to %p (%ls) pt %ld,%ld\n", m->message, (void*)m->hwnd, t, m->pt.x, m->pt.y);
                    }
                    return ::CallNextHookEx(nullptr, code, wp, lp);
                }, nullptr, ::GetCurrentThreadId());
        });
    }
    static void TearDownTestSuite() {
        delete ui;
        ui = nullptr;
    }

    void SetUp() override {
        g_log.Clear();
        done = false;
        ui->Post([this] {
            page = new TestPage();
            page->DoModal();
            AfxDeleteLater(page);
            done = true;
        });
        hwnd = uidriver::WaitForWindow(L"UiTestPage");
        ASSERT_NE(hwnd, nullptr);
        uidriver::Settle(300);
    }

    void TearDown() override {
        if (::IsWindow(hwnd)) ::PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(uidriver::WaitFor([this] { return done.load(); }, 10000));
        uidriver::Settle(100);
    }

    HWND Ctl(int id) const { return ::GetDlgItem(hwnd, id); }
    // The result is created here and assigned on the UI thread, so f must return a
    // default-constructible, assignable type, not void. Capturing by reference works because Run
    // waits for the lambda to finish.
    template <class F> auto OnUi(F f) -> decltype(f()) {
        decltype(f()) r{};
        ui->Run([&] { r = f(); });
        return r;
    }

    TestPage* page = nullptr;
    HWND hwnd = nullptr;
    // Set on the UI thread once DoModal has returned and polled by TearDown on the test thread,
    // hence atomic.
    std::atomic<bool> done{false};
};
