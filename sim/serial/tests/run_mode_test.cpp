// The simulated devices as the run command starts them (sim/run-devices), read
// through the libraries on the ports the program uses: the GPS library's own
// COM3, the vehicle interface on COM7, the accelerometer of the Sensor API, and the
// radios of the communication page (WWAN card, SIM, WLAN, the modem on COM5).
#include <Brannoc.h>
#include <Gorsten.h>
#include <Quorlan.h>
#include <Solvey.h>
#include <Wendrak.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(RunMode, GpsStreamsAFix) {
    ASSERT_NE(vS_GPSStart(), 0);
    int n = 0;
    DWORD start = GetTickCount();
    while (!vS_GPSSatellites(&n) && GetTickCount() - start < 5000) Sleep(100);
    EXPECT_EQ(n, 8);
    double lon = 0, lat = 0;
    EXPECT_NE(vS_GPSPositionDouble(&lon, &lat), 0);
    EXPECT_NEAR(lat, 48.1173, 1e-4);
    vS_GPSStop();
}

TEST(RunMode, InterpreterAnswersEveryVehicleValue) {
    vVS_SetPortNumber(7);
    vVS_SetBaudRate(115200);
    ASSERT_EQ(vVS_Init(), 1);
    char* text = nullptr;
    ASSERT_EQ(vVS_VehicleEngineedSpeed(&text), 1);
    EXPECT_STREQ(text, "896");
    vVS_free(text);
    ASSERT_EQ(vVS_VehicleSpeed(&text), 1);
    EXPECT_STREQ(text, "72");
    vVS_free(text);
    ASSERT_EQ(vVS_VechicleTachographSpeed(&text), 1);
    EXPECT_STREQ(text, "72");
    vVS_free(text);
    long a = 0, b = 0;
    ASSERT_EQ(vVS_VehicleOdometer(&a), 1);
    EXPECT_EQ(a, 50000);
    ASSERT_EQ(vVS_VehicleTripDistance(&a), 1);
    EXPECT_EQ(a, 25000);
    ASSERT_EQ(vVS_VehicleFuelLoad(&a), 1);
    EXPECT_EQ(a, 10000);
    ASSERT_EQ(vVS_VehicleBatteryVoltage(&a), 1);
    EXPECT_EQ(a, 28);
    float hours = 0;
    ASSERT_EQ(vVS_VehicleTripIdleTime(&hours), 1);
    EXPECT_FLOAT_EQ(hours, 500.0f);
    ASSERT_EQ(vVS_VechicleEngineCoolantAndFuelTemperature(&a, &b), 1);
    EXPECT_EQ(a, 50);
    EXPECT_EQ(b, 0);
    vVS_UnInit();
}

TEST(RunMode, AccelerometerAtRest) {
    CSolvey solvey;
    CSolvey::GSensorData g = {};
    ASSERT_EQ(solvey.vSR_GSensorValueGet(&g), 1) << solvey.getLastErrorNumber();
    EXPECT_NEAR(g.X, 0.02, 1e-9);
    EXPECT_NEAR(g.Y, -0.01, 1e-9);
    EXPECT_NEAR(g.Z, 0.98, 1e-9);
}

// The communication page opens without a wait: the card is there with a ready SIM, the
// WLAN radio is on, and the modem answers its dialogue on COM5.
TEST(RunMode, RadiosForTheCommunicationPage) {
    CWendrak radios;
    char* vendor = nullptr;
    char* model = nullptr;
    ASSERT_EQ(radios.WWANCardCheck(&vendor, &model), 1);
    ASSERT_NE(vendor, nullptr);
    EXPECT_STREQ(vendor, "Sierra");
    free(vendor);
    free(model);
    EXPECT_EQ(radios.vCM_WWANSIMCardIsInserted(), 1);
    int on = -1;
    EXPECT_EQ(radios.vCM_WLANModuleStatus(&on), 1);
    EXPECT_EQ(on, 1);

    CQuorlan system;
    system.vPM_GSMSerialPortSet(5);
    system.vPM_GSMBaudRateSet(115200);
    char wake[20] = {};
    // Wake on SMS is off in the modem: no string, but the dialogue itself worked.
    EXPECT_EQ(system.vWU_WakeOnSMSStringGet(wake), 0);
    EXPECT_EQ(system.getLastErrorNumber(), 0);
}

}  // namespace
