// Opening the port and setting the interpreter up: success, each failure, and
// the port left closed after a failure.
#include "stn_fixture.h"

namespace {

class InitTest : public StnTest {};

// The complete set-up traffic, one carriage return after each command. Tests compare it with all
// the bytes received, so a changed order, an extra command or a repeated one fails them.
const char kSetup[] = "ATL1\rATSPA\rATH1\rATCAF1\rSTCMM1\r";

TEST_F(InitTest, SetsTheInterpreterUpInOrder) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(vVS_Init(), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(stn.received(), kSetup);
    EXPECT_NE(out.find("STCMM1\r\nOK\r\n\r\n>"), std::string::npos) << "each reply is printed: " << out;
    // A second init closes and reopens the port and sets up again.
    ASSERT_TRUE(stn.clear_received()) << stn.last_error();
    ASSERT_EQ(vVS_Init(), 1);
    EXPECT_EQ(stn.received(), kSetup);
    // Closing twice in a row must do no harm, and the port must still open afterwards.
    vVS_UnInit();
    vVS_UnInit();
    ASSERT_EQ(vVS_Init(), 1);
}

TEST_F(InitTest, PortSettersIgnoreValuesBelowOne) {
    vVS_SetPortNumber(0);
    vVS_SetPortNumber(-3);
    vVS_SetBaudRate(-1);
    vVS_SetBaudRate(0);
    EXPECT_EQ(vVS_Init(), 1) << "port 5 and 9600 baud are kept";
}

TEST_F(InitTest, PortThatCannotBeOpenedFailsAtOnce) {
    for (int port : {1025, 9}) {
        SCOPED_TRACE(port);
        vVS_SetPortNumber(port);
        DWORD start = GetTickCount();
        EXPECT_EQ(vVS_Init(), 0);
        // An unanswered set-up step takes about three seconds to fail, so staying below 3000 ms
        // shows that no reply was waited for.
        EXPECT_LT(GetTickCount() - start, 3000u);
    }
    EXPECT_EQ(stn.received(), "") << "no command is sent";
}

TEST_F(InitTest, EachUnansweredSetupStepFailsAndClosesThePort) {
    const char* steps[] = {"ATL1", "ATSPA", "ATH1", "ATCAF1", "STCMM1"};
    std::string sent;
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        // Grows by one command per round, because the steps before the silent one still succeed
        // and the silent one is still sent. In the third round it is "ATL1\rATSPA\rATH1\r".
        sent += std::string(step) + "\r";
        ASSERT_TRUE(stn.configure(std::string("{\"answers\": {\"") + step + "\": \"silent\"}}")) << stn.last_error();
        ASSERT_TRUE(stn.clear_received()) << stn.last_error();
        testing::internal::CaptureStdout();
        DWORD start = GetTickCount();
        EXPECT_EQ(vVS_Init(), 0);
        DWORD took = GetTickCount() - start;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_GE(took, 2900u);
        EXPECT_LT(took, 8000u);
        EXPECT_NE(out.find("Can't read response from STN1110!\n"), std::string::npos) << out;
        EXPECT_EQ(stn.received(), sent) << "the set-up stops at the first failed step";
        // Puts the answer back, so that the next round gets past this step and fails at the
        // following one.
        ASSERT_TRUE(stn.configure(std::string("{\"answers\": {\"") + step + "\": \"OK\"}}")) << stn.last_error();
    }
}

TEST_F(InitTest, AnswerWithoutPromptFails) {
    ASSERT_TRUE(stn.configure("{\"answers\": {\"ATH1\": \"noprompt\"}}")) << stn.last_error();
    EXPECT_EQ(vVS_Init(), 0);
    // ATH1 is the third of five commands. Nothing after it was sent, so an answer that lacks the
    // prompt counts as a failed step.
    EXPECT_EQ(stn.received(), "ATL1\rATSPA\rATH1\r");
}

TEST_F(InitTest, LongReplyBeforeThePromptIsBounded) {
    // 20000 characters before the prompt: more than the reply buffer holds.
    ASSERT_TRUE(stn.configure("{\"answers\": {\"ATSPA\": \"" + std::string(20000, 'X') + "\"}}")) << stn.last_error();
    testing::internal::CaptureStdout();
    // An overlong reply is cut but still counts as answered, because its prompt does arrive.
    EXPECT_EQ(vVS_Init(), 1);
    std::string out = testing::internal::GetCapturedStdout();
    // The echoed command shares the 8191 characters with the X's, so the test looks for a run of
    // 8000 and not for an exact length.
    EXPECT_NE(out.find(std::string(8000, 'X')), std::string::npos);
    EXPECT_EQ(out.find(std::string(8192, 'X')), std::string::npos) << "the reply is cut at 8191 characters";
}

TEST_F(InitTest, AFailedInitLeavesThePortClosed) {
    ASSERT_TRUE(stn.configure("{\"silent\": true}")) << stn.last_error();
    EXPECT_EQ(vVS_Init(), 0);
    // The interpreter answers again from here on, so the failure and the empty traffic below come
    // from the closed port and not from a silent peer.
    ASSERT_TRUE(stn.configure("{\"silent\": false}")) << stn.last_error();
    ASSERT_TRUE(stn.clear_received()) << stn.last_error();
    // A reader after the failed init finds no open port and sends nothing.
    monitor("FEEE", "6 0FEEE 00 5A 28 FF");
    long coolant = 999, fuel = 999;
    EXPECT_EQ(vVS_VechicleEngineCoolantAndFuelTemperature(&coolant, &fuel), 0);
    EXPECT_EQ(coolant, 999);
    EXPECT_EQ(stn.received(), "");
    // And the port opens again for the next init.
    EXPECT_EQ(vVS_Init(), 1);
}

}  // namespace
