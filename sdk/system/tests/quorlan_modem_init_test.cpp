// The modem's one-time preparation for wake on SMS (vWU_WakeOnSMSStringInit)
// against the simulated WWAN modem on COM2: the check finds WAKEHOSTEN, the
// preparation clears it and restarts the modem (about 15 s), the check then
// finds the modem ready; and the preparation's failures.
#include "quorlan_modem_fixture.h"

using namespace qtest;

namespace {

class QuorlanModemInit : public ModemTest {};

TEST_F(QuorlanModemInit, CheckPrepareCheckAgain) {
    // The start value 77 is neither 0 nor 1, so a check that returns success without writing its
    // result fails the next assertion.
    int ready = 77;
    ASSERT_EQ(q.vWU_WakeOnSMSStringCheck(&ready), 1) << std::hex << q.getLastErrorNumber();
    ASSERT_EQ(ready, 0) << "the modem lists WAKEHOSTEN: it needs the preparation";
    ASSERT_TRUE(modem.clear_received());

    HandleWatch watch;
    // The fixture sets reset_ms to 1000, so a total of 15000 ms or more points to a wait inside
    // the call, not to a slow modem.
    DWORD start = GetTickCount();
    ASSERT_EQ(q.vWU_WakeOnSMSStringInit(), 1) << std::hex << q.getLastErrorNumber();
    DWORD took = GetTickCount() - start;
    EXPECT_EQ(watch.Leaked(), 0) << "the port is closed after the dialogue";
    EXPECT_GE(took, 15000u) << "the modem is given its restart time";
    EXPECT_LT(took, 25000u);
    Sleep(50);
    EXPECT_EQ(modem.received(), EnterCnd() + "at!custom=\"WAKEHOSTEN\",0\r\nat!reset\r\n");

    ready = 77;
    ASSERT_EQ(q.vWU_WakeOnSMSStringCheck(&ready), 1) << std::hex << q.getLastErrorNumber();
    EXPECT_EQ(ready, 1);
    char wake[] = "ABCDEFGH";
    EXPECT_EQ(q.vWU_WakeOnSMSStringSet(wake), 1) << "the restarted modem takes the string";
}

// In each row, sent is the whole transcript and ends with the command that got no OK, so a later
// command, at!reset above all, breaks the comparison.
TEST_F(QuorlanModemInit, FailuresStopBeforeTheRestartAndCloseThePort) {
    struct Row {
        const char *what;
        const char *config;
        std::string sent;
    } rows[] = {
        {"wrong access code", "\"access_code\": \"0000\"", EnterCnd()},
        {"setting refused", "\"answers\": {\"AT!CUSTOM=\": \"ERROR\"}", EnterCnd() + "at!custom=\"WAKEHOSTEN\",0\r\n"},
        {"silent modem", "\"silent\": true", EnterCnd()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Configure(row.config);
        ASSERT_TRUE(modem.clear_received());
        // The capture starts before the handle baseline is taken and stops after the count is
        // compared, so handles it holds appear in both counts and cancel out.
        StdoutCapture capture;
        HandleWatch watch;
        DWORD start = GetTickCount();
        EXPECT_EQ(q.vWU_WakeOnSMSStringInit(), 0);
        DWORD took = GetTickCount() - start;
        EXPECT_EQ(watch.Leaked(), 0) << "the port is closed on failure";
        std::string text = capture.Stop();
        EXPECT_EQ(q.getLastErrorNumber(), kModemResponse);
        EXPECT_LT(took, 5000u) << "no restart wait after a failure";
        Sleep(50);
        EXPECT_EQ(modem.received(), row.sent) << "no at!reset";
        EXPECT_NE(text.find("At cmd above send got wrong response!88"), std::string::npos) << text;
        // With the setting cleared by SetUp the library sends K3R8, even in the row where the
        // modem expects 0000, so K3R8 is the code that must stay out of the trace.
        EXPECT_EQ(text.find("K3R8"), std::string::npos) << text;
    }
}

}  // namespace
