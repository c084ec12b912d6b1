// The voltage pickers, opened from the power-management page on the simulated computer:
// the pair read from the EC, Save with the EC result and the page's refresh, the
// conflict, Cancel, a value between buttons, and a write the EC refuses. One set of
// tests for every member; each test executable instantiates it for its members.
#pragma once

#include "SettingsTestSupport.h"

#include "settings_resource.h"

namespace stest {

struct PickerCase {
    int volts;
    int model;
    const wchar_t* hardType;
    uint8_t supply;              // EC 0x90
    uint32_t startReg, shutReg;  // threshold registers
    const wchar_t* title;
    int saveId, cancelId, buttonsPerColumn;
    uint8_t startStep, shutStep;  // initial steps
    int startButton, shutButton;  // the buttons they select
    const wchar_t* summary;       // initial summary on the page
    int newStartButton, newShutButton;
    uint8_t newStartStep, newShutStep;
    const wchar_t* newSummary;
    int conflictStart, conflictShut;  // the one value both columns hold
    const wchar_t* betweenSummary;    // start step 3, between two buttons
};

inline std::ostream& operator<<(std::ostream& os, const PickerCase& c) { return os << c.volts << "V"; }

class PickerTest : public SettingsTest, public ::testing::WithParamInterface<PickerCase> {
protected:
    // The page with the supply system of the member; returns its window.
    HWND OpenPowerPage() {
        const PickerCase& c = GetParam();
        Machine(c.model, c.hardType);
        SetEc(0x98, 0x01);  // detection / sensor mode on
        SetEc(0x90, c.supply);
        SetEc(c.startReg, c.startStep);
        SetEc(c.shutReg, c.shutStep);
        m_pageWnd = Open(m_page, TITLE_SYS_POWERMGT);
        return m_pageWnd;
    }
    HWND OpenPicker() {
        Click(m_pageWnd, IDC_SYSPOWER_SSVOLTAGE_SET);
        HWND picker = uidriver::WaitForWindow(GetParam().title, 8000);
        uidriver::Settle(250);
        return picker;
    }
    std::wstring Summary() { return Text(m_pageWnd, IDC_SYSPOWER_SSVOLTAGE_TEXT); }
    // The chosen button of a column (its id), 0 when none, -1 when several.
    int Chosen(HWND picker, bool start) {
        int found = 0;
        int base = start ? 0 : 1;
        (void)base;
        for (HWND h = ::GetWindow(picker, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
            int id = ::GetDlgCtrlID(h);
            if (id == GetParam().saveId || id == GetParam().cancelId) continue;
            RECT r;
            ::GetWindowRect(h, &r);
            RECT pr;
            ::GetWindowRect(picker, &pr);
            bool inStartColumn = r.left - pr.left < 200;
            if (inStartColumn != start) continue;
            if (State(picker, id) == 1) found = found ? -1 : id;
        }
        return found;
    }
    int ValueButtons(HWND picker) {
        int n = 0;
        for (HWND h = ::GetWindow(picker, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
            if (::IsWindowVisible(h)) ++n;
        return n - 2;
    }
    bool Wrote(uint32_t reg) {
        for (auto& w : vmsim::ecWrites())
            if (w.first == reg) return true;
        return false;
    }

    HU_SysPowerMgtDlg* m_page = nullptr;
    HWND m_pageWnd = nullptr;
};

TEST_P(PickerTest, OpensWithTheEcPairAndSaveWritesItAndRefreshesThePage) {
    const PickerCase& c = GetParam();
    ASSERT_NE(OpenPowerPage(), nullptr);
    EXPECT_EQ(Summary(), c.summary);
    HWND picker = OpenPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(ValueButtons(picker), 2 * c.buttonsPerColumn);
    EXPECT_EQ(Chosen(picker, true), c.startButton);
    EXPECT_EQ(Chosen(picker, false), c.shutButton);
    if (c.volts == 24 || c.volts == 48) {
        wchar_t name[64];
        _snwprintf(name, 63, L"settings_picker_%dv", c.volts);
        name[63] = 0;
        Shot(picker, name);
    }
    Click(picker, c.newStartButton);
    Click(picker, c.newShutButton);
    ASSERT_TRUE(uidriver::WaitFor([&] { return Chosen(picker, false) == c.newShutButton; }));
    EXPECT_EQ(Chosen(picker, true), c.newStartButton);
    vmsim::clearAccessLog();
    Click(picker, c.saveId);
    ASSERT_TRUE(uidriver::WaitForNoWindow(c.title, 8000));
    EXPECT_EQ(Ec(c.startReg), c.newStartStep);
    EXPECT_EQ(Ec(c.shutReg), c.newShutStep);
    // The page was told before the picker closed.
    EXPECT_EQ(Summary(), c.newSummary);
    EXPECT_TRUE(TraceLog::Get().Has(L"HU_SysPowerMgtDlg:OnRefreshSysPowerDlg"));
}

TEST_P(PickerTest, ConflictIsRefusedAndCancelWritesNothing) {
    const PickerCase& c = GetParam();
    ASSERT_NE(OpenPowerPage(), nullptr);
    HWND picker = OpenPicker();
    ASSERT_NE(picker, nullptr);
    Click(picker, c.conflictStart);
    Click(picker, c.conflictShut);
    ASSERT_TRUE(uidriver::WaitFor([&] { return Chosen(picker, false) == c.conflictShut; }));
    vmsim::clearAccessLog();
    Click(picker, c.saveId);
    EXPECT_EQ(AnswerMessageBox(), L"The Startup and Shutdown voltage conflict,please change the setting!");
    EXPECT_TRUE(::IsWindow(picker));
    EXPECT_EQ(Chosen(picker, true), c.conflictStart);  // the user's choice stays
    EXPECT_FALSE(Wrote(c.startReg));
    EXPECT_FALSE(Wrote(c.shutReg));

    Click(picker, c.cancelId);
    ASSERT_TRUE(uidriver::WaitForNoWindow(c.title, 8000));
    EXPECT_FALSE(Wrote(c.startReg));
    EXPECT_FALSE(Wrote(c.shutReg));
    EXPECT_EQ(Summary(), c.summary);

    // The next opening shows what the EC holds, not the cancelled choice.
    picker = OpenPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(Chosen(picker, true), c.startButton);
    EXPECT_EQ(Chosen(picker, false), c.shutButton);
}

TEST_P(PickerTest, ValueBetweenButtonsIsShownUnchosenAndWrittenBackAsItIs) {
    const PickerCase& c = GetParam();
    ASSERT_NE(OpenPowerPage(), nullptr);
    SetEc(c.startReg, 3);
    Send(m_pageWnd, WM_REFRESH_SYSPOWER_PAGE);
    EXPECT_EQ(Summary(), c.betweenSummary);
    HWND picker = OpenPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(Chosen(picker, true), 0);
    EXPECT_EQ(Chosen(picker, false), c.shutButton);
    vmsim::clearAccessLog();
    Click(picker, c.saveId);
    ASSERT_TRUE(uidriver::WaitForNoWindow(c.title, 8000));
    EXPECT_TRUE(Wrote(c.startReg));
    EXPECT_EQ(Ec(c.startReg), 3);
    EXPECT_EQ(Ec(c.shutReg), c.shutStep);
    EXPECT_EQ(Summary(), c.betweenSummary);
}

TEST_P(PickerTest, RefusedWriteIsReportedAndThePageShowsWhatTheEcHolds) {
    const PickerCase& c = GetParam();
    ASSERT_NE(OpenPowerPage(), nullptr);
    HWND picker = OpenPicker();
    ASSERT_NE(picker, nullptr);
    Click(picker, c.newStartButton);
    Click(picker, c.newShutButton);
    ASSERT_TRUE(uidriver::WaitFor([&] { return Chosen(picker, false) == c.newShutButton; }));
    vmsim::faultNoWrite(vmsim::Space::Ec, c.shutReg);
    Click(picker, c.saveId);
    EXPECT_EQ(AnswerMessageBox(), L"Set shutdown voltage fail!");
    ASSERT_TRUE(uidriver::WaitForNoWindow(c.title, 8000));
    vmsim::clearFaults();
    EXPECT_EQ(Ec(c.startReg), c.newStartStep);
    EXPECT_EQ(Ec(c.shutReg), c.shutStep);
    // The summary pairs the new start-up value with the shut-down value the EC kept.
    std::wstring summary = Summary();
    std::wstring newStart = std::wstring(c.newSummary).substr(0, std::wstring(c.newSummary).find(L" - "));
    std::wstring oldShut = std::wstring(c.summary).substr(std::wstring(c.summary).find(L" - "));
    EXPECT_EQ(summary, newStart + oldShut);
}

}  // namespace stest
