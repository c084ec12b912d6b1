// A page's opening reads: made on a worker beside the caller, handed over once, each value
// taken once, a page that stops waiting never held up by its worker.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "OpeningReads.h"

namespace {

struct Values {
    DWORD thread = 0;
    bool besideCaller = false;  // the caller went on while the read ran
    int value = 0;
};

class Event {
public:
    Event() : h(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Event() { ::CloseHandle(h); }
    HANDLE h;
};

}  // namespace

TEST(OpeningReadsTest, ReadRunsOnAWorkerWhileTheCallerGoesOnAndIsHandedOverOnce) {
    OpeningReads<Values> reads;
    Event callerWent;
    ASSERT_TRUE(reads.Start([&] {
        Values v;
        v.thread = ::GetCurrentThreadId();
        // Made on the caller's thread, this wait would run out before the caller's signal.
        v.besideCaller = ::WaitForSingleObject(callerWent.h, 5000) == WAIT_OBJECT_0;
        v.value = 42;
        return v;
    }));
    ::SetEvent(callerWent.h);
    std::optional<Values> got = reads.Take();
    ASSERT_TRUE(got.has_value());
    EXPECT_NE(got->thread, ::GetCurrentThreadId());
    EXPECT_TRUE(got->besideCaller);
    EXPECT_EQ(got->value, 42);
    EXPECT_FALSE(reads.Take().has_value()) << "the values are handed over once";
}

TEST(OpeningReadsTest, NothingStartedGivesNothingAndTheCallerReadsForItself) {
    OpeningReads<Values> reads;
    EXPECT_FALSE(reads.Take(0).has_value());
    EXPECT_FALSE(reads.Start(nullptr));
    EXPECT_FALSE(reads.Take(0).has_value());
}

// A page closed while its reads run stops waiting for them (`stop`), goes at once, and
// its worker still ends into state of its own.
TEST(OpeningReadsTest, AStoppedOrRunOutWaitGivesNothingAndThePageGoesWithoutWaitingForItsWorker) {
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "ran out");
        std::atomic<bool> finished{false};
        auto release = std::make_shared<Event>();
        DWORD took = 0;
        {
            OpeningReads<Values> reads;
            ASSERT_TRUE(reads.Start([&finished, release] {
                ::WaitForSingleObject(release->h, 5000);
                ::Sleep(50);
                finished = true;
                return Values{7u, true, 7};
            }));
            DWORD t0 = ::GetTickCount();
            std::optional<Values> got = stopped ? reads.Take(10000, [&] { return ::GetTickCount() - t0 >= 100; })
                                                : reads.Take(100);
            EXPECT_FALSE(got.has_value());
            took = ::GetTickCount() - t0;
        }  // the page goes before its worker ended
        EXPECT_LT(took, 1000u);
        EXPECT_FALSE(finished.load()) << "the page waited for its worker";
        ::SetEvent(release->h);
        for (int i = 0; i < 100 && !finished; ++i) ::AfxSleepDispatching(20);
        EXPECT_TRUE(finished.load()) << "the worker did not end";
    }
}

TEST(OpeningReadsTest, TakeReadServesAMadeReadOnceThenAsksTheLibrary) {
    int libraryCalls = 0;
    auto library = [&](int* out) {
        ++libraryCalls;
        *out = 7;
        return 1;
    };
    struct {
        const char* name;
        bool made;
        int ok, value;
        int wantOk, wantValue, wantCalls;
    } cases[] = {
        {"made and read", true, 1, 5, 1, 5, 0},
        {"made and failed: the value the library left", true, 0, 1, 0, 1, 0},
        {"not made: the library now", false, 0, 0, 1, 7, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        libraryCalls = 0;
        LibraryRead<int> read;
        read.made = c.made;
        read.ok = c.ok;
        read.value = c.value;
        int out = -1;
        EXPECT_EQ(TakeRead(&read, &out, library), c.wantOk);
        EXPECT_EQ(out, c.wantValue);
        EXPECT_EQ(libraryCalls, c.wantCalls);
        // A second read of the same value goes to the library.
        out = -1;
        EXPECT_EQ(TakeRead(&read, &out, library), 1);
        EXPECT_EQ(out, 7);
        EXPECT_EQ(libraryCalls, c.wantCalls + 1);
    }
    int out = -1;
    EXPECT_EQ(TakeRead<int>(nullptr, &out, library), 1);
    EXPECT_EQ(out, 7);
}

TEST(OpeningReadsTest, MakeReadStartsTheValueWhereThePageStartsIt) {
    LibraryRead<int> read;
    MakeRead(read, [](int*) { return 0; }, 1);  // a failed read that leaves the value alone
    EXPECT_TRUE(read.made);
    EXPECT_EQ(read.ok, 0);
    EXPECT_EQ(read.value, 1);
}
