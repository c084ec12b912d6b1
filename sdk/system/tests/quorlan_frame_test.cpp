// Quorlan object frame and the operations without read-back waits: guard, copies,
// supply system, delays, ignition and wake flags, power board, batteries, RTC
// alarm, emergency button.
#include "quorlan_test_support.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace qtest;

namespace {

// Adds nothing to MachineTest. It gives these tests a suite name of their own and serves as the
// base of QuorlanUps, so the parameterised rows run on the same fixture.
class QuorlanFrame : public MachineTest {};

// --- port-I/O guard ------------------------------------------------------------

TEST_F(QuorlanFrame, WithoutPortIoEveryHardwareOperationFailsWithoutTouchingAPort) {
    // The fault has to be in place before the object is built, because construction already tries
    // to start port I/O; the other tests use their objects without calling Initialize.
    vmsim::faultInitFail(-1);
    CQuorlan q;
    // Cleared after construction, so that the check for an empty log covers only the calls in the
    // table.
    vmsim::clearAccessLog();

    // 77 is neither 0 nor a result expected below, so an output that was written can be told from
    // one left alone. The power board gets a variable of its own because its output is the one
    // that must survive.
    int i = 77, board = 77;
    unsigned u = 77;
    float f = 77.0f;
    unsigned char h = 77, m = 77, s = 77;
    CQuorlan::ECOM2Type t = CQuorlan::COM2_TYPE_RS485;
    struct Row {
        const char *name;
        std::function<int()> call;
    };
    // Building the table calls nothing. The lambdas capture by reference and run in table order,
    // so getters that share a variable overwrite each other's output and only the last one to
    // write it shows afterwards.
    const Row rows[] = {
        {"InputVoltageSet", [&] { return q.vPM_InputVoltageSet(12); }},
        {"InputVoltageGet", [&] { return q.vPM_InputVoltageGet(&i); }},
        {"12VStartupSet", [&] { return q.vPM_12VStartupSet(12.0f); }},
        {"12VStartupGet", [&] { return q.vPM_12VStartupGet(&f); }},
        {"12VShutdownSet", [&] { return q.vPM_12VShutdownSet(11.0f); }},
        {"24VStartupSet", [&] { return q.vPM_24VStartupSet(24.0f); }},
        {"24VShutdownGet", [&] { return q.vPM_24VShutdownGet(&f); }},
        {"36VStartupGet", [&] { return q.vPM_36VStartupGet(&f); }},
        {"36VShutdownSet", [&] { return q.vPM_36VShutdownSet(34.0f); }},
        {"48VStartupSet", [&] { return q.vPM_48VStartupSet(47.0f); }},
        {"48VShutdownGet", [&] { return q.vPM_48VShutdownGet(&f); }},
        {"PowerOnTimerEnable", [&] { return q.vPM_PowerOnTimerEnable(1); }},
        {"PowerOnTimerEnableStatus", [&] { return q.vPM_PowerOnTimerEnableStatus(&i); }},
        {"PowerOffTimerEnable", [&] { return q.vPM_PowerOffTimerEnable(1); }},
        {"PowerOffTimerEnableStatus", [&] { return q.vPM_PowerOffTimerEnableStatus(&i); }},
        {"PowerOnDelaySet", [&] { return q.vPM_PowerOnDelaySet(2); }},
        {"PowerOnDelayGet", [&] { return q.vPM_PowerOnDelayGet(&u); }},
        {"PowerOffDelaySet", [&] { return q.vPM_PowerOffDelaySet(2); }},
        {"PowerOffDelayGet", [&] { return q.vPM_PowerOffDelayGet(&u); }},
        {"ACCStatus", [&] { return q.vPM_ACCStatus(&i); }},
        {"ACCSenseModeSetting", [&] { return q.vPM_ACCSenseModeSetting(1); }},
        {"ACCSenseModeGetting", [&] { return q.vPM_ACCSenseModeGetting(&i); }},
        {"WakeOnACCSwitch", [&] { return q.WU_WakeOnACCSwitch(1); }},
        {"WakeOnACCStatus", [&] { return q.WU_WakeOnACCStatus(&i); }},
        {"PowerButtonSetting", [&] { return q.vPM_PowerButtonSetting(1); }},
        {"PowerButtonGetting", [&] { return q.vPM_PowerButtonGetting(&i); }},
        {"ExtennalPowerSetting", [&] { return q.vPM_ExtennalPowerSetting(1); }},
        {"ExtennalPowerGetting", [&] { return q.vPM_ExtennalPowerGetting(&i); }},
        {"LP3800PowerBoard", [&] { return q.vPM_LP3800PowerBoard(&board); }},
        {"WakeOn4in1Switch", [&] { return q.vPM_WakeOn4in1Switch(1, 1, 1, 1); }},
        {"UPSBatteryCapacity", [&] { return q.vUPSBatteryCapacity(&i); }},
        {"VehicleBatteryVoltage", [&] { return q.vVehicleBatteryVoltage(&i); }},
        {"WakeOnRTCSwitch", [&] { return q.vWU_WakeOnRTCSwitch(1); }},
        {"WakeOnRTCStatus", [&] { return q.vWU_WakeOnRTCStatus(&i); }},
        {"WakeOnRTCTimer", [&] { return q.vWU_WakeOnRTCTimer(1, 2, 3); }},
        {"WakeOnRTCTimerStatus", [&] { return q.vWU_WakeOnRTCTimerStatus(&h, &m, &s); }},
        {"WakeOnSMSSwitch", [&] { return q.vWU_WakeOnSMSSwitch(1); }},
        {"WakeOnSMSStatus", [&] { return q.vWU_WakeOnSMSStatus(&i); }},
        {"EmergencyButtonStatus", [&] { return q.EB_EmergencyButtonStatus(&i); }},
        {"EmergencyButtonReset", [&] { return q.EB_EmergencyButtonReset(); }},
        {"WatchdogTimerSwitch on", [&] { return q.vTimer_WatchdogTimerSwitch(1); }},
        {"WatchdogTimerSwitch off", [&] { return q.vTimer_WatchdogTimerSwitch(0); }},
        {"WatchdogTimerStatus", [&] { return q.vTimer_WatchdogTimerStatus(&i); }},
        {"WatchdogTimerSet", [&] { return q.vTimer_WatchdogTimerSet(3); }},
        {"WatchdogTimerGet", [&] { return q.vTimer_WatchdogTimerGet(&h); }},
        {"WatchdogTimerReset", [&] { return q.vTimer_WatchdogTimerReset(); }},
        {"COM1VoltageSet", [&] { return q.vIO_COM1VoltageSet(12); }},
        {"COM1VoltageGet", [&] { return q.vIO_COM1VoltageGet(&h); }},
        {"COM2TypeSet", [&] { return q.vIO_COM2TypeSet(CQuorlan::COM2_TYPE_RS485); }},
        {"COM2TypeGet", [&] { return q.vIO_COM2TypeGet(&t); }},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(row.call(), 0) << row.name;
        EXPECT_EQ(q.getLastErrorNumber(), kPortIoNotReady) << row.name;
    }
    EXPECT_TRUE(vmsim::accessLog().empty()) << "no port may be touched without port I/O";
    EXPECT_EQ(board, 77) << "the power board output keeps the caller's preset";

    // Getters leave defined outputs, not what the caller's variable held.
    int acc = 77;
    // Many rows above wrote to i, so a fresh variable ties the 0 to this one call.
    EXPECT_EQ(q.vPM_ACCStatus(&acc), 0);
    EXPECT_EQ(acc, 0);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(t, CQuorlan::COM2_TYPE_NONE);

    // What needs no port still works.
    EXPECT_EQ(q.vTimer_WatchdogTimerSimulate(), 1);
    // Only a lookup from key code to button, which is why it works while port I/O is down.
    EXPECT_EQ(q.EB_EmergencyButton(0x56), CQuorlan::HARD_BUTTON_2);
    EXPECT_EQ(q.vBC_DimmingTable(1, 2), 1);

    // Once the driver can start, Initialize brings the object up.
    vmsim::clearFaults();
    // The fault must be cleared first, or Initialize would meet the same refusal as the
    // constructor. That it worked is shown by the getter below, which now reads the EC.
    q.Initialize();
    int volts = 0;
    EXPECT_EQ(q.vPM_InputVoltageGet(&volts), 1);
    EXPECT_EQ(volts, 12);
}

TEST_F(QuorlanFrame, NullOutputsFailAsInvalidArgument) {
    // Port I/O is up here, so the failures come from the null pointers and not from the port-I/O
    // guard. The brightness getter, which does not depend on port I/O, reports the same error
    // number.
    CQuorlan q;
    EXPECT_EQ(q.vPM_InputVoltageGet(nullptr), 0);
    EXPECT_EQ(q.getLastErrorNumber(), kInvalidArgument);
    EXPECT_EQ(q.vPM_12VStartupGet(nullptr), 0);
    EXPECT_EQ(q.vWU_WakeOnRTCTimerStatus(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(q.vBC_BrightnessValueGet(nullptr), 0);
    EXPECT_EQ(q.getLastErrorNumber(), kInvalidArgument);
}

// --- copies, Initialize, Uninitialize ------------------------------------------

TEST_F(QuorlanFrame, CopiesOwnTheirObjectsAndPortReference) {
    CQuorlan original;
    // k12VStartup accepts only 11.5 to 12.5 V, so 99 V is refused and leaves an error number that
    // the copies can be compared by.
    EXPECT_EQ(original.vPM_12VStartupSet(99.0f), 0);  // leaves 0x80000003 to be copied
    original.vPM_GSMSerialPortSet(7);
    {
        CQuorlan copy(original);
        EXPECT_EQ(copy.getLastErrorNumber(), kInvalidArgument);
        // Built in full before it is assigned to, so the assignment meets an object that already
        // has its own objects and port-I/O reference.
        CQuorlan assigned;
        assigned = original;
        assigned = assigned;  // self-assignment changes nothing
        EXPECT_EQ(assigned.getLastErrorNumber(), kInvalidArgument);
        int on = -1;
        // One copy is tried through the power scheme and the other through the EC, so both kinds
        // of access are exercised on copied objects.
        EXPECT_EQ(copy.vBC_AutoDimmingStatusGet(&on), 1);
        EXPECT_EQ(assigned.vVehicleBatteryVoltage(&on), 1);
    }  // the copies are gone: each gave back only its own reference and objects

    // The original still holds its port-I/O reference: with the driver now
    // refusing to start, a new object rides on that reference.
    vmsim::faultInitFail(-1);
    CQuorlan later;
    int volts = 0;
    EXPECT_EQ(later.vPM_InputVoltageGet(&volts), 1) << "a copy released the original's port-I/O reference";
    vmsim::clearFaults();

    // And its own owned objects are intact.
    int value = -1;
    // Both calls rely on objects that the original owns. Had the copies shared them, the copies'
    // destructors would have freed them by now.
    EXPECT_EQ(original.vBC_BrightnessValueGet(&value), 1);
    EXPECT_EQ(original.vUPSBatteryCapacity(&value), 1);
    EXPECT_EQ(value, 85);
}

TEST_F(QuorlanFrame, UninitializeStopsHardwareAndBrightnessUntilInitialize) {
    CQuorlan q;
    EXPECT_TRUE(q.Uninitialize());
    int value = 5;
    EXPECT_EQ(q.vVehicleBatteryVoltage(&value), 0);
    EXPECT_EQ(q.getLastErrorNumber(), kPortIoNotReady);
    // Brightness needs no port I/O, so its failure shows that Uninitialize also takes away what
    // the brightness calls use. They report this with an error number of their own.
    EXPECT_EQ(q.vBC_BrightnessValueSet(40), 0);
    EXPECT_EQ(q.getLastErrorNumber(), kBrightnessUnavailable);
    // Set again so that the 0 checked below must have been written by this failing call.
    value = 5;
    EXPECT_EQ(q.vBC_AutoDimmingStatusGet(&value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(q.Uninitialize()) << "a second Uninitialize does nothing more";
    EXPECT_TRUE(q.Initialize());
    EXPECT_EQ(q.vVehicleBatteryVoltage(&value), 1);
    // 12800 is 0x3200, the battery word in the simulated EC at the start, so this value proves
    // that the EC is read again.
    EXPECT_EQ(value, 12800);
    EXPECT_EQ(q.vBC_BrightnessValueGet(&value), 1);
}

TEST_F(QuorlanFrame, RepeatedInitializeReplacesTheOwnedObjects) {
    {
        CQuorlan q;
        // The constructor has already initialized the object, so these two calls make three in
        // all. Each must release or reuse what the one before left, because only one Uninitialize
        // follows.
        EXPECT_TRUE(q.Initialize());
        EXPECT_TRUE(q.Initialize());
        int value = -1;
        EXPECT_EQ(q.vBC_BrightnessValueGet(&value), 1);
        EXPECT_EQ(q.vUPSBatteryCapacity(&value), 1);
        EXPECT_EQ(value, 85);
        EXPECT_TRUE(q.Uninitialize());
    }  // the destructor after Uninitialize frees nothing twice
    // A new object that can read the EC shows that the repeated calls left port I/O usable for
    // others.
    CQuorlan again;
    int volts = 0;
    EXPECT_EQ(again.vPM_InputVoltageGet(&volts), 1);
}

TEST_F(QuorlanFrame, UpsCapacityTraceShowsTheWords) {
    // Model 7 belongs to the family that works from two capacity words, 0x0A/0x0B for the
    // remaining and 0x0C/0x0D for the full capacity. 0x0320 is 800 and 0x0384 is 900.
    ASSERT_TRUE(vmsim::selectModel(7));
    SetEc(0x0A, 0x20);  // 800
    SetEc(0x0B, 0x03);
    SetEc(0x0C, 0x84);  // 900
    SetEc(0x0D, 0x03);
    CQuorlan q;
    StdoutCapture out;
    int percent = -1;
    EXPECT_EQ(q.vUPSBatteryCapacity(&percent), 1);
    // The two words as read (low byte first) and the remaining capacity scaled by 1.25.
    std::string text = out.Stop();
    // The leading newline in each expected text makes the match begin at the start of a line.
    for (const char *line : {"\nwtemp1 = 800\n", "\nwtemp2 = 900\n", "\nwtemp3 = 1000\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in:\n" << text;
    // 800 x 1.25 is 1000, which against 900 would be 111 percent; the result is capped at 100.
    EXPECT_EQ(percent, 100);
}

// The error number stays until another failure replaces it. A caller must therefore go by the
// return value first, since the number may stem from an earlier call.
TEST_F(QuorlanFrame, SuccessDoesNotClearTheLastError) {
    CQuorlan q;
    EXPECT_EQ(q.vWU_WakeOnRTCTimer(24, 0, 0), 0);
    EXPECT_EQ(q.getLastErrorNumber(), kInvalidArgument);
    int volts = 0;
    EXPECT_EQ(q.vPM_InputVoltageGet(&volts), 1);
    EXPECT_EQ(q.getLastErrorNumber(), kInvalidArgument);
}

// --- supply system -----------------------------------------------------------------

TEST_F(QuorlanFrame, InputVoltageSetWritesOneHotSupplySystem) {
    // The four known systems take bits 1 to 4. Every other voltage in the table, zero and negative
    // ones included, is stored as bit 0, the 9 V system, and the call still succeeds.
    const struct {
        int volts;
        uint8_t reg;
    } rows[] = {{12, 0x02}, {24, 0x04}, {36, 0x08}, {48, 0x10}, {9, 0x01}, {60, 0x01}, {0, 0x01}, {-12, 0x01}};
    CQuorlan q;
    for (const auto &row : rows) {
        // Starting from all ones shows that the setter replaces the whole byte; merging its bit
        // into the old value would leave 0xFF.
        SetEc(0x90, 0xFF);
        EXPECT_EQ(q.vPM_InputVoltageSet(row.volts), 1) << row.volts;
        EXPECT_EQ(Ec(0x90), row.reg) << row.volts;
    }
}

TEST_F(QuorlanFrame, InputVoltageGetReportsLowestSetBit) {
    // The lowest set bit among bits 0 to 4 decides: 0x06 has bits 1 and 2 and reads as 12, 0x18
    // has bits 3 and 4 and reads as 36. With none of these bits set, as in 0x00, 0x20 and 0xE0,
    // the answer is 9.
    const struct {
        uint8_t reg;
        int volts;
    } rows[] = {{0x01, 9}, {0x02, 12}, {0x04, 24}, {0x08, 36}, {0x10, 48}, {0x06, 12},
                {0x18, 36}, {0x00, 9}, {0x20, 9}, {0xE0, 9}, {0x1E, 12}};
    CQuorlan q;
    for (const auto &row : rows) {
        SetEc(0x90, row.reg);
        int volts = -1;
        EXPECT_EQ(q.vPM_InputVoltageGet(&volts), 1);
        EXPECT_EQ(volts, row.volts) << "EC 0x90 = " << int(row.reg);
    }
}

TEST_F(QuorlanFrame, ThresholdGettersClampToTheHighestStep) {
    CQuorlan q;
    // 0xFF lies above every maxStep, so each getter must fall back to its highest step. For 0xB1
    // that is step 20: 20 / 10 + 35.002 = 37.002. For 0x92 it is step 10: 1.0 + 11.5 = 12.5.
    const struct {
        uint32_t reg;
        int (CQuorlan::*get)(float *);
        float volts;
    } rows[] = {
        {0x92, &CQuorlan::vPM_12VStartupGet, 12.5f},  {0x91, &CQuorlan::vPM_12VShutdownGet, 11.5f},
        {0x94, &CQuorlan::vPM_24VStartupGet, 25.0f},  {0x93, &CQuorlan::vPM_24VShutdownGet, 23.0f},
        {0xB1, &CQuorlan::vPM_36VStartupGet, 37.002f}, {0xB0, &CQuorlan::vPM_36VShutdownGet, 35.002f},
        {0xB3, &CQuorlan::vPM_48VStartupGet, 48.502f}, {0xB2, &CQuorlan::vPM_48VShutdownGet, 46.502f},
    };
    for (const auto &row : rows) {
        SetEc(row.reg, 0xFF);
        float volts = 0;
        EXPECT_EQ((q.*row.get)(&volts), 1);
        // The tolerance absorbs float rounding but is far smaller than the 0.002 in the 36 V and
        // 48 V getter bases, so a getter that used the setter's base would fail here.
        EXPECT_NEAR(volts, row.volts, 1e-4) << "EC " << std::hex << row.reg;
    }
    StdoutCapture out;
    float volts = 0;
    // The register still holds 0xFF from the loop. The trace shows the raw byte as read, not the
    // step it was limited to.
    q.vPM_36VStartupGet(&volts);
    EXPECT_NE(out.Stop().find("\n the EC address 0xb1 = 0xff ! \n"), std::string::npos);
}

// --- delays, ignition, flags ------------------------------------------------------

TEST_F(QuorlanFrame, PowerOnDelayIsOneHotIndex) {
    CQuorlan q;
    // Index n from 1 to 8 is stored as 1 << (n - 1), so 3 gives 0x04 and 8 gives 0x80. An index
    // outside that range is stored as 0x01, the same as index 1, and the call still returns 1.
    const struct {
        unsigned index;
        uint8_t reg;
    } sets[] = {{1, 0x01}, {2, 0x02}, {3, 0x04}, {8, 0x80}, {0, 0x01}, {9, 0x01}, {100, 0x01}};
    for (const auto &row : sets) {
        SetEc(0x95, 0x00);
        EXPECT_EQ(q.vPM_PowerOnDelaySet(row.index), 1);
        EXPECT_EQ(Ec(0x96), row.reg) << row.index;
        EXPECT_EQ(Ec(0x95), 0x00) << "the power-on timer enable is not touched";
    }
    // Reading gives the number of the lowest set bit, counted from 1: 0x0C has bits 2 and 3 set
    // and reads as 3. Only an empty byte reads as 0, so index 0 does not survive a round trip: it
    // is stored as 0x01 and comes back as 1.
    const struct {
        uint8_t reg;
        unsigned index;
    } gets[] = {{0x00, 0}, {0x01, 1}, {0x0C, 3}, {0x80, 8}, {0x40, 7}};
    for (const auto &row : gets) {
        SetEc(0x96, row.reg);
        // Both delay registers get the same byte because both getters must decode it alike.
        SetEc(0x97, row.reg);
        unsigned on = 99, off = 99;
        EXPECT_EQ(q.vPM_PowerOnDelayGet(&on), 1);
        EXPECT_EQ(q.vPM_PowerOffDelayGet(&off), 1);
        EXPECT_EQ(on, row.index);
        EXPECT_EQ(off, row.index);
    }
}

TEST_F(QuorlanFrame, PowerOffDelaySetEnablesTheTimerAndWritesTheDelay) {
    CQuorlan q;
    // Bit 0 is already set and must survive: enabling the power-off timer adds bit 1, which makes
    // 0x03. Delay index 4 is stored as 1 << 3 = 0x08.
    SetEc(0x95, 0x01);
    EXPECT_EQ(q.vPM_PowerOffDelaySet(4), 1);
    EXPECT_EQ(Ec(0x95), 0x03);
    EXPECT_EQ(Ec(0x97), 0x08);

    // A timer enable that does not take is recorded, yet the delay is written.
    SetEc(0x95, 0x00);
    // With writes to 0x95 having no effect, the read-back cannot show the enable bit. The return
    // value of 1 does not tell the caller this; only the error number does.
    vmsim::faultNoWrite(vmsim::Space::Ec, 0x95);
    EXPECT_EQ(q.vPM_PowerOffDelaySet(8), 1);
    EXPECT_EQ(q.getLastErrorNumber(), kReadBackMismatch);
    EXPECT_EQ(Ec(0x97), 0x80);
}

TEST_F(QuorlanFrame, UnverifiedFlagSwitchesChangeOnlyTheirBit) {
    CQuorlan q;
    // The four flags share EC register 0x98, so member pointers let one loop check each setter
    // with its getter and the seven bits it must leave alone.
    struct Row {
        const char *name;
        int (CQuorlan::*set)(int);
        int (CQuorlan::*get)(int *);
        uint8_t bit;
        bool setMeansOff;  // ACC sense: bit 7 set = sense mode off
    };
    const Row rows[] = {
        {"WakeOnACC", &CQuorlan::WU_WakeOnACCSwitch, &CQuorlan::WU_WakeOnACCStatus, 0x01, false},
        {"PowerButton", &CQuorlan::vPM_PowerButtonSetting, &CQuorlan::vPM_PowerButtonGetting, 0x08, false},
        {"ExternalPower", &CQuorlan::vPM_ExtennalPowerSetting, &CQuorlan::vPM_ExtennalPowerGetting, 0x10, false},
        {"ACCSense", &CQuorlan::vPM_ACCSenseModeSetting, &CQuorlan::vPM_ACCSenseModeGetting, 0x80, true},
    };
    for (const Row &row : rows) {
        // All zeros and all ones show a neighbouring bit that is wrongly set or cleared. 0x66 adds
        // a mixed pattern in which none of the four flags is set at the start.
        for (uint8_t start : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x66)}) {
            for (int on : {1, 0}) {
                SetEc(0x98, start);
                EXPECT_EQ((q.*row.set)(on), 1);
                // The comparison flips the meaning for ACC sense. Switching it on from 0xFF must
                // clear bit 7 and give 0x7F; switching it off from 0x66 must set it and give 0xE6.
                bool bitSet = (on != 0) != row.setMeansOff;
                uint8_t expected = bitSet ? (start | row.bit) : (start & ~row.bit);
                EXPECT_EQ(Ec(0x98), expected) << row.name << " on=" << on << " start=" << int(start);
                int state = -1;
                EXPECT_EQ((q.*row.get)(&state), 1);
                // The getter undoes the same inversion, so callers see 1 for on with all four
                // flags.
                EXPECT_EQ(state, on) << row.name;
            }
        }
    }
    StdoutCapture out;
    // Bit 0 is set beforehand so that the trace can show both the byte as read, 0x1, and the byte
    // to be written, 0x1 | 0x08 = 0x9.
    SetEc(0x98, 0x01);
    q.vPM_PowerButtonSetting(1);
    std::string text = out.Stop();
    EXPECT_NE(text.find("vPM_PowerButtonSetting,read from 0x98=0x1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("vPM_PowerButtonSetting, to be set = 0x9\n"), std::string::npos) << text;
}

TEST_F(QuorlanFrame, WakeOn4in1WritesFourBitsAtOnce) {
    CQuorlan q;
    // 0x06 sets bits 1 and 2, which belong to none of the four flags and must stay. Arguments one
    // and three then add 0x80 and 0x08, which makes 0x8E.
    SetEc(0x98, 0x06);
    EXPECT_EQ(q.vPM_WakeOn4in1Switch(1, 0, 1, 0), 1);
    EXPECT_EQ(Ec(0x98), 0x8E);
    int sense = -1;
    // The first argument runs opposite to vPM_ACCSenseModeSetting: a 1 here sets bit 7, whereas a
    // 1 given to that setter clears it.
    q.vPM_ACCSenseModeGetting(&sense);
    EXPECT_EQ(sense, 0) << "the first argument switches ACC sense off";
    // Any non-zero argument counts as on, as the 5 shows. Bits 7 and 3 from the first call are
    // cleared again, and 0x06 | 0x01 | 0x10 gives 0x17.
    EXPECT_EQ(q.vPM_WakeOn4in1Switch(0, 5, 0, 1), 1);
    EXPECT_EQ(Ec(0x98), 0x17);
}

TEST_F(QuorlanFrame, IgnitionAndPowerBoard) {
    CQuorlan q;
    // Bit 0 is the ignition state. For the power board, 0x20 gives 0 and wins over 0x10, which
    // gives 1. With neither bit set the call still returns 1 but writes nothing, so a caller must
    // preset the variable to recognise that case.
    const struct {
        uint8_t reg;
        int acc;
        int board;  // -5: caller's preset kept
    } rows[] = {{0x00, 0, -5}, {0x01, 1, -5}, {0x10, 0, 1}, {0x20, 0, 0}, {0x30, 0, 0}, {0x31, 1, 0}, {0x11, 1, 1}};
    for (const auto &row : rows) {
        SetEc(0x99, row.reg);
        int acc = -1, board = -5;
        EXPECT_EQ(q.vPM_ACCStatus(&acc), 1);
        EXPECT_EQ(acc, row.acc) << int(row.reg);
        EXPECT_EQ(q.vPM_LP3800PowerBoard(&board), 1);
        EXPECT_EQ(board, row.board) << int(row.reg);
    }
}

// --- batteries -----------------------------------------------------------------------

TEST_F(QuorlanFrame, VehicleBatteryIsMillivoltsLowByteFirst) {
    CQuorlan q;
    // The value is low byte + 256 x high byte, already in millivolts: 0x3220 is 12832 and 0x6D60
    // is 28000. The word is unsigned, so 0xFFFF reads as 65535 and not as -1.
    const struct {
        uint8_t lo, hi;
        int mv;
    } rows[] = {{0x20, 0x32, 12832}, {0x00, 0x00, 0}, {0xFF, 0xFF, 65535}, {0x60, 0x6D, 28000}};
    for (const auto &row : rows) {
        SetEc(0x9B, row.lo);
        SetEc(0x9C, row.hi);
        int mv = -1;
        EXPECT_EQ(q.vVehicleBatteryVoltage(&mv), 1);
        EXPECT_EQ(mv, row.mv);
    }
}

// One UPS reading and its expected outcome. full is not used for models of the percentage family,
// and an error of 0 means that the error number is not checked.
struct UpsRow {
    int model;
    int remaining;  // models 4, 7, 8: EC 0x0A word; others: EC 0x06 word
    int full;       // models 4, 7, 8: EC 0x0C word
    int result;
    int percent;    // -1: the output is not asserted
    int error;
};

class QuorlanUps : public QuorlanFrame, public ::testing::WithParamInterface<UpsRow> {};

TEST_P(QuorlanUps, CapacityPerModelFamily) {
    const UpsRow &row = GetParam();
    ASSERT_TRUE(vmsim::selectModel(row.model));
    // This split must match the one CQuorlan makes, since it decides which registers hold the
    // row's values and which hold the decoy.
    bool words = row.model == 4 || row.model == 7 || row.model == 8;
    // Plant a value in the registers of the other family, which must not be read.
    if (words) {
        SetEc(0x0A, row.remaining & 0xFF);
        SetEc(0x0B, row.remaining >> 8);
        SetEc(0x0C, row.full & 0xFF);
        SetEc(0x0D, row.full >> 8);
        // 33 would pass as a valid percentage, so reading the wrong register would give a wrong
        // number instead of going unnoticed.
        SetEc(0x06, 33);
        SetEc(0x07, 0);
    } else {
        SetEc(0x06, row.remaining & 0xFF);
        SetEc(0x07, row.remaining >> 8);
        // A remaining capacity of 0 makes the two-word family fail, so a percentage model that
        // read these registers by mistake would not return 1.
        SetEc(0x0A, 0);
        SetEc(0x0B, 0);
    }
    CQuorlan q;
    int percent = -7;
    EXPECT_EQ(q.vUPSBatteryCapacity(&percent), row.result);
    if (row.percent >= 0) {
        EXPECT_EQ(percent, row.percent);
    }
    if (row.error) {
        EXPECT_EQ(q.getLastErrorNumber(), row.error);
    }
}

// The scaled capacity is cut to a whole number before the division and the percentage is cut
// again: 43 x 1.25 = 53.75 becomes 53, and 1000 x 1.25 = 1250 of 2000 is 62.5, given as 62. A zero
// in either word fails with output 0. In the percentage family a word above 100 fails too, but is
// still handed to the caller.
INSTANTIATE_TEST_SUITE_P(
    Rows, QuorlanUps,
    ::testing::Values(
        // models 4, 7, 8: remaining x 1.25 against full, single precision, truncated
        UpsRow{7, 800, 900, 1, 100, 0}, UpsRow{7, 400, 1000, 1, 50, 0}, UpsRow{4, 1700, 2000, 1, 100, 0},
        UpsRow{8, 1000, 2000, 1, 62, 0},
        UpsRow{8, 43, 100, 1, 52, 0},  // 53/100 x 100 in single precision is 52.99999 -> 52
        UpsRow{4, 46, 100, 1, 57, 0},  // 57/100 x 100: single precision 57 (double would give 56)
        UpsRow{7, 0, 1000, 0, 0, kBatteryRead}, UpsRow{7, 500, 0, 0, 0, kBatteryRead},
        // other models: the EC word is the percentage
        UpsRow{1, 85, 0, 1, 85, 0}, UpsRow{5, 100, 0, 1, 100, 0}, UpsRow{2, 0, 0, 1, 0, 0},
        UpsRow{1, 101, 0, 0, 101, kBatteryRead}, UpsRow{6, 0x0150, 0, 0, 0x150, kBatteryRead},
        UpsRow{0, 42, 0, 1, 42, 0}));

// --- RTC alarm ---------------------------------------------------------------------

TEST_F(QuorlanFrame, RtcAlarmIsWrittenAsBcdInHourMinuteSecondOrder) {
    // Each value is stored with its tens in the high nibble and its units in the low one, so 59
    // becomes 0x59 and not 0x3B.
    const struct {
        unsigned char h, m, s;
        uint8_t bh, bm, bs;
    } rows[] = {{23, 59, 59, 0x23, 0x59, 0x59}, {0, 0, 0, 0x00, 0x00, 0x00},
                {9, 5, 7, 0x09, 0x05, 0x07},    {12, 30, 45, 0x12, 0x30, 0x45},
                {10, 10, 10, 0x10, 0x10, 0x10}};
    CQuorlan q;
    for (const auto &row : rows) {
        // Cleared for each row, as the port writes are compared with this row's exact sequence.
        vmsim::clearAccessLog();
        EXPECT_EQ(q.vWU_WakeOnRTCTimer(row.h, row.m, row.s), 1);
        EXPECT_EQ(Rtc(0x05), row.bh);
        EXPECT_EQ(Rtc(0x03), row.bm);
        EXPECT_EQ(Rtc(0x01), row.bs);
        // Port 0x70 selects the RTC register and 0x71 carries its data, so every index write must
        // come directly before its value.
        std::vector<std::pair<int, int>> expected = {{0x70, 0x05}, {0x71, row.bh}, {0x70, 0x03},
                                                     {0x71, row.bm}, {0x70, 0x01}, {0x71, row.bs}};
        EXPECT_EQ(PortWrites(0x70, 0x71), expected);
        unsigned char h = 99, m = 99, s = 99;
        EXPECT_EQ(q.vWU_WakeOnRTCTimerStatus(&h, &m, &s), 1);
        EXPECT_EQ(h, row.h);
        EXPECT_EQ(m, row.m);
        EXPECT_EQ(s, row.s);
    }
}

TEST_F(QuorlanFrame, RtcAlarmOutsideTheDayIsRefusedAndNothingWritten) {
    // Some rows break one limit only. In 23:59:60 the hour and minute are valid, so it passes only
    // if all three values are checked before the first is written.
    const struct {
        unsigned char h, m, s;
    } rows[] = {{24, 0, 0}, {30, 75, 0}, {0, 60, 0}, {0, 0, 60}, {255, 255, 255}, {23, 59, 60}};
    CQuorlan q;
    // Three different values that no row would write, so that a partly written alarm would show up
    // in the checks at the end.
    SetRtc(0x05, 0x11);
    SetRtc(0x03, 0x22);
    SetRtc(0x01, 0x33);
    for (const auto &row : rows) {
        vmsim::clearAccessLog();
        EXPECT_EQ(q.vWU_WakeOnRTCTimer(row.h, row.m, row.s), 0);
        EXPECT_EQ(q.getLastErrorNumber(), kInvalidArgument);
        EXPECT_TRUE(vmsim::accessLog().empty()) << int(row.h) << ":" << int(row.m) << ":" << int(row.s);
    }
    EXPECT_EQ(Rtc(0x05), 0x11);
    EXPECT_EQ(Rtc(0x03), 0x22);
    EXPECT_EQ(Rtc(0x01), 0x33);
}

TEST_F(QuorlanFrame, RtcAlarmDecodeAcceptsUpTo24And60) {
    // The decoder takes high nibble x 10 + low nibble without requiring decimal digits: 0x1A gives
    // 20 and 0x3C gives 42. A result above 24 for the hour, or above 60 for the others, becomes 0
    // while the call still returns 1. The limits are one higher than the setter's, so 24 and 60
    // can be read but not set.
    const struct {
        uint8_t bh, bm, bs;
        unsigned char h, m, s;
    } rows[] = {{0x24, 0x60, 0x00, 24, 60, 0}, {0x25, 0x61, 0x61, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0, 0, 0},
                {0x07, 0x08, 0x09, 7, 8, 9},   {0x1A, 0x0A, 0x3C, 20, 10, 42}};
    CQuorlan q;
    for (const auto &row : rows) {
        SetRtc(0x05, row.bh);
        SetRtc(0x03, row.bm);
        SetRtc(0x01, row.bs);
        unsigned char h = 99, m = 99, s = 99;
        EXPECT_EQ(q.vWU_WakeOnRTCTimerStatus(&h, &m, &s), 1);
        EXPECT_EQ(h, row.h) << std::hex << int(row.bh);
        EXPECT_EQ(m, row.m) << std::hex << int(row.bm);
        EXPECT_EQ(s, row.s) << std::hex << int(row.bs);
    }
}

// --- emergency button ----------------------------------------------------------------

TEST_F(QuorlanFrame, EmergencyButtonKeyTable) {
    CQuorlan q;
    // Several key codes share a button, and unknown codes give HARD_BUTTON_NONE. 0x155 checks that
    // the whole number is compared; cut to a byte it would match 0x55.
    const struct {
        unsigned key;
        CQuorlan::EHardButton button;
    } rows[] = {{0x55, CQuorlan::HARD_BUTTON_1}, {0x70, CQuorlan::HARD_BUTTON_1}, {0x56, CQuorlan::HARD_BUTTON_2},
                {0x3F, CQuorlan::HARD_BUTTON_2}, {0x60, CQuorlan::HARD_BUTTON_3}, {0x40, CQuorlan::HARD_BUTTON_NONE},
                {0x00, CQuorlan::HARD_BUTTON_NONE}, {0x155, CQuorlan::HARD_BUTTON_NONE}};
    vmsim::clearAccessLog();
    for (const auto &row : rows)
        EXPECT_EQ(q.EB_EmergencyButton(row.key), row.button) << std::hex << row.key;
    EXPECT_TRUE(vmsim::accessLog().empty());
}

TEST_F(QuorlanFrame, EmergencyButtonOnlyOnModel5) {
    for (int model = 0; model <= 8; ++model) {
        ASSERT_TRUE(vmsim::selectModel(model));
        CQuorlan q;
        SetEc(0x9A, 0x08);
        // Cleared after the object is built and the pressed bit planted, so that the writes seen
        // below come from the button calls alone.
        vmsim::clearAccessLog();
        int pressed = -1;
        if (model == 5) {
            EXPECT_EQ(q.EB_EmergencyButtonStatus(&pressed), 1);
            EXPECT_EQ(pressed, 1);
            EXPECT_EQ(q.EB_EmergencyButtonReset(), 1);
            EXPECT_EQ(Ec(0x9A) & 0x08, 0) << "the EC clears the pressed state";
            // The reset is a request through bit 0 of 0xA2, and the EC answers by clearing bit 3
            // of 0x9A. Only bit 0 is compared, which leaves the other bits of 0xA2 open.
            auto writes = vmsim::ecWrites();
            ASSERT_FALSE(writes.empty());
            EXPECT_EQ(writes.back().first, 0xA2);
            EXPECT_EQ(writes.back().second & 0x01, 0x01);
            EXPECT_EQ(q.EB_EmergencyButtonStatus(&pressed), 1);
            EXPECT_EQ(pressed, 0);
        } else {
            EXPECT_EQ(q.EB_EmergencyButtonStatus(&pressed), 0) << model;
            EXPECT_EQ(q.getLastErrorNumber(), kModelNotSupported);
            // The refused getter still writes 0, so the caller's -1 does not remain.
            EXPECT_EQ(pressed, 0);
            EXPECT_EQ(q.EB_EmergencyButtonReset(), 0);
            EXPECT_EQ(q.getLastErrorNumber(), kModelNotSupported);
            // The model is checked before anything is written, so on other models the reset leaves
            // the EC, including the planted bit in 0x9A, as it was.
            EXPECT_TRUE(vmsim::ecWrites().empty()) << model;
            EXPECT_EQ(Ec(0x9A), 0x08);
        }
    }
}

}  // namespace
