// The radios of the simulated machine steered from the control tool, as a
// person trying the program would: vmsim wlan / sim / mbnradio / wwancard,
// then the library sees the change.
#include "comm_test_support.h"

#include "mbn_sim.h"

using namespace commtest;

namespace {

// Runs vmsim.exe (beside this test) with `args`; returns its exit code.
DWORD Vmsim(const std::wstring& args) {
    // The quotes keep a directory name with spaces from being split into program and arguments.
    std::wstring command = L"\"" + mbnsim::exeDirectory() + L"\\vmsim.exe\" " + args;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant.
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 0xFFFFFFFF;
    // If the tool is still running after 30 seconds, the exit code read below is STILL_ACTIVE
    // (259), which matches neither the 0 nor the 2 the tests expect.
    WaitForSingleObject(pi.hProcess, 30000);
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

TEST(VmsimRadios, WlanInterfacesAndRadio) {
    ASSERT_TRUE(vmsim::selectModel(1));
    CWendrak w;
    ASSERT_EQ(Vmsim(L"wlan off on"), 0u);
    int on = -1;
    EXPECT_EQ(w.vCM_WLANModuleStatus(&on), 1);
    EXPECT_EQ(on, 1);  // the last interface that reports a state
    ASSERT_EQ(Vmsim(L"wlan off"), 0u);
    EXPECT_EQ(w.vCM_WLANModuleStatus(&on), 1);
    EXPECT_EQ(on, 0);
    // The injected failure stays in force across later commands until "wlan fail none" clears it.
    // Setting on to 5 shows that neither the failed call nor the empty list afterwards writes to
    // it.
    ASSERT_EQ(Vmsim(L"wlan fail open"), 0u);
    on = 5;
    EXPECT_EQ(w.vCM_WLANModuleStatus(&on), 0);
    EXPECT_EQ(on, 5);
    ASSERT_EQ(Vmsim(L"wlan fail none"), 0u);
    ASSERT_EQ(Vmsim(L"wlan none"), 0u);
    EXPECT_EQ(w.vCM_WLANModuleStatus(&on), 1);
    EXPECT_EQ(on, 5);
    EXPECT_EQ(Vmsim(L"wlan sideways"), 2u);
}

TEST(VmsimRadios, SimReadyStateAndModemRadio) {
    CWendrak w;
    ASSERT_EQ(Vmsim(L"sim ready"), 0u);
    EXPECT_EQ(w.vCM_WWANSIMCardIsInserted(), 1);
    ASSERT_EQ(Vmsim(L"sim missing"), 0u);
    EXPECT_EQ(w.vCM_WWANSIMCardIsInserted(), 0);
    ASSERT_EQ(Vmsim(L"sim 1"), 0u);
    EXPECT_EQ(w.vCM_WWANSIMCardIsInserted(), 1);
    ASSERT_EQ(Vmsim(L"mbnradio off"), 0u);
    {
        CWwanControl c;
        EXPECT_EQ(c.GetDefaultRadioState(), MBN_RADIO_OFF);
    }
    ASSERT_EQ(Vmsim(L"sim none"), 0u);
    EXPECT_EQ(w.vCM_WWANSIMCardIsInserted(), 0);
    // The tool turns down an unknown state with exit code 2, as it does for an unknown WLAN word.
    EXPECT_EQ(Vmsim(L"sim 9"), 2u);
}

TEST(VmsimRadios, WwanCardVendor) {
    CWendrak w;
    const std::pair<const wchar_t*, const char*> rows[] = {
        {L"quectel", "Quectel"}, {L"sierra", "Sierra"}, {L"both", "Quectel"}, {L"none", nullptr}};
    for (const auto& row : rows) {
        // A null name is printed as "(null)" by testing::Message, so the last row can be traced
        // too.
        SCOPED_TRACE(testing::Message() << row.second);
        ASSERT_EQ(Vmsim(std::wstring(L"wwancard ") + row.first), 0u);
        char* vendor = nullptr;
        char* model = nullptr;
        EXPECT_EQ(w.WWANCardCheck(&vendor, &model), row.second ? 1 : 0);
        if (row.second) {
            ASSERT_NE(vendor, nullptr);
            EXPECT_STREQ(vendor, row.second);
        } else {
            EXPECT_EQ(vendor, nullptr);
        }
        // vendor is null in the "none" row, where free does nothing.
        free(vendor);
    }
}

}  // namespace
