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
// opens waits for work still running before it reads the hardware (WaitSwitchWorkDone), and
// the program's end lets the running work finish before it switches the watchdog off
// (FinishSwitchWork).
#pragma once

#include "afx.h"

#include <functional>
#include <memory>

struct SwitchJob {
    // On the worker. `stop` is set once the program ends or the page that started the work
    // goes: work of several steps (the radios' power-up wait) stops between them, and what it
    // did is then recorded.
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
    // The page goes: the completion of its running job only records.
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
    // The page's window goes: its running job is asked to stop between its steps.
    void PageGone();

    struct Owner;

private:
    std::shared_ptr<Owner> m_owner;
};

// Waits until no switch work runs (its EC work done), at most `timeoutMs`; blocks without
// dispatching: for a worker thread (a page's opening reads), or with 0 to ask. True when
// none runs. A page that reads on the user-interface thread queues its reads as a switch
// instead (they then come after the running work).
bool WaitSwitchWorkDone(DWORD timeoutMs);

// The program's end and the end of the session: waits at most `timeoutMs` for the switch
// work that runs, serving only the thread's timers meanwhile (the watchdog's kicks; nothing
// that starts more work is dispatched), and records what has finished. `final`: the program
// ends, so work of several steps is asked to stop between them, work not yet begun is
// dropped, and no switch work starts any more. True when no work runs any more.
bool FinishSwitchWork(bool final, DWORD timeoutMs);
