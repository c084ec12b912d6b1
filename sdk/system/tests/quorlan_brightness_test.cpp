// Brightness and automatic dimming through the power-scheme substitute of the
// simulated machine: AC and DC values, the AC line status, and failing calls.
#include "quorlan_test_support.h"

#include <vmsim/power.h>

#include <functional>

using namespace qtest;
namespace power = vmsim::power;

namespace {

DWORD Value(power::Line line, const GUID &setting) {
    DWORD v = 0xDEAD;
    EXPECT_EQ(power::readIndex(line, power::activeScheme(), power::kDisplaySubgroup, setting, &v),
              static_cast<DWORD>(ERROR_SUCCESS));
    return v;
}
DWORD Brightness(power::Line line) { return Value(line, power::kDisplayBrightness); }
DWORD Adaptive(power::Line line) { return Value(line, power::kAdaptiveBrightness); }

// A getter and a setter against a scheme that may refuse them: the getter's result, its
// value (0 when it failed), what it wrote out (the scheme's error number when it failed),
// and the setter's result; a failure leaves 0x80020001.
void ExpectGetAndSet(CQuorlan &q, const std::function<int(int *)> &get, bool getOk, int valueWhenOk,
                     DWORD schemeError, const std::function<int()> &set, bool setOk) {
    int value = -1;
    {
        StdoutCapture out;
        EXPECT_EQ(get(&value), getOk ? 1 : 0);
        EXPECT_EQ(out.Stop(), getOk ? "" : std::to_string(schemeError) + "\n");
    }
    EXPECT_EQ(value, getOk ? valueWhenOk : 0);
    if (!getOk) {
        EXPECT_EQ(q.getLastErrorNumber(), kBrightnessUnavailable);
    }
    EXPECT_EQ(set(), setOk ? 1 : 0);
    if (!setOk) {
        EXPECT_EQ(q.getLastErrorNumber(), kBrightnessUnavailable);
    }
}

class QuorlanBrightness : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        power::reset();
    }
    void TearDown() override {
        power::reset();
        MachineTest::TearDown();
    }
};

TEST_F(QuorlanBrightness, OnLineTheAcValueIsSetAndTheSchemeReapplied) {
    CQuorlan q;
    int value = -1;
    EXPECT_EQ(q.vBC_BrightnessValueGet(&value), 1);
    EXPECT_EQ(value, 100);
    DWORD applied = power::appliedCount();
    EXPECT_EQ(q.vBC_BrightnessValueSet(40), 1);
    EXPECT_EQ(Brightness(power::Line::Ac), 40u);
    EXPECT_EQ(Brightness(power::Line::Dc), 50u) << "the DC value stays";
    EXPECT_EQ(power::appliedCount(), applied + 1) << "the scheme is applied again so the change takes effect";
    EXPECT_EQ(q.vBC_BrightnessValueGet(&value), 1);
    EXPECT_EQ(value, 40);
}

TEST_F(QuorlanBrightness, OnBatteryTheDcValueIsSetAndReadBack) {
    ASSERT_TRUE(power::setACLineStatus(0));
    CQuorlan q;
    int value = -1;
    EXPECT_EQ(q.vBC_BrightnessValueGet(&value), 1);
    EXPECT_EQ(value, 50) << "on battery the brightness in use is the DC value";
    EXPECT_EQ(q.vBC_BrightnessValueSet(40), 1);
    EXPECT_EQ(Brightness(power::Line::Dc), 40u);
    EXPECT_EQ(Brightness(power::Line::Ac), 100u);
    EXPECT_EQ(q.vBC_BrightnessValueGet(&value), 1);
    EXPECT_EQ(value, 40) << "the getter reads the line the setter wrote";

    // An unknown line status counts as on line.
    ASSERT_TRUE(power::setACLineStatus(255));
    EXPECT_EQ(q.vBC_BrightnessValueSet(70), 1);
    EXPECT_EQ(Brightness(power::Line::Ac), 70u);
    EXPECT_EQ(Brightness(power::Line::Dc), 40u);
}

TEST_F(QuorlanBrightness, TheValueGoesToTheSchemeUnchecked) {
    CQuorlan q;
    EXPECT_EQ(q.vBC_BrightnessValueSet(150), 1);
    EXPECT_EQ(Brightness(power::Line::Ac), 150u);
    EXPECT_EQ(q.vBC_BrightnessValueSet(-1), 1);
    EXPECT_EQ(Brightness(power::Line::Ac), 0xFFFFFFFFu);
}

TEST_F(QuorlanBrightness, AutoDimmingSwitchWritesAcAndDc) {
    CQuorlan q;
    int on = -1;
    EXPECT_EQ(q.vBC_AutoDimmingStatusGet(&on), 1);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(q.vBC_AutoDimmingSwitch(5), 1);
    EXPECT_EQ(Adaptive(power::Line::Ac), 1u);
    EXPECT_EQ(Adaptive(power::Line::Dc), 1u);
    EXPECT_EQ(q.vBC_AutoDimmingStatusGet(&on), 1);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(q.vBC_AutoDimmingSwitch(0), 1);
    EXPECT_EQ(Adaptive(power::Line::Ac), 0u);
    EXPECT_EQ(Adaptive(power::Line::Dc), 0u);
    EXPECT_EQ(q.vBC_AutoDimmingStatusGet(&on), 1);
    EXPECT_EQ(on, 0);
}

TEST_F(QuorlanBrightness, AutoDimmingReadsOnlyTheAcValue) {
    CQuorlan q;
    const GUID scheme = power::activeScheme();
    power::writeIndex(power::Line::Dc, scheme, power::kDisplaySubgroup, power::kAdaptiveBrightness, 1);
    int on = -1;
    EXPECT_EQ(q.vBC_AutoDimmingStatusGet(&on), 1);
    EXPECT_EQ(on, 0);

    // A value other than 0 or 1 reads as off and is written to standard output.
    power::writeIndex(power::Line::Ac, scheme, power::kDisplaySubgroup, power::kAdaptiveBrightness, 2);
    StdoutCapture out;
    on = -1;
    EXPECT_EQ(q.vBC_AutoDimmingStatusGet(&on), 1);
    EXPECT_EQ(out.Stop(), "2\n");
    EXPECT_EQ(on, 0);
}

// A power scheme that cannot be had, read or written: the brightness getter and setter
// fail (the getter's value 0 is no brightness), so no caller shows or steps from a value
// the scheme does not hold.
TEST_F(QuorlanBrightness, BrightnessFailsWhenThePowerSchemeFails) {
    const struct {
        const char *name;
        BYTE line;  // AC line status
        const wchar_t *function;
        DWORD error;
        bool getOk, setOk;
    } rows[] = {
        {"no_active_scheme", 1, L"PowerGetActiveScheme", ERROR_ACCESS_DENIED, false, false},
        {"ac_read_refused", 1, L"PowerReadACValueIndex", ERROR_FILE_NOT_FOUND, false, true},
        {"ac_write_refused", 1, L"PowerWriteACValueIndex", ERROR_ACCESS_DENIED, true, false},
        {"dc_read_refused_on_battery", 0, L"PowerReadDCValueIndex", ERROR_ACCESS_DENIED, false, true},
        {"dc_write_refused_on_battery", 0, L"PowerWriteDCValueIndex", ERROR_ACCESS_DENIED, true, false},
        {"ac_write_refused_on_battery", 0, L"PowerWriteACValueIndex", ERROR_ACCESS_DENIED, true, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        power::reset();
        ASSERT_TRUE(power::setACLineStatus(r.line));
        const power::Line inUse = r.line ? power::Line::Ac : power::Line::Dc;
        const DWORD before = Brightness(inUse);
        CQuorlan q;
        ASSERT_TRUE(power::setFault(r.function, r.error));
        ExpectGetAndSet(
            q, [&](int *v) { return q.vBC_BrightnessValueGet(v); }, r.getOk, static_cast<int>(before), r.error,
            [&] { return q.vBC_BrightnessValueSet(30); }, r.setOk);
        power::clearFaults();
        EXPECT_EQ(Brightness(inUse), r.setOk ? 30u : before);
    }
}

// Automatic dimming with a power scheme that cannot be had, read or written: the
// getter fails (its value 0 is no state) whatever line is in use, as it reads the AC
// value; the switch writes AC and DC and fails only when neither write was taken.
TEST_F(QuorlanBrightness, AutoDimmingFailsWhenThePowerSchemeFails) {
    const struct {
        const char *name;
        BYTE line;  // AC line status
        const wchar_t *functions[2];
        bool getOk, setOk;
        DWORD acAfter, dcAfter;  // adaptive values after switching off from on
    } rows[] = {
        {"no_active_scheme", 1, {L"PowerGetActiveScheme"}, false, false, 1, 1},
        {"ac_read_refused", 1, {L"PowerReadACValueIndex"}, false, true, 0, 0},
        {"ac_read_refused_on_battery", 0, {L"PowerReadACValueIndex"}, false, true, 0, 0},
        {"dc_read_refused_on_battery", 0, {L"PowerReadDCValueIndex"}, true, true, 0, 0},
        {"ac_write_refused", 1, {L"PowerWriteACValueIndex"}, true, true, 1, 0},
        {"dc_write_refused", 1, {L"PowerWriteDCValueIndex"}, true, true, 0, 1},
        {"both_writes_refused", 1, {L"PowerWriteACValueIndex", L"PowerWriteDCValueIndex"}, true, false, 1, 1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        power::reset();
        ASSERT_TRUE(power::setACLineStatus(r.line));
        const GUID scheme = power::activeScheme();
        power::writeIndex(power::Line::Ac, scheme, power::kDisplaySubgroup, power::kAdaptiveBrightness, 1);
        power::writeIndex(power::Line::Dc, scheme, power::kDisplaySubgroup, power::kAdaptiveBrightness, 1);
        CQuorlan q;
        for (const wchar_t *function : r.functions) {
            if (function) {
                ASSERT_TRUE(power::setFault(function, ERROR_ACCESS_DENIED));
            }
        }
        ExpectGetAndSet(
            q, [&](int *on) { return q.vBC_AutoDimmingStatusGet(on); }, r.getOk, 1, ERROR_ACCESS_DENIED,
            [&] { return q.vBC_AutoDimmingSwitch(0); }, r.setOk);
        power::clearFaults();
        EXPECT_EQ(Adaptive(power::Line::Ac), r.acAfter);
        EXPECT_EQ(Adaptive(power::Line::Dc), r.dcAfter);
    }
}

TEST_F(QuorlanBrightness, DimmingTableChangesNothing) {
    CQuorlan q;
    DWORD applied = power::appliedCount();
    EXPECT_EQ(q.vBC_DimmingTable(0, 100), 1);
    EXPECT_EQ(q.vBC_DimmingTable(-5, 7), 1);
    EXPECT_EQ(power::appliedCount(), applied);
    EXPECT_EQ(Brightness(power::Line::Ac), 100u);
    EXPECT_EQ(Brightness(power::Line::Dc), 50u);
}

TEST_F(QuorlanBrightness, BrightnessNeedsNoPortIo) {
    vmsim::faultInitFail(-1);
    CQuorlan q;
    int volts = 0;
    ASSERT_EQ(q.vPM_InputVoltageGet(&volts), 0);
    EXPECT_EQ(q.vBC_BrightnessValueSet(60), 1);
    EXPECT_EQ(Brightness(power::Line::Ac), 60u);
}

}  // namespace
