// CSolvey's GPS module switch and state, over-current acknowledge and EC
// temperature against the simulated computer, on every model.
#include "solvey_test_support.h"

#include <vmsim/control.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace solveytest;

// The parameter is the model number. Faults and the access log are cleared before each test,
// because the simulated computer would otherwise carry them over from the test before.
class SolveyEcTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_TRUE(vmsim::selectModel(GetParam()));
        vmsim::clearFaults();
        vmsim::clearAccessLog();
    }
};

// The expected split is stated here independently of the library, whose own function is local to
// its source file. A change of models has to be made in both places.
bool keepsGpsInEcRam(int model) { return model == 7 || model == 8; }

// The steps form one sequence: each starts from the register value that the step before it left,
// so their order cannot be changed without working out the expected bytes again.
TEST_P(SolveyEcTest, GpsSwitchAndAcknowledgeChangeOnlyTheirOwnBitsOrSendTheCommands) {
    const int model = GetParam();
    CSolvey solvey;
    // Every bit set except GPS power (1) and acknowledge (4): the others must survive.
    vmsim::write(vmsim::Space::Ec, 0xBF, 0xED);
    vmsim::clearAccessLog();

    struct Step {
        const char *call;
        int arg;
        uint8_t ecAfter;    // models 7 and 8: EC 0xBF afterwards
        uint8_t command;    // other models: the EC command sent
        int gpsOn;          // the module state read afterwards
    };
    // From 0xED, setting bit 1 gives 0xEF and setting bit 4 gives 0xFF; clearing bit 1 then gives
    // 0xFD and clearing bit 4 returns to 0xED. The acknowledge alone never changes gpsOn on models
    // 7 and 8, which is why the same column serves both paths.
    const Step steps[] = {
        {"switch", 1, 0xEF, 0x1D, 1},
        {"ack", 1, 0xFF, 0x1D, 1},
        {"switch", 0, 0xFD, 0x1E, 0},
        {"ack", 0, 0xED, 0x1E, 0},
        {"switch", 5, 0xEF, 0x1D, 1},  // any non-zero value is on
        {"ack", 7, 0xFF, 0x1D, 1},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string(s.call) + "(" + std::to_string(s.arg) + ")");
        vmsim::clearAccessLog();
        int r = std::string(s.call) == "switch" ? solvey.vSR_GPSModuleSwitch(s.arg)
                                                : solvey.GPSAntennaOverCurrentAck(s.arg);
        EXPECT_EQ(r, 1);
        if (keepsGpsInEcRam(model)) {
            EXPECT_EQ(vmsim::read(vmsim::Space::Ec, 0xBF), s.ecAfter);
            EXPECT_TRUE(vmsim::ecCommandsSent().empty());
            // Fatal, because the next line indexes the first write. A single write also shows that
            // both bits are not switched in separate passes.
            ASSERT_EQ(vmsim::ecWrites().size(), 1u);
            EXPECT_EQ(vmsim::ecWrites()[0].first, 0xBF);
        } else {
            EXPECT_EQ(vmsim::ecCommandsSent(), std::vector<uint8_t>{s.command});
            EXPECT_TRUE(vmsim::ecWrites().empty());
            // On these models the simulated EC reflects the power command in bit 7 of CMOS 0x63,
            // the bit that the status call reads.
            EXPECT_EQ(vmsim::read(vmsim::Space::Cmos, 0x63) >> 7, s.gpsOn);
        }
        // -1 is neither possible answer, so a call that returned 1 without storing a state would
        // be noticed.
        int on = -1;
        ASSERT_EQ(solvey.vSR_GPSModuleStatus(&on), 1);
        EXPECT_EQ(on, s.gpsOn);
    }
}

TEST_P(SolveyEcTest, GpsStateComesFromTheModelsRegister) {
    const int model = GetParam();
    CSolvey solvey;
    // EC and CMOS disagree: the state shows which one the model reads.
    vmsim::write(vmsim::Space::Ec, 0xBF, 0x02);
    // 0x7F has every bit but 7 set, while EC 0x02 has only bit 1 set. Models 7 and 8 must
    // therefore say on and the others off.
    vmsim::write(vmsim::Space::Cmos, 0x63, 0x7F);
    int on = -1;
    ASSERT_EQ(solvey.vSR_GPSModuleStatus(&on), 1);
    EXPECT_EQ(on, keepsGpsInEcRam(model) ? 1 : 0);

    // Now the reverse: only bit 1 is clear in the EC byte and only bit 7 is set in CMOS, so
    // testing a wrong bit of the right register fails too.
    vmsim::write(vmsim::Space::Ec, 0xBF, 0xFD);
    vmsim::write(vmsim::Space::Cmos, 0x63, 0x80);
    ASSERT_EQ(solvey.vSR_GPSModuleStatus(&on), 1);
    EXPECT_EQ(on, keepsGpsInEcRam(model) ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Models, SolveyEcTest, ::testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 8),
                         [](const ::testing::TestParamInfo<int> &i) { return "Model" + std::to_string(i.param); });

TEST(SolveyTemperature, EcByteMinusFortyOverTheWholeRange) {
    ASSERT_TRUE(vmsim::selectModel(3));
    CSolvey solvey;
    // 0x7F and 0x80 lie on either side of the sign bit: a byte taken as signed would turn 0x80
    // into -168 instead of 88.
    const struct {
        uint8_t ec;
        float celsius;
    } rows[] = {{0x00, -40.0f}, {0x28, 0.0f}, {0x41, 25.0f}, {0x7F, 87.0f}, {0x80, 88.0f}, {0xFF, 215.0f}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.ec);
        vmsim::write(vmsim::Space::Ec, 0x70, row.ec);
        float t = -999.0f;
        ASSERT_EQ(solvey.vSR_TempSensorValueGet(&t), 1);
        EXPECT_EQ(t, row.celsius);
    }
}

TEST(SolveyPortIo, WithoutTheDriverEveryHardwareCallFailsAndTouchesNoPort) {
    ASSERT_TRUE(vmsim::selectModel(7));
    // The fault must be in place before the object is built, since the constructor is what starts
    // port I/O.
    vmsim::faultInitFail(-1);
    vmsim::write(vmsim::Space::Ec, 0xBF, 0x02);
    vmsim::clearAccessLog();
    {
        CSolvey solvey;
        int on = -1;
        float t = -999.0f;
        EXPECT_EQ(solvey.vSR_GPSModuleSwitch(0), 0);
        EXPECT_EQ(solvey.getLastErrorNumber(), kPortIoNotReady);
        EXPECT_EQ(solvey.vSR_GPSModuleStatus(&on), 0);
        EXPECT_EQ(solvey.GPSAntennaOverCurrentAck(1), 0);
        EXPECT_EQ(solvey.vSR_TempSensorValueGet(&t), 0);
        EXPECT_EQ(solvey.getLastErrorNumber(), kPortIoNotReady);
        // The readiness check comes before either output is written, so both starting values
        // survive.
        EXPECT_EQ(on, -1);
        EXPECT_EQ(t, -999.0f);
    }
    vmsim::clearFaults();
    // Only the failed start-up attempts show: no EC or CMOS port was touched.
    for (const vmsim::PortAccess &a : vmsim::accessLog())
        EXPECT_TRUE(a.port != 0x68 && a.port != 0x6C && a.port != 0x72 && a.port != 0x73) << a.port;
    // Bit 1 is still set although the switch was asked to clear it.
    EXPECT_EQ(vmsim::read(vmsim::Space::Ec, 0xBF), 0x02);

    // With the driver back, a new object works.
    CSolvey solvey;
    EXPECT_EQ(solvey.vSR_GPSModuleSwitch(0), 1);
    EXPECT_EQ(vmsim::read(vmsim::Space::Ec, 0xBF), 0x00);
}

TEST(SolveyPortIo, GpsSwitchTracesTheValueReadAndWritten) {
    ASSERT_TRUE(vmsim::selectModel(8));
    CSolvey solvey;
    vmsim::write(vmsim::Space::Ec, 0xBF, 0x40);
    // Capturing starts after construction, so the text comes from the switch call: 0x40 read, then
    // 0x40 | 0x02 = 0x42 written.
    StdoutCapture out;
    ASSERT_EQ(solvey.vSR_GPSModuleSwitch(1), 1);
    std::string text = out.text();
    EXPECT_NE(text.find("vSR_GPSModuleSwitch: read value 0x40, from 0xbf\n"), std::string::npos) << text;
    EXPECT_NE(text.find("vSR_GPSModuleSwitch: I'm going to set 0x42, to EC ADDR 0xbf\n"), std::string::npos) << text;
}

}  // namespace
