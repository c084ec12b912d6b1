// WWAN power from the communication page (the wait box until the card is back, the
// failure), the WWAN setting page (module radio and SIM slot, each with its refresh of
// the communication page), the main dialog going away during each wait, and the
// wake-on-SMS string that never shows.
#include "CommTestSupport.h"
#include "SwitchWork.h"
#include "serial_peer_control.h"

#include <hwaccess/StdoutCapture.h>

#include <io.h>

#include <atomic>
#include <cstdio>

using namespace commtest;

namespace {

const wchar_t* const kComm = L"COMMUNICATION";

class CommWwanTest : public CommTest {
protected:
    // A machine whose WWAN power is off, with the card's return delay given.
    HWND OpenWithWwanOff(int model, const wchar_t* hardType, uint32_t cardDelayMs = 800) {
        Radios r;
        r.wwanPowered = false;
        r.cardDelayMs = cardDelayMs;
        CommMachine(model, hardType, r);
        return OpenComm();
    }
};

// WWAN on: the wait box runs until the card is back (the machine brings it back), then
// WWAN Setting appears and the record says on.
TEST_F(CommWwanTest, SwitchOnWaitsForTheCard) {
    HWND page = OpenWithWwanOff(1, L"HX4400", 1500);
    ASSERT_TRUE(page);
    ASSERT_EQ(State(page, IDC_COMM_WWAN_SWITCH), 0);
    EXPECT_FALSE(Visible(page, IDC_COMM_WWAN_SETTING));
    EXPECT_EQ(Colour(page, IDC_COMM_WWAN_MODULE_T), kGrey);

    Click(page, IDC_COMM_WWAN_SWITCH);
    HWND box = uidriver::WaitForWindow(TITLE_MY_MESSAGEBOX, 5000);
    ASSERT_TRUE(box) << "no wait box";
    EXPECT_EQ(Text(box, 1277).compare(0, 15, L"Please waiting."), 0);
    EXPECT_EQ(IniText(kComm, L"WWAN_POWER"), L"1");  // recorded before the wait
    EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_MY_MESSAGEBOX, 10000));
    uidriver::Settle(300);
    EXPECT_EQ(Ec(0x9D) & 0x02, 0x02);
    EXPECT_EQ(State(page, IDC_COMM_WWAN_SWITCH), 1);
    EXPECT_TRUE(Visible(page, IDC_COMM_WWAN_SETTING));
    EXPECT_TRUE(Enabled(page, IDC_COMM_WWAN_SETTING));
    EXPECT_TRUE(Visible(page, IDC_COMM_SIM_SLOT));
    EXPECT_EQ(Colour(page, IDC_COMM_WWAN_MODULE_T), kWhite);

    // Off again: the card goes, WWAN Setting and the values with it; no wait box. The press
    // shows the switch off at once; the switch runs while the page dispatches, until the
    // record says off and the switch is enabled again.
    Click(page, IDC_COMM_WWAN_SWITCH);
    EXPECT_TRUE(uidriver::WaitFor(
        [&] {
            return IniText(kComm, L"WWAN_POWER") == L"0" && Enabled(page, IDC_COMM_WWAN_SWITCH) &&
                   State(page, IDC_COMM_WWAN_SWITCH) == 0;
        },
        5000));
    uidriver::Settle(300);
    EXPECT_FALSE(AfxFindProcessWindow(TITLE_MY_MESSAGEBOX));
    EXPECT_FALSE(Visible(page, IDC_COMM_WWAN_SETTING));
    EXPECT_FALSE(Visible(page, IDC_COMM_SIM_SLOT));
    EXPECT_EQ(IniText(kComm, L"WWAN_POWER"), L"0");
}

// A power switch that does not take: the message, the switch back as it was, the record
// unchanged; the error code is read for the trace only after the failure.
TEST_F(CommWwanTest, SwitchOnFailure) {
    HWND page = OpenWithWwanOff(1, L"HX4400");
    ASSERT_TRUE(page);
    vmsim::faultNoWrite(vmsim::Space::Ec, 0x9D);
    Click(page, IDC_COMM_WWAN_SWITCH);
    EXPECT_EQ(AnswerMessageBox(), L"Set wwan power fail!");
    EXPECT_EQ(State(page, IDC_COMM_WWAN_SWITCH), 0);
    EXPECT_EQ(IniText(kComm, L"WWAN_POWER"), L"0");
    EXPECT_FALSE(Visible(page, IDC_COMM_WWAN_SETTING));
    EXPECT_EQ(TraceLog::Get().Starting(L"OnClicked_CommWwanSwitch: vCM_WWANPowerOnOff(1): bRet = 0, error = 0x80000006").size(),
              1u)
        << TraceLog::Get().Dump();
}

// SIM slot 1 to 2: the EC bit, the wait box while the card enumerates again, SIM_SLOT,
// and the communication page shows "Slot2"; the pending change is used up.
TEST_F(CommWwanTest, SimSlotSwitchRefreshesTheCommunicationPage) {
    CommMachine(1, L"HX4400");
    HWND page = OpenComm();
    ASSERT_TRUE(page);
    ASSERT_EQ(Text(page, IDC_COMM_SIM_SLOT), L"Slot1");
    Click(page, IDC_COMM_WWAN_SETTING);
    HWND wwan = uidriver::WaitForWindow(TITLE_COMM_WWAN, 8000);
    ASSERT_TRUE(wwan);
    uidriver::Settle(250);
    Click(wwan, IDC_COMMWWAN_SIM_SLOT);
    EXPECT_TRUE(uidriver::WaitFor([&] { return State(wwan, IDC_COMMWWAN_SIM_SLOT) == 1; }, 3000));
    TraceLog::Get().Clear();
    Click(wwan, IDC_COMMWWAN_SIM_SLOT_OK);
    EXPECT_TRUE(uidriver::WaitForWindow(TITLE_MY_MESSAGEBOX, 5000)) << "no wait box";
    EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_COMM_WWAN, 12000));
    EXPECT_EQ(Ec(0x9D) & 0x08, 0x08);
    EXPECT_EQ(IniText(kComm, L"SIM_SLOT"), L"1");
    EXPECT_EQ(WaitText(page, IDC_COMM_SIM_SLOT, L"Slot2"), L"Slot2");
    EXPECT_TRUE(TraceLog::Get().Has(L"HU_CommDlg::OnRefreshCommStatus"));
}

// The slot toggle pressed twice: nothing switched, the page closes.
TEST_F(CommWwanTest, SimSlotToggledBackSwitchesNothing) {
    CommMachine(7, L"LP5120");
    HWND page = OpenComm();
    ASSERT_TRUE(page);
    Click(page, IDC_COMM_WWAN_SETTING);
    HWND wwan = uidriver::WaitForWindow(TITLE_COMM_WWAN, 8000);
    ASSERT_TRUE(wwan);
    uidriver::Settle(250);
    vmsim::clearAccessLog();
    Click(wwan, IDC_COMMWWAN_SIM_SLOT);
    Click(wwan, IDC_COMMWWAN_SIM_SLOT);
    Click(wwan, IDC_COMMWWAN_SIM_SLOT_OK);
    EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_COMM_WWAN, 5000));
    EXPECT_FALSE(AfxFindProcessWindow(TITLE_MY_MESSAGEBOX));
    EXPECT_TRUE(vmsim::ecWrites().empty());
    EXPECT_EQ(IniText(kComm, L"SIM_SLOT"), L"<missing>");
}

// RF Switch OK: success writes WWAN_MODULE and refreshes; a failure shows its message and
// still refreshes the communication page (the verified switch may have written). The
// LP5120 (model 7) keeps the radio in the same EC byte and is verified as well.
TEST_F(CommWwanTest, RfSwitchOkSuccessAndFailure) {
    const struct {
        int model;
        const wchar_t* hardType;
    } machines[] = {{1, L"HX4400"}, {7, L"LP5120"}};
    for (const auto& m : machines) {
        SCOPED_TRACE(ToUtf8(m.hardType));
        CommMachine(m.model, m.hardType);
        HWND page = OpenComm();
        ASSERT_TRUE(page);
        for (bool fail : {false, true}) {
            SCOPED_TRACE(fail ? "failure" : "success");
            Click(page, IDC_COMM_WWAN_SETTING);
            HWND wwan = uidriver::WaitForWindow(TITLE_COMM_WWAN, 8000);
            ASSERT_TRUE(wwan);
            uidriver::Settle(250);
            Click(wwan, IDC_COMMWWAN_RF_SWITCH);  // pending: disable
            if (fail) vmsim::faultNoWrite(vmsim::Space::Ec, 0x9D);
            TraceLog::Get().Clear();
            Click(wwan, IDC_COMMWWAN_RF_OK);
            if (fail) {
                EXPECT_EQ(AnswerMessageBox(), L"Set WWAN module fail!");
            }
            EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_COMM_WWAN, 8000));
            EXPECT_TRUE(TraceLog::Get().WaitFor(L"HU_CommDlg::OnRefreshCommStatus"));
            EXPECT_EQ(Ec(0x9D) & 0x04, fail ? 0x04 : 0x00);
            EXPECT_EQ(IniText(kComm, L"WWAN_MODULE"), fail ? L"" : L"0");
            EXPECT_EQ(WaitText(page, IDC_COMM_WWAN_MODULE, fail ? L"Enable" : L"Disable"),
                      fail ? L"Enable" : L"Disable");
            vmsim::clearFaults();
            if (!fail) {
                // Back to enabled for the failing round, with no record of it.
                SetEc(0x9D, static_cast<uint8_t>(Ec(0x9D) | 0x04));
                mainini::WriteText(kComm, L"WWAN_MODULE", L"");
            }
        }
        CloseAll();
    }
}

// The main dialog goes (toggle key) during each wait of the page: the switch-on wait box,
// the wait box at opening, the WWAN setting page's wait box, the WLAN power delay and a
// slow modem's wake-string read. No crash, every window gone, and the page opens again.
TEST_F(CommWwanTest, MainDialogClosedDuringEachWait) {
    struct Wait {
        const char* name;
        std::function<HWND()> start;  // opens the page and starts the wait; returns the page
        const wchar_t* waitTitle;     // window that shows the wait (null: waitTrace)
        const wchar_t* waitTrace;     // the trace line that starts the wait
    };
    SerialPeer modem(2);
    modem.configure("{\"smswake\": [true, \"ABCD1234\"], \"delay_ms\": 20}");
    const Wait waits[] = {
        {"switch_on",
         [this] {
             HWND page = OpenWithWwanOff(1, L"HX4400", 20000);
             Click(page, IDC_COMM_WWAN_SWITCH);
             return page;
         },
         TITLE_MY_MESSAGEBOX, nullptr},
        {"opening",
         [this] {
             Radios r;
             r.cardDelayMs = 20000;
             CommMachine(1, L"HX4400", r);
             SetEc(0x9D, static_cast<uint8_t>(Ec(0x9D) | 0x08));  // slot change: card enumerates again
             mbnsim::followMachine();
             m_done = false;
             ui->Post([this] {
                 m_result = OpenCommPage(nullptr);
                 m_done = true;
             });
             m_open = true;
             return HWND(nullptr);
         },
         TITLE_MY_MESSAGEBOX, nullptr},
        {"sim_slot",
         [this] {
             Radios r;
             CommMachine(1, L"HX4400", r);
             HWND page = OpenComm();
             vmsim::setRadioDelays(20000, 800);
             Click(page, IDC_COMM_WWAN_SETTING);
             HWND wwan = uidriver::WaitForWindow(TITLE_COMM_WWAN, 8000);
             uidriver::Settle(250);
             Click(wwan, IDC_COMMWWAN_SIM_SLOT);
             Click(wwan, IDC_COMMWWAN_SIM_SLOT_OK);
             return page;
         },
         TITLE_MY_MESSAGEBOX, nullptr},
        {"wlan_power_delay",
         [this] {
             Radios r;
             r.wlanOn = false;
             CommMachine(1, L"HX4400", r);
             vmsim::ecCommand(0x3E);
             mainini::WriteText(kComm, L"WLAN_POWER_DELAY", L"3000");
             HWND page = OpenComm();
             Click(page, IDC_COMM_WLANBT_MODULE_SWITCH);
             return page;
         },
         nullptr, L"OnClickedCommWlanbtModuleSwitch: waiting 3000 ms for the WLAN card"},
        {"wake_string_read",
         [this, &modem] {
             CommMachine(1, L"HX4400");
             mainini::WriteText(kComm, L"COM_PORT", L"2");
             HWND page = OpenComm();
             modem.configure("{\"delay_ms\": 1500}");
             ::PostMessageW(page, WM_REFRESH_COMM_STATUS, 0, 0);
             return page;
         },
         nullptr, L"GetWwanDetailStatus: asking the modem for the wake string"},
    };
    for (const Wait& w : waits) {
        SCOPED_TRACE(w.name);
        TraceLog::Get().Clear();
        w.start();
        if (w.waitTitle) {
            ASSERT_TRUE(uidriver::WaitForWindow(w.waitTitle, 8000)) << "the wait did not start";
        } else {
            ASSERT_TRUE(TraceLog::Get().WaitFor(w.waitTrace)) << "the wait did not start";
        }
        uidriver::Settle(300);
        DestroyLikeMainDialog();
        EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_COMM, 5000));
        EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_COMM_WWAN, 5000));
        EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_MY_MESSAGEBOX, 5000));
        EXPECT_TRUE(WaitClosed(5000));
        m_open = false;
        // A switch the page started goes on to the user's choice after the page has gone.
        EXPECT_TRUE(WaitSwitchWorkDone(15000)) << "the page's switch did not end";

        // The page opens again (on a machine whose card is back).
        vmsim::reset();
        mbnsim::followMachine();
        modem.configure("{\"delay_ms\": 20}");
        mainini::WriteText(kComm, L"WLAN_POWER_DELAY", L"200");
        HWND again = OpenComm();
        ASSERT_TRUE(again) << "the page did not open again";
        CloseAll();
    }
}

using hwaccess::StdoutCapture;

// The wake string is asked of the modem only while WWAN is powered and the card is
// present; whatever the modem holds, it reaches no window text, no trace line (the
// program's trace goes to the debugger output here) and no line the libraries print.
TEST_F(CommWwanTest, WakeStringAskedOnlyWithCardAndNeverShown) {
    const std::string secret = "Q7W3E9R1";
    const std::wstring wide(secret.begin(), secret.end());
    SerialPeer modem(2);
    modem.configure("{\"smswake\": [true, \"" + secret + "\"]}");
    struct Row {
        const char* name;
        bool powered;
        Card card;
        bool asked;
    };
    const Row rows[] = {{"wwan_on", true, Card::Sierra, true},
                        {"wwan_off", false, Card::Sierra, false},
                        {"wwan_on_no_card", true, Card::None, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Radios r;
        r.wwanPowered = row.powered;
        r.card = row.card;
        CommMachine(7, L"LP5120", r);
        mainini::WriteText(kComm, L"COM_PORT", L"2");
        modem.clear_received();
        TraceLog::Get().Clear();
        std::string printed;
        HWND page = nullptr;
        {
            StdoutCapture out;
            if (row.card == Card::None) {
                // No card behind the powered WWAN: the opening's wait box, ended as the
                // close protocol ends it; the page goes on without the card.
                m_done = false;
                ui->Post([this] {
                    m_result = OpenCommPage(nullptr);
                    m_done = true;
                });
                m_open = true;
                HWND box = uidriver::WaitForWindow(TITLE_MY_MESSAGEBOX, 8000);
                ASSERT_TRUE(box) << "no wait box";
                uidriver::Settle(300);
                ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
                page = uidriver::WaitForWindow(TITLE_COMM, 8000);
                uidriver::Settle(500);
            } else {
                page = OpenComm();
                Send(page, WM_REFRESH_COMM_STATUS);
            }
            ASSERT_TRUE(page);
            uidriver::Settle(300);
            printed = out.Stop();
        }
        int reads = static_cast<int>(
            TraceLog::Get().Starting(L"GetWwanDetailStatus: vWU_WakeOnSMSStringGet: bRet = 1").size());
        int notAsked = TraceLog::Get().Count(
            L"GetWwanDetailStatus: WWAN off or no card: the modem is not asked for the wake string");
        if (row.asked) {
            // At the opening and at the refresh, each answered with the string.
            EXPECT_EQ(reads, 2) << TraceLog::Get().Dump();
            EXPECT_NE(modem.received().find("at!smswake?"), std::string::npos) << modem.received();
            EXPECT_NE(printed.find("success get SMS string"), std::string::npos) << printed;
        } else {
            EXPECT_EQ(reads, 0);
            EXPECT_GE(notAsked, 1) << TraceLog::Get().Dump();
            EXPECT_EQ(modem.received(), "");
        }
        for (const std::wstring& line : TraceLog::Get().Starting(L""))
            EXPECT_EQ(line.find(wide), std::wstring::npos) << ToUtf8(line);
        EXPECT_EQ(printed.find(secret), std::string::npos) << printed;
        for (HWND child = ::GetWindow(page, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
            EXPECT_EQ(uidriver::TextOf(child).find(wide), std::wstring::npos);
        EXPECT_EQ(Text(page, IDC_COMM_SMS_STRING), L"--------");
        EXPECT_FALSE(Visible(page, IDC_COMM_SMS_STRING));
        CloseAll();
    }
}

// A slow modem: while the page asks it for the wake string, the page keeps dispatching
// (a timer of its thread fires, a message is answered at once) with its switches
// disabled; they come back once the modem has answered.
TEST_F(CommWwanTest, SlowModemKeepsThePageAnswering) {
    SerialPeer modem(2);
    modem.configure("{\"smswake\": [true, \"ABCD1234\"], \"delay_ms\": 20}");
    CommMachine(7, L"LP5120");
    mainini::WriteText(kComm, L"COM_PORT", L"2");
    HWND page = OpenComm();
    ASSERT_TRUE(page);
    ASSERT_TRUE(Enabled(page, IDC_COMM_WWAN_SWITCH));

    static std::atomic<int> ticks{0};
    ticks = 0;
    UINT_PTR timer = OnUi([] { return ::SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) { ++ticks; }); });
    modem.configure("{\"delay_ms\": 1500}");  // each answer 1.5 s late
    modem.clear_received();
    TraceLog::Get().Clear();
    ::PostMessageW(page, WM_REFRESH_COMM_STATUS, 0, 0);
    ASSERT_TRUE(uidriver::WaitFor([&] { return modem.received().find("at!entercnd") != std::string::npos; }, 8000));
    int before = ticks;
    uidriver::Settle(1000);
    EXPECT_FALSE(TraceLog::Get().Has(L"GetWwanDetailStatus: vWU_WakeOnSMSStringGet: bRet = 1"))
        << "the modem answered too soon for this test";
    EXPECT_GE(ticks - before, 5);
    DWORD_PTR answer = 0;
    EXPECT_TRUE(::SendMessageTimeoutW(page, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 500, &answer));
    EXPECT_FALSE(Enabled(page, IDC_COMM_WWAN_SWITCH));
    EXPECT_FALSE(Enabled(page, IDC_COMM_WLANBT_MODULE_SWITCH));

    EXPECT_TRUE(TraceLog::Get().WaitFor(L"GetWwanDetailStatus: vWU_WakeOnSMSStringGet: bRet = 1", 10000))
        << TraceLog::Get().Dump();
    EXPECT_TRUE(uidriver::WaitFor(
        [&] { return Enabled(page, IDC_COMM_WWAN_SWITCH) && Enabled(page, IDC_COMM_WLANBT_MODULE_SWITCH); }, 3000));
    OnUi([timer] { return ::KillTimer(nullptr, timer); });
}

}  // namespace
