// The simulated radios follow the EC as a device's do: switching WWAN power off takes
// the WWAN card (its network adapter and Mobile Broadband interface) off the bus, power
// on or a SIM-slot change brings it back after the set delay, and the WLAN interface
// that Native Wi-Fi lists goes and returns with the WLAN/Bluetooth power. Seen through
// the communication library, as the program sees it.
#include "comm_test_support.h"

#include "mbn_sim.h"
#include "wlan_sim.h"

using namespace commtest;

namespace {

constexpr uint32_t kDelayMs = 1200;

bool CardSeen(CWendrak& w) {
    char* vendor = nullptr;
    char* model = nullptr;
    int rc = w.WWANCardCheck(&vendor, &model);
    std::free(vendor);
    std::free(model);
    return rc == 1;
}

// Polls `seen` until it gives `want` or `ms` pass; returns the milliseconds it took (or
// -1 when it never did).
template <class F> long WaitUntil(F seen, bool want, DWORD ms) {
    DWORD start = GetTickCount();
    for (;;) {
        if (seen() == want) return static_cast<long>(GetTickCount() - start);
        if (GetTickCount() - start > ms) return -1;
        Sleep(50);
    }
}

// Runs vmsim.exe (beside this test) and returns what it printed.
std::string VmsimOutput(const std::wstring& args) {
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &sa, 0)) return "<no pipe>";
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    std::wstring command = L"\"" + mbnsim::exeDirectory() + L"\\vmsim.exe\" " + args;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write;
    si.hStdError = write;
    PROCESS_INFORMATION pi = {};
    BOOL ok = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(write);
    std::string out;
    if (ok) {
        char buffer[512];
        DWORD n = 0;
        while (ReadFile(read, buffer, sizeof buffer, &n, nullptr) && n) out.append(buffer, n);
        WaitForSingleObject(pi.hProcess, 30000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(read);
    return out;
}

class RadiosFollowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vmsim::selectModel(1));
        vmsim::setRadioDelays(kDelayMs, kDelayMs);
        ASSERT_TRUE(mbnsim::setCards({mbnsim::makeCard(L"sierra")}));
        mbnsim::Settings s;
        s.interfaces.push_back(mbnsim::makeInterface(0, 1, 1));
        ASSERT_TRUE(mbnsim::writeSettings(s));
        ASSERT_EQ(mbnsim::registerServer(), static_cast<DWORD>(ERROR_SUCCESS));
        wlansim::Settings w;
        w.interfaces.push_back(wlansim::makeInterface(0, wlansim::kRadioOn));
        ASSERT_TRUE(wlansim::writeSettings(w));
        wlansim::resetCounters();
    }
};

// WWAN power off: card and SIM gone at once; power on: back after the delay, not before.
TEST_F(RadiosFollowTest, WwanCardLeavesWithPowerAndReturnsAfterTheDelay) {
    CWendrak w;
    ASSERT_TRUE(CardSeen(w));
    ASSERT_EQ(w.vCM_WWANSIMCardIsInserted(), 1);

    ASSERT_EQ(w.vCM_WWANPowerOnOff(0), 1);
    EXPECT_GE(WaitUntil([&] { return CardSeen(w); }, false, 1000), 0) << "the card stayed after power-off";
    EXPECT_EQ(w.vCM_WWANSIMCardIsInserted(), 0);
    EXPECT_FALSE(vmsim::radios().wwanCard);
    Sleep(kDelayMs + 300);
    EXPECT_FALSE(CardSeen(w)) << "a card without power came back";

    DWORD on = GetTickCount();
    ASSERT_EQ(w.vCM_WWANPowerOnOff(1), 1);  // returns after its 500 ms read-back
    EXPECT_FALSE(CardSeen(w)) << "the card was back before its delay";
    long took = WaitUntil([&] { return CardSeen(w); }, true, 5000);
    ASSERT_GE(took, 0) << "the card never came back";
    EXPECT_GE(static_cast<long>(GetTickCount() - on), static_cast<long>(kDelayMs) - 100);
    EXPECT_EQ(w.vCM_WWANSIMCardIsInserted(), 1);
}

// A SIM-slot change re-enumerates the card; the same slot written again does not.
TEST_F(RadiosFollowTest, SimSlotChangeMakesTheCardEnumerateAgain) {
    CWendrak w;
    ASSERT_EQ(w.vCM_WWANSIMSlotSwitch(1), 1);  // already slot 1: nothing changes
    EXPECT_TRUE(CardSeen(w));
    ASSERT_EQ(w.vCM_WWANSIMSlotSwitch(2), 1);
    EXPECT_FALSE(CardSeen(w));
    EXPECT_EQ(w.vCM_WWANSIMCardIsInserted(), 0);
    EXPECT_GE(WaitUntil([&] { return CardSeen(w); }, true, 5000), 0);
    EXPECT_EQ(w.vCM_WWANSIMCardIsInserted(), 1);
}

// The WLAN interface goes with the WLAN/Bluetooth power command and returns after the delay.
TEST_F(RadiosFollowTest, WlanInterfaceFollowsTheWlanBluetoothPower) {
    CWendrak w;
    int on = -1;
    ASSERT_EQ(w.vCM_WLANModuleStatus(&on), 1);
    ASSERT_EQ(on, 1);
    ASSERT_EQ(w.vCM_WLANPowerOnOff(0), 1);
    on = -1;
    EXPECT_EQ(w.vCM_WLANModuleStatus(&on), 1);
    EXPECT_EQ(on, -1) << "an interface is listed with the power off";
    EXPECT_NE(VmsimOutput(L"wlan").find("away"), std::string::npos);

    ASSERT_EQ(w.vCM_WLANPowerOnOff(1), 1);
    // Switching the radio before the card is back does not take.
    w.vCM_WLANModuleSwitch(0);
    EXPECT_EQ(wlansim::readCounters().setCalls, 0u);
    long took = WaitUntil(
        [&] {
            int v = -1;
            w.vCM_WLANModuleStatus(&v);
            return v == 1;
        },
        true, 5000);
    EXPECT_GE(took, 0) << "the interface never came back";
}

// `vmsim wlan` prints the set counters after the interfaces; the delays are the tool's too.
TEST_F(RadiosFollowTest, ToolPrintsSetCountersAndDelays) {
    EXPECT_NE(VmsimOutput(L"wlan").find("sets 0 last -"), std::string::npos) << VmsimOutput(L"wlan");
    CWendrak w;
    ASSERT_EQ(w.vCM_WLANModuleSwitch(0), 1);
    ASSERT_EQ(w.vCM_WLANModuleSwitch(1), 1);
    std::string out = VmsimOutput(L"wlan");
    EXPECT_NE(out.find("sets 2 last on {5E1F0A00-7C3B-4D2A-9A61-000000000000}"), std::string::npos) << out;

    EXPECT_EQ(VmsimOutput(L"wwancard delay 2500"), "");
    EXPECT_EQ(vmsim::radioDelays().wwanMs, 2500u);
    EXPECT_EQ(VmsimOutput(L"wlan delay"), std::to_string(kDelayMs) + "\n");
    EXPECT_NE(VmsimOutput(L"wlan delay soon").find("usage"), std::string::npos);
    EXPECT_EQ(vmsim::radioDelays().wlanMs, kDelayMs);
}

// The tool itself switching WWAN off (no other process following the machine) leaves
// the card's entries out of the registry when it ends; a reset brings the card back.
TEST_F(RadiosFollowTest, ToolPowerOffUnlistsTheCard) {
    EXPECT_EQ(VmsimOutput(L"ec write 0x9d 0x04"), "");
    EXPECT_TRUE(vmsim::wwanCardUnlisted());
    EXPECT_NE(VmsimOutput(L"wwancard").find("away"), std::string::npos);
    vmsim::reset();
    EXPECT_TRUE(vmsim::radios().wwanCard);
    CWendrak w;
    EXPECT_GE(WaitUntil([&] { return CardSeen(w); }, true, 3000), 0);
}

}  // namespace
