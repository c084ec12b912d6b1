// The power-management page of the LP5120 family (LP5120, LP5110) on the simulated
// computer: sensor mode and power button written as one combination, five supply
// entries, the gate, and the refusals when port I/O is not available.
#include "SettingsTestSupport.h"

#include "settings_resource.h"

using namespace stest;
using uidriver::WaitFor;

namespace {

class PowerLpTest : public SettingsTest {
protected:
    HWND OpenPage() { return Open(m_page, TITLE_SYS_POWERMGT); }
    HU_SysPowerMgtDlg* m_page = nullptr;
};

// EC 0x98: bit 7 set = sensor mode off, bit 0 wake on ACC, bit 3 power button, bit 4
// external power; bits 1 and 2 (wake on SMS and RTC) belong to others.
constexpr uint8_t kSenseOff = 0x80, kWakeAcc = 0x01, kPowerBtn = 0x08, kExternal = 0x10, kOthers = 0x06;

}  // namespace

TEST_F(PowerLpTest, InitialStateByModel) {
    struct {
        int model;
        const wchar_t* hardType;
        uint8_t flags, supply;
        bool gate;
        int button;
        const wchar_t* entry;
        const wchar_t* summary;
        bool setEnabled;
        const wchar_t* shot;
    } cases[] = {
        {7, L"LP5120", kWakeAcc | kPowerBtn, 0x08, true, 1, L"36V", L"36.0V - 34.0V", true, L"settings_power_lp5120"},
        {8, L"LP5110", kWakeAcc, 0x10, true, 0, L"48V", L"47.5V - 45.5V", true, L"settings_power_lp5110"},
        {7, L"LP5120", kWakeAcc, 0x01, true, 0, L"9-60V", L"", false, nullptr},
        {8, L"LP5110", kSenseOff | kPowerBtn, 0x04, false, 1, L"24V", L"24.0V - 22.0V", false,
         L"settings_power_lp5110_sensor_off"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.entry));
        Machine(c.model, c.hardType);
        SetEc(0x98, c.flags);
        SetEc(0x90, c.supply);
        SetEc(0x95, 0x01);
        HWND page = OpenPage();
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(Visible(page, IDC_SYSPOWER_ACC_DETECT));
        EXPECT_FALSE(Visible(page, IDC_SYSPOWER_ACC_STATUS));
        EXPECT_FALSE(Visible(page, IDC_SYSPOWER_ACC_STATUS_DISABLE));
        EXPECT_TRUE(Visible(page, IDC_SYSPOWER_ACC_SENSOR_MODE));
        EXPECT_EQ(State(page, IDC_SYSPOWER_ACC_SENSOR_MODE), c.gate ? 1 : 0);
        EXPECT_EQ(State(page, IDC_SYSPOWER_POWERBTN), c.button);
        EXPECT_EQ(Send(::GetDlgItem(page, IDC_SYSPOWER_INPUTVOLTAGE_COMBO), CB_GETCOUNT), 5);
        EXPECT_EQ(Text(page, IDC_SYSPOWER_INPUTVOLTAGE_TEXT), c.entry);
        EXPECT_EQ(Visible(page, IDC_SYSPOWER_INPUTVOLTAGE_COMBO), c.gate);
        EXPECT_EQ(Text(page, IDC_SYSPOWER_SSVOLTAGE_TEXT), c.summary);
        EXPECT_EQ(Visible(page, IDC_SYSPOWER_SSVOLTAGE_TEXT), c.gate && c.setEnabled);
        EXPECT_EQ(Visible(page, IDC_SYSPOWER_SSVOLTAGE_SET), c.gate);
        EXPECT_EQ(Enabled(page, IDC_SYSPOWER_SSVOLTAGE_SET), c.setEnabled);
        EXPECT_EQ(Visible(page, IDC_SYSPOWER_POWERON_DELAY), c.gate);
        EXPECT_EQ(Visible(page, IDC_SYSPOWER_POWERON_DELAY_DISABLE), !c.gate);
        EXPECT_EQ(Visible(page, IDC_SYSPOWER_ONDELAY_COMBO), c.gate);
        if (c.shot) Shot(page, c.shot);
        CloseAll();
    }
}

// Opening reads each value once, in the page's order, whichever thread makes the reads: the
// same EC bytes as the page's library calls made alone.
TEST_F(PowerLpTest, OpeningReadsEachValueOnceInThePagesOrder) {
    struct {
        int model;
        const wchar_t* hardType;
        uint8_t supply;
        int volts;  // 0: no start and shut-down pair
    } cases[] = {{7, L"LP5120", 0x08, 36}, {8, L"LP5110", 0x02, 12}, {7, L"LP5120", 0x01, 0}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.volts);
        Machine(c.model, c.hardType);
        SetEc(0x98, kWakeAcc);
        SetEc(0x90, c.supply);
        ExpectOpeningReads([&](CQuorlan& q) {
            int v = 0;
            unsigned n = 0;
            float f = 0;
            q.vPM_ACCSenseModeGetting(&v);
            q.vPM_PowerButtonGetting(&v);
            q.vPM_PowerOnTimerEnableStatus(&v);
            q.vPM_PowerOffTimerEnableStatus(&v);
            q.vPM_InputVoltageGet(&v);
            EXPECT_EQ(v == 36 || v == 48 || v == 12 || v == 24 ? v : 0, c.volts);
            if (c.volts) {
                (q.*VSetMemberFor(c.volts).startGet)(&f);
                (q.*VSetMemberFor(c.volts).shutGet)(&f);
            }
            q.vPM_PowerOnDelayGet(&n);
            q.vPM_PowerOffDelayGet(&n);
        }, [this] { return OpenPage(); });
    }
}

TEST_F(PowerLpTest, SensorModeAndPowerButtonAreWrittenAsOneCombination) {
    Machine(7, L"LP5120");
    SetEc(0x98, kWakeAcc | kOthers);  // sensor mode on, power button off
    SetEc(0x90, 0x04);
    SetEc(0x95, 0x01);  // power-on timer on: its list shows while the gate is on
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    struct {
        int click;
        uint8_t flags;  // 0x98 without the other owners' bits
        bool gate;
        const wchar_t* trace;
    } steps[] = {
        {IDC_SYSPOWER_POWERBTN, kWakeAcc | kPowerBtn, true, nullptr},
        {IDC_SYSPOWER_ACC_SENSOR_MODE, kSenseOff | kPowerBtn, false,
         L"m_bAcc_Sensor_mode=0 m_bPowerBtn=1 (bAccSenseRet=1 bIgnitstionRet=1 bPowerBtnRet=1 bPowerBtnRet=1)"},
        {IDC_SYSPOWER_POWERBTN, kSenseOff | kExternal, false, nullptr},
        {IDC_SYSPOWER_ACC_SENSOR_MODE, kWakeAcc, true, nullptr},
    };
    for (auto& s : steps) {
        SCOPED_TRACE(s.click);
        uint8_t want = static_cast<uint8_t>(s.flags | kOthers);
        Click(page, s.click);
        ASSERT_TRUE(WaitFor([&] { return Ec(0x98) == want; })) << std::hex << int(Ec(0x98));
        ASSERT_TRUE(WaitFor([&] { return Visible(page, IDC_SYSPOWER_POWERON_DELAY) == s.gate; }));
        // The switch takes the next press once its work has ended.
        ASSERT_TRUE(WaitFor([&] { return Enabled(page, s.click); }, 8000));
        EXPECT_EQ(State(page, IDC_SYSPOWER_ACC_SENSOR_MODE), s.gate ? 1 : 0);
        EXPECT_EQ(State(page, IDC_SYSPOWER_POWERBTN), (s.flags & kPowerBtn) ? 1 : 0);
        if (s.trace) {
            EXPECT_TRUE(TraceLog::Get().Has(s.trace));
        }
    }
    // Sensor mode on again: the rows and the delay lists come back with fresh reads.
    EXPECT_TRUE(WaitFor([&] { return Visible(page, IDC_SYSPOWER_ONDELAY_COMBO); }));
    EXPECT_FALSE(Visible(page, IDC_SYSPOWER_OFFDELAY_COMBO));
    EXPECT_TRUE(Visible(page, IDC_SYSPOWER_INPUTVOLTAGE_COMBO));
    EXPECT_TRUE(Visible(page, IDC_SYSPOWER_SSVOLTAGE_SET));
}

TEST_F(PowerLpTest, SupplySelectionOfTheFiveEntries) {
    Machine(8, L"LP5110");
    SetEc(0x98, kWakeAcc);
    SetEc(0x90, 0x02);
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    struct {
        int pos;
        uint8_t reg;
        const wchar_t* text;
        bool picker;
    } cases[] = {{2, 0x08, L"36V", true}, {4, 0x01, L"9-60V", false}, {3, 0x10, L"48V", true}, {1, 0x04, L"24V", true}};
    for (auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        Select(page, IDC_SYSPOWER_INPUTVOLTAGE_COMBO, c.pos);
        ASSERT_TRUE(WaitFor([&] { return Ec(0x90) == c.reg; }));
        // The list takes a choice again once the write has ended; the rest of the result is
        // shown by the same handler (seen once the user-interface thread has finished it).
        ASSERT_TRUE(WaitFor([&] { return Enabled(page, IDC_SYSPOWER_INPUTVOLTAGE_COMBO); }, 8000));
        OnUi([] { return 0; });
        EXPECT_EQ(Enabled(page, IDC_SYSPOWER_SSVOLTAGE_SET), c.picker);
        EXPECT_EQ(Text(page, IDC_SYSPOWER_INPUTVOLTAGE_TEXT), c.text);
        EXPECT_EQ(Visible(page, IDC_SYSPOWER_SSVOLTAGE_TEXT), c.picker);
    }
    EXPECT_TRUE(TraceLog::Get().Has(L"OnSelchange_SyspowerInputvoltageCombo :vPM_InputVoltageSet: bRet = 1, 9-60v"));
}

TEST_F(PowerLpTest, WithoutPortIoSwitchesFallBackToOffAndRefusalsAreReported) {
    Machine(7, L"LP5120");
    SetEc(0x98, kWakeAcc | kPowerBtn);
    vmsim::faultInitFail(-1);
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(State(page, IDC_SYSPOWER_ACC_SENSOR_MODE), 0);
    EXPECT_EQ(State(page, IDC_SYSPOWER_POWERBTN), 0);
    EXPECT_TRUE(TraceLog::Get().Has(L"getPowerButtonStatus failed :vPM_PowerButtonGetting:bRet = 0 status = 0"));
    Click(page, IDC_SYSPOWER_POWERBTN);
    EXPECT_EQ(AnswerMessageBox(), L"Set ACC sensor mode and power button fail!");
    EXPECT_TRUE(WaitFor([&] { return State(page, IDC_SYSPOWER_POWERBTN) == 0; }));
    Click(page, IDC_SYSPOWER_ACC_SENSOR_MODE);
    EXPECT_EQ(AnswerMessageBox(), L"Set ACC sensor mode and power button fail!");
    EXPECT_TRUE(WaitFor([&] { return State(page, IDC_SYSPOWER_ACC_SENSOR_MODE) == 0; }));
    EXPECT_FALSE(Visible(page, IDC_SYSPOWER_INPUTVOLTAGE_COMBO));
    vmsim::clearFaults();
    EXPECT_EQ(Ec(0x98), kWakeAcc | kPowerBtn);
}
