// The communication page's WLAN, Bluetooth and antenna switches as a table (model,
// injected fault, message, EC or CMOS change, commands sent, INI keys), with the
// rollbacks; the combined switch-on with the WLAN power off under a 2 s watchdog.
#include "CommTestSupport.h"

#include <algorithm>
#include <atomic>


using namespace commtest;

namespace {

const wchar_t* const kComm = L"COMMUNICATION";

struct SwitchRow {
    const char* name;
    int model;
    const wchar_t* hardType;
    int control;
    std::function<void()> fault;     // injected before the click
    const wchar_t* message;          // null: no message box
    int stateAfter;                  // image state of the switch afterwards
    std::vector<uint8_t> commands;   // EC commands sent, in order
    std::vector<std::pair<const wchar_t*, const wchar_t*>> ini;  // keys written (or "<missing>")
    std::function<void()> check;     // registers and radios afterwards
};

uint8_t Cmos(uint32_t a) { return vmsim::read(vmsim::Space::Cmos, a); }

std::vector<SwitchRow> Rows() {
    return {
        {"combined_off", 1, L"HX4400", IDC_COMM_WLANBT_MODULE_SWITCH, nullptr, nullptr, 0, {0x23},
         {{L"WLAN_MODULE", L"0"}, {L"BT_MODULE", L"0"}, {L"WLAN_POWER", L"<missing>"}},
         [] {
             EXPECT_EQ(wlansim::readCounters().lastSetState, wlansim::kRadioOff);
             EXPECT_EQ(Cmos(0x61) & 0x80, 0);
         }},
        {"combined_bt_fails", 1, L"HX4400", IDC_COMM_WLANBT_MODULE_SWITCH, [] { vmsim::faultIgnoreCommand(0x23); },
         L"Set wlan/bt module (BT) fail!", 1, {0x23},
         {{L"WLAN_MODULE", L"1"}, {L"BT_MODULE", L"1"}},
         [] {
             // The WLAN radio was switched off and back on.
             wlansim::Counters c = wlansim::readCounters();
             EXPECT_EQ(c.setCalls, 2u);
             EXPECT_EQ(c.lastSetState, wlansim::kRadioOn);
         }},
        {"combined_wlan_not_carried_out", 1, L"HX4400", IDC_COMM_WLANBT_MODULE_SWITCH,
         [] {
             wlansim::Settings s = wlansim::readSettings();
             s.setError = ERROR_SERVICE_NOT_ACTIVE;
             wlansim::writeSettings(s);
         },
         L"Set wlan/bt module (WLAN) fail!", 1, {0x23, 0x22},
         {{L"WLAN_MODULE", L"1"}, {L"BT_MODULE", L"1"}},
         [] { EXPECT_EQ(Cmos(0x61) & 0x80, 0x80); }},
        {"combined_all_fail", 1, L"HX4400", IDC_COMM_WLANBT_MODULE_SWITCH,
         [] {
             wlansim::Settings s = wlansim::readSettings();
             s.setError = ERROR_SERVICE_NOT_ACTIVE;
             wlansim::writeSettings(s);
             vmsim::faultIgnoreCommand(0x23);
         },
         L"Set wlan/bt module all fail!", 1, {0x23}, {{L"WLAN_MODULE", L"1"}, {L"BT_MODULE", L"1"}}, nullptr},
        {"combined_off_ec_ram", 7, L"LP5120", IDC_COMM_WLANBT_MODULE_SWITCH, nullptr, nullptr, 0, {},
         {{L"WLAN_MODULE", L"0"}, {L"BT_MODULE", L"0"}},
         [] { EXPECT_EQ(Ec(0xBE) & 0x07, 0x01); }},
        {"lp3800_wlan_off_bt_on", 4, L"LP3800_L", IDC_COMM_WLAN_MODULE_SWITCH, nullptr, nullptr, 0, {0x3D},
         {{L"WLAN_MODULE", L"0"}, {L"WLAN_POWER", L"1"}, {L"BT_POWER", L"1"}},
         [] { EXPECT_EQ(wlansim::readCounters().lastSetState, wlansim::kRadioOff); }},
        {"lp3800_wlan_not_carried_out", 4, L"LP3800_L", IDC_COMM_WLAN_MODULE_SWITCH,
         [] {
             wlansim::Settings s = wlansim::readSettings();
             s.setError = ERROR_SERVICE_NOT_ACTIVE;
             wlansim::writeSettings(s);
         },
         L"Set wlan module fail!", 1, {}, {{L"WLAN_MODULE", L"1"}, {L"WLAN_POWER", L"<missing>"}}, nullptr},
        {"lp3800_bt_fails", 4, L"LP3800_L", IDC_COMM_BT_MODULE_SWITCH, [] { vmsim::faultIgnoreCommand(0x23); },
         L"Set bt module fail!", 1, {0x23}, {{L"BT_MODULE", L"1"}, {L"BT_POWER", L"<missing>"}}, nullptr},
        {"lp3800_antenna_external", 4, L"LP3800_L", IDC_COMM_WLAN_ANT_SWITCH, nullptr, nullptr, 1, {0x07}, {},
         [] { EXPECT_EQ(Cmos(0x65) & 0x08, 0x08); }},
        {"lp3800_antenna_fails", 4, L"LP3800_L", IDC_COMM_WLAN_ANT_SWITCH, [] { vmsim::faultIgnoreCommand(0x07); },
         L"Switch antenna  fail!", 0, {0x07}, {}, [] { EXPECT_EQ(Cmos(0x65) & 0x08, 0); }},
    };
}

class CommSwitchTest : public CommTest {};

TEST_F(CommSwitchTest, ModuleSwitchesTable) {
    for (const SwitchRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        CommMachine(row.model, row.hardType);
        HWND page = OpenComm();
        ASSERT_TRUE(page);
        if (row.fault) row.fault();
        vmsim::clearAccessLog();
        wlansim::resetCounters();
        Click(page, row.control);
        uidriver::Settle(250);  // the click reaches the page, which disables its switches
        if (row.message) {
            EXPECT_EQ(AnswerMessageBox(), row.message);
        } else {
            uidriver::WaitFor([&] { return Enabled(page, row.control); }, 8000);
            uidriver::Settle(300);
            EXPECT_FALSE(AfxFindProcessWindow(TITLE_MY_MESSAGEBOX));
        }
        uidriver::WaitFor([&] { return Enabled(page, row.control); }, 8000);
        EXPECT_EQ(State(page, row.control), row.stateAfter);
        std::vector<uint8_t> sent = EcCommands();
        // Status reads send no command; only the switches' commands count.
        EXPECT_EQ(sent, row.commands);
        for (const auto& kv : row.ini) EXPECT_EQ(IniText(kComm, kv.first), kv.second) << ToUtf8(kv.first);
        if (row.control == IDC_COMM_WLAN_ANT_SWITCH) {
            EXPECT_EQ(IniText(kComm, L"WLAN_MODULE"), L"<missing>");
        }
        if (row.check) row.check();
        vmsim::clearFaults();
        CloseAll();
    }
}

// A double click on a switch (two presses within the double-click time, real mouse input):
// one switch. The register changes once, each command is sent once, the switch shows the
// new state and its handler ran once.
TEST_F(CommSwitchTest, DoubleClickSwitchesOnce) {
    struct Row {
        const char* name;
        int model;
        const wchar_t* hardType;
        int control;
        const wchar_t* handlerTrace;     // the handler's line for its one switch
        std::vector<uint8_t> commands;   // EC commands sent
        std::function<void()> check;     // the register afterwards
        const wchar_t* key;              // INI key and its value afterwards
        const wchar_t* value;
    };
    const Row rows[] = {
        {"lp3800_bt", 4, L"LP3800_L", IDC_COMM_BT_MODULE_SWITCH,
         L"OnClicked_CommBtModuleSwitch: vCM_BluetoothModuleSwitch(0): bRet = 1", {0x23, 0x3D}, nullptr,
         L"BT_MODULE", L"0"},
        {"lp3800_antenna", 4, L"LP3800_L", IDC_COMM_WLAN_ANT_SWITCH,
         L"OnClicked_CommAntSwitch: vCM_WLANAntennaSwitch(1): bRet = 1", {0x07},
         [] { EXPECT_EQ(Cmos(0x65) & 0x08, 0x08); }, nullptr, nullptr},
        {"combined_ec_ram", 7, L"LP5120", IDC_COMM_WLANBT_MODULE_SWITCH,
         L"OnClickedCommWlanbtModuleSwitch: vCM_BluetoothModuleSwitch(0): bRet = 1", {},
         [] { EXPECT_EQ(Ec(0xBE) & 0x07, 0x01); }, L"WLAN_MODULE", L"0"},
        {"wwan_power_off", 7, L"LP5120", IDC_COMM_WWAN_SWITCH, L"OnClicked_CommWwanSwitch: vCM_WWANPowerOnOff(0): bRet = 1",
         {}, [] { EXPECT_EQ(Ec(0x9D) & 0x02, 0); }, L"WWAN_POWER", L"0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CommMachine(row.model, row.hardType);
        HWND page = OpenComm();
        ASSERT_TRUE(page);
        int before = State(page, row.control);
        vmsim::clearAccessLog();
        TraceLog::Get().Clear();

        HWND button = ::GetDlgItem(page, row.control);
        ASSERT_TRUE(uidriver::WaitFor([&] { return ::IsWindowEnabled(button) != FALSE; }, 3000));
        POINT p = uidriver::CentreOf(button);
        uidriver::MoveTo(p.x, p.y);
        DWORD first = ::GetTickCount();
        uidriver::LeftDown();
        uidriver::LeftUp();
        uidriver::LeftDown();
        uidriver::LeftUp();
        ASSERT_LT(::GetTickCount() - first, ::GetDoubleClickTime()) << "the two presses were too far apart";

        EXPECT_TRUE(uidriver::WaitFor([&] { return State(page, row.control) == (before ? 0 : 1); }, 8000));
        uidriver::WaitFor([&] { return Enabled(page, row.control); }, 8000);
        uidriver::Settle(800);  // a second switch would have started by now
        EXPECT_TRUE(Enabled(page, row.control));
        EXPECT_EQ(State(page, row.control), before ? 0 : 1);
        EXPECT_EQ(TraceLog::Get().Count(row.handlerTrace), 1) << TraceLog::Get().Dump();
        EXPECT_EQ(EcCommands(), row.commands);
        if (row.check) row.check();
        if (row.key) {
            EXPECT_EQ(IniText(kComm, row.key), row.value);
        }
        EXPECT_FALSE(AfxFindProcessWindow(TITLE_MY_MESSAGEBOX));
        CloseAll();
    }
}

// The page closed while its WWAN switch runs (the EC slow to answer) and opened again at
// once: it shows without waiting for the switch, its switches disabled, reads the radios only
// after the switch has ended, and then shows and offers what the switch left.
TEST_F(CommSwitchTest, APageOpenedWhileAnEarlierSwitchRunsReadsTheRadiosAfterIt) {
    CommMachine(7, L"LP5120");
    HWND page = OpenComm();
    ASSERT_TRUE(page);
    ASSERT_EQ(State(page, IDC_COMM_WWAN_SWITCH), 1);
    vmsim::faultNoStatus();
    TraceLog::Get().Clear();
    Click(page, IDC_COMM_WWAN_SWITCH);
    uidriver::Settle(300);
    DestroyLikeMainDialog();
    ASSERT_TRUE(uidriver::WaitForNoWindow(TITLE_COMM, 5000));
    ASSERT_TRUE(WaitClosed(5000));
    m_open = false;
    const wchar_t kDone[] = L"OnClicked_CommWwanSwitch: vCM_WWANPowerOnOff(0): bRet = 1";
    ASSERT_FALSE(TraceLog::Get().Has(kDone)) << "the switch ended too soon for this test";

    DWORD start = ::GetTickCount();
    HWND again = OpenComm();
    ASSERT_TRUE(again);
    DWORD shown = ::GetTickCount() - start;
    EXPECT_FALSE(TraceLog::Get().Has(kDone)) << "the page waited for the switch before it showed";
    EXPECT_FALSE(Enabled(again, IDC_COMM_WWAN_SWITCH));
    EXPECT_FALSE(Enabled(again, IDC_COMM_WLANBT_MODULE_SWITCH));
    vmsim::clearFaults();
    ASSERT_TRUE(TraceLog::Get().WaitFor(kDone, 15000)) << TraceLog::Get().Dump();
    EXPECT_TRUE(uidriver::WaitFor([&] { return Enabled(again, IDC_COMM_WWAN_SWITCH); }, 8000));
    EXPECT_EQ(State(again, IDC_COMM_WWAN_SWITCH), 0);
    EXPECT_EQ(Ec(0x9D) & 0x02, 0);
    // The radios were read after the switch's result, once.
    std::vector<std::wstring> lines = TraceLog::Get().Lines();
    auto done = std::find(lines.begin(), lines.end(), kDone);
    const std::wstring read = L"GetAllCommStatus: vCM_WWANModuleHWStatus";
    auto reads = [&](std::vector<std::wstring>::iterator from, std::vector<std::wstring>::iterator to) {
        return std::count_if(from, to, [&](const std::wstring& l) { return l.compare(0, read.size(), read) == 0; });
    };
    EXPECT_EQ(reads(lines.begin(), done), 0) << "the radios were read before the switch ended\n" << TraceLog::Get().Dump();
    EXPECT_EQ(reads(done, lines.end()), 1) << TraceLog::Get().Dump();
    printf("the page showed %lu ms after it was opened again\n", static_cast<unsigned long>(shown));
}

// Input that queues up while a switch runs on the user-interface thread (the LP3800's
// Bluetooth switch with the EC slow to answer): a click for the page is dropped when the
// switch ends (no second switch), a key for another window of the program is delivered.
TEST_F(CommSwitchTest, OnlyThePagesOwnInputIsDroppedAfterASwitchOnThisThread) {
    static std::atomic<int> keys{0};
    keys = 0;
    CommMachine(4, L"LP3800_L");
    HWND page = OpenComm();
    ASSERT_TRUE(page);
    HWND other = OnUi([] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_KEYDOWN) ++keys;
            return ::DefWindowProcW(h, m, w, l);
        };
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"CommSwitchTestOther";
        ::RegisterClassW(&wc);
        return ::CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance,
                                 nullptr);
    });
    ASSERT_TRUE(other);
    TraceLog::Get().Clear();
    vmsim::faultNoStatus();
    HWND button = ::GetDlgItem(page, IDC_COMM_BT_MODULE_SWITCH);
    Click(page, IDC_COMM_BT_MODULE_SWITCH);
    uidriver::Settle(150);  // the switch runs on the page's thread, the EC slow to answer
    ::PostMessageW(other, WM_KEYDOWN, VK_SPACE, 0);
    ::PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    ::PostMessageW(button, WM_LBUTTONUP, 0, 0);
    ASSERT_TRUE(TraceLog::Get().WaitFor(L"OnClicked_CommBtModuleSwitch: vCM_BluetoothModuleSwitch(0): bRet = 1", 15000))
        << TraceLog::Get().Dump();
    vmsim::clearFaults();
    uidriver::Settle(800);
    EXPECT_EQ(keys.load(), 1) << "the other window's key was dropped with the page's input";
    EXPECT_EQ(TraceLog::Get().Starting(L"OnClicked_CommBtModuleSwitch: vCM_BluetoothModuleSwitch(").size(), 1u)
        << "the click queued during the switch was replayed\n" << TraceLog::Get().Dump();
    OnUi([other] { return ::DestroyWindow(other); });
}

// Combined switch on with the WLAN/Bluetooth power off: the power comes on, the switch
// waits WLAN_POWER_DELAY off the user-interface thread (the page answering with its switches
// disabled, the watchdog kicked by the user-interface thread's timer), then switches the
// modules.
TEST_F(CommSwitchTest, WlanSwitchOnWithTwoSecondWatchdog) {
    Radios r;
    r.wlanOn = false;
    r.wlanDelayMs = 1500;
    CommMachine(1, L"HX4400", r);
    vmsim::ecCommand(0x3E);  // WLAN/Bluetooth power off: the interface leaves
    mainini::WriteText(kComm, L"WLAN_POWER_DELAY", L"3000");
    HWND page = OpenComm();
    ASSERT_TRUE(page);
    ASSERT_EQ(State(page, IDC_COMM_WLANBT_MODULE_SWITCH), 0);

    // The kick timer of the user-interface thread, as the program's hot-key window has it.
    UINT_PTR timer = OnUi([] {
        return ::SetTimer(nullptr, 0, 400, [](HWND, UINT, UINT_PTR, DWORD) { vmsim::write(vmsim::Space::Ec, 0x9F, 0xAA); });
    });
    SetEc(0x9E, 1);  // 2 s
    SetEc(0x9D, static_cast<uint8_t>(Ec(0x9D) | 0x01));
    vmsim::clearAccessLog();

    Click(page, IDC_COMM_WLANBT_MODULE_SWITCH);
    // The power comes on (EC command 0x3D): the power-up wait has begun.
    ASSERT_TRUE(uidriver::WaitFor([this] { return !EcCommands().empty() && EcCommands().front() == 0x3D; }, 8000));
    uidriver::Settle(300);
    EXPECT_FALSE(Enabled(page, IDC_COMM_WLANBT_MODULE_SWITCH));
    // The page answers while it waits.
    DWORD_PTR answer = 0;
    EXPECT_TRUE(::SendMessageTimeoutW(page, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 500, &answer));
    EXPECT_TRUE(uidriver::WaitFor([&] { return Enabled(page, IDC_COMM_WLANBT_MODULE_SWITCH); }, 10000));
    uidriver::Settle(300);
    EXPECT_FALSE(AfxFindProcessWindow(TITLE_MY_MESSAGEBOX));
    EXPECT_EQ(State(page, IDC_COMM_WLANBT_MODULE_SWITCH), 1);
    EXPECT_TRUE(TraceLog::Get().Has(L"OnClickedCommWlanbtModuleSwitch: waiting 3000 ms for the WLAN card"));
    EXPECT_EQ(vmsim::watchdog().expiries, 0u);
    EXPECT_EQ(EcCommands(), (std::vector<uint8_t>{0x3D, 0x22}));
    EXPECT_EQ(wlansim::readCounters().lastSetState, wlansim::kRadioOn);
    for (const wchar_t* key : {L"WLAN_POWER", L"BT_POWER", L"WLAN_MODULE", L"BT_MODULE"})
        EXPECT_EQ(IniText(kComm, key), L"1") << ToUtf8(key);

    SetEc(0x9D, static_cast<uint8_t>(Ec(0x9D) & ~0x01));
    OnUi([timer] { return ::KillTimer(nullptr, timer); });
}

}  // namespace
