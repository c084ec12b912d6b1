// The device information page on the simulated computer: the versions per model family,
// the module name from the BIOS customer id and the main INI, the hidden MCU row, Home.
#include "StatusTestSupport.h"
#include "../support/TextFit.h"

#include "HU_DevInfoDlg.h"
#include "StatusTexts.h"
#include "status_resource.h"

using namespace sttest;

namespace {

// Fixture for the device information page. A test sets up the computer with Machine(), writes
// further INI keys, then calls OpenPage(), which hands m_page and the page's title to the base's
// Open() and returns the window to inspect. The order matters because the page's texts are
// expected to reflect the model and INI values in place when it opens.
class DevInfoTest : public StatusTest {
protected:
    std::vector<const wchar_t*> PageTitles() const override { return {TITLE_DEVINFO}; }
    HWND OpenPage() { return Open(m_page, TITLE_DEVINFO); }
    HU_DevInfoDlg* m_page = nullptr;
};

// The type and the code use different letters, so a cut name shows which part was lost. Both are
// defined above kNameCases because the table copies them while it is being initialised, and that
// runs in order of definition.
const std::wstring kLongType(259, L'T');
const std::wstring kLongCode(259, L'c');

// One call of the naming rule. shown is the expected return value; when it is false, expected is
// not compared and stays empty.
struct NameCase {
    const char* name;
    const wchar_t* customerId;
    std::wstring hardType;
    std::wstring customCode;
    bool shown;
    std::wstring expected;
};

// With customer id 00 a known type is translated and the custom code follows after an underscore:
// LP3800_H with JW gives RN344_H_JW. With _D the type is used as it stands, even an unknown one.
// In long_code, the 6 characters of "RK208_" plus 259 make 265, so the last 6 are cut; in
// customer_d_long_both the type alone fills the 259, leaving no room for underscore or code.
const NameCase kNameCases[] = {
    {"lp5120_qz", L"00", L"LP5120", L"QZ", true, L"RK208_QZ"},
    {"lp5110", L"00", L"LP5110", L"", true, L"RN208"},
    {"lp3800_h_code", L"00", L"LP3800_H", L"JW", true, L"RN344_H_JW"},
    {"lp3800_l", L"00", L"LP3800_L", L"", true, L"RN344_L"},
    {"hx4400", L"00", L"HX4400", L"", true, L"HX4400"},
    {"hx4400_code", L"00", L"HX4400", L"QZ", true, L"HX4400_QZ"},
    {"hard_type_any_case", L"00", L"lp5120", L"qz", true, L"RK208_qz"},
    {"unknown_type_keeps_field", L"00", L"HX9999", L"QZ", false, L""},
    {"dashes_keep_field", L"00", L"----", L"", false, L""},
    {"customer_d_type_itself", L"_D", L"LP3800_L", L"JW", true, L"LP3800_L_JW"},
    {"customer_d_unknown_type", L"_D", L"HX9999", L"", true, L"HX9999"},
    {"customer_d_missing_type", L"_D", L"----", L"", true, L"----"},
    {"customer_lower_d_is_other", L"_d", L"LP3800_L", L"JW", true, L"RN344_L_JW"},
    // Texts of 259 characters each: the name is cut to its 259-character buffer.
    {"long_code", L"00", L"LP5120", kLongCode, true, (L"RK208_" + kLongCode).substr(0, 259)},
    {"customer_d_long_both", L"_D", kLongType, kLongCode, true, kLongType},
    {"customer_d_long_type_short_code", L"_D", kLongType.substr(0, 250), L"QZ", true,
     kLongType.substr(0, 250) + L"_QZ"},
};

}  // namespace

TEST(ModuleNameRule, Table) {
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(c.name);
        // A marker value, so that a false return also proves the output string was left alone
        // rather than emptied.
        std::wstring name = L"<untouched>";
        bool shown = statustext::ModuleName(c.customerId, c.hardType, c.customCode, &name);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(name, c.shown ? c.expected : L"<untouched>");
    }
}

TEST_F(DevInfoTest, ValuesPerModelFamily) {
    struct {
        int model;
        const wchar_t* hardType;
        const wchar_t* version;  // [DEV_INFO] VERSION, null: missing
        const wchar_t *bios, *ec, *pcba, *utility, *module;
    } cases[] = {
        {1, L"HX4400", L"2.1.7", L"JQDR100V1.08", L"0111", L"A01", L"2.1.7", L"HX4400"},
        {4, L"LP3800_H", nullptr, L"KQDR100V1.08", L"0122", L"B02", L"-.-.-", L"RN344_H"},
        {7, L"LP5120", L"3.0.0", L"JZBR100V1.08", L"0301", L"SKU-JZB-01", L"3.0.0", L"RK208"},
        {8, L"LP5110", nullptr, L"KYBR100V1.08", L"0302", L"SKU-KYB-01", L"-.-.-", L"RN208"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model);
        Machine(c.model, c.hardType);
        // Written only after Machine(). The model 4 case expects "-.-.-" although the model 1 case
        // wrote 2.1.7, so it depends on Machine() leaving no VERSION from the case before.
        if (c.version) mainini::WriteText(L"DEV_INFO", L"VERSION", c.version);
        HWND page = OpenPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Text(page, IDC_DEVINFO_BIOS), c.bios);
        EXPECT_EQ(Text(page, IDC_DEVINFO_EC), c.ec);
        EXPECT_EQ(Text(page, IDC_DEVINFO_PCBA), c.pcba);
        EXPECT_EQ(Text(page, IDC_DEVINFO_UTILITY), c.utility);
        EXPECT_EQ(Text(page, IDC_DEVINFO_MODULE), c.module);
        // A missing VERSION is traced as the same "-.-.-" that the page shows, so one expected
        // text serves both checks.
        EXPECT_TRUE(TraceLog::Get().Has(std::wstring(L"GetAllDeviceInfo version = <") + c.utility + L">"));
        // The trace holds the type as the INI gives it, not the translated name: LP5120 here while
        // the page shows RK208.
        EXPECT_TRUE(TraceLog::Get().Has(std::wstring(L"PROJECT HARD_TYPE = <") + c.hardType + L">"));
        // The MCU firmware row is never visible.
        EXPECT_FALSE(Visible(page, IDC_DEVINFO_MCU_T));
        EXPECT_FALSE(Visible(page, IDC_DEVINFO_MCU));
        EXPECT_FALSE(Enabled(page, IDC_DEVINFO_MCU));
        EXPECT_TRUE(Visible(page, IDC_DEVINFO_MODULE_T));
        // The same positions are expected for all four models, so the hidden MCU row must not
        // shift the layout.
        RECT home = Rect(page, IDC_DEVINFO_HOME);
        EXPECT_EQ(home.left, 40);
        EXPECT_EQ(home.top, 445);
        RECT module = Rect(page, IDC_DEVINFO_MODULE);
        EXPECT_EQ(module.left, 600);
        EXPECT_EQ(module.top, 400);
        // Each case needs its page closed before the next one opens under the same title.
        CloseAll();
    }
}

TEST_F(DevInfoTest, ModuleNameFromCustomerIdAndIni) {
    struct {
        const char* customerId;
        // A missing type reads as "----": customer _D shows that text, while customer 00 finds no
        // name for it and keeps the placeholder.
        const wchar_t* hardType;    // null: key missing
        std::wstring customCode;    // empty: key missing
        std::wstring shown;
    } cases[] = {
        {"00", L"LP5120", L"QZ", L"RK208_QZ"},
        {"00", L"hx4400", L"", L"HX4400"},
        {"_D", L"LP3800_L", L"JW", L"LP3800_L_JW"},
        {"_d", L"LP3800_L", L"JW", L"RN344_L_JW"},
        {"00", L"HX9999", L"QZ", L"XXXXXX"},   // the placeholder stays
        {"00", nullptr, L"", L"XXXXXX"},
        {"_D", nullptr, L"", L"----"},
        // The longest texts the INI gives: 259 characters each.
        {"_D", kLongType.c_str(), kLongCode, kLongType},
        {"00", L"LP5110", kLongCode, (L"RN208_" + kLongCode).substr(0, 259)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.customerId << " " << ToUtf8(c.hardType ? c.hardType : L"(none)"));
        // An empty code is passed as null so that the key is absent; the trace below then expects
        // an empty value between the brackets.
        Machine(7, c.hardType, c.customCode.empty() ? nullptr : c.customCode.c_str(), c.customerId);
        HWND page = OpenPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Text(page, IDC_DEVINFO_MODULE), c.shown);
        // The code is traced in full, even where the name on the page is cut or the placeholder
        // stays.
        EXPECT_TRUE(TraceLog::Get().Has(L"PROJECT CUSTOM_CODE = <" + c.customCode + L">"));
        CloseAll();
    }
}

TEST_F(DevInfoTest, HomeClosesThePage) {
    Machine(1, L"HX4400");
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    Click(page, IDC_DEVINFO_HOME);
    EXPECT_TRUE(WaitClosed());
    EXPECT_EQ(m_result.load(), IDCANCEL);
    EXPECT_TRUE(TraceLog::Get().Has(L"HU_DevInfoDlg:OnClicked_DevinfoHome"));
    EXPECT_FALSE(AfxFindProcessWindow(TITLE_DEVINFO));
    // Home has already ended the page, without CloseAll(), so the open flag is cleared by hand.
    m_open = false;
}

// Every label and value shows on one line in the page's fonts (the page is laid out for
// Arial), on the model of each screen size.
TEST_F(DevInfoTest, LabelsAndValuesFit) {
    if (TallScreen()) Machine(7, L"LP5120", L"QZ");
    else Machine(1, L"HX4400");
    // A real version is set so that the utility field is measured with digits instead of the
    // "-.-.-" placeholder.
    mainini::WriteText(L"DEV_INFO", L"VERSION", L"1.4.2");
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    for (int id : {IDC_DEVINFO_PCBA_T, IDC_DEVINFO_PCBA})
        pagetest::ExpectArial(pagetest::ControlFont(::GetDlgItem(page, id)));
    // The MCU row is left out because it is never visible.
    for (int id : {IDC_DEVINFO_PCBA_T, IDC_DEVINFO_UTILITY_T, IDC_DEVINFO_BIOS_T, IDC_DEVINFO_EC_T,
                   IDC_DEVINFO_MODULE_T, IDC_DEVINFO_PCBA, IDC_DEVINFO_UTILITY, IDC_DEVINFO_BIOS, IDC_DEVINFO_EC,
                   IDC_DEVINFO_MODULE}) {
        HWND control = ::GetDlgItem(page, id);
        std::wstring text = Text(page, id);
        SCOPED_TRACE(ToUtf8(text));
        RECT client{};
        ::GetClientRect(control, &client);
        // A client rectangle starts at 0, so its right edge is the width available; a text exactly
        // that wide still passes.
        EXPECT_LE(pagetest::TextWidth(pagetest::ControlFont(control), text), client.right);
    }
}

// A picture for review: the HX4400 on the 1024x600 screen, the LP5120 on the 1024x768 one.
TEST_F(DevInfoTest, Screens) {
    if (TallScreen()) Machine(7, L"LP5120", L"QZ");
    else Machine(1, L"HX4400");
    mainini::WriteText(L"DEV_INFO", L"VERSION", L"1.4.2");
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    // Only checks that a picture was produced; its content is not compared with anything.
    EXPECT_FALSE(Shot(page, L"status_devinfo").empty());
}
