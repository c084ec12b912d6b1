// Switch work: a page's slow switch on the program's one worker, its completion back on the
// thread that started it. The test's own thread stands for the user-interface thread; the
// pages are message-only windows that route the completion to their PageSwitchWork.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SwitchWork.h"
#include "UiDefs.h"

namespace {

// Lines in the order things happened, from any thread.
class Steps {
public:
    void Add(const std::string& s) {
        std::lock_guard<std::mutex> g(m_lock);
        m_steps.push_back(s);
    }
    std::vector<std::string> Get() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_steps;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_steps;
};

class Page : public CWnd {
public:
    Page() { EXPECT_TRUE(CreateEx(0, nullptr, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, 0)); }
    bool OnMessage(UINT msg, WPARAM, LPARAM, LRESULT* result) override {
        if (msg == WM_SWITCH_WORK_DONE) {
            work.OnDone();
        } else if (msg == WM_APP + 9) {
            ++posted;
        } else {
            return false;
        }
        *result = 0;
        return true;
    }
    PageSwitchWork work{*this};
    int posted = 0;
};

// Runs this thread's messages until `done` holds (or 10 s).
template <class Done>
bool PumpUntil(Done done) {
    const ULONGLONG start = ::GetTickCount64();
    while (!done()) {
        if (::GetTickCount64() - start > 10000) return false;
        ::AfxSleepDispatching(10);
    }
    return true;
}

// A job that names itself in `steps`: its work (sleeping `workMs`), its record and its
// result, each with the thread it ran on.
SwitchJob NamedJob(Steps& steps, const std::string& name, DWORD workMs, CWnd* page = nullptr) {
    const DWORD ui = ::GetCurrentThreadId();
    SwitchJob job;
    job.work = [&steps, name, workMs, ui](HANDLE) {
        steps.Add(name + " work begins" + (::GetCurrentThreadId() == ui ? " on the caller" : ""));
        ::Sleep(workMs);
        steps.Add(name + " work ends");
    };
    job.record = [&steps, name, ui] { steps.Add(name + " record" + (::GetCurrentThreadId() == ui ? "" : " elsewhere")); };
    job.apply = [&steps, name, ui, page] {
        steps.Add(name + " apply" + (::GetCurrentThreadId() == ui ? "" : " elsewhere") +
                  (page && !page->IsBusy() ? " outside the page's handler" : ""));
    };
    return job;
}

}  // namespace

// Two pages' switches: they run one after the other in the order they were started, off
// this thread, and each completes on this thread, record first, its result inside a handler
// of its page; a page has one switch at a time.
TEST(SwitchWorkTest, JobsRunInTheirOrderOffThisThreadAndCompleteHere) {
    Steps steps;
    Page first, second;
    ASSERT_TRUE(first.work.Start(NamedJob(steps, "first", 400, &first)));
    ASSERT_TRUE(second.work.Start(NamedJob(steps, "second", 0, &second)));
    EXPECT_TRUE(first.work.Busy());
    EXPECT_FALSE(first.work.Start(NamedJob(steps, "third", 0))) << "a second switch of a page while one runs";
    EXPECT_FALSE(WaitSwitchWorkDone(0));
    ASSERT_TRUE(PumpUntil([&] { return !first.work.Busy() && !second.work.Busy(); }));
    EXPECT_TRUE(WaitSwitchWorkDone(0));
    const std::vector<std::string> expected = {"first work begins", "first work ends",  "first record",
                                               "first apply",       "second work begins", "second work ends",
                                               "second record",     "second apply"};
    std::vector<std::string> got = steps.Get();
    // The second work may begin before the first's completion has been handled here.
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 2),
              std::vector<std::string>(expected.begin(), expected.begin() + 2));
    auto at = [&](const std::string& s) { return std::find(got.begin(), got.end(), s) - got.begin(); };
    for (const std::string& s : expected) EXPECT_LT(at(s), static_cast<long>(got.size())) << s << " is missing";
    EXPECT_LT(at("first record"), at("first apply"));
    EXPECT_LT(at("first apply"), at("second record"));
    EXPECT_LT(at("first work ends"), at("second work begins"));
    EXPECT_LT(at("second record"), at("second apply"));
}

// A page that goes while its switch runs: its work goes on to its end (the user's choice is
// carried out), the record is still written when the work ends, the result is not applied; a
// page that stays gets its result.
TEST(SwitchWorkTest, APageGoneGetsItsRecordButNoResultAndItsWorkGoesOn) {
    Steps steps;
    std::atomic<bool> stopSeen{false};
    auto gone = std::make_unique<Page>();
    SwitchJob job = NamedJob(steps, "gone", 0, gone.get());
    job.work = [&steps, &stopSeen](HANDLE stop) {
        steps.Add("gone work begins");
        stopSeen = ::WaitForSingleObject(stop, 1500) == WAIT_OBJECT_0;
        steps.Add("gone work ends");
    };
    ASSERT_TRUE(gone->work.Start(std::move(job)));
    ASSERT_TRUE(PumpUntil([&] { return !steps.Get().empty(); }));
    gone->DestroyWindow();
    gone.reset();
    ASSERT_TRUE(PumpUntil([&] { return WaitSwitchWorkDone(0); }));
    Page stays;
    ASSERT_TRUE(stays.work.Start(NamedJob(steps, "stays", 0, &stays)));
    ASSERT_TRUE(PumpUntil([&] { return !stays.work.Busy(); }));
    EXPECT_FALSE(stopSeen) << "the work of a page that went was stopped";
    EXPECT_EQ(steps.Get(), (std::vector<std::string>{"gone work begins", "gone work ends", "gone record",
                                                     "stays work begins", "stays work ends", "stays record",
                                                     "stays apply"}));
}

// A task that the work hands to this thread runs here before the work ends: from the message
// loop, and inside the end's wait, which runs nothing else.
TEST(SwitchWorkTest, ATaskHandedOverRunsHereBeforeTheWorkEndsAlsoInsideTheEndsWait) {
    for (bool insideTheEnd : {false, true}) {
        SCOPED_TRACE(insideTheEnd ? "inside the end's wait" : "from the loop");
        Steps steps;
        Page page;
        const DWORD ui = ::GetCurrentThreadId();
        SwitchJob job = NamedJob(steps, "page", 0, &page);
        job.work = [&steps, ui](HANDLE) {
            steps.Add("work begins");
            RunOnUiThreadAtOnce([&steps, ui] { steps.Add(::GetCurrentThreadId() == ui ? "task here" : "task elsewhere"); });
            ::Sleep(800);
            steps.Add("work ends");
        };
        ASSERT_TRUE(page.work.Start(std::move(job)));
        ::PostMessageW(page.m_hWnd, WM_APP + 9, 0, 0);
        if (insideTheEnd) {
            EXPECT_TRUE(FinishSwitchWork(false, 10000));
            EXPECT_EQ(page.posted, 0) << "a posted message ran inside the end's wait";
        }
        ASSERT_TRUE(PumpUntil([&] { return !page.work.Busy(); }));
        EXPECT_EQ(steps.Get(), (std::vector<std::string>{"work begins", "task here", "work ends", "page record",
                                                         "page apply"}));
    }
}

// A page's window that is destroyed (its object still there, as while a deferred delete
// waits) gets no result either.
TEST(SwitchWorkTest, ADestroyedWindowGetsNoResult) {
    Steps steps;
    Page page;
    ASSERT_TRUE(page.work.Start(NamedJob(steps, "page", 300, &page)));
    page.DestroyWindow();
    ASSERT_TRUE(PumpUntil([&] { return !page.work.Busy(); }));
    EXPECT_EQ(steps.Get(), (std::vector<std::string>{"page work begins", "page work ends", "page record"}));
}

// The end of a session that may still go on: the running work is asked to stop between its
// steps; the wait for it runs this thread's timers and nothing posted, writes the record of
// what ended, and leaves the result to the message loop; switches still start afterwards.
TEST(SwitchWorkTest, AFinishThatIsNotFinalStopsTheWorkWaitsWithTheTimersRecordsAndLeavesTheResultToTheLoop) {
    Steps steps;
    Page page;
    static int ticks = 0;
    ticks = 0;
    UINT_PTR timer = ::SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) { ++ticks; });
    std::atomic<bool> stopSeen{false};
    SwitchJob job = NamedJob(steps, "page", 0, &page);
    job.work = [&steps, &stopSeen](HANDLE stop) {
        steps.Add("page work begins");
        ::Sleep(600);  // a step that is not cut
        stopSeen = ::WaitForSingleObject(stop, 8000) == WAIT_OBJECT_0;
        steps.Add("page work ends");
    };
    ASSERT_TRUE(page.work.Start(std::move(job)));
    ASSERT_TRUE(PumpUntil([&] { return !steps.Get().empty(); }));
    ::PostMessageW(page.m_hWnd, WM_APP + 9, 0, 0);
    const ULONGLONG start = ::GetTickCount64();
    EXPECT_TRUE(FinishSwitchWork(false, 10000));
    EXPECT_LT(::GetTickCount64() - start, 4000u) << "the running work was not asked to stop";
    EXPECT_TRUE(stopSeen);
    EXPECT_GE(ticks, 5) << "the thread's timers stopped while the end waited";
    EXPECT_EQ(page.posted, 0) << "a posted message ran inside the end's wait";
    EXPECT_EQ(steps.Get(), (std::vector<std::string>{"page work begins", "page work ends", "page record"}));
    EXPECT_TRUE(page.work.Busy());
    ASSERT_TRUE(PumpUntil([&] { return !page.work.Busy(); }));
    EXPECT_EQ(page.posted, 1);
    EXPECT_EQ(steps.Get().back(), "page apply");
    std::vector<std::string> all = steps.Get();
    EXPECT_EQ(std::count(all.begin(), all.end(), std::string("page record")), 1) << "recorded twice";
    ::KillTimer(nullptr, timer);
    ASSERT_TRUE(page.work.Start(NamedJob(steps, "again", 0, &page)));
    ASSERT_TRUE(PumpUntil([&] { return !page.work.Busy(); }));
    EXPECT_EQ(steps.Get().back(), "again apply");
}

// The program's end, the last test of this file (no switch starts after it in this
// process): the running work is asked to stop between its steps and is recorded, work not
// yet begun is dropped without a record, and no switch starts any more.
TEST(SwitchWorkTest, TheProgramsEndStopsTheRunningWorkDropsTheQueuedAndStartsNoMore) {
    Steps steps;
    Page running, queued;
    std::atomic<bool> stopSeen{false};
    SwitchJob job = NamedJob(steps, "running", 0, &running);
    job.work = [&steps, &stopSeen](HANDLE stop) {
        steps.Add("running work begins");
        stopSeen = ::WaitForSingleObject(stop, 8000) == WAIT_OBJECT_0;
        steps.Add("running work ends");
    };
    ASSERT_TRUE(running.work.Start(std::move(job)));
    ASSERT_TRUE(queued.work.Start(NamedJob(steps, "queued", 0, &queued)));
    ASSERT_TRUE(PumpUntil([&] { return !steps.Get().empty(); }));
    const ULONGLONG start = ::GetTickCount64();
    EXPECT_TRUE(FinishSwitchWork(true, 10000));
    EXPECT_LT(::GetTickCount64() - start, 4000u) << "the running work was not asked to stop";
    EXPECT_TRUE(stopSeen);
    EXPECT_EQ(steps.Get(), (std::vector<std::string>{"running work begins", "running work ends", "running record"}));
    EXPECT_FALSE(running.work.Start(NamedJob(steps, "late", 0, &running))) << "a switch started after the end";
    ::AfxSleepDispatching(300);
    EXPECT_FALSE(running.work.Busy());
    EXPECT_FALSE(queued.work.Busy());
    EXPECT_EQ(steps.Get().size(), 3u) << "the queued work ran, or the late one";
}
