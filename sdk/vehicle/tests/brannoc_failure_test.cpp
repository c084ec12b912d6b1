// Monitor answers that carry no value of the asked parameter group, silence,
// noise and floods: the reader fails, leaves its outputs, and the next query works.
#include "stn_fixture.h"

namespace {

class FailureTest : public StnTest {};

TEST_F(FailureTest, AnswersThatAreNoDataLineOfTheGroupFail) {
    init();
    struct Case {
        const char* what;
        const char* spec;
    } cases[] = {
        {"no data", "{\"text\": \"NO DATA\"}"},
        {"searching first", "{\"lines\": [\"SEARCHING...\", \"6 0FEEE 00 5A 28 FF\"], \"period_ms\": 20}"},
        {"error text", "{\"text\": \"?\"}"},
        {"bus error", "{\"lines\": [\"CAN ERROR\"], \"period_ms\": 20}"},
        {"too few bytes", "{\"lines\": [\"6 0FEEE 00 5A\"], \"period_ms\": 20}"},
        {"headers only", "{\"lines\": [\"6 0FEEE 00\"], \"period_ms\": 20}"},
        {"another group", "{\"lines\": [\"6 0FEF1 00 5A 28 FF\"], \"period_ms\": 20}"},
        {"not hexadecimal", "{\"lines\": [\"6 0FEEE 00 5A ZZ FF\"], \"period_ms\": 20}"},
        {"blank line", "{\"lines\": [\"\"], \"period_ms\": 20}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answer("FEEE", c.spec);
        long coolant = 999, fuel = 999;
        testing::internal::CaptureStdout();
        EXPECT_EQ(vVS_VechicleEngineCoolantAndFuelTemperature(&coolant, &fuel), 0);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(coolant, 999) << "not -41";
        EXPECT_EQ(fuel, 999);
        EXPECT_NE(out.find("Cmd ATMP00FEEE failed!\n"), std::string::npos) << out;
    }
    // Engine speed: a line too short for bytes 4 and 5 is no "0" rpm.
    answer("F004", "{\"lines\": [\"6 0F004 00 F0 7D 7D\"], \"period_ms\": 20}");
    char* text = reinterpret_cast<char*>(7);
    EXPECT_EQ(vVS_VehicleEngineedSpeed(&text), 0);
    EXPECT_EQ(text, reinterpret_cast<char*>(7));
    // The interpreter is back at its prompt: the next query works.
    answer("FEEE", "{\"lines\": [\"6 0FEEE 00 5A 28 FF\"], \"period_ms\": 20}");
    long coolant = 0, fuel = 0;
    EXPECT_EQ(vVS_VechicleEngineCoolantAndFuelTemperature(&coolant, &fuel), 1);
    EXPECT_EQ(coolant, 50);
}

// After NO DATA the interpreter prints its prompt; the "\r" that ends the query
// is answered with another. Neither may be taken as the answer of the next
// query: every query after a NO DATA gets its own line.
TEST_F(FailureTest, NoDataLeavesNothingForTheNextQuery) {
    init();
    ASSERT_TRUE(stn.configure("{\"pgn\": {\"FEEE\": {\"text\": \"NO DATA\"}, "
                              "\"F004\": {\"lines\": [\"6 0F004 00 F0 7D 7D 00 1C FF FF FF\"], \"period_ms\": 20}, "
                              "\"FEF7\": {\"lines\": [\"6 0FEF7 00 FF FF FF FF 31 02 FF FF\"], \"period_ms\": 20}}}"))
        << stn.last_error();
    std::string expected;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        long coolant = 999, fuel = 999;
        EXPECT_EQ(vVS_VechicleEngineCoolantAndFuelTemperature(&coolant, &fuel), 0);
        char* text = nullptr;
        testing::internal::CaptureStdout();
        EXPECT_EQ(vVS_VehicleEngineedSpeed(&text), 1);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_STREQ(text ? text : "(none)", "896") << out;
        vVS_free(text);
        EXPECT_EQ(vVS_VechicleEngineCoolantAndFuelTemperature(&coolant, &fuel), 0);
        long volts = 0;
        EXPECT_EQ(vVS_VehicleBatteryVoltage(&volts), 1);
        EXPECT_EQ(volts, 28);
        expected += "ATMP00FEEE\r\rATMP00F004\r\rATMP00FEEE\r\rATMP00FEF7\r\r";
    }
    EXPECT_EQ(stn.received(), expected) << "one monitor command and one stop per query";
}

TEST_F(FailureTest, SilentMonitorFailsAfterAboutThreeSeconds) {
    init();
    answer("FEF7", "{\"silent\": true}");
    long volts = 999;
    DWORD start = GetTickCount();
    EXPECT_EQ(vVS_VehicleBatteryVoltage(&volts), 0);
    DWORD took = GetTickCount() - start;
    EXPECT_EQ(volts, 999);
    EXPECT_GE(took, 2900u);
    EXPECT_LT(took, 9000u);
    EXPECT_EQ(stn.received(), "ATMP00FEF7\r\r") << "the monitor is stopped after the time-out";
    monitor("FEF7", "6 0FEF7 00 FF FF FF FF 31 02 FF FF");
    EXPECT_EQ(vVS_VehicleBatteryVoltage(&volts), 1);
    EXPECT_EQ(volts, 28);
}

TEST_F(FailureTest, NoiseWithoutLineEndsEndsTheReadInBoundedTime) {
    init();
    // Far more bytes than the reader takes one at a time, never a line end.
    std::string noise;
    for (int i = 0; i < 64; ++i) noise += "A5 5A ";
    answer("FEE9", "{\"noise\": " + SerialPeer::quote(noise) + ", \"period_ms\": 1}");
    long litres = 999;
    DWORD start = GetTickCount();
    EXPECT_EQ(vVS_VehicleFuelLoad(&litres), 0);
    DWORD took = GetTickCount() - start;
    EXPECT_EQ(litres, 999);
    EXPECT_LT(took, 15000u) << "took " << took << " ms";
    // Once the flood is over the interpreter answers again.
    monitor("FEE9", "6 0FEE9 00 FF FF FF FF 20 4E 00 00");
    EXPECT_EQ(vVS_VehicleFuelLoad(&litres), 1);
    EXPECT_EQ(litres, 10000);
}

TEST_F(FailureTest, FloodOfEchoLinesEndsTheReadInBoundedTime) {
    init();
    // Every line begins with the command's text, so none is the answer, and
    // they come faster than the reader takes them: it is never idle.
    answer("FEE0", "{\"lines\": [\"ATMP00FEE0 ATMP00FEE0 ATMP00FEE0 ATMP00FEE0 ATMP00FEE0 ATMP00FEE0\"], "
                   "\"period_ms\": 1, \"burst\": 40}");
    long km = 999;
    DWORD start = GetTickCount();
    EXPECT_EQ(vVS_VehicleOdometer(&km), 0);
    DWORD took = GetTickCount() - start;
    EXPECT_EQ(km, 999);
    EXPECT_GE(took, 4500u) << "the reader was never idle, so only its time budget ends it";
    EXPECT_LT(took, 15000u) << "took " << took << " ms";
}

TEST_F(FailureTest, ReaderOnAClosedPortSendsNothing) {
    // No vVS_Init: the port is closed.
    monitor("FEEE", "6 0FEEE 00 5A 28 FF");
    long coolant = 999, fuel = 999;
    EXPECT_EQ(vVS_VechicleEngineCoolantAndFuelTemperature(&coolant, &fuel), 0);
    EXPECT_EQ(coolant, 999);
    EXPECT_EQ(stn.received(), "");
}

}  // namespace
