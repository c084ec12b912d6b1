// The GPS setting page, opened from the location page with the GPS receiver on COM3:
// the module switch per model family, its failure and a switch that does not take, Home
// (and Enter and Esc) with its INI writes and the location page's restart, a close by title
// while it is open, and the page opened while the location page's worker is still busy.
#include "StatusTestSupport.h"
#include "../support/EcHolder.h"

#include "HU_LocSensorDlg.h"
#include "HU_LocSensorGpsSetting.h"
#include "serial_peer_control.h"
#include "status_resource.h"

using namespace sttest;
using uidriver::WaitFor;

namespace {

class GpsSettingTest : public StatusTest {
protected:
    void SetUp() override {
        StatusTest::SetUp();
        ASSERT_TRUE(gps.available()) << "no GPS receiver on COM3";
        ASSERT_TRUE(gps.set_online(true));
        ASSERT_TRUE(gps.configure("{\"enabled\": true, \"fix\": 1, \"sats\": 8, \"period_ms\": 500}"));
    }
    std::vector<const wchar_t*> PageTitles() const override { return {TITLE_GPS_SETTING, TITLE_LOCSENSOR}; }

    // Opens the location page, then the setting page with its GPS Setting button.
    HWND OpenSetting() {
        m_location = Open(m_locPage, TITLE_LOCSENSOR);
        if (!m_location) return nullptr;
        return PressGpsSetting();
    }
    HWND PressGpsSetting() {
        Click(m_location, IDC_LOCSENSOR_GPS_SETTING);
        HWND h = uidriver::WaitForWindow(TITLE_GPS_SETTING, 8000);
        uidriver::Settle(250);
        return h;
    }
    // The GPS module power as the hardware holds it.
    bool ModuleOn(int model) {
        return model >= 7 ? (Ec(0xBF) & 0x02) != 0 : (vmsim::read(vmsim::Space::Cmos, 0x63) & 0x80) != 0;
    }
    void SetModule(int model, bool on) {
        if (model >= 7) SetEc(0xBF, static_cast<uint8_t>(on ? Ec(0xBF) | 0x02 : Ec(0xBF) & ~0x02));
        else vmsim::write(vmsim::Space::Cmos, 0x63, static_cast<uint8_t>(on ? 0x80 : 0x00));
    }

    SerialPeer gps{3};
    HU_LocSensorDlg* m_locPage = nullptr;
    HWND m_location = nullptr;
};

}  // namespace

// First in this program (port I/O starts with the first library object): port I/O that
// cannot start. The module state cannot be read at the run's first opening, so the switch
// shows the program's start value, off; a press fails: the message box, the switch back
// where it was, the INI with it.
TEST_F(GpsSettingTest, A_PortIoDown) {
    Machine(7, L"LP5120");
    SetModule(7, true);
    vmsim::faultInitFail(-1);
    HWND setting = OpenSetting();
    ASSERT_NE(setting, nullptr);
    EXPECT_EQ(State(setting, IDC_GPSSETTING_RF_SWITCH), 0);
    EXPECT_TRUE(TraceLog::Get().Has(L"GetAllGpsSettingStatus: vSR_GPSModuleStatus: bRet = 0, bRFModuleStatus = 0"))
        << TraceLog::Get().Dump();
    Click(setting, IDC_GPSSETTING_RF_SWITCH);
    EXPECT_EQ(AnswerMessageBox(), L"Set GPS module fail!");
    EXPECT_TRUE(WaitFor([&] { return IniText(L"LOCATION_SENSOR", L"RF_MODULE") == L"0"; }));
    EXPECT_EQ(State(setting, IDC_GPSSETTING_RF_SWITCH), 0);
    EXPECT_TRUE(TraceLog::Get().Has(L"OnClicked_GpssettingRfSwitch: RF to ON"));
    EXPECT_TRUE(TraceLog::Get().Has(L"OnClicked_GpssettingRfSwitch: vSR_GPSModuleSwitch: bRet = 0, m_bGpsRF_Switch = 1"));
    EXPECT_TRUE(::IsWindow(setting));
    CloseAll();
    vmsim::clearFaults();
    EXPECT_TRUE(ModuleOn(7));
}

// The switch per model family: EC RAM on the LP5120 family, EC commands and CMOS on the
// others. Each press switches the module and records the state in the INI.
TEST_F(GpsSettingTest, SwitchPerModelFamily) {
    struct {
        int model;
        const wchar_t* hardType;
    } cases[] = {{7, L"LP5120"}, {1, L"HX4400"}, {4, L"LP3800_L"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model);
        Machine(c.model, c.hardType);
        SetModule(c.model, true);
        HWND setting = OpenSetting();
        ASSERT_NE(setting, nullptr);
        EXPECT_EQ(State(setting, IDC_GPSSETTING_RF_SWITCH), 1);
        EXPECT_TRUE(Visible(setting, IDC_GPSSETTING_RF_SWITCH));
        EXPECT_TRUE(Visible(setting, IDC_GPSSETTING_HOME));
        for (int id : {IDC_GPSSETTING_PORT_COMBO, IDC_GPSSETTING_BAUD_COMBO, IDC_GPSSETTING_ANTENNA_SET,
                       IDC_GPSSETTING_SATELLITES_SET, IDC_GPSSETTING_LOCATION_SET, IDC_GPSSETTING_PORT_T,
                       IDC_GPSSETTING_LOCATION_T})
            EXPECT_FALSE(Visible(setting, id)) << id;

        Click(setting, IDC_GPSSETTING_RF_SWITCH);
        ASSERT_TRUE(WaitFor([&] { return IniText(L"LOCATION_SENSOR", L"RF_MODULE") == L"0"; }));
        EXPECT_FALSE(ModuleOn(c.model));
        EXPECT_EQ(State(setting, IDC_GPSSETTING_RF_SWITCH), 0);
        EXPECT_TRUE(TraceLog::Get().Has(L"OnClicked_GpssettingRfSwitch: RF to OFF"));

        Click(setting, IDC_GPSSETTING_RF_SWITCH);
        ASSERT_TRUE(WaitFor([&] { return IniText(L"LOCATION_SENSOR", L"RF_MODULE") == L"1"; }));
        EXPECT_TRUE(ModuleOn(c.model));
        EXPECT_EQ(State(setting, IDC_GPSSETTING_RF_SWITCH), 1);
        CloseAll();
    }
}

// A switch the hardware does not carry out: the switch and the INI keep what the
// hardware holds (the module stays on), and the page says the switch failed.
TEST_F(GpsSettingTest, SwitchThatDoesNotTakeIsAFailure) {
    struct {
        int model;
        const wchar_t* hardType;
        const char* fault;
    } cases[] = {{7, L"LP5120", "EC RAM 0xBF ignores writes"}, {1, L"HX4400", "EC ignores command 0x1E"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Machine(c.model, c.hardType);
        SetModule(c.model, true);
        HWND setting = OpenSetting();
        ASSERT_NE(setting, nullptr);
        ASSERT_EQ(State(setting, IDC_GPSSETTING_RF_SWITCH), 1);
        if (c.model == 7) vmsim::faultNoWrite(vmsim::Space::Ec, 0xBF);
        else vmsim::faultIgnoreCommand(0x1E);
        Click(setting, IDC_GPSSETTING_RF_SWITCH);
        EXPECT_EQ(AnswerMessageBox(), L"Set GPS module fail!");
        EXPECT_TRUE(ModuleOn(c.model));
        EXPECT_EQ(State(setting, IDC_GPSSETTING_RF_SWITCH), 1);
        EXPECT_EQ(IniText(L"LOCATION_SENSOR", L"RF_MODULE"), L"1");
        vmsim::clearFaults();
        CloseAll();
    }
}

// Enter and Esc leave the page as Home does: the location page starts its worker again
// and shows live values.
TEST_F(GpsSettingTest, EnterAndEscLeaveAsHomeDoes) {
    const struct {
        WORD key;
        const char* name;
    } cases[] = {{VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine(7, L"LP5120");
        TraceLog::Get().Clear();
        HWND setting = OpenSetting();
        ASSERT_NE(setting, nullptr);
        EXPECT_TRUE(gps.wait_open_state(false, 3000));
        ::SetForegroundWindow(setting);
        uidriver::Key(c.key);
        ASSERT_TRUE(uidriver::WaitForNoWindow(TITLE_GPS_SETTING, 5000));
        EXPECT_TRUE(WaitFor([] { return TraceLog::Get().Count(L"LOCATION_SENSOR: RF_RETRY_MAX=2") == 2; }))
            << TraceLog::Get().Dump();
        EXPECT_TRUE(gps.wait_open_state(true, 5000));
        EXPECT_EQ(IniText(L"LOCATION_SENSOR", L"COM_PORT"), L"-");
        EXPECT_TRUE(::IsWindow(m_location));
        CloseAll();
    }
}

// GPS Setting pressed while the location page's worker waits for the EC that another
// process keeps: the setting page opens at once (it does not use the receiver's port), and
// the worker ends on its own once the EC is free, without starting the reader. Home then
// starts the location page's worker again, which starts the reader.
TEST_F(GpsSettingTest, GpsSettingWhileTheWorkerWaitsOpensAtOnce) {
    Machine(7, L"LP5120");
    // The worker waits for the EC longer than the test keeps it.
    EcLockWait ecWait(L"30000");
    EcHolder held;
    m_location = Open(m_locPage, TITLE_LOCSENSOR);
    ASSERT_NE(m_location, nullptr);
    ASSERT_TRUE(TraceLog::Get().WaitFor(L"LOCATION_SENSOR: RF_RETRY_MAX=2"));
    // The setting page's own read gives up at once: only the worker waits.
    ecWait.Set(L"100");
    const std::wstring moduleRead = L"GetAllLocSensorStatus: vSR_GPSModuleStatus: ";
    HWND setting = PressGpsSetting();
    ASSERT_NE(setting, nullptr) << "no setting page while the worker waits";
    EXPECT_TRUE(TraceLog::Get().Starting(moduleRead).empty());
    held.Release();
    EXPECT_TRUE(WaitFor([&] { return !TraceLog::Get().Starting(moduleRead).empty(); }, 5000));
    uidriver::Settle(500);
    EXPECT_TRUE(TraceLog::Get().Starting(L"GetAllLocSensorStatus: vS_GPSStart: ").empty()) << TraceLog::Get().Dump();
    EXPECT_EQ(gps.open_state(), 0);

    Click(setting, IDC_GPSSETTING_HOME);
    ASSERT_TRUE(uidriver::WaitForNoWindow(TITLE_GPS_SETTING, 5000));
    EXPECT_TRUE(WaitFor([] { return TraceLog::Get().Count(L"LOCATION_SENSOR: RF_RETRY_MAX=2") == 2; }));
    EXPECT_TRUE(gps.wait_open_state(true, 5000));
    EXPECT_EQ(WaitText(m_location, IDC_LOCSENSOR_SATELLITES, L"8"), L"8");
}

// Home: the port keys are written whatever they held, the location page starts its GPS
// worker again (its start attempts begin anew) and shows live values; the second opening
// replaces the first page object.
TEST_F(GpsSettingTest, HomeWritesTheIniAndRestartsTheLocationPage) {
    Machine(1, L"HX4400");
    mainini::WriteText(L"LOCATION_SENSOR", L"COM_PORT", L"6");
    mainini::WriteText(L"LOCATION_SENSOR", L"COM_PORT_INDEX", L"5");
    mainini::WriteText(L"LOCATION_SENSOR", L"BAUD_RATE", L"9600");
    mainini::WriteText(L"LOCATION_SENSOR", L"BAUD_RATE_INDEX", L"1");
    m_location = Open(m_locPage, TITLE_LOCSENSOR);
    ASSERT_NE(m_location, nullptr);
    ASSERT_EQ(WaitText(m_location, IDC_LOCSENSOR_SATELLITES, L"8"), L"8");
    ASSERT_EQ(gps.open_state(), 1);
    HWND setting = PressGpsSetting();
    ASSERT_NE(setting, nullptr);
    // The location page's reader is stopped while the setting page runs.
    EXPECT_TRUE(gps.wait_open_state(false, 3000));
    int startsBefore = TraceLog::Get().Count(L"LOCATION_SENSOR: RF_RETRY_MAX=2");
    EXPECT_EQ(startsBefore, 1);

    Click(setting, IDC_GPSSETTING_HOME);
    ASSERT_TRUE(uidriver::WaitForNoWindow(TITLE_GPS_SETTING, 5000));
    EXPECT_EQ(IniText(L"LOCATION_SENSOR", L"COM_PORT"), L"-");
    EXPECT_EQ(IniText(L"LOCATION_SENSOR", L"COM_PORT_INDEX"), L"0");
    EXPECT_EQ(IniText(L"LOCATION_SENSOR", L"BAUD_RATE"), L"-");
    EXPECT_EQ(IniText(L"LOCATION_SENSOR", L"BAUD_RATE_INDEX"), L"0");
    EXPECT_TRUE(TraceLog::Get().Has(L"m_serialport_combox<0>:<com1>"));
    EXPECT_TRUE(TraceLog::Get().Has(L"m_baudrate_combo<0>:<4800>"));
    EXPECT_TRUE(WaitFor([] { return TraceLog::Get().Count(L"LOCATION_SENSOR: RF_RETRY_MAX=2") == 2; }));
    EXPECT_EQ(TraceLog::Get().Count(L"GetAllLocSensorStatus: vS_GPSStart: bRet = 1 count=[0] m_RfRetryMax=[2]"), 2);
    ASSERT_TRUE(gps.configure("{\"sats\": 6}"));
    EXPECT_EQ(WaitText(m_location, IDC_LOCSENSOR_SATELLITES, L"6"), L"6");
    EXPECT_EQ(gps.open_state(), 1);
    ASSERT_TRUE(gps.configure("{\"sats\": 8}"));

    // Again: a new setting page over the same location page.
    setting = PressGpsSetting();
    ASSERT_NE(setting, nullptr);
    Click(setting, IDC_GPSSETTING_HOME);
    ASSERT_TRUE(uidriver::WaitForNoWindow(TITLE_GPS_SETTING, 5000));
    EXPECT_TRUE(WaitFor([] { return TraceLog::Get().Count(L"LOCATION_SENSOR: RF_RETRY_MAX=2") == 3; }));
    EXPECT_TRUE(::IsWindow(m_location));
}

// Closed by title with the setting page open: both pages end, without the INI writes and
// without a restart of the location page's worker.
TEST_F(GpsSettingTest, CloseByTitleWhileOpen) {
    Machine(7, L"LP5120");
    mainini::WriteText(L"LOCATION_SENSOR", L"COM_PORT_INDEX", L"5");
    HWND setting = OpenSetting();
    ASSERT_NE(setting, nullptr);
    Send(m_location, WM_CLOSE_PAGES);
    EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_GPS_SETTING, 5000));
    ::PostMessageW(m_location, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitClosed());
    m_open = false;
    EXPECT_EQ(IniText(L"LOCATION_SENSOR", L"COM_PORT_INDEX"), L"5");
    EXPECT_EQ(TraceLog::Get().Count(L"LOCATION_SENSOR: RF_RETRY_MAX=2"), 1);
    EXPECT_TRUE(gps.wait_open_state(false, 3000));
}

// Pictures for review: the LP5120 on the 1024x768 screen, the HX4400 on the 1024x600 one.
TEST_F(GpsSettingTest, Screens) {
    if (TallScreen()) Machine(7, L"LP5120");
    else Machine(1, L"HX4400");
    SetModule(TallScreen() ? 7 : 1, true);
    HWND setting = OpenSetting();
    ASSERT_NE(setting, nullptr);
    EXPECT_FALSE(Shot(setting, L"status_gpssetting").empty());
}
