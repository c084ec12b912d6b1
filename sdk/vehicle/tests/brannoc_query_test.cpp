// Every vehicle value: the command sent, the data bytes taken and their scaling.
#include "stn_fixture.h"

#include <cstring>

namespace {

class QueryTest : public StnTest {};

// Copies the text before releasing it, because the caller owns the buffer that a text query hands
// out and must give it back through vVS_free. A null text becomes "(null)", which makes the
// comparison fail readably instead of crashing.
std::string take_text(char* text) {
    std::string s = text ? text : "(null)";
    EXPECT_EQ(vVS_free(text), 1);
    return s;
}

TEST_F(QueryTest, EngineSpeedOfAKnownFrame) {
    init();
    monitor("F004", "6 0F004 00 F0 7D 7D 00 1C FF FF FF");
    testing::internal::CaptureStdout();
    char* text = nullptr;
    ASSERT_EQ(vVS_VehicleEngineedSpeed(&text), 1);
    std::string out = testing::internal::GetCapturedStdout();
    // Data bytes 4 and 5 are 00 1C, least significant first, so the raw number is 0x1C00 = 7168,
    // and 7168 x 0.125 = 896.
    EXPECT_EQ(take_text(text), "896");
    EXPECT_NE(out.find("value: 1C00\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ATMP00F004\r\n"), std::string::npos) << "the echo is printed and skipped: " << out;
    // The monitor command, then a carriage return that stops monitoring.
    EXPECT_EQ(stn.received(), "ATMP00F004\r\r");
}

TEST_F(QueryTest, TextValues) {
    init();
    // Speeds are in 1/256 units and engine speed in 1/8 units, and fractions are cut off. Bytes 00
    // 48 give 0x4800 / 256 = 72, FF 00 give 255 / 256 = 0, and the tachograph's 80 48 give 0x4880
    // / 256 = 72.5, so 72. For the engine, 07 00 give 7 / 8 = 0 and 00 FA give 64000 / 8 = 8000.
    // The last row also has a two-digit priority and a PGN without its leading zero.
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
        {"F004", "18 F004 00 F0 7D 7D 00 FA FF FF FF", vVS_VehicleEngineedSpeed, "ATMP00F004\r", "8000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        monitor(c.pgn, c.line);
        // Forgets the set-up commands and the previous round's traffic, so that the comparison
        // below sees this query alone.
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

    monitor("FEE0", "6 0FEE0 00 FF FF FF FF FF FF FF FA");
    ASSERT_EQ(vVS_VehicleOdometer(&km), 1);
    // The raw 0xFAFFFFFF is 4211081215, an eighth of which would be 526385151. The clamp comes
    // before the scaling, so the result is 2147483647 / 8 = 268435455.
    EXPECT_EQ(km, 0x7FFFFFFF / 8) << "values above 0x7FFFFFFF are clamped";

    monitor("FEE9", "6 0FEE9 00 FF FF FF FF 21 4E 00 00");
    long litres = -1;
    testing::internal::CaptureStdout();
    ASSERT_EQ(vVS_VehicleFuelLoad(&litres), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(litres, 10000) << "0x4E21 x 0.5, truncated";
    // The raw number is printed before the scaled one: 20001 x 0.5 = 10000.5, which loses its half
    // in the whole-number output.
    EXPECT_NE(out.find("[20001][10000]\n"), std::string::npos) << out;

    monitor("FEF7", "6 0FEF7 00 FF FF FF FF 31 02 FF FF");
    long volts = -1;
    ASSERT_EQ(vVS_VehicleBatteryVoltage(&volts), 1);
    EXPECT_EQ(volts, 28) << "0x0231 x 0.05 = 28.05";

    monitor("FEB0", "6 0FEB0 00 FF FF FF FF FF FF FF FF FF FF FF FF 11 27 00 00");
    float hours = -1;
    ASSERT_EQ(vVS_VehicleTripIdleTime(&hours), 1);
    // Bytes 13 to 16 are 11 27 00 00, so 0x2711 = 10001. This output is a float and keeps its
    // fraction, about 500.05, hence the comparison with a tolerance.
    EXPECT_FLOAT_EQ(hours, 10001 * 0.05f);
    // The traffic of the earlier queries is still in front, so the position is counted from the
    // end: ten characters of command, its carriage return and the one that stops monitoring make
    // 12.
    EXPECT_EQ(stn.received().find("ATMP00FEB0\r"), stn.received().size() - 12);
}

TEST_F(QueryTest, Temperatures) {
    init();
    // Each temperature is one byte with an offset of 40: 0x5A = 90 gives 50, 0x28 = 40 gives 0,
    // 0x00 gives -40 and 0xFA = 250 gives 210. The last line ends right after the second byte,
    // which is enough for this query.
    struct Case {
        const char* line;
        long coolant, fuel;
    } cases[] = {
        {"6 0FEEE 00 5A 28 FF FF FF FF FF FF", 50, 0},
        {"6 0FEEE 00 00 FA FF FF FF FF FF FF", -40, 210},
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

// J1939 marks a parameter it cannot give: most significant byte 0xFF "not
// available", 0xFE "error", 0xFB-0xFD reserved. Such a parameter is no value:
// the query fails and leaves its outputs (no 8191 rpm, no 3276 V).
TEST_F(QueryTest, NotAvailableAndErrorMarkersFail) {
    init();
    // Where a line holds two parameters, some rows spoil one and leave the other valid: the
    // odometer row still has a good trip distance. The two temperatures come from a single query,
    // so one bad byte must fail the whole query and leave both outputs alone.
    struct Case {
        const char* what;
        const char* pgn;
        const char* line;
        // Folds two checks into one number: the query's return value, plus 10 if an output
        // changed. The outputs start at 999, or at the pointer value 7, which is compared but not
        // dereferenced here.
        int (*query)();
    } cases[] = {
        {"engine speed not available", "F004", "6 0F004 00 F0 7D 7D FF FF FF FF FF",
         [] { char* t = reinterpret_cast<char*>(7); int r = vVS_VehicleEngineedSpeed(&t); return r + (t != reinterpret_cast<char*>(7)) * 10; }},
        {"engine speed error", "F004", "6 0F004 00 F0 7D 7D 00 FE FF FF FF",
         [] { char* t = reinterpret_cast<char*>(7); int r = vVS_VehicleEngineedSpeed(&t); return r + (t != reinterpret_cast<char*>(7)) * 10; }},
        {"vehicle speed reserved", "FEF1", "6 0FEF1 00 FF 00 FB FF FF FF FF FF",
         [] { char* t = reinterpret_cast<char*>(7); int r = vVS_VehicleSpeed(&t); return r + (t != reinterpret_cast<char*>(7)) * 10; }},
        {"tachograph not available", "FE6C", "6 0FE6C 00 FF FF FF FF FF FF FF FF",
         [] { char* t = reinterpret_cast<char*>(7); int r = vVS_VechicleTachographSpeed(&t); return r + (t != reinterpret_cast<char*>(7)) * 10; }},
        {"battery not available", "FEF7", "6 0FEF7 00 FF FF FF FF FF FF FF FF",
         [] { long v = 999; int r = vVS_VehicleBatteryVoltage(&v); return r + (v != 999) * 10; }},
        {"battery error", "FEF7", "6 0FEF7 00 FF FF FF FF 00 FE FF FF",
         [] { long v = 999; int r = vVS_VehicleBatteryVoltage(&v); return r + (v != 999) * 10; }},
        {"odometer not available", "FEE0", "6 0FEE0 00 40 0D 03 00 FF FF FF FF",
         [] { long v = 999; int r = vVS_VehicleOdometer(&v); return r + (v != 999) * 10; }},
        {"trip distance error", "FEE0", "6 0FEE0 00 00 00 00 FE 80 1A 06 00",
         [] { long v = 999; int r = vVS_VehicleTripDistance(&v); return r + (v != 999) * 10; }},
        {"fuel not available", "FEE9", "6 0FEE9 00 FF FF FF FF FF FF FF FF",
         [] { long v = 999; int r = vVS_VehicleFuelLoad(&v); return r + (v != 999) * 10; }},
        {"idle time error", "FEB0", "6 0FEB0 00 FF FF FF FF FF FF FF FF FF FF FF FF 00 00 00 FE",
         [] { float v = 999; int r = vVS_VehicleTripIdleTime(&v); return r + (v != 999) * 10; }},
        {"coolant not available", "FEEE", "6 0FEEE 00 FF 28 FF FF FF FF FF FF",
         [] { long c = 999, f = 999; int r = vVS_VechicleEngineCoolantAndFuelTemperature(&c, &f); return r + (c != 999 || f != 999) * 10; }},
        {"fuel temperature error", "FEEE", "6 0FEEE 00 5A FE FF FF FF FF FF FF",
         [] { long c = 999, f = 999; int r = vVS_VechicleEngineCoolantAndFuelTemperature(&c, &f); return r + (c != 999 || f != 999) * 10; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        monitor(c.pgn, c.line);
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.query(), 0) << "1: the query succeeded; 10 or more: it wrote its output";
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("failed!\n"), std::string::npos) << out;
    }
    // The top of the valid range is a value.
    monitor("FEF7", "6 0FEF7 00 FF FF FF FF FF FA FF FF");
    long volts = 0;
    ASSERT_EQ(vVS_VehicleBatteryVoltage(&volts), 1);
    // Only the most significant byte decides about markers, so the FF in the low byte does no
    // harm: 0xFAFF = 64255, and 64255 x 0.05 = 3212.75, cut to 3212.
    EXPECT_EQ(volts, 3212) << "0xFAFF x 0.05";
}

TEST_F(QueryTest, EchoOffAndSpacedLinesWork) {
    // Configured before init, so that the set-up commands must also work without an echo.
    ASSERT_TRUE(stn.configure("{\"echo\": false}")) << stn.last_error();
    init();
    // Doubled and trailing blanks must not shift the byte positions: 5A is still data byte 1 and
    // 28 data byte 2.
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
    // The second line would have given 0x64 - 40 = 60 and 0x32 - 40 = 10, so 50 and 0 show which
    // line was used.
    EXPECT_EQ(coolant, 50);
    EXPECT_EQ(fuel, 0);
}

// Needs no port or interpreter, hence a plain TEST without the fixture. The name is compared with
// regard to case, and null is refused.
TEST(Protocol, OnlySaeJ1939) {
    EXPECT_EQ(vVS_ProtocolGet(nullptr), 0);
    char upper[] = "SAEJ1939", lower[] = "saej1939", other[] = "ISO15765";
    EXPECT_EQ(vVS_ProtocolGet(upper), 1);
    EXPECT_EQ(vVS_ProtocolGet(lower), 0);
    EXPECT_EQ(vVS_ProtocolGet(other), 0);
    EXPECT_EQ(vVS_free(nullptr), 1);
}

}  // namespace
