// The GPS reader library through its exports, fed by a simulated GPS receiver
// on COM3 (the library's default port).
#include <Gorsten.h>
#include <nmea_text.h>
#include <serial_peer_control.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

namespace {

using nmea_text::example;
using nmea_text::filler;
using nmea_text::gga;

// Shared frame of the tests: a simulated receiver on COM3 and the library's handle-free calls, so
// the reader session belongs to the whole process and not to the fixture object. A test starts the
// library, gives the receiver a sentence with stream(), then waits with satellites_become() until
// the queries report it. Both ends of a test silence the receiver, and TearDown also stops the
// reader, so no fix or traffic carries over into the next test.
class GorstenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gps.available()) << "the simulated GPS receiver did not start";
        ASSERT_TRUE(gps.configure("{\"enabled\": false}")) << gps.last_error();
    }
    void TearDown() override {
        vS_GPSStop();
        gps.configure("{\"enabled\": false}");
    }
    // The receiver sends text (and filler, so the reader reads it) five times a second.
    void stream(const std::string& text) {
        // A failed ASSERT returns from stream() only; the calling test runs on with its next
        // statement.
        ASSERT_TRUE(gps.configure("{\"stream\": " + SerialPeer::quote(text + filler(350)) +
                                  ", \"period_ms\": 200, \"chunk\": 0, \"enabled\": true}")) << gps.last_error();
    }
    // Polls until the query succeeds with exactly this count. Tests that change the sentence also
    // change its satellite count, so a match proves that the new sentence got through and not an
    // older fix.
    static bool satellites_become(int expected, DWORD timeout_ms = 4000) {
        DWORD start = GetTickCount();
        for (;;) {
            int n = -100;
            if (vS_GPSSatellites(&n) && n == expected) return true;
            // Unsigned subtraction keeps the elapsed time right when the tick count wraps. The
            // check follows the query, so at least one query is made whatever the time-out.
            if (GetTickCount() - start > timeout_ms) return false;
            Sleep(50);
        }
    }
    SerialPeer gps{3};
};

TEST_F(GorstenTest, QueriesBeforeAnyStartFailAndLeaveOutputs) {
    // Non-zero start values tell an output left alone from one that was zeroed.
    int n = 77;
    EXPECT_EQ(vS_GPSSatellites(&n), 0);
    EXPECT_EQ(n, 77);
    // Marker addresses, only compared and never dereferenced or freed.
    char* a = reinterpret_cast<char*>(1);
    char* b = reinterpret_cast<char*>(2);
    char* c = reinterpret_cast<char*>(3);
    EXPECT_EQ(vS_GPSPosition(&a, &b, &c), 0);
    EXPECT_EQ(a, reinterpret_cast<char*>(1));
    EXPECT_EQ(c, reinterpret_cast<char*>(3));
    double lon = 1.5, lat = 2.5;
    EXPECT_EQ(vS_GPSPositionDouble(&lon, &lat), 0);
    EXPECT_EQ(lon, 1.5);
    EXPECT_EQ(lat, 2.5);
    vS_GPSFree(nullptr);
    vS_GPSStop();  // stop with nothing started is safe
}

TEST_F(GorstenTest, StartNeedsAnOpenablePort) {
    EXPECT_EQ(vS_GPSSerialPortSet(0), 0);
    EXPECT_EQ(vS_GPSSerialPortSet(1025), 0);
    EXPECT_EQ(vS_GPSBaudRateSet(-1), 0);
    // Setting a port does not open it: 9 is accepted here, and only the start fails.
    ASSERT_EQ(vS_GPSSerialPortSet(9), 1);
    EXPECT_EQ(vS_GPSStart(), 0) << "no receiver on COM9";
    ASSERT_EQ(vS_GPSSerialPortSet(3), 1);
    ASSERT_EQ(vS_GPSBaudRateSet(4800), 1);
    EXPECT_NE(vS_GPSStart(), 0);
    // Done while the reader is started, which the setter must accept. TearDown sets no baud rate,
    // so the test puts 9600 back itself.
    ASSERT_EQ(vS_GPSBaudRateSet(9600), 1);
}

TEST_F(GorstenTest, AKnownFixThroughTheQueries) {
    ASSERT_NE(vS_GPSStart(), 0);
    stream(example());
    ASSERT_TRUE(satellites_become(8));
    double lon = 0, lat = 0;
    ASSERT_NE(vS_GPSPositionDouble(&lon, &lat), 0);
    // Degrees plus minutes over 60: 11 + 31/60 = 11.516667, and 48 + 7.038/60 = 48.1173.
    EXPECT_NEAR(lon, 11.516667, 1e-6);
    EXPECT_NEAR(lat, 48.1173, 1e-6);
    char *first = nullptr, *second = nullptr, *third = nullptr;
    ASSERT_NE(vS_GPSPosition(&first, &second, &third), 0);
    // The order is longitude, latitude, altitude. Seconds come from the fraction of the minutes:
    // 0.038 * 60 = 2.28.
    EXPECT_STREQ(first, "E 11 31' 0.00\"");
    EXPECT_STREQ(second, "N 48 7' 2.28\"");
    EXPECT_STREQ(third, "545.4 m");
    // Each string is released on its own, through the library's own free function.
    vS_GPSFree(first);
    vS_GPSFree(second);
    vS_GPSFree(third);
}

TEST_F(GorstenTest, FixQualitiesOfThisReceiver) {
    ASSERT_NE(vS_GPSStart(), 0);
    struct Case {
        const char* quality;
        // The rows without a fix stand between rows with one, so each of them must end a fix that
        // is still being reported.
        bool fix;
    } cases[] = {{"1", true}, {"6", false}, {"2", true}, {"0", false}, {"3", true}};
    int sats = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        // A count of its own for each row, 5 to 9, tells its sentence from the one before.
        ++sats;
        char count[8];
        snprintf(count, sizeof count, "%02d", sats);
        stream(gga("4807.0380", "01131.0000", c.quality, count));
        double lon = 0, lat = 0;
        if (c.fix) {
            EXPECT_TRUE(satellites_become(sats));
            EXPECT_NE(vS_GPSPositionDouble(&lon, &lat), 0);
        } else {
            // The previous row's fix may still be reported until the new sentence is read, so its
            // loss is waited for, up to 3 s.
            DWORD start = GetTickCount();
            while (vS_GPSPositionDouble(&lon, &lat) && GetTickCount() - start < 3000) Sleep(50);
            EXPECT_EQ(vS_GPSPositionDouble(&lon, &lat), 0) << "quality " << c.quality << " is no fix";
            int n = 0;
            EXPECT_TRUE(vS_GPSSatellites(&n) == 0 || n != sats) << "satellites come from fixed sentences only";
        }
    }
}

TEST_F(GorstenTest, SouthAndWestAreNegative) {
    ASSERT_NE(vS_GPSStart(), 0);
    // The fields hold degrees and minutes without a sign: 3352.1280 with S is -(33 + 52.128/60) =
    // -33.8688.
    stream(gga("3352.1280", "15112.5560", "1", "07", "GN", "S", "W", "12.0"));
    ASSERT_TRUE(satellites_become(7));
    double lon = 0, lat = 0;
    ASSERT_NE(vS_GPSPositionDouble(&lon, &lat), 0);
    EXPECT_NEAR(lat, -(33 + 52.128 / 60), 1e-6);
    EXPECT_NEAR(lon, -(151 + 12.556 / 60), 1e-6);
}

// The receiver goes silent, or keeps sending without a fix: after a few seconds
// the queries fail and leave their outputs; a fix that comes back is reported.
TEST_F(GorstenTest, SilentReceiverOrLostFixEndsTheFix) {
    ASSERT_NE(vS_GPSStart(), 0);
    stream(example());
    ASSERT_TRUE(satellites_become(8));
    ASSERT_TRUE(gps.configure("{\"enabled\": false}")) << gps.last_error();
    DWORD silent_at = GetTickCount();
    int n = 0;
    EXPECT_NE(vS_GPSSatellites(&n), 0) << "the last fix is still current right after it";
    // Stays 0 when the queries never fail within the 9 s of the loop; the lower bound below then
    // fails as well.
    DWORD failed_after = 0;
    while (GetTickCount() - silent_at < 9000) {
        if (!vS_GPSSatellites(&n)) {
            failed_after = GetTickCount() - silent_at;
            break;
        }
        Sleep(100);
    }
    EXPECT_GE(failed_after, 4000u) << "a fix is current for a few seconds";
    EXPECT_LE(failed_after, 6500u) << "a silent receiver is noticed (0 = never)";
    // n still holds the count of the last good query, so it gets a fresh marker before the outputs
    // are checked.
    n = 55;
    double lon = 1.5, lat = 2.5;
    char* a = reinterpret_cast<char*>(1);
    char *b = a, *c = a;
    EXPECT_EQ(vS_GPSSatellites(&n), 0);
    EXPECT_EQ(vS_GPSPositionDouble(&lon, &lat), 0);
    EXPECT_EQ(vS_GPSPosition(&a, &b, &c), 0);
    EXPECT_EQ(n, 55);
    EXPECT_EQ(lon, 1.5);
    EXPECT_EQ(a, reinterpret_cast<char*>(1));

    // Back with a fix, then streaming without one: the loss shows at the next sentence.
    stream(gga("4807.0380", "01131.0000", "1", "09"));
    ASSERT_TRUE(satellites_become(9));
    stream(gga("4807.0380", "01131.0000", "0", "00"));
    DWORD start = GetTickCount();
    while (vS_GPSPositionDouble(&lon, &lat) && GetTickCount() - start < 3000) Sleep(50);
    EXPECT_EQ(vS_GPSPositionDouble(&lon, &lat), 0);
    EXPECT_EQ(vS_GPSSatellites(&n), 0);
    // Below the 4 s for which a silent receiver's fix stays current, so the sentence without a fix
    // must have ended it, not its age.
    EXPECT_LT(GetTickCount() - start, 2000u);
}

// Sentences that claim a fix but carry no usable position, or that were
// damaged on the line, are never reported as a position.
TEST_F(GorstenTest, NoPositionFromBrokenSentences) {
    // No sound sentence is sent before the cases, so a query that succeeds could only have its fix
    // from a broken one. The sound sentence at the end shows that the reader was working all
    // along.
    ASSERT_NE(vS_GPSStart(), 0);
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"fix quality 1 with empty position fields", gga("", "", "1", "06", "GP", "", "")},
        {"garbage hemisphere", gga("4807.0380", "01131.0000", "1", "06", "GP", "N", "X")},
        {"wrong checksum", "$GPGGA,,4807.0380,N,01131.0000,E,1,06,0.9,545.4,M,46.9,M,,*47\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stream(c.text);
        Sleep(1200);  // six periods of the stream
        int n = 55;
        double lon = 1.5, lat = 2.5;
        EXPECT_EQ(vS_GPSSatellites(&n), 0);
        EXPECT_EQ(vS_GPSPositionDouble(&lon, &lat), 0);
        EXPECT_EQ(lon, 1.5) << "not 0, 0";
        EXPECT_EQ(n, 55);
    }
    // The same receiver with a sound sentence.
    stream(gga("4807.0380", "01131.0000", "1", "06"));
    EXPECT_TRUE(satellites_become(6));
}

TEST_F(GorstenTest, StopForgetsTheFixAndStartReadsAgain) {
    ASSERT_NE(vS_GPSStart(), 0);
    stream(example());
    ASSERT_TRUE(satellites_become(8));
    // Silenced before the stop, so the new session has no sentence to read and a fix it reported
    // could only be the old one.
    ASSERT_TRUE(gps.configure("{\"enabled\": false}")) << gps.last_error();
    vS_GPSStop();
    vS_GPSStop();
    ASSERT_NE(vS_GPSStart(), 0);
    ASSERT_NE(vS_GPSStart(), 0) << "a start while started reopens";
    Sleep(300);
    int n = 55;
    EXPECT_EQ(vS_GPSSatellites(&n), 0) << "a new start does not report the last session's fix";
    EXPECT_EQ(n, 55);
    double lon = 0, lat = 0;
    EXPECT_EQ(vS_GPSPositionDouble(&lon, &lat), 0);
    stream(gga("4807.0380", "01131.0000", "1", "10"));
    EXPECT_TRUE(satellites_become(10));
}

// The worker queries without pause while this thread starts and stops the reader, so calls can
// land at any point of a start or stop.
TEST_F(GorstenTest, StopIsSafeWhileAnotherThreadQueries) {
    stream(example());
    std::atomic<bool> run{true};
    std::atomic<int> answers{0};
    std::thread worker([&] {
        while (run) {
            int n = 0;
            double lon, lat;
            char *a, *b, *c;
            if (vS_GPSSatellites(&n)) ++answers;
            vS_GPSPositionDouble(&lon, &lat);
            // The pointers are set only when the call succeeds, so only then are they freed.
            if (vS_GPSPosition(&a, &b, &c)) {
                vS_GPSFree(a);
                vS_GPSFree(b);
                vS_GPSFree(c);
            }
        }
    });
    // A cycle of 120 ms is shorter than the 200 ms sending period, so some cycles may end without
    // a fix. The last start below stays up until one is reported.
    for (int i = 0; i < 15; ++i) {
        EXPECT_NE(vS_GPSStart(), 0);
        Sleep(120);
        vS_GPSStop();
    }
    ASSERT_NE(vS_GPSStart(), 0);
    EXPECT_TRUE(satellites_become(8));
    run = false;
    worker.join();
    // Shows that the worker also met a live fix, not only failing queries.
    EXPECT_GT(answers.load(), 0);
}

}  // namespace
