// The 36 V and 48 V pickers over the LP5120 family's power-management page, and how a
// picker ends when its page is closed or destroyed while it runs.
#include "PickerTests.h"

using namespace stest;

INSTANTIATE_TEST_SUITE_P(
    High, PickerTest,
    ::testing::Values(
        PickerCase{36, 7, L"LP5120", 0x08, 0xB1, 0xB0, TITLE_SYS_POWERMGT_36V, 1233, 1255, 5, 10, 10, 1259, 1264,
                   L"36.0V - 34.0V", 1261, 1262, 20, 0, L"37.0V - 33.0V", 1257, 1266, L"35.3V - 34.0V"},
        PickerCase{48, 8, L"LP5110", 0x10, 0xB3, 0xB2, TITLE_SYS_POWERMGT_48V, 1233, 1256, 5, 10, 10, 1269, 1274,
                   L"47.5V - 45.5V", 1271, 1272, 20, 0, L"48.5V - 44.5V", 1267, 1276, L"46.8V - 45.5V"}),
    [](const ::testing::TestParamInfo<PickerCase>& info) { return "V" + std::to_string(info.param.volts); });

namespace {
class PickerLifeTest : public SettingsTest {
protected:
    HWND OpenPageWithPicker(int model, const wchar_t* hardType, uint8_t supply, const wchar_t* title) {
        Machine(model, hardType);
        SetEc(0x98, 0x01);
        SetEc(0x90, supply);
        m_pageWnd = Open(m_page, TITLE_SYS_POWERMGT);
        if (!m_pageWnd) return nullptr;
        Click(m_pageWnd, IDC_SYSPOWER_SSVOLTAGE_SET);
        HWND picker = uidriver::WaitForWindow(title, 8000);
        uidriver::Settle(250);
        return picker;
    }
    HU_SysPowerMgtDlg* m_page = nullptr;
    HWND m_pageWnd = nullptr;
};
}  // namespace

TEST_F(PickerLifeTest, ClosePagesClosesThePickerFirstAndKeepsThePage) {
    HWND picker = OpenPageWithPicker(7, L"LP5120", 0x10, TITLE_SYS_POWERMGT_48V);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(Send(m_pageWnd, WM_CLOSE_PAGES), 0);
    EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_SYS_POWERMGT_48V));
    EXPECT_TRUE(::IsWindowVisible(m_pageWnd));
    EXPECT_TRUE(uidriver::WaitFor([&] { return ::IsWindowEnabled(m_pageWnd) != FALSE; }));
    // A second Set SS opens a fresh picker; the first object is gone once its loop ended.
    picker = nullptr;
    Click(m_pageWnd, IDC_SYSPOWER_SSVOLTAGE_SET);
    picker = uidriver::WaitForWindow(TITLE_SYS_POWERMGT_48V, 8000);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(OnUi([] { return HU_SysPowerMgtVSetDlg::s_live; }), 1);
}

TEST_F(PickerLifeTest, DestroyingThePageWhilePickerRunsFreesThePickerOnlyAfterItsLoop) {
    HWND picker = OpenPageWithPicker(7, L"LP5120", 0x08, TITLE_SYS_POWERMGT_36V);
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(OnUi([] { return HU_SysPowerMgtVSetDlg::s_live; }), 1);
    // What the settings menu does when a hot key tears the pages down: the page's
    // window is destroyed from outside while the picker's loop runs inside it.
    HU_SysPowerMgtDlg* page = m_page;
    int liveDuring = OnUi([page] {
        page->DestroyWindow();
        return HU_SysPowerMgtVSetDlg::s_live;  // still alive: its DoModal is on the stack
    });
    EXPECT_EQ(liveDuring, 1);
    EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_SYS_POWERMGT_36V));
    EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_SYS_POWERMGT));
    EXPECT_TRUE(WaitClosed());
    EXPECT_TRUE(uidriver::WaitFor([&] { return OnUi([] { return HU_SysPowerMgtVSetDlg::s_live; }) == 0; }));
    // The program goes on: the page opens again.
    m_open.clear();
    HWND again = Open(m_page, TITLE_SYS_POWERMGT);
    EXPECT_NE(again, nullptr);
}

TEST_F(PickerLifeTest, FailedReadsLeaveTheColumnsUnchosenAndNothingIsWritten) {
    Machine(7, L"LP5120");
    vmsim::faultInitFail(-1);
    HU_SysPowerMgt_LP5120_36VSetDlg* picker = nullptr;
    HWND wnd = Open(picker, TITLE_SYS_POWERMGT_36V);
    ASSERT_NE(wnd, nullptr);
    for (int id = 1257; id <= 1266; ++id) EXPECT_EQ(State(wnd, id), 0) << id;
    Click(wnd, 1233);  // Save
    EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_SYS_POWERMGT_36V, 8000));
    EXPECT_EQ(AfxFindProcessWindow(TITLE_MY_MESSAGEBOX), nullptr);
    EXPECT_TRUE(TraceLog::Get().Has(L"set36VStartupVoltage: not written, the value was never read"));
    EXPECT_TRUE(TraceLog::Get().Has(L"get36VStartupVoltage: vPM_36VStartupGet: bRet = 0, voltage = 0.0"));
}
