// Switch work: the EC work of a page's switch, made on a worker thread while the
// user-interface thread goes on.
//
// A verified EC switch takes half a second, and seconds when another user keeps the EC or
// the EC never shows its status; the user-interface thread must not wait for it (it kicks
// the watchdog, and hot keys, Home and the program's end must be served at once). So a click
// handler only starts the work and returns: its page is busy meanwhile and its switches are
// disabled. The work uses library objects of its own and touches no window. Once it has
// returned, the user-interface thread runs its completion, from whichever message loop runs
// there:
// - `record` always, also when the page has gone meanwhile: it writes what the switch
//   changed (INI records, traces, program-wide state) from what the work read back from the
//   hardware, never from a page member;
// - then `apply`, only while the page that started the work still exists, inside a handler
//   of that page (so the page is not freed under it): it shows the result, and may show a
//   message box.
//
// The program's switch work runs one job at a time, in the order the jobs were started, on
// one worker: a later choice is carried out, and recorded, after an earlier one. A page that
// goes while its work runs disappears at once; the work goes on to the user's choice and its
// completion only records. A page that opens waits for work still running before it reads
// the hardware (WaitSwitchWorkDone), and the program's end and the end of the session let
// the running work finish, or stop it between its steps, before the watchdog goes off
// (FinishSwitchWork).
#pragma once

#include "afx.h"

#include <functional>
#include <memory>

struct SwitchJob {
    // On the worker. `stop` is set once the program or the session ends (also when Windows
    // only asks whether it may): work of several steps (the radios' power-up wait) stops
    // between them, and what it did is then recorded. The page's going does not stop it.
    std::function<void(HANDLE stop)> work;
    // On the user-interface thread once the work has returned, whatever became of the page.
    std::function<void()> record;
    // Then, while the page still exists: shows the result.
    std::function<void()> apply;
};

// The switch work of one page: one job at a time.
class PageSwitchWork {
public:
    explicit PageSwitchWork(CWnd& page);
    // The page goes: the completion of its running job only records (its work goes on).
    ~PageSwitchWork();
    PageSwitchWork(const PageSwitchWork&) = delete;
    PageSwitchWork& operator=(const PageSwitchWork&) = delete;

    // From Start until the job's result is applied (or the page went).
    bool Busy() const;
    // Starts the job. False when nothing was started: a job of this page still runs, or the
    // program is ending (no switch starts any more then).
    bool Start(SwitchJob job);
    // The page's handler of WM_SWITCH_WORK_DONE: applies the result of its job.
    void OnDone();

    struct Owner;

private:
    std::shared_ptr<Owner> m_owner;
};

// Waits until no switch work runs (its EC work done), at most `timeoutMs`; blocks without
// dispatching: for a worker thread (a page's opening reads), or with 0 to ask. True when
// none runs. A page that reads on the user-interface thread queues its reads as a switch
// instead (they then come after the running work).
bool WaitSwitchWorkDone(DWORD timeoutMs);

// From switch work, on the worker: `task` runs on the user-interface thread as soon as it
// can, before the job's completion: from any of its message loops, and inside the end's wait
// (FinishSwitchWork), which runs nothing else. For what must not wait for the rest of the
// work (the watchdog's kicks taken over once its enabling write is done).
void RunOnUiThreadAtOnce(std::function<void()> task);

// The program's end and the end of the session: the work that runs and the work queued are
// asked to stop between their steps; then waits at most `timeoutMs` for it, serving only the
// thread's timers and the switch work's own tasks meanwhile (the watchdog's kicks; nothing
// that starts more work is dispatched), and records what has finished. `final`: the program
// ends, so work not yet begun is dropped, and no switch work starts any more; otherwise (the
// session may still go on) the results are applied later from the loop. True when no work
// runs any more.
bool FinishSwitchWork(bool final, DWORD timeoutMs);
