// Every vehicle value: the command sent, the data bytes taken and their scaling.
#include "stn_fixture.h"

#include <cstring>

namespace {

class QueryTest : public StnTest {};

std::string take_text(char* text) {
    std::string s = text ? text : "(null)";
    EXPECT_EQ(vVS_free(text), 1);
    return s;
}

TEST_F(QueryTest, EngineSpeedWorkedExample) {
    init();
    monitor("F004", "6 0F004 00 F0 7D 7D 00 1C FF FF FF");
    testing::internal::CaptureStdout();
    char* text = nullptr;
    ASSERT_EQ(vVS_VehicleEngineedSpeed(&text), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(take_text(text), "896");
    EXPECT_NE(out.find("value: 1C00\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ATMP00F004\r\n"), std::string::npos) << "the echo is printed and skipped: " << out;
    // The monitor command, then a carriage return that stops monitoring.
    EXPECT_EQ(stn.received(), "ATMP00F004\r\r");
}

TEST_F(QueryTest, TextValues) {
    init();
    struct Case {
        const char* pgn;
        const char* line;
        int (*reader)(char**);
        const char* command;
        const char* expected;
    } cases[] = {
        {"FEF1", "6 0FEF1 00 FF 00 48 FF FF FF FF FF", vVS_VehicleSpeed, "ATMP00FEF1\r", "72"},
        {"FEF1", "6 0FEF1 00 FF FF 00 FF FF FF FF FF", vVS_VehicleSpeed, "ATMP00FEF1\r", "0"},
        {"FE6C", "6 0FE6C 00 FF FF FF FF FF FF 80 48", vVS_VechicleTachographSpeed, "ATMP00FE6C\r", "72"},
        {"F004", "6 0F004 00 F0 7D 7D 07 00 FF FF FF", vVS_VehicleEngineedSpeed, "ATMP00F004\r", "0"},
        {"F004", "18 F004 00 F0 7D 7D FF FF FF FF FF", vVS_VehicleEngineedSpeed, "ATMP00F004\r", "8191"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        monitor(c.pgn, c.line);
        ASSERT_TRUE(stn.clear_received()) << stn.last_error();
        char* text = nullptr;
        ASSERT_EQ(c.reader(&text), 1);
        EXPECT_EQ(take_text(text), c.expected);
        EXPECT_EQ(stn.received(), std::string(c.command) + "\r");
    }
}

TEST_F(QueryTest, NumberValues) {
    init();
    // One line per parameter group; the last data byte sits right before the line end.
    monitor("FEE0", "6 0FEE0 00 40 0D 03 00 80 1A 06 00");
    long km = -1;
    ASSERT_EQ(vVS_VehicleOdometer(&km), 1);
    EXPECT_EQ(km, 50000) << "bytes 5-8 = 0x00061A80 x 0.125";
    ASSERT_EQ(vVS_VehicleTripDistance(&km), 1);
    EXPECT_EQ(km, 25000) << "bytes 1-4 = 0x00030D40 x 0.125";

    monitor("FEE0", "6 0FEE0 00 FF FF FF FF FF FF FF FF");
    ASSERT_EQ(vVS_VehicleOdometer(&km), 1);
    EXPECT_EQ(km, 0x7FFFFFFF / 8) << "values above 0x7FFFFFFF are clamped";

    monitor("FEE9", "6 0FEE9 00 FF FF FF FF 21 4E 00 00");
    long litres = -1;
    testing::internal::CaptureStdout();
    ASSERT_EQ(vVS_VehicleFuelLoad(&litres), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(litres, 10000) << "0x4E21 x 0.5, truncated";
    EXPECT_NE(out.find("[20001][10000]\n"), std::string::npos) << out;

    monitor("FEF7", "6 0FEF7 00 FF FF FF FF 31 02 FF FF");
    long volts = -1;
    ASSERT_EQ(vVS_VehicleBatteryVoltage(&volts), 1);
    EXPECT_EQ(volts, 28) << "0x0231 x 0.05 = 28.05";

    monitor("FEB0", "6 0FEB0 00 FF FF FF FF FF FF FF FF FF FF FF FF 11 27 00 00");
    float hours = -1;
    ASSERT_EQ(vVS_VehicleTripIdleTime(&hours), 1);
    EXPECT_FLOAT_EQ(hours, 10001 * 0.05f);
    EXPECT_EQ(stn.received().find("ATMP00FEB0\r"), stn.received().size() - 12);
}

TEST_F(QueryTest, Temperatures) {
    init();
    struct Case {
        const char* line;
        long coolant, fuel;
    } cases[] = {
        {"6 0FEEE 00 5A 28 FF FF FF FF FF FF", 50, 0},
        {"6 0FEEE 00 00 FF FF FF FF FF FF FF", -40, 215},
        {"6 0FEEE 00 7D 3C", 85, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        monitor("FEEE", c.line);
        long coolant = 999, fuel = 999;
        ASSERT_EQ(vVS_VechicleEngineCoolantAndFuelTemperature(&coolant, &fuel), 1);
        EXPECT_EQ(coolant, c.coolant);
        EXPECT_EQ(fuel, c.fuel);
    }
}

TEST_F(QueryTest, EchoOffAndSpacedLinesWork) {
    ASSERT_TRUE(stn.configure("{\"echo\": false}")) << stn.last_error();
    init();
    monitor("FEEE", "6  0FEEE  00 5A  28 FF ");
    long coolant = 0, fuel = 0;
    ASSERT_EQ(vVS_VechicleEngineCoolantAndFuelTemperature(&coolant, &fuel), 1);
    EXPECT_EQ(coolant, 50);
    EXPECT_EQ(fuel, 0);
}

TEST_F(QueryTest, FirstLineAfterTheEchoIsTaken) {
    init();
    ASSERT_TRUE(stn.configure(
        "{\"pgn\": {\"FEEE\": {\"lines\": [\"6 0FEEE 00 5A 28 FF\", \"6 0FEEE 00 64 32 FF\"], \"period_ms\": 20}}}")) << stn.last_error();
    long coolant = 0, fuel = 0;
    ASSERT_EQ(vVS_VechicleEngineCoolantAndFuelTemperature(&coolant, &fuel), 1);
    EXPECT_EQ(coolant, 50);
    EXPECT_EQ(fuel, 0);
}

TEST(Protocol, OnlySaeJ1939) {
    EXPECT_EQ(vVS_ProtocolGet(nullptr), 0);
    char upper[] = "SAEJ1939", lower[] = "saej1939", other[] = "ISO15765";
    EXPECT_EQ(vVS_ProtocolGet(upper), 1);
    EXPECT_EQ(vVS_ProtocolGet(lower), 0);
    EXPECT_EQ(vVS_ProtocolGet(other), 0);
    EXPECT_EQ(vVS_free(nullptr), 1);
}

}  // namespace
