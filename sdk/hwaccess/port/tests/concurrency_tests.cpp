// Two libraries (this executable's copy of the port access layer and the peer
// DLL's copy) and Ternell hammer the EC from three threads: every transaction
// stays whole, and the shared register 0x9D loses no update. Two processes
// that start at one moment share the lock too; a process that keeps the EC
// mutex costs an operation the product's bounded wait, then fails it.
#include "hwaccess/LibraryFrame.h"
#include "peer_library.h"
#include "second_process.h"

#include <Ternell.h>
#include <vmsim/control.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

const int kProcessRounds = 40;

// Toggles `mask` of EC 0x9D kProcessRounds times through this module's layer
// and counts the read-backs that lost the change.
int HammerSharedRegister(unsigned mask) {
    int lost = 0;
    for (int i = 0; i < kProcessRounds; ++i) {
        bool on = (i % 2) == 0;
        hwaccess::ECChangeByte(0x9D, hwaccess::ECBits(mask, on));
        if (((CWinIOUtility::ReadECByte(0x9D) & mask) != 0) != on)
            ++lost;
    }
    return lost;
}

TEST(ECConcurrency, TwoLibrariesKeepTheirCountsAndNeverCorruptATransaction) {
    ASSERT_TRUE(vmsim::selectModel(8));
    vmsim::write(vmsim::Space::Ec, 0x9D, 0x00);
    const uint8_t major = vmsim::read(vmsim::Space::Ec, 0xFE);
    const uint8_t minor = vmsim::read(vmsim::Space::Ec, 0xFF);

    bool ready = CWinIOUtility::InitWinIo();
    ASSERT_TRUE(ready);
    ASSERT_TRUE(PeerInitWinIo());
    CTernell ternell;
    // Each library counts only its own users.
    EXPECT_EQ(CWinIOUtility::ReferenceCount(), 1);
    EXPECT_EQ(PeerReferenceCount(), 1);

    vmsim::clearProtocolErrors();
    const int kRounds = 40;
    std::atomic<int> lost{0}, badReads{0};

    // This library: the watchdog bit (bit 0) of 0x9D.
    std::thread watchdog([&] {
        for (int i = 0; i < kRounds; ++i) {
            bool on = (i % 2) == 0;
            hwaccess::ECChangeByte(0x9D, hwaccess::ECBits(0x01, on));
            if (((CWinIOUtility::ReadECByte(0x9D) & 0x01) != 0) != on)
                ++lost;
        }
    });
    // The peer library: the WWAN bits (1 to 3) of 0x9D.
    std::thread comm([&] {
        for (int i = 0; i < kRounds; ++i) {
            unsigned mask = 0x02u << (i % 3);
            bool on = (i / 3) % 2 == 0;
            PeerUpdateBits(0x9D, mask, on);
            if (((PeerReadECByte(0x9D) & mask) != 0) != on)
                ++lost;
        }
    });
    // Ternell: the firmware version bytes.
    std::thread info([&] {
        for (int i = 0; i < kRounds; ++i) {
            unsigned char ma = 0, mi = 0;
            ternell.vDI_ECVersionNumber(&ma, &mi);
            if (ma != major || mi != minor)
                ++badReads;
        }
    });
    watchdog.join();
    comm.join();
    info.join();

    EXPECT_EQ(lost.load(), 0);
    EXPECT_EQ(badReads.load(), 0);
    EXPECT_TRUE(vmsim::protocolErrors().empty()) << vmsim::protocolErrors().size()
                                                 << " EC protocol errors";
    // The last state each thread left: watchdog round 39 off; peer round 39
    // (bit 1, (39/3)%2 = 1: off), 38 (bit 3, on), 37 (bit 2, on).
    EXPECT_EQ(vmsim::read(vmsim::Space::Ec, 0x9D), 0x0C);

    PeerUninitWinIo();
    EXPECT_EQ(PeerReferenceCount(), 0);
    EXPECT_EQ(CWinIOUtility::ReferenceCount(), 1);
    CWinIOUtility::UninitWinIo(ready);
}

}  // namespace

namespace {

using ectest::SecondProcess;

// The second process's part "hammer": at the barrier, then toggles bit 2 of 0x9D
// as the first process toggles bit 0.
void HammerSide(const std::wstring &part, HANDLE ready, HANDLE go) {
    ASSERT_EQ(part, L"hammer");
    bool started = CWinIOUtility::InitWinIo();
    ASSERT_TRUE(started);
    SetEvent(ready);
    ASSERT_EQ(WaitForSingleObject(go, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(HammerSharedRegister(0x04), 0);
    CWinIOUtility::UninitWinIo(started);
}

[[maybe_unused]] const bool g_secondSide = ectest::RegisterSecondSide(&HammerSide);

TEST(ECConcurrency, TwoProcessesShareTheECLock) {
    ASSERT_TRUE(vmsim::selectModel(7));
    vmsim::write(vmsim::Space::Ec, 0x9D, 0x00);
    vmsim::clearProtocolErrors();
    bool ready = CWinIOUtility::InitWinIo();
    ASSERT_TRUE(ready);

    // Both processes start hammering at one moment, so their transactions overlap.
    SecondProcess other(L"hammer");
    ASSERT_TRUE(other.start()) << "the second process did not come up";
    other.go();
    int lost = HammerSharedRegister(0x01);
    DWORD code = other.finish();

    EXPECT_EQ(code, 0u) << "the other process lost updates or failed";
    EXPECT_EQ(lost, 0);
    EXPECT_TRUE(vmsim::protocolErrors().empty()) << vmsim::protocolErrors().size()
                                                 << " EC protocol errors";
    // Both left their bit off (last round odd).
    EXPECT_EQ(vmsim::read(vmsim::Space::Ec, 0x9D), 0x00);
    CWinIOUtility::UninitWinIo(ready);
}

// Another user of the session takes the EC mutex and never lets go: an operation
// waits its bounded time, then fails with the port-I/O error and touches nothing.
TEST(ECConcurrency, AMutexHeldByAnotherProcessFailsTheOperationAfterTheTimeOut) {
    SetEnvironmentVariableW(L"VELMORA_EC_LOCK_WAIT_MS", nullptr);  // the product's bound
    ASSERT_TRUE(vmsim::selectModel(7));
    vmsim::write(vmsim::Space::Ec, 0x9D, 0x00);
    bool ready = CWinIOUtility::InitWinIo();
    ASSERT_TRUE(ready);
    SecondProcess holder(L"hold");
    ASSERT_TRUE(holder.start()) << "the second process could not take the EC mutex";
    vmsim::clearAccessLog();

    int lastError = 0;
    DWORD t0 = GetTickCount();
    EXPECT_EQ(hwaccess::ECSwitchVerified(ready, lastError, 0x9D, hwaccess::ECBits(0x02, true)), 0);
    DWORD took = GetTickCount() - t0;
    EXPECT_EQ(lastError, hwaccess::ErrorCode(ERR_PORT_IO_NOT_READY));
    // One wait for the whole operation: nothing was written, so there is no
    // read-back to wait for.
    EXPECT_GE(took + 50, hwaccess::kECLockTimeoutMs);
    EXPECT_LT(took, hwaccess::kECLockTimeoutMs + 3000);
    EXPECT_TRUE(vmsim::accessLog().empty()) << "a port was touched without the mutex";
    EXPECT_EQ(vmsim::read(vmsim::Space::Ec, 0x9D), 0x00);

    // Once the other process lets go, the next operation works.
    EXPECT_EQ(holder.finish(), 0u);
    lastError = 0;
    EXPECT_EQ(hwaccess::ECSwitchVerified(ready, lastError, 0x9D, hwaccess::ECBits(0x02, true)), 1);
    EXPECT_EQ(lastError, 0);
    EXPECT_EQ(vmsim::read(vmsim::Space::Ec, 0x9D), 0x02);
    CWinIOUtility::UninitWinIo(ready);
}

}  // namespace
