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
// Taking the values waits for the worker without dispatching messages: the thread blocked
// there before for the whole of the reads, and now only for what is left of them; a message
// handled inside the window's creation could close the pages before this one has its title
// (the close protocol finds pages by title) and leave it open.
#pragma once

#include <windows.h>

#include <functional>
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
// lock costs 15 s once). After it the page reads for itself.
constexpr DWORD kOpeningReadsWaitMs = 20000;

template <class Values>
class OpeningReads {
public:
    OpeningReads() = default;
    OpeningReads(const OpeningReads&) = delete;
    OpeningReads& operator=(const OpeningReads&) = delete;
    // A read still running (a page that never got its window) writes into this object:
    // it is waited for.
    ~OpeningReads() {
        if (m_pending) ::WaitForSingleObject(m_done.h, INFINITE);
    }

    // Starts `read` on a thread of the process's thread pool (a thread that ran an
    // earlier read is reused, so the read starts within a fraction of a millisecond);
    // false (nothing started) when a read still runs or the pool refuses: the page then
    // reads for itself.
    bool Start(std::function<Values()> read) {
        if (m_pending || !read || !m_done.h) return false;
        ::ResetEvent(m_done.h);
        m_read = std::move(read);
        m_pending = ::TrySubmitThreadpoolCallback(&OpeningReads::Run, this, nullptr) != FALSE;
        return m_pending;
    }

    // The worker's values, once; none when nothing was started or the worker did not end
    // within `waitMs`.
    std::optional<Values> Take(DWORD waitMs = kOpeningReadsWaitMs) {
        if (!m_pending) return std::nullopt;
        if (::WaitForSingleObject(m_done.h, waitMs) != WAIT_OBJECT_0) return std::nullopt;
        m_pending = false;
        return std::move(m_values);
    }

private:
    static void CALLBACK Run(PTP_CALLBACK_INSTANCE, void* self) {
        auto* reads = static_cast<OpeningReads*>(self);
        HANDLE done = reads->m_done.h;
        reads->m_values = reads->m_read();
        ::SetEvent(done);  // the last touch of this object: it may go right after
    }

    std::function<Values()> m_read;
    Values m_values{};
    struct Event {
        HANDLE h = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ~Event() {
            if (h) ::CloseHandle(h);
        }
    } m_done;
    bool m_pending = false;  // started and not yet handed over
};
