// The accelerometer and temperature sensor through the simulated Windows
// Sensor API (vmsensors.dll registered in this prefix): readings, every way a
// reading can fail, recovery, and balanced COM and interface lifetimes.
#include "solvey_test_support.h"

#include "sensor_sim.h"

#include <vmsim/control.h>

#include <gtest/gtest.h>
#include <objbase.h>

#include <functional>
#include <string>
#include <thread>

namespace {

using namespace solveytest;

// Settings written by one test would reach the next, so the defaults are written both before and
// after each test. The counters are not reset; tests that count compare against a value taken
// earlier.
class SensorApiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(sensorsim::install(besideExe(L"vmsensors.dll")), 0u);
        // Keep the server loaded for the whole run, so its counters persist.
        ASSERT_NE(LoadLibraryW(besideExe(L"vmsensors.dll").c_str()), nullptr);
        ASSERT_TRUE(vmsim::selectModel(3));
    }
    void SetUp() override { ASSERT_TRUE(sensorsim::write(sensorsim::defaults())); }
    void TearDown() override { sensorsim::write(sensorsim::defaults()); }

    // Uses EXPECT because a fatal assertion is allowed only in functions that return void. If the
    // read fails, the caller gets zeros and the test is marked as failed.
    static sensorsim::Stats stats() {
        sensorsim::Stats s = {};
        EXPECT_TRUE(sensorsim::stats(&s));
        return s;
    }
    // Reads the current settings, changes the accelerometer part and writes all of it back, so
    // earlier changes stay. The ASSERT leaves only this helper; the calling test goes on.
    static void setAccel(const std::function<void(sensorsim::SensorSettings &)> &change) {
        sensorsim::Settings s = sensorsim::read();
        change(s.accelerometer);
        ASSERT_TRUE(sensorsim::write(s));
    }
};

// Runs `body` on a thread of its own, as a page's thread would call the library.
void onThread(const std::function<void()> &body) { std::thread(body).join(); }

TEST_F(SensorApiTest, ReadingGivesTheAxesInG) {
    // values[0], [1] and [2] are x, y and z. The numbers pass through as doubles without
    // arithmetic, so exact comparison holds even for 0.981, which has no exact binary form.
    setAccel([](sensorsim::SensorSettings &a) {
        a.values[0] = 0.25;
        a.values[1] = -0.5;
        a.values[2] = 0.981;
    });
    CSolvey solvey;
    CSolvey::GSensorData d = {};
    ASSERT_EQ(solvey.vSR_GSensorValueGet(&d), 1);
    EXPECT_EQ(d.X, 0.25);
    EXPECT_EQ(d.Y, -0.5);
    EXPECT_EQ(d.Z, 0.981);
}

// One way for a reading to fail, with the expected error code and what the caller's data must hold
// afterwards.
struct FailureCase {
    const char *name;
    // Takes the whole settings rather than the accelerometer's, because the policy switch lies
    // outside any one sensor.
    std::function<void(sensorsim::Settings &)> setting;
    int error;
    // True where the sensor cannot be started: vSR_GSensorValueGet then returns before it copies
    // an axis, and x, y and z below are not looked at.
    bool dataUntouched;
    double x, y, z;  // expected data when the read stored values
};

class SensorFailureTest : public SensorApiTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SensorFailureTest, FailsWithItsCodeAndTheNextReadingRecovers) {
    const FailureCase &c = GetParam();
    sensorsim::Settings s = sensorsim::read();
    // Three different values, none equal to 0.0 or to the 7.0 put in the data, so each result
    // shows whether an axis was read, zeroed or left alone. They are set before the case's own
    // change so that it has the last word.
    s.accelerometer.values[0] = 0.1;
    s.accelerometer.values[1] = 0.2;
    s.accelerometer.values[2] = 0.3;
    c.setting(s);
    ASSERT_TRUE(sensorsim::write(s));

    // The constructor's search already meets the fault and ignores it; the error code checked
    // below comes from the reading.
    CSolvey solvey;
    CSolvey::GSensorData d = {7.0, 7.0, 7.0};
    EXPECT_EQ(solvey.vSR_GSensorValueGet(&d), 0);
    EXPECT_EQ(solvey.getLastErrorNumber(), c.error);
    if (c.dataUntouched) {
        EXPECT_EQ(d.X, 7.0);
        EXPECT_EQ(d.Y, 7.0);
        EXPECT_EQ(d.Z, 7.0);
    } else {
        EXPECT_EQ(d.X, c.x);
        EXPECT_EQ(d.Y, c.y);
        EXPECT_EQ(d.Z, c.z);
    }

    // The object stays usable: once the sensor is fine, the next call finds it.
    sensorsim::Settings fine = sensorsim::defaults();
    // 0.4 was not used before, so finding it in X proves a new reading by the same object and not
    // a leftover value.
    fine.accelerometer.values[0] = 0.4;
    ASSERT_TRUE(sensorsim::write(fine));
    ASSERT_EQ(solvey.vSR_GSensorValueGet(&d), 1);
    EXPECT_EQ(d.X, 0.4);
}

// The first five cases fail in initSensor and leave the data alone. The last three start the
// sensor but cannot read one axis: with y unreadable, 0.1, 0.2, 0.3 arrives as 0.1, 0.0, 0.3, and
// the call still returns 0.
INSTANTIATE_TEST_SUITE_P(
    Accelerometer, SensorFailureTest,
    ::testing::Values(
        FailureCase{"Absent", [](sensorsim::Settings &s) { s.accelerometer.present = false; }, kGSensorInit, true, 0, 0, 0},
        FailureCase{"OnlyAnotherMotionSensor", [](sensorsim::Settings &s) { s.accelerometer.otherType = true; },
                    kGSensorInit, true, 0, 0, 0},
        FailureCase{"AccessDenied", [](sensorsim::Settings &s) { s.accelerometer.denied = true; }, kGSensorInit,
                    true, 0, 0, 0},
        FailureCase{"DisabledByPolicy", [](sensorsim::Settings &s) { s.policyDisabled = true; }, kGSensorInit, true, 0, 0, 0},
        FailureCase{"NoDataReport", [](sensorsim::Settings &s) { s.accelerometer.noReport = true; }, kGSensorInit,
                    true, 0, 0, 0},
        // An axis that cannot be read makes the reading fail; it is not 0 g.
        FailureCase{"XUnreadable", [](sensorsim::Settings &s) { s.accelerometer.unreadable = L"x"; }, kGSensorRead,
                    false, 0.0, 0.2, 0.3},
        FailureCase{"YUnreadable", [](sensorsim::Settings &s) { s.accelerometer.unreadable = L"y"; }, kGSensorRead,
                    false, 0.1, 0.0, 0.3},
        FailureCase{"ZUnreadable", [](sensorsim::Settings &s) { s.accelerometer.unreadable = L"z"; }, kGSensorRead,
                    false, 0.1, 0.2, 0.0}),
    [](const ::testing::TestParamInfo<FailureCase> &i) { return std::string(i.param.name); });

TEST_F(SensorApiTest, AccessDeniedAsksTheUserModally) {
    setAccel([](sensorsim::SensorSettings &a) { a.denied = true; });
    CSolvey solvey;  // its constructor searches once too
    // Taken after construction, because the constructor's own search asks the user too and would
    // make the difference 2.
    LONG before = stats().modalPermissionRequests;
    CSolvey::GSensorData d = {};
    EXPECT_EQ(solvey.vSR_GSensorValueGet(&d), 0);
    EXPECT_EQ(stats().modalPermissionRequests, before + 1);
}

TEST_F(SensorApiTest, NoServerRegisteredIsNoSensor) {
    // Only the registration goes away; the server library itself stays loaded from the suite's
    // set-up.
    ASSERT_EQ(sensorsim::uninstall(), 0u);
    CSolvey::GSensorData d = {7.0, 7.0, 7.0};
    {
        CSolvey solvey;
        EXPECT_EQ(solvey.vSR_GSensorValueGet(&d), 0);
        EXPECT_EQ(solvey.getLastErrorNumber(), kGSensorInit);
    }
    // Registered again at once, since the later tests need the server. The checks above are
    // non-fatal, so this line is reached even if they fail.
    ASSERT_EQ(sensorsim::install(besideExe(L"vmsensors.dll")), 0u);
    EXPECT_EQ(d.X, 7.0);
}

TEST_F(SensorApiTest, EachReadingSearchesAnewAndReleasesEverythingOnce) {
    // A new thread has no COM apartment of its own, and the join waits until the object and its
    // references are gone.
    onThread([] {
        // The counters run on through the whole test program, so this test compares differences
        // from here.
        sensorsim::Stats start = stats();
        {
            CSolvey solvey;
            CSolvey::GSensorData d = {};
            sensorsim::Stats afterCtor = stats();
            // Building the object creates one sensor manager, which shows that the constructor
            // searches once.
            EXPECT_EQ(afterCtor.managersCreated, start.managersCreated + 1);

            ASSERT_EQ(solvey.vSR_GSensorValueGet(&d), 1);
            setAccel([](sensorsim::SensorSettings &a) { a.values[2] = -1.0; });
            ASSERT_EQ(solvey.vSR_GSensorValueGet(&d), 1);
            EXPECT_EQ(d.Z, -1.0);  // the second reading saw the new value

            sensorsim::Stats afterReads = stats();
            // Two readings create two more managers: neither reuses what the constructor or the
            // other reading found.
            EXPECT_EQ(afterReads.managersCreated, afterCtor.managersCreated + 2);
            // The constructor's search held a set; the first reading replaced it,
            // and every reading lets go of its own: nothing is held now.
            EXPECT_GT(afterCtor.objectsLive, start.objectsLive);
            EXPECT_EQ(afterReads.objectsLive, start.objectsLive);
        }
        // Taken after the destructor. The live count must be back at its start, and no interface
        // may have been released more often than it was acquired.
        sensorsim::Stats end = stats();
        EXPECT_EQ(end.objectsLive, start.objectsLive);
        EXPECT_EQ(end.overReleases, 0);
    });
}

// Whether the calling thread is still in a COM apartment: a single-threaded
// initialisation succeeds with S_OK only on a thread without one.
HRESULT probeApartment() {
    // A thread in the multithreaded apartment gets RPC_E_CHANGED_MODE here, and one already
    // single-threaded gets S_FALSE.
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE is a success as well and needs its own CoUninitialize; after a failure there is
    // nothing to balance, and a call would undo someone else's initialisation.
    if (SUCCEEDED(hr))
        CoUninitialize();
    return hr;
}

TEST_F(SensorApiTest, ComInitialisationIsBalancedWhetherReadingsSucceedOrFail) {
    // Both outcomes are run because a failed search has joined COM too and must give that back
    // just as a successful one does.
    for (bool present : {true, false}) {
        SCOPED_TRACE(present ? "accelerometer present" : "accelerometer absent");
        setAccel([present](sensorsim::SensorSettings &a) { a.present = present; });
        onThread([present] {
            HRESULT whileAlive = S_OK;
            {
                CSolvey solvey;
                CSolvey::GSensorData d = {};
                EXPECT_EQ(solvey.vSR_GSensorValueGet(&d), present ? 1 : 0);
                // Each reading adds one initialisation and takes one away, so the constructor's
                // own remains. A second reading would reveal a count that drifts.
                EXPECT_EQ(solvey.vSR_GSensorValueGet(&d), present ? 1 : 0);
                // Must be probed inside the block, while the accelerometer object still lives.
                whileAlive = probeApartment();
            }
            // The accelerometer holds the thread in the multithreaded apartment while it lives ...
            EXPECT_EQ(whileAlive, RPC_E_CHANGED_MODE);
            // ... and leaves it as it found it.
            EXPECT_EQ(probeApartment(), S_OK);
        });
    }
}

TEST_F(SensorApiTest, ReadingOnASingleThreadedApartmentWorksAndLeavesItAlone) {
    onThread([] {
        // The thread has already chosen the other kind of apartment, so the accelerometer's
        // request for the multithreaded one is refused. That refusal must not be balanced, or the
        // thread would lose its own initialisation.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        {
            CSolvey solvey;
            CSolvey::GSensorData d = {};
            EXPECT_EQ(solvey.vSR_GSensorValueGet(&d), 1);
            EXPECT_EQ(d.Z, 1.0);
        }
        // Still our single-threaded apartment, initialised once.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
        // Two calls, one for the S_OK at the start of the thread and one for the S_FALSE just
        // above.
        CoUninitialize();
        CoUninitialize();
    });
}

TEST_F(SensorApiTest, AfterUninitializeThereIsNoSensorUntilInitializeAgain) {
    onThread([] {
        CSolvey solvey;
        CSolvey::GSensorData d = {7.0, 7.0, 7.0};
        // Deletes the accelerometer object, whose destructor balances the COM initialisation made
        // when it was built.
        ASSERT_TRUE(solvey.Uninitialize());
        EXPECT_EQ(solvey.vSR_GSensorValueGet(&d), 0);
        EXPECT_EQ(solvey.getLastErrorNumber(), kGSensorInit);
        // With no accelerometer object the reading returns before it copies anything.
        EXPECT_EQ(d.X, 7.0);
        EXPECT_EQ(probeApartment(), S_OK);  // nothing of COM left behind

        ASSERT_TRUE(solvey.Initialize());
        EXPECT_EQ(solvey.vSR_GSensorValueGet(&d), 1);
        EXPECT_EQ(d.Z, 1.0);
        // A repeated Initialize replaces the accelerometer object: still balanced at the end.
        ASSERT_TRUE(solvey.Initialize());
        EXPECT_EQ(solvey.vSR_GSensorValueGet(&d), 1);
        ASSERT_TRUE(solvey.Uninitialize());
        // Probed while solvey still exists, so Uninitialize itself gave back the apartment, not
        // the destructor.
        EXPECT_EQ(probeApartment(), S_OK);
        EXPECT_EQ(stats().overReleases, 0);
    });
}

TEST_F(SensorApiTest, GSensorObjectWithoutASensor) {
    setAccel([](sensorsim::SensorSettings &a) { a.present = false; });
    onThread([] {
        // The search in the constructor fails, yet the object can be used and its methods answer
        // with status codes.
        GSensor g;
        GSENSOR_DATA_TYPE d = {7.0, 7.0, 7.0};
        // Unlike vSR_GSensorValueGet, which leaves the data alone when no sensor starts, this
        // direct call overwrites the 7.0 values with 0.0.
        EXPECT_EQ(g.getSensorData(&d), E_INVALIDARG);
        EXPECT_EQ(d.x, 0.0);
        EXPECT_EQ(d.y, 0.0);
        EXPECT_EQ(d.z, 0.0);
        EXPECT_EQ(g.setEventSink(nullptr), S_OK);
        // E_POINTER says that no sensor was held, but the constructor's COM initialisation is
        // balanced all the same, as the next probe shows while g is alive.
        EXPECT_EQ(g.uninitSensor(), E_POINTER);
        EXPECT_EQ(probeApartment(), S_OK);
    });
}

TEST_F(SensorApiTest, ControlToolSetsWhatTheSensorsReport) {
    CSolvey solvey;
    CSolvey::GSensorData d = {};
    // runVmsim returns 0 for an accepted command and 2 for a rejected one. The same solvey sees
    // each change because every reading searches anew.
    ASSERT_EQ(runVmsim(L"sensor accel values 0.5 -0.25 -1"), 0);
    ASSERT_EQ(solvey.vSR_GSensorValueGet(&d), 1);
    EXPECT_EQ(d.X, 0.5);
    EXPECT_EQ(d.Y, -0.25);
    EXPECT_EQ(d.Z, -1.0);

    ASSERT_EQ(runVmsim(L"sensor accel unreadable y"), 0);
    EXPECT_EQ(solvey.vSR_GSensorValueGet(&d), 0);
    EXPECT_EQ(solvey.getLastErrorNumber(), kGSensorRead);

    // The earlier fault is lifted first, so the code that follows belongs to the denied access
    // alone.
    ASSERT_EQ(runVmsim(L"sensor accel unreadable none"), 0);
    ASSERT_EQ(runVmsim(L"sensor accel denied on"), 0);
    EXPECT_EQ(solvey.vSR_GSensorValueGet(&d), 0);
    EXPECT_EQ(solvey.getLastErrorNumber(), kGSensorInit);

    ASSERT_EQ(runVmsim(L"sensor accel denied off"), 0);
    ASSERT_EQ(runVmsim(L"sensor accel absent"), 0);
    EXPECT_EQ(solvey.vSR_GSensorValueGet(&d), 0);

    std::string shown;
    ASSERT_EQ(runVmsim(L"sensor show", &shown), 0);
    // The axis values outlive the sensor's absence: these are still the ones set at the top of the
    // test.
    EXPECT_NE(shown.find("accel absent 0.5 -0.25 -1 unreadable=none"), std::string::npos) << shown;
    // Bad input changes nothing.
    EXPECT_EQ(runVmsim(L"sensor accel values 1 2"), 2);
    // The temperature sensor has no x axis to make unreadable.
    EXPECT_EQ(runVmsim(L"sensor temp unreadable x"), 2);
    ASSERT_EQ(runVmsim(L"sensor accel present"), 0);
    ASSERT_EQ(solvey.vSR_GSensorValueGet(&d), 1);
    // Still 0.5: the rejected command with only two numbers did not store its 1.
    EXPECT_EQ(d.X, 0.5);
}

TEST_F(SensorApiTest, ReportIntervalIsTakenByTheSensorOrItsRefusalReturned) {
    onThread([] {
        GSensor g;
        // No initSensor call is needed, because the constructor already holds the sensor it found.
        EXPECT_EQ(g.setReportInterval(250), S_OK);
        EXPECT_EQ(stats().lastReportInterval, 250);
        StdoutCapture out;
        // 0x80070057 in the text below is E_INVALIDARG, so the printed status and the returned one
        // agree.
        EXPECT_EQ(g.setReportInterval(1), E_INVALIDARG);  // below the sensor's minimum
        std::string text = out.text();
        EXPECT_NE(text.find("\nSetting current report interval failed with error 0x80070057\n"), std::string::npos)
            << text;
        EXPECT_EQ(stats().lastReportInterval, 250);
    });
    // A thread of its own, because CTSensor asks for a single-threaded apartment and GSensor for
    // the multithreaded one.
    onThread([] {
        CTSensor t;
        EXPECT_EQ(t.setReportInterval(1000), S_OK);
        EXPECT_EQ(stats().lastReportInterval, 1000);
    });
}

// ---- CTSensor -----------------------------------------------------------------

TEST_F(SensorApiTest, TemperatureSensorReadsCelsius) {
    sensorsim::Settings s = sensorsim::read();
    s.temperature.values[0] = 21.5;
    ASSERT_TRUE(sensorsim::write(s));
    onThread([] {
        {
            CTSensor t;
            float c = -1.0f;
            EXPECT_EQ(t.getSensorData(&c), S_OK);
            // 21.5 is exact in float, so narrowing from the double loses nothing.
            EXPECT_EQ(c, 21.5f);
        }
        EXPECT_EQ(probeApartment(), S_OK);
    });
}

TEST_F(SensorApiTest, TemperatureSensorFailures) {
    sensorsim::Settings s = sensorsim::read();
    s.temperature.unreadable = L"t";
    s.temperature.values[0] = 30.0;
    ASSERT_TRUE(sensorsim::write(s));
    onThread([] {
        CTSensor t;
        float c = -1.0f;
        EXPECT_TRUE(FAILED(t.getSensorData(&c)));
        EXPECT_EQ(c, 0.0f);
    });

    // The same settings object is carried through the test, so each fault is removed before the
    // next one is set.
    s.temperature.unreadable.clear();
    s.temperature.present = false;
    ASSERT_TRUE(sensorsim::write(s));
    onThread([] {
        CTSensor t;
        float c = -1.0f;
        EXPECT_EQ(t.getSensorData(&c), E_INVALIDARG);
        EXPECT_EQ(c, 0.0f);
        EXPECT_EQ(t.uninitSensor(), E_POINTER);
    });

    s.temperature.present = true;
    s.temperature.denied = true;
    ASSERT_TRUE(sensorsim::write(s));
    onThread([] {
        // Capturing must begin before construction, since the message is printed by the search
        // that the constructor makes.
        StdoutCapture out;
        CTSensor t;
        std::string text = out.text();
        EXPECT_NE(text.find("\nYou have previously denied access to this sensor.\n"), std::string::npos) << text;
        float c = -1.0f;
        // The reading only knows that no sensor is held. The real reason, E_ACCESSDENIED, comes
        // from calling initSensor again, as the constructor cannot return it.
        EXPECT_EQ(t.getSensorData(&c), E_INVALIDARG);
        EXPECT_EQ(t.initSensor(), E_ACCESSDENIED);
    });
    EXPECT_EQ(stats().overReleases, 0);
}

}  // namespace
