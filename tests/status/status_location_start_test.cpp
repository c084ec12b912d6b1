// The location page's start attempts of the GPS reader on the simulated computer: the
// attempt count from the INI, a receiver that is absent or appears late, and a reader
// that starts only on the last of six attempts.
#include "LocationTestSupport.h"

using namespace sttest;
using uidriver::WaitFor;

// The attempt count from the INI: none at all, and values outside 0 to 10 held there.
TEST_F(LocationTest, StartAttemptCountFromTheIni) {
    struct {
        const wchar_t* ini;
        int used;
    } cases[] = {{L"0", 0}, {L"-4", 0}, {L"99", 10}, {L"3", 3}};
    // The fix the earlier tests' readers took goes stale first: a reader that is never
    // started then gives nothing.
    uidriver::Settle(5500);
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.ini));
        Machine(7, L"LP5120");
        mainini::WriteText(L"LOCATION_SENSOR", L"RF_RETRY_MAX", c.ini);
        TraceLog::Get().Clear();
        HWND page = OpenPage();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(TraceLog::Get().WaitFor(L"LOCATION_SENSOR: RF_RETRY_MAX=" + std::to_wstring(c.used)));
        if (c.used == 0) {
            // No attempt: the refresh runs at once, with a reader that was never started.
            EXPECT_FALSE(WaitFor([] { return !TraceLog::Get().Starting(L"vS_GPSPositionDouble:").empty(); }, 2000));
            EXPECT_TRUE(StartTraces().empty());
            EXPECT_EQ(Text(page, IDC_LOCSENSOR_SATELLITES), L"-");
            EXPECT_EQ(Text(page, IDC_LOCSENSOR_LOCATION), L"-");
        } else {
            EXPECT_EQ(WaitText(page, IDC_LOCSENSOR_SATELLITES, L"8"), L"8");
            EXPECT_EQ(StartTraces().size(), 1u);
        }
        CloseAll();
    }
}

// The reader's start attempts against a receiver that is absent or appears late.
TEST_F(LocationTest, StartAttempts) {
    Machine(7, L"LP5120");
    uidriver::Settle(5500);  // the fix of the earlier tests' readers goes stale

    // Absent, 2 attempts: two failures 2 s apart, then the refresh shows dashes.
    ASSERT_TRUE(gps.set_online(false));
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WaitFor([] { return StartTraces().size() == 2; }, 6000)) << TraceLog::Get().Dump();
    EXPECT_EQ(StartTraces()[0], L"GetAllLocSensorStatus: vS_GPSStart: bRet = 0 count=[0] m_RfRetryMax=[2]");
    EXPECT_EQ(StartTraces()[1], L"GetAllLocSensorStatus: vS_GPSStart: bRet = 0 count=[1] m_RfRetryMax=[2]");
    uidriver::Settle(2500);
    EXPECT_EQ(Text(page, IDC_LOCSENSOR_SATELLITES), L"-");
    EXPECT_EQ(Text(page, IDC_LOCSENSOR_LOCATION), L"-");
    EXPECT_EQ(gps.open_state(), 0);
    CloseAll();

    // Appears after 1 s: the second attempt, after one 2 s pause, starts the reader.
    TraceLog::Get().Clear();
    ASSERT_TRUE(gps.online_after(1000));
    DWORD start = ::GetTickCount();
    page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(WaitText(page, IDC_LOCSENSOR_SATELLITES, L"8", 8000), L"8");
    DWORD took = ::GetTickCount() - start;
    ASSERT_EQ(StartTraces().size(), 2u) << TraceLog::Get().Dump();
    EXPECT_EQ(StartTraces()[0], L"GetAllLocSensorStatus: vS_GPSStart: bRet = 0 count=[0] m_RfRetryMax=[2]");
    EXPECT_EQ(StartTraces()[1].substr(0, 39), L"GetAllLocSensorStatus: vS_GPSStart: bRe");
    EXPECT_NE(StartTraces()[1].find(L"count=[1]"), std::wstring::npos);
    EXPECT_EQ(StartTraces()[1].find(L"bRet = 0"), std::wstring::npos);
    EXPECT_GE(took, 2000u);
    EXPECT_EQ(WaitText(page, IDC_LOCSENSOR_LOCATION, kLocation), kLocation);
    EXPECT_EQ(gps.open_state(), 1);
    CloseAll();
    // The page is gone: the receiver's port is closed.
    EXPECT_TRUE(gps.wait_open_state(false, 3000));
}

// Six attempts, the receiver appears just before the last: a reader that started on any
// attempt is refreshed.
TEST_F(LocationTest, ReaderStartedOnTheLastOfSixAttemptsIsRefreshed) {
    Machine(1, L"HX4400");
    mainini::WriteText(L"LOCATION_SENSOR", L"RF_RETRY_MAX", L"6");
    uidriver::Settle(5500);  // the fix of the earlier tests' readers goes stale
    ASSERT_TRUE(gps.online_after(9000));
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WaitFor([] { return StartTraces().size() == 6; }, 16000)) << TraceLog::Get().Dump();
    EXPECT_NE(StartTraces()[5].find(L"count=[5] m_RfRetryMax=[6]"), std::wstring::npos);
    EXPECT_EQ(StartTraces()[5].find(L"bRet = 0"), std::wstring::npos) << ToUtf8(StartTraces()[5]);
    EXPECT_EQ(WaitText(page, IDC_LOCSENSOR_SATELLITES, L"8", 6000), L"8");
    EXPECT_EQ(WaitText(page, IDC_LOCSENSOR_LOCATION, kLocation), kLocation);
}
