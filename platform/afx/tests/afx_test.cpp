// The framework's dialogs, dispatch and deferred deletion, on a real message loop.
#include "UiDriver.h"
#include "afx.h"
#include "afx_test_ids.h"

#include <gtest/gtest.h>
#include <shobjidl.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace {

std::vector<std::wstring> g_events;

class PlainDialog : public CDialog {
public:
    PlainDialog() : CDialog(IDD_AFX_PLAIN) { ++s_live; }
    ~PlainDialog() override { --s_live; }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        g_events.push_back(L"init");
        if (onInit) onInit(this);
        return TRUE;
    }
    BOOL DestroyWindow() override {
        g_events.push_back(m_hWnd ? L"destroy:window" : L"destroy:gone");
        return CDialog::DestroyWindow();
    }
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (msg == WM_USER + 5 || msg == WM_APP + 5) {
            g_events.push_back((msg == WM_USER + 5 ? L"user:" : L"app:") + std::to_wstring(wParam));
            *result = static_cast<LRESULT>(lParam + 1);
            return true;
        }
        return false;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LOWORD(wParam) == IDC_AFX_ACT && HIWORD(wParam) == BN_CLICKED) {
            g_events.push_back(L"act");
            if (onAct) onAct(this);
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }
    void OnTimer(UINT_PTR id) override {
        g_events.push_back(L"timer:" + std::to_wstring(id));
        KillTimer(id);
        EndDialog(40 + static_cast<int>(id));
    }
    void (*onInit)(PlainDialog*) = nullptr;
    void (*onAct)(PlainDialog*) = nullptr;
    static int s_live;
};
int PlainDialog::s_live = 0;

class Owner : public CWnd {};

TEST(AfxDialog, ModalDisablesItsOwnerAndReturnsTheEndDialogResult) {
    Owner owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, L"AfxOwner", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, 0));
    g_events.clear();
    static HWND ownerHwnd;
    static BOOL ownerEnabledDuring;
    static HWND dialogOwner;
    ownerHwnd = owner.m_hWnd;
    struct Parented : PlainDialog {
        explicit Parented(CWnd* parent) { m_pParentWnd = parent; }
    } dlg(&owner);
    dlg.onInit = [](PlainDialog* d) {
        ownerEnabledDuring = ::IsWindowEnabled(ownerHwnd);
        dialogOwner = ::GetWindow(d->m_hWnd, GW_OWNER);
        d->PostMessage(WM_COMMAND, MAKEWPARAM(IDC_AFX_ACT, BN_CLICKED), 0);
    };
    dlg.onAct = [](PlainDialog* d) { d->EndDialog(1234); };
    EXPECT_EQ(dlg.DoModal(), 1234);
    EXPECT_FALSE(ownerEnabledDuring);
    EXPECT_EQ(dialogOwner, owner.m_hWnd);
    EXPECT_TRUE(::IsWindowEnabled(owner.m_hWnd));
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    ASSERT_GE(g_events.size(), 3u);
    EXPECT_EQ(g_events.back(), L"destroy:window");
    owner.DestroyWindow();
}

TEST(AfxDialog, DestroyedFromOutsideEndsTheLoopWithZero) {
    g_events.clear();
    PlainDialog dlg;
    dlg.onInit = [](PlainDialog* d) { d->PostMessage(WM_COMMAND, MAKEWPARAM(IDC_AFX_ACT, BN_CLICKED), 0); };
    dlg.onAct = [](PlainDialog* d) { ::DestroyWindow(d->m_hWnd); };
    EXPECT_EQ(dlg.DoModal(), 0);
    // The virtual DestroyWindow still runs after the loop.
    EXPECT_EQ(g_events.back(), L"destroy:gone");
}

TEST(AfxDialog, CancelAndTimersAndUserMessagesReachTheirHandlers) {
    g_events.clear();
    PlainDialog dlg;
    dlg.onInit = [](PlainDialog* d) {
        EXPECT_EQ(d->SendMessage(WM_USER + 5, 7, 10), 11);
        EXPECT_EQ(d->SendMessage(WM_APP + 5, 8, 20), 21);
        d->SetTimer(3, 10);
    };
    EXPECT_EQ(dlg.DoModal(), 43);
    EXPECT_EQ(g_events[1], L"user:7");
    EXPECT_EQ(g_events[2], L"app:8");
    EXPECT_EQ(g_events[3], L"timer:3");

    PlainDialog cancelled;
    cancelled.onInit = [](PlainDialog* d) { d->PostMessage(WM_COMMAND, IDCANCEL, 0); };
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
}

TEST(AfxDialog, DeleteLaterWaitsForTheModalLoopOfTheObject) {
    g_events.clear();
    static PlainDialog* outer;
    outer = new PlainDialog();
    outer->onInit = [](PlainDialog* d) { d->PostMessage(WM_COMMAND, MAKEWPARAM(IDC_AFX_ACT, BN_CLICKED), 0); };
    outer->onAct = [](PlainDialog* d) {
        // Freed "from inside its own loop": must survive until its DoModal returns.
        d->DestroyWindow();
        AfxDeleteLater(d);
        EXPECT_EQ(PlainDialog::s_live, 1);
    };
    int before = PlainDialog::s_live;
    EXPECT_EQ(outer->DoModal(), 0);
    EXPECT_EQ(PlainDialog::s_live, before);  // still alive right after DoModal returned
    AfxPumpMessages();
    EXPECT_EQ(PlainDialog::s_live, before - 1);
}

TEST(AfxWindows, TitleSearchSeesOnlyThisProcessWithoutRegardToCase) {
    Owner hidden;
    ASSERT_TRUE(hidden.CreateEx(0, nullptr, L"Afx Hidden Title", WS_POPUP, 0, 0, 10, 10, nullptr, 0));
    EXPECT_EQ(AfxFindProcessWindow(L"afx hidden title"), hidden.m_hWnd);
    EXPECT_EQ(AfxFindProcessWindow(L"Afx Hidden"), nullptr);
    // The desktop shell's windows belong to another process.
    wchar_t shellTitle[256] = L"";
    HWND shell = ::GetShellWindow();
    if (shell && ::GetWindowTextW(shell, shellTitle, 256) > 0) {
        EXPECT_EQ(AfxFindProcessWindow(shellTitle), nullptr);
    }
    hidden.DestroyWindow();
    EXPECT_EQ(AfxFindProcessWindow(L"Afx Hidden Title"), nullptr);
}

int g_answer = 42;

TEST(AfxThreads, BeginThreadRunsTheFunctionAndEventsSignal) {
    static CEvent done(FALSE, TRUE);
    static int seen = 0;
    CWinThread* t = AfxBeginThread(
        [](LPVOID p) -> UINT {
            seen = *static_cast<int*>(p);
            done.SetEvent();
            return 0;
        },
        &g_answer, THREAD_PRIORITY_NORMAL, 0, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(done.Lock(5000));
    EXPECT_EQ(seen, 42);
}

// A thread that ends with a deletion still queued and temporary wrappers in its maps:
// the queued object is deleted exactly once, borrowed handles stay alive, the heap is sound.
class CountedWnd : public CWnd {
public:
    static int s_deleted;
    ~CountedWnd() override { ++s_deleted; }
    bool OnMessage(UINT msg, WPARAM, LPARAM, LRESULT* result) override {
        if (msg != WM_APP + 5) return false;
        AfxDeleteLater(this);  // busy here: queued
        *result = 0;
        return true;
    }
};
int CountedWnd::s_deleted = 0;

TEST(AfxThreads, EndingThreadFreesItsStateOnce) {
    static HFONT font = ::CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    ASSERT_NE(font, nullptr);
    CountedWnd::s_deleted = 0;
    for (int round = 0; round < 3; ++round) {
        HANDLE t = ::CreateThread(nullptr, 0, [](LPVOID) -> DWORD {
            auto* w = new CountedWnd();
            if (!w->CreateEx(0, nullptr, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, 0)) return 1;
            ::SendMessageW(w->m_hWnd, WM_APP + 5, 0, 0);
            CWnd::FromHandle(::GetDesktopWindow());
            CFont::FromHandle(font);
            HDC dc = ::GetDC(nullptr);
            CDC::FromHandle(dc);
            ::ReleaseDC(nullptr, dc);
            return 0;
        }, nullptr, 0, nullptr);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(::WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
        DWORD code = 99;
        ::GetExitCodeThread(t, &code);
        ::CloseHandle(t);
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(CountedWnd::s_deleted, round + 1);
    }
    EXPECT_EQ(::GetObjectType(font), static_cast<DWORD>(OBJ_FONT));
    EXPECT_TRUE(::HeapValidate(::GetProcessHeap(), 0, nullptr));
    ::DeleteObject(font);
}

// The dispatching wait: timers and posted messages run while it waits, it ends at once when
// the handle is signalled, and a WM_QUIT is handed on to the outer loop.
int g_timerTicks = 0;
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) { ++g_timerTicks; }

TEST(AfxWait, TimersRunWhileWaitingAndTheTimeOutHolds) {
    g_timerTicks = 0;
    UINT_PTR timer = ::SetTimer(nullptr, 0, 50, CountTick);
    ASSERT_NE(timer, 0u);
    ULONGLONG t0 = ::GetTickCount64();
    EXPECT_TRUE(AfxSleepDispatching(600));
    ULONGLONG took = ::GetTickCount64() - t0;
    ::KillTimer(nullptr, timer);
    EXPECT_GE(took, 590u);
    EXPECT_LT(took, 3000u);
    EXPECT_GE(g_timerTicks, 4);  // a plain Sleep would give 0
}

TEST(AfxWait, EndsWhenTheHandleIsSignalledAndDispatchesPostedMessages) {
    Owner target;
    ASSERT_TRUE(target.CreateEx(0, nullptr, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, 0));
    CEvent done(FALSE, TRUE);
    struct Ctx { HANDLE ev; HWND wnd; } ctx{done.m_hObject, target.m_hWnd};
    HANDLE t = ::CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
        Ctx* c = static_cast<Ctx*>(p);
        ::Sleep(150);
        ::PostMessageW(c->wnd, WM_NULL, 0, 0);
        ::Sleep(150);
        ::SetEvent(c->ev);
        return 0;
    }, &ctx, 0, nullptr);
    ASSERT_NE(t, nullptr);
    ULONGLONG t0 = ::GetTickCount64();
    EXPECT_EQ(AfxWaitDispatching(done.m_hObject, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    ULONGLONG took = ::GetTickCount64() - t0;
    EXPECT_GE(took, 250u);
    EXPECT_LT(took, 5000u);
    MSG msg;
    EXPECT_FALSE(::PeekMessageW(&msg, target.m_hWnd, 0, 0, PM_NOREMOVE));  // dispatched in the wait
    ::WaitForSingleObject(t, 5000);
    ::CloseHandle(t);
    EXPECT_EQ(AfxWaitDispatching(nullptr, 10), static_cast<DWORD>(WAIT_FAILED));
}

// The CPU time this thread has used, in ms.
ULONGLONG ThreadCpuMs() {
    FILETIME created, exited, kernel, user;
    ::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user);
    auto ms = [](const FILETIME& f) {
        return ((static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 10000;
    };
    return ms(kernel) + ms(user);
}

// A window that counts what reaches it.
class CountingWnd : public CWnd {
public:
    bool OnMessage(UINT msg, WPARAM, LPARAM, LRESULT* result) override {
        if (msg == WM_TIMER) ++timerTicks;
        else if (msg == WM_APP + 8) ++posted;
        else return false;
        *result = 0;
        return true;
    }
    int timerTicks = 0, posted = 0;
};

// The wait of a program's end: the thread's own timers (a watchdog's kicks) go on, nothing
// posted to a window and no window timer runs inside it, and a window timer that comes due
// does not make it spin.
TEST(AfxWait, ServingTimersRunsTheThreadTimersAndNothingElse) {
    CountingWnd target;
    ASSERT_TRUE(target.CreateEx(0, nullptr, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, 0));
    CEvent done(FALSE, TRUE);
    g_timerTicks = 0;
    UINT_PTR threadTimer = ::SetTimer(nullptr, 0, 50, CountTick);
    ::SetTimer(target.m_hWnd, 1, 20, nullptr);
    ::PostMessageW(target.m_hWnd, WM_APP + 8, 0, 0);
    HANDLE t = ::CreateThread(nullptr, 0, [](LPVOID ev) -> DWORD {
        ::Sleep(700);
        ::SetEvent(static_cast<HANDLE>(ev));
        return 0;
    }, done.m_hObject, 0, nullptr);
    ASSERT_NE(t, nullptr);
    ULONGLONG cpu0 = ThreadCpuMs();
    ULONGLONG t0 = ::GetTickCount64();
    EXPECT_EQ(AfxWaitServingTimers(done.m_hObject, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    ULONGLONG took = ::GetTickCount64() - t0;
    ULONGLONG busy = ThreadCpuMs() - cpu0;
    ::KillTimer(nullptr, threadTimer);
    ::KillTimer(target.m_hWnd, 1);
    EXPECT_GE(took, 600u);
    EXPECT_GE(g_timerTicks, 5) << "the thread timer did not run while waiting";
    EXPECT_EQ(target.timerTicks, 0) << "a window timer ran inside the wait";
    EXPECT_EQ(target.posted, 0) << "a posted message ran inside the wait";
    EXPECT_LT(busy * 2, took) << "the wait spun on the window's timer: " << busy << " ms of " << took;
    MSG msg;
    EXPECT_TRUE(::PeekMessageW(&msg, target.m_hWnd, WM_APP + 8, WM_APP + 8, PM_REMOVE)) << "the posted message was lost";
    EXPECT_EQ(AfxWaitServingTimers(done.m_hObject, 100), static_cast<DWORD>(WAIT_OBJECT_0));
    CEvent never(FALSE, TRUE);
    EXPECT_EQ(AfxWaitServingTimers(never.m_hObject, 150), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(AfxWaitServingTimers(nullptr, 10), static_cast<DWORD>(WAIT_FAILED));
    ::WaitForSingleObject(t, 5000);
    ::CloseHandle(t);
    target.DestroyWindow();
}

// A focused edit's blinking caret is a system timer of the thread: the wait must sleep
// through it, not wake and spin on it until its own end comes.
TEST(AfxWait, ServingTimersSleepsWhileACaretBlinks) {
    HWND top = ::CreateWindowExW(0, L"STATIC", L"caret", WS_POPUP | WS_VISIBLE, 10, 10, 300, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    HWND edit = ::CreateWindowExW(0, L"EDIT", L"text", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 200, 30, top, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    ::SetForegroundWindow(top);
    ::SetFocus(edit);
    ASSERT_EQ(::GetFocus(), edit) << "no caret without the focus";
    ::AfxSleepDispatching(300);  // the caret shows and its blink timer runs
    CEvent never(FALSE, TRUE);
    ULONGLONG cpu0 = ThreadCpuMs();
    ULONGLONG t0 = ::GetTickCount64();
    EXPECT_EQ(AfxWaitServingTimers(never.m_hObject, 2000), static_cast<DWORD>(WAIT_TIMEOUT));
    ULONGLONG took = ::GetTickCount64() - t0;
    ULONGLONG busy = ThreadCpuMs() - cpu0;
    EXPECT_GE(took, 1900u);
    EXPECT_LE(busy, 100u) << "the wait spun while the caret blinked: " << busy << " ms of CPU in " << took << " ms";
    ::DestroyWindow(top);
}

// The wait on several handles tells which one came; the thread's timers run meanwhile.
TEST(AfxWait, ServingTimersOnSeveralHandlesTellsWhichCame) {
    CEvent first(FALSE, TRUE), second(FALSE, TRUE);
    HANDLE handles[2] = {first.m_hObject, second.m_hObject};
    g_timerTicks = 0;
    UINT_PTR threadTimer = ::SetTimer(nullptr, 0, 50, CountTick);
    HANDLE t = ::CreateThread(nullptr, 0, [](LPVOID ev) -> DWORD {
        ::Sleep(400);
        ::SetEvent(static_cast<HANDLE>(ev));
        return 0;
    }, second.m_hObject, 0, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(AfxWaitServingTimers(2, handles, 10000), static_cast<DWORD>(WAIT_OBJECT_0 + 1));
    ::KillTimer(nullptr, threadTimer);
    EXPECT_GE(g_timerTicks, 3) << "the thread timer did not run while waiting";
    first.SetEvent();
    EXPECT_EQ(AfxWaitServingTimers(2, handles, 100), static_cast<DWORD>(WAIT_OBJECT_0));
    first.ResetEvent();
    second.ResetEvent();
    EXPECT_EQ(AfxWaitServingTimers(2, handles, 150), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(AfxWaitServingTimers(0, handles, 10), static_cast<DWORD>(WAIT_FAILED));
    ::WaitForSingleObject(t, 5000);
    ::CloseHandle(t);
}

TEST(AfxWait, QuitIsPassedOnToTheOuterLoop) {
    CEvent never(FALSE, TRUE);
    ::PostQuitMessage(7);
    EXPECT_EQ(AfxWaitDispatching(never.m_hObject, 2000), static_cast<DWORD>(WAIT_ABANDONED));
    MSG msg;
    ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
}

// The worker: one body at a time, stopped through its event, joined while the thread keeps
// dispatching, restartable with a fresh stop event.
TEST(AfxWorker, OneBodyAtATimeStoppedAndJoinedWhileDispatching) {
    CWorkerThread worker;
    static LONG rounds = 0, running = 0, maxRunning = 0;
    rounds = running = maxRunning = 0;
    auto body = [](HANDLE stop) {
        LONG now = ::InterlockedIncrement(&running);
        if (now > maxRunning) maxRunning = now;
        while (::WaitForSingleObject(stop, 20) == WAIT_TIMEOUT) ::InterlockedIncrement(&rounds);
        ::Sleep(300);  // the body's own clean-up after the stop
        ::InterlockedDecrement(&running);
    };
    for (int start = 0; start < 2; ++start) {
        ASSERT_TRUE(worker.Start(body)) << start;
        EXPECT_FALSE(worker.Start(body)) << "a second body while one runs";
        // A stop event left set by the previous round would end the body at its first wait;
        // a loaded machine may only be slow to schedule it.
        for (ULONGLONG t0 = ::GetTickCount64(); rounds < 2 && ::GetTickCount64() - t0 < 5000;) ::AfxSleepDispatching(10);
        EXPECT_TRUE(worker.IsRunning());
        EXPECT_GE(rounds, 2) << "the stop event was reset by Start";
        g_timerTicks = 0;
        UINT_PTR timer = ::SetTimer(nullptr, 0, 50, CountTick);
        EXPECT_TRUE(worker.Stop(5000));
        ::KillTimer(nullptr, timer);
        EXPECT_GE(g_timerTicks, 2) << "timers ran while joining";
        EXPECT_FALSE(worker.IsRunning());
        EXPECT_EQ(running, 0);
        rounds = 0;
    }
    EXPECT_EQ(maxRunning, 1);
}

TEST(AfxWorker, JoinTimesOutOnABodyThatIgnoresTheStopAndTheDestructorWaits) {
    static LONG finished = 0;
    finished = 0;
    {
        CWorkerThread worker;
        ASSERT_TRUE(worker.Start([](HANDLE) {
            ::Sleep(700);
            ::InterlockedExchange(&finished, 1);
        }));
        worker.RequestStop();
        EXPECT_FALSE(worker.Join(100));
        EXPECT_TRUE(worker.IsRunning());
    }
    EXPECT_EQ(finished, 1) << "the destructor returned before the body ended";
}

// The body's last message is handled inside the Join that waits for it, and that handler
// joins again (as a page does on its worker's end message) and then makes a handle of its
// own, which may get the number of the thread handle the inner Join closed.
class JoiningHandler : public CWnd {
public:
    bool OnMessage(UINT msg, WPARAM, LPARAM, LRESULT* result) override {
        if (msg != WM_APP + 7) return false;
        innerJoined = worker->Join(5000);
        later = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        *result = 0;
        return true;
    }
    CWorkerThread* worker = nullptr;
    bool innerJoined = false;
    HANDLE later = nullptr;
};

TEST(AfxWorker, JoinReenteredFromAHandlerOfItsOwnWait) {
    JoiningHandler handler;
    ASSERT_TRUE(handler.CreateEx(0, nullptr, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, 0));
    CWorkerThread worker;
    handler.worker = &worker;
    static HWND target = nullptr;
    target = handler.m_hWnd;
    ASSERT_TRUE(worker.Start([](HANDLE) {
        ::Sleep(100);
        ::PostMessageW(target, WM_APP + 7, 0, 0);
        ::Sleep(200);
    }));
    EXPECT_TRUE(worker.Join(3000)) << "the outer wait lost the thread it waited for";
    EXPECT_TRUE(handler.innerJoined);
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_TRUE(worker.Start([](HANDLE) {})) << "a joined worker starts again";
    EXPECT_TRUE(worker.Join(3000));
    if (handler.later) ::CloseHandle(handler.later);
    handler.DestroyWindow();
}

// A body let go: Detach returns at once and the body, its stop set, ends on its own while
// the object runs the next body (with a stop of its own) and is destroyed without waiting;
// the end's wait sees the body let go end.
TEST(AfxWorker, DetachedBodyEndsOnItsOwn) {
    static HANDLE release = nullptr;
    static LONG firstEnded = 0, firstStillStopped = 0, secondStopped = 0;
    release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    firstEnded = firstStillStopped = secondStopped = 0;
    CWorkerThread* worker = new CWorkerThread();
    ASSERT_TRUE(worker->Start([](HANDLE stop) {
        ::WaitForSingleObject(stop, INFINITE);
        // Its own clean-up, until the test lets it end.
        ::WaitForSingleObject(release, INFINITE);
        ::InterlockedExchange(&firstStillStopped, ::WaitForSingleObject(stop, 0) == WAIT_OBJECT_0);
        ::InterlockedExchange(&firstEnded, 1);
    }));
    worker->Detach();
    EXPECT_FALSE(worker->IsRunning());
    ASSERT_TRUE(worker->Start([](HANDLE stop) {
        ::InterlockedExchange(&secondStopped, ::WaitForSingleObject(stop, 200) == WAIT_OBJECT_0);
    }));
    EXPECT_TRUE(worker->Join(3000));
    EXPECT_EQ(secondStopped, 0) << "the next body got the stop of the one let go";
    delete worker;
    EXPECT_EQ(firstEnded, 0);
    EXPECT_FALSE(AfxWaitDetachedWorkers(100));
    ::SetEvent(release);
    EXPECT_TRUE(AfxWaitDetachedWorkers(5000)) << "the body let go never ended (its stop never came)";
    EXPECT_EQ(firstEnded, 1);
    EXPECT_EQ(firstStillStopped, 1) << "the next body's start cleared the stop of the one let go";
    ::CloseHandle(release);
}

}  // namespace

namespace {

TEST(AfxFileDialog, OpensWithPlacesAndCancelGivesNoPath) {
    static INT_PTR result = 0;
    static CString path;
    static HANDLE finished;
    finished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE t = ::CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            CFileDialog dlg(TRUE, L"exe", nullptr, OFN_FILEMUSTEXIST, L"Programs (*.exe)|*.exe|All files (*.*)|*.*||");
            dlg.AddPlace(L"C:\\windows");
            result = dlg.DoModal();
            path = dlg.GetPathName();
            ::SetEvent(finished);
            return 0;
        },
        nullptr, 0, nullptr);
    // Find the dialog among this process's windows and cancel it.
    HWND dlg = nullptr;
    for (int i = 0; i < 300 && !dlg; ++i) {
        ::Sleep(50);
        dlg = AfxFindProcessWindow(L"Open");
    }
    ASSERT_NE(dlg, nullptr);
    ::PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(::WaitForSingleObject(finished, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(path.IsEmpty());
    ::WaitForSingleObject(t, 5000);
    ::CloseHandle(t);
    ::CloseHandle(finished);
}

}  // namespace

namespace {

// A thread of the multithreaded apartment (as a library that joins it leaves a thread)
// gets no dialog, which would wait on a COM host thread for the owner's thread: the
// message box says why, and DoModal returns IDCANCEL without a path. The box is the
// program's own: no system dialog runs, so a handler that asks the system dialogs to end
// (as a hot key does) inside its loop finds none, and the box stays up for the user.
TEST(AfxFileDialog, RefusedOnAThreadOfTheMultithreadedApartment) {
    static const wchar_t kTitle[] = L"Apartment Test Pick";
    static const UINT kAsk = WM_APP + 32;
    static INT_PTR result = 0;
    static CString path;
    static HANDLE finished;
    static std::atomic<HWND> asker{nullptr};
    static std::atomic<bool> asked{false};
    static BOOL endedAny = TRUE, runningWhenAsked = TRUE, boxUpAfter = FALSE;
    finished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE t = ::CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            struct Asker : CWnd {
                bool OnMessage(UINT msg, WPARAM, LPARAM, LRESULT* r) override {
                    if (msg != kAsk) return false;
                    runningWhenAsked = AfxSystemDialogRunning();
                    endedAny = AfxEndSystemDialogs();
                    HWND box = AfxFindProcessWindow(kTitle);
                    boxUpAfter = box && ::IsWindowVisible(box);
                    asked = true;
                    *r = 0;
                    return true;
                }
            } handler;
            if (handler.CreateEx(0, nullptr, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, 0)) asker = handler.m_hWnd;
            CFileDialog dlg(TRUE, L"exe", nullptr, OFN_FILEMUSTEXIST, L"Programs (*.exe)|*.exe||");
            dlg.m_ofn.lpstrTitle = kTitle;
            result = dlg.DoModal();
            path = dlg.GetPathName();
            handler.DestroyWindow();
            ::CoUninitialize();
            ::SetEvent(finished);
            return 0;
        },
        nullptr, 0, nullptr);
    HWND shown = uidriver::WaitForWindow(kTitle, 10000);
    ASSERT_NE(shown, nullptr);
    ::Sleep(300);
    std::vector<std::wstring> texts;
    ::EnumChildWindows(
        shown,
        [](HWND child, LPARAM all) -> BOOL {
            reinterpret_cast<std::vector<std::wstring>*>(all)->push_back(uidriver::TextOf(child));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    EXPECT_NE(std::find(texts.begin(), texts.end(), kFileDialogWrongApartment), texts.end())
        << "a file dialog was shown";
    ASSERT_NE(asker.load(), nullptr);
    ::PostMessageW(asker, kAsk, 0, 0);
    ASSERT_TRUE(uidriver::WaitFor([] { return asked.load(); }, 10000));
    EXPECT_FALSE(runningWhenAsked);
    EXPECT_FALSE(endedAny);
    EXPECT_TRUE(boxUpAfter) << "the program's box was ended";
    ::PostMessageW(shown, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(::WaitForSingleObject(finished, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(path.IsEmpty());
    ::WaitForSingleObject(t, 5000);
    ::CloseHandle(t);
    ::CloseHandle(finished);
}

// The title and first folder of m_ofn reach the dialog: it shows the title, and a bare
// file name typed into it is taken from that folder.
TEST(AfxFileDialog, TitleAndInitialFolder) {
    static const wchar_t kFolder[] = L"C:\\afx dialog folder";
    static const wchar_t kTitle[] = L"Pick a Test Program";
    ::CreateDirectoryW(kFolder, nullptr);
    const std::wstring file = std::wstring(kFolder) + L"\\picked one.exe";
    HANDLE f = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    ::CloseHandle(f);
    static INT_PTR result = 0;
    static CString path;
    static HANDLE finished;
    finished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE t = ::CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            CFileDialog dlg(TRUE, L"exe", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                            L"Programs (*.exe)|*.exe|All files (*.*)|*.*||");
            dlg.m_ofn.lpstrTitle = kTitle;
            dlg.m_ofn.lpstrInitialDir = kFolder;
            result = dlg.DoModal();
            path = dlg.GetPathName();
            ::SetEvent(finished);
            return 0;
        },
        nullptr, 0, nullptr);
    HWND dlg = nullptr;
    for (int i = 0; i < 300 && !dlg; ++i) {
        ::Sleep(50);
        dlg = AfxFindProcessWindow(kTitle);
    }
    ASSERT_NE(dlg, nullptr);
    ::Sleep(300);
    ASSERT_TRUE(uidriver::PickInFileDialog(dlg, L"picked one.exe"));
    EXPECT_EQ(::WaitForSingleObject(finished, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(_wcsicmp(path, file.c_str()), 0);
    ::WaitForSingleObject(t, 5000);
    ::CloseHandle(t);
    ::CloseHandle(finished);
}

}  // namespace

namespace {

// A class factory that makes nothing. Registered on a thread for the item dialog's class,
// it leaves CFileDialog that thread's classic dialog, as on a system without the item dialog.
class NoItemDialog : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = iid == IID_IUnknown || iid == IID_IClassFactory ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, void** out) override {
        ++refused;
        if (out) *out = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
    std::atomic<int> refused{0};
};

// An action that must wait for the system dialogs of the thread (it would close their
// owners) runs at once when none runs. Asked from a handler that runs inside the file
// dialog's loop, or inside the loop of the dialog's own box, it cancels the dialog and its
// box and runs once the dialog has returned, before DoModal returns to its caller. For the
// item dialog and for the classic one.
TEST(AfxFileDialog, AnActionAfterSystemDialogsCancelsThemAndRunsWhenTheyHaveReturned) {
    int ranAtOnce = 0;
    AfxAfterSystemDialogs([&] { ++ranAtOnce; });
    EXPECT_EQ(ranAtOnce, 1);
    EXPECT_FALSE(AfxSystemDialogRunning());

    static const wchar_t kTitle[] = L"Afx Cancel Test Pick";
    for (int i = 0; i < 4; ++i) {
        const bool classic = i >= 2, box = i % 2 == 1;
        SCOPED_TRACE(classic ? "classic dialog" : "item dialog");
        SCOPED_TRACE(box ? "the dialog's box is up" : "the dialog alone");
        struct Run {
            bool classic = false;
            NoItemDialog noItemDialog;  // registered on the dialog's thread for the classic dialog
            std::atomic<bool> ask{false};
            bool asked = false;
            int runs = 0, runsWhenAsked = 0, runsAtReturn = 0;
            BOOL runningWhenAsked = FALSE, runningInAction = TRUE;
            HWND dialog = nullptr;
            BOOL dialogThereInAction = TRUE;
            INT_PTR result = 0;
            HANDLE finished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        };
        static Run* run;
        Run r;
        r.classic = classic;
        run = &r;
        HANDLE t = ::CreateThread(
            nullptr, 0,
            [](LPVOID) -> DWORD {
                ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
                DWORD cookie = 0;
                if (run->classic)
                    ::CoRegisterClassObject(CLSID_FileOpenDialog, &run->noItemDialog, CLSCTX_INPROC_SERVER,
                                            REGCLS_MULTIPLEUSE, &cookie);
                // A handler of this thread: dispatched inside whichever loop runs.
                UINT_PTR timer = ::SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
                    if (!run->ask || run->asked) return;
                    run->asked = true;
                    run->runningWhenAsked = AfxSystemDialogRunning();
                    AfxAfterSystemDialogs([] {
                        ++run->runs;
                        run->runningInAction = AfxSystemDialogRunning();
                        run->dialogThereInAction = ::IsWindow(run->dialog);
                    });
                    run->runsWhenAsked = run->runs;
                });
                CFileDialog dlg(TRUE, L"exe", nullptr, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST,
                                L"Programs (*.exe)|*.exe||");
                dlg.m_ofn.lpstrTitle = kTitle;
                run->result = dlg.DoModal();
                run->runsAtReturn = run->runs;
                ::KillTimer(nullptr, timer);
                if (cookie) ::CoRevokeClassObject(cookie);
                ::CoUninitialize();
                ::SetEvent(run->finished);
                return 0;
            },
            nullptr, 0, nullptr);
        r.dialog = uidriver::WaitForWindow(kTitle, 10000);
        ASSERT_NE(r.dialog, nullptr);
        EXPECT_EQ(r.noItemDialog.refused > 0, classic) << "the item dialog was not refused for the classic one";
        ::Sleep(300);
        HWND shownBox = nullptr;
        if (box) {
            // A path to nowhere: the dialog says so in a box of its own.
            ASSERT_TRUE(uidriver::PickInFileDialog(r.dialog, L"C:\\nothere\\prog.exe"));
            ASSERT_TRUE(uidriver::WaitFor([&] { return (shownBox = uidriver::VisibleOwnedWindow(r.dialog)) != nullptr; }, 8000))
                << "the dialog showed no box";
            ::Sleep(200);
        }
        r.ask = true;
        EXPECT_EQ(::WaitForSingleObject(r.finished, 10000), WAIT_OBJECT_0) << "the dialog was not cancelled";
        EXPECT_TRUE(r.asked);
        EXPECT_TRUE(r.runningWhenAsked);
        EXPECT_EQ(r.runsWhenAsked, 0) << "the action ran under the dialog";
        EXPECT_EQ(r.runsAtReturn, 1);
        EXPECT_FALSE(r.runningInAction);
        EXPECT_FALSE(r.dialogThereInAction);
        EXPECT_EQ(r.result, IDCANCEL);
        EXPECT_FALSE(AfxSystemDialogRunning());
        if (shownBox) {
            EXPECT_FALSE(::IsWindow(shownBox) && ::IsWindowVisible(shownBox));
        }
        ::WaitForSingleObject(t, 5000);
        ::CloseHandle(t);
        ::CloseHandle(r.finished);
    }
}

}  // namespace

namespace {

// Ending the system dialogs ends the file dialog and the boxes it shows, never a box or a
// dialog of the program's own. A handler of the page that owns the file dialog, dispatched
// in the dialog's loop, shows a box of the program's (a plain message box, or one of our
// dialogs) owned by the page or by the file dialog; a second handler, dispatched in that
// box's loop as a hot key or the close protocol is, asks for the system dialogs to end.
// The file dialog ends, but the program's box stays up and gives its owner the user's
// answer; once it is answered the file dialog returns IDCANCEL and the action that waited
// for it runs. For the item dialog and for the classic one.
TEST(AfxFileDialog, EndingSystemDialogsLeavesTheProgramsOwnBoxes) {
    enum class Kind { kMessageBox, kOurDialog };
    enum class BoxOwner { kPage, kFileDialog };
    const struct {
        const char* name;
        bool classic;
        Kind kind;
        BoxOwner owner;
    } rows[] = {
        {"message box owned by the page, item dialog", false, Kind::kMessageBox, BoxOwner::kPage},
        {"message box owned by the item dialog", false, Kind::kMessageBox, BoxOwner::kFileDialog},
        {"message box owned by the page, classic dialog", true, Kind::kMessageBox, BoxOwner::kPage},
        {"message box owned by the classic dialog", true, Kind::kMessageBox, BoxOwner::kFileDialog},
        {"our dialog owned by the item dialog", false, Kind::kOurDialog, BoxOwner::kFileDialog},
        {"our dialog owned by the page, classic dialog", true, Kind::kOurDialog, BoxOwner::kPage},
    };
    static const wchar_t kTitle[] = L"Afx Own Box Test Pick";
    static const wchar_t kBoxTitle[] = L"Afx Program Box";
    static const UINT kShowBox = WM_APP + 30, kEndSystemDialogs = WM_APP + 31;
    struct Run {
        bool classic = false;
        Kind kind = Kind::kMessageBox;
        BoxOwner owner = BoxOwner::kPage;
        std::atomic<HWND> dialog{nullptr};  // the file dialog's window
        std::atomic<HWND> page{nullptr};
        NoItemDialog noItemDialog;  // registered on the dialog's thread for the classic dialog
        std::atomic<bool> asked{false};
        BOOL boxUpWhenAsked = FALSE;
        int runs = 0, runsWhenAsked = 0, runsAtReturn = 0;
        INT_PTR answer = 0;  // what the program's box gave its owner
        INT_PTR result = 0;
        HANDLE finished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        const wchar_t* BoxTitle() const { return kind == Kind::kMessageBox ? kBoxTitle : L"AfxPlain"; }
    };
    static Run* run;
    // The page: its handlers run inside whichever loop runs on its thread.
    struct Page : CWnd {
        bool OnMessage(UINT msg, WPARAM, LPARAM, LRESULT* result) override {
            if (msg == kShowBox) {
                HWND owner = run->owner == BoxOwner::kPage ? m_hWnd : run->dialog.load();
                if (run->kind == Kind::kMessageBox) {
                    run->answer = ::MessageBoxW(owner, L"A box of the program's own.", kBoxTitle, MB_YESNO);
                } else {
                    struct Owned : PlainDialog {
                        explicit Owned(CWnd* parent) { m_pParentWnd = parent; }
                    } ours(CWnd::FromHandle(owner));
                    run->answer = ours.DoModal();
                }
            } else if (msg == kEndSystemDialogs) {
                AfxAfterSystemDialogs([] { ++run->runs; });
                run->runsWhenAsked = run->runs;
                HWND box = AfxFindProcessWindow(run->BoxTitle());
                run->boxUpWhenAsked = box && ::IsWindowVisible(box);
                run->asked = true;
            } else {
                return false;
            }
            *result = 0;
            return true;
        }
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Run r;
        r.classic = row.classic;
        r.kind = row.kind;
        r.owner = row.owner;
        run = &r;
        HANDLE t = ::CreateThread(
            nullptr, 0,
            [](LPVOID) -> DWORD {
                ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
                DWORD cookie = 0;
                if (run->classic)
                    ::CoRegisterClassObject(CLSID_FileOpenDialog, &run->noItemDialog, CLSCTX_INPROC_SERVER,
                                            REGCLS_MULTIPLEUSE, &cookie);
                Page page;
                if (page.CreateEx(0, nullptr, L"Afx Box Page", WS_POPUP | WS_VISIBLE, 0, 0, 60, 60, nullptr, 0)) {
                    run->page = page.m_hWnd;
                    CFileDialog dlg(TRUE, L"exe", nullptr, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST,
                                    L"Programs (*.exe)|*.exe||", &page);
                    dlg.m_ofn.lpstrTitle = kTitle;
                    run->result = dlg.DoModal();
                    run->runsAtReturn = run->runs;
                    page.DestroyWindow();
                }
                if (cookie) ::CoRevokeClassObject(cookie);
                ::CoUninitialize();
                ::SetEvent(run->finished);
                return 0;
            },
            nullptr, 0, nullptr);
        HWND dialog = uidriver::WaitForWindow(kTitle, 10000);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(r.noItemDialog.refused > 0, row.classic) << "the item dialog was not refused for the classic one";
        r.dialog = dialog;
        ::Sleep(300);
        ::PostMessageW(r.page, kShowBox, 0, 0);
        HWND box = uidriver::WaitForWindow(r.BoxTitle(), 10000);
        ASSERT_NE(box, nullptr) << "the program's box did not show";
        EXPECT_EQ(::GetWindow(box, GW_OWNER), row.owner == BoxOwner::kPage ? r.page.load() : dialog);
        ::PostMessageW(r.page, kEndSystemDialogs, 0, 0);
        ASSERT_TRUE(uidriver::WaitFor([&] { return r.asked.load(); }, 10000));
        EXPECT_TRUE(r.boxUpWhenAsked) << "the program's box was ended with the system dialog";
        EXPECT_EQ(r.runsWhenAsked, 0) << "the action ran under the dialog";
        EXPECT_EQ(::WaitForSingleObject(r.finished, 300), static_cast<DWORD>(WAIT_TIMEOUT))
            << "the file dialog returned while the program's box was up";
        // The user answers the program's box.
        ::PostMessageW(box, WM_COMMAND, row.kind == Kind::kMessageBox ? IDYES : IDOK, 0);
        EXPECT_EQ(::WaitForSingleObject(r.finished, 10000), WAIT_OBJECT_0) << "the file dialog was not ended";
        EXPECT_EQ(r.answer, row.kind == Kind::kMessageBox ? IDYES : IDOK) << "the box's owner did not get the answer";
        EXPECT_EQ(r.result, IDCANCEL);
        EXPECT_EQ(r.runsAtReturn, 1);
        ::WaitForSingleObject(t, 5000);
        ::CloseHandle(t);
        ::CloseHandle(r.finished);
    }
}

}  // namespace

namespace {

struct SkinCase {
    const char* what;
    std::vector<unsigned char> bytes;
    bool ok;
    int width, height;
    std::vector<unsigned> pixels;
};

std::vector<unsigned char> Packed(int w, int h, std::vector<unsigned char> packets) {
    std::vector<unsigned char> b = {'V', 'S', 'K', '1', static_cast<unsigned char>(w & 0xFF),
                                    static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(h & 0xFF),
                                    static_cast<unsigned char>(h >> 8)};
    for (unsigned char c : packets) b.push_back(c);
    return b;
}

std::vector<unsigned> Pixels(const CBitmap& bmp, int w, int h) {
    return uidriver::BitmapPixels(static_cast<HBITMAP>(bmp.m_hObject), w, h);
}

}  // namespace

TEST(AfxSkin, DecodesPackedPixelsAndRefusesAnyMalformedStream) {
    const SkinCase cases[] = {
        {"run then literals", Packed(3, 1, {0x81, 0x01, 0x02, 0x03, 0x00, 0x0A, 0x0B, 0x0C}), true, 3, 1,
         {0x030201, 0x030201, 0x0C0B0A}},
        {"a run goes on across the end of a row", Packed(2, 2, {0x82, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00}),
         true, 2, 2, {0x0000FF, 0x0000FF, 0x0000FF, 0x00FF00}},
        {"the longest run and literal", [] {
             std::vector<unsigned char> p = {0xFF, 1, 2, 3, 0x7F};
             for (int i = 0; i < 128; ++i) p.insert(p.end(), {4, 5, 6});
             return Packed(256, 1, p);
         }(), true, 256, 1, [] {
             std::vector<unsigned> v(128, 0x030201);
             v.insert(v.end(), 128, 0x060504);
             return v;
         }()},
        {"wrong magic", {'V', 'S', 'K', '2', 1, 0, 1, 0, 0x80, 1, 2, 3}, false, 0, 0, {}},
        {"header cut short", {'V', 'S', 'K', '1', 1, 0}, false, 0, 0, {}},
        {"zero width", Packed(0, 1, {0x80, 1, 2, 3}), false, 0, 0, {}},
        {"wider than the limit", Packed(4097, 1, {0x80, 1, 2, 3}), false, 0, 0, {}},
        {"fewer pixels than the size", Packed(2, 1, {0x80, 1, 2, 3}), false, 0, 0, {}},
        {"a run past the last pixel", Packed(2, 1, {0x82, 1, 2, 3}), false, 0, 0, {}},
        {"literals past the last pixel", Packed(1, 1, {0x01, 1, 2, 3, 4, 5, 6}), false, 0, 0, {}},
        {"a literal cut short", Packed(2, 1, {0x01, 1, 2, 3, 4}), false, 0, 0, {}},
        {"a run without its pixel", Packed(2, 1, {0x81, 1, 2}), false, 0, 0, {}},
        {"bytes after the last pixel", Packed(1, 1, {0x80, 1, 2, 3, 0x80}), false, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SkinImage img;
        img.width = 9;  // stale contents are always replaced
        EXPECT_EQ(AfxDecodeSkinImage(c.bytes.data(), c.bytes.size(), img), c.ok);
        EXPECT_EQ(img.width, c.width);
        EXPECT_EQ(img.height, c.height);
        EXPECT_EQ(img.pixels, c.pixels);
    }
    SkinImage img;
    EXPECT_FALSE(AfxDecodeSkinImage(nullptr, 12, img));
}

// Every load of a packed bitmap gives a bitmap of its own from one decode per process; a
// name without a packed bitmap still fails as before.
TEST(AfxSkin, LoadBitmapDecodesEachPackedBitmapOnceAndGivesEachCallerItsOwn) {
    size_t before = AfxSkinImagesDecoded();
    CBitmap a, b;
    ASSERT_TRUE(a.LoadBitmap(L"afx_skin_sample"));  // names ignore case, as resource names do
    ASSERT_TRUE(b.LoadBitmap(L"AFX_SKIN_SAMPLE"));
    EXPECT_EQ(AfxSkinImagesDecoded(), before + 1);
    EXPECT_NE(a.m_hObject, b.m_hObject);
    BITMAP info{};
    ASSERT_TRUE(a.GetBitmap(&info));
    EXPECT_EQ(info.bmWidth, 2);
    EXPECT_EQ(info.bmHeight, 2);
    const std::vector<unsigned> expected = {0xAABBCC, 0xAABBCC, 0x112233, 0x445566};
    EXPECT_EQ(Pixels(a, 2, 2), expected);
    a.DeleteObject();
    EXPECT_EQ(Pixels(b, 2, 2), expected);
    CBitmap c;
    ASSERT_TRUE(c.LoadBitmap(L"AFX_SKIN_SAMPLE"));
    EXPECT_EQ(Pixels(c, 2, 2), expected);
    EXPECT_EQ(AfxSkinImagesDecoded(), before + 1);

    CBitmap missing;
    EXPECT_FALSE(missing.LoadBitmap(L"AFX_NO_SUCH_BITMAP"));
    EXPECT_FALSE(missing.LoadBitmap(4242));
    EXPECT_EQ(AfxSkinImagesDecoded(), before + 1);
}
