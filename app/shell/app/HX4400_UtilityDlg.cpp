/*
 * Runs the home screen as one modeless dialog whose buttons open the modal pages. OnInitDialog
 * reads the model and customer code, then picks the background and button places and starts the
 * foreground timer. A click and a message from the hot-key window take the same way: a handler
 * calls OpenPage, which returns only when the page has ended. The window can be destroyed during
 * that wait, so code after a page checks for it. DestroyWindow closes the recorded pages before
 * the dialog's own window.
 */
#include "HX4400_UtilityDlg.h"

#include <shellcore/mainini.h>
#include <shellcore/sysutil.h>
#include <shellcore/trace.h>

// Limit and count of foreground pulls; OnInitDialog replaces the 2 with the INI value and restarts
// the count at 0.
int m_topRetryMax = 2;
int m_topRetryCount = 0;
// Empty until OnInitDialog reads it, so HidesLocation answers false before then.
std::wstring g_customCode;

namespace {

struct ButtonPlace {
  int x, y, w, h;
};

// Rows: Exit, DevInfo, Vehicle, Comm, Setting, Location; columns: HX4400/LP3800, LP5120, LP5110.
const ButtonPlace kLayout[6][3] = {
    {{417, 445, 190, 134}, {417, 531, 190, 134}, {417, 529, 190, 134}},
    {{37, 208, 190, 190}, {37, 292, 190, 190}, {37, 292, 190, 190}},
    {{227, 208, 190, 190}, {227, 292, 190, 190}, {227, 292, 190, 190}},
    {{417, 208, 190, 190}, {417, 292, 190, 190}, {417, 292, 190, 190}},
    {{607, 208, 190, 190}, {607, 292, 190, 190}, {607, 292, 190, 190}},
    {{797, 208, 190, 190}, {797, 292, 190, 190}, {797, 292, 190, 190}},
};
// Same order as the rows of kLayout and the buttons array in OnInitDialog: one index serves all
// three, so a change of order must be made in each.
const wchar_t* const kButtonBitmaps[6] = {L"IDB_EXIT_L",       L"IDB_DEVINFO_L",    L"IDB_VEHICLE_L",
                                          L"IDB_COMM_L",       L"IDB_SYSSETTING_L", L"IDB_LOCATION_L"};
// x of DevInfo, Vehicle, Comm and Setting when Location is hidden.
const int kQzColumns[4] = {87, 307, 527, 747};

// Borrows the customer-code comparison, so model names match by the same rules as the code "QZ".
bool SameText(const std::wstring& a, const wchar_t* b) { return mainini::IsCustomCode(a, b); }

const wchar_t* PointerName(MainPage page) {
  switch (page) {
    case MainPage::DevInfo: return L"p_DevInfoDlg";
    case MainPage::Vehicle: return L"p_VehicleDlg";
    case MainPage::Comm: return L"p_CommDlg";
    case MainPage::LocSensor: return L"p_LocSensorDlg";
    case MainPage::SystemSetting: return L"p_SystemSettingDlg";
  }
  return L"";
}

}  // namespace

CHX4400_UtilityDlg::CHX4400_UtilityDlg(CTrayWnd* tray)
    : CPageFrame(IDD, L"CHX4400_UtilityDlg", TITLE_MAIN_DLG, L"IDB_MAINBASE", 16, 16), m_tray(tray) {
  // LR_SHARED leaves the icon to the system; it must not be destroyed here.
  m_hIcon = static_cast<HICON>(::LoadImageW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, 0,
                                            0, LR_DEFAULTSIZE | LR_SHARED));
  m_whiteFill = false;
  m_staticRule = StaticRule::BaseOnly;
  m_childTitles = {TITLE_DEVINFO, TITLE_VEHICLE, TITLE_COMM, TITLE_LOCSENSOR, TITLE_SYSTEM_SETTING};
  if (m_tray) m_tray->m_pMainDlg = this;
}

// Clears the hot-key window's pointer only while it still names this object, so that a newer
// dialog registered there is kept.
CHX4400_UtilityDlg::~CHX4400_UtilityDlg() {
  if (m_tray && m_tray->m_pMainDlg == this) m_tray->m_pMainDlg = nullptr;
}

void CHX4400_UtilityDlg::DoDataExchange(CDataExchange* dx) {
  CPageFrame::DoDataExchange(dx);
  DDX_Control(dx, IDC_MAIN_EXIT, m_btnExit);
  DDX_Control(dx, IDC_MAIN_DEVINFO, m_btnDevInfo);
  DDX_Control(dx, IDC_MAIN_VEHICLE, m_btnVehicle);
  DDX_Control(dx, IDC_MAIN_COMM, m_btnComm);
  DDX_Control(dx, IDC_MAIN_SETTING, m_btnSetting);
  DDX_Control(dx, IDC_MAIN_LOCATION, m_btnLocation);
}

// Depends on m_hardTypeText, which OnInitDialog fills; false before that.
bool CHX4400_UtilityDlg::IsTallModel() const {
  return SameText(m_hardTypeText, L"LP5120") || SameText(m_hardTypeText, L"LP5110");
}

// Both the code and the model must match: an LP3800 keeps its Location button even under "QZ".
bool CHX4400_UtilityDlg::HidesLocation() const {
  bool model = SameText(m_hardTypeText, L"HX4400") || IsTallModel();
  return model && mainini::IsCustomCode(g_customCode, L"QZ");
}

BOOL CHX4400_UtilityDlg::OnInitDialog() {
  TraceOutLong(L"OnInitDialog()");
  CDialogEx::OnInitDialog();  // binds the buttons; the placement below is the main dialog's own

  m_topRetryMax = mainini::TopRetryMax();
  TraceOut(L"OnInitDialog(): m_topRetryMax=[%d]", m_topRetryMax);
  m_topRetryCount = 0;

  // Must be read before the first IsTallModel call below, which chooses the background.
  m_hardTypeText = mainini::HardTypeText();
  TraceOut(L"PROJECT HARD_TYPE = <%ls>", m_hardTypeText.c_str());

  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  // Background, centred and topmost exactly as every page.
  SetBackgroundName(IsTallModel() ? L"IDB_MAINBASE_768" : L"IDB_MAINBASE");
  LoadBackground();
  m_bgWidth = m_backgroundInfo.bmWidth;
  m_bgHeight = m_backgroundInfo.bmHeight;
  int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
  // A square screen counts as portrait; 1024x768 gives 0.
  m_bPortrait = cy >= cx ? 1 : 0;
  PlaceOnScreen();

  // A model other than the LP5120 and LP5110, or an empty text, falls to column 0. On an LP5120
  // Exit (row 0, column 1) lands at 417,531; on an HX4400 at 417,445.
  int column = SameText(m_hardTypeText, L"LP5120") ? 1 : SameText(m_hardTypeText, L"LP5110") ? 2 : 0;
  CMyBitmapButton* buttons[6] = {&m_btnExit, &m_btnDevInfo, &m_btnVehicle, &m_btnComm, &m_btnSetting, &m_btnLocation};
  for (int i = 0; i < 6; ++i) {
    const ButtonPlace& p = kLayout[i][column];
    buttons[i]->Place(p.x, p.y, p.w, p.h, kButtonBitmaps[i], kButtonBitmaps[i]);
  }

  // Starting at 1 spares Exit, the only way left on the screen until RestorePageButtons shows the
  // others again.
  if (jumpID == 2 || jumpID == 4) {
    for (int i = 1; i < 6; ++i) {
      buttons[i]->ShowWindow(SW_HIDE);
      buttons[i]->EnableWindow(FALSE);
    }
  }

  g_customCode = mainini::CustomCode();
  TraceOut(L"PROJECT CUSTOM_CODE = <%ls>", g_customCode.c_str());
  // Moves the buttons even if they were just hidden for a jump, so RestorePageButtons need only
  // show them.
  ApplyCustomerCodeRule(true);

  // With a limit of 2 the pulls come about 3 and 6 seconds after this; later ticks do nothing here
  // until DestroyWindow kills the timer.
  SetTimer(kForegroundTimer, kForegroundPeriodMs);
  SetWindowText(TITLE_MAIN_DLG);
  return TRUE;
}

void CHX4400_UtilityDlg::ApplyCustomerCodeRule(bool moveButtons) {
  if (!HidesLocation()) return;
  m_btnLocation.ShowWindow(SW_HIDE);
  m_btnLocation.EnableWindow(FALSE);
  if (!moveButtons) return;
  int y = IsTallModel() ? 292 : 208;
  CMyBitmapButton* four[4] = {&m_btnDevInfo, &m_btnVehicle, &m_btnComm, &m_btnSetting};
  // Four buttons 190 wide with gaps of 30 span 87 to 937, centred on x = 512 like the five-button
  // row from 37 to 987.
  for (int i = 0; i < 4; ++i) four[i]->MoveWindow(kQzColumns[i], y, 190, 190);
}

void CHX4400_UtilityDlg::OnTimer(UINT_PTR id) {
  if (id == kForegroundTimer && m_topRetryCount < m_topRetryMax) {
    // An open page covers this dialog and must stay in front of it: the pull is used up
    // without raising the dialog over the page.
    if (m_openPages == 0) {
      SetForegroundWindow();
      BringWindowToTop();
    } else {
      TraceOut(L"CHX4400_UtilityDlg::OnTimer() a page is open, the dialog stays underneath");
    }
    ++m_topRetryCount;
    TraceOut(L"CHX4400_UtilityDlg::OnTimer() m_topRetryCount=[%d] m_topRetryMax=[%d]", m_topRetryCount,
             m_topRetryMax);
  }
  // Passed on for every id, so the page frame sees its own timers too.
  CPageFrame::OnTimer(id);
}

BOOL CHX4400_UtilityDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case IDC_MAIN_EXIT: OnClicked_MainExit(); return TRUE;
      case IDC_MAIN_DEVINFO: OnClicked_MainDevInfo(); return TRUE;
      case IDC_MAIN_VEHICLE: OnClicked_MainVehicle(); return TRUE;
      case IDC_MAIN_COMM: OnClicked_MainComm(); return TRUE;
      case IDC_MAIN_SETTING: OnClicked_MainSetting(); return TRUE;
      case IDC_MAIN_LOCATION: OnClicked_MainLocation(); return TRUE;
      default: break;
    }
  }
  return CPageFrame::OnCommand(wParam, lParam);
}

bool CHX4400_UtilityDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    case WM_SHOW_VEHICLE_PAGE:
      // The page runs inside this call, so the message is answered only after the page has ended.
      OnClicked_MainVehicle();
      *result = 0;
      return true;
    case WM_SHOW_SETTING_PAGE:
      OnClicked_MainSetting();
      *result = 0;
      return true;
    case WM_QUERYDRAGICON:
      *result = reinterpret_cast<LRESULT>(m_hIcon);
      return true;
    default:
      return CPageFrame::OnMessage(msg, wParam, lParam, result);
  }
}

// Closes nothing itself: it posts the exit wake code from the INI to the hot-key window, which
// decides what follows. Without that window the click has no effect.
void CHX4400_UtilityDlg::OnClicked_MainExit() {
  std::wstring code = mainini::ExitWakeupCodeText();
  TraceOut(L"\nApp tstrWakeupCode = <%ls>", code.c_str());
  unsigned long wake = mainini::ParseWakeCode(code);
  HWND tray = ::FindWindowW(nullptr, kTrayWindowTitle);
  TraceOut(L"\nApp hMainWnd = <%ls>", code.c_str());
  if (tray) {
    TraceOut(L"\nApp hMainWnd2 = <%ls>", code.c_str());
    ::PostMessageW(tray, WM_HOTKEY_EVENT, static_cast<WPARAM>(wake), 0);
  }
}

bool CHX4400_UtilityDlg::OpenPage(MainPage page, CMyBitmapButton* clicked, const wchar_t* handler) {
  TraceOut(L"CHX4400_UtilityDlg::%ls()", handler);
  // A counter, not a flag: the page's modal loop still dispatches messages to this dialog, so a
  // second page can be opened inside the first. The object must outlive the call, as the count is
  // lowered afterwards; its window need not.
  ++m_openPages;
  bool opened = OpenMainPage(page, this, clicked);
  --m_openPages;
  if (opened) return true;
  TraceOut(L"CHX4400_UtilityDlg::%ls(): the page is not part of this program, nothing opened", handler);
  return false;
}

void CHX4400_UtilityDlg::OnClicked_MainDevInfo() { OpenPage(MainPage::DevInfo, &m_btnDevInfo, L"OnClicked_MainDevInfo"); }
void CHX4400_UtilityDlg::OnClicked_MainComm() { OpenPage(MainPage::Comm, &m_btnComm, L"OnClicked_MainComm"); }
void CHX4400_UtilityDlg::OnClicked_MainLocation() {
  OpenPage(MainPage::LocSensor, &m_btnLocation, L"OnClicked_MainLocation");
}

void CHX4400_UtilityDlg::OnClicked_MainVehicle() {
  OpenPage(MainPage::Vehicle, &m_btnVehicle, L"OnClicked_MainVehicle");
  // Needed after this page and the settings page because a jump to either one hid the buttons.
  RestorePageButtons();
}

void CHX4400_UtilityDlg::OnClicked_MainSetting() {
  OpenPage(MainPage::SystemSetting, &m_btnSetting, L"OnClicked_MainSetting");
  RestorePageButtons();
}

void CHX4400_UtilityDlg::RestorePageButtons() {
  // The hot-key window may have destroyed this dialog while the page ran.
  if (!IsWindow()) return;
  CMyBitmapButton* pages[5] = {&m_btnDevInfo, &m_btnVehicle, &m_btnComm, &m_btnSetting, &m_btnLocation};
  for (CMyBitmapButton* b : pages) {
    b->ShowWindow(SW_SHOW);
    b->EnableWindow(TRUE);
  }
  // After the loop, which also showed Location: under "QZ" it is hidden again. False, since the
  // places from OnInitDialog still hold.
  ApplyCustomerCodeRule(false);
  for (CMyBitmapButton* b : pages) b->Redraw();
}

BOOL CHX4400_UtilityDlg::DestroyWindow() {
  TraceOut(L"CHX4400_UtilityDlg::DestroyWindow()");
  // Off the screen at once: a page below may take a worker's query to close.
  if (IsWindow()) ShowWindow(SW_HIDE);
  m_background.DeleteObject();
  const MainPage order[5] = {MainPage::DevInfo, MainPage::Vehicle, MainPage::Comm, MainPage::LocSensor,
                             MainPage::SystemSetting};
  for (MainPage page : order) {
    // Pages never opened or already closed are skipped, so the trace names just those really
    // destroyed.
    if (!HasMainPage(page)) continue;
    TraceOut(L"CHX4400_UtilityDlg::%ls()", PointerName(page));
    DestroyMainPage(page);
    // The hot-key window holds its own pointer to the settings page, which would otherwise outlast
    // the page's window.
    if (page == MainPage::SystemSetting && m_tray) m_tray->m_pSystemSettingDlg = nullptr;
  }
  // Before the base call, while the window that owns the timer still exists.
  KillTimer(kForegroundTimer);
  return CPageFrame::DestroyWindow();
}
