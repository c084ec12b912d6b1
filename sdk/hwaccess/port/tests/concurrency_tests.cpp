// Two libraries (this executable's copy of the port access layer and the peer
// DLL's copy) and Ternell hammer the EC from three threads: every transaction
// stays whole, and the shared register 0x9D loses no update.
#include "hwaccess/LibraryFrame.h"
#include "peer_library.h"

#include <Ternell.h>
#include <vmsim/control.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdlib>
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
        hwaccess::ECUpdateBits(0x9D, mask, on);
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
            hwaccess::ECUpdateBits(0x9D, 0x01, on);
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

// The other process of the test below: this program started again with
// VELMORA_EC_CHILD set runs only this test.
TEST(ECConcurrency, ChildProcessSide) {
    if (!std::getenv("VELMORA_EC_CHILD"))
        GTEST_SKIP() << "runs as the second process of TwoProcessesShareTheECLock";
    bool ready = CWinIOUtility::InitWinIo();
    ASSERT_TRUE(ready);
    EXPECT_EQ(HammerSharedRegister(0x04), 0);
    CWinIOUtility::UninitWinIo(ready);
}

TEST(ECConcurrency, TwoProcessesShareTheECLock) {
    if (std::getenv("VELMORA_EC_CHILD"))
        GTEST_SKIP();
    ASSERT_TRUE(vmsim::selectModel(7));
    vmsim::write(vmsim::Space::Ec, 0x9D, 0x00);
    vmsim::clearProtocolErrors();
    bool ready = CWinIOUtility::InitWinIo();
    ASSERT_TRUE(ready);

    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring cmd = L"\"" + std::wstring(self, n) + L"\" --gtest_filter=ECConcurrency.ChildProcessSide";
    SetEnvironmentVariableW(L"VELMORA_EC_CHILD", L"1");
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    BOOL started = CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                  &si, &pi);
    SetEnvironmentVariableW(L"VELMORA_EC_CHILD", nullptr);
    ASSERT_TRUE(started);

    int lost = HammerSharedRegister(0x01);
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);

    EXPECT_EQ(code, 0u) << "the other process lost updates or failed";
    EXPECT_EQ(lost, 0);
    EXPECT_TRUE(vmsim::protocolErrors().empty()) << vmsim::protocolErrors().size()
                                                 << " EC protocol errors";
    // Both left their bit off (last round odd).
    EXPECT_EQ(vmsim::read(vmsim::Space::Ec, 0x9D), 0x00);
    CWinIOUtility::UninitWinIo(ready);
}

}  // namespace
