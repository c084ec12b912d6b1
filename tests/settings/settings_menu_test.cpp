// The settings menu on the simulated computer: what it offers by model and customer
// code, the UPS text, the emergency-button clear, and the sub-pages it opens and closes.
#include "SettingsTestSupport.h"

#include "settings_resource.h"

#include <algorithm>
#include <cstdio>

using namespace stest;
using uidriver::WaitFor;

namespace {

struct MenuCase {
    const char* name;
    int model;
    const wchar_t* hardType;    // null: key absent
    const wchar_t* customCode;  // null: key absent
    const wchar_t* emergencyKey;  // EMERGENCY_ISKEYDOWN, null: absent
    int powerState;
    bool powerEnabled;
    bool emergencyVisible;
    int emergencyState;
    bool emergencyEnabled;
    int progState;
    bool progEnabled;
    bool wakeWatchdogVisible;
};

const MenuCase kMenuCases[] = {
    // HX4400 without the button (model 1): the clear is never offered, even with a recorded press.
    {"hx4400_model1_no_key", 1, L"HX4400", nullptr, nullptr, 1, true, true, 0, false, 1, true, true},
    {"hx4400_model1_pressed", 1, L"HX4400", nullptr, L"1", 1, true, true, 0, false, 1, true, true},
    // The model with the button: latched only when a press was recorded.
    {"hx4400_model5_no_key", 5, L"HX4400", nullptr, nullptr, 1, true, true, 1, false, 1, true, true},
    {"hx4400_model5_pressed_lower_case", 5, L"hx4400", nullptr, L"1", 1, true, true, 2, true, 1, true, true},
    {"hx4400_model5_cleared", 5, L"HX4400", nullptr, L"0", 1, true, true, 1, false, 1, true, true},
    {"hard_type_absent", 5, nullptr, nullptr, L"1", 1, true, true, 2, true, 1, true, true},
    {"hx4400_qz", 1, L"HX4400", L"QZ", nullptr, 1, true, true, 0, false, 1, true, false},
    {"lp3800_l_qz_hides_nothing", 4, L"LP3800_L", L"QZ", L"1", 1, true, true, 0, false, 0, false, true},
    {"lp3800_h", 4, L"LP3800_H", L"QZ", nullptr, 0, false, true, 0, false, 0, false, true},
    {"lp5120_qz", 7, L"LP5120", L"QZ", L"1", 1, true, false, 0, false, 1, true, false},
    {"lp5110_lower_case_qz", 8, L"lp5110", L"qz", nullptr, 1, true, false, 0, false, 1, true, false},
    {"lp5120_other_customer", 7, L"LP5120", L"JW", nullptr, 1, true, false, 0, false, 1, true, true},
    {"unknown_hard_type_like_lp3800_l", 1, L"HX9999", L"QZ", L"1", 1, true, true, 0, false, 0, false, true},
};

class MenuTest : public SettingsTest {
protected:
    HWND OpenMenu() { return Open(m_menu, TITLE_SYSTEM_SETTING); }
    HU_SystemSettingDlg* m_menu = nullptr;
};

}  // namespace

TEST_F(MenuTest, AvailabilityByModelAndCustomerCode) {
    for (const MenuCase& c : kMenuCases) {
        SCOPED_TRACE(c.name);
        Machine(c.model, c.hardType, c.customCode);
        if (c.emergencyKey) mainini::WriteText(L"SYS_EMERGENCY", L"EMERGENCY_ISKEYDOWN", c.emergencyKey);
        HWND menu = OpenMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(State(menu, IDC_SYS_POWERMGT), c.powerState);
        EXPECT_EQ(Enabled(menu, IDC_SYS_POWERMGT), c.powerEnabled);
        EXPECT_EQ(Visible(menu, IDC_SYS_EMERGENCYBUTTON), c.emergencyVisible);
        EXPECT_EQ(State(menu, IDC_SYS_EMERGENCYBUTTON), c.emergencyState);
        EXPECT_EQ(Enabled(menu, IDC_SYS_EMERGENCYBUTTON), c.emergencyEnabled);
        EXPECT_EQ(State(menu, IDC_SYS_PROGBUTTON), c.progState);
        EXPECT_EQ(Enabled(menu, IDC_SYS_PROGBUTTON), c.progEnabled);
        EXPECT_EQ(Visible(menu, IDC_SYS_WAKEUP), c.wakeWatchdogVisible);
        EXPECT_EQ(Visible(menu, IDC_SYS_WATCHDOG), c.wakeWatchdogVisible);
        EXPECT_EQ(Enabled(menu, IDC_SYS_WATCHDOG), c.wakeWatchdogVisible);
        EXPECT_TRUE(Visible(menu, IDC_SYS_IOCONF));
        EXPECT_TRUE(Visible(menu, IDC_SYS_BRIGHTNESS));
        CloseAll();
    }
}

TEST_F(MenuTest, UpsCapacityText) {
    struct {
        int model;
        uint8_t lo, hi;  // EC 0x06/0x07 (models 1 and 5) or remaining 0x0A/0x0B (model 7)
        const wchar_t* text;
    } cases[] = {
        {1, 87, 0, L"87%"}, {1, 100, 0, L"100%"}, {1, 0x65, 0, L"-"},
        // Model 7 computes it: remaining x 1.25 against the full 2000 mAh.
        {7, 0x40, 0x06, L"100%"}, {7, 0x20, 0x03, L"50%"}, {7, 0, 0, L"-"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        Machine(c.model, c.model == 7 ? L"LP5120" : L"HX4400");
        if (c.model == 7) {
            SetEc(0x0A, c.lo);
            SetEc(0x0B, c.hi);
        } else {
            SetEc(0x06, c.lo);
            SetEc(0x07, c.hi);
        }
        HWND menu = OpenMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(Text(menu, IDC_SYS_UPS_TEXT), c.text);
        CloseAll();
    }
    Machine(1, L"HX4400");
    HWND menu = OpenMenu();
    EXPECT_TRUE(TraceLog::Get().Has(L"getUPSStatus:vUPSBatteryCapacity: bRet = 1, bUPSCpacity = 85"));
    std::wstring shot = Shot(menu, L"settings_menu_hx4400");
    EXPECT_FALSE(shot.empty());
}

// The capacity is read once when the menu opens: the same EC bytes as the call alone.
TEST_F(MenuTest, OpeningReadsTheCapacityOnce) {
    for (int model : {7, 8}) {
        SCOPED_TRACE(model);
        Machine(model, model == 7 ? L"LP5120" : L"LP5110");
        ExpectOpeningReads([](CQuorlan& q) {
            int capacity = 0;
            q.vUPSBatteryCapacity(&capacity);
        }, [this] { return OpenMenu(); });
    }
}

TEST_F(MenuTest, EmergencyClearResetsTheLatchAndTheRecord) {
    Machine(5, L"HX4400");
    mainini::WriteText(L"SYS_EMERGENCY", L"EMERGENCY_ISKEYDOWN", L"1");
    vmsim::pressEmergencyButton();
    ASSERT_EQ(Ec(0x9A) & 0x08, 0x08);
    HWND menu = OpenMenu();
    ASSERT_EQ(State(menu, IDC_SYS_EMERGENCYBUTTON), 2);
    Shot(menu, L"settings_menu_emergency_latched");
    Click(menu, IDC_SYS_EMERGENCYBUTTON);
    ASSERT_TRUE(WaitFor([&] { return !Enabled(menu, IDC_SYS_EMERGENCYBUTTON); }));
    EXPECT_EQ(State(menu, IDC_SYS_EMERGENCYBUTTON), 1);
    EXPECT_EQ(Ec(0x9A) & 0x08, 0);  // the EC's latch is cleared
    EXPECT_EQ(mainini::ReadText(L"SYS_EMERGENCY", L"EMERGENCY_ISKEYDOWN", L"absent"), L"0");
    EXPECT_TRUE(TraceLog::Get().Has(L"OnClicked_SysEmergencybutton: EB_EmergencyButtonReset: bRet = 1"));
}

TEST_F(MenuTest, EmergencyClearThatFailsIsReportedAndKeepsTheLatch) {
    Machine(5, L"HX4400");
    mainini::WriteText(L"SYS_EMERGENCY", L"EMERGENCY_ISKEYDOWN", L"1");
    vmsim::pressEmergencyButton();
    vmsim::faultInitFail(-1);  // port I/O cannot start: every EC access of the page fails
    HWND menu = OpenMenu();
    ASSERT_EQ(State(menu, IDC_SYS_EMERGENCYBUTTON), 2);
    EXPECT_EQ(Text(menu, IDC_SYS_UPS_TEXT), L"-");
    Click(menu, IDC_SYS_EMERGENCYBUTTON);
    EXPECT_EQ(AnswerMessageBox(), L"Clear emergency button fail!");
    EXPECT_EQ(State(menu, IDC_SYS_EMERGENCYBUTTON), 2);
    EXPECT_TRUE(Enabled(menu, IDC_SYS_EMERGENCYBUTTON));
    EXPECT_EQ(mainini::ReadText(L"SYS_EMERGENCY", L"EMERGENCY_ISKEYDOWN", L"absent"), L"1");
    vmsim::clearFaults();
    EXPECT_EQ(Ec(0x9A) & 0x08, 0x08);
}

TEST_F(MenuTest, OpensThePowerPageAndClosesItWithTheCloseProtocol) {
    Machine(1, L"HX4400");
    HWND menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    for (int round = 0; round < 2; ++round) {
        Click(menu, IDC_SYS_POWERMGT);
        HWND power = uidriver::WaitForWindow(TITLE_SYS_POWERMGT, 8000);
        ASSERT_NE(power, nullptr);
        EXPECT_FALSE(::IsWindowEnabled(menu));  // the page runs modally over the menu
        uidriver::Settle(200);
        // The close protocol reaches the power page first; the menu stays.
        EXPECT_EQ(Send(menu, WM_CLOSE_PAGES), 0);
        EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_SYS_POWERMGT));
        EXPECT_TRUE(WaitFor([&] { return ::IsWindowEnabled(menu) != FALSE; }));
        EXPECT_TRUE(::IsWindowVisible(menu));
        EXPECT_EQ(State(menu, IDC_SYS_POWERMGT), 1);
    }
    // With nothing open the close protocol sends nothing and returns 0.
    EXPECT_EQ(Send(menu, WM_CLOSE_PAGES), 0);
    Click(menu, IDC_SYSTEMSETTING_HOME);
    EXPECT_TRUE(WaitClosed());
}

// The power page's opening reads on an EC that never shows its status take seconds (each
// status wait runs to its poll limit). Meanwhile the program answers (the wait dispatches),
// and the close protocol finds the page that has no title yet and ends it: it never shows.
TEST_F(MenuTest, APageOpeningOnAnEcWithoutStatusAnswersAndTheCloseProtocolEndsIt) {
    Machine(1, L"HX4400");
    HWND menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    vmsim::faultNoStatus();
    Click(menu, IDC_SYS_POWERMGT);
    DWORD worst = 0;
    for (DWORD start = ::GetTickCount(); ::GetTickCount() - start < 2500;) {
        DWORD t0 = ::GetTickCount();
        DWORD_PTR r = 0;
        ::SendMessageTimeoutW(menu, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &r);
        worst = std::max(worst, ::GetTickCount() - t0);
        ::Sleep(100);
    }
    std::printf("longest answer to WM_NULL while the power page opened: %lu ms\n", worst);
    EXPECT_LT(worst, 1000u) << "the user-interface thread did not answer while the page opened";
    EXPECT_FALSE(::IsWindowEnabled(menu)) << "the power page was not opening";
    EXPECT_EQ(AfxFindProcessWindow(TITLE_SYS_POWERMGT), nullptr) << "the test needs a page still opening";
    EXPECT_EQ(Send(menu, WM_CLOSE_PAGES), 0);
    EXPECT_TRUE(WaitFor([&] { return ::IsWindowEnabled(menu) != FALSE; }, 15000)) << "the page was not ended";
    EXPECT_EQ(AfxFindProcessWindow(TITLE_SYS_POWERMGT), nullptr);
    EXPECT_TRUE(::IsWindowVisible(menu));
    vmsim::clearFaults();
}

// The I/O, watchdog, wake-up and brightness buttons open their pages modally over the
// menu; the close protocol (through the watchdog page to its pop-up) closes them.
TEST_F(MenuTest, OpensEachSystemSubPageAndClosesItWithTheCloseProtocol) {
    Machine(7, L"LP5120");
    HWND menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    struct {
        int button;
        const wchar_t* title;
    } pages[] = {{IDC_SYS_IOCONF, TITLE_SYS_IOCONF},
                 {IDC_SYS_WATCHDOG, TITLE_SYS_WATCHDOG},
                 {IDC_SYS_WAKEUP, TITLE_SYS_WAKEUP},
                 {IDC_SYS_BRIGHTNESS, TITLE_SYS_BRIGHTNESS}};
    for (const auto& p : pages) {
        SCOPED_TRACE(ToUtf8(p.title));
        for (int round = 0; round < 2; ++round) {
            Click(menu, p.button);
            HWND page = uidriver::WaitForWindow(p.title, 8000);
            ASSERT_NE(page, nullptr);
            EXPECT_FALSE(::IsWindowEnabled(menu));
            uidriver::Settle(200);
            EXPECT_EQ(Send(menu, WM_CLOSE_PAGES), 0);
            EXPECT_TRUE(uidriver::WaitForNoWindow(p.title));
            EXPECT_TRUE(WaitFor([&] { return ::IsWindowEnabled(menu) != FALSE; }));
        }
    }
    // The watchdog page with its simulate pop-up open: the pop-up goes first, then the page.
    SetEc(0x9E, 127);
    Click(menu, IDC_SYS_WATCHDOG);
    HWND watchdog = uidriver::WaitForWindow(TITLE_SYS_WATCHDOG, 8000);
    ASSERT_NE(watchdog, nullptr);
    uidriver::Settle(200);
    Click(watchdog, 1128);  // the switch
    ASSERT_TRUE(WaitFor([&] { return Visible(watchdog, 1127); }, 5000));
    Click(watchdog, 1127);  // RESET
    ASSERT_NE(uidriver::WaitForWindow(TITLE_WATCHDOG_SIMULATE, 5000), nullptr);
    EXPECT_EQ(Send(menu, WM_CLOSE_PAGES), 0);
    EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_WATCHDOG_SIMULATE));
    EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_SYS_WATCHDOG));
    EXPECT_TRUE(WaitFor([&] { return ::IsWindowEnabled(menu) != FALSE; }));
    OnUi([] {
        CQuorlan q;
        return q.vTimer_WatchdogTimerSwitch(0);
    });
    Click(menu, IDC_SYSTEMSETTING_HOME);
    EXPECT_TRUE(WaitClosed());
}

TEST_F(MenuTest, RecordsItselfAsTheOpenSettingsPage) {
    Machine(1, L"HX4400");
    static CWnd* slot = nullptr;
    SetSettingPageSlot(&slot);
    HWND menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(OnUi([] { return slot ? slot->m_hWnd : HWND(nullptr); }), menu);
    CloseAll();
    EXPECT_EQ(OnUi([] { return slot; }), nullptr);
    SetSettingPageSlot(nullptr);
}

TEST_F(MenuTest, CloseProtocolRunsDepthFirstThroughThePowerPageAndItsPicker) {
    Machine(1, L"HX4400");
    SetEc(0x90, 0x04);
    HWND menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    Click(menu, IDC_SYS_POWERMGT);
    HWND power = uidriver::WaitForWindow(TITLE_SYS_POWERMGT, 8000);
    ASSERT_NE(power, nullptr);
    uidriver::Settle(250);
    Click(power, IDC_SYSPOWER_SSVOLTAGE_SET);
    ASSERT_NE(uidriver::WaitForWindow(TITLE_SYS_POWERMGT_24V, 8000), nullptr);
    EXPECT_EQ(Send(menu, WM_CLOSE_PAGES), 0);
    EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_SYS_POWERMGT_24V));
    EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_SYS_POWERMGT));
    EXPECT_TRUE(WaitFor([&] { return ::IsWindowEnabled(menu) != FALSE; }));
    EXPECT_TRUE(::IsWindowVisible(menu));
}

// What a hot key does while a picker is open: the main dialog goes, and with it the
// settings page's window, the power page's and the picker's, all from outside their
// modal loops. Nothing is freed under a running loop; everything is freed afterwards.
TEST_F(MenuTest, TearingDownTheSettingsPageWhileAPickerRunsFreesEverythingAfterTheLoops) {
    Machine(1, L"HX4400");
    SetEc(0x90, 0x02);
    static CWnd* slot = nullptr;
    SetSettingPageSlot(&slot);
    std::atomic<bool> returned{false};
    ui->Post([&returned] {
        OpenSystemSettingPage(nullptr, nullptr);
        returned = true;
    });
    HWND menu = uidriver::WaitForWindow(TITLE_SYSTEM_SETTING, 8000);
    ASSERT_NE(menu, nullptr);
    uidriver::Settle(250);
    EXPECT_TRUE(OnUi([] { return HasSystemSettingPage(); }));
    Click(menu, IDC_SYS_POWERMGT);
    HWND power = uidriver::WaitForWindow(TITLE_SYS_POWERMGT, 8000);
    ASSERT_NE(power, nullptr);
    uidriver::Settle(250);
    Click(power, IDC_SYSPOWER_SSVOLTAGE_SET);
    ASSERT_NE(uidriver::WaitForWindow(TITLE_SYS_POWERMGT_12V, 8000), nullptr);

    int liveDuring = OnUi([] {
        DestroySystemSettingPage();
        return HU_SysPowerMgtVSetDlg::s_live;
    });
    EXPECT_EQ(liveDuring, 1);
    EXPECT_TRUE(WaitFor([&] { return returned.load(); }, 10000));
    EXPECT_EQ(AfxFindProcessWindow(TITLE_SYS_POWERMGT_12V), nullptr);
    EXPECT_EQ(AfxFindProcessWindow(TITLE_SYS_POWERMGT), nullptr);
    EXPECT_EQ(AfxFindProcessWindow(TITLE_SYSTEM_SETTING), nullptr);
    EXPECT_FALSE(OnUi([] { return HasSystemSettingPage(); }));
    EXPECT_EQ(OnUi([] { return slot; }), nullptr);
    EXPECT_TRUE(WaitFor([&] { return OnUi([] { return HU_SysPowerMgtVSetDlg::s_live; }) == 0; }));
    SetSettingPageSlot(nullptr);

    // The settings page opens again afterwards.
    returned = false;
    ui->Post([&returned] {
        OpenSystemSettingPage(nullptr, nullptr);
        returned = true;
    });
    menu = uidriver::WaitForWindow(TITLE_SYSTEM_SETTING, 8000);
    ASSERT_NE(menu, nullptr);
    ::PostMessageW(menu, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitFor([&] { return returned.load(); }, 10000));
}
