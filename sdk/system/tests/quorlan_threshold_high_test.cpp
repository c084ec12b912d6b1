// 36 V and 48 V start-up and shut-down thresholds against the simulated EC. Their
// getters add 0.002 V more than the setters take away.
#include "quorlan_threshold_cases.h"

using namespace qtest;

namespace {

INSTANTIATE_TEST_SUITE_P(
    Rows, QuorlanThreshold,
    ::testing::Values(
        ThresholdRow{"36V shutdown", &CQuorlan::vPM_36VShutdownSet, &CQuorlan::vPM_36VShutdownGet, 0xB0, 33, 35, 20,
                     33.002},
        ThresholdRow{"36V startup", &CQuorlan::vPM_36VStartupSet, &CQuorlan::vPM_36VStartupGet, 0xB1, 35, 37, 20,
                     35.002},
        ThresholdRow{"48V shutdown", &CQuorlan::vPM_48VShutdownSet, &CQuorlan::vPM_48VShutdownGet, 0xB2, 44.5, 46.5, 20,
                     44.502},
        ThresholdRow{"48V startup", &CQuorlan::vPM_48VStartupSet, &CQuorlan::vPM_48VStartupGet, 0xB3, 46.5, 48.5, 20,
                     46.502}));

}  // namespace
