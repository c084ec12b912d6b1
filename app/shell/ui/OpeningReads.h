// The reads a page shows when it opens, made on a worker thread while the user-interface
// thread creates the page's window and controls.
//
// Opening a page is mostly waiting for the EC (each byte sleeps its handshake steps), and
// creating its window is mostly Wine's work (a control about half a millisecond, a combo
// box about five): the two can run side by side. A page starts its reads before its window
// exists (CPageFrame::StartOpeningReads, called by DoModal) with a library object of the
// worker's own, and takes them in OnInitDialog, where its read functions take each value
// once, in the order they always read them, instead of asking the library again. Trace
// lines are still written by the page, in their order. Every later read goes to the library.
//
// Taking the values waits for the worker while dispatching messages (the EC may be held by
// another user, or never show its status: the reads then take seconds, and the watchdog's
// kicks, the hot keys and the close protocol must still be served). A page takes them
// through CPageFrame::TakeOpeningReads, which lets the close protocol find the page under
// its title before it has one, and tells the page afterwards whether it was closed meanwhile.
#pragma once

#include "SwitchWork.h"
#include "afx.h"

#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>


// One library read as the worker made it: the call's result and the value it left.
template <class T>
struct LibraryRead {
    bool made = false;
    int ok = 0;
    T value{};
};

// Makes `call(&value)` (value starting at `initial`, as the page's own read starts it).
template <class T, class Call>
void MakeRead(LibraryRead<T>& read, Call call, T initial = T{}) {
    read.value = initial;
    read.ok = call(&read.value);
    read.made = true;
}

// The page's read: the worker's value when it made that read and it was not taken yet
// (`*out` gets what the library left in it then), else `call(out)` now.
template <class T, class Call>
int TakeRead(LibraryRead<T>* read, T* out, Call call) {
    if (read && read->made) {
        read->made = false;
        *out = read->value;
        return read->ok;
    }
    return call(out);
}

// Longest wait for the worker in OnInitDialog: far above the reads' own bound (a missed EC
// lock costs one bounded wait of each library). After it the page reads for itself.
constexpr DWORD kOpeningReadsWaitMs = 20000;

template <class Values>
class OpeningReads {
public:
    OpeningReads() = default;
    OpeningReads(const OpeningReads&) = delete;
    OpeningReads& operator=(const OpeningReads&) = delete;
    // A read still running (a page closed while it opened) writes into the state it shares
    // with this object, which the last of the two frees: nobody waits for it.
    ~OpeningReads() = default;

    // Starts `read` on a thread of the process's thread pool (a thread that ran an
    // earlier read is reused, so the read starts within a fraction of a millisecond);
    // false (nothing started) when a read still runs or the pool refuses: the page then
    // reads for itself.
    bool Start(std::function<Values()> read) {
        if (m_pending || !read || !m_state->done) return false;
        ::ResetEvent(m_state->done);
        m_state->read = std::move(read);
        auto* ref = new std::shared_ptr<State>(m_state);
        m_pending = ::TrySubmitThreadpoolCallback(&OpeningReads::Run, ref, nullptr) != FALSE;
        if (!m_pending) delete ref;
        return m_pending;
    }

    // The worker's values, once; none when nothing was started, the worker did not end
    // within `waitMs`, or `stop` (asked while waiting) says the caller no longer wants them.
    // Dispatches this thread's messages while it waits.
    std::optional<Values> Take(DWORD waitMs = kOpeningReadsWaitMs, const std::function<bool()>& stop = nullptr) {
        if (!m_pending) return std::nullopt;
        const DWORD start = ::GetTickCount();
        for (;;) {
            DWORD elapsed = ::GetTickCount() - start;
            if (elapsed >= waitMs && waitMs != INFINITE) return std::nullopt;
            DWORD slice = stop ? kStopCheckMs : waitMs - elapsed;
            if (waitMs != INFINITE) slice = std::min(slice, waitMs - elapsed);
            DWORD w = ::AfxWaitDispatching(m_state->done, slice);
            if (w == WAIT_OBJECT_0) break;
            if (w != WAIT_TIMEOUT || (stop && stop())) return std::nullopt;
        }
        m_pending = false;
        return std::move(m_state->values);
    }

private:
    static constexpr DWORD kStopCheckMs = 50;
    static constexpr DWORD kSwitchWorkWaitMs = kOpeningReadsWaitMs / 2;

    struct State {
        std::function<Values()> read;
        Values values{};
        HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ~State() {
            if (done) ::CloseHandle(done);
        }
    };

    static void CALLBACK Run(PTP_CALLBACK_INSTANCE, void* ref) {
        std::unique_ptr<std::shared_ptr<State>> keep(static_cast<std::shared_ptr<State>*>(ref));
        State& state = **keep;
        // Switch work that still runs (a page closed while its switch ran) first leaves the
        // hardware as it will stay.
        WaitSwitchWorkDone(kSwitchWorkWaitMs);
        state.values = state.read();
        ::SetEvent(state.done);
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
    bool m_pending = false;  // started and not yet handed over
};
