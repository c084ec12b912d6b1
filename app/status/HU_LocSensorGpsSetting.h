// The GPS setting page: the GPS module's power on a two-state switch. Home writes the
// GPS port settings back to the main INI and makes the location page restart its
// monitor.
#pragma once

#include "BitComboBox.h"
#include "MyBitmapButton.h"
#include "PageFrame.h"
#include "Solvey.h"

class HU_LocSensorGpsSetting : public CPageFrame {
public:
    HU_LocSensorGpsSetting();

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    void OnClicked_GpssettingHome();
    void OnClicked_GpssettingRfSwitch();
    void GetAllGpsSettingStatus();

    // The location page that opened this one, and its position at the opening.
    CWnd* m_pOwnerPage = nullptr;
    double m_latitude = 0.0, m_longitude = 0.0;

    CSolvey m_solvey;
    static constexpr int kLabels = 5;
    CStatic m_labels[kLabels];
    CMyBitmapButton m_home, m_rfSwitch, m_antennaSet, m_satellitesSet, m_locationSet;
    CBitComboBox m_serialport_combox, m_baudrate_combo;
};

// The GPS module power state the switch shows (1 on, 0 off); 0 at program start, kept
// between openings of the page.
extern int m_bGpsRF_Switch;
