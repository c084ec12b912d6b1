// parse_gga_sentence on its own: a table of sentences a receiver sends and of
// sentences that a broken receiver, a noisy line or a cut-off read give.
#include "nmea_text.h"

#include <gga_sentence.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using nmea_text::gga;
using nmea_text::sentence;

// Widens byte by byte without any code page. Going through unsigned char keeps 0xB0 as 0x00B0;
// where char is signed, a direct cast would extend the sign and give a different character.
std::wstring wide(const std::string& s) {
    std::wstring w;
    for (unsigned char c : s) w.push_back(static_cast<wchar_t>(c));
    return w;
}

// The fields of a known fix, with one field replaced.
std::string example_with(int field, const std::string& value) {
    // The index is the field's position in the sentence, with the name at 0, so field 2 is the
    // latitude and field 9 the altitude. The caller must pass 0 to 14, as the index is not
    // checked.
    std::string fields[] = {"GPGGA", "", "4807.0380", "N", "01131.0000", "E", "1", "08",
                            "0.9",   "545.4", "M", "46.9", "M", "", ""};
    fields[field] = value;
    std::string body;
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) body += (i ? "," : "") + fields[i];
    // The checksum is made after the replacement, so the changed field itself is judged and the
    // sentence is not dropped as damaged.
    return sentence(body);
}

// Takes off the last two characters unseen, so the text must end in "\r\n".
std::string without_line_end(const std::string& s) { return s.substr(0, s.size() - 2); }

struct Case {
    const char* what;
    std::string text;
    GgaVerdict verdict;
};

// Traces one position by hand: "4807.0380" is 48 degrees and 07.0380 minutes, and the fraction
// 0.0380 times 60 gives 2.28 seconds. The seconds are compared with a tolerance because such
// fractions are not exact in binary.
TEST(GgaSentence, AKnownFixIsFixed) {
    GgaReading r;
    ASSERT_EQ(parse_gga_sentence(wide(gga("4807.0380", "01131.0000", "1", "08")), false, &r), GgaVerdict::Fixed);
    EXPECT_EQ(r.latitude_degrees, 48);
    EXPECT_EQ(r.latitude_minutes, 7);
    EXPECT_NEAR(r.latitude_seconds, 2.28, 1e-6);
    EXPECT_EQ(r.longitude_degrees, 11);
    EXPECT_EQ(r.longitude_minutes, 31);
    EXPECT_NEAR(r.longitude_seconds, 0.0, 1e-9);
    EXPECT_EQ(r.north_south, L'N');
    EXPECT_EQ(r.east_west, L'E');
    EXPECT_EQ(r.satellites, 8);
    EXPECT_EQ(r.satellites_text, L"08");
    // "08" has two characters, so the small count stays at -1 although the number is below ten; it
    // is filled only from a field that is exactly "0", "1" or "2".
    EXPECT_EQ(r.satellites_small, -1);
    EXPECT_DOUBLE_EQ(r.altitude, 545.4);
}

// The accepted edges. A missing checksum is allowed, though a wrong one is not, and its hex digits
// may be lower case. Exactly 90 and 180 degrees are still valid, and so is a position of zero when
// its digits are really there. Qualities 2 and 3 count only with the differential flag set.
TEST(GgaSentence, SentencesAReceiverSends) {
    struct Good {
        const char* what;
        std::string text;
        bool differential;
        // The rows fill this struct by position, so a member moved or added here must be moved or
        // added in each row too.
        int lat_deg, lon_deg, sats, small;
        wchar_t ns, ew;
        double alt;
    } cases[] = {
        {"GN talker, south-west", gga("3352.1280", "15112.5560", "1", "12", "GN", "S", "W", "-12.5"), false, 33, 151,
         12, -1, L'S', L'W', -12.5},
        {"no checksum", "$GPGGA,,4807.0380,N,01131.0000,E,1,2,0.9,545.4,M,46.9,M,,\r\n", false, 48, 11, 2, 2, L'N',
         L'E', 545.4},
        {"lower-case checksum", "$GPGGA,,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,*4a\r\n", false, 48, 11, 8,
         -1, L'N', L'E', 545.4},
        {"time, more decimals, whole altitude",
         sentence("GPGGA,123519.00,4807.038012,N,01131.000456,E,1,10,0.9,545,M,46.9,M,,"), false, 48, 11, 10, -1, L'N',
         L'E', 545.0},
        {"differential fix where it counts", gga("4807.0380", "01131.0000", "2", "0"), true, 48, 11, 0, 0, L'N', L'E',
         545.4},
        {"PPS fix where it counts", gga("0000.0000", "00000.0000", "3", "1"), true, 0, 0, 1, 1, L'N', L'E', 545.4},
        {"the poles and the date line", gga("9000.0000", "18000.0000", "1", "05"), false, 90, 180, 5, -1, L'N', L'E',
         545.4},
        {"without a line end", without_line_end(gga("4807.0380", "01131.0000", "1", "07")), false, 48, 11, 7, -1, L'N',
         L'E', 545.4},
        {"blanks after the line end", gga("4807.0380", "01131.0000", "1", "07") + "  \r\n", false, 48, 11, 7, -1,
         L'N', L'E', 545.4},
    };
    for (const Good& c : cases) {
        SCOPED_TRACE(c.what);
        GgaReading r;
        GgaVerdict v = parse_gga_sentence(wide(c.text), c.differential, &r);
        // Stops the test on a wrong verdict, since the reading holds values to compare only after
        // Fixed.
        ASSERT_EQ(v, GgaVerdict::Fixed) << gga_verdict_name(v) << ": " << c.text;
        EXPECT_EQ(r.latitude_degrees, c.lat_deg);
        EXPECT_EQ(r.longitude_degrees, c.lon_deg);
        EXPECT_EQ(r.satellites, c.sats);
        EXPECT_EQ(r.satellites_small, c.small);
        EXPECT_EQ(r.north_south, c.ns);
        EXPECT_EQ(r.east_west, c.ew);
        EXPECT_DOUBLE_EQ(r.altitude, c.alt);
    }
}

// The verdict also shows which check speaks first. A sentence with enough fields and a matching
// checksum is still TooLong once it is overlong, and a stray star gives BadChecksum because what
// follows it is not two hex digits. Each Unreadable row carries quality 1, so its verdict comes
// from a value and not from the quality.
TEST(GgaSentence, HostileAndBrokenSentencesGiveNoFix) {
    std::string good = gga("4807.0380", "01131.0000", "1", "08");
    // Six characters go in all: the '$' in front and the five of "*hh\r\n" behind. The rows that
    // add their own ending need this bare body.
    std::string body = good.substr(1, good.size() - 6);  // without '$' and "*hh\r\n"
    Case cases[] = {
        // Not a GGA sentence at all.
        {"other sentence", sentence("GPRMC,000000.00,A,4807.0380,N,01131.0000,E,0.0,0.0,010125,,,A"),
         GgaVerdict::NotGga},
        {"no dollar", good.substr(1), GgaVerdict::NotGga},
        {"empty", "", GgaVerdict::NotGga},
        {"name only, cut off", "$GPGG", GgaVerdict::NotGga},
        // Dropped whole: damaged on the line.
        {"a known fix with the checksum *47 (its own is 4A)", "$GPGGA,,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n",
         GgaVerdict::BadChecksum},
        {"one character changed", "$GPGGA,,4807.0380,N,01131.0000,E,1,09,0.9,545.4,M,46.9,M,,*4A\r\n",
         GgaVerdict::BadChecksum},
        {"checksum of one digit", "$" + body + "*4\r\n", GgaVerdict::BadChecksum},
        {"checksum not hexadecimal", "$" + body + "*G7\r\n", GgaVerdict::BadChecksum},
        {"star without checksum", "$" + body + "*\r\n", GgaVerdict::BadChecksum},
        {"text after the checksum", "$" + body + "*4A junk\r\n", GgaVerdict::BadChecksum},
        {"star inside the fields", "$GPGGA,,4807.0380,N,0113*.0000,E,1,08,0.9,545.4,M,46.9,M,,\r\n",
         GgaVerdict::BadChecksum},
        {"overlong", sentence(body + std::string(120, ',')), GgaVerdict::TooLong},
        {"overlong noise", "$GPGGA" + std::string(3000, 'q'), GgaVerdict::TooLong},
        // Cut off before the fields that matter.
        {"truncated", good.substr(0, 40), GgaVerdict::TooFewFields},
        {"name and comma", "$GPGGA,", GgaVerdict::TooFewFields},
        {"13 fields", sentence("GPGGA,,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M"), GgaVerdict::TooFewFields},
        // The receiver says it has no fix.
        {"quality 0", gga("4807.0380", "01131.0000", "0", "00"), GgaVerdict::NoFix},
        {"quality 2 where only 1 counts", gga("4807.0380", "01131.0000", "2", "05"), GgaVerdict::NoFix},
        {"quality 6 (estimated)", gga("4807.0380", "01131.0000", "6", "05"), GgaVerdict::NoFix},
        {"quality empty", gga("4807.0380", "01131.0000", "", "05"), GgaVerdict::NoFix},
        {"quality 11", gga("4807.0380", "01131.0000", "11", "05"), GgaVerdict::NoFix},
        // A fix quality that counts, but values that cannot be read.
        {"empty position fields", gga("", "", "1", "08", "GP", "", ""), GgaVerdict::Unreadable},
        {"empty latitude", gga("", "01131.0000", "1", "08"), GgaVerdict::Unreadable},
        {"empty longitude", gga("4807.0380", "", "1", "08"), GgaVerdict::Unreadable},
        {"latitude with three decimals", gga("4807.038", "01131.0000", "1", "08"), GgaVerdict::Unreadable},
        {"latitude without its point", gga("4807x0380", "01131.0000", "1", "08"), GgaVerdict::Unreadable},
        {"longitude with latitude digits", gga("4807.0380", "1131.0000", "1", "08"), GgaVerdict::Unreadable},
        {"minutes of 60", gga("4860.0000", "01131.0000", "1", "08"), GgaVerdict::Unreadable},
        {"latitude beyond the pole", gga("9000.0001", "01131.0000", "1", "08"), GgaVerdict::Unreadable},
        {"longitude beyond 180", gga("4807.0380", "18100.0000", "1", "08"), GgaVerdict::Unreadable},
        {"signed latitude", gga("-807.0380", "01131.0000", "1", "08"), GgaVerdict::Unreadable},
        {"endless decimals", gga("4807.03800000000000000", "01131.0000", "1", "08"), GgaVerdict::Unreadable},
        {"garbage north/south", gga("4807.0380", "01131.0000", "1", "08", "GP", "X", "E"), GgaVerdict::Unreadable},
        {"garbage east/west", gga("4807.0380", "01131.0000", "1", "08", "GP", "N", "Q"), GgaVerdict::Unreadable},
        {"lower-case hemisphere", gga("4807.0380", "01131.0000", "1", "08", "GP", "n", "E"), GgaVerdict::Unreadable},
        {"two-letter hemisphere", gga("4807.0380", "01131.0000", "1", "08", "GP", "NS", "E"), GgaVerdict::Unreadable},
        {"missing hemispheres", gga("4807.0380", "01131.0000", "1", "08", "GP", "", ""), GgaVerdict::Unreadable},
        {"hemispheres swapped", gga("4807.0380", "01131.0000", "1", "08", "GP", "E", "N"), GgaVerdict::Unreadable},
        {"satellites missing", gga("4807.0380", "01131.0000", "1", ""), GgaVerdict::Unreadable},
        {"satellites not a number", gga("4807.0380", "01131.0000", "1", "x8"), GgaVerdict::Unreadable},
        {"satellites negative", gga("4807.0380", "01131.0000", "1", "-3"), GgaVerdict::Unreadable},
        {"satellites huge", gga("4807.0380", "01131.0000", "1", "99999999999"), GgaVerdict::Unreadable},
        {"altitude missing", gga("4807.0380", "01131.0000", "1", "08", "GP", "N", "E", ""), GgaVerdict::Unreadable},
        {"altitude garbage", gga("4807.0380", "01131.0000", "1", "08", "GP", "N", "E", "1e999"),
         GgaVerdict::Unreadable},
        {"altitude not a number", gga("4807.0380", "01131.0000", "1", "08", "GP", "N", "E", "nan"),
         GgaVerdict::Unreadable},
        {"8-bit bytes in a field", gga("48\xb0" "7.0380", "01131.0000", "1", "08"), GgaVerdict::Unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GgaReading r;
        // 77 appears as a satellite count or latitude in none of the rows, so finding it
        // afterwards proves that the parser wrote nothing to these two members. The receiver
        // relies on this to keep its last values.
        r.satellites = 77;
        r.latitude_degrees = 77;
        GgaVerdict v = parse_gga_sentence(wide(c.text), false, &r);
        // The verdict is checked without stopping, so one run reports each row that fails.
        EXPECT_EQ(v, c.verdict) << gga_verdict_name(v) << " for: " << c.text;
        EXPECT_EQ(r.satellites, 77) << "nothing is read from a sentence that is not a fix";
        EXPECT_EQ(r.latitude_degrees, 77);
    }
}

// The two loops cover the fields except 0, the name, and 6, the quality; an empty quality gives
// NoFix rather than Unreadable and has its own row in the table above.
TEST(GgaSentence, EveryFieldMatters) {
    // Each value field emptied in turn: the sentence is no fix, never a fix of 0.
    for (int field : {2, 3, 4, 5, 7, 9}) {
        SCOPED_TRACE(field);
        GgaReading r;
        EXPECT_EQ(parse_gga_sentence(wide(example_with(field, "")), false, &r), GgaVerdict::Unreadable);
    }
    // The fields that the fix does not use may be anything.
    for (int field : {1, 8, 10, 11, 12, 13, 14}) {
        SCOPED_TRACE(field);
        GgaReading r;
        EXPECT_EQ(parse_gga_sentence(wide(example_with(field, "zz")), false, &r), GgaVerdict::Fixed);
    }
}

// The NMEA checksum is the XOR of the characters between '$' and '*', so the text is passed
// without either. The result is two upper-case hex digits, zero-padded: empty text gives "00".
TEST(GgaSentence, Checksum) {
    EXPECT_EQ(nmea_checksum(L"GPGGA,,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,"), L"4A");
    EXPECT_EQ(nmea_checksum(L""), L"00");
    // In "$GPTXT,01*hh\r\n" the '$' is at 0, the eight body characters at 1 to 8 and the star at
    // 9, so the digits start at 10.
    EXPECT_EQ(nmea_checksum(L"GPTXT,01"), wide(sentence("GPTXT,01").substr(10, 2)));
}

}  // namespace
