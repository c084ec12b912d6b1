// The dispatching wait and the worker thread that is joined or let go.
#include "afx.h"
#include "afx_state.h"

#include <process.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// WM_SYSTIMER: the system's own timers of a window (the caret's blink).
constexpr UINT kSystemTimerMessage = 0x0118;

// Whether the awaited handle (none while sleeping) is signalled.
bool Signalled(const HANDLE* handle) { return handle && ::WaitForSingleObject(*handle, 0) == WAIT_OBJECT_0; }

// Dispatches what is queued now. False when WM_QUIT was taken (and posted again).
bool DispatchQueued(const HANDLE* handle) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        if (!afx_detail::PreTranslate(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        // A steady stream of messages must not hide the end of the wait.
        if (Signalled(handle)) break;
    }
    return true;
}

// The wait of both entry points: on one handle, or (handle null) only for the time.
DWORD WaitDispatching(const HANDLE* handle, DWORD timeoutMs) {
    const ULONGLONG start = ::GetTickCount64();
    const DWORD count = handle ? 1 : 0;
    for (;;) {
        DWORD remaining = INFINITE;
        if (timeoutMs != INFINITE) {
            ULONGLONG elapsed = ::GetTickCount64() - start;
            remaining = elapsed >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - elapsed);
        }
        DWORD r = ::MsgWaitForMultipleObjectsEx(count, handle, remaining, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (count && r == WAIT_OBJECT_0) return WAIT_OBJECT_0;
        if (r == WAIT_TIMEOUT) return WAIT_TIMEOUT;
        if (r != WAIT_OBJECT_0 + count) return WAIT_FAILED;
        if (!DispatchQueued(handle)) return WAIT_ABANDONED;
        if (Signalled(handle)) return WAIT_OBJECT_0;
        if (remaining == 0) return WAIT_TIMEOUT;
    }
}

}  // namespace

DWORD AfxWaitDispatching(HANDLE handle, DWORD timeoutMs) {
    if (!handle) return WAIT_FAILED;
    return WaitDispatching(&handle, timeoutMs);
}

bool AfxSleepDispatching(DWORD ms) { return WaitDispatching(nullptr, ms) != WAIT_ABANDONED; }

DWORD AfxWaitServingTimers(HANDLE handle, DWORD timeoutMs) {
    if (!handle) return WAIT_FAILED;
    return AfxWaitServingTimers(1, &handle, timeoutMs);
}

DWORD AfxWaitServingTimers(DWORD count, const HANDLE* handles, DWORD timeoutMs) {
    if (count == 0 || count >= MAXIMUM_WAIT_OBJECTS || !handles) return WAIT_FAILED;
    auto signalled = [&]() -> DWORD {
        DWORD r = ::WaitForMultipleObjects(count, handles, FALSE, 0);
        return r < WAIT_OBJECT_0 + count ? r : WAIT_TIMEOUT;
    };
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
        DWORD remaining = INFINITE;
        if (timeoutMs != INFINITE) {
            ULONGLONG elapsed = ::GetTickCount64() - start;
            remaining = elapsed >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - elapsed);
        }
        DWORD r = ::MsgWaitForMultipleObjectsEx(count, handles, remaining, QS_TIMER, MWMO_INPUTAVAILABLE);
        if (r < WAIT_OBJECT_0 + count) return r;
        if (r == WAIT_TIMEOUT) return WAIT_TIMEOUT;
        if (r != WAIT_OBJECT_0 + count) return WAIT_FAILED;
        // Only timer messages are taken from the queue: a thread timer's runs its procedure,
        // a window's is dropped (leaving it would wake this wait again at once). A system
        // timer (a focused edit's blinking caret) is handed to its window, which only
        // blinks: left in the queue it would keep the wait from sleeping.
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE))
            if (!msg.hwnd) ::DispatchMessageW(&msg);
        while (::PeekMessageW(&msg, nullptr, kSystemTimerMessage, kSystemTimerMessage, PM_REMOVE))
            if (msg.hwnd) ::DispatchMessageW(&msg);
        DWORD now = signalled();
        if (now != WAIT_TIMEOUT) return now;
        if (remaining == 0) return WAIT_TIMEOUT;
    }
}

// ---------------------------------------------------------------------------
// CWorkerThread

namespace {

struct WorkerStart {
    std::function<void(HANDLE)> body;
    HANDLE stop;  // the body's own handle of its stop event: it outlives a Detach
};

unsigned __stdcall WorkerEntry(void* p) {
    WorkerStart* start = static_cast<WorkerStart*>(p);
    start->body(start->stop);
    ::CloseHandle(start->stop);
    delete start;
    return 0;
}

// The threads of bodies let go while they still ran. Never destroyed: the process may end
// while one still runs.
struct DetachedThreads {
    std::mutex lock;
    std::vector<HANDLE> threads;
};

DetachedThreads& Detached() {
    static DetachedThreads* detached = new DetachedThreads();
    return *detached;
}

bool Ended(HANDLE thread) { return ::WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }

}  // namespace

CWorkerThread::CWorkerThread() : m_stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CWorkerThread::~CWorkerThread() {
    if (m_thread) {
        RequestStop();
        ::WaitForSingleObject(m_thread, INFINITE);
    }
    Close();
    if (m_stop) ::CloseHandle(m_stop);
}

void CWorkerThread::Close() {
    if (m_thread) ::CloseHandle(m_thread);
    m_thread = nullptr;
    m_threadId = 0;
}

bool CWorkerThread::IsRunning() const { return m_thread && ::WaitForSingleObject(m_thread, 0) == WAIT_TIMEOUT; }

bool CWorkerThread::StopRequested() const { return m_stop && ::WaitForSingleObject(m_stop, 0) == WAIT_OBJECT_0; }

bool CWorkerThread::Start(std::function<void(HANDLE stopEvent)> body) {
    if (!m_stop || !body) return false;
    if (IsRunning()) return false;
    Close();  // a body that has ended
    ::ResetEvent(m_stop);
    HANDLE bodyStop = nullptr;
    HANDLE process = ::GetCurrentProcess();
    if (!::DuplicateHandle(process, m_stop, process, &bodyStop, 0, FALSE, DUPLICATE_SAME_ACCESS)) return false;
    WorkerStart* start = new WorkerStart{std::move(body), bodyStop};
    unsigned id = 0;
    uintptr_t h = _beginthreadex(nullptr, 0, WorkerEntry, start, 0, &id);
    if (!h) {
        ::CloseHandle(bodyStop);
        delete start;
        return false;
    }
    m_thread = reinterpret_cast<HANDLE>(h);
    m_threadId = id;
    return true;
}

void CWorkerThread::RequestStop() {
    if (m_stop) ::SetEvent(m_stop);
}

bool CWorkerThread::Join(DWORD timeoutMs) {
    if (!m_thread) return true;
    // A body must never be joined from its own thread.
    if (::GetCurrentThreadId() == m_threadId) return false;
    // A handler that this wait dispatches may join the same body again (and close its
    // handle) or start the next one: the wait holds a handle of its own, and the thread's
    // id cannot be given to another thread while that handle is open.
    HANDLE awaited = nullptr;
    HANDLE process = ::GetCurrentProcess();
    if (!::DuplicateHandle(process, m_thread, process, &awaited, SYNCHRONIZE, FALSE, 0)) return false;
    const DWORD awaitedId = m_threadId;
    DWORD r = AfxWaitDispatching(awaited, timeoutMs);
    if (r == WAIT_ABANDONED) r = ::WaitForSingleObject(awaited, 0);
    if (r == WAIT_OBJECT_0 && m_threadId == awaitedId) Close();
    ::CloseHandle(awaited);
    return r == WAIT_OBJECT_0;
}

bool CWorkerThread::Stop(DWORD timeoutMs) {
    RequestStop();
    return Join(timeoutMs);
}

void CWorkerThread::Detach() {
    if (!m_thread) return;
    RequestStop();
    if (!Ended(m_thread)) {
        DetachedThreads& detached = Detached();
        std::lock_guard<std::mutex> guard(detached.lock);
        std::vector<HANDLE>& threads = detached.threads;
        // Those that have ended meanwhile are forgotten.
        threads.erase(std::remove_if(threads.begin(), threads.end(),
                                     [](HANDLE t) { return Ended(t) && ::CloseHandle(t); }),
                      threads.end());
        threads.push_back(m_thread);
        m_thread = nullptr;
    }
    Close();
    // The body's event stays set; the next body gets one of its own (Start resets the
    // object's event, and the event is the same object as the body's).
    ::CloseHandle(m_stop);
    m_stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

bool AfxWaitDetachedWorkers(DWORD timeoutMs) {
    DetachedThreads& detached = Detached();
    std::vector<HANDLE> threads;
    {
        std::lock_guard<std::mutex> guard(detached.lock);
        threads.swap(detached.threads);
    }
    const ULONGLONG start = ::GetTickCount64();
    std::vector<HANDLE> running;
    for (HANDLE t : threads) {
        DWORD remaining = INFINITE;
        if (timeoutMs != INFINITE) {
            ULONGLONG elapsed = ::GetTickCount64() - start;
            remaining = elapsed >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - elapsed);
        }
        if (::WaitForSingleObject(t, remaining) == WAIT_OBJECT_0) ::CloseHandle(t);
        else running.push_back(t);
    }
    std::lock_guard<std::mutex> guard(detached.lock);
    detached.threads.insert(detached.threads.end(), running.begin(), running.end());
    return running.empty();
}
