#include "SwitchWork.h"

#include "UiDefs.h"
#include "UiTrace.h"

#include <process.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

namespace {

enum class Phase { Queued, Running, Done, Dropped };

struct Job {
    Job() : stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Job() {
        if (stop) ::CloseHandle(stop);
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    SwitchJob job;
    std::shared_ptr<PageSwitchWork::Owner> owner;
    std::atomic<Phase> phase{Phase::Queued};
    HANDLE stop;            // the work's stop: the program or the session ends
    bool recorded = false;  // user-interface thread only
};

}  // namespace

struct PageSwitchWork::Owner {
    CWnd* page = nullptr;  // null once the page object is gone
    bool busy = false;
    std::function<void()> apply;  // handed over by the completion, run by the page's handler
};

namespace {

// The program's one switch worker and the completions of its jobs. The jobs of the queue
// are shared with the worker under the lock; a completion runs on the thread that started
// the first job (the user-interface thread), through a message-only window of its own.
class SwitchWorker {
public:
    // Never destroyed: its worker may still run while the process ends.
    static SwitchWorker& Get() {
        static SwitchWorker* worker = new SwitchWorker();
        return *worker;
    }

    bool Start(SwitchJob job, std::shared_ptr<PageSwitchWork::Owner> owner) {
        if (m_closed || !EnsureWindow()) return false;
        auto j = std::make_shared<Job>();
        j->job = std::move(job);
        j->owner = std::move(owner);
        bool startThread = false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_jobs.push_back(j);
            ::ResetEvent(m_idle);
            startThread = !m_threadRunning;
            m_threadRunning = true;
        }
        if (startThread && !StartThread()) {
            // No thread to be had: the work runs here, and completes from the loop as ever.
            UiTraceLong(L"SwitchWork: no worker thread (%lu): the switch runs on this thread", ::GetLastError());
            Run();
        }
        return true;
    }

    bool WaitDone(DWORD timeoutMs) { return ::WaitForSingleObject(m_idle, timeoutMs) == WAIT_OBJECT_0; }

    bool Finish(bool final, DWORD timeoutMs) {
        if (final) {
            m_closed = true;
            ::SetEvent(m_stop);
        }
        for (const std::shared_ptr<Job>& j : Snapshot()) ::SetEvent(j->stop);
        bool done = WaitServingTasks(timeoutMs);
        if (!done && timeoutMs) UiTraceLong(L"SwitchWork: the switch work did not end within %lu ms", timeoutMs);
        // The records of what has ended, in order; the results are applied from the loop if
        // the program goes on.
        for (const std::shared_ptr<Job>& j : Snapshot()) {
            if (j->phase != Phase::Done) break;
            Record(*j);
        }
        return done;
    }

    // On the worker: the task runs on the user-interface thread from its loops (through the
    // completion window) or inside the end's wait (through the event).
    void RunOnUiThread(std::function<void()> task) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_tasks.push_back(std::move(task));
        }
        ::SetEvent(m_taskReady);
        ::PostMessageW(m_window, WM_SWITCH_WORK_TASK, 0, 0);
    }

private:
    SwitchWorker() {
        m_idle = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
        m_stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_taskReady = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }

    // The tasks handed over so far, in order; a task may run a message loop that runs the
    // next ones.
    void RunTasks() {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                if (m_tasks.empty()) return;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            if (task) task();
        }
    }

    // Waits until no job runs, at most `timeoutMs`, serving the thread's timers and the
    // tasks that the work hands over meanwhile.
    bool WaitServingTasks(DWORD timeoutMs) {
        const ULONGLONG start = ::GetTickCount64();
        HANDLE waits[2] = {m_idle, m_taskReady};
        for (;;) {
            ULONGLONG elapsed = ::GetTickCount64() - start;
            DWORD left = elapsed >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - elapsed);
            DWORD r = AfxWaitServingTimers(2, waits, left);
            if (r == WAIT_OBJECT_0 + 1) {
                RunTasks();
                continue;
            }
            RunTasks();  // one handed over as the work ended
            return r == WAIT_OBJECT_0;
        }
    }

    bool EnsureWindow() {
        if (m_window && ::IsWindow(m_window)) return true;
        HINSTANCE instance = ::GetModuleHandleW(nullptr);
        WNDCLASSW wc{};
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = instance;
        wc.lpszClassName = kClassName;
        ::RegisterClassW(&wc);  // fails harmlessly when registered already
        m_window = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
        return m_window != nullptr;
    }

    bool StartThread() {
        uintptr_t h = _beginthreadex(nullptr, 0, ThreadMain, this, 0, nullptr);
        if (!h) return false;
        ::CloseHandle(reinterpret_cast<HANDLE>(h));
        return true;
    }

    static unsigned __stdcall ThreadMain(void* self) {
        static_cast<SwitchWorker*>(self)->Run();
        return 0;
    }

    // Runs the queued jobs one after another until none is left.
    void Run() {
        for (;;) {
            std::shared_ptr<Job> next;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                for (const std::shared_ptr<Job>& j : m_jobs)
                    if (j->phase == Phase::Queued) {
                        next = j;
                        break;
                    }
                if (!next) {
                    m_threadRunning = false;
                    ::SetEvent(m_idle);
                    return;
                }
                // Once the program ends, work that has not begun is dropped.
                bool stopping = ::WaitForSingleObject(m_stop, 0) == WAIT_OBJECT_0;
                next->phase = stopping ? Phase::Dropped : Phase::Running;
            }
            if (next->phase == Phase::Running) {
                if (next->job.work) next->job.work(next->stop);
                next->phase = Phase::Done;
            }
            ::PostMessageW(m_window, WM_SWITCH_WORK_DONE, 0, 0);
        }
    }

    std::deque<std::shared_ptr<Job>> Snapshot() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_jobs;
    }

    static void Record(Job& j) {
        if (j.recorded) return;
        j.recorded = true;
        if (j.job.record) j.job.record();
    }

    // The completions of the jobs that have ended, in the order they were started. A record
    // or a result may run a message box, whose loop completes the next ones.
    void CompleteEnded() {
        for (;;) {
            std::shared_ptr<Job> j;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                if (m_jobs.empty()) return;
                Phase phase = m_jobs.front()->phase;
                if (phase != Phase::Done && phase != Phase::Dropped) return;
                j = m_jobs.front();
                m_jobs.pop_front();
            }
            Complete(*j, !m_closed);
        }
    }

    // Once the program ends no result is shown any more: its pages go.
    static void Complete(Job& j, bool showResult) {
        PageSwitchWork::Owner& owner = *j.owner;
        if (j.phase == Phase::Done) {
            Record(j);
            if (showResult && j.job.apply && owner.page && owner.page->IsWindow()) {
                // Applied inside a handler of the page, which is then not freed under it.
                owner.apply = std::move(j.job.apply);
                ::SendMessageW(owner.page->m_hWnd, WM_SWITCH_WORK_DONE, 0, 0);
                owner.apply = nullptr;
            }
        }
        owner.busy = false;
    }

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_SWITCH_WORK_DONE) {
            Get().RunTasks();  // handed over before the work ended
            Get().CompleteEnded();
            return 0;
        }
        if (msg == WM_SWITCH_WORK_TASK) {
            Get().RunTasks();
            return 0;
        }
        return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    }

    static constexpr const wchar_t* kClassName = L"VelmoraSwitchWork";
    std::mutex m_lock;
    std::deque<std::shared_ptr<Job>> m_jobs;  // started and not yet completed, in order
    std::deque<std::function<void()>> m_tasks;  // handed to the user-interface thread, under the lock
    HANDLE m_taskReady = nullptr;               // a task was handed over (for the end's wait)
    bool m_threadRunning = false;             // under the lock
    HANDLE m_idle = nullptr;                  // set while no job waits or runs
    HANDLE m_stop = nullptr;                  // set once the program ends
    bool m_closed = false;                    // user-interface thread only
    HWND m_window = nullptr;
};

}  // namespace

PageSwitchWork::PageSwitchWork(CWnd& page) : m_owner(std::make_shared<Owner>()) { m_owner->page = &page; }

PageSwitchWork::~PageSwitchWork() {
    m_owner->page = nullptr;
    m_owner->apply = nullptr;
}

bool PageSwitchWork::Busy() const { return m_owner->busy; }

bool PageSwitchWork::Start(SwitchJob job) {
    if (m_owner->busy) return false;
    m_owner->busy = true;
    if (!SwitchWorker::Get().Start(std::move(job), m_owner)) {
        m_owner->busy = false;
        return false;
    }
    return true;
}

void PageSwitchWork::OnDone() {
    std::function<void()> apply = std::move(m_owner->apply);
    m_owner->apply = nullptr;
    // The page is free again as its result shows: what the result enables follows that. A
    // message box of the result is modal over the page, so no click reaches it meanwhile.
    m_owner->busy = false;
    if (apply) apply();
}

bool WaitSwitchWorkDone(DWORD timeoutMs) { return SwitchWorker::Get().WaitDone(timeoutMs); }

void RunOnUiThreadAtOnce(std::function<void()> task) { SwitchWorker::Get().RunOnUiThread(std::move(task)); }


bool FinishSwitchWork(bool final, DWORD timeoutMs) { return SwitchWorker::Get().Finish(final, timeoutMs); }
