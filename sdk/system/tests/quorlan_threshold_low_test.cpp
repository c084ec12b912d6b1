// 12 V and 24 V start-up and shut-down thresholds against the simulated EC.
#include "quorlan_threshold_cases.h"

using namespace qtest;

namespace {

// Getter and setter share one base here, so a stored value reads back unshifted. The step limit is
// the range in tenths of a volt: 21 to 23 V gives 20.
INSTANTIATE_TEST_SUITE_P(
    Rows, QuorlanThreshold,
    ::testing::Values(
        ThresholdRow{"12V shutdown", &CQuorlan::vPM_12VShutdownSet, &CQuorlan::vPM_12VShutdownGet, 0x91, 10.5, 11.5, 10,
                     10.5},
        ThresholdRow{"12V startup", &CQuorlan::vPM_12VStartupSet, &CQuorlan::vPM_12VStartupGet, 0x92, 11.5, 12.5, 10,
                     11.5},
        ThresholdRow{"24V shutdown", &CQuorlan::vPM_24VShutdownSet, &CQuorlan::vPM_24VShutdownGet, 0x93, 21, 23, 20, 21},
        ThresholdRow{"24V startup", &CQuorlan::vPM_24VStartupSet, &CQuorlan::vPM_24VStartupGet, 0x94, 23, 25, 20, 23}));

class QuorlanThresholdEdges : public MachineTest {};

TEST_F(QuorlanThresholdEdges, HalfStepRoundingAndEnds) {
    CQuorlan q;
    const struct {
        int (CQuorlan::*set)(float);
        float volts;
        uint32_t reg;
        int result;
        int step;  // -1: nothing stored
    } rows[] = {
        {&CQuorlan::vPM_12VStartupSet, 11.5f, 0x92, 1, 0},   {&CQuorlan::vPM_12VStartupSet, 12.5f, 0x92, 1, 10},
        {&CQuorlan::vPM_12VStartupSet, 12.51f, 0x92, 0, -1}, {&CQuorlan::vPM_24VShutdownSet, 21.96f, 0x93, 1, 10},
        {&CQuorlan::vPM_24VShutdownSet, 21.94f, 0x93, 1, 9}, {&CQuorlan::vPM_12VShutdownSet, 10.549f, 0x91, 1, 0},
        {&CQuorlan::vPM_12VShutdownSet, 10.551f, 0x91, 1, 1},
    };
    for (const auto &row : rows) {
        // Rows share registers, so without this marker, which is no valid step, the refused 12.51
        // V would find the 10 left by the row before.
        SetEc(row.reg, 0xEE);
        EXPECT_EQ((q.*row.set)(row.volts), row.result) << row.volts;
        EXPECT_EQ(Ec(row.reg), row.step < 0 ? 0xEE : row.step) << row.volts;
    }
}

}  // namespace
