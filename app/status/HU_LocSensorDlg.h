// The location and sensor page: the accelerometer and the temperature every 3 s (on the
// user-interface thread), and a worker that shows the GPS module state, starts the GPS
// reader and shows the satellites and the position every 3 s. Its GPS Setting button
// opens the GPS setting page, which restarts the worker when it closes.
#pragma once

#include "MyBitmapButton.h"
#include "PageFrame.h"
#include "Solvey.h"
#include "StatusCommon.h"

#include <atomic>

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

    // Starts the GPS worker (GetAllLocSensorStatus); a worker that runs is stopped and
    // joined, and the reader stopped, first. False when the thread could not be made.
    bool StartMonitor();
    // Stops and joins the worker (dispatching messages), then stops the GPS reader: the
    // receiver's port is closed when this returns.
    void StopMonitor();
    // The worker's body: module state, start attempts, then a refresh every 3 s until
    // the stop event is set.
    void GetAllLocSensorStatus(HANDLE stopEvent);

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
    CPostedTexts m_texts;
    // A wait for the worker runs (it dispatches messages): the buttons do nothing.
    bool m_busy = false;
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
