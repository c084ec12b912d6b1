// CWwanControl against the simulated Mobile Broadband service: radio state,
// the early returns of SetRadioState, the asynchronous completion notice,
// SIM presence and the COM initialisation the object holds.
#include "comm_test_support.h"

#include "mbn_sim.h"

#include <thread>

using namespace commtest;

namespace {

class WwanControl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mbnsim::registerServer(), static_cast<DWORD>(ERROR_SUCCESS));
        // Keeps the server loaded so that its counters can be read.
        pin_ = LoadLibraryW((mbnsim::exeDirectory() + L"\\" + mbnsim::kServerDll).c_str());
        ASSERT_NE(pin_, nullptr);
        mbnsim::resetCounters();
    }
    void TearDown() override {
        if (pin_)
            FreeLibrary(pin_);
    }

    // Interfaces with these (ready state, software radio) pairs.
    static void SetInterfaces(const std::vector<std::pair<DWORD, DWORD>>& states, DWORD delayMs = 100) {
        mbnsim::Settings s;
        for (size_t n = 0; n < states.size(); ++n)
            s.interfaces.push_back(mbnsim::makeInterface(static_cast<unsigned>(n), states[n].first, states[n].second));
        s.completionDelayMs = delayMs;
        ASSERT_TRUE(mbnsim::writeSettings(s));
    }
    static std::wstring Id(unsigned n) { return mbnsim::makeInterface(n).id; }

    HMODULE pin_ = nullptr;
};

TEST_F(WwanControl, DefaultRadioStateIsTheFirstInterfacesSoftwareState) {
    SetInterfaces({{1, 1}, {1, 0}});
    {
        CWwanControl c;
        EXPECT_EQ(c.GetDefaultRadioState(), MBN_RADIO_ON);
        EXPECT_EQ(c.GetRadioState(Id(1).c_str()), MBN_RADIO_OFF);
    }
    SetInterfaces({{1, 0}});
    {
        CWwanControl c;
        EXPECT_EQ(c.GetDefaultRadioState(), MBN_RADIO_OFF);
    }
    SetInterfaces({});
    {
        CWwanControl c;
        std::string text = CaptureOutput([&] { EXPECT_EQ(c.GetDefaultRadioState(), MBN_RADIO_OFF); });
        EXPECT_NE(text.find("\t interface not fund \tOff\n"), std::string::npos) << text;
    }
    EXPECT_EQ(mbnsim::liveObjectsHere(), 0);
}

TEST_F(WwanControl, SetRadioStateEarlyReturns) {
    SetInterfaces({{1, 1}});
    CWwanControl c;
    std::wstring id = Id(0);
    std::string text = CaptureOutput([&] { EXPECT_EQ(c.SetRadioState(1, nullptr), 0); });
    EXPECT_NE(text.find("\t input interfaceStr is NULL, 88 \tOff\n"), std::string::npos) << text;

    text = CaptureOutput([&] { EXPECT_EQ(c.SetRadioState(1, &id[0]), 0); });
    EXPECT_NE(text.find("\t the State you want to set is the same as the original state, 88 \tOff\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(c.SetRadioState(7, &id[0]), 0);  // any non-zero value asks for on

    SetInterfaces({{1, 0}});
    EXPECT_EQ(c.SetRadioState(0, &id[0]), 0);
    EXPECT_EQ(mbnsim::readCounters().setCalls, 0u);
    EXPECT_EQ(mbnsim::advisedSinksHere(), 0);
}

TEST_F(WwanControl, SetRadioStateSwitchesAndTheNoticeArrivesLater) {
    SetInterfaces({{1, 1}}, 150);
    CWwanControl c;
    std::wstring id = Id(0);
    long before = mbnsim::completionsHere();
    std::string text = CaptureOutput([&] {
        EXPECT_EQ(c.SetRadioState(0, &id[0]), 1);
        EXPECT_EQ(mbnsim::completionsHere(), before);  // not waited for
        EXPECT_TRUE(mbnsim::waitCompletionsHere(before + 1, 5000));
    });
    EXPECT_NE(text.find("\t SetSoftwareRadioState call successful requestID = "), std::string::npos) << text;
    EXPECT_NE(text.find("***Received OnSetSoftwareRadioStateComplete Event for requestID = "), std::string::npos)
        << text;
    mbnsim::Counters counters = mbnsim::readCounters();
    EXPECT_EQ(counters.setCalls, 1u);
    EXPECT_EQ(counters.lastSetState, 0u);
    EXPECT_EQ(mbnsim::readSettings().interfaces[0].software, 0u);
    EXPECT_EQ(c.GetRadioState(id.c_str()), MBN_RADIO_OFF);
    EXPECT_EQ(mbnsim::advisedSinksHere(), 1);  // the sink stays advised
}

// The completion event exists only while SetRadioState runs. A notice that
// comes afterwards must not signal whatever handle now has its old value.
TEST_F(WwanControl, LateNoticeSignalsNoOtherEvent) {
    SetInterfaces({{1, 0}}, 300);
    CWwanControl c;
    std::wstring id = Id(0);
    long before = mbnsim::completionsHere();
    ASSERT_EQ(c.SetRadioState(1, &id[0]), 1);
    // New handles take the lowest free slot: these take the one the library
    // just closed.
    std::vector<HANDLE> events;
    for (int i = 0; i < 8; ++i)
        events.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(mbnsim::waitCompletionsHere(before + 1, 5000));
    for (HANDLE e : events) {
        EXPECT_EQ(WaitForSingleObject(e, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        CloseHandle(e);
    }
    EXPECT_EQ(mbnsim::readSettings().interfaces[0].software, 1u);
}

TEST_F(WwanControl, FailedSwitchStillReturnsOne) {
    SetInterfaces({{1, 1}});
    mbnsim::Settings s = mbnsim::readSettings();
    s.setError = static_cast<DWORD>(E_FAIL);
    ASSERT_TRUE(mbnsim::writeSettings(s));
    CWwanControl c;
    std::wstring id = Id(0);
    std::string text = CaptureOutput([&] { EXPECT_EQ(c.SetRadioState(0, &id[0]), 1); });
    EXPECT_EQ(text.find("call successful"), std::string::npos) << text;
    EXPECT_EQ(mbnsim::readCounters().setCalls, 1u);
    EXPECT_EQ(mbnsim::readSettings().interfaces[0].software, 1u);
}

TEST_F(WwanControl, SetDefaultRadioStateSwitchesTheFirstInterface) {
    SetInterfaces({{1, 0}, {1, 0}});
    CWwanControl c;
    long before = mbnsim::completionsHere();
    EXPECT_EQ(c.SetDefaultRadioState(1), 1);
    mbnsim::Settings s = mbnsim::readSettings();
    EXPECT_EQ(s.interfaces[0].software, 1u);
    EXPECT_EQ(s.interfaces[1].software, 0u);
    EXPECT_TRUE(mbnsim::waitCompletionsHere(before + 1, 5000));
}

TEST_F(WwanControl, SimInsertedUnlessTheServiceSaysNotInserted) {
    // Objects alive before (the radio kept from an earlier completion notice).
    long baseline = mbnsim::liveObjectsHere();
    const std::pair<DWORD, int> rows[] = {{1, 1}, {2, 0}, {0, 1}, {6, 1}, {3, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        SetInterfaces({{row.first, 1}});
        CWwanControl c;
        EXPECT_EQ(c.isDefaultSimCardInserted(), row.second);
    }
    SetInterfaces({});
    {
        CWwanControl c;
        EXPECT_EQ(c.isDefaultSimCardInserted(), 0);
        EXPECT_EQ(c.isSimCardInserted(nullptr), 0);
    }
    EXPECT_EQ(mbnsim::liveObjectsHere(), baseline);
}

// A copy holds interface ids of its own: it keeps working after the source
// is gone, and uses the ids it copied, not the interfaces listed now.
TEST_F(WwanControl, CopyKeepsItsOwnInterfaceIds) {
    SetInterfaces({{1, 1}});
    CWwanControl copy;
    {
        CWwanControl source;
        EXPECT_EQ(source.isDefaultSimCardInserted(), 1);  // finds interface 0
        copy = source;
    }
    mbnsim::Settings s;
    s.interfaces.push_back(mbnsim::makeInterface(1, 2, 1));  // listed first now: no SIM
    s.interfaces.push_back(mbnsim::makeInterface(0, 1, 1));
    ASSERT_TRUE(mbnsim::writeSettings(s));
    EXPECT_EQ(copy.isDefaultSimCardInserted(), 1);
    CWwanControl fresh;
    EXPECT_EQ(fresh.isDefaultSimCardInserted(), 0);
}

// The object undoes exactly the COM initialisation it made.
TEST_F(WwanControl, ComInitialisationBalanced) {
    SetInterfaces({{1, 1}});
    std::thread plain([] {
        {
            CWwanControl c;
            EXPECT_EQ(c.GetDefaultRadioState(), MBN_RADIO_ON);
        }
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        CoUninitialize();
    });
    plain.join();
    std::thread sta([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        {
            CWwanControl c;  // another apartment already: the object goes on with it
            EXPECT_EQ(c.isDefaultSimCardInserted(), 1);
            EXPECT_EQ(c.GetDefaultRadioState(), MBN_RADIO_ON);
        }
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);  // still single-threaded
        CoUninitialize();
        CoUninitialize();
    });
    sta.join();
    std::thread noService([] {
        ASSERT_EQ(mbnsim::unregisterServer(), static_cast<DWORD>(ERROR_SUCCESS));
        {
            CWwanControl c;  // the manager cannot be made: the object gives COM back at once
            EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
            CoUninitialize();
            EXPECT_EQ(c.GetDefaultRadioState(), MBN_RADIO_OFF);
        }
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        CoUninitialize();
    });
    noService.join();
}

}  // namespace
