// CTernell's port-I/O reference and its one EC read, against the simulated
// computer. Whether an object holds port I/O shows in vDI_ECVersionNumber:
// with it the bytes come from EC RAM (port traffic), without it from the
// registry (no port traffic).
#include <Ternell.h>

#include "bios_registry.h"

#include <vmsim/control.h>

#include <gtest/gtest.h>

#include <utility>

namespace {

class TernellPort : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vmsim::selectModel(4));
        vmsim::clearFaults();
        // EC RAM says 2.05, the registry says 1.10.
        vmsim::write(vmsim::Space::Ec, 0xFE, 0x02);
        vmsim::write(vmsim::Space::Ec, 0xFF, 0x05);
        biosreg::SetNumber(L"ECFirmwareMajorRelease", 0x101);
        biosreg::SetNumber(L"ECFirmwareMinorRelease", 10);
        vmsim::clearAccessLog();
    }
    void TearDown() override { vmsim::clearFaults(); }

    // true: the object read EC RAM; false: it used the registry.
    static bool UsesPort(CTernell &t) {
        vmsim::clearAccessLog();
        unsigned char major = 0, minor = 0;
        EXPECT_EQ(t.vDI_ECVersionNumber(&major, &minor), 1);
        bool traffic = !vmsim::accessLog().empty();
        if (traffic) {
            EXPECT_EQ(major, 2);
            EXPECT_EQ(minor, 5);
            std::vector<uint8_t> reads = {0xFE, 0xFF};
            EXPECT_EQ(vmsim::ecReads(), reads);
        } else {
            EXPECT_EQ(major, 1);
            EXPECT_EQ(minor, 10);
        }
        return traffic;
    }
};

TEST_F(TernellPort, ReferenceCountAcrossObjects) {
    {
        CTernell a;
        EXPECT_TRUE(UsesPort(a));
        vmsim::faultInitFail(-1);  // from now on the driver would not start
        CTernell b;                 // count 1 -> 2: the driver is not asked
        EXPECT_TRUE(UsesPort(b));
        {
            CTernell c;
            EXPECT_TRUE(UsesPort(c));
        }
        EXPECT_TRUE(UsesPort(a));
        EXPECT_TRUE(b.Uninitialize());
        EXPECT_FALSE(UsesPort(b));
        EXPECT_TRUE(b.Uninitialize());  // twice: nothing more
        CTernell d;                      // a still holds its reference
        EXPECT_TRUE(UsesPort(d));
        EXPECT_TRUE(b.Initialize());
        EXPECT_TRUE(UsesPort(b));
    }
    // All released: the next start-up asks the driver, which now fails
    // (11 calls) and leaves the object without port I/O.
    CTernell e;
    EXPECT_FALSE(UsesPort(e));
    EXPECT_EQ(e.getLastErrorNumber(), 0);  // no error code for this
    vmsim::clearFaults();
    EXPECT_TRUE(e.Initialize());
    EXPECT_TRUE(UsesPort(e));
}

TEST_F(TernellPort, DriverStartRetriesTenTimes) {
    vmsim::faultInitFail(10);
    {
        CTernell a;  // ten failures, the eleventh call succeeds
        EXPECT_TRUE(UsesPort(a));
    }
    vmsim::faultInitFail(11);
    CTernell b;  // eleven failures
    EXPECT_FALSE(UsesPort(b));
    EXPECT_TRUE(b.Uninitialize());  // release of a failed object does nothing
    CTernell c;                     // fault used up: starts
    EXPECT_TRUE(UsesPort(c));
}

TEST_F(TernellPort, CopiesHoldTheirOwnReference) {
    CTernell a;
    ASSERT_TRUE(UsesPort(a));
    vmsim::faultInitFail(-1);
    {
        CTernell copy(a);
        EXPECT_TRUE(UsesPort(copy));
        CTernell assigned;
        assigned = a;
        EXPECT_TRUE(UsesPort(assigned));
        assigned = copy;  // both ready: nothing changes
        EXPECT_TRUE(UsesPort(assigned));
    }
    // The copies gave back only their own references: a's is still counted.
    CTernell later;
    EXPECT_TRUE(UsesPort(later));
    EXPECT_TRUE(UsesPort(a));

    // Assigning an object without port I/O gives the target's reference back.
    a.Uninitialize();
    later = a;
    EXPECT_FALSE(UsesPort(later));
    CTernell last;  // nobody holds a reference now: the driver (faulted) is asked
    EXPECT_FALSE(UsesPort(last));
}

TEST_F(TernellPort, OtherOperationsNeedNoPortIo) {
    vmsim::faultInitFail(-1);
    CTernell t;
    ASSERT_FALSE(UsesPort(t));
    vmsim::clearAccessLog();
    EXPECT_EQ(t.vDI_ModelType(), CTernell::MODEL_4);
    wchar_t text[CTernell::kTextChars];
    EXPECT_EQ(t.vDI_BIOSVersion(text), 1);
    EXPECT_EQ(std::wstring(text).substr(0, 3), L"KQD");
    EXPECT_EQ(t.vDI_ECVersion(text), 1);
    EXPECT_STREQ(text, L"010a");
    EXPECT_EQ(t.vDI_SystemPCBVersion(text), 1);
    std::wstring customer;
    EXPECT_EQ(t.vDI_CustomerID(customer), 1);
    EXPECT_TRUE(vmsim::accessLog().empty());
    EXPECT_EQ(t.getLastErrorNumber(), 0);

    unsigned char major = 0;
    EXPECT_EQ(t.vDI_ECVersionNumber(&major, nullptr), 0);
    EXPECT_EQ(t.getLastErrorNumber(), static_cast<int>(0x80000003u));
}

TEST_F(TernellPort, ECVersionReadSurvivesAStatusThatNeverComes) {
    CTernell t;
    vmsim::faultNoStatus(0xFF);
    vmsim::clearAccessLog();
    unsigned char major = 0, minor = 0;
    EXPECT_EQ(t.vDI_ECVersionNumber(&major, &minor), 1);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 5);
    EXPECT_EQ(vmsim::accessLog().size(), 2u * (1 + 100 + 1 + 100 + 1));
}

}  // namespace
