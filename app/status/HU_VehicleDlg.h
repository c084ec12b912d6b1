// The vehicle status page: vehicle-bus values read by a polling worker through the
// vehicle-status library, the vehicle battery voltage every 3 s, and a second worker that
// keeps the GPS reader started and its position read. Closing the page never waits for its
// workers: they end on their own (see DestroyWindow).
#pragma once

#include "MyBitmapButton.h"
#include "PageFrame.h"
#include "Quorlan.h"
#include "Solvey.h"
#include "StatusCommon.h"

#include <atomic>
#include <memory>
#include <string>

// Posted by the polling worker to its page when it has ended: wParam 1 after a stop
// (port released), 0 when the vehicle interface could not be set up.
#define WM_VEHICLE_POLLER_END (WM_APP + 1141)

class HU_VehicleDlg : public CPageFrame {
public:
    // Records itself as the open vehicle page (SetVehiclePageSlot).
    HU_VehicleDlg();
    ~HU_VehicleDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT OnClosePages() override;
    BOOL DestroyWindow() override;

    void OnClicked_VehicleHome();
    void StartMonitorThreads();

    static const UINT_PTR kBatteryTimer = 102;
    static const UINT kBatteryInterval = 3000;
    static const DWORD kGpsPause = 3000;

    std::wstring m_customCode;
    CQuorlan m_quorlan;
    CSolvey m_solvey;
    CMyBitmapButton m_home, m_location;
    static constexpr int kStatics = 8;
    CStatic m_statics[kStatics];
    // True while the polling worker holds the vehicle port (set and cleared on the
    // user-interface thread).
    bool m_busy = false;
    CWorkerThread m_poller, m_gps;
    // Shared with the poller, which may outlive the page.
    std::shared_ptr<CPostedTexts> m_texts = std::make_shared<CPostedTexts>();

private:
    void ForgetSlot();
    void OnPollerEnd(bool stopped);
    bool m_destroying = false;
    bool m_homePressed = false;
};

// Where the open vehicle page is recorded for the hot-key window (its m_pVehicleDlg):
// the page writes itself there when constructed and clears it when Home closes it, on
// WM_CLOSE_PAGES and in DestroyWindow. Null: recorded nowhere.
void SetVehiclePageSlot(CWnd** slot);

// The position the vehicle page's GPS worker read last (255.0 both: none).
extern std::atomic<double> g_vehicleLongitude, g_vehicleLatitude;

// The main dialog's openers of the page (its p_VehicleDlg), as for the other pages.
extern HU_VehicleDlg* p_VehicleDlg;
INT_PTR OpenVehiclePage(CMyBitmapButton* clicked);
bool HasVehiclePage();
void DestroyVehiclePage();
