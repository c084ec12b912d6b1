// The brightness page: the display brightness (0 to 100) with a skinned slider and two
// step buttons, and automatic dimming on or off. Every change goes at once to the
// system-status library, which applies it to the active power scheme; the page stores
// nothing. The brightness is read once at opening; a brightness that cannot be read
// leaves the slider away and the steps disabled (grey), and the slider and the steps show
// only values that were read or set. The automatic-dimming switch likewise shows only a
// state read or set: one that could not be read shows as neither on nor off, and a press
// then switches it on.
#pragma once

#include "BitmapSlider.h"
#include "MyBitmapButton.h"
#include "PageFrame.h"
#include "Quorlan.h"

class HU_SysBrightnessDlg : public CPageFrame {
public:
    HU_SysBrightnessDlg();
    ~HU_SysBrightnessDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    void OnClicked_SysBrightnessHome();
    void OnClicked_SysbrightnessAutoDimming();
    void OnClicked_SysBrightnessDown();
    void OnClicked_SysBrightnessUp();
    LRESULT OnSliderMoving(LPARAM position);
    LRESULT OnSliderMoved(LPARAM position);

    // The value one step from `position` (down or up), kept within 0..100.
    static int StepValue(int position, int step, bool up);

    CQuorlan m_quorlan;
    CBitmapSlider m_slider;
    bool m_sliderCreated = false;
    int m_position = 0;  // the brightness last read or set: what the slider shows (kept also without slider)
    CMyBitmapButton m_home, m_autoDimming, m_down, m_up;
    int m_dimming = 0;  // automatic dimming last read or set: 0 off, 1 on, 2 not known
    int m_brightnessStep = 10;
    int m_hard_type = 0;

protected:
    // Creates the slider window (a test may make it fail).
    virtual BOOL CreateSlider();

private:
    void ShowPosition(int value);
    // The automatic-dimming switch shows m_dimming.
    void ShowDimming();
    void Step(bool up);
    // vBC_BrightnessValueSet; false when the brightness was not set.
    bool SetBrightness(int value);
};
