// CWendrak's members that go through Windows: the WLAN radio (Native Wi-Fi,
// the simulated machine's wlanapi.dll), the SIM presence (the simulated
// Mobile Broadband service) and the WWAN card vendor (the simulated machine's
// network adapters as SetupAPI lists them).
#include "comm_test_support.h"

#include "mbn_sim.h"
#include "wlan_sim.h"

#include <setupapi.h>

#include <cstdlib>
#include <cstring>
#include <thread>

using namespace commtest;

namespace {

constexpr DWORD On = wlansim::kRadioOn;
constexpr DWORD Off = wlansim::kRadioOff;
constexpr DWORD Unknown = wlansim::kRadioUnknown;
// The one code these tests inject as a failure. The library's traces print it in decimal, so the
// expected texts further down contain 1062 and must change together with it.
constexpr DWORD kFail = ERROR_SERVICE_NOT_ACTIVE;  // 1062

// ---------------------------------------------------------------------------
// WLAN radio state through Native Wi-Fi (model 1 asks Windows)
// ---------------------------------------------------------------------------

struct WifiRow {
    const char* name;
    std::vector<DWORD> software;     // per interface, in list order
    std::vector<DWORD> queryError;   // per interface (missing: 0)
    DWORD openError;
    DWORD enumError;
    // Rows that expect no write start from 5 or 7, which is neither on nor off, so an untouched
    // *on cannot be mistaken for a stored 0 or 1.
    int before;   // the caller's value in *on
    // 0 stands only in the rows where opening the client or listing the interfaces fails. A failed
    // query of a single interface still gives 1.
    int result;
    int after;
};

// The rows pin down that the last interface with a readable, known state decides. {On, Off} ends
// at 0 and {Off, On} at 1, whatever the caller had in *on. {On, Unknown} ends at 1 because an
// unknown state writes nothing, and {On, Off} with an error on the second query also ends at 1
// because that interface is passed over.
std::vector<WifiRow> WifiRows() {
    return {
        {"No_interface_keeps_callers_value", {}, {}, 0, 0, 7, 1, 7},
        {"One_on", {On}, {}, 0, 0, 0, 1, 1},
        {"One_off", {Off}, {}, 0, 0, 1, 1, 0},
        {"First_on_second_off_reports_off", {On, Off}, {}, 0, 0, 5, 1, 0},
        {"First_off_second_on_reports_on", {Off, On}, {}, 0, 0, 5, 1, 1},
        {"Unknown_keeps_callers_value", {Unknown}, {}, 0, 0, 5, 1, 5},
        {"Last_unknown_keeps_earlier_on", {On, Unknown}, {}, 0, 0, 5, 1, 1},
        {"Failed_query_skipped", {On, Off}, {0, kFail}, 0, 0, 5, 1, 1},
        {"All_queries_fail", {Off}, {kFail}, 0, 0, 5, 1, 5},
        {"Open_fails", {On}, {}, kFail, 0, 5, 0, 5},
        {"Enumeration_fails", {On}, {}, 0, kFail, 5, 0, 5},
    };
}

// Builds the simulated WLAN setup afresh, injected errors included, so a failure set for one test
// does not last into the next one that calls this. The ASSERT leaves only this helper when it
// fails; the calling test still runs on.
void WriteWifi(const std::vector<DWORD>& software, const std::vector<DWORD>& queryError = {},
               DWORD openError = 0, DWORD enumError = 0, DWORD setError = 0) {
    wlansim::Settings s;
    for (size_t n = 0; n < software.size(); ++n) {
        wlansim::Interface i = wlansim::makeInterface(static_cast<unsigned>(n), software[n]);
        // queryError may be shorter than software; interfaces past its end keep the value
        // makeInterface gave them. With {On, Off} and {0, kFail} only the second query fails.
        if (n < queryError.size())
            i.queryError = queryError[n];
        s.interfaces.push_back(i);
    }
    s.openError = openError;
    s.enumError = enumError;
    s.setError = setError;
    ASSERT_TRUE(wlansim::writeSettings(s));
    // Counting restarts here, so setCalls and lastSetInterface describe only what the library does
    // after the setup.
    wlansim::resetCounters();
}

class WifiState : public ::testing::TestWithParam<WifiRow> {};

TEST_P(WifiState, Row) {
    const WifiRow& r = GetParam();
    WriteWifi(r.software, r.queryError, r.openError, r.enumError);
    ASSERT_TRUE(vmsim::selectModel(1));
    CWendrak w;
    int on = r.before;
    EXPECT_EQ(w.vCM_WLANModuleStatus(&on), r.result);
    EXPECT_EQ(on, r.after);
    // Every client handle closed and every answer freed.
    EXPECT_EQ(wlansim::openHandlesHere(), 0);
    EXPECT_EQ(wlansim::outstandingMemoryHere(), 0);
}

INSTANTIATE_TEST_SUITE_P(Wendrak, WifiState, ::testing::ValuesIn(WifiRows()),
                         [](const ::testing::TestParamInfo<WifiRow>& info) { return std::string(info.param.name); });

// The interface that is off is the second one, yet its line reads state[0]. The number in brackets
// is therefore not the interface's position in the list.
TEST(WifiTrace, StateOfEachInterfaceIsTraced) {
    WriteWifi({On, Off});
    ASSERT_TRUE(vmsim::selectModel(3));
    CWendrak w;
    int on = -1;
    std::string text = CaptureOutput([&] { EXPECT_EQ(w.vCM_WLANModuleStatus(&on), 1); });
    EXPECT_NE(text.find("Num Entries: 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("      Software radio state[0]:\t Off\n"), std::string::npos) << text;
}

// Switching acts on the first interface while the status reports the last known one, so the two
// need not agree. Here {Off, Off} becomes {On, Off}, for which the status table expects 0 although
// the switch returned 1.
TEST(WifiSwitch, SetsOnlyTheFirstInterface) {
    WriteWifi({Off, Off});
    ASSERT_TRUE(vmsim::selectModel(1));
    CWendrak w;
    EXPECT_EQ(w.vCM_WLANModuleSwitch(1), 1);
    wlansim::Settings s = wlansim::readSettings();
    EXPECT_EQ(s.interfaces[0].software, On);
    EXPECT_EQ(s.interfaces[1].software, Off);
    wlansim::Counters c = wlansim::readCounters();
    EXPECT_EQ(c.setCalls, 1u);
    // The identifier shows that the single set call was addressed to the first interface, which
    // the stored states alone would not tell if the call had failed to change anything.
    EXPECT_EQ(c.lastSetInterface, wlansim::guidText(s.interfaces[0].guid));
    EXPECT_EQ(wlansim::openHandlesHere(), 0);
    EXPECT_EQ(wlansim::outstandingMemoryHere(), 0);
}

// Having nothing to switch counts as success: the result is 1 with no set call made.
TEST(WifiSwitch, NoInterfaceSetsNothing) {
    WriteWifi({});
    ASSERT_TRUE(vmsim::selectModel(2));
    CWendrak w;
    EXPECT_EQ(w.vCM_WLANModuleSwitch(1), 1);
    EXPECT_EQ(wlansim::readCounters().setCalls, 0u);
    EXPECT_EQ(wlansim::openHandlesHere(), 0);
}

// The radio starts on and is asked to go off, so finding it still on proves the injected error
// stopped the change. The caller learns of the failure only from the trace, since the result is 1.
TEST(WifiSwitch, FailedSetStillSucceedsAndIsTraced) {
    WriteWifi({On}, {}, 0, 0, kFail);
    ASSERT_TRUE(vmsim::selectModel(6));
    CWendrak w;
    std::string text = CaptureOutput([&] { EXPECT_EQ(w.vCM_WLANModuleSwitch(0), 1); });
    EXPECT_NE(text.find("set state failed!err is 1062\n"), std::string::npos) << text;
    EXPECT_EQ(wlansim::readSettings().interfaces[0].software, On);
    EXPECT_EQ(wlansim::openHandlesHere(), 0);
    EXPECT_EQ(wlansim::outstandingMemoryHere(), 0);
}

// The same open failure makes the status call return 0, but the switch returns 1 and merely traces
// it.
TEST(WifiSwitch, OpenFailureIsTracedAndHandlesStayClosed) {
    WriteWifi({On}, {}, kFail);
    ASSERT_TRUE(vmsim::selectModel(1));
    CWendrak w;
    std::string text = CaptureOutput([&] { EXPECT_EQ(w.vCM_WLANModuleSwitch(0), 1); });
    EXPECT_NE(text.find("WlanOpenHandle failed with error: 1062\n"), std::string::npos) << text;
    EXPECT_EQ(wlansim::readCounters().setCalls, 0u);
}

// ---------------------------------------------------------------------------
// SIM presence through the Mobile Broadband service
// ---------------------------------------------------------------------------

class SimPresence : public ::testing::Test {
protected:
    // The server stays loaded between calls (COM would unload it with the
    // last apartment), so that its count of live objects can be read.
    void SetUp() override {
        // Done for each test, because NoMobileBroadbandService removes the registration and a
        // later test needs it back.
        ASSERT_EQ(mbnsim::registerServer(), static_cast<DWORD>(ERROR_SUCCESS));
        pin_ = LoadLibraryW((mbnsim::exeDirectory() + L"\\" + mbnsim::kServerDll).c_str());
        ASSERT_NE(pin_, nullptr);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so pin_ can still be null
        // here.
        if (pin_)
            FreeLibrary(pin_);
    }
    HMODULE pin_ = nullptr;
    // Leaves exactly one modem interface, in the given ready state, replacing whatever an earlier
    // test or loop pass had written.
    static void SetReady(DWORD state) {
        mbnsim::Settings s;
        s.interfaces.push_back(mbnsim::makeInterface(0, state));
        ASSERT_TRUE(mbnsim::writeSettings(s));
    }
};

struct ReadyRow {
    DWORD state;
    int result;
    const char* text;
};

// Only state 1 counts as an inserted SIM. State 8 lies past the last one with a text and must give
// 0 with no output. The output is compared whole, so one extra trace line anywhere in the call
// would fail the row. Texts 6 and 7 differ in a single word, locked against blocked, which is easy
// to lose when editing.
TEST_F(SimPresence, EveryReadyState) {
    const ReadyRow rows[] = {
        {0, 0, "The mobile broadband device stack is off.\n"},
        {1, 1, "The card and stack is powered up and ready to be used for mobile broadband operations.\n"},
        {2, 0, "The SIM is not inserted.\n"},
        {3, 0, "The SIM is invalid (PIN Unblock Key retrials have exceeded the limit).\n"},
        {4, 0, "General device failure.\n"},
        {5, 0, "The subscription is not activated.\n"},
        {6, 0, "The device is locked by a PIN or password which is preventing the device from initializing and "
               "registering onto the network.\n"},
        {7, 0, "The device is blocked by a PIN or password which is preventing the device from initializing and "
               "registering onto the network.\n"},
        {8, 0, ""},
    };
    for (const ReadyRow& r : rows) {
        SCOPED_TRACE(r.state);
        SetReady(r.state);
        CWendrak w;
        int result = -1;
        std::string text = CaptureOutput([&] { result = w.vCM_WWANSIMCardIsInserted(); });
        EXPECT_EQ(result, r.result);
        EXPECT_EQ(text, r.text);
        EXPECT_EQ(mbnsim::liveObjectsHere(), 0);  // every object released
    }
}

TEST_F(SimPresence, NoModemInterface) {
    mbnsim::Settings s;
    ASSERT_TRUE(mbnsim::writeSettings(s));
    CWendrak w;
    int result = -1;
    std::string text = CaptureOutput([&] { result = w.vCM_WWANSIMCardIsInserted(); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(text, "No 3G module.\n");

    // Still no interface, but now the failure comes one step later: the library gets past its
    // check for a missing module and fails when it fetches an element from the array. Both ways
    // must give 0, each with its own message.
    s.emptyArray = true;
    ASSERT_TRUE(mbnsim::writeSettings(s));
    text = CaptureOutput([&] { result = w.vCM_WWANSIMCardIsInserted(); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(text, "SafeArrayGetElement fail\n");
    EXPECT_EQ(mbnsim::liveObjectsHere(), 0);
}

// 80040154 is REGDB_E_CLASSNOTREG, the answer COM gives for a class that is not registered. The
// library must report it and return 0 rather than use the missing object.
TEST_F(SimPresence, NoMobileBroadbandService) {
    ASSERT_EQ(mbnsim::unregisterServer(), static_cast<DWORD>(ERROR_SUCCESS));
    CWendrak w;
    int result = -1;
    std::string text = CaptureOutput([&] { result = w.vCM_WWANSIMCardIsInserted(); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(text, "Failed to create instance: err 80040154\n");
}

// The result of CoInitializeEx(MTA) in `fn`'s thread after `before` ran there
// and the library call was made.
template <typename Before, typename After>
void OnNewThread(Before before, After after) {
    // COM initialisation belongs to a thread, so each case gets a new one that nothing has
    // initialised yet. `after` runs while the CWendrak object still exists, so it sees the thread
    // as the member call left it, before the destructor. `before` and `after` together must
    // balance their CoInitializeEx and CoUninitialize calls.
    std::thread t([&] {
        before();
        CWendrak w;
        EXPECT_EQ(w.vCM_WWANSIMCardIsInserted(), 1);
        after();
    });
    t.join();
}

TEST_F(SimPresence, ThreadInSingleThreadedApartmentStillAnswersAndStaysSo) {
    SetReady(1);
    OnNewThread([] { EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); },
                [] {
                    // Still single-threaded: the library did not undo the caller's apartment.
                    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
                    // One call matches the S_FALSE initialisation just above, the other the
                    // caller's own from before the library call.
                    CoUninitialize();
                    CoUninitialize();
                    // Asking for the other apartment kind checks the count: had the library left
                    // an initialisation behind, the thread would still be single-threaded and this
                    // would return RPC_E_CHANGED_MODE.
                    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
                    CoUninitialize();
                });
}

TEST_F(SimPresence, ThreadWithoutComIsLeftWithoutCom) {
    SetReady(1);
    OnNewThread([] {},
                [] {
                    // S_OK is possible only on a thread with no COM initialisation. A leftover
                    // multithreaded one would give RPC_E_CHANGED_MODE, a leftover single-threaded
                    // one S_FALSE.
                    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
                    CoUninitialize();
                });
}

TEST_F(SimPresence, MultithreadedCallerKeepsItsOneInitialisation) {
    SetReady(1);
    OnNewThread([] { EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); },
                [] {
                    CoUninitialize();  // the caller's own: now the thread has none
                    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
                    CoUninitialize();
                });
}

// ---------------------------------------------------------------------------
// WWAN card vendor
// ---------------------------------------------------------------------------

mbnsim::Card WithId(const wchar_t* hardwareId) {
    mbnsim::Card c = mbnsim::makeOtherAdapter();
    c.hardwareId = hardwareId;
    return c;
}

mbnsim::Card VendorInSecondId() {
    // The id carries the same VID_2C7C that makes a Quectel card when it comes first; in second
    // place it must not count.
    mbnsim::Card c = mbnsim::makeOtherAdapter();
    c.secondId = L"USB\\VID_2C7C&PID_0125";
    return c;
}

mbnsim::Card Unreadable() {
    // Apart from the unreadable id this card would match, so the rows using it show that the
    // search skips it and goes on to the next adapter.
    mbnsim::Card c = mbnsim::makeCard(L"quectel");
    c.hardwareIdReadable = false;
    return c;
}

// The 250 extra characters lengthen the device path; VendorSetup below checks that SetupAPI really
// returns them.
mbnsim::Card LongPath(const wchar_t* vendor) {
    mbnsim::Card c = mbnsim::makeCard(vendor);
    c.reference = std::wstring(250, L'7');
    return c;
}

// quectel and sierra are the answers of the two separate yes/no members, so both can be 1 while
// vendor names just one.
struct VendorRow {
    const char* name;
    std::vector<mbnsim::Card> cards;
    const char* vendor;  // null: no card
    int quectel;
    int sierra;
};

// With both cards present Quectel is reported although the Sierra card is listed first, so the
// order of vendors decides and not that of adapters. Matching ignores letter case, as the upper
// and lower case ids show.
std::vector<VendorRow> VendorRows() {
    return {
        {"None", {}, nullptr, 0, 0},
        {"Other_adapter_only", {mbnsim::makeOtherAdapter()}, nullptr, 0, 0},
        {"Quectel", {mbnsim::makeCard(L"quectel")}, "Quectel", 1, 0},
        {"Sierra", {mbnsim::makeCard(L"sierra")}, "Sierra", 0, 1},
        {"Both_Quectel_first_in_vendor_order", {mbnsim::makeCard(L"sierra"), mbnsim::makeCard(L"quectel")},
         "Quectel", 1, 1},
        {"Sierra_after_other_adapter", {mbnsim::makeOtherAdapter(), mbnsim::makeCard(L"sierra")}, "Sierra", 0, 1},
        {"Upper_case_id", {WithId(L"USB\\VID_1199&PID_68C0&MI_08")}, "Sierra", 0, 1},
        {"Lower_case_id", {WithId(L"usb\\vid_2c7c&pid_0306&mi_04")}, "Quectel", 1, 0},
        {"Only_the_first_id_counts", {VendorInSecondId()}, nullptr, 0, 0},
        {"Unreadable_id_skipped", {Unreadable(), mbnsim::makeCard(L"sierra")}, "Sierra", 0, 1},
        {"Unreadable_id_only", {Unreadable()}, nullptr, 0, 0},
        {"Long_device_path", {LongPath(L"quectel")}, "Quectel", 1, 0},
    };
}

class Vendor : public ::testing::TestWithParam<VendorRow> {};

TEST_P(Vendor, Row) {
    const VendorRow& r = GetParam();
    ASSERT_TRUE(mbnsim::setCards(r.cards));
    CWendrak w;
    char* vendor = nullptr;
    char marker = 0;
    char* model = &marker;  // never written
    int result = w.WWANCardCheck(&vendor, &model);
    EXPECT_EQ(model, &marker);
    if (r.vendor) {
        EXPECT_EQ(result, 1);
        ASSERT_NE(vendor, nullptr);
        EXPECT_STREQ(vendor, r.vendor);
        // The string belongs to the caller and is released with free, so the library has to
        // allocate it with malloc or a relative of it.
        std::free(vendor);
    } else {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(vendor, nullptr);
    }
    EXPECT_EQ(w.IsQuectelWWANCard(), r.quectel);
    EXPECT_EQ(w.IsSierraWWANCard(), r.sierra);
}

INSTANTIATE_TEST_SUITE_P(Wendrak, Vendor, ::testing::ValuesIn(VendorRows()),
                         [](const ::testing::TestParamInfo<VendorRow>& info) { return std::string(info.param.name); });

// The long-path row is only a test of the bounded copy if SetupAPI really
// hands out a path longer than the library's buffer.
TEST(VendorSetup, LongDevicePathReachesTheLibrary) {
    ASSERT_TRUE(mbnsim::setCards({LongPath(L"quectel")}));
    const GUID lan = {0xAD498944, 0x762F, 0x11D0, {0x8D, 0xCB, 0x00, 0xC0, 0x4F, 0xC3, 0x35, 0x8C}};
    HDEVINFO set = SetupDiGetClassDevsW(&lan, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVICE_INTERFACE_DATA iface = {};
    // SetupAPI checks this size and refuses the structure if it is not set before the call.
    iface.cbSize = sizeof(iface);
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &lan, 0, &iface));
    DWORD needed = 0;
    // With no buffer the call fails by design and only stores the required size, so its result is
    // ignored.
    SetupDiGetDeviceInterfaceDetailW(set, &iface, nullptr, 0, &needed, nullptr);
    SetupDiDestroyDeviceInfoList(set);
    // The size is in bytes and covers the leading DWORD as well as the path: 4 + (260 + 20) * 2 =
    // 564. Anything above that means a path clearly longer than MAX_PATH.
    EXPECT_GT(needed, sizeof(DWORD) + (MAX_PATH + 20) * sizeof(wchar_t));
}

}  // namespace
