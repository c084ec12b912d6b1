// The wake-up page on the simulated computer: the RTC switch and alarm it shows from the
// EC and the RTC, the switch and Save with what they write and what the user sees when
// the hardware refuses, the time fields' parsing and typing in them, Enter in a field,
// the greyed SMS part and the on-screen keyboard (a stand-in installed as osk.exe in this
// prefix).
#include "SettingsTestSupport.h"

#include "HU_SysWakeupDlg.h"
#include "settings_resource.h"

#include <shellcore/sysutil.h>

#include <algorithm>

using namespace stest;
using uidriver::WaitFor;

namespace {

// Bit 0x04 of this EC register holds the wake-on-RTC switch. Tests seed it before the page opens
// and mask it when reading back, so other bits of the byte do not matter.
constexpr uint32_t kWakeFlags = 0x98, kWakeOnRtc = 0x04;
// The alarm registers of the RTC. Each holds two BCD digits, so 23 hours is the byte 0x23 and not
// 0x17.
constexpr uint32_t kRtcHour = 0x05, kRtcMinute = 0x03, kRtcSecond = 0x01;
// Hour, minute, second: Fields() returns the texts in this order, and the expected lists in the
// tests rely on it.
const int kFields[3] = {IDC_SYSWAKEUP_HOUR, IDC_SYSWAKEUP_MINUTE, IDC_SYSWAKEUP_SECOND};

// Reads the simulated register directly, past the page, so a check sees what really reached the
// RTC.
uint8_t Rtc(uint32_t reg) { return vmsim::read(vmsim::Space::Rtc, reg); }
void SetRtc(uint32_t reg, uint8_t v) { vmsim::write(vmsim::Space::Rtc, reg, v); }
// Takes BCD bytes, not plain numbers: half past six is SetAlarm(0x06, 0x30, 0). Nothing is
// range-checked, which lets tests store times such as 0x24:0x60.
void SetAlarm(uint8_t h, uint8_t m, uint8_t s) {
    SetRtc(kRtcHour, h);
    SetRtc(kRtcMinute, m);
    SetRtc(kRtcSecond, s);
}

// Ends the stand-in keyboards this test started (by their process ids).
void EndKeyboards() {
    // The process counter serves as an enumerator here: the work is done in the callback, once per
    // matching process, and the count is dropped.
    CountProcessesContaining(L"osk.exe", [](DWORD pid) {
        // SYNCHRONIZE is needed for the wait below. TerminateProcess only starts the end of a
        // process, and a later test requires that no keyboard is left running.
        HANDLE h = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        // A process that has already ended or cannot be opened is passed over.
        if (!h) return;
        ::TerminateProcess(h, 0);
        ::WaitForSingleObject(h, 3000);
        ::CloseHandle(h);
    });
}

// The widest of the two-digit numbers 00 to 59 in a font, in pixels.
int WidestTwoDigits(const LOGFONTW& lf) {
    HFONT font = ::CreateFontIndirectW(&lf);
    // A memory DC is enough for measuring, no window is needed. The font has to be selected out
    // again before it is deleted.
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, font);
    int widest = 0;
    // All sixty numbers are measured because digits may differ in width in a proportional font.
    for (int n = 0; n < 60; ++n) {
        // Both digits are written even below ten: 7 gives "07", 42 gives "42".
        wchar_t digits[2] = {static_cast<wchar_t>(L'0' + n / 10), static_cast<wchar_t>(L'0' + n % 10)};
        SIZE size{};
        ::GetTextExtentPoint32W(dc, digits, 2, &size);
        widest = std::max(widest, static_cast<int>(size.cx));
    }
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::DeleteObject(font);
    return widest;
}

// The white (text) pixels of a skin bitmap within an area of it; -1 when it does not load.
int WhitePixels(const wchar_t* name, RECT area) {
    CBitmap bitmap;
    BITMAP info{};
    // Failure is -1 and not 0, so a caller that expects no white pixels cannot pass because the
    // bitmap was missing.
    if (!bitmap.LoadBitmap(name) || !bitmap.GetBitmap(&info)) return -1;
    std::vector<unsigned> pixels = uidriver::BitmapPixels(bitmap, info.bmWidth, info.bmHeight);
    if (pixels.empty()) return -1;
    int white = 0;
    // The area is clamped to the bitmap, since a caller may have inflated it past an edge. Right
    // and bottom are exclusive, as usual for a RECT.
    for (LONG y = std::max(0L, area.top); y < std::min<LONG>(info.bmHeight, area.bottom); ++y)
        for (LONG x = std::max(0L, area.left); x < std::min<LONG>(info.bmWidth, area.right); ++x) {
            // The pixels lie row after row without padding: in a bitmap 100 wide, x = 5, y = 2 is
            // index 205.
            unsigned p = pixels[static_cast<size_t>(y * info.bmWidth + x)];
            // White means that all three colour channels reach 0x80, so the grey edge of a
            // smoothed letter counts from 0x808080 up, while pure red 0xFF0000 does not.
            if ((p >> 16 & 0xFF) >= 0x80 && (p >> 8 & 0xFF) >= 0x80 && (p & 0xFF) >= 0x80) ++white;
        }
    return white;
}

// Fixture for the wake-up page. A test picks a model with Machine, seeds the EC and RTC, and only
// then opens the page, which reads them while opening. Helpers that take a window work on any
// page; Save() works on m_hwnd, so a test must store the opened page there first.
class WakeupTest : public SettingsTest {
protected:
    // Runs once for the whole suite. It hides the base class's static function of the same name,
    // so that one has to be called explicitly.
    static void SetUpTestSuite() {
        SettingsTest::SetUpTestSuite();
        // The on-screen keyboard where the program starts it: <windows>\System32\osk.exe.
        wchar_t self[MAX_PATH];
        ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring standIn = self;
        standIn = standIn.substr(0, standIn.find_last_of(L'\\') + 1) + L"velmora_osk_standin.exe";
        ::CopyFileW(standIn.c_str(), OnScreenKeyboardPath().c_str(), FALSE);
        // Replaces the request to the hot-key window with a counter. It stays installed for all
        // tests of the suite, which is why SetUp resets the count.
        SetRtcSettingRefresh([] { ++s_refreshes; });
    }
    void SetUp() override {
        SettingsTest::SetUp();
        s_refreshes = 0;
    }
    // The keyboard is a process of its own and does not go away with the page, so it is ended
    // separately after each test.
    void TearDown() override {
        SettingsTest::TearDown();
        EndKeyboards();
    }
    HWND OpenPage() { return Open(m_page, TITLE_SYS_WAKEUP); }
    // Puts text into a field (the page reads the fields only on Save).
    void Type(HWND page, int id, const std::wstring& text) {
        // WM_SETTEXT replaces the whole text without focus or keystrokes, and an edit control's
        // typing limit does not apply to it. Tests that are about typing use uidriver instead.
        HWND field = ::GetDlgItem(page, id);
        Send(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    std::vector<std::wstring> Fields(HWND page) {
        std::vector<std::wstring> out;
        for (int id : kFields) out.push_back(Text(page, id));
        return out;
    }
    // True only when the three fields are visible and enabled and Save is visible.
    bool FieldsShown(HWND page) {
        bool all = true;
        for (int id : kFields) all = all && Visible(page, id) && Enabled(page, id);
        return all && Visible(page, IDC_SYSWAKEUP_RTC_SAVE);
    }
    // Not the opposite of FieldsShown: with only one field visible, FieldsShown is false and this
    // is true. Tests for the off state therefore wait for !AnyFieldShown, which needs everything
    // hidden.
    bool AnyFieldShown(HWND page) {
        bool any = Visible(page, IDC_SYSWAKEUP_RTC_SAVE);
        for (int id : kFields) any = any || Visible(page, id);
        return any;
    }
    // State 2 is the greyed picture, beside 0 for off and 1 for on. The switch and its panel stay
    // visible but disabled, while the controls inside the panel are hidden.
    void ExpectSmsGreyed(HWND page) {
        EXPECT_EQ(State(page, IDC_SYSWAKEUP_SMS), 2);
        EXPECT_TRUE(Visible(page, IDC_SYSWAKEUP_SMS));
        EXPECT_FALSE(Enabled(page, IDC_SYSWAKEUP_SMS));
        EXPECT_TRUE(Visible(page, IDC_SYSWAKEUP_SMS_CONTENT));
        EXPECT_FALSE(Enabled(page, IDC_SYSWAKEUP_SMS_CONTENT));
        for (int id : {IDC_SYSWAKEUP_SMS_TEXT, IDC_SYSWAKEUP_SMS_TEXT_EDIT, IDC_SYSWAKEUP_SMS_TEXT_SAVE,
                       IDC_SYSWAKEUP_SMS_TEXT_EDIT2, IDC_SYSWAKEUP_SMS_TEXT_LABEL})
            EXPECT_FALSE(Visible(page, id)) << id;
    }
    // Returns the text of the message box that follows the click, and answers it, so the page is
    // usable again afterwards.
    std::wstring Save() {
        Click(m_hwnd, IDC_SYSWAKEUP_RTC_SAVE);
        return AnswerMessageBox();
    }

    HU_SysWakeupDlg* m_page = nullptr;
    HWND m_hwnd = nullptr;
    // Atomic because the callback can run on the UI's thread while the test reads the count on its
    // own.
    inline static std::atomic<int> s_refreshes{0};
};

}  // namespace

// The limit is inclusive. Leading blanks, a plus sign and leading zeros are accepted; a minus sign
// is refused even before 0, and so is anything after the digits. Empty text means 0, but a lone
// blank or plus is refused.
TEST(WakeupParse, TimeFieldTexts) {
    struct {
        const wchar_t* text;
        unsigned long max;
        bool ok;
        int value;
    } rows[] = {
        {L"", 23, true, 0},          {L"0", 23, true, 0},        {L"23", 23, true, 23},
        {L"007", 59, true, 7},       {L"  5", 59, true, 5},      {L"+9", 59, true, 9},
        {L"59", 59, true, 59},       {L"24", 23, false, 0},      {L"60", 59, false, 0},
        {L"-1", 23, false, 0},       {L"-0", 23, false, 0},      {L"1x", 23, false, 0},
        {L"12 ", 23, false, 0},      {L"1.5", 59, false, 0},     {L" ", 23, false, 0},
        {L"+", 23, false, 0},        {L"x1", 23, false, 0},
        {L"99999999999999999999999", 59, false, 0},  // more digits than a long holds
        {L"00000000000000000000000000000000000000000000000000000000000000000000000012", 23, true, 12},
    };
    for (const auto& r : rows) {
        // 0xEE is 238, above both limits, so a parser that reports success without storing a value
        // fails the comparison below.
        unsigned char v = 0xEE;
        EXPECT_EQ(HU_SysWakeupDlg::ParseTimeField(r.text, r.max, &v), r.ok) << ToUtf8(r.text);
        if (r.ok) {
            EXPECT_EQ(v, r.value) << ToUtf8(r.text);
        }
    }
}

TEST_F(WakeupTest, OpeningShowsTheRtcStateAndAlarmOnEveryModel) {
    // The expected texts are the BCD digits without a leading zero: 0x06 shows as 6, 0x00 as 0.
    // Rows with the RTC off have no texts, because the fields are hidden then.
    struct Case {
        int model;
        const wchar_t* hardType;
        bool rtcOn;
        uint8_t h, m, s;  // BCD in the RTC
        std::vector<std::wstring> fields;
        const wchar_t* shot;
    } cases[] = {
        {1, L"HX4400", true, 0x06, 0x30, 0x05, {L"6", L"30", L"5"}, L"settings_wakeup_hx4400_600"},
        {4, L"LP3800_L", false, 0x06, 0x30, 0x05, {}, nullptr},
        {7, L"LP5120", true, 0x23, 0x59, 0x59, {L"23", L"59", L"59"}, nullptr},
        {8, L"LP5110", true, 0x24, 0x60, 0x00, {L"24", L"60", L"0"}, nullptr},  // as the RTC reports
        {5, L"HX4400", false, 0x00, 0x00, 0x00, {}, L"settings_wakeup_off_600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.hardType) + (c.rtcOn ? " RTC on" : " RTC off"));
        Machine(c.model, c.hardType);
        // Must come before OpenPage: the page takes the switch and the alarm from the hardware as
        // it opens.
        SetEc(kWakeFlags, c.rtcOn ? kWakeOnRtc : 0);
        SetAlarm(c.h, c.m, c.s);
        HWND page = OpenPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(State(page, IDC_SYSWAKEUP_RTC), c.rtcOn ? 1 : 0);
        EXPECT_EQ(State(page, IDC_SYSWAKEUP_RTC_CONTENT), c.rtcOn ? 1 : 0);
        EXPECT_FALSE(Enabled(page, IDC_SYSWAKEUP_RTC_CONTENT));
        if (c.rtcOn) {
            EXPECT_TRUE(FieldsShown(page));
            EXPECT_EQ(Fields(page), c.fields);
        } else {
            EXPECT_FALSE(AnyFieldShown(page));
        }
        ExpectSmsGreyed(page);
        if (c.shot) ScreenShot(c.shot);
        CloseAll();
    }
}

TEST_F(WakeupTest, SaveStoresTheAlarmAndAsksTheHotKeyWindowToReadIt) {
    Machine(1, L"HX4400");
    SetEc(kWakeFlags, kWakeOnRtc);
    // Every old byte differs from what is saved below, so each register shows whether it was
    // written; the empty second has to turn 0x03 into 0x00.
    SetAlarm(0x01, 0x02, 0x03);
    m_hwnd = OpenPage();
    ASSERT_NE(m_hwnd, nullptr);
    Type(m_hwnd, IDC_SYSWAKEUP_HOUR, L"23");
    Type(m_hwnd, IDC_SYSWAKEUP_MINUTE, L"59");
    Type(m_hwnd, IDC_SYSWAKEUP_SECOND, L"");  // empty: 0
    EXPECT_EQ(Save(), L"Set wakeup RTC timer success!");
    // The typed decimal 23 is stored as BCD 0x23.
    EXPECT_EQ(Rtc(kRtcHour), 0x23);
    EXPECT_EQ(Rtc(kRtcMinute), 0x59);
    EXPECT_EQ(Rtc(kRtcSecond), 0x00);
    EXPECT_EQ(s_refreshes.load(), 1);
    EXPECT_EQ(Fields(m_hwnd), (std::vector<std::wstring>{L"23", L"59", L""})) << "the fields keep what was typed";
}

TEST_F(WakeupTest, TimesThatAreNotTimesAreRefusedAndNothingIsWritten) {
    Machine(1, L"HX4400");
    SetEc(kWakeFlags, kWakeOnRtc);
    SetAlarm(0x24, 0x10, 0x10);  // the RTC reports hour 24
    m_hwnd = OpenPage();
    ASSERT_NE(m_hwnd, nullptr);
    EXPECT_EQ(Save(), L"Input value is not correct!") << "hour 24 as read, saved unedited";
    struct {
        const wchar_t *h, *m, *s;
    } rows[] = {
        {L"24", L"0", L"0"}, {L"0", L"60", L"0"}, {L"0", L"0", L"60"},
        {L"7x", L"0", L"0"}, {L"7", L"30abc", L"0"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(ToUtf8(r.h) + ":" + ToUtf8(r.m) + ":" + ToUtf8(r.s));
        Type(m_hwnd, IDC_SYSWAKEUP_HOUR, r.h);
        Type(m_hwnd, IDC_SYSWAKEUP_MINUTE, r.m);
        Type(m_hwnd, IDC_SYSWAKEUP_SECOND, r.s);
        EXPECT_EQ(Save(), L"Input value is not correct!");
    }
    // Over-long text is refused, not cut to a valid prefix.
    Type(m_hwnd, IDC_SYSWAKEUP_HOUR, std::wstring(300, L'0') + L"5");
    // Minute and second are valid here, so only the hour can cause the refusal, although its
    // digits amount to just 5.
    Type(m_hwnd, IDC_SYSWAKEUP_MINUTE, L"1");
    Type(m_hwnd, IDC_SYSWAKEUP_SECOND, L"1");
    EXPECT_EQ(Save(), L"Input value is not correct!");
    // Still the bytes set at the start, after all the refused saves.
    EXPECT_EQ(Rtc(kRtcHour), 0x24);
    EXPECT_EQ(Rtc(kRtcMinute), 0x10);
    EXPECT_EQ(s_refreshes.load(), 0);
}

TEST_F(WakeupTest, AnAlarmThatDoesNotTakeIsReportedAsAFailure) {
    Machine(7, L"LP5120");
    SetEc(kWakeFlags, kWakeOnRtc);
    SetAlarm(0x05, 0x00, 0x00);
    m_hwnd = OpenPage();
    ASSERT_NE(m_hwnd, nullptr);
    // From here writes to the minute register have no effect. It is set after opening, and the
    // minute typed below (45) differs from the stored 00, so the lost write leaves a visible
    // difference.
    vmsim::faultNoWrite(vmsim::Space::Rtc, kRtcMinute);
    Type(m_hwnd, IDC_SYSWAKEUP_HOUR, L"6");
    Type(m_hwnd, IDC_SYSWAKEUP_MINUTE, L"45");
    Type(m_hwnd, IDC_SYSWAKEUP_SECOND, L"0");
    EXPECT_EQ(Save(), L"Set wakeup RTC timer fail!");
    EXPECT_EQ(Rtc(kRtcMinute), 0x00);
    EXPECT_EQ(s_refreshes.load(), 0) << "the hot-key window is not asked to read a failed alarm";
    EXPECT_EQ(Text(m_hwnd, IDC_SYSWAKEUP_MINUTE), L"45");
    vmsim::clearFaults();
}

TEST_F(WakeupTest, TheSwitchWritesTheHardwareAndShowsTheStoredAlarm) {
    Machine(1, L"HX4400");
    SetEc(kWakeFlags, 0);
    SetAlarm(0x07, 0x15, 0x00);
    m_hwnd = OpenPage();
    ASSERT_NE(m_hwnd, nullptr);
    Click(m_hwnd, IDC_SYSWAKEUP_RTC);
    EXPECT_TRUE(WaitFor([&] { return FieldsShown(m_hwnd); }, 5000));
    EXPECT_EQ(Ec(kWakeFlags) & kWakeOnRtc, kWakeOnRtc);
    // The switch also changes a CMOS byte: 0x38 after switching on, 0x37 after switching off.
    EXPECT_EQ(vmsim::read(vmsim::Space::Cmos, 0x70), 0x38);
    // The fields were hidden until now; switching on fills them from the stored alarm 07:15:00.
    EXPECT_EQ(Fields(m_hwnd), (std::vector<std::wstring>{L"7", L"15", L"0"}));
    EXPECT_EQ(State(m_hwnd, IDC_SYSWAKEUP_RTC), 1);

    Click(m_hwnd, IDC_SYSWAKEUP_RTC);
    EXPECT_TRUE(WaitFor([&] { return !AnyFieldShown(m_hwnd); }, 5000));
    EXPECT_EQ(Ec(kWakeFlags) & kWakeOnRtc, 0u);
    EXPECT_EQ(vmsim::read(vmsim::Space::Cmos, 0x70), 0x37);
    EXPECT_EQ(State(m_hwnd, IDC_SYSWAKEUP_RTC), 0);
}

// While the switch runs (the EC slow to answer) the switch, Save and the time fields take
// no input; its result gives them back as the new state shows them.
TEST_F(WakeupTest, TheSwitchSaveAndTheTimeFieldsRestWhileTheSwitchRuns) {
    Machine(1, L"HX4400");
    SetEc(kWakeFlags, kWakeOnRtc);
    SetAlarm(0x07, 0x15, 0x00);
    m_hwnd = OpenPage();
    ASSERT_NE(m_hwnd, nullptr);
    ASSERT_TRUE(FieldsShown(m_hwnd));
    // Keeps the EC from answering, so the switch stays in progress until clearFaults below.
    vmsim::faultNoStatus();
    Click(m_hwnd, IDC_SYSWAKEUP_RTC);
    ASSERT_TRUE(WaitFor([&] { return !Enabled(m_hwnd, IDC_SYSWAKEUP_RTC); }, 3000));
    uidriver::Settle(200);
    // This trace line marks the end of the switch. If it were already there, the checks below
    // would look at a finished switch and prove nothing about a running one.
    ASSERT_FALSE(TraceLog::Get().Has(L"OnClicked_SyswakeupRtc :vWU_WakeOnRTCSwitch: bRet = 1, FALSE"))
        << "the switch ended too soon for this test";
    for (int id : kFields) EXPECT_FALSE(Enabled(m_hwnd, id)) << "time field " << id << " takes input";
    EXPECT_FALSE(Enabled(m_hwnd, IDC_SYSWAKEUP_RTC_SAVE));
    vmsim::clearFaults();
    EXPECT_TRUE(TraceLog::Get().WaitFor(L"OnClicked_SyswakeupRtc :vWU_WakeOnRTCSwitch: bRet = 1, FALSE", 15000))
        << TraceLog::Get().Dump();
    EXPECT_TRUE(WaitFor([&] { return Enabled(m_hwnd, IDC_SYSWAKEUP_RTC) && !AnyFieldShown(m_hwnd); }, 5000));
    EXPECT_EQ(Ec(kWakeFlags) & kWakeOnRtc, 0u);
}

TEST_F(WakeupTest, AFailedSwitchOffKeepsTheTypedTime) {
    Machine(1, L"HX4400");
    SetEc(kWakeFlags, kWakeOnRtc);
    SetAlarm(0x07, 0x15, 0x00);
    m_hwnd = OpenPage();
    ASSERT_NE(m_hwnd, nullptr);
    // The RTC still holds 7, so a page that reloaded the alarm after the failure would show 7 in
    // place of 9.
    Type(m_hwnd, IDC_SYSWAKEUP_HOUR, L"9");
    vmsim::faultNoWrite(vmsim::Space::Ec, kWakeFlags);
    Click(m_hwnd, IDC_SYSWAKEUP_RTC);
    EXPECT_EQ(AnswerMessageBox(), L"Wake On RTC Switch fail!");
    // Gives a late redraw or reload time to happen before the fields are checked.
    uidriver::Settle(300);
    EXPECT_EQ(State(m_hwnd, IDC_SYSWAKEUP_RTC), 1);
    EXPECT_TRUE(FieldsShown(m_hwnd));
    EXPECT_EQ(Fields(m_hwnd), (std::vector<std::wstring>{L"9", L"15", L"0"}));
    vmsim::clearFaults();
}

TEST_F(WakeupTest, EnterInATimeFieldKeepsThePageAndTheTypedTime) {
    Machine(1, L"HX4400");
    SetEc(kWakeFlags, kWakeOnRtc);
    SetAlarm(0x07, 0x15, 0x00);
    m_hwnd = OpenPage();
    ASSERT_NE(m_hwnd, nullptr);
    HWND minute = ::GetDlgItem(m_hwnd, IDC_SYSWAKEUP_MINUTE);
    uidriver::ClickWindow(minute);
    // GetFocus answers only for the calling thread, so it is asked on the UI thread. Without the
    // wait, Enter could go to another window.
    EXPECT_TRUE(WaitFor([&] { return OnUi([&] { return ::GetFocus() == minute; }); }));
    Send(minute, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"42"));
    // In a dialog, Enter normally triggers the default button or IDOK, which could end the page.
    uidriver::Key(VK_RETURN);
    uidriver::Settle(400);
    EXPECT_TRUE(::IsWindow(m_hwnd));
    EXPECT_FALSE(m_done.load());
    EXPECT_EQ(Text(m_hwnd, IDC_SYSWAKEUP_MINUTE), L"42");
    EXPECT_EQ(Save(), L"Set wakeup RTC timer success!");
    EXPECT_EQ(Rtc(kRtcMinute), 0x42);
}

// The time fields as a user fills them: clicked, emptied and typed into with the keyboard.
// Two digits show whole (in the field's font, and in both faces that stand for Arial
// here), a longer entry scrolls instead of being refused, and Save stores what was typed.
TEST_F(WakeupTest, TypedTimesShowWholeAndAreStored) {
    Machine(7, L"LP5120");
    SetEc(kWakeFlags, kWakeOnRtc);
    // Two digits in every field, because the typing loop below empties each one with exactly two
    // backspaces.
    SetAlarm(0x18, 0x38, 0x58);
    m_hwnd = OpenPage();
    ASSERT_NE(m_hwnd, nullptr);
    EXPECT_EQ(Fields(m_hwnd), (std::vector<std::wstring>{L"18", L"38", L"58"}));
    const RECT panel = Rect(m_hwnd, IDC_SYSWAKEUP_RTC_CONTENT);
    for (int id : kFields) {
        SCOPED_TRACE(id);
        HWND field = ::GetDlgItem(m_hwnd, id);
        // The field's rectangle, widened by 2 pixels, is moved into the panel's coordinates to
        // index its bitmap: a field at 300 on a panel at 200 starts at 98.
        RECT under = Rect(m_hwnd, id);
        ::InflateRect(&under, 2, 2);
        ::OffsetRect(&under, -panel.left, -panel.top);
        EXPECT_EQ(WhitePixels(L"IDB_SYSWAKEUP_RTC_CONTENT_ON_L", under), 0) << "the panel's caption under the field";
        RECT format{};
        // The formatting rectangle is where the edit control draws its text; it can be narrower
        // than the window, so the widths are compared with it.
        Send(field, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
        LOGFONTW font{};
        ASSERT_TRUE(::GetObjectW(reinterpret_cast<HFONT>(Send(field, WM_GETFONT)), sizeof font, &font));
        for (const wchar_t* face : {static_cast<const wchar_t*>(font.lfFaceName), L"DejaVu Sans", L"Liberation Sans"}) {
            wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
            EXPECT_LE(WidestTwoDigits(font), format.right - format.left) << ToUtf8(face);
        }
        // What the RTC gave shows from its first digit.
        EXPECT_GE(static_cast<short>(LOWORD(Send(field, EM_POSFROMCHAR, 0))), format.left);
    }
    struct {
        int id;
        // 00017 is longer than the two digits the field has room for; it must be accepted whole
        // and stored as 17.
        const wchar_t* typed;
    } rows[] = {{IDC_SYSWAKEUP_HOUR, L"23"}, {IDC_SYSWAKEUP_MINUTE, L"45"}, {IDC_SYSWAKEUP_SECOND, L"00017"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(ToUtf8(r.typed));
        HWND field = ::GetDlgItem(m_hwnd, r.id);
        uidriver::ClickWindow(field);
        ASSERT_TRUE(WaitFor([&] { return OnUi([&] { return ::GetFocus() == field; }); }));
        uidriver::Key(VK_END);
        for (int i = 0; i < 2; ++i) uidriver::Key(VK_BACK);
        // Keys are input: the field may take a moment to handle them on a loaded machine.
        ASSERT_TRUE(WaitFor([&] { return Text(m_hwnd, r.id).empty(); }, 2000)) << ToUtf8(Text(m_hwnd, r.id));
        uidriver::TypeText(r.typed);
        EXPECT_TRUE(WaitFor([&] { return Text(m_hwnd, r.id) == r.typed; }, 2000)) << ToUtf8(Text(m_hwnd, r.id));
    }
    ScreenShot(L"settings_wakeup_typed");
    EXPECT_EQ(Save(), L"Set wakeup RTC timer success!");
    EXPECT_EQ(Rtc(kRtcHour), 0x23);
    EXPECT_EQ(Rtc(kRtcMinute), 0x45);
    EXPECT_EQ(Rtc(kRtcSecond), 0x17);
}

TEST_F(WakeupTest, FocusingTimeFieldsStartsOneKeyboard) {
    Machine(1, L"HX4400");
    SetEc(kWakeFlags, kWakeOnRtc);
    m_hwnd = OpenPage();
    ASSERT_NE(m_hwnd, nullptr);
    // A keyboard left over from an earlier test would make the count below meaningless.
    ASSERT_EQ(MyDoProcess(), 0);
    uidriver::ClickWindow(::GetDlgItem(m_hwnd, IDC_SYSWAKEUP_HOUR));
    EXPECT_TRUE(WaitFor([] { return MyDoProcess() == 1; }, 8000)) << "the stand-in keyboard starts";
    uidriver::ClickWindow(::GetDlgItem(m_hwnd, IDC_SYSWAKEUP_SECOND));
    uidriver::ClickWindow(::GetDlgItem(m_hwnd, IDC_SYSWAKEUP_MINUTE));
    // That no second keyboard appears cannot be waited for, so one is given time to start before
    // counting.
    uidriver::Settle(1500);
    EXPECT_EQ(MyDoProcess(), 1) << "no second keyboard";
    // The trace names the SMS text handler, although the focus was in the time fields.
    EXPECT_TRUE(TraceLog::Get().Has(L"OnSetfocus_SyswakeupSmsTextEdit: MyDoProcess: iRet = 1 action = 0"));
}

// A message box's loop may see the page destroyed (the opener's teardown): the handler
// stops there.
TEST_F(WakeupTest, TearingDownThePageDuringAFailureBox) {
    Machine(1, L"HX4400");
    SetEc(kWakeFlags, kWakeOnRtc);
    m_hwnd = OpenPage();
    ASSERT_NE(m_hwnd, nullptr);
    vmsim::faultNoWrite(vmsim::Space::Ec, kWakeFlags);
    Click(m_hwnd, IDC_SYSWAKEUP_RTC);
    ASSERT_NE(uidriver::WaitForWindow(TITLE_MY_MESSAGEBOX, 5000), nullptr);
    // A window can be destroyed only by the thread that created it. That thread is inside the
    // message box's loop at this point, so the call runs from within the click handler that opened
    // the box.
    OnUi([&] { return m_page->DestroyWindow(); });
    EXPECT_TRUE(uidriver::WaitForNoWindow(TITLE_MY_MESSAGEBOX));
    EXPECT_TRUE(WaitClosed());
    vmsim::clearFaults();
}
