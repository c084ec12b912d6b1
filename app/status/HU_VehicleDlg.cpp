#include "HU_VehicleDlg.h"

#include "Brannoc.h"
#include "Gorsten.h"
#include "MyMessageboxDlg.h"
#include "StatusTexts.h"
#include "status_resource.h"

#include <shellcore/mainini.h>
#include <shellcore/trace.h>

HU_VehicleDlg* p_VehicleDlg = nullptr;
std::atomic<double> g_vehicleLongitude{255.0}, g_vehicleLatitude{255.0};

namespace {
CWnd** g_vehiclePageSlot = nullptr;

const wchar_t kCelsius[] = L"\u2103";

struct Placement {
    int id, x, y, w, h;
    bool unit;  // a unit static (bold font)
};
// The fuel used spans its box (no unit beside it): a lifetime's litres have six or seven
// digits, which 100 pixels of Arial 30 do not hold.
const Placement kStaticTable[HU_VehicleDlg::kStatics] = {
    {IDC_VEHICLE_BATTERY, 478, 245, 100, 40, false},    {IDC_VEHICLE_TACHO_SPEED, 673, 245, 100, 40, false},
    {IDC_VEHICLE_ENGINE_SPEED, 870, 245, 100, 40, false}, {IDC_VEHICLE_FUEL_USED, 478, 430, 150, 40, false},
    {IDC_VEHICLE_FUEL_TEMP, 673, 430, 100, 40, false},  {IDC_VEHICLE_COOLANT_TEMP, 870, 430, 100, 40, false},
    {IDC_VEHICLE_SPEED_UNIT, 748, 265, 30, 20, true},   {IDC_VEHICLE_RPM_UNIT, 945, 265, 30, 20, true},
};

bool IsLp5120Qz(const std::wstring& hardType, const std::wstring& customCode) {
    return mainini::HardTypeFromText(hardType) == mainini::kLP5120 && mainini::IsCustomCode(customCode, L"QZ");
}

bool Stopped(HANDLE stopEvent, DWORD ms) { return ::WaitForSingleObject(stopEvent, ms) == WAIT_OBJECT_0; }

// The vehicle-status library drives one port, so one poller at a time may use it: the
// poller of a closed page can still be inside a query (seconds) when the next page's poller
// starts. Taken from the port's set-up until it is released.
DeviceTurn& VehicleInterfaceTurn() {
    static DeviceTurn turn;
    return turn;
}

// The four queries of a tick; each posts its texts and tells whether it succeeded.
bool QueryTachographSpeed(CPostedTexts& texts) {
    char* text = nullptr;
    if (!vVS_VechicleTachographSpeed(&text)) {
        texts.Post(IDC_VEHICLE_TACHO_SPEED, L"-");
        return false;
    }
    texts.Post(IDC_VEHICLE_TACHO_SPEED, statustext::LeadingIntegerText(text));
    vVS_free(text);
    return true;
}

bool QueryEngineSpeed(CPostedTexts& texts) {
    char* text = nullptr;
    if (!vVS_VehicleEngineedSpeed(&text)) {
        texts.Post(IDC_VEHICLE_ENGINE_SPEED, L"-");
        return false;
    }
    texts.Post(IDC_VEHICLE_ENGINE_SPEED, statustext::LeadingIntegerText(text));
    vVS_free(text);
    return true;
}

bool QueryFuelUsed(CPostedTexts& texts) {
    long litres = 0;
    bool ok = vVS_VehicleFuelLoad(&litres) != 0;
    texts.Post(IDC_VEHICLE_FUEL_USED, statustext::UnitText(ok, litres, L"L"));
    return ok;
}

bool QueryTemperatures(CPostedTexts& texts) {
    long coolant = 0, fuel = 0;
    bool ok = vVS_VechicleEngineCoolantAndFuelTemperature(&coolant, &fuel) != 0;
    texts.Post(IDC_VEHICLE_FUEL_TEMP, statustext::UnitText(ok, fuel, kCelsius));
    texts.Post(IDC_VEHICLE_COOLANT_TEMP, statustext::UnitText(ok, coolant, kCelsius));
    return ok;
}

bool (*const kQueries[])(CPostedTexts&) = {QueryTachographSpeed, QueryEngineSpeed, QueryFuelUsed,
                                           QueryTemperatures};
const int kQueryCount = static_cast<int>(sizeof kQueries / sizeof kQueries[0]);

// One tick of the poller: queries from `next` on while they succeed; returns the query the
// next tick starts with (1 to 4). Stops early when the stop event is set.
int PollTick(CPostedTexts& texts, int next, HANDLE stopEvent) {
    for (int q = next; q <= kQueryCount; ++q) {
        if (!kQueries[q - 1](texts)) return q % kQueryCount + 1;
        if (q < kQueryCount && Stopped(stopEvent, 0)) return q + 1;
    }
    return 1;
}

// The poller's body. It uses only what it shares with its page (the texts, and the page's
// window through them), so it may end after the page has gone.
void MonitorVehicleStatusThread(CPostedTexts& texts, HANDLE stopEvent) {
    if (!VehicleInterfaceTurn().Take(stopEvent)) {
        // Stopped while an earlier page's poller still held the port: nothing was opened.
        texts.Notify(WM_VEHICLE_POLLER_END, 1);
        return;
    }
    int port = mainini::VehicleComPort();
    int baud = mainini::VehicleBaudRate();
    // No port: the interface cannot be set up (the library would take another port).
    bool ready = false;
    if (port >= 1) {
        vVS_SetPortNumber(port);
        vVS_SetBaudRate(baud);
        ready = vVS_Init() != 0;
    }
    TraceOut(L"MonitorVehicleStatusThread: COM%d %d baud: vVS_Init: bRet = %d", port, baud, ready ? 1 : 0);
    if (!ready) {
        VehicleInterfaceTurn().Give();
        texts.Notify(WM_VEHICLE_POLLER_END, 0);
        return;
    }
    const DWORD interval = static_cast<DWORD>(mainini::VehicleIntervalMs());
    int next = 1;
    while (!Stopped(stopEvent, interval)) next = PollTick(texts, next, stopEvent);
    // The port is released on this thread, before the page learns that the poller ended.
    vVS_UnInit();
    VehicleInterfaceTurn().Give();
    TraceOut(L"MonitorVehicleStatusThread: stopped, COM%d released", port);
    texts.Notify(WM_VEHICLE_POLLER_END, 1);
}

// The GPS worker's body: starts the reader once it has the reader's turn and reads the
// position until the stop; the reader is stopped as the worker ends.
void MonitorVehicleGpsThread(HANDLE stopEvent) {
    TraceOut(L"LOCATION_SENSOR: COM_PORT=%d  BAUD_RATE = %d", mainini::GpsComPort(), mainini::GpsBaudRate());
    GpsReaderUse reader(stopEvent);
    if (!reader.Held() || Stopped(stopEvent, 0) || !vS_GPSStart()) return;
    do {
        ReadGpsPosition(g_vehicleLongitude, g_vehicleLatitude);
    } while (!Stopped(stopEvent, HU_VehicleDlg::kGpsPause));
}
}  // namespace

void SetVehiclePageSlot(CWnd** slot) { g_vehiclePageSlot = slot; }

INT_PTR OpenVehiclePage(CMyBitmapButton* clicked) { return OpenPage(p_VehicleDlg, clicked); }
bool HasVehiclePage() { return p_VehicleDlg != nullptr; }
void DestroyVehiclePage() { AfxDestroyAndDelete(p_VehicleDlg); }

HU_VehicleDlg::HU_VehicleDlg()
    : CPageFrame(IDD_VEHICLE, L"HU_VehicleDlg", TITLE_VEHICLE, L"IDB_VEHICLEBASE_L", 30, 12) {
    for (const Placement& p : kStaticTable) SetLabelColour(p.id, RGB(0, 0, 0));
    m_customCode = mainini::CustomCode();
    TraceOutLong(L"PROJECT CUSTOM_CODE = <%ls>", m_customCode.c_str());
    if (mainini::IsCustomCode(m_customCode, L"QZ")) SetBackgroundName(L"IDB_VEHICLEBASE_QZ_L");
    if (g_vehiclePageSlot) *g_vehiclePageSlot = this;
}

HU_VehicleDlg::~HU_VehicleDlg() {
    // DestroyWindow has let the workers go; a page that never had a window has none.
    m_poller.Detach();
    m_gps.Detach();
    ForgetSlot();
}

void HU_VehicleDlg::ForgetSlot() {
    if (g_vehiclePageSlot && *g_vehiclePageSlot == this) *g_vehiclePageSlot = nullptr;
}

void HU_VehicleDlg::DoDataExchange(CDataExchange* dx) {
    CPageFrame::DoDataExchange(dx);
    DDX_Control(dx, IDC_VEHICLE_HOME, m_home);
    DDX_Control(dx, IDC_VEHICLE_LOCATION, m_location);
    for (int i = 0; i < kStatics; ++i) DDX_Control(dx, kStaticTable[i].id, m_statics[i]);
}

BOOL HU_VehicleDlg::OnInitDialog() {
    CPageFrame::OnInitDialog();
    m_texts->Attach(m_hWnd);
    m_home.Place(40, 445, 190, 134, L"IDB_VEHICLE_HOME_L", L"IDB_VEHICLE_HOME_L");
    m_location.Place(249, 312, 174, 171, L"IDB_VEHICLE_LOCATION_L", L"IDB_VEHICLE_LOCATION_DISABLE_L");
    m_location.ShowWindow(SW_HIDE);
    m_location.EnableWindow(FALSE);
    for (int i = 0; i < kStatics; ++i) {
        const Placement& p = kStaticTable[i];
        m_statics[i].MoveWindow(p.x, p.y, p.w, p.h);
        m_statics[i].SetFont(p.unit ? m_pFontBold : m_pFontNormal);
    }
    int on = 0;
    int ok = m_solvey.vSR_GPSModuleStatus(&on);
    TraceOut(L"OnInitDialog: vSR_GPSModuleStatus: bRet = %d, bRFModuleStatus = %d", ok, on);
    m_location.m_state = ok && on ? 0 : 1;
    m_location.EnableWindow(FALSE);
    m_location.Redraw();
    StartMonitorThreads();
    SetTimer(kBatteryTimer, kBatteryInterval);
    return FinishInitDialog();
}

void HU_VehicleDlg::StartMonitorThreads() {
    std::wstring hardType = mainini::HardTypeTextOrDashes();
    TraceOutLong(L"PROJECT HARD_TYPE = <%ls>", hardType.c_str());
    std::wstring customCode = mainini::CustomCode();
    TraceOutLong(L"PROJECT CUSTOM_CODE = <%ls>", customCode.c_str());
    if (!IsLp5120Qz(hardType, customCode)) {
        // Busy before the poller runs: a Home pressed at once waits for it.
        m_busy = true;
        if (!m_poller.Start([texts = m_texts](HANDLE stopEvent) { MonitorVehicleStatusThread(*texts, stopEvent); })) {
            m_busy = false;
            TraceOut(L"Can't create thread to monitor vehicle status");
            return;
        }
    } else {
        for (int id : {IDC_VEHICLE_TACHO_SPEED, IDC_VEHICLE_ENGINE_SPEED, IDC_VEHICLE_FUEL_USED,
                       IDC_VEHICLE_FUEL_TEMP, IDC_VEHICLE_COOLANT_TEMP})
            ShowControlText(this, id, L"N/A");
    }
    if (!m_gps.Start(MonitorVehicleGpsThread))
        TraceOut(L"Can't create thread to monitor location status");
}

void HU_VehicleDlg::OnTimer(UINT_PTR id) {
    if (id != kBatteryTimer) return;
    int millivolts = 0;
    int ok = m_quorlan.vVehicleBatteryVoltage(&millivolts);
    std::wstring text = statustext::BatteryText(ok != 0, millivolts);
    ShowControlText(this, IDC_VEHICLE_BATTERY, text.c_str());
}

bool HU_VehicleDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (msg) {
        case WM_STATUS_TEXT:
            m_texts->Show(this, static_cast<int>(wParam));
            *result = 0;
            return true;
        case WM_VEHICLE_POLLER_END:
            OnPollerEnd(wParam == 1);
            *result = 0;
            return true;
        default:
            return CPageFrame::OnMessage(msg, wParam, lParam, result);
    }
}

void HU_VehicleDlg::OnPollerEnd(bool stopped) {
    m_busy = false;
    if (m_destroying || !IsWindow()) return;
    if (!stopped) {
        UpdateWindow();
        ShowMyMessagebox(L"Open COM port or initialize vehicle status fail!");
        // A Home pressed while the interface was being set up closes the page now.
        if (!IsWindow() || m_destroying || !m_homePressed) return;
    }
    // The poller stops only when asked: Home was pressed while it held the port.
    ForgetSlot();
    EndDialog(1);
}

BOOL HU_VehicleDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_VEHICLE_HOME) {
        OnClicked_VehicleHome();
        return TRUE;
    }
    return CPageFrame::OnCommand(wParam, lParam);
}

void HU_VehicleDlg::OnClicked_VehicleHome() {
    TraceOutLong(L"HU_VehicleDlg:OnClicked_VehicleHome");
    m_homePressed = true;
    m_home.EnableWindow(FALSE);
    m_location.EnableWindow(FALSE);
    m_poller.RequestStop();
    if (!m_busy) {
        ForgetSlot();
        OnOK();
    }
    // Busy: the poller ends after its current query and the page closes then.
}

LRESULT HU_VehicleDlg::OnClosePages() {
    ForgetSlot();
    return 0;
}

BOOL HU_VehicleDlg::DestroyWindow() {
    if (m_destroying) return FALSE;
    m_destroying = true;
    // The page leaves the screen and the hot-key window at once; its workers may still
    // need a query's time to end.
    if (IsWindow()) {
        KillTimer(kBatteryTimer);
        ShowWindow(SW_HIDE);
    }
    ForgetSlot();
    m_home.EnableWindow(FALSE);
    // Both workers are let go and end on their own (a query can take seconds): nothing is
    // waited for here, so no hot key or close request runs inside the page's closing. The
    // poller releases the vehicle port and the GPS worker stops the reader before they end;
    // a page opened meanwhile has its workers wait for those devices on their own threads.
    m_poller.Detach();
    m_gps.Detach();
    m_busy = false;
    return CPageFrame::DestroyWindow();
}
