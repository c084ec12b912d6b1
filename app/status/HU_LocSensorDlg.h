// The location and sensor page: the accelerometer and the temperature every 3 s (on the
// user-interface thread), and a worker that shows the GPS module state, starts the GPS
// reader and shows the satellites and the position every 3 s. Its GPS Setting button
// opens the GPS setting page, which restarts the worker when it closes. The page never
// waits for its worker: a worker that is stopped ends on its own.
#pragma once

#include "MyBitmapButton.h"
#include "PageFrame.h"
#include "Solvey.h"
#include "StatusCommon.h"

#include <atomic>
#include <memory>

class HU_LocSensorGpsSetting;

class HU_LocSensorDlg : public CPageFrame {
public:
    HU_LocSensorDlg();
    ~HU_LocSensorDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL DestroyWindow() override;
    void DestroyChildPages() override;

    void OnClicked_DevinfoHome();
    void OnClicked_GpsSetting();
    LRESULT OnRestartLocationMonitor();

    // Starts the GPS worker; a worker that runs is let go first (StopMonitor), and the new
    // one starts the reader once the old one has stopped it. False when the thread could
    // not be made.
    bool StartMonitor();
    // Lets the worker go without waiting: it ends on its own at its next wait, or once the
    // library call it is in returns, and stops the GPS reader as it ends.
    void StopMonitor();

    static const UINT_PTR kSensorTimer = 102;
    static const UINT kSensorInterval = 3000;
    // Pauses of the worker: between start attempts, between refreshes.
    static const DWORD kRetryPause = 2000;
    static const DWORD kRefreshPause = 3000;
    // Start attempts that failed from which a reader that never started is no longer
    // refreshed.
    static const int kNoRefreshFailures = 5;

    CSolvey m_solvey;
    CMyBitmapButton m_home, m_gpsSwitch, m_gpsSetting;
    static constexpr int kLabels = 8, kValues = 8;
    CStatic m_labels[kLabels];
    CStatic m_values[kValues];
    CWorkerThread m_worker;
    // Shared with the worker, which may outlive the page.
    std::shared_ptr<CPostedTexts> m_texts = std::make_shared<CPostedTexts>();
    bool m_destroying = false;
};

// The position the location page's worker read last (longitude, latitude; 0.0 at
// program start, 255.0 both when the reader gives none).
extern std::atomic<double> g_locLongitude, g_locLatitude;

// The main dialog's openers of the page (its p_LocSensorDlg), as for the other pages.
extern HU_LocSensorDlg* p_LocSensorDlg;
INT_PTR OpenLocSensorPage(CMyBitmapButton* clicked);
bool HasLocSensorPage();
void DestroyLocSensorPage();
