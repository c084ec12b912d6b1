#include "HU_LocSensorDlg.h"

#include "Gorsten.h"
#include "HU_LocSensorGpsSetting.h"
#include "StatusTexts.h"
#include "status_resource.h"

#include <shellcore/mainini.h>
#include <shellcore/trace.h>

HU_LocSensorDlg* p_LocSensorDlg = nullptr;
std::atomic<double> g_locLongitude{0.0}, g_locLatitude{0.0};

namespace {
// The GPS setting page the location page opened last (freed through the deferred delete).
HU_LocSensorGpsSetting* p_LocSensorGpsSetting = nullptr;

struct Placement {
    int id, x, y, w, h;
};
const Placement kLabelTable[HU_LocSensorDlg::kLabels] = {
    {IDC_LOCSENSOR_GSENSOR_T, 340, 150, 170, 40},    {IDC_LOCSENSOR_TEMP_T, 340, 200, 170, 40},
    {IDC_LOCSENSOR_RF_T, 740, 300, 170, 40},         {IDC_LOCSENSOR_PORT_T, 740, 330, 170, 40},
    {IDC_LOCSENSOR_BAUD_T, 740, 360, 170, 40},       {IDC_LOCSENSOR_ANTENNA_T, 740, 390, 170, 40},
    {IDC_LOCSENSOR_SATELLITES_T, 740, 420, 170, 40}, {IDC_LOCSENSOR_LOCATION_T, 740, 450, 170, 40},
};
const Placement kValueTable[HU_LocSensorDlg::kValues] = {
    {IDC_LOCSENSOR_GSENSOR, 540, 150, 370, 40}, {IDC_LOCSENSOR_TEMP, 540, 200, 370, 40},
    {IDC_LOCSENSOR_RF, 890, 300, 170, 40},      {IDC_LOCSENSOR_PORT, 890, 330, 170, 40},
    {IDC_LOCSENSOR_BAUD, 890, 360, 170, 40},    {IDC_LOCSENSOR_ANTENNA, 890, 390, 170, 40},
    {IDC_LOCSENSOR_SATELLITES, 890, 420, 170, 40}, {IDC_LOCSENSOR_LOCATION, 890, 450, 170, 40},
};

// Waits on the stop event; true when it was set.
bool Stopped(HANDLE stopEvent, DWORD ms) { return ::WaitForSingleObject(stopEvent, ms) == WAIT_OBJECT_0; }

// The worker's body: module state, start attempts, then a refresh every 3 s until the stop
// event is set. It uses only what it shares with its page (the texts, and the page's window
// through them), so it may end after the page has gone.
void GetAllLocSensorStatus(CPostedTexts& texts, HANDLE stopEvent) {
    int retryMax = mainini::GpsRetryMax();
    TraceOut(L"LOCATION_SENSOR: RF_RETRY_MAX=%d", retryMax);
    texts.Post(IDC_LOCSENSOR_PORT, L"-");
    texts.Post(IDC_LOCSENSOR_BAUD, L"-");

    // The worker's own library object: the page's serves the timer on the UI thread.
    CSolvey solvey;
    int module = 0;
    int ok = solvey.vSR_GPSModuleStatus(&module);
    TraceOut(L"GetAllLocSensorStatus: vSR_GPSModuleStatus: bRet = %d, b_gpsrf_module = %d", ok, module);
    texts.Post(IDC_LOCSENSOR_RF, !ok ? L"-" : module == 1 ? L"Enable" : L"Disable");

    // The reader is this worker's until it ends (a worker let go just before may still
    // have it); a worker stopped meanwhile does not start it.
    GpsReaderUse reader(stopEvent);
    if (!reader.Held()) return;
    int failed = 0;
    bool started = false;
    for (int attempt = 0; attempt < retryMax; ++attempt) {
        if (Stopped(stopEvent, 0)) return;
        int r = vS_GPSStart();
        TraceOut(L"GetAllLocSensorStatus: vS_GPSStart: bRet = %d count=[%d] m_RfRetryMax=[%d]", r, attempt, retryMax);
        if (r) {
            started = true;
            break;
        }
        ++failed;
        if (Stopped(stopEvent, HU_LocSensorDlg::kRetryPause)) return;
    }

    // A reader that started is refreshed; one that never did only while few attempts failed.
    bool refresh = started || failed < HU_LocSensorDlg::kNoRefreshFailures;
    for (;;) {
        if (refresh) {
            int satellites = 0;
            if (vS_GPSSatellites(&satellites)) texts.Post(IDC_LOCSENSOR_SATELLITES, std::to_wstring(satellites));
            else texts.Post(IDC_LOCSENSOR_SATELLITES, L"-");

            char *first = nullptr, *second = nullptr, *third = nullptr;
            std::wstring position = L"-";
            if (vS_GPSPosition(&first, &second, &third)) {
                position = statustext::PositionText(first, second);
                vS_GPSFree(first);
                vS_GPSFree(second);
                vS_GPSFree(third);
            }
            ReadGpsPosition(g_locLongitude, g_locLatitude);
            texts.Post(IDC_LOCSENSOR_LOCATION, position);
        }
        if (Stopped(stopEvent, HU_LocSensorDlg::kRefreshPause)) return;
    }
}
}  // namespace

INT_PTR OpenLocSensorPage(CMyBitmapButton* clicked) { return OpenPage(p_LocSensorDlg, clicked); }
bool HasLocSensorPage() { return p_LocSensorDlg != nullptr; }
void DestroyLocSensorPage() { AfxDestroyAndDelete(p_LocSensorDlg); }

HU_LocSensorDlg::HU_LocSensorDlg()
    : CPageFrame(IDD_LOCSENSOR, L"HU_LocSensorDlg", TITLE_LOCSENSOR, L"IDB_LOCSENSORBASE_L", 20, 20) {
    for (const Placement& p : kLabelTable) SetLabelColour(p.id);
    for (const Placement& p : kValueTable) SetLabelColour(p.id);
    m_childTitles = {TITLE_GPS_SETTING};
}

HU_LocSensorDlg::~HU_LocSensorDlg() {
    // DestroyWindow has let the worker go; a page that never had a window has none.
    m_worker.Detach();
}

void HU_LocSensorDlg::DoDataExchange(CDataExchange* dx) {
    CPageFrame::DoDataExchange(dx);
    DDX_Control(dx, IDC_LOCSENSOR_HOME, m_home);
    DDX_Control(dx, IDC_LOCSENSOR_GPS_SWITCH, m_gpsSwitch);
    DDX_Control(dx, IDC_LOCSENSOR_GPS_SETTING, m_gpsSetting);
    for (int i = 0; i < kLabels; ++i) DDX_Control(dx, kLabelTable[i].id, m_labels[i]);
    for (int i = 0; i < kValues; ++i) DDX_Control(dx, kValueTable[i].id, m_values[i]);
}

BOOL HU_LocSensorDlg::OnInitDialog() {
    CPageFrame::OnInitDialog();
    m_texts->Attach(m_hWnd);
    m_home.Place(40, 445, 190, 134, L"IDB_LOCSENSOR_HOME_L", L"IDB_LOCSENSOR_HOME_L");
    for (int i = 0; i < kLabels; ++i) {
        const Placement& p = kLabelTable[i];
        m_labels[i].MoveWindow(p.x, p.y, p.w, p.h);
        m_labels[i].SetFont(m_pFontNormal);
    }
    for (int i = 0; i < kValues; ++i) {
        const Placement& p = kValueTable[i];
        m_values[i].MoveWindow(p.x, p.y, p.w, p.h);
        m_values[i].SetFont(m_pFontNormal);
    }
    m_gpsSwitch.Place(311, 290, 169, 204, L"IDB_LOCSENSOR_GPS_ON_L");
    m_gpsSwitch.EnableWindow(FALSE);
    m_gpsSwitch.ShowWindow(SW_HIDE);
    m_gpsSetting.Place(503, 290, 211, 204, L"IDB_LOCSENSOR_GPS_SETTING_L", L"IDB_LOCSENSOR_GPS_SETTING_L");
    for (int id : {IDC_LOCSENSOR_ANTENNA_T, IDC_LOCSENSOR_ANTENNA}) {
        GetDlgItem(id)->ShowWindow(SW_HIDE);
        GetDlgItem(id)->EnableWindow(FALSE);
    }
    SetTimer(kSensorTimer, kSensorInterval);
    if (!StartMonitor()) TraceOut(L"Can't create thread to monitor location status");
    return FinishInitDialog();
}

bool HU_LocSensorDlg::StartMonitor() {
    StopMonitor();
    if (!IsWindow()) return false;
    return m_worker.Start([texts = m_texts](HANDLE stopEvent) { GetAllLocSensorStatus(*texts, stopEvent); });
}

void HU_LocSensorDlg::StopMonitor() { m_worker.Detach(); }

void HU_LocSensorDlg::OnTimer(UINT_PTR id) {
    if (id != kSensorTimer) return;
    CSolvey::GSensorData g{};
    int ok = m_solvey.vSR_GSensorValueGet(&g);
    std::wstring text = statustext::GSensorText(ok != 0, g.X, g.Y, g.Z);
    ShowControlText(this, IDC_LOCSENSOR_GSENSOR, text.c_str());
    TraceOut(L"OnTimer: vSR_GSensorValueGet: bRet = %d, buffer=%ls", ok, text.c_str());

    float celsius = 0.0f;
    ok = m_solvey.vSR_TempSensorValueGet(&celsius);
    text = statustext::TemperatureText(ok != 0, celsius);
    ShowControlText(this, IDC_LOCSENSOR_TEMP, text.c_str());
    TraceOut(L"OnTimer: vSR_TempSensorValueGet: bRet = %d, buffer=%ls", ok, text.c_str());
}

bool HU_LocSensorDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (msg) {
        case WM_STATUS_TEXT:
            m_texts->Show(this, static_cast<int>(wParam));
            *result = 0;
            return true;
        case WM_RESTART_LOCATION_MONITOR:
            *result = OnRestartLocationMonitor();
            return true;
        default:
            return CPageFrame::OnMessage(msg, wParam, lParam, result);
    }
}

BOOL HU_LocSensorDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
            case IDC_LOCSENSOR_HOME: OnClicked_DevinfoHome(); return TRUE;
            case IDC_LOCSENSOR_GPS_SETTING: OnClicked_GpsSetting(); return TRUE;
            default: break;
        }
    }
    return CPageFrame::OnCommand(wParam, lParam);
}

void HU_LocSensorDlg::OnClicked_DevinfoHome() {
    TraceOutLong(L"HU_LocSensorDlg:OnClicked_DevinfoHome");
    OnOK();
}

void HU_LocSensorDlg::OnClicked_GpsSetting() {
    AfxDestroyAndDelete(p_LocSensorGpsSetting);
    // The worker is let go and stops the reader once it has ended; the setting page does not
    // use the receiver's port (its switch is the module's power), so it opens at once.
    StopMonitor();
    OpenPage(p_LocSensorGpsSetting, &m_gpsSetting, [this](HU_LocSensorGpsSetting* page) {
        page->m_pOwnerPage = this;
        page->m_latitude = g_locLatitude;
        page->m_longitude = g_locLongitude;
    });
}

LRESULT HU_LocSensorDlg::OnRestartLocationMonitor() {
    if (!StartMonitor()) TraceOut(L"Can't create thread to monitor location status");
    return 0;
}

void HU_LocSensorDlg::DestroyChildPages() { AfxDestroyAndDelete(p_LocSensorGpsSetting); }

BOOL HU_LocSensorDlg::DestroyWindow() {
    if (m_destroying) return FALSE;
    m_destroying = true;
    if (IsWindow()) KillTimer(kSensorTimer);
    DestroyChildPages();
    // The worker is let go: it stops the reader as it ends, which closes the receiver's port.
    StopMonitor();
    return CPageFrame::DestroyWindow();
}
