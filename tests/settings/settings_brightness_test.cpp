// The brightness page on the simulated computer: the brightness and automatic dimming
// it shows from the power scheme (on line and on battery), the step buttons at both
// ends, the slider, the switch with what the scheme holds after it, a scheme that
// refuses reads or writes, and a page whose slider cannot be created.
#include "SettingsTestSupport.h"

#include "HU_SysBrightnessDlg.h"
#include "settings_resource.h"

#include <vmsim/power.h>

#include <algorithm>

using namespace stest;
using uidriver::WaitFor;
namespace power = vmsim::power;

namespace {

DWORD SchemeValue(power::Line line, const GUID& setting) {
    DWORD v = 0xDEAD;
    power::readIndex(line, power::activeScheme(), power::kDisplaySubgroup, setting, &v);
    return v;
}
DWORD Brightness(power::Line line) { return SchemeValue(line, power::kDisplayBrightness); }
void SetBrightness(power::Line line, DWORD v) {
    power::writeIndex(line, power::activeScheme(), power::kDisplaySubgroup, power::kDisplayBrightness, v);
}
void SetAdaptive(DWORD v) {
    power::writeIndex(power::Line::Ac, power::activeScheme(), power::kDisplaySubgroup, power::kAdaptiveBrightness, v);
    power::writeIndex(power::Line::Dc, power::activeScheme(), power::kDisplaySubgroup, power::kAdaptiveBrightness, v);
}

// The page as it is when its slider window cannot be created.
class NoSliderBrightnessDlg : public HU_SysBrightnessDlg {
protected:
    BOOL CreateSlider() override { return FALSE; }
};

class BrightnessTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        power::reset();
    }
    void TearDown() override {
        SettingsTest::TearDown();
        power::reset();
    }
    HWND OpenPage() { return Open(m_page, TITLE_SYS_BRIGHTNESS); }
    DWORD Adaptive(power::Line line) { return SchemeValue(line, power::kAdaptiveBrightness); }
    int SliderPos() {
        return OnUi([&] { return m_page->m_sliderCreated ? m_page->m_slider.GetPos() : -1; });
    }
    // Text in the band above the automatic-dimming switch, where the background's caption
    // of that row is drawn.
    bool SwitchCaptionShows(HWND page) {
        uidriver::Settle(200);
        POINT origin{0, 0};
        ::ClientToScreen(page, &origin);
        RECT band{origin.x + 357, origin.y + 110, origin.x + 357 + 420, origin.y + 150};
        uidriver::ScreenImage image = uidriver::CaptureScreen(band);
        return uidriver::TextHeight(image, band) > 0;
    }
    HU_SysBrightnessDlg* m_page = nullptr;
};

}  // namespace

TEST(BrightnessSteps, StaysWithinTheRange) {
    struct {
        int pos;
        bool up;
        int value;
    } rows[] = {{5, false, 0}, {0, false, 0}, {50, false, 40}, {95, true, 100}, {100, true, 100}, {50, true, 60}};
    for (const auto& r : rows) EXPECT_EQ(HU_SysBrightnessDlg::StepValue(r.pos, 10, r.up), r.value) << r.pos;
}

TEST_F(BrightnessTest, OpeningShowsTheSchemeByModelAndPowerLine) {
    struct Case {
        int model;
        const wchar_t* hardType;
        BYTE line;
        DWORD ac, dc, adaptive;
        int pos;
        bool dimmingShown;
        int dimming;
        const wchar_t* shot;
    } cases[] = {
        {1, L"HX4400", 1, 70, 30, 1, 70, true, 1, L"settings_brightness_hx4400_600"},
        {1, L"HX4400", 0, 70, 30, 0, 30, true, 0, nullptr},  // on battery: the DC value
        {4, L"LP3800_L", 1, 40, 20, 1, 40, false, 1, nullptr},
        {4, L"LP3800_H", 0, 40, 20, 0, 20, false, 0, nullptr},
        {7, L"LP5120", 1, 150, 20, 0, 100, true, 0, nullptr},  // clamped to the slider's range
        {8, L"LP5110", 255, 0, 20, 0, 0, true, 0, nullptr},    // unknown line counts as AC
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.hardType) + " line " + std::to_string(c.line));
        Machine(c.model, c.hardType);
        power::reset();
        ASSERT_TRUE(power::setACLineStatus(c.line));
        SetBrightness(power::Line::Ac, c.ac);
        SetBrightness(power::Line::Dc, c.dc);
        SetAdaptive(c.adaptive);
        HWND page = OpenPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(SliderPos(), c.pos);
        EXPECT_EQ(Visible(page, IDC_SYSBRIGHTNESS_AUTODIMMING), c.dimmingShown);
        EXPECT_EQ(Enabled(page, IDC_SYSBRIGHTNESS_AUTODIMMING), c.dimmingShown);
        EXPECT_EQ(State(page, IDC_SYSBRIGHTNESS_AUTODIMMING), c.dimming);
        for (int id : {IDC_SYSBRIGHTNESS_HOME, IDC_SYSBRIGHTNESS_DOWN, IDC_SYSBRIGHTNESS_UP})
            EXPECT_TRUE(Visible(page, id));
        // The background's caption of the switch row is there only where the switch is.
        EXPECT_EQ(SwitchCaptionShows(page), c.dimmingShown);
        if (c.shot) ScreenShot(c.shot);
        CloseAll();
    }
}

TEST_F(BrightnessTest, StepButtonsAtBothEndsOnLineAndOnBattery) {
    struct {
        BYTE line;
        power::Line written, other;
    } lines[] = {{1, power::Line::Ac, power::Line::Dc}, {0, power::Line::Dc, power::Line::Ac}};
    for (const auto& l : lines) {
        SCOPED_TRACE(l.line ? "on line" : "on battery");
        Machine(1, L"HX4400");
        power::reset();
        ASSERT_TRUE(power::setACLineStatus(l.line));
        SetBrightness(l.written, 5);
        SetBrightness(l.other, 77);
        HWND page = OpenPage();
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(SliderPos(), 5);
        Click(page, IDC_SYSBRIGHTNESS_DOWN);
        EXPECT_TRUE(WaitFor([&] { return SliderPos() == 0; }));
        EXPECT_EQ(Brightness(l.written), 0u);
        Click(page, IDC_SYSBRIGHTNESS_DOWN);
        uidriver::Settle(200);
        EXPECT_EQ(SliderPos(), 0);
        EXPECT_EQ(Brightness(l.written), 0u);
        // Up step by step to the top: each press moves one step from what the page shows.
        int expected[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 100};
        for (int v : expected) {
            Click(page, IDC_SYSBRIGHTNESS_UP);
            EXPECT_TRUE(WaitFor([&] { return SliderPos() == v; })) << v;
            EXPECT_EQ(Brightness(l.written), static_cast<DWORD>(v));
        }
        EXPECT_EQ(Brightness(l.other), 77u) << "the other line keeps its value";
        CloseAll();
    }
    // The hot keys read and step the same value: on battery a second step goes on from
    // the first (the library reads the line it writes).
    power::reset();
    ASSERT_TRUE(power::setACLineStatus(0));
    SetBrightness(power::Line::Dc, 50);
    CQuorlan q;
    for (int step : {60, 70}) {
        int v = -1;
        ASSERT_EQ(q.vBC_BrightnessValueGet(&v), 1);
        ASSERT_EQ(q.vBC_BrightnessValueSet(v + 10), 1);
        EXPECT_EQ(Brightness(power::Line::Dc), static_cast<DWORD>(step));
    }
}

TEST_F(BrightnessTest, DraggingTheThumbSetsEachPositionAndTheEnd) {
    Machine(7, L"LP5120");
    SetBrightness(power::Line::Ac, 50);
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    HWND slider = OnUi([&] { return m_page->m_slider.m_hWnd; });
    int from = OnUi([&] { return m_page->m_slider.PositionToPixel(50); });
    int to = OnUi([&] { return m_page->m_slider.PositionToPixel(80); });
    RECT r;
    ::GetWindowRect(slider, &r);
    int y = (r.top + r.bottom) / 2;
    uidriver::MoveTo(r.left + from, y);
    uidriver::LeftDown();
    for (int x = from; x <= to; x += 8) uidriver::MoveTo(r.left + x, y);
    uidriver::MoveTo(r.left + to, y);
    uidriver::LeftUp();
    EXPECT_TRUE(WaitFor([] {
        for (const auto& l : TraceLog::Get().Lines())
            if (l.rfind(L"OnSliderMoved:Brightness Slider Moved Position=<", 0) == 0) return true;
        return false;
    }));
    int moving = 0;
    for (const auto& l : TraceLog::Get().Lines()) moving += l.rfind(L"Brightness Slider Moving Position=<", 0) == 0;
    EXPECT_GE(moving, 3) << "the brightness follows the thumb while it moves";
    int end = SliderPos();
    EXPECT_NEAR(end, 80, 2);
    EXPECT_EQ(Brightness(power::Line::Ac), static_cast<DWORD>(end));
    EXPECT_TRUE(TraceLog::Get().Has(L"OnSliderMoved:Brightness Slider Moved Position=<" + std::to_wstring(end) + L">"));
}

TEST_F(BrightnessTest, AutoDimmingSwitchShowsWhatTheSchemeHolds) {
    Machine(1, L"HX4400");
    SetAdaptive(0);
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    Click(page, IDC_SYSBRIGHTNESS_AUTODIMMING);
    EXPECT_TRUE(WaitFor([] { return SchemeValue(power::Line::Ac, power::kAdaptiveBrightness) == 1; }));
    EXPECT_EQ(SchemeValue(power::Line::Dc, power::kAdaptiveBrightness), 1u);
    EXPECT_TRUE(WaitFor([&] { return State(page, IDC_SYSBRIGHTNESS_AUTODIMMING) == 1; }));

    // A scheme that refuses the change: the switch shows the state it still has.
    power::setFault(L"PowerWriteACValueIndex", ERROR_ACCESS_DENIED);
    power::setFault(L"PowerWriteDCValueIndex", ERROR_ACCESS_DENIED);
    Click(page, IDC_SYSBRIGHTNESS_AUTODIMMING);
    EXPECT_TRUE(WaitFor([] {
        return TraceLog::Get().Has(L"HU_SysBrightnessDlg:OnClicked_SysbrightnessAutoDimming <0>");
    }));
    EXPECT_EQ(AnswerMessageBox(), L"Set auto dimming fail!");
    uidriver::Settle(200);
    EXPECT_EQ(State(page, IDC_SYSBRIGHTNESS_AUTODIMMING), 1);
    EXPECT_EQ(SchemeValue(power::Line::Ac, power::kAdaptiveBrightness), 1u);
    power::clearFaults();
}

TEST_F(BrightnessTest, WithoutItsSliderThePageStillHidesByModelAndHasItsTitle) {
    for (const wchar_t* hardType : {L"LP3800_L", L"HX4400"}) {
        SCOPED_TRACE(ToUtf8(hardType));
        Machine(4, hardType);
        SetBrightness(power::Line::Ac, 45);
        NoSliderBrightnessDlg* page = nullptr;
        HWND h = Open(page, TITLE_SYS_BRIGHTNESS);
        ASSERT_NE(h, nullptr) << "found by its title";
        bool lp3800 = std::wstring(hardType) == L"LP3800_L";
        EXPECT_EQ(Visible(h, IDC_SYSBRIGHTNESS_AUTODIMMING), !lp3800);
        Click(h, IDC_SYSBRIGHTNESS_UP);
        EXPECT_TRUE(WaitFor([] { return Brightness(power::Line::Ac) == 55u; }));
        // The close protocol finds and closes it.
        EXPECT_EQ(Send(h, WM_CLOSE_PAGES), 0);
        ::PostMessageW(h, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(WaitClosed());
        m_open.clear();
    }
}

// A scheme that refuses the write: neither a step nor a slider key moves the slider off
// what the scheme holds; once it takes writes again, the steps go on from that value.
TEST_F(BrightnessTest, ARefusedWriteLeavesTheSliderAtTheSchemesValue) {
    Machine(7, L"LP5120");
    SetBrightness(power::Line::Ac, 100);
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(SliderPos(), 100);
    ASSERT_TRUE(power::setFault(L"PowerWriteACValueIndex", ERROR_ACCESS_DENIED));
    Click(page, IDC_SYSBRIGHTNESS_DOWN);
    EXPECT_TRUE(WaitFor([] { return TraceLog::Get().Has(L"HU_SysBrightnessDlg: vBC_BrightnessValueSet(90) refused"); }));
    uidriver::Settle(200);
    EXPECT_EQ(SliderPos(), 100);
    HWND slider = OnUi([&] { return m_page->m_slider.m_hWnd; });
    ::PostMessageW(slider, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_TRUE(WaitFor([] { return TraceLog::Get().Has(L"OnSliderMoved:Brightness Slider Moved Position=<99>"); }));
    uidriver::Settle(200);
    EXPECT_EQ(SliderPos(), 100) << "the thumb goes back to the brightness the scheme holds";
    EXPECT_EQ(Brightness(power::Line::Ac), 100u);

    power::clearFaults();
    Click(page, IDC_SYSBRIGHTNESS_DOWN);
    EXPECT_TRUE(WaitFor([&] { return SliderPos() == 90; }));
    EXPECT_EQ(Brightness(power::Line::Ac), 90u);
}

// A brightness that cannot be read (a refused read, no active scheme): the page says so,
// shows no value and offers no step, so nothing is ever set from a value never read.
TEST_F(BrightnessTest, AnUnreadableBrightnessOffersNoStep) {
    for (const wchar_t* function : {L"PowerReadACValueIndex", L"PowerGetActiveScheme"}) {
        SCOPED_TRACE(ToUtf8(function));
        Machine(7, L"LP5120");
        power::reset();
        SetBrightness(power::Line::Ac, 100);
        ASSERT_TRUE(power::setFault(function, ERROR_ACCESS_DENIED));
        HWND page = OpenPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(AnswerMessageBox(), L"Get brightness and auto dimming fail!");
        HWND slider = OnUi([&] { return m_page->m_slider.m_hWnd; });
        EXPECT_FALSE(::IsWindowVisible(slider));
        EXPECT_FALSE(Enabled(page, IDC_SYSBRIGHTNESS_DOWN));
        EXPECT_FALSE(Enabled(page, IDC_SYSBRIGHTNESS_UP));
        power::clearFaults();
        Click(page, IDC_SYSBRIGHTNESS_DOWN);
        uidriver::Settle(300);
        EXPECT_EQ(Brightness(power::Line::Ac), 100u);
        EXPECT_TRUE(Visible(page, IDC_SYSBRIGHTNESS_HOME));
        CloseAll();
    }
}

// A scheme that refuses the automatic-dimming switch (its writes, or has no active
// scheme): the page says so and the switch goes back to the state last read, or to
// neither state where that could not be read.
TEST_F(BrightnessTest, ARefusedAutoDimmingSwitchSaysSoAndGoesBack) {
    const struct {
        const char* name;
        DWORD adaptive;
        const wchar_t* atOpening;      // a refused call while the page opens
        const wchar_t* atPress[2];     // refused calls when the switch is pressed
        const wchar_t* openingMessage;
        int shown;  // the switch before and after the press: 0 off, 1 on, 2 neither
    } rows[] = {
        {"writes_refused_from_off", 0, nullptr, {L"PowerWriteACValueIndex", L"PowerWriteDCValueIndex"}, nullptr, 0},
        {"no_active_scheme_from_on", 1, nullptr, {L"PowerGetActiveScheme"}, nullptr, 1},
        {"writes_refused_from_unread", 1, L"PowerReadACValueIndex",
         {L"PowerWriteACValueIndex", L"PowerWriteDCValueIndex"}, L"Get brightness and auto dimming fail!", 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Machine(1, L"HX4400");
        power::reset();
        SetAdaptive(r.adaptive);
        if (r.atOpening) {
            ASSERT_TRUE(power::setFault(r.atOpening, ERROR_ACCESS_DENIED));
        }
        HWND page = OpenPage();
        ASSERT_NE(page, nullptr);
        if (r.openingMessage) {
            EXPECT_EQ(AnswerMessageBox(), r.openingMessage);
        }
        EXPECT_EQ(State(page, IDC_SYSBRIGHTNESS_AUTODIMMING), r.shown);
        for (const wchar_t* function : r.atPress) {
            if (function) {
                ASSERT_TRUE(power::setFault(function, ERROR_ACCESS_DENIED));
            }
        }
        Click(page, IDC_SYSBRIGHTNESS_AUTODIMMING);
        EXPECT_EQ(AnswerMessageBox(), L"Set auto dimming fail!");
        uidriver::Settle(200);
        EXPECT_EQ(State(page, IDC_SYSBRIGHTNESS_AUTODIMMING), r.shown);
        EXPECT_TRUE(Enabled(page, IDC_SYSBRIGHTNESS_AUTODIMMING));
        power::clearFaults();
        EXPECT_EQ(Adaptive(power::Line::Ac), r.adaptive);
        EXPECT_EQ(Adaptive(power::Line::Dc), r.adaptive);
        CloseAll();
    }
}

// A dimming state the scheme does not let be read (its writes still work): the page
// says so where the switch shows, the switch shows neither on nor off and stays usable;
// a press switches it on and then shows on, the next off. The LP3800 has no switch and
// says nothing of it.
TEST_F(BrightnessTest, AnUnreadableAutoDimmingIsNotShownAsOffAndStillSwitches) {
    const struct {
        int model;
        const wchar_t* hardType;
        BYTE line;  // on battery the brightness (the DC value) can still be read
        const wchar_t* message;
    } rows[] = {
        {7, L"LP5120", 1, L"Get brightness and auto dimming fail!"},
        {1, L"HX4400", 0, L"Get auto dimming fail!"},
        {4, L"LP3800_L", 0, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(ToUtf8(r.hardType) + " line " + std::to_string(r.line));
        Machine(r.model, r.hardType);
        power::reset();
        ASSERT_TRUE(power::setACLineStatus(r.line));
        SetAdaptive(0);
        ASSERT_TRUE(power::setFault(L"PowerReadACValueIndex", ERROR_ACCESS_DENIED));
        HWND page = OpenPage();
        ASSERT_NE(page, nullptr);
        if (!r.message) {
            EXPECT_EQ(uidriver::WaitForWindow(TITLE_MY_MESSAGEBOX, 1500), nullptr) << "a box for a hidden switch";
            EXPECT_FALSE(Visible(page, IDC_SYSBRIGHTNESS_AUTODIMMING));
            CloseAll();
            continue;
        }
        EXPECT_EQ(AnswerMessageBox(), r.message);
        EXPECT_EQ(State(page, IDC_SYSBRIGHTNESS_AUTODIMMING), 2) << "shown as on or off";
        EXPECT_TRUE(Visible(page, IDC_SYSBRIGHTNESS_AUTODIMMING));
        EXPECT_TRUE(Enabled(page, IDC_SYSBRIGHTNESS_AUTODIMMING));
        for (DWORD wanted : {1u, 0u}) {
            Click(page, IDC_SYSBRIGHTNESS_AUTODIMMING);
            EXPECT_TRUE(WaitFor([&] { return Adaptive(power::Line::Ac) == wanted; })) << wanted;
            EXPECT_EQ(Adaptive(power::Line::Dc), wanted);
            EXPECT_TRUE(WaitFor([&] { return State(page, IDC_SYSBRIGHTNESS_AUTODIMMING) == static_cast<int>(wanted); }))
                << "the switch shows " << State(page, IDC_SYSBRIGHTNESS_AUTODIMMING) << " with the scheme at "
                << wanted;
        }
        CloseAll();
    }
}

// The colourfulness of a control on the screen: the mean spread of its pixels' red,
// green and blue (0 for greys).
static double Chroma(HWND dlg, int id) {
    RECT r{};
    ::GetWindowRect(::GetDlgItem(dlg, id), &r);
    uidriver::ScreenImage image = uidriver::CaptureScreen(r);
    if (image.pixels.empty()) return -1;
    double sum = 0;
    for (unsigned p : image.pixels) {
        int c[3] = {static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF), static_cast<int>(p & 0xFF)};
        sum += *std::max_element(c, c + 3) - *std::min_element(c, c + 3);
    }
    return sum / static_cast<double>(image.pixels.size());
}

// The steps that a brightness never read disables look unusable: grey, as the skin
// draws what cannot be used, against the coloured steps of a page that read it.
TEST_F(BrightnessTest, DisabledStepsLookGrey) {
    const int steps[] = {IDC_SYSBRIGHTNESS_DOWN, IDC_SYSBRIGHTNESS_UP};
    double usable[2] = {0, 0};
    for (bool readable : {true, false}) {
        SCOPED_TRACE(readable ? "readable" : "unreadable");
        Machine(7, L"LP5120");
        power::reset();
        if (!readable) {
            ASSERT_TRUE(power::setFault(L"PowerReadACValueIndex", ERROR_ACCESS_DENIED));
        }
        HWND page = OpenPage();
        ASSERT_NE(page, nullptr);
        if (!readable) {
            EXPECT_EQ(AnswerMessageBox(), L"Get brightness and auto dimming fail!");
        }
        uidriver::Settle(300);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(Enabled(page, steps[i]), readable) << steps[i];
            double chroma = Chroma(page, steps[i]);
            if (readable) {
                usable[i] = chroma;
                EXPECT_GT(chroma, 40.0) << "a usable step " << steps[i] << " is coloured";
            } else {
                EXPECT_LT(chroma, usable[i] / 3) << "a disabled step " << steps[i] << " looks as a usable one";
            }
        }
        if (!readable) ScreenShot(L"settings_brightness_unreadable");
        CloseAll();
    }
}
