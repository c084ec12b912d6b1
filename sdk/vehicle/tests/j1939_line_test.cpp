// The J1939 monitor-line decoder on its own: lines the interpreter prints for a
// parameter group, and lines that a broken interpreter, a noisy or cut-off read
// or another group give.
#include "j1939_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Turns a verdict into words, so that a failed comparison prints something readable. The "?" after
// the switch covers a number outside the enumeration.
const char* verdict_name(J1939Verdict v) {
    switch (v) {
    case J1939Verdict::NoData: return "no data";
    case J1939Verdict::Marker: return "marker";
    case J1939Verdict::Value: return "value";
    }
    return "?";
}

struct Case {
    const char* what;
    // A std::string and not a plain pointer, because some rows contain NUL bytes or runs built at
    // run time.
    std::string line;
    unsigned long pgn;
    // Data byte numbers counted from 1, both ends included, as decode_j1939_parameter takes them.
    int first, last;
    J1939Verdict verdict;
    const char* digits;  // for Marker and Value
    long value;          // for Value
};

void check(const Case& c) {
    J1939Parameter p = decode_j1939_parameter(c.line, c.pgn, c.first, c.last);
    // Wrapping one side in std::string makes this compare characters. Two plain char pointers
    // would be compared by address.
    EXPECT_EQ(verdict_name(p.verdict), std::string(verdict_name(c.verdict))) << c.what;
    // Rows without a data line carry filler in digits and value, and marker rows carry a filler 0
    // in value, so those fields are compared only where the verdict gives them a meaning.
    if (c.verdict != J1939Verdict::NoData) {
        EXPECT_EQ(p.digits, c.digits) << c.what;
    }
    if (c.verdict == J1939Verdict::Value) {
        EXPECT_EQ(p.value, c.value) << c.what;
    }
}

TEST(J1939Line, ValuesOfDataLines) {
    // In the first row bytes 4 and 5 are tokens 6 and 7, "00" and "1C", which are joined from last
    // to first as "1C00". PGNs are compared as numbers, so F004 and 0F004 name the same group.
    // Digits keep the case of the line. Tokens after the last byte asked for are not looked at,
    // which is why "zz" and "<RX" are accepted there.
    const Case cases[] = {
        {"engine speed, bytes 4-5", "6 0F004 00 F0 7D 7D 00 1C FF FF FF\r\n", 0xF004, 4, 5, J1939Verdict::Value, "1C00",
         0x1C00},
        {"without a line end", "6 0F004 00 F0 7D 7D 00 1C FF FF FF", 0xF004, 4, 5, J1939Verdict::Value, "1C00", 0x1C00},
        {"carriage returns only", "6 0F004 00 F0 7D 7D 00 1C FF FF FF\r\r", 0xF004, 4, 5, J1939Verdict::Value, "1C00",
         0x1C00},
        {"four bytes, least significant first", "6 0FEE0 00 40 0D 03 00 80 1A 06 00\r\n", 0xFEE0, 5, 8,
         J1939Verdict::Value, "00061A80", 0x61A80},
        {"the first four bytes of the same line", "6 0FEE0 00 40 0D 03 00 80 1A 06 00\r\n", 0xFEE0, 1, 4,
         J1939Verdict::Value, "00030D40", 0x30D40},
        {"one byte", "6 0FEEE 00 5A 28 FF FF FF FF FF FF\r\n", 0xFEEE, 2, 2, J1939Verdict::Value, "28", 0x28},
        {"0xFA is still a value", "18 F004 00 F0 7D 7D 00 FA FF FF FF\r\n", 0xF004, 4, 5, J1939Verdict::Value, "FA00",
         0xFA00},
        {"above 0x7FFFFFFF: clamped", "6 0FEE0 00 FF FF FF FF FF FF FF FA\r\n", 0xFEE0, 5, 8, J1939Verdict::Value,
         "FAFFFFFF", 0x7FFFFFFF},
        {"lower-case hex", "6 0fef1 00 ff 00 48 ff ff ff ff ff\r\n", 0xFEF1, 2, 3, J1939Verdict::Value, "4800", 0x4800},
        {"short PGN and priority", "6 F004 0 F0 7D 7D 00 1C\r\n", 0xF004, 4, 5, J1939Verdict::Value, "1C00", 0x1C00},
        {"extra blanks", "  6   0F004 00  F0 7D 7D 00 1C   \r\n", 0xF004, 4, 5, J1939Verdict::Value, "1C00",
         0x1C00},
        {"line ends right after the last byte asked", "6 0FEEE 00 7D 3C\r\n", 0xFEEE, 2, 2, J1939Verdict::Value, "3C",
         0x3C},
        {"bytes after the parameter need not be hex", "6 0F004 00 F0 7D 7D 00 1C zz ?? <RX ERROR\r\n", 0xF004, 4, 5,
         J1939Verdict::Value, "1C00", 0x1C00},
        {"a long line with many bytes", "6 0F004 00 F0 7D 7D 00 1C" + std::string(2000, ' ') + "FF\r\n", 0xF004, 4, 5,
         J1939Verdict::Value, "1C00", 0x1C00},
    };
    for (const Case& c : cases) check(c);
}

// J1939 marks a parameter it cannot give by its most significant byte.
TEST(J1939Line, NotAvailableErrorAndReservedMarkers) {
    // 0xFB is the lowest marker, directly above the 0xFA that still counts as a value in the test
    // before. The low byte plays no part: 12 FE is a marker although 12 alone would be an ordinary
    // byte, and its digits are kept as "FE12". The lower-case row shows that the test is on the
    // number, while the digits stay as sent.
    const Case cases[] = {
        {"not available", "6 0F004 00 F0 7D 7D FF FF FF FF FF\r\n", 0xF004, 4, 5, J1939Verdict::Marker, "FFFF", 0},
        {"error", "6 0F004 00 F0 7D 7D 12 FE FF FF FF\r\n", 0xF004, 4, 5, J1939Verdict::Marker, "FE12", 0},
        {"reserved 0xFB", "6 0FEF7 00 FF FF FF FF 00 FB FF FF\r\n", 0xFEF7, 5, 6, J1939Verdict::Marker, "FB00", 0},
        {"one byte not available", "6 0FEEE 00 FF 28 FF FF FF FF FF FF\r\n", 0xFEEE, 1, 1, J1939Verdict::Marker, "FF",
         0},
        {"one byte reserved 0xFD", "6 0FEEE 00 FD 28\r\n", 0xFEEE, 1, 1, J1939Verdict::Marker, "FD", 0},
        {"lower case", "6 0F004 00 F0 7D 7D 00 fe\r\n", 0xF004, 4, 5, J1939Verdict::Marker, "fe00", 0},
    };
    for (const Case& c : cases) check(c);
}

// What the interpreter prints when it has no line of the group, and lines that
// noise or a cut-off read leave: never a value.
TEST(J1939Line, LinesThatAreNoDataLines) {
    // Bytes 4 to 5 need at least eight tokens, so texts such as "NO DATA" and the line cut before
    // its last byte, which has seven, fail on the count. The line cut inside that byte has eight,
    // but "1" is not two digits long. "-1" and "0x" have the right length and fail on their
    // characters, which strtoul alone might have let through. A line with tabs is one single
    // token. The row with NUL bytes passes its length of 30, because the string would otherwise
    // end at the first NUL.
    const Case cases[] = {
        {"NO DATA", "NO DATA\r\n", 0xF004, 4, 5, J1939Verdict::NoData, "", 0},
        {"SEARCHING...", "SEARCHING...\r\n", 0xF004, 4, 5, J1939Verdict::NoData, "", 0},
        {"CAN ERROR", "CAN ERROR\r\n", 0xF004, 4, 5, J1939Verdict::NoData, "", 0},
        {"BUS INIT: ...ERROR", "BUS INIT: ...ERROR\r\n", 0xF004, 4, 5, J1939Verdict::NoData, "", 0},
        {"unknown command", "?\r\n", 0xF004, 4, 5, J1939Verdict::NoData, "", 0},
        {"the prompt", ">", 0xF004, 4, 5, J1939Verdict::NoData, "", 0},
        {"empty line", "\r\n", 0xF004, 4, 5, J1939Verdict::NoData, "", 0},
        {"empty", "", 0xF004, 4, 5, J1939Verdict::NoData, "", 0},
        {"the echo of the command", "ATMP00F004\r\n", 0xF004, 4, 5, J1939Verdict::NoData, "", 0},
        {"another group", "6 0FEF1 00 F0 7D 7D 00 1C FF FF FF\r\n", 0xF004, 4, 5, J1939Verdict::NoData, "", 0},
        {"cut off before the last byte", "6 0F004 00 F0 7D 7D 00\r\n", 0xF004, 4, 5, J1939Verdict::NoData, "", 0},
        {"cut off inside the last byte", "6 0F004 00 F0 7D 7D 00 1", 0xF004, 4, 5, J1939Verdict::NoData, "", 0},
        {"header only", "6 0F004 00\r\n", 0xF004, 1, 1, J1939Verdict::NoData, "", 0},
        {"no source address", "6 0F004\r\n", 0xF004, 1, 1, J1939Verdict::NoData, "", 0},
        {"non-hex byte in the parameter", "6 0F004 00 F0 7D 7D 00 1G FF FF FF\r\n", 0xF004, 4, 5,
         J1939Verdict::NoData, "", 0},
        {"non-hex byte before the parameter", "6 0F004 00 F0 XX 7D 00 1C FF FF FF\r\n", 0xF004, 4, 5,
         J1939Verdict::NoData, "", 0},
        {"three-digit byte", "6 0F004 00 F0 7D 7D 00 1C0 FF\r\n", 0xF004, 4, 5, J1939Verdict::NoData, "", 0},
        {"one-digit byte", "6 0F004 00 F0 7D 7D 0 1C FF\r\n", 0xF004, 4, 5, J1939Verdict::NoData, "", 0},
        {"sign in a byte", "6 0F004 00 F0 7D 7D -1 1C FF\r\n", 0xF004, 4, 5, J1939Verdict::NoData, "", 0},
        {"0x prefix", "6 0F004 00 F0 7D 7D 00 0x FF\r\n", 0xF004, 4, 5, J1939Verdict::NoData, "", 0},
        {"priority not hex", "P 0F004 00 F0 7D 7D 00 1C FF\r\n", 0xF004, 4, 5, J1939Verdict::NoData, "", 0},
        {"priority too long", "006 0F004 00 F0 7D 7D 00 1C FF\r\n", 0xF004, 4, 5, J1939Verdict::NoData, "", 0},
        {"PGN too long", "6 000F004 00 F0 7D 7D 00 1C FF\r\n", 0xF004, 4, 5, J1939Verdict::NoData, "", 0},
        {"PGN not hex", "6 0F0G4 00 F0 7D 7D 00 1C FF\r\n", 0xF004, 4, 5, J1939Verdict::NoData, "", 0},
        {"source address too long", "6 0F004 000 F0 7D 7D 00 1C FF\r\n", 0xF004, 4, 5, J1939Verdict::NoData, "", 0},
        {"tabs do not separate", "6\t0F004\t00\tF0\t7D\t7D\t00\t1C\r\n", 0xF004, 4, 5, J1939Verdict::NoData, "", 0},
        {"NUL bytes are no digits", std::string("6 0F004 00 F0 7D 7D 00 \0\0 FF\r\n", 30), 0xF004, 4, 5,
         J1939Verdict::NoData, "", 0},
        {"noise", "\xff\xfe\x80 \x01\x02 \x7f", 0xF004, 1, 1, J1939Verdict::NoData, "", 0},
        {"an overlong run of noise", std::string(8000, 'Z') + "\r\n", 0xF004, 4, 5, J1939Verdict::NoData, "", 0},
    };
    for (const Case& c : cases) check(c);
}

TEST(J1939Line, ByteRangesThatCannotBeRead) {
    // Eight data bytes after three header tokens, eleven tokens in all, so that each range below
    // fails because of its numbers and not because of the line.
    const std::string line = "6 0F004 00 F0 7D 7D 00 1C FF FF FF\r\n";
    EXPECT_EQ(decode_j1939_parameter(line, 0xF004, 0, 1).verdict, J1939Verdict::NoData) << "byte 0 is the address";
    // Without the range check the joining loop would not run at all for a reversed range, and the
    // digits would stay empty.
    EXPECT_EQ(decode_j1939_parameter(line, 0xF004, 5, 4).verdict, J1939Verdict::NoData) << "reversed";
    // Byte -3 would become token -1, so negative numbers have to be refused before any token is
    // indexed.
    EXPECT_EQ(decode_j1939_parameter(line, 0xF004, -3, -2).verdict, J1939Verdict::NoData);
    // Byte 9 is token 11, while the last of the eleven tokens has index 10. Byte 8 exists, but a
    // parameter that is only partly present is not decoded.
    EXPECT_EQ(decode_j1939_parameter(line, 0xF004, 8, 9).verdict, J1939Verdict::NoData) << "past the last byte";
}

}  // namespace
