// The fixture of the location page's tests: the page on the simulated computer with the
// GPS receiver on COM3 and the simulated Sensor API.
#pragma once

#include "StatusTestSupport.h"

#include "HU_LocSensorDlg.h"
#include "sensor_sim.h"
#include "serial_peer_control.h"
#include "status_resource.h"

namespace sttest {

// In decimal degrees this is 48 + 7/60 + 2.28/3600 = 48.1173 north and 11 + 31/60, about 11.5167,
// east.
inline const wchar_t kLocation[] = L"N 48 7' 2.28\" \nE 11 31' 0.00\"";

inline std::wstring BesideExe(const wchar_t* name) {
    wchar_t path[MAX_PATH];
    DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L'\\') + 1) + name;
}

class LocationTest : public StatusTest {
protected:
    static void SetUpTestSuite() {
        // This static hides the base's one, so the base's suite setup runs only through this call.
        StatusTest::SetUpTestSuite();
        ASSERT_EQ(sensorsim::install(BesideExe(L"vmsensors.dll")), 0u);
    }
    void SetUp() override {
        StatusTest::SetUp();
        // Rewritten before each case, so what SetSensors changed in one case does not reach the
        // next.
        ASSERT_TRUE(sensorsim::write(sensorsim::defaults()));
        ASSERT_TRUE(gps.available()) << "no GPS receiver on COM3";
        ASSERT_TRUE(gps.set_online(true));
        ASSERT_TRUE(gps.configure("{\"enabled\": true, \"fix\": 1, \"sats\": 8, \"period_ms\": 500}"));
    }
    std::vector<const wchar_t*> PageTitles() const override { return {TITLE_GPS_SETTING, TITLE_LOCSENSOR}; }
    HWND OpenPage() { return Open(m_page, TITLE_LOCSENSOR); }

    // Reads the current settings, lets the callback alter them and writes the whole set back, so
    // fields it leaves alone keep their values. A failed write ends only this helper; the calling
    // test runs on.
    static void SetSensors(const std::function<void(sensorsim::Settings&)>& change) {
        sensorsim::Settings s = sensorsim::read();
        change(s);
        ASSERT_TRUE(sensorsim::write(s));
    }
    static std::vector<std::wstring> StartTraces() {
        return TraceLog::Get().Starting(L"GetAllLocSensorStatus: vS_GPSStart: ");
    }

    SerialPeer gps{3};
    HU_LocSensorDlg* m_page = nullptr;
};


}  // namespace sttest
