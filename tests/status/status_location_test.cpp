// The location and sensor page on the simulated computer with the GPS receiver on COM3:
// the accelerometer and temperature rows, port I/O down, the GPS rows with a receiver
// that streams, has no fix or goes silent, the port after the page, and the page closed
// while its worker waits for the EC.
#include "LocationTestSupport.h"

#include "../support/EcHolder.h"
#include "StatusTexts.h"

#include <limits>

using namespace sttest;
using uidriver::WaitFor;

// First in this program (port I/O starts with the first library object): port I/O that
// cannot start and no accelerometer. The failure texts on every tick, the module state
// unknown; the GPS rows go on.
TEST_F(LocationTest, A_PortIoDown) {
    Machine(7, L"LP5120");
    SetSensors([](sensorsim::Settings& s) { s.accelerometer.present = false; });
    vmsim::faultInitFail(-1);
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(WaitText(page, IDC_LOCSENSOR_GSENSOR, L"Get gsensor value failed.", 5000), L"Get gsensor value failed.");
    EXPECT_EQ(WaitText(page, IDC_LOCSENSOR_TEMP, L"Get temperature sensor value failed."),
              L"Get temperature sensor value failed.");
    EXPECT_TRUE(TraceLog::Get().Has(L"GetAllLocSensorStatus: vSR_GPSModuleStatus: bRet = 0, b_gpsrf_module = 0"));
    EXPECT_EQ(Text(page, IDC_LOCSENSOR_RF), L"-");
    EXPECT_EQ(WaitText(page, IDC_LOCSENSOR_SATELLITES, L"8"), L"8");
    // Written again on the next tick.
    int before = TraceLog::Get().Count(L"OnTimer: vSR_TempSensorValueGet: bRet = 0, buffer=Get temperature sensor value failed.");
    EXPECT_TRUE(WaitFor([&] {
        return TraceLog::Get().Count(L"OnTimer: vSR_TempSensorValueGet: bRet = 0, buffer=Get temperature sensor value failed.") > before;
    }, 5000));
    CloseAll();
    vmsim::clearFaults();
}

// The sensor rows, refreshed every 3 s on the user-interface thread.
TEST_F(LocationTest, SensorRows) {
    Machine(7, L"LP5120");
    SetEc(0x70, 65);  // 25 degrees
    SetSensors([](sensorsim::Settings& s) {
        s.accelerometer.values[0] = 0.5;
        s.accelerometer.values[1] = -0.25;
        s.accelerometer.values[2] = 1.0;
    });
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    // The template's dashes until the first tick.
    EXPECT_EQ(Text(page, IDC_LOCSENSOR_GSENSOR), L"-");
    EXPECT_EQ(WaitText(page, IDC_LOCSENSOR_GSENSOR, L"X=0.500000 Y=-0.250000 Z=1.000000", 5000),
              L"X=0.500000 Y=-0.250000 Z=1.000000");
    EXPECT_EQ(WaitText(page, IDC_LOCSENSOR_TEMP, L"25.00 \u2103"), L"25.00 \u2103");
    EXPECT_TRUE(TraceLog::Get().Has(
        L"OnTimer: vSR_GSensorValueGet: bRet = 1, buffer=X=0.500000 Y=-0.250000 Z=1.000000"));

    // The sensor goes: the failure text on the next tick; back again, the values return.
    SetSensors([](sensorsim::Settings& s) { s.accelerometer.present = false; });
    EXPECT_EQ(WaitText(page, IDC_LOCSENSOR_GSENSOR, L"Get gsensor value failed.", 5000), L"Get gsensor value failed.");
    SetSensors([](sensorsim::Settings& s) { s.accelerometer.present = true; });
    SetEc(0x70, 40);
    EXPECT_EQ(WaitText(page, IDC_LOCSENSOR_TEMP, L"0.00 \u2103", 5000), L"0.00 \u2103");
    EXPECT_EQ(WaitText(page, IDC_LOCSENSOR_GSENSOR, L"X=0.500000 Y=-0.250000 Z=1.000000", 5000),
              L"X=0.500000 Y=-0.250000 Z=1.000000");
}

// The accelerometer row: a reading shows its three axes; a failed reading, or one with an
// axis that is not finite or beyond 1000 g, shows the failure text.
TEST(LocationTexts, AccelerometerRow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const wchar_t* failed = L"Get gsensor value failed.";
    struct {
        bool ok;
        double x, y, z;
        const wchar_t* text;
    } cases[] = {
        {true, 0.5, -0.25, 1.0, L"X=0.500000 Y=-0.250000 Z=1.000000"},
        {true, 1000.0, -1000.0, 0.0, L"X=1000.000000 Y=-1000.000000 Z=0.000000"},
        {false, 0.5, -0.25, 1.0, failed},
        {true, nan, 0.0, 1.0, failed},
        {true, 0.0, inf, 1.0, failed},
        {true, 0.0, 0.0, -inf, failed},
        {true, 0.0, 0.0, -1e308, failed},
        {true, 1000.5, 0.0, 1.0, failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ok << " " << c.x << " " << c.y << " " << c.z);
        EXPECT_EQ(statustext::GSensorText(c.ok, c.x, c.y, c.z), c.text);
    }
}

// A sensor that reports values no acceleration has: the page shows no reading.
TEST_F(LocationTest, ImpossibleAccelerationIsNoReading) {
    Machine(7, L"LP5120");
    SetSensors([](sensorsim::Settings& s) {
        s.accelerometer.values[0] = std::numeric_limits<double>::quiet_NaN();
        s.accelerometer.values[1] = std::numeric_limits<double>::infinity();
        s.accelerometer.values[2] = -1e308;
    });
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(TraceLog::Get().WaitFor(L"OnTimer: vSR_GSensorValueGet: bRet = 1, buffer=Get gsensor value failed.",
                                        5000))
        << TraceLog::Get().Dump();
    EXPECT_EQ(Text(page, IDC_LOCSENSOR_GSENSOR), L"Get gsensor value failed.");
}

// The receiver streams fixed sentences: module state, satellites and position.
TEST_F(LocationTest, GpsRowsWithTheReceiverStreaming) {
    struct {
        int model;
        const wchar_t* hardType;
        bool on;
        const wchar_t* module;
    } cases[] = {{7, L"LP5120", true, L"Enable"}, {1, L"HX4400", false, L"Disable"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model);
        Machine(c.model, c.hardType);
        if (c.model == 7) SetEc(0xBF, static_cast<uint8_t>(c.on ? Ec(0xBF) | 0x02 : Ec(0xBF) & ~0x02));
        else vmsim::write(vmsim::Space::Cmos, 0x63, static_cast<uint8_t>(c.on ? 0x80 : 0x00));
        TraceLog::Get().Clear();
        HWND page = OpenPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(WaitText(page, IDC_LOCSENSOR_RF, c.module), c.module);
        EXPECT_EQ(WaitText(page, IDC_LOCSENSOR_SATELLITES, L"8"), L"8");
        EXPECT_EQ(WaitText(page, IDC_LOCSENSOR_LOCATION, kLocation), kLocation);
        EXPECT_EQ(Text(page, IDC_LOCSENSOR_PORT), L"-");
        EXPECT_EQ(Text(page, IDC_LOCSENSOR_BAUD), L"-");
        EXPECT_FALSE(Visible(page, IDC_LOCSENSOR_ANTENNA));
        EXPECT_FALSE(Visible(page, IDC_LOCSENSOR_ANTENNA_T));
        EXPECT_FALSE(Visible(page, IDC_LOCSENSOR_GPS_SWITCH));
        EXPECT_TRUE(Visible(page, IDC_LOCSENSOR_GPS_SETTING));
        EXPECT_TRUE(TraceLog::Get().Has(L"LOCATION_SENSOR: RF_RETRY_MAX=2"));
        EXPECT_TRUE(TraceLog::Get().Has(L"GetAllLocSensorStatus: vS_GPSStart: bRet = 1 count=[0] m_RfRetryMax=[2]"))
            << TraceLog::Get().Dump();
        EXPECT_TRUE(WaitFor([] {
            return TraceLog::Get().Has(L"vS_GPSPositionDouble: dlongitude=11.516667 dlatitude=48.117300");
        }));
        // The satellites follow the receiver.
        ASSERT_TRUE(gps.configure("{\"sats\": 11}"));
        EXPECT_EQ(WaitText(page, IDC_LOCSENSOR_SATELLITES, L"11", 8000), L"11");
        ASSERT_TRUE(gps.configure("{\"sats\": 8}"));
        EXPECT_EQ(gps.open_state(), 1);
        // Home: the page ends, and with it the reader: the port is closed.
        Click(page, IDC_LOCSENSOR_HOME);
        EXPECT_TRUE(WaitClosed());
        EXPECT_EQ(m_result.load(), IDOK);
        m_open = false;
        EXPECT_TRUE(gps.wait_open_state(false, 3000));
    }
}

// Values are shown as live only while they are: no fix, then a receiver gone silent.
TEST_F(LocationTest, NoFixAndSilentReceiverShowDashes) {
    Machine(7, L"LP5120");
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(WaitText(page, IDC_LOCSENSOR_SATELLITES, L"8"), L"8");
    ASSERT_TRUE(gps.configure("{\"fix\": 0}"));
    EXPECT_EQ(WaitText(page, IDC_LOCSENSOR_SATELLITES, L"-", 12000), L"-");
    EXPECT_EQ(WaitText(page, IDC_LOCSENSOR_LOCATION, L"-", 4000), L"-");
    ASSERT_TRUE(gps.configure("{\"fix\": 1}"));
    EXPECT_EQ(WaitText(page, IDC_LOCSENSOR_LOCATION, kLocation, 8000), kLocation);
    // The receiver goes silent: after a few seconds the page shows dashes again.
    ASSERT_TRUE(gps.configure("{\"enabled\": false}"));
    EXPECT_EQ(WaitText(page, IDC_LOCSENSOR_LOCATION, L"-", 12000), L"-");
    EXPECT_EQ(Text(page, IDC_LOCSENSOR_SATELLITES), L"-");
}

// Closed by title while its worker waits for the EC that another process keeps: the page's
// loop ends at once, before the worker's read has come back; once the EC is free the worker
// ends on its own without starting the reader, and the receiver's port stays closed.
TEST_F(LocationTest, CloseByTitleWhileTheWorkerWaitsEndsAtOnce) {
    Machine(7, L"LP5120");
    // The library waits for the EC longer than the test keeps it.
    EcLockWait ecWait(L"30000");
    EcHolder held;
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(TraceLog::Get().WaitFor(L"LOCATION_SENSOR: RF_RETRY_MAX=2"));
    const std::wstring moduleRead = L"GetAllLocSensorStatus: vSR_GPSModuleStatus: ";
    Send(page, WM_CLOSE_PAGES);
    ::PostMessageW(page, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitClosed(5000)) << "the close waited for the worker";
    m_open = false;
    EXPECT_TRUE(TraceLog::Get().Starting(moduleRead).empty());
    held.Release();
    EXPECT_TRUE(WaitFor([&] { return !TraceLog::Get().Starting(moduleRead).empty(); }, 5000));
    uidriver::Settle(500);
    EXPECT_TRUE(StartTraces().empty()) << TraceLog::Get().Dump();
    EXPECT_EQ(gps.open_state(), 0);
    CloseAll();
}

// Pictures for review: the LP5120 on the 1024x768 screen, the HX4400 on the 1024x600 one.
TEST_F(LocationTest, Screens) {
    if (TallScreen()) Machine(7, L"LP5120");
    else Machine(1, L"HX4400");
    SetEc(0x70, 63);
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    WaitText(page, IDC_LOCSENSOR_LOCATION, kLocation);
    WaitText(page, IDC_LOCSENSOR_TEMP, L"23.00 \u2103", 5000);
    EXPECT_FALSE(Shot(page, L"status_location").empty());
}
