// The threshold encoder on its own: volts to EC step and back for every step of
// every threshold, and the values the setter must refuse. No EC involved.
#include "threshold_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using quorlan::ThresholdScale;

struct Row {
    const char *name;
    ThresholdScale scale;
};

const Row kRows[] = {
    {"12V shutdown", quorlan::k12VShutdown}, {"12V startup", quorlan::k12VStartup},
    {"24V shutdown", quorlan::k24VShutdown}, {"24V startup", quorlan::k24VStartup},
    {"36V shutdown", quorlan::k36VShutdown}, {"36V startup", quorlan::k36VStartup},
    {"48V shutdown", quorlan::k48VShutdown}, {"48V startup", quorlan::k48VStartup},
};

// Each value the setting pages offer (base + n tenths, computed as a float as
// the callers do) is stored as step n and reads back as the getter's base + n/10.
TEST(ThresholdSteps, EveryStepRoundTrips) {
    for (const Row &row : kRows) {
        for (unsigned n = 0; n <= row.scale.maxStep; ++n) {
            float volts = static_cast<float>(row.scale.low + n / 10.0);
            unsigned step = 0xEE;
            ASSERT_TRUE(quorlan::ThresholdStep(row.scale, volts, &step)) << row.name << " " << volts;
            EXPECT_EQ(step, n) << row.name << " " << volts;
            EXPECT_NEAR(quorlan::ThresholdVolts(row.scale, step), row.scale.getBase + n / 10.0, 1e-4)
                << row.name << " step " << n;
        }
    }
}

TEST(ThresholdSteps, KnownValues) {
    struct Case {
        const char *what;
        ThresholdScale scale;
        float volts;
        unsigned step;
        float back;
    } cases[] = {
        {"12 V start-up at 12.0", quorlan::k12VStartup, 12.0f, 5, 12.0f},
        {"12 V shut-down at its top", quorlan::k12VShutdown, 11.5f, 10, 11.5f},
        {"24 V shut-down at 22.0", quorlan::k24VShutdown, 22.0f, 10, 22.0f},
        {"36 V start-up: the getter's base is 2 mV higher", quorlan::k36VStartup, 36.0f, 10, 36.002f},
        {"48 V start-up at its top", quorlan::k48VStartup, 48.5f, 20, 48.502f},
        {"nearest tenth, down", quorlan::k12VStartup, 11.54f, 0, 11.5f},
        {"nearest tenth, up", quorlan::k12VStartup, 11.56f, 1, 11.6f},
        {"nearest tenth, up at the top", quorlan::k24VStartup, 24.97f, 20, 25.0f},
    };
    for (const Case &c : cases) {
        unsigned step = 0xEE;
        ASSERT_TRUE(quorlan::ThresholdStep(c.scale, c.volts, &step)) << c.what;
        EXPECT_EQ(step, c.step) << c.what;
        EXPECT_NEAR(quorlan::ThresholdVolts(c.scale, step), c.back, 1e-4) << c.what;
    }
}

// Outside the range, NaN and infinities: refused, and the step is not written.
TEST(ThresholdSteps, OutOfRangeAndNonNumbersAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Row &row : kRows) {
        const float bad[] = {static_cast<float>(row.scale.low - 0.01),
                             static_cast<float>(row.scale.high + 0.01),
                             nan,
                             -nan,
                             std::numeric_limits<float>::signaling_NaN(),
                             inf,
                             -inf,
                             0.0f,
                             -12.0f,
                             std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::lowest(),
                             std::numeric_limits<float>::denorm_min()};
        for (float v : bad) {
            unsigned step = 0xEE;
            EXPECT_FALSE(quorlan::ThresholdStep(row.scale, v, &step)) << row.name << " " << v;
            EXPECT_EQ(step, 0xEEu) << row.name << " " << v;
        }
    }
}

// A byte above the highest step (an EC that was never set, a stray write) reads
// as the highest threshold, never as a voltage outside the range.
TEST(ThresholdSteps, BytesAboveTheHighestStepReadAsIt) {
    for (const Row &row : kRows) {
        float top = quorlan::ThresholdVolts(row.scale, row.scale.maxStep);
        EXPECT_NEAR(top, row.scale.getBase + row.scale.maxStep / 10.0, 1e-4) << row.name;
        for (unsigned raw : {row.scale.maxStep + 1, 0x7Fu, 0xEEu, 0xFFu, 0xFFFFFFFFu})
            EXPECT_EQ(quorlan::ThresholdVolts(row.scale, raw), top) << row.name << " raw " << raw;
        EXPECT_NEAR(quorlan::ThresholdVolts(row.scale, 0), row.scale.getBase, 1e-4) << row.name;
    }
}

}  // namespace
