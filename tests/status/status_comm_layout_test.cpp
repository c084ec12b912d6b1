// The communication page's layout by model family, WWAN card vendor and WWAN presence
// and power: which controls are shown and enabled, the value texts, the label colours,
// and a picture per row; the WWAN setting page's layout by model and vendor; pictures of
// both pages on each screen size (Screens).
#include "CommTestSupport.h"

#include <cstring>

using namespace commtest;

namespace {

struct LayoutRow {
    const char* name;
    int model;
    const wchar_t* hardType;
    Radios radios;
    int wwanState;           // image state of the WWAN switch
    bool wwanEnabled;
    bool setting;            // WWAN Setting shown (and enabled)
    bool moduleValue;        // 1028 shown
    bool slotValue;          // 1034 shown
    const wchar_t* module;   // its text when shown
    const wchar_t* slot;
    COLORREF moduleLabel;    // 1022
    COLORREF slotLabel;      // 1023
    bool lp3800Switches;     // 1202, 1203, 1210 instead of 1233
};

Radios With(Card card, bool present = true, bool powered = true) {
    Radios r;
    r.card = card;
    r.wwanPresent = present;
    r.wwanPowered = powered;
    return r;
}

const LayoutRow kRows[] = {
    {"HX4400_sierra_on", 1, L"HX4400", With(Card::Sierra), 1, true, true, true, true, L"Enable", L"Slot1", kWhite,
     kWhite, false},
    {"HX4400_quectel_on", 1, L"HX4400", With(Card::Quectel), 1, true, true, false, true, nullptr, L"Slot1", kGrey,
     kWhite, false},
    {"LP3800_sierra_on", 4, L"LP3800_L", With(Card::Sierra), 1, true, true, true, false, L"Enable", nullptr, kWhite,
     kWhite, true},
    {"LP3800_quectel_on", 4, L"LP3800_H", With(Card::Quectel), 1, true, false, false, true, nullptr, L"Slot1",
     kGrey, kWhite, true},
    {"LP5120_sierra_off", 7, L"LP5120", With(Card::Sierra, true, false), 0, true, false, false, false, nullptr,
     nullptr, kGrey, kGrey, false},
    {"LP5110_sierra_on", 8, L"LP5110", With(Card::Sierra), 1, true, true, true, true, L"Enable", L"Slot1", kWhite,
     kWhite, false},
    {"HX4400_no_wwan", 1, L"HX4400", With(Card::None, false, true), 2, false, false, false, false, nullptr, nullptr,
     kGrey, kGrey, false},
};

class CommLayoutTest : public CommTest, public ::testing::WithParamInterface<LayoutRow> {};

TEST_P(CommLayoutTest, ControlsTextsAndColours) {
    const LayoutRow& row = GetParam();
    CommMachine(row.model, row.hardType, row.radios);
    HWND page = OpenComm();
    ASSERT_TRUE(page);
    // The wake string is read on a worker; its answer shows nothing new.
    uidriver::Settle(500);

    EXPECT_EQ(State(page, IDC_COMM_WWAN_SWITCH), row.wwanState);
    EXPECT_EQ(Enabled(page, IDC_COMM_WWAN_SWITCH), row.wwanEnabled);
    EXPECT_EQ(Visible(page, IDC_COMM_WWAN_SETTING), row.setting);
    EXPECT_EQ(Enabled(page, IDC_COMM_WWAN_SETTING), row.setting);
    EXPECT_EQ(Visible(page, IDC_COMM_WWAN_MODULE), row.moduleValue);
    EXPECT_EQ(Visible(page, IDC_COMM_SIM_SLOT), row.slotValue);
    if (row.module) {
        EXPECT_EQ(Text(page, IDC_COMM_WWAN_MODULE), row.module);
    }
    if (row.slot) {
        EXPECT_EQ(Text(page, IDC_COMM_SIM_SLOT), row.slot);
    }
    // Wake on SMS is never offered: its values hidden, its labels grey; the string field
    // holds no string.
    EXPECT_FALSE(Visible(page, IDC_COMM_SMS));
    EXPECT_FALSE(Visible(page, IDC_COMM_SMS_STRING));
    EXPECT_EQ(Text(page, IDC_COMM_SMS_STRING), L"--------");
    for (int id : {IDC_COMM_WWAN_MODULE_T, IDC_COMM_SIM_SLOT_T, IDC_COMM_SMS_T, IDC_COMM_SMS_STRING_T})
        EXPECT_TRUE(Visible(page, id)) << id;
    EXPECT_EQ(Colour(page, IDC_COMM_WWAN_MODULE_T), row.moduleLabel);
    EXPECT_EQ(Colour(page, IDC_COMM_SIM_SLOT_T), row.slotLabel);
    EXPECT_EQ(Colour(page, IDC_COMM_SMS_T), kGrey);
    EXPECT_EQ(Colour(page, IDC_COMM_SMS_STRING_T), kGrey);
    EXPECT_EQ(Colour(page, IDC_COMM_SIM_SLOT), kWhite);
    // Each label keeps to one line inside its static (a wrapped one runs into the row below)
    // and ends before the value column.
    for (int id : {IDC_COMM_WWAN_MODULE_T, IDC_COMM_SIM_SLOT_T, IDC_COMM_SMS_T, IDC_COMM_SMS_STRING_T}) {
        SIZE text{};
        RECT box{}, label{}, value{};
        OnUi([&] {
            HWND c = ::GetDlgItem(page, id);
            wchar_t words[64] = L"";
            int n = ::GetWindowTextW(c, words, 64);
            HDC dc = ::GetDC(c);
            HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(c, WM_GETFONT, 0, 0)));
            ::GetTextExtentPoint32W(dc, words, n, &text);
            ::SelectObject(dc, old);
            ::ReleaseDC(c, dc);
            ::GetClientRect(c, &box);
            ::GetWindowRect(c, &label);
            ::GetWindowRect(::GetDlgItem(page, IDC_COMM_WWAN_MODULE), &value);
            return 0;
        });
        EXPECT_LE(text.cx, box.right) << "label " << id << " does not fit on one line";
        EXPECT_LE(label.right, value.left) << "label " << id << " reaches into the values";
    }
    for (int id : {IDC_COMM_WLAN_MODULE_T, IDC_COMM_BT_MODULE_T, IDC_COMM_WLAN_MODULE, IDC_COMM_BT_MODULE})
        EXPECT_FALSE(Visible(page, id)) << id;

    for (int id : {IDC_COMM_WLAN_MODULE_SWITCH, IDC_COMM_BT_MODULE_SWITCH, IDC_COMM_WLAN_ANT_SWITCH}) {
        EXPECT_EQ(Visible(page, id), row.lp3800Switches) << id;
        EXPECT_EQ(Enabled(page, id), row.lp3800Switches) << id;
    }
    EXPECT_EQ(Visible(page, IDC_COMM_WLANBT_MODULE_SWITCH), !row.lp3800Switches);
    int moduleSwitch = row.lp3800Switches ? IDC_COMM_WLAN_MODULE_SWITCH : IDC_COMM_WLANBT_MODULE_SWITCH;
    EXPECT_EQ(State(page, moduleSwitch), 1);
    EXPECT_TRUE(TraceLog::Get().Has(L"GetAllCommStatus: vCM_WWANModuleHWStatus: bRet = 1, WWAN present = " +
                                    std::to_wstring(row.radios.wwanPresent ? 1 : 0)));
    std::wstring name = L"comm_" + std::wstring(row.name, row.name + strlen(row.name));
    EXPECT_FALSE(Shot(page, name.c_str()).empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, CommLayoutTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<LayoutRow>& info) { return std::string(info.param.name); });

class CommPagesTest : public CommTest {};

// No WLAN hardware: the WLAN and Bluetooth pictures and switches are gone.
TEST_F(CommPagesTest, NoWlanHardwareHidesItsSwitches) {
    CommMachine(7, L"LP5120");
    SetEc(0xA3, static_cast<uint8_t>(Ec(0xA3) & ~0x02));
    HWND page = OpenComm();
    ASSERT_TRUE(page);
    for (int id : {IDC_COMM_WLAN, IDC_COMM_BT, IDC_COMM_WLANBT_MODULE_SWITCH, IDC_COMM_WLAN_MODULE_SWITCH,
                   IDC_COMM_BT_MODULE_SWITCH, IDC_COMM_WLAN_ANT_SWITCH})
        EXPECT_FALSE(Visible(page, id)) << id;
    EXPECT_TRUE(Visible(page, IDC_COMM_WWAN_SETTING));
}

struct WwanPageRow {
    const char* name;
    int model;
    const wchar_t* hardType;
    Card card;
    bool rf;              // RF toggle and its OK shown
    int slotState;        // image state of the slot toggle
    bool slotEnabled;
    bool slotOk;
};

// The WWAN setting page by model and card: a Quectel card offers the slot only, the
// LP3800 never offers the slot; wake on SMS never.
TEST_F(CommPagesTest, WwanSettingPageLayout) {
    const WwanPageRow rows[] = {
        {"HX4400_sierra", 1, L"HX4400", Card::Sierra, true, 0, true, true},
        {"HX4400_quectel", 1, L"HX4400", Card::Quectel, false, 0, true, true},
        {"LP3800_sierra", 4, L"LP3800_L", Card::Sierra, true, 2, false, false},
    };
    for (const WwanPageRow& row : rows) {
        SCOPED_TRACE(row.name);
        CommMachine(row.model, row.hardType, With(row.card));
        HWND page = OpenComm();
        ASSERT_TRUE(page);
        // A Quectel card on the LP3800 has no setting page; the HX4400 one opens it.
        Click(page, IDC_COMM_WWAN_SETTING);
        HWND wwan = uidriver::WaitForWindow(TITLE_COMM_WWAN, 8000);
        ASSERT_TRUE(wwan);
        uidriver::Settle(250);
        EXPECT_EQ(Visible(wwan, IDC_COMMWWAN_RF_SWITCH), row.rf);
        EXPECT_EQ(Visible(wwan, IDC_COMMWWAN_RF_OK), row.rf);
        if (row.rf) {
            EXPECT_EQ(State(wwan, IDC_COMMWWAN_RF_SWITCH), 1);
        }
        EXPECT_EQ(State(wwan, IDC_COMMWWAN_SIM_SLOT), row.slotState);
        EXPECT_EQ(Enabled(wwan, IDC_COMMWWAN_SIM_SLOT), row.slotEnabled);
        EXPECT_EQ(Visible(wwan, IDC_COMMWWAN_SIM_SLOT_OK), row.slotOk);
        for (int id : {IDC_COMMWWAN_SMS_SWITCH, IDC_COMMWWAN_SMS_OK, IDC_COMMWWAN_SMS_STRING_OK,
                       IDC_COMMWWAN_SMS_STRING, IDC_COMMWWAN_INFO, IDC_COMMWWAN_NO_SIM})
            EXPECT_FALSE(Visible(wwan, id)) << id;
        std::wstring name = L"commwwan_" + std::wstring(row.name, row.name + strlen(row.name));
        EXPECT_FALSE(Shot(wwan, name.c_str()).empty());
        CloseAll();
    }
}

// Both pages on this screen (the _768 run takes them on the larger models' screen).
TEST_F(CommPagesTest, Screens) {
    bool tall = TallScreen();
    CommMachine(tall ? 7 : 1, tall ? L"LP5120" : L"HX4400");
    HWND page = OpenComm();
    ASSERT_TRUE(page);
    uidriver::Settle(500);
    EXPECT_FALSE(Shot(page, L"comm_page").empty());
    Click(page, IDC_COMM_WWAN_SETTING);
    HWND wwan = uidriver::WaitForWindow(TITLE_COMM_WWAN, 8000);
    ASSERT_TRUE(wwan);
    EXPECT_FALSE(Shot(wwan, L"comm_wwan_setting_page").empty());
}

}  // namespace
