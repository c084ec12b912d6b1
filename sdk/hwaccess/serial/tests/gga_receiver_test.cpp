// The GGA receiver of CSerialPortUtility fed by a simulated GPS receiver on COM4.
#include "nmea_text.h"

#include <serial_peer_control.h>
#include <serial_port_utility.h>

#include <gtest/gtest.h>

#include <string>

namespace {

const int kGpsPort = 4;
using nmea_text::example;
using nmea_text::filler;
using nmea_text::gga;

class GgaReceiverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gps.available()) << "the simulated GPS receiver did not start: " << gps.dir();
        ASSERT_TRUE(gps.configure("{\"enabled\": false}")) << gps.last_error();
        rx.set_port(kGpsPort);
        ASSERT_TRUE(rx.open_port());
        ASSERT_TRUE(rx.setup_port());
        ASSERT_TRUE(rx.set_state(9600));
    }

    // Sends text followed by enough filler that the receiver reads all of it
    // (it reads only while more than 300 bytes are queued), then waits until
    // the queue is down to the last filler.
    void feed(const std::string& text) {
        ASSERT_TRUE(gps.send(text + filler(400))) << gps.last_error();
        wait_parsed();
    }
    void wait_parsed() {
        DWORD start = GetTickCount();
        for (;;) {
            DWORD errors = 0;
            COMSTAT stat = {};
            ClearCommError(rx.handle(), &errors, &stat);
            if (stat.cbInQue <= 300) break;
            ASSERT_LT(GetTickCount() - start, 3000u) << "the receiver does not read";
            Sleep(10);
        }
        Sleep(100);
    }

    SerialPeer gps{kGpsPort};
    CSerialPortUtility rx;
};

TEST_F(GgaReceiverTest, AKnownFix) {
    EXPECT_EQ(rx.threshold(), 300);
    EXPECT_EQ(rx.snapshot().satellites, -1) << "no satellites before the first fix";
    testing::internal::CaptureStdout();
    feed(example());
    std::string out = testing::internal::GetCapturedStdout();
    GgaFix f = rx.snapshot();
    EXPECT_TRUE(f.fix);
    EXPECT_EQ(f.latitude_degrees, 48);
    EXPECT_EQ(f.latitude_minutes, 7);
    EXPECT_NEAR(f.latitude_seconds, 2.28, 1e-6);
    EXPECT_EQ(f.longitude_degrees, 11);
    EXPECT_EQ(f.longitude_minutes, 31);
    EXPECT_NEAR(f.longitude_seconds, 0.0, 1e-9);
    EXPECT_EQ(f.satellites, 8);
    EXPECT_DOUBLE_EQ(f.altitude, 545.4);
    EXPECT_EQ(f.north_south, L'N');
    EXPECT_EQ(f.east_west, L'E');
    EXPECT_NE(out.find("[48.117300][11.516667][N][E]\n"), std::string::npos) << out;
    EXPECT_NE(out.find("yes\nsatellite : 08\n"), std::string::npos) << out;
}

TEST_F(GgaReceiverTest, FieldRules) {
    feed(example());
    // Three decimals do not match the latitude pattern: the sentence is no fix
    // and nothing of it is taken (no mix of two sentences' values).
    testing::internal::CaptureStdout();
    feed(gga("4911.123", "01245.5000", "1", "09"));
    std::string out = testing::internal::GetCapturedStdout();
    GgaFix f = rx.snapshot();
    EXPECT_FALSE(f.fix);
    EXPECT_NE(out.find("no\n"), std::string::npos) << out;
    EXPECT_EQ(f.latitude_degrees, 48);
    EXPECT_EQ(f.latitude_minutes, 7);
    EXPECT_EQ(f.longitude_degrees, 11);
    EXPECT_EQ(f.longitude_minutes, 31);
    EXPECT_EQ(f.satellites, 8);

    // Satellites "2": both counts; "12": the small count stays.
    feed(gga("4807.0380", "01131.0000", "1", "2"));
    EXPECT_TRUE(rx.snapshot().fix);
    EXPECT_EQ(rx.snapshot().satellites, 2);
    EXPECT_EQ(rx.snapshot().satellites_small, 2);
    feed(gga("4807.0380", "01131.0000", "1", "12", "GN"));
    EXPECT_EQ(rx.snapshot().satellites, 12) << "$GNGGA is parsed as well";
    EXPECT_EQ(rx.snapshot().satellites_small, 2);

    // Southern and western hemispheres are reported by their letters.
    feed(gga("3352.1280", "15112.5560", "1", "07", "GP", "S", "W"));
    f = rx.snapshot();
    EXPECT_EQ(f.north_south, L'S');
    EXPECT_EQ(f.east_west, L'W');
    EXPECT_EQ(f.latitude_degrees, 33);
    EXPECT_EQ(f.longitude_degrees, 151);
}

TEST_F(GgaReceiverTest, FixWithoutAPositionIsNoFix) {
    feed(example());
    // Fix quality 1 with empty position fields once gave a position of 0, 0; a
    // garbage hemisphere letter was taken as north or east.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty position", gga("", "", "1", "05", "GP", "", "")},
        {"garbage hemisphere", gga("5000.0000", "00800.0000", "1", "05", "GP", "X", "E")},
        {"empty east/west", gga("5000.0000", "00800.0000", "1", "05", "GP", "N", "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        feed(example());
        ASSERT_TRUE(rx.snapshot().fix);
        feed(c.text);
        GgaFix f = rx.snapshot();
        EXPECT_FALSE(f.fix);
        EXPECT_EQ(f.latitude_degrees, 48);
        EXPECT_EQ(f.longitude_degrees, 11);
        EXPECT_EQ(f.north_south, L'N');
        EXPECT_EQ(f.satellites, 8);
        EXPECT_FALSE(rx.current_fix(&f, 60000));
    }
}

TEST_F(GgaReceiverTest, SentenceWithAWrongChecksumIsDropped) {
    feed(example());
    // The same values with a wrong checksum, a fix with another position, and
    // a no-fix sentence: all dropped, the last fix stays as it was.
    testing::internal::CaptureStdout();
    feed("$GPGGA,,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n");
    feed("$GPGGA,,5000.0000,N,00800.0000,E,1,11,0.9,100.0,M,46.9,M,,*00\r\n");
    feed("$GPGGA,,5000.0000,N,00800.0000,E,0,00,0.9,100.0,M,46.9,M,,*00\r\n");
    std::string out = testing::internal::GetCapturedStdout();
    GgaFix f = rx.snapshot();
    EXPECT_TRUE(f.fix) << "a damaged sentence does not even clear the fix flag";
    EXPECT_EQ(f.latitude_degrees, 48);
    EXPECT_EQ(f.satellites, 8);
    EXPECT_DOUBLE_EQ(f.altitude, 545.4);
    EXPECT_NE(out.find("dropped: bad checksum\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("yes\n"), std::string::npos) << out;
    // A sentence without a checksum is read.
    feed("$GPGGA,,5000.0000,N,00800.0000,E,1,11,0.9,100.0,M,46.9,M,,\r\n");
    EXPECT_EQ(rx.snapshot().satellites, 11);
}

TEST_F(GgaReceiverTest, CurrentFixNeedsARecentFixedSentence) {
    GgaFix f;
    EXPECT_FALSE(rx.current_fix(&f, 60000)) << "no fix before the first sentence";
    feed(example());
    EXPECT_TRUE(rx.current_fix(&f, 60000));
    EXPECT_EQ(f.satellites, 8);
    Sleep(400);
    EXPECT_FALSE(rx.current_fix(&f, 200)) << "the last fix came more than 200 ms ago";
    EXPECT_TRUE(rx.current_fix(&f, 60000));
    feed(gga("4807.0380", "01131.0000", "0", "00"));
    EXPECT_FALSE(rx.current_fix(&f, 60000)) << "the fix is lost";
    feed(example());
    EXPECT_TRUE(rx.current_fix(&f, 60000));
    rx.reset_fix();
    EXPECT_FALSE(rx.current_fix(&f, 60000));
}

TEST_F(GgaReceiverTest, OnlyFixQualityOneIsAFix) {
    feed(example());
    ASSERT_TRUE(rx.snapshot().fix);
    testing::internal::CaptureStdout();
    feed(gga("5000.0000", "00800.0000", "2", "05"));
    std::string out = testing::internal::GetCapturedStdout();
    GgaFix f = rx.snapshot();
    EXPECT_FALSE(f.fix);
    EXPECT_NE(out.find("no\n"), std::string::npos) << out;
    EXPECT_EQ(f.latitude_degrees, 48) << "a sentence without a fix changes nothing but the flag";
    EXPECT_EQ(f.satellites, 8);
    feed(example());
    EXPECT_TRUE(rx.snapshot().fix);
    feed(gga("4807.0380", "01131.0000", "0", "00"));
    EXPECT_FALSE(rx.snapshot().fix);
}

TEST_F(GgaReceiverTest, ShortSentenceChangesNothing) {
    feed(example());
    feed("$GPGGA,,5000.0000,N,00800.0000,E,0,05,0.9,545.4,M\r\n");
    GgaFix f = rx.snapshot();
    EXPECT_TRUE(f.fix) << "fewer than 14 fields leave even the fix flag";
    EXPECT_EQ(f.latitude_degrees, 48);
}

TEST_F(GgaReceiverTest, SentenceAcrossTheReadBoundaryIsKept) {
    // The receiver reads 299 bytes at a time: a sentence that starts at byte 250
    // arrives in two reads.
    std::string head = filler(250);
    std::string sentence = gga("5123.4567", "00012.3456", "1", "11");
    ASSERT_GT(head.size() + sentence.size(), 299u);
    feed(head + sentence);
    GgaFix f = rx.snapshot();
    EXPECT_TRUE(f.fix);
    EXPECT_EQ(f.latitude_degrees, 51);
    EXPECT_EQ(f.latitude_minutes, 23);
    EXPECT_EQ(f.satellites, 11);
}

TEST_F(GgaReceiverTest, SentenceInSmallPiecesIsKept) {
    // A receiver that trickles: pieces of 7 bytes, 5 ms apart.
    std::string stream = filler(320) + gga("4500.5000", "00730.0000", "1", "06") + filler(420);
    ASSERT_TRUE(gps.control("{\"config\": {\"stream\": " + SerialPeer::quote(stream) +
                            ", \"chunk\": 7, \"gap_ms\": 5, \"period_ms\": 60000, \"enabled\": true}}")) << gps.last_error();
    DWORD start = GetTickCount();
    while (rx.snapshot().satellites != 6 && GetTickCount() - start < 8000) Sleep(50);
    ASSERT_TRUE(gps.configure("{\"enabled\": false}")) << gps.last_error();
    GgaFix f = rx.snapshot();
    EXPECT_EQ(f.satellites, 6);
    EXPECT_EQ(f.latitude_degrees, 45);
    EXPECT_EQ(f.longitude_minutes, 30);
}

TEST_F(GgaReceiverTest, TextWithoutDollarIsDroppedAndTheTailIsBounded) {
    feed(std::string(700, 'n'));
    std::wstring pending = rx.pending_text();
    EXPECT_EQ(pending.find(L'n'), std::wstring::npos) << "text before the first '$' is dropped";
    EXPECT_EQ(pending.compare(0, 7, L"$GPTXT,"), 0) << "the last sentence waits for its end";
    // A '$' followed by endless noise is not kept without bound.
    ASSERT_TRUE(gps.send("$GPGGA" + std::string(3000, 'q'))) << gps.last_error();
    wait_parsed();
    EXPECT_LE(rx.pending_text().size(), 1024u);
    feed(example());
    EXPECT_EQ(rx.snapshot().satellites, 8) << "the receiver recovers with the next sentence";
}

TEST(GgaReceiverLifetime, DestroyingWhileSentencesArriveIsSafe) {
    SerialPeer gps(kGpsPort);
    ASSERT_TRUE(gps.available()) << gps.last_error();
    // A fast stream: the monitor thread is reading and parsing when the object goes.
    ASSERT_TRUE(gps.configure("{\"stream\": " + SerialPeer::quote(example() + filler(600)) +
                              ", \"period_ms\": 20, \"chunk\": 0, \"enabled\": true}")) << gps.last_error();
    int fixes = 0;
    for (int i = 0; i < 20; ++i) {
        auto* rx = new CSerialPortUtility();
        rx->set_port(kGpsPort);
        ASSERT_TRUE(rx->open_port());
        ASSERT_TRUE(rx->setup_port());
        Sleep(60 + 7 * i);
        if (rx->snapshot().fix) ++fixes;
        delete rx;
    }
    // Closed right after the open: the monitor thread is still starting or in
    // its first wait for comm events.
    for (int i = 0; i < 60; ++i) {
        auto* rx = new CSerialPortUtility();
        rx->set_port(kGpsPort);
        ASSERT_TRUE(rx->open_port());
        if (i % 3) Sleep(i % 5);
        delete rx;
    }
    ASSERT_TRUE(gps.configure("{\"enabled\": false}")) << gps.last_error();
    EXPECT_GT(fixes, 0) << "the receivers did parse while alive";
}

}  // namespace
