// Threshold round trips, shared by the two threshold test executables (each row
// takes about 0.55 s per step because every setter reads back after 500 ms).
#pragma once

#include "quorlan_test_support.h"

#include <cmath>
#include <limits>

namespace qtest {

struct ThresholdRow {
    const char *name;
    int (CQuorlan::*set)(float);
    int (CQuorlan::*get)(float *);
    uint32_t reg;
    double low, high;  // accepted range; low is the base of the setter
    int maxStep;
    double getBase;
};

inline std::ostream &operator<<(std::ostream &os, const ThresholdRow &r) { return os << r.name; }

class QuorlanThreshold : public MachineTest, public ::testing::WithParamInterface<ThresholdRow> {};

// Every step of the row: value -> stored step -> value read back.
TEST_P(QuorlanThreshold, EveryStepRoundTrips) {
    const ThresholdRow &row = GetParam();
    CQuorlan q;
    for (int step = 0; step <= row.maxStep; ++step) {
        float volts = static_cast<float>(row.low + step / 10.0);
        SetEc(row.reg, 0xEE);
        ASSERT_EQ((q.*row.set)(volts), 1) << row.name << " " << volts;
        EXPECT_EQ(Ec(row.reg), step) << row.name << " " << volts;
        float back = -1.0f;
        ASSERT_EQ((q.*row.get)(&back), 1);
        EXPECT_NEAR(back, row.getBase + step / 10.0, 1e-4) << row.name << " step " << step;
    }
}

// Outside the range, NaN and infinities: 0x80000003 and no EC access at all.
TEST_P(QuorlanThreshold, OutOfRangeIsRefusedBeforeAnyAccess) {
    const ThresholdRow &row = GetParam();
    CQuorlan q;
    SetEc(row.reg, 7);
    const float bad[] = {static_cast<float>(row.low - 0.01), static_cast<float>(row.high + 0.01),
                         std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 0.0f};
    for (float v : bad) {
        vmsim::clearAccessLog();
        EXPECT_EQ((q.*row.set)(v), 0) << row.name << " " << v;
        EXPECT_EQ(q.getLastErrorNumber(), kInvalidArgument) << row.name << " " << v;
        EXPECT_TRUE(vmsim::accessLog().empty()) << row.name << " " << v;
    }
    EXPECT_EQ(Ec(row.reg), 7);
}

// A write that does not take: 0x80000006.
TEST_P(QuorlanThreshold, WriteThatDoesNotTakeFailsTheReadBack) {
    const ThresholdRow &row = GetParam();
    CQuorlan q;
    SetEc(row.reg, 3);
    vmsim::faultNoWrite(vmsim::Space::Ec, row.reg);
    EXPECT_EQ((q.*row.set)(static_cast<float>(row.high)), 0);
    EXPECT_EQ(q.getLastErrorNumber(), kReadBackMismatch);
    EXPECT_EQ(Ec(row.reg), 3);
}

}  // namespace qtest
