#include "HU_SysBrightnessDlg.h"

#include "SettingsCommon.h"
#include "settings_resource.h"

#include <shellcore/mainini.h>
#include <shellcore/trace.h>

namespace {
const int kMinBrightness = 0, kMaxBrightness = 100;
// The automatic-dimming switch's picture for a state that could not be had (on and
// off are 1 and 0), and the step buttons' picture while they are disabled.
const int kDimmingUnknown = 2, kStepGrey = 2;
}  // namespace

int HU_SysBrightnessDlg::StepValue(int position, int step, bool up) {
    int value = up ? position + step : position - step;
    if (value < kMinBrightness) value = kMinBrightness;
    if (value > kMaxBrightness) value = kMaxBrightness;
    return value;
}

HU_SysBrightnessDlg::HU_SysBrightnessDlg()
    : CPageFrame(IDD_SYSBRIGHTNESS, L"HU_SysBrightnessDlg", TITLE_SYS_BRIGHTNESS, L"IDB_SYSBRIGHTNESS_BASE_L", 30,
                 12) {
    // The LP3800 has no automatic dimming: its background has no caption for the switch.
    int hardType = mainini::HardTypeFromText(mainini::HardTypeText());
    if (hardType == mainini::kLP3800_L || hardType == mainini::kLP3800_H)
        SetBackgroundName(L"IDB_SYSBRIGHTNESS_BASE_NODIM_L");
}

HU_SysBrightnessDlg::~HU_SysBrightnessDlg() = default;

void HU_SysBrightnessDlg::DoDataExchange(CDataExchange* dx) {
    CPageFrame::DoDataExchange(dx);
    DDX_Control(dx, IDC_SYSBRIGHTNESS_HOME, m_home);
    DDX_Control(dx, IDC_SYSBRIGHTNESS_AUTODIMMING, m_autoDimming);
    DDX_Control(dx, IDC_SYSBRIGHTNESS_DOWN, m_down);
    DDX_Control(dx, IDC_SYSBRIGHTNESS_UP, m_up);
}

BOOL HU_SysBrightnessDlg::CreateSlider() { return m_slider.Create(this, 0); }

BOOL HU_SysBrightnessDlg::OnInitDialog() {
    CPageFrame::OnInitDialog();
    m_autoDimming.Place(357, 198, 387, 90, L"IDB_SYSBRIGHTNESS_AUTODIMMING_OFF_L",
                        L"IDB_SYSBRIGHTNESS_AUTODIMMING_ON_L", L"IDB_SYSBRIGHTNESS_AUTODIMMING_UNKNOWN_L");
    int dimming = 0;
    bool dimmingRead = m_quorlan.vBC_AutoDimmingStatusGet(&dimming) != 0;
    m_dimming = !dimmingRead ? kDimmingUnknown : dimming != 0 ? 1 : 0;
    m_autoDimming.m_state = m_dimming;
    m_home.Place(40, 445, 328, 85, L"IDB_SYSBRIGHTNESS_HOME_L", L"IDB_SYSBRIGHTNESS_HOME_L");
    m_down.Place(356, 313, 103, 132, L"IDB_SYSBRIGHTNESS_DOWN", L"IDB_SYSBRIGHTNESS_DOWN",
                 L"IDB_SYSBRIGHTNESS_DOWN_GRAY");
    m_up.Place(686, 313, 103, 132, L"IDB_SYSBRIGHTNESS_UP", L"IDB_SYSBRIGHTNESS_UP", L"IDB_SYSBRIGHTNESS_UP_GRAY");

    int value = 0;
    bool read = m_quorlan.vBC_BrightnessValueGet(&value) != 0;
    TraceOut(L"HU_SysBrightnessDlg: vBC_BrightnessValueGet: bRet = %d, value = %d", read ? 1 : 0, value);
    m_sliderCreated = CreateSlider() != FALSE;
    if (m_sliderCreated) {
        // Each image is applied when it loaded (a missing one leaves the slider bare).
        m_slider.SetBitmapChannel(L"IDB_SYSBRIGHTNESS_SLIDERBAR");
        m_slider.SetBitmapThumb(L"IDB_SYSBRIGHTNESS_SLIDERTHUMB");
        m_slider.SetMargin(10, 0, 10, 0);
        m_slider.DrawFocusRect(FALSE);
        m_slider.m_min = kMinBrightness;
        m_slider.m_max = kMaxBrightness;
    } else {
        // The page goes on without its slider: the step buttons still work and the page
        // keeps its title, so the close protocol finds it.
        TraceOut(L"HU_SysBrightnessDlg: the slider could not be created");
    }
    if (read) ShowPosition(value);
    if (m_sliderCreated) {
        m_slider.MoveWindow(461, 365, 213, 30);
        // A brightness that could not be read is not shown (as 0 or otherwise).
        m_slider.ShowWindow(read ? SW_SHOW : SW_HIDE);
        m_slider.EnableWindow(read ? TRUE : FALSE);
    }

    std::wstring hardType = mainini::HardTypeText();
    TraceOutLong(L"PROJECT HARD_TYPE = <%ls>", hardType.c_str());
    m_hard_type = mainini::HardTypeFromText(hardType);
    bool lp3800 = m_hard_type == mainini::kLP3800_L || m_hard_type == mainini::kLP3800_H;
    m_autoDimming.ShowWindow(lp3800 ? SW_HIDE : SW_SHOW);
    m_autoDimming.EnableWindow(lp3800 ? FALSE : TRUE);
    // The title first: the failure box must find its page by title (the close protocol
    // closes the box through it).
    FinishInitDialog();
    if (!read) {
        // No step from a brightness that was never read; the steps look so.
        for (CMyBitmapButton* step : {&m_down, &m_up}) {
            step->m_state = kStepGrey;
            step->EnableWindow(FALSE);
        }
    }
    // A dimming state that could not be read is said only where the switch shows: it
    // stays usable (a write may work where the read does not).
    bool dimmingFailed = !dimmingRead && !lp3800;
    if (!read || dimmingFailed) {
        const wchar_t* text = !read && dimmingFailed ? L"Get brightness and auto dimming fail!"
                              : !read                ? L"Get brightness fail!"
                                                     : L"Get auto dimming fail!";
        ReportToUser(this, text);
        if (!IsWindow()) return FALSE;
    }
    return TRUE;
}

void HU_SysBrightnessDlg::ShowPosition(int value) {
    if (value > kMaxBrightness) value = kMaxBrightness;
    if (value < kMinBrightness) value = kMinBrightness;
    m_position = value;
    if (m_sliderCreated) m_slider.SetPosition(value);
}

BOOL HU_SysBrightnessDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
            case IDC_SYSBRIGHTNESS_HOME: OnClicked_SysBrightnessHome(); return TRUE;
            case IDC_SYSBRIGHTNESS_AUTODIMMING: OnClicked_SysbrightnessAutoDimming(); return TRUE;
            case IDC_SYSBRIGHTNESS_DOWN: OnClicked_SysBrightnessDown(); return TRUE;
            case IDC_SYSBRIGHTNESS_UP: OnClicked_SysBrightnessUp(); return TRUE;
            default: break;
        }
    }
    return CPageFrame::OnCommand(wParam, lParam);
}

bool HU_SysBrightnessDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg == WM_BITMAPSLIDER_MOVING) {
        *result = OnSliderMoving(lParam);
        return true;
    }
    if (msg == WM_BITMAPSLIDER_MOVED) {
        *result = OnSliderMoved(lParam);
        return true;
    }
    return CPageFrame::OnMessage(msg, wParam, lParam, result);
}

void HU_SysBrightnessDlg::OnClicked_SysBrightnessHome() {
    TraceOut(L"HU_SysBrightnessDlg:OnClicked_SysBrightnessHome");
    CDialog::OnOK();
}

void HU_SysBrightnessDlg::OnClicked_SysbrightnessAutoDimming() {
    // Off, or a state that could not be read, is switched on.
    int wanted = m_dimming == 1 ? 0 : 1;
    TraceOut(L"HU_SysBrightnessDlg:OnClicked_SysbrightnessAutoDimming <%d>", wanted);
    if (!m_quorlan.vBC_AutoDimmingSwitch(wanted)) {
        TraceOut(L"HU_SysBrightnessDlg: vBC_AutoDimmingSwitch(%d) refused", wanted);
        ShowDimming();  // back to the state last read or set
        ReportToUser(this, L"Set auto dimming fail!");
        return;  // nothing more: the page may be gone after the box
    }
    // Show what the power scheme holds now, not what was asked for; a read that fails
    // leaves the state the scheme took.
    int on = 0;
    int ok = m_quorlan.vBC_AutoDimmingStatusGet(&on);
    TraceOut(L"HU_SysBrightnessDlg: vBC_AutoDimmingStatusGet: bRet = %d, status = %d", ok, on);
    m_dimming = !ok ? wanted : on ? 1 : 0;
    ShowDimming();
}

void HU_SysBrightnessDlg::ShowDimming() {
    m_autoDimming.m_state = m_dimming;
    m_autoDimming.Redraw();
}

void HU_SysBrightnessDlg::OnClicked_SysBrightnessDown() { Step(false); }

void HU_SysBrightnessDlg::OnClicked_SysBrightnessUp() { Step(true); }

void HU_SysBrightnessDlg::Step(bool up) {
    // From the brightness last read or set, not from where a refused drag left the thumb.
    int value = StepValue(m_position, m_brightnessStep, up);
    if (SetBrightness(value)) ShowPosition(value);
}

bool HU_SysBrightnessDlg::SetBrightness(int value) {
    int ok = m_quorlan.vBC_BrightnessValueSet(value);
    if (!ok) TraceOut(L"HU_SysBrightnessDlg: vBC_BrightnessValueSet(%d) refused", value);
    return ok != 0;
}

LRESULT HU_SysBrightnessDlg::OnSliderMoving(LPARAM position) {
    TraceOut(L"Brightness Slider Moving Position=<%d>", static_cast<int>(position));
    // The thumb follows the drag; a refused value is not taken as the brightness.
    if (SetBrightness(static_cast<int>(position))) m_position = static_cast<int>(position);
    return 0;
}

LRESULT HU_SysBrightnessDlg::OnSliderMoved(LPARAM position) {
    TraceOut(L"OnSliderMoved:Brightness Slider Moved Position=<%d>", static_cast<int>(position));
    // A refused value puts the thumb back at the brightness the scheme holds.
    if (SetBrightness(static_cast<int>(position))) m_position = static_cast<int>(position);
    else ShowPosition(m_position);
    if (m_sliderCreated) m_slider.UpdateWindow();
    return 0;
}
