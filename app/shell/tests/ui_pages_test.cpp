// The close protocol over nested pages and the message box, driven with real mouse input.
#include "UiFixture.h"

#include <cstdio>
#include <thread>

using namespace uidriver;

// The fixture's static pointer gets its definition here, and ui_waitbox_test.cpp defines it too,
// so the two files can't be linked into one test program.
uidriver::UiThread* PageTest::ui = nullptr;

namespace {
// Each call copies the log as it stands at that moment; a check that compares several positions
// has to keep one copy, as the nested close test does with `ev`.
std::vector<std::wstring> Events() { return g_log.Snapshot(); }

// Gives the first match, so a repeated event counts at its earliest place, and -1 when the event
// has not been logged.
int IndexOf(const std::vector<std::wstring>& v, const std::wstring& e) {
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] == e) return static_cast<int>(i);
    return -1;
}

// The result ends without a separator, because the cut falls just before the last slash of either
// kind; callers put their own in front of the file name.
std::wstring ExeDir() {
    wchar_t path[MAX_PATH];
    DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path, n);
    return s.substr(0, s.find_last_of(L"\\/"));
}

// Passing the last hit back to FindWindowExW continues the search behind it, and null ends it.
// Titles are not unique across processes, so a box counts only when its process id is ours.
int OwnBoxes() {
    int n = 0;
    HWND h = nullptr;
    while ((h = ::FindWindowExW(nullptr, h, nullptr, L"MyMessagebox")) != nullptr) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(h, &pid);
        if (pid == ::GetCurrentProcessId()) ++n;
    }
    return n;
}

// Reports a card on the very first check, which lets the wait box end at its first tick.
struct CardPresent : IWwanCardCheck {
    int WWANCardCheck() override { return 1; }
};
}  // namespace

TEST_F(PageTest, ClosePagesClosesNestedPagesDepthFirstAndOnlyOurOwn) {
    // Another process shows a window with the child page's title, above ours.
    std::wstring logFile = ExeDir() + L"\\decoy.log";
    ::DeleteFileW(logFile.c_str());
    // Both paths are quoted because the directory may hold spaces. The decoy gets the title to
    // show and the log file to write.
    std::wstring cmd = L"\"" + ExeDir() + L"\\ui_decoy.exe\" UiTestChild \"" + logFile + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into its command line, so it gets the string's own buffer and not a
    // constant.
    ASSERT_TRUE(::CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    HWND decoy = nullptr;
    // The search names the decoy's window class as well as its title, so it can't pick up our
    // child page. The child is opened only once the decoy is there.
    ASSERT_TRUE(WaitFor([&] {
        decoy = ::FindWindowW(L"VelmoraDecoy", L"UiTestChild");
        return decoy != nullptr;
    }));

    ClickWindow(Ctl(IDC_TEST_OPEN));
    HWND child = WaitForWindow(L"UiTestChild");
    ASSERT_NE(child, nullptr);
    EXPECT_NE(child, decoy);
    Settle(300);
    ClickWindow(::GetDlgItem(child, IDC_TEST_CHILD_OPEN));
    HWND grandChild = WaitForWindow(L"UiTestGrandChild");
    // The picture, the events and the thread's window state are written out before the ASSERT
    // below, since that leaves the test at once.
    if (!grandChild) {
        SaveScreenPng(RECT{0, 0, 1024, 768}, L"debug_fail");
        for (auto& e : Events()) fprintf(stderr, "event %ls\n", e.c_str());
        GUITHREADINFO gi{};
        gi.cbSize = sizeof(gi);
        ::GetGUIThreadInfo(ui->ThreadId(), &gi);
        fprintf(stderr, "capture %p active %p focus %p child %p fg %p\n", (void*)gi.hwndCapture, (void*)gi.hwndActive, (void*)gi.hwndFocus, (void*)child, (void*)::GetForegroundWindow());
    }
    ASSERT_NE(grandChild, nullptr);
    Settle(300);
    SaveScreenPng(RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)}, L"pages_nested");
    // The page's owner chain: while the grandchild runs, the child is disabled.
    EXPECT_FALSE(::IsWindowEnabled(child));

    ::SendMessageW(hwnd, WM_CLOSE_PAGES, 0, 0);
    EXPECT_TRUE(WaitForNoWindow(L"UiTestGrandChild"));
    EXPECT_TRUE(WaitForNoWindow(L"UiTestChild"));
    // The child's return is the last event of the expected order, so a snapshot taken after it
    // holds the whole sequence.
    ASSERT_TRUE(WaitFor([] { return IndexOf(Events(), L"returned:child") >= 0; }));
    auto ev = Events();
    // Depth first: each page closes its children before its parent cancels it.
    const wchar_t* order[] = {L"close:page", L"close:child", L"close:grandchild", L"cancel:grandchild",
                              L"cancel:child", L"returned:grandchild", L"returned:child"};
    // Positions must rise strictly. A missing event has position -1, which is not above even the
    // starting -1, so it fails wherever it stands in the list.
    int last = -1;
    for (const wchar_t* e : order) {
        int at = IndexOf(ev, e);
        EXPECT_GT(at, last) << "event " << std::string(e, e + wcslen(e));
        last = at;
    }
    EXPECT_TRUE(::IsWindowVisible(hwnd));
    EXPECT_TRUE(::IsWindowEnabled(hwnd));

    // The other process's window got nothing and is still there.
    EXPECT_TRUE(::IsWindow(decoy));
    FILE* f = _wfopen(logFile.c_str(), L"r");
    char line[128] = "";
    // A log file that was never made and an empty one both count as nothing received; `line`
    // starts empty so the message below can print it either way.
    bool any = f && fgets(line, sizeof(line), f) != nullptr;
    if (f) fclose(f);
    EXPECT_FALSE(any) << "decoy received: " << line;
    ::TerminateProcess(pi.hProcess, 0);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);

    // Opening the same page again deletes the first object (once its loop has ended).
    EXPECT_EQ(TestChild::s_live, 1);
    ClickWindow(Ctl(IDC_TEST_OPEN));
    child = WaitForWindow(L"UiTestChild");
    ASSERT_NE(child, nullptr);
    // Still 1: the new page adds one and the deleted first page takes one away. A leaked first
    // page would make it 2.
    EXPECT_EQ(TestChild::s_live, 1);
    ::PostMessageW(child, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitForNoWindow(L"UiTestChild"));
}

TEST_F(PageTest, MessageBoxShowsTheTextAndEndsOnOk) {
    ClickWindow(Ctl(IDC_TEST_MESSAGE));
    HWND box = WaitForWindow(L"MyMessagebox");
    ASSERT_NE(box, nullptr);
    Settle(300);
    // 1277 is the text control and 1233 the OK button; the other box tests use the same numbers.
    HWND text = ::GetDlgItem(box, 1277);
    HWND ok = ::GetDlgItem(box, 1233);
    EXPECT_EQ(TextOf(text), L"Set power on delay switch fail!");
    EXPECT_TRUE(::IsWindowVisible(ok));
    RECT r{};
    ::GetWindowRect(box, &r);
    // A fixed 500 by 300 box. On a 1024 by 768 screen the centring below puts its left edge at 262
    // and its top at 234.
    EXPECT_EQ(r.right - r.left, 500);
    EXPECT_EQ(r.bottom - r.top, 300);
    // Centred on the screen, above the page.
    EXPECT_EQ(r.left, (::GetSystemMetrics(SM_CXSCREEN) - 500) / 2);
    EXPECT_EQ(r.top, (::GetSystemMetrics(SM_CYSCREEN) - 300) / 2);
    SaveWindowPng(box, L"messagebox");
    // A paint of the page below (dispatched in the box's loop) leaves the box on top.
    ui->Run([&] {
        page->Invalidate(TRUE);
        page->UpdateWindow();
    });
    Settle(200);
    // WindowFromPoint may return a control inside the box, so the hit is taken up to its root
    // window before comparing.
    EXPECT_EQ(::GetAncestor(::WindowFromPoint(CentreOf(box)), GA_ROOT), box);
    EXPECT_EQ(::GetAncestor(::WindowFromPoint(CentreOf(ok)), GA_ROOT), box);
    ClickWindow(ok);
    // The number in the event is the box's result: OK ends it with 2, which is IDCANCEL.
    EXPECT_TRUE(WaitFor([] { return IndexOf(Events(), L"messagebox:2") >= 0; }));
    EXPECT_TRUE(WaitForNoWindow(L"MyMessagebox"));
}

TEST_F(PageTest, NullTextShowsAnEmptyBoxWithOk) {
    std::atomic<bool> returned{false};
    // The call returns only when the box ends, so it is posted; this thread stays free to find the
    // box and click it.
    ui->Post([&] {
        ShowMyMessagebox(nullptr);
        returned = true;
    });
    HWND box = WaitForWindow(L"MyMessagebox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(TextOf(::GetDlgItem(box, 1277)), L"");
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(box, 1233)));
    Settle(200);
    ClickWindow(::GetDlgItem(box, 1233));
    EXPECT_TRUE(WaitFor([&] { return returned.load(); }));
}

TEST_F(PageTest, ASecondBoxFromInsideTheFirstReplacesItWithoutFreeingItUnderItsLoop) {
    ClickWindow(Ctl(IDC_TEST_MESSAGE));
    HWND first = WaitForWindow(L"MyMessagebox");
    ASSERT_NE(first, nullptr);
    std::atomic<bool> secondReturned{false};
    // Dispatched inside the first box's modal loop.
    ui->Post([&] {
        ShowMyMessagebox(L"Second notice");
        secondReturned = true;
    });
    // Both boxes have the same title, so the first window must be gone before the search below, or
    // that search could return it again.
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(first); }));
    HWND second = WaitForWindow(L"MyMessagebox");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(TextOf(::GetDlgItem(second, 1277)), L"Second notice");
    EXPECT_EQ(OwnBoxes(), 1);
    // The first box object still exists: its DoModal is below on the stack.
    EXPECT_EQ(OnUi([] { return HU_MyMessageboxDlg::s_live; }), 2);
    Settle(200);
    ClickWindow(::GetDlgItem(second, 1233));
    // The second box's loop runs on top of the first's, so its call has to return before the first
    // one can.
    EXPECT_TRUE(WaitFor([&] { return secondReturned.load(); }));
    // The first box's loop ended because its window was destroyed (result 0), then it was freed.
    EXPECT_TRUE(WaitFor([] { return IndexOf(Events(), L"messagebox:0") >= 0; }));
    // The count is read on the user-interface thread and polled, because the first object is freed
    // only after its loop has ended.
    EXPECT_TRUE(WaitFor([&] { return OnUi([] { return HU_MyMessageboxDlg::s_live; }) == 1; }));
    // Freeing the first box must leave the global pointer alone, since by then it stands for the
    // second.
    EXPECT_EQ(OnUi([] { return p_MyMessageboxDlg != nullptr; }), true);
}

TEST_F(PageTest, WaitBoxClosesOnTheFirstTickWhenTheCardIsThere) {
    // Set before the box opens, so that its first check already gets the stub.
    SetWwanCardCheckFactory([]() -> std::unique_ptr<IWwanCardCheck> { return std::make_unique<CardPresent>(); });
    std::atomic<bool> returned{false};
    DWORD start = ::GetTickCount();
    ui->Post([&] {
        ShowMyWaitbox();
        returned = true;
    });
    HWND box = WaitForWindow(L"MyMessagebox");
    ASSERT_NE(box, nullptr);
    Settle(300);
    EXPECT_EQ(TextOf(::GetDlgItem(box, 1277)), L"Please waiting.");
    // With OK hidden, the user has no button to end the box; the tick has to do it.
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(box, 1233)));
    SaveWindowPng(box, L"waitbox");
    ASSERT_TRUE(WaitFor([&] { return returned.load(); }, 8000));
    DWORD elapsed = ::GetTickCount() - start;
    // The clock starts before the post, so opening the box is included. The lower bound rules out
    // a box that closes without waiting for its tick, the upper one a box that needs several more.
    EXPECT_GE(elapsed, 1500u);
    EXPECT_LE(elapsed, 4500u);
    // The factory outlives the test, so it is reset for the tests that follow.
    SetWwanCardCheckFactory(nullptr);
}

TEST_F(PageTest, WorkerThreadMessageReachesTheUserInterfaceThread) {
    // The call must come back with IDCANCEL without waiting for the user: the click comes only
    // after the join, so a call that waited for it would hang here.
    std::thread worker([] { EXPECT_EQ(ShowMyMessagebox(L"From the polling thread"), IDCANCEL); });
    worker.join();
    HWND box = WaitForWindow(L"MyMessagebox");
    ASSERT_NE(box, nullptr);
    // The box has to belong to the user-interface thread, whose loop serves it, and not to the
    // worker, which has already ended.
    EXPECT_EQ(::GetWindowThreadProcessId(box, nullptr), ui->ThreadId());
    EXPECT_EQ(TextOf(::GetDlgItem(box, 1277)), L"From the polling thread");
    Settle(200);
    ClickWindow(::GetDlgItem(box, 1233));
    EXPECT_TRUE(WaitForNoWindow(L"MyMessagebox"));
}
