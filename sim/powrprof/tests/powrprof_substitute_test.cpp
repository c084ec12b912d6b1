// The power-scheme substitute as a module that imports powrprof sees it.
#include <windows.h>

#include <gtest/gtest.h>
#include <powrprof.h>
#include <vmsim/power.h>

namespace power = vmsim::power;

namespace {

// The power state lives in the registry and outlasts a test or a process, so it is wiped on both
// sides: before, to drop what an earlier run left, and after, so nothing leaks into the next user
// of the simulated machine.
class PowrprofSubstitute : public ::testing::Test {
protected:
    void SetUp() override { power::reset(); }
    void TearDown() override { power::reset(); }
};

// Walks from an empty store to a second scheme, checking that defaults answer first and that
// stored values stay with the scheme they were written for.
TEST_F(PowrprofSubstitute, ActiveSchemeIsBalancedUntilSetAndValuesArePerScheme) {
    GUID *scheme = nullptr;
    ASSERT_EQ(PowerGetActiveScheme(nullptr, &scheme), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(scheme, nullptr);
    EXPECT_TRUE(IsEqualGUID(*scheme, power::kBalancedScheme));
    // LocalFree returns null on success, so this also checks that the GUID came from LocalAlloc,
    // as PowerGetActiveScheme's callers rely on.
    EXPECT_EQ(LocalFree(scheme), nullptr) << "the scheme is freed with LocalFree";

    DWORD v = 0;
    EXPECT_EQ(PowerReadACValueIndex(nullptr, &power::kBalancedScheme, &power::kDisplaySubgroup,
                                    &power::kDisplayBrightness, &v),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(v, 100u);
    EXPECT_EQ(PowerReadDCValueIndex(nullptr, &power::kBalancedScheme, &power::kDisplaySubgroup,
                                    &power::kDisplayBrightness, &v),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(v, 50u);

    const GUID other = {0x8C5E7FDA, 0xE8BF, 0x4A96, {0x9A, 0x85, 0xA6, 0xE2, 0x3A, 0x8C, 0x63, 0x5C}};
    // The value is written before the scheme is made active, since a write names its scheme
    // explicitly and does not depend on which one is active.
    EXPECT_EQ(PowerWriteACValueIndex(nullptr, &other, &power::kDisplaySubgroup, &power::kDisplayBrightness, 30),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(PowerSetActiveScheme(nullptr, &other), static_cast<DWORD>(ERROR_SUCCESS));
    // The reset in SetUp brought the count to 0 and the index write does not touch it, so one
    // PowerSetActiveScheme gives exactly 1.
    EXPECT_EQ(power::appliedCount(), 1u);
    ASSERT_EQ(PowerGetActiveScheme(nullptr, &scheme), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(IsEqualGUID(*scheme, other));
    LocalFree(scheme);
    EXPECT_EQ(PowerReadACValueIndex(nullptr, &other, &power::kDisplaySubgroup, &power::kDisplayBrightness, &v),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(v, 30u);
    // The 30 was stored under the other scheme's key, so balanced still finds nothing stored and
    // answers the AC default of 100.
    EXPECT_EQ(PowerReadACValueIndex(nullptr, &power::kBalancedScheme, &power::kDisplaySubgroup,
                                    &power::kDisplayBrightness, &v),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(v, 100u);
}

TEST_F(PowrprofSubstitute, UnknownSettingsAndMissingArgumentsFail) {
    const GUID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    DWORD v = 7;
    // The subgroup is known but the setting has neither a stored value nor a default, so the
    // lookup ends in ERROR_FILE_NOT_FOUND rather than a made-up value.
    EXPECT_EQ(PowerReadACValueIndex(nullptr, &power::kBalancedScheme, &power::kDisplaySubgroup, &unknown, &v),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Null arguments are rejected before the store is asked, hence a different error from the one
    // for an unknown setting.
    EXPECT_EQ(PowerReadACValueIndex(nullptr, nullptr, &power::kDisplaySubgroup, &power::kDisplayBrightness, &v),
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(PowerReadDCValueIndex(nullptr, &power::kBalancedScheme, &power::kDisplaySubgroup,
                                    &power::kDisplayBrightness, nullptr),
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(PowerSetActiveScheme(nullptr, nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(PowerGetActiveScheme(nullptr, nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(PowrprofSubstitute, FaultsMakeOneExportFail) {
    // Faults are keyed by the export's name, so this string must match the one the export passes
    // to its fault check. The ASSERT stops the test here if the fault could not be stored, as the
    // next check would then mean nothing.
    ASSERT_TRUE(power::setFault(L"PowerWriteDCValueIndex", ERROR_ACCESS_DENIED));
    EXPECT_EQ(PowerWriteDCValueIndex(nullptr, &power::kBalancedScheme, &power::kDisplaySubgroup,
                                     &power::kDisplayBrightness, 10),
              static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The AC export looks up its own name, finds no fault and writes normally.
    EXPECT_EQ(PowerWriteACValueIndex(nullptr, &power::kBalancedScheme, &power::kDisplaySubgroup,
                                     &power::kDisplayBrightness, 10),
              static_cast<DWORD>(ERROR_SUCCESS));
    power::clearFaults();
    EXPECT_EQ(PowerWriteDCValueIndex(nullptr, &power::kBalancedScheme, &power::kDisplaySubgroup,
                                     &power::kDisplayBrightness, 10),
              static_cast<DWORD>(ERROR_SUCCESS));
}

// This module calls the substitute, so its GetSystemPowerStatus reports the
// simulated line status (the rest of the status is Wine's).
TEST_F(PowrprofSubstitute, CallersSeeTheSimulatedLineStatus) {
    GUID *scheme = nullptr;
    // This call must come before GetSystemPowerStatus: the first call into the library is what
    // redirects this module's import.
    ASSERT_EQ(PowerGetActiveScheme(nullptr, &scheme), static_cast<DWORD>(ERROR_SUCCESS));
    LocalFree(scheme);
    SYSTEM_POWER_STATUS s = {};
    // The wrapper reads the stored status on each call, so a change shows at once without another
    // power-scheme call. The closing 1 checks that the status also comes back from 255.
    for (BYTE line : {BYTE(0), BYTE(1), BYTE(255), BYTE(1)}) {
        ASSERT_TRUE(power::setACLineStatus(line));
        ASSERT_TRUE(GetSystemPowerStatus(&s));
        EXPECT_EQ(s.ACLineStatus, line);
    }
    // The wrapper itself refuses a null pointer, before the real function is reached.
    EXPECT_FALSE(GetSystemPowerStatus(nullptr));
}

}  // namespace
