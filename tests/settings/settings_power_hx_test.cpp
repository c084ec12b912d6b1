// The power-management page of the HX family (HX4400, LP3800_L) on the simulated
// computer: its initial state from the EC, each click and selection with what it writes
// to the EC, and what the user sees when the library refuses.
#include "SettingsTestSupport.h"

#include "settings_resource.h"

using namespace stest;
using uidriver::WaitFor;

namespace {

// Drives the page from both ends: a test picks a model and seeds EC bytes, opens the page, and
// compares what the controls show with those bytes. Seeding comes before opening because the page
// takes its first values from the EC while it opens. Clicks and selections then go the other way,
// and the EC byte is read back to prove what was written. Their results arrive later than the
// click, so the tests poll with a wait before checking the rest. Injected faults make reads or
// writes fail, and those tests answer the message box before looking at the page again.
class PowerHxTest : public SettingsTest {
protected:
    HWND OpenPage() { return Open(m_page, TITLE_SYS_POWERMGT); }
    // CB_GETLBTEXT carries no buffer size, so an item must fit 64 characters with its terminator.
    // For a position that does not exist the buffer stays untouched and the result is an empty
    // string.
    std::wstring ComboItem(HWND dlg, int id, int i) {
        wchar_t buf[64] = L"";
        Send(::GetDlgItem(dlg, id), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
        return buf;
    }
    HU_SysPowerMgtDlg* m_page = nullptr;
};

}  // namespace

TEST_F(PowerHxTest, Hx4400ShowsTheEcWithDetectionAlwaysOn) {
    Machine(1, L"HX4400");
    // One bit selects the supply: 0x01 is the wide range, 0x02 is 12 V and 0x04 is 24 V.
    SetEc(0x90, 0x04);  // 24 V
    // The 24 V thresholds count in steps of 0.1 V, start-up from 23.0 V and shut-down from 21.0 V:
    // 5 gives 23.0 + 0.5 = 23.5 V, and 10 below gives 21.0 + 1.0 = 22.0 V.
    SetEc(0x94, 5);     // start-up 23.5 V
    SetEc(0x93, 10);    // shut-down 22.0 V
    SetEc(0x95, 0x01);  // power-on timer on, power-off timer off
    // The delay index is the bit position plus one: 0x20 is bit 5, so index 6, which is position 5
    // in the zero-based list.
    SetEc(0x96, 0x20);  // power-on delay index 6
    SetEc(0x97, 0x00);  // no bit: index 1
    SetEc(0x99, 0x01);  // ignition on
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    // This model has no detection switch, so the rows below are live although the test sets no
    // wake flag in 0x98.
    EXPECT_FALSE(Visible(page, IDC_SYSPOWER_ACC_DETECT));
    EXPECT_FALSE(Visible(page, IDC_SYSPOWER_ACC_SENSOR_MODE));
    EXPECT_FALSE(Visible(page, IDC_SYSPOWER_POWERBTN));
    EXPECT_TRUE(Visible(page, IDC_SYSPOWER_ACC_STATUS));
    // The ignition status is an indicator: it is disabled for clicks but still shows state 1 while
    // ignition is on.
    EXPECT_FALSE(Enabled(page, IDC_SYSPOWER_ACC_STATUS));
    EXPECT_EQ(State(page, IDC_SYSPOWER_ACC_STATUS), 1);
    EXPECT_FALSE(Visible(page, IDC_SYSPOWER_ACC_STATUS_DISABLE));
    EXPECT_EQ(State(page, IDC_SYSPOWER_INPUTVOLTAGE_T), 1);
    EXPECT_TRUE(Visible(page, IDC_SYSPOWER_INPUTVOLTAGE_COMBO));
    // The list runs 12 V, 24 V, wide range, so 24 V is position 1.
    EXPECT_EQ(Sel(page, IDC_SYSPOWER_INPUTVOLTAGE_COMBO), 1);
    EXPECT_EQ(Text(page, IDC_SYSPOWER_INPUTVOLTAGE_TEXT), L"24V");
    // The label of the wide range depends on the model: 9-36V here, 9-32V on the LP3800_L.
    EXPECT_EQ(ComboItem(page, IDC_SYSPOWER_INPUTVOLTAGE_COMBO, 2), L"9-36V");
    EXPECT_TRUE(Visible(page, IDC_SYSPOWER_SSVOLTAGE_TEXT));
    EXPECT_EQ(Text(page, IDC_SYSPOWER_SSVOLTAGE_TEXT), L"23.5V - 22.0V");
    EXPECT_TRUE(Visible(page, IDC_SYSPOWER_SSVOLTAGE_SET));
    EXPECT_TRUE(Enabled(page, IDC_SYSPOWER_SSVOLTAGE_SET));
    EXPECT_EQ(State(page, IDC_SYSPOWER_SSVOLTAGE_SET), 1);
    EXPECT_TRUE(Visible(page, IDC_SYSPOWER_POWERON_DELAY));
    EXPECT_EQ(State(page, IDC_SYSPOWER_POWERON_DELAY), 1);
    EXPECT_FALSE(Visible(page, IDC_SYSPOWER_POWERON_DELAY_DISABLE));
    EXPECT_TRUE(Visible(page, IDC_SYSPOWER_ONDELAY_COMBO));
    EXPECT_EQ(Sel(page, IDC_SYSPOWER_ONDELAY_COMBO), 5);
    EXPECT_EQ(Text(page, IDC_SYSPOWER_ONDELAY_TEXT), L"30 min");
    EXPECT_EQ(State(page, IDC_SYSPOWER_POWEROFF_DELAY), 0);
    EXPECT_FALSE(Visible(page, IDC_SYSPOWER_OFFDELAY_COMBO));
    EXPECT_FALSE(Visible(page, IDC_SYSPOWER_OFFDELAY_TEXT));
    // The text is filled in although its row is hidden, so it is already right when the timer is
    // switched on. With no bit set the index is 1, the first delay.
    EXPECT_EQ(Text(page, IDC_SYSPOWER_OFFDELAY_TEXT), L"10 sec");
    EXPECT_TRUE(TraceLog::Get().Has(L"getInputVoltage success :vPM_InputVoltageGet: 24"));
    Shot(page, L"settings_power_hx4400");
}

// Opening reads each value once, in the page's order, whichever thread makes the reads: the
// same EC bytes as the page's library calls made alone.
TEST_F(PowerHxTest, OpeningReadsEachValueOnceInThePagesOrder) {
    // The rows cover a model without the detection switch, one with detection on, and one with
    // detection off on the wide range, where no threshold pair exists.
    struct {
        int model;
        const wchar_t* hardType;
        uint8_t wakeFlags, supply;
        int volts;  // 0: no start and shut-down pair
    } cases[] = {{1, L"HX4400", 0x00, 0x04, 24}, {4, L"LP3800_L", 0x01, 0x02, 12}, {4, L"LP3800_L", 0x00, 0x01, 0}};
    for (auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.hardType));
        Machine(c.model, c.hardType);
        SetEc(0x98, c.wakeFlags);
        SetEc(0x90, c.supply);
        // This sequence is the reference for the reads made while the page opens. Adding, dropping
        // or reordering a read in the page must be matched here, or the comparison fails.
        ExpectOpeningReads([&](CQuorlan& q) {
            int v = 0;
            unsigned n = 0;
            float f = 0;
            // Model 4 has the detection switch, so its wake flag is read first; model 1 skips that
            // read.
            if (c.model == 4) q.WU_WakeOnACCStatus(&v);
            q.vPM_ACCStatus(&v);
            q.vPM_PowerOnTimerEnableStatus(&v);
            q.vPM_PowerOffTimerEnableStatus(&v);
            q.vPM_InputVoltageGet(&v);
            // Checks the table against the supply byte: 0x04 must read as 24 and 0x02 as 12. Any
            // other reading is folded to 0, which stands for no pair.
            EXPECT_EQ(v == 12 || v == 24 ? v : 0, c.volts);
            // The wide range has no thresholds, so asking for its start and shut-down members
            // would add reads the page does not make.
            if (c.volts) {
                (q.*VSetMemberFor(c.volts).startGet)(&f);
                (q.*VSetMemberFor(c.volts).shutGet)(&f);
            }
            q.vPM_PowerOnDelayGet(&n);
            q.vPM_PowerOffDelayGet(&n);
        }, [this] { return OpenPage(); });
    }
}

TEST_F(PowerHxTest, Lp3800WithDetectionOffShowsTheGreyedRows) {
    Machine(4, L"LP3800_L");
    SetEc(0x98, 0x00);  // wake on ACC off
    SetEc(0x90, 0x02);  // 12 V
    SetEc(0x92, 5);     // 12.0 V
    SetEc(0x91, 5);     // 11.0 V
    // Bit 0 is the power-on timer and bit 1 the power-off timer. Both are on, so the lists hidden
    // below are hidden by detection being off and not by their own timers.
    SetEc(0x95, 0x03);
    SetEc(0x99, 0x00);  // ignition off
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Visible(page, IDC_SYSPOWER_ACC_DETECT));
    EXPECT_EQ(State(page, IDC_SYSPOWER_ACC_DETECT), 0);
    // The live control and its _DISABLE twin share one row: detection decides which of the two is
    // visible, and the other must be hidden.
    EXPECT_FALSE(Visible(page, IDC_SYSPOWER_ACC_STATUS));
    EXPECT_TRUE(Visible(page, IDC_SYSPOWER_ACC_STATUS_DISABLE));
    EXPECT_EQ(State(page, IDC_SYSPOWER_ACC_STATUS_DISABLE), 0);
    EXPECT_EQ(State(page, IDC_SYSPOWER_INPUTVOLTAGE_T), 0);
    EXPECT_FALSE(Visible(page, IDC_SYSPOWER_INPUTVOLTAGE_COMBO));
    EXPECT_FALSE(Visible(page, IDC_SYSPOWER_INPUTVOLTAGE_TEXT));
    EXPECT_FALSE(Visible(page, IDC_SYSPOWER_SSVOLTAGE_SET));
    // On the HX family the summary follows the supply system alone.
    EXPECT_TRUE(Visible(page, IDC_SYSPOWER_SSVOLTAGE_TEXT));
    // The 12 V pair starts from 11.5 V and 10.5 V in steps of 0.1 V, so 5 and 5 give 12.0 V and
    // 11.0 V.
    EXPECT_EQ(Text(page, IDC_SYSPOWER_SSVOLTAGE_TEXT), L"12.0V - 11.0V");
    EXPECT_FALSE(Visible(page, IDC_SYSPOWER_POWERON_DELAY));
    EXPECT_TRUE(Visible(page, IDC_SYSPOWER_POWERON_DELAY_DISABLE));
    EXPECT_EQ(State(page, IDC_SYSPOWER_POWERON_DELAY_DISABLE), 1);
    EXPECT_TRUE(Visible(page, IDC_SYSPOWER_POWEROFF_DELAY_DISABLE));
    EXPECT_FALSE(Visible(page, IDC_SYSPOWER_ONDELAY_COMBO));
    EXPECT_FALSE(Visible(page, IDC_SYSPOWER_OFFDELAY_COMBO));
    EXPECT_EQ(ComboItem(page, IDC_SYSPOWER_INPUTVOLTAGE_COMBO, 2), L"9-32V");
    Shot(page, L"settings_power_lp3800_detection_off");

    // Detection on: the rows come alive, with fresh reads.
    SetEc(0x99, 0x01);
    Click(page, IDC_SYSPOWER_ACC_DETECT);
    ASSERT_TRUE(WaitFor([&] { return Visible(page, IDC_SYSPOWER_OFFDELAY_COMBO); }));
    // Only bit 0 is compared, because the same byte holds other wake flags.
    EXPECT_EQ(Ec(0x98) & 0x01, 0x01);
    EXPECT_EQ(State(page, IDC_SYSPOWER_ACC_DETECT), 1);
    EXPECT_TRUE(Visible(page, IDC_SYSPOWER_ACC_STATUS));
    // Ignition was switched on in the EC after the page had opened, so state 1 here proves that
    // the click read the status again.
    EXPECT_EQ(State(page, IDC_SYSPOWER_ACC_STATUS), 1);
    EXPECT_TRUE(Visible(page, IDC_SYSPOWER_SSVOLTAGE_SET));
    EXPECT_TRUE(Enabled(page, IDC_SYSPOWER_SSVOLTAGE_SET));
    EXPECT_TRUE(Visible(page, IDC_SYSPOWER_POWERON_DELAY));
    EXPECT_TRUE(Visible(page, IDC_SYSPOWER_ONDELAY_COMBO));
    EXPECT_TRUE(Visible(page, IDC_SYSPOWER_OFFDELAY_COMBO));
    EXPECT_TRUE(TraceLog::Get().Has(L"OnClicked_SyspowerAccDetect: WU_WakeOnACCSwitch: bRet = 1, m_bAcc_Detect = 1"));
    Shot(page, L"settings_power_lp3800");

    // And off again.
    Click(page, IDC_SYSPOWER_ACC_DETECT);
    // The greyed power-off control returning is the sign that the second click has taken effect;
    // the checks after it rely on this wait.
    ASSERT_TRUE(WaitFor([&] { return Visible(page, IDC_SYSPOWER_POWEROFF_DELAY_DISABLE); }));
    EXPECT_FALSE(Visible(page, IDC_SYSPOWER_INPUTVOLTAGE_COMBO));
    EXPECT_EQ(Ec(0x98) & 0x01, 0);
    EXPECT_TRUE(Visible(page, IDC_SYSPOWER_POWERON_DELAY_DISABLE));
}

TEST_F(PowerHxTest, DelaySwitchesWriteTheEcAndReportARefusal) {
    Machine(1, L"HX4400");
    SetEc(0x95, 0x00);
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(Visible(page, IDC_SYSPOWER_ONDELAY_COMBO));

    Click(page, IDC_SYSPOWER_POWERON_DELAY);
    ASSERT_TRUE(WaitFor([&] { return Visible(page, IDC_SYSPOWER_ONDELAY_COMBO); }));
    // The whole byte is compared, so a switch that disturbed the other timer's bit would fail:
    // power-on gives 0x01, then power-off adds 0x02 for 0x03.
    EXPECT_EQ(Ec(0x95), 0x01);
    EXPECT_EQ(State(page, IDC_SYSPOWER_POWERON_DELAY), 1);
    EXPECT_TRUE(TraceLog::Get().Has(L"OnClicked_SyspowerPoweronDelay: vPM_PowerOnTimerEnable: bRet = 1, bEnable = 1"));

    Click(page, IDC_SYSPOWER_POWEROFF_DELAY);
    ASSERT_TRUE(WaitFor([&] { return Visible(page, IDC_SYSPOWER_OFFDELAY_COMBO); }));
    EXPECT_EQ(Ec(0x95), 0x03);

    // The EC does not take the byte: the user is told, the switch shows what the EC holds.
    vmsim::faultNoWrite(vmsim::Space::Ec, 0x95);
    // The timer is on, so this click asks for off. The byte stays 0x03, and the switch and its
    // list must stay as they were.
    Click(page, IDC_SYSPOWER_POWERON_DELAY);
    EXPECT_EQ(AnswerMessageBox(), L"Set power on delay switch fail!");
    EXPECT_EQ(State(page, IDC_SYSPOWER_POWERON_DELAY), 1);
    EXPECT_TRUE(Visible(page, IDC_SYSPOWER_ONDELAY_COMBO));
    Click(page, IDC_SYSPOWER_POWEROFF_DELAY);
    EXPECT_EQ(AnswerMessageBox(), L"Set power off delay switch fail!");
    EXPECT_EQ(State(page, IDC_SYSPOWER_POWEROFF_DELAY), 1);
    // Neither of the two refused clicks changed a bit.
    EXPECT_EQ(Ec(0x95), 0x03);
    vmsim::clearFaults();

    // With the fault gone the same click succeeds and clears bit 1 alone: 0x03 becomes 0x01.
    Click(page, IDC_SYSPOWER_POWEROFF_DELAY);
    ASSERT_TRUE(WaitFor([&] { return !Visible(page, IDC_SYSPOWER_OFFDELAY_COMBO); }));
    EXPECT_EQ(Ec(0x95), 0x01);
    EXPECT_EQ(State(page, IDC_SYSPOWER_POWEROFF_DELAY), 0);
}

TEST_F(PowerHxTest, SelectionsWriteSupplyAndDelays) {
    Machine(1, L"HX4400");
    SetEc(0x90, 0x04);
    SetEc(0x95, 0x03);
    // These are the 12 V thresholds, seeded while the supply is 24 V. They reach the summary only
    // if choosing 12 V makes the page read that pair.
    SetEc(0x91, 0);   // 10.5 V
    SetEc(0x92, 10);  // 12.5 V
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);

    // The list takes a choice again once the write has ended.
    Select(page, IDC_SYSPOWER_INPUTVOLTAGE_COMBO, 0);
    // The EC byte changes before the page has shown the result, so the byte is awaited first and
    // then the list, which is disabled during the write.
    ASSERT_TRUE(WaitFor([&] { return Ec(0x90) == 0x02; }));
    ASSERT_TRUE(WaitFor([&] { return Enabled(page, IDC_SYSPOWER_INPUTVOLTAGE_COMBO); }, 8000));
    // An empty call on the user-interface thread returns only after the handler that enabled the
    // list has finished, so the remaining controls are settled too.
    OnUi([] { return 0; });  // the rest of the result, shown by the same handler
    ASSERT_TRUE(WaitFor([&] { return Text(page, IDC_SYSPOWER_SSVOLTAGE_TEXT) == L"12.5V - 10.5V"; }));
    EXPECT_EQ(Text(page, IDC_SYSPOWER_INPUTVOLTAGE_TEXT), L"12V");
    EXPECT_TRUE(Enabled(page, IDC_SYSPOWER_SSVOLTAGE_SET));
    EXPECT_TRUE(TraceLog::Get().Has(L"OnSelchange_SyspowerInputvoltageCombo :vPM_InputVoltageSet: bRet = 1, 12v"));

    // The wide range: no pair, Set SS disabled, and still so after the gate goes off and on.
    Select(page, IDC_SYSPOWER_INPUTVOLTAGE_COMBO, 2);
    ASSERT_TRUE(WaitFor([&] { return Ec(0x90) == 0x01; }));
    ASSERT_TRUE(WaitFor([&] { return Enabled(page, IDC_SYSPOWER_INPUTVOLTAGE_COMBO); }, 8000));
    OnUi([] { return 0; });
    // The wide range has no start and shut-down pair to edit or show, so the button is disabled
    // and the summary hidden.
    EXPECT_FALSE(Enabled(page, IDC_SYSPOWER_SSVOLTAGE_SET));
    EXPECT_EQ(State(page, IDC_SYSPOWER_SSVOLTAGE_SET), 0);
    EXPECT_FALSE(Visible(page, IDC_SYSPOWER_SSVOLTAGE_TEXT));
    EXPECT_EQ(Text(page, IDC_SYSPOWER_INPUTVOLTAGE_TEXT), L"9-36V");

    // Position 7 writes bit 7, 1 << 7 = 0x80, and means 6 hr in the power-on list.
    Select(page, IDC_SYSPOWER_ONDELAY_COMBO, 7);
    ASSERT_TRUE(WaitFor([&] { return Ec(0x96) == 0x80; }));
    ASSERT_TRUE(WaitFor([&] { return Text(page, IDC_SYSPOWER_ONDELAY_TEXT) == L"6 hr"; }));
    // The same position means a different delay in the power-off list.
    Select(page, IDC_SYSPOWER_OFFDELAY_COMBO, 7);
    ASSERT_TRUE(WaitFor([&] { return Ec(0x97) == 0x80; }, 8000));
    ASSERT_TRUE(WaitFor([&] { return Text(page, IDC_SYSPOWER_OFFDELAY_TEXT) == L"60 min"; }));
    // The next choice once the list takes one again (its write has ended).
    ASSERT_TRUE(WaitFor([&] { return Enabled(page, IDC_SYSPOWER_OFFDELAY_COMBO); }, 8000));
    // Position 5 writes 1 << 5 = 0x20: 15 min here, while the same byte means 30 min in the
    // power-on list.
    Select(page, IDC_SYSPOWER_OFFDELAY_COMBO, 5);
    ASSERT_TRUE(WaitFor([&] { return Ec(0x97) == 0x20; }, 8000));
    ASSERT_TRUE(WaitFor([&] { return Text(page, IDC_SYSPOWER_OFFDELAY_TEXT) == L"15 min"; }));
    // The trace gives the index counted from one, so position 7 appears as 8.
    EXPECT_TRUE(TraceLog::Get().Has(L"OnSelchange_SyspowerOnDelayCombo :vPM_PowerOnDelaySet: bRet = 1, powerOnDelayCur = 8"));
}

TEST_F(PowerHxTest, ThresholdsBetweenButtonsAreShownAsRead) {
    Machine(1, L"HX4400");
    SetEc(0x90, 0x04);
    // The summary is worked out from the raw value and not snapped to a picker choice: 23.0 + 3 x
    // 0.1 = 23.3 V.
    SetEc(0x94, 3);  // 23.3 V
    SetEc(0x93, 0);  // 21.0 V
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(page, IDC_SYSPOWER_SSVOLTAGE_TEXT), L"23.3V - 21.0V");
}

TEST_F(PowerHxTest, WithoutPortIoTheReadsFallBackAndEveryRefusedWriteIsReported) {
    Machine(1, L"HX4400");
    // The seeded bytes differ from the fall-backs on purpose: 24 V against 9-36V, 30 min against
    // 10 sec, off against on. A value that really came from the EC would fail the checks.
    SetEc(0x90, 0x04);
    SetEc(0x95, 0x00);
    SetEc(0x96, 0x20);
    vmsim::faultInitFail(-1);
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    // Defined fall-backs, not what happened to be in memory.
    EXPECT_EQ(State(page, IDC_SYSPOWER_ACC_STATUS), 0);
    EXPECT_EQ(Text(page, IDC_SYSPOWER_INPUTVOLTAGE_TEXT), L"9-36V");
    EXPECT_EQ(Sel(page, IDC_SYSPOWER_INPUTVOLTAGE_COMBO), 2);
    EXPECT_FALSE(Visible(page, IDC_SYSPOWER_SSVOLTAGE_TEXT));
    EXPECT_FALSE(Enabled(page, IDC_SYSPOWER_SSVOLTAGE_SET));
    EXPECT_EQ(State(page, IDC_SYSPOWER_POWERON_DELAY), 1);  // a failed status read shows on
    EXPECT_EQ(Text(page, IDC_SYSPOWER_ONDELAY_TEXT), L"10 sec");
    EXPECT_TRUE(TraceLog::Get().Has(L"getInputVoltage failed :vPM_InputVoltageGet: 0"));

    Select(page, IDC_SYSPOWER_INPUTVOLTAGE_COMBO, 1);
    EXPECT_EQ(AnswerMessageBox(), L"Set input voltage fail!");
    // After the refusal the page drops the chosen 24 V and returns to the fall-back, with the list
    // back at position 2.
    ASSERT_TRUE(WaitFor([&] { return Text(page, IDC_SYSPOWER_INPUTVOLTAGE_TEXT) == L"9-36V"; }));
    EXPECT_EQ(Sel(page, IDC_SYSPOWER_INPUTVOLTAGE_COMBO), 2);
    EXPECT_FALSE(Enabled(page, IDC_SYSPOWER_SSVOLTAGE_SET));

    Select(page, IDC_SYSPOWER_ONDELAY_COMBO, 3);
    EXPECT_EQ(AnswerMessageBox(), L"Set power on delay fail!");
    ASSERT_TRUE(WaitFor([&] { return Text(page, IDC_SYSPOWER_ONDELAY_TEXT) == L"10 sec"; }));
    // The rejected choice was position 3; the fall-back index 1 puts the list back at position 0.
    EXPECT_EQ(Sel(page, IDC_SYSPOWER_ONDELAY_COMBO), 0);

    Click(page, IDC_SYSPOWER_POWERON_DELAY);
    EXPECT_EQ(AnswerMessageBox(), L"Set power on delay switch fail!");
    EXPECT_EQ(State(page, IDC_SYSPOWER_POWERON_DELAY), 1);
    vmsim::clearFaults();
    // The bytes still hold their seeded values, so none of the three refused writes reached the
    // EC.
    EXPECT_EQ(Ec(0x90), 0x04);
    EXPECT_EQ(Ec(0x96), 0x20);
    EXPECT_EQ(Ec(0x95), 0x00);
}

TEST_F(PowerHxTest, Lp3800DetectionSwitchRefusedIsReported) {
    Machine(4, L"LP3800_L");
    // The flag is on in the EC, so a switch showing off after opening can only come from the
    // failed read.
    SetEc(0x98, 0x01);
    vmsim::faultInitFail(-1);
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(State(page, IDC_SYSPOWER_ACC_DETECT), 0);  // a failed read counts as off
    Click(page, IDC_SYSPOWER_ACC_DETECT);
    EXPECT_EQ(AnswerMessageBox(), L"Set ACC detection fail!");
    // The EC is read again on the page's worker after the box: the switch shows it then.
    EXPECT_TRUE(WaitFor([&] { return State(page, IDC_SYSPOWER_ACC_DETECT) == 0; }));
    // The refused switch leaves detection off, so the rows that depend on it stay hidden.
    EXPECT_FALSE(Visible(page, IDC_SYSPOWER_INPUTVOLTAGE_COMBO));
}

TEST_F(PowerHxTest, UnknownModelOpensWithoutTouchingTheLibrary) {
    // The model number is the same 4 as for the LP3800_L, so it is the hard type that makes this
    // machine unknown to the page.
    Machine(4, L"LP3800_H");
    // Clearing the log after the machine is set up leaves only the accesses made by opening the
    // page.
    vmsim::clearAccessLog();
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    // Without a known model the supply list is left empty, so there is nothing to choose and
    // write.
    EXPECT_EQ(Send(::GetDlgItem(page, IDC_SYSPOWER_INPUTVOLTAGE_COMBO), CB_GETCOUNT), 0);
    EXPECT_TRUE(vmsim::ecReads().empty());
    wchar_t title[64];
    ::GetWindowTextW(page, title, 64);
    EXPECT_STREQ(title, L"SystemPowerMgt");
    // The page must still close from its own button when its controls were never filled.
    Click(page, IDC_SYSPOWER_HOME);
    EXPECT_TRUE(WaitClosed());
}
