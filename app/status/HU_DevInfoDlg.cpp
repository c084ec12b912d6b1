/*
 * Lays out six label and value pairs from one table and fills the values from the device library
 * and the main INI as the dialog initialises. The table drives the colours, the control binding
 * and the placement, so a row's index means the same thing in all three. Initialisation places the
 * controls first, then queries the versions once; there is no timer, so the texts stay as read
 * until the page is opened again.
 */
#include "HU_DevInfoDlg.h"

#include "StatusTexts.h"
#include "status_resource.h"

#include <shellcore/mainini.h>
#include <shellcore/trace.h>

#include <vector>

HU_DevInfoDlg* p_DevInfoDlg = nullptr;

INT_PTR OpenDevInfoPage(CMyBitmapButton* clicked) { return OpenPage(p_DevInfoDlg, clicked); }
bool HasDevInfoPage() { return p_DevInfoDlg != nullptr; }
void DestroyDevInfoPage() { AfxDestroyAndDelete(p_DevInfoDlg); }

namespace {
// The rows, top to bottom: label id, value id, y.
struct Row {
    int label, value, y;
};
// The position here is also the index into m_labels and m_values. The array size is fixed at
// kRows, so a forgotten row would still compile, as zeros, and bind control id 0.
const Row kRowTable[HU_DevInfoDlg::kRows] = {
    {IDC_DEVINFO_PCBA_T, IDC_DEVINFO_PCBA, 200},     {IDC_DEVINFO_UTILITY_T, IDC_DEVINFO_UTILITY, 250},
    {IDC_DEVINFO_BIOS_T, IDC_DEVINFO_BIOS, 300},     {IDC_DEVINFO_EC_T, IDC_DEVINFO_EC, 350},
    {IDC_DEVINFO_MODULE_T, IDC_DEVINFO_MODULE, 400}, {IDC_DEVINFO_MCU_T, IDC_DEVINFO_MCU, 450},
};
// Zero-based index into kRowTable: 5 is the sixth row, at y 450. Move it along when rows are
// inserted or reordered, or OnInitDialog hides the wrong pair.
const int kMcuRow = 5;
}  // namespace

HU_DevInfoDlg::HU_DevInfoDlg()
    : CPageFrame(IDD_DEVINFO, L"HU_DevInfoDlg", TITLE_DEVINFO, L"IDB_DEVINFOBASE_L", 20, 20) {
    for (const Row& r : kRowTable) {
        SetLabelColour(r.label);
        SetLabelColour(r.value);
    }
}

void HU_DevInfoDlg::DoDataExchange(CDataExchange* dx) {
    CPageFrame::DoDataExchange(dx);
    DDX_Control(dx, IDC_DEVINFO_HOME, m_home);
    // OnInitDialog moves, hides and sets fonts through these members, so each must be bound to its
    // control before that code runs.
    for (int i = 0; i < kRows; ++i) {
        DDX_Control(dx, kRowTable[i].label, m_labels[i]);
        DDX_Control(dx, kRowTable[i].value, m_values[i]);
    }
}

BOOL HU_DevInfoDlg::OnInitDialog() {
    CPageFrame::OnInitDialog();
    m_home.Place(40, 445, 0, 0, L"IDB_DEVINFO_HOME_L", L"IDB_DEVINFO_HOME_L");
    for (int i = 0; i < kRows; ++i) {
        // A label reaches the value column: the longest, "System Hardware (MB PCBA) :", is
        // 251 pixels of Arial 20 and would wrap in 250.
        m_labels[i].MoveWindow(300, kRowTable[i].y, 300, 50);
        m_labels[i].SetFont(m_pFontNormal);
        m_values[i].MoveWindow(600, kRowTable[i].y, 250, 50);
        m_values[i].SetFont(m_pFontBold);
    }
    // The MCU row keeps its place in the table but is hidden and disabled, and GetAllDeviceInfo
    // writes no text for it.
    for (CStatic* s : {&m_labels[kMcuRow], &m_values[kMcuRow]}) {
        s->ShowWindow(SW_HIDE);
        s->EnableWindow(FALSE);
    }
    GetAllDeviceInfo();
    return FinishInitDialog();
}

void HU_DevInfoDlg::GetAllDeviceInfo() {
    // The library writes up to kTextChars characters into each text output.
    std::vector<wchar_t> buffer(CTernell::kTextChars, L'\0');
    // The three calls share one buffer, so each text is copied to its control before the next call
    // overwrites it. When a call returns 0 its control is left alone, which keeps the previous
    // call's version from showing in the wrong row.
    if (m_ternell.vDI_BIOSVersion(buffer.data())) SetDlgItemText(IDC_DEVINFO_BIOS, buffer.data());
    if (m_ternell.vDI_ECVersion(buffer.data())) SetDlgItemText(IDC_DEVINFO_EC, buffer.data());
    if (m_ternell.vDI_SystemPCBVersion(buffer.data())) SetDlgItemText(IDC_DEVINFO_PCBA, buffer.data());

    std::wstring version = mainini::UtilityVersion();
    TraceOut(L"GetAllDeviceInfo version = <%ls>", version.c_str());
    SetDlgItemText(IDC_DEVINFO_UTILITY, version.c_str());

    std::wstring hardType = mainini::HardTypeTextOrDashes();
    TraceOut(L"PROJECT HARD_TYPE = <%ls>", hardType.c_str());
    std::wstring customerId;
    m_ternell.vDI_CustomerID(customerId);
    std::wstring customCode = mainini::CustomCode();
    TraceOut(L"PROJECT CUSTOM_CODE = <%ls>", customCode.c_str());

    std::wstring module;
    // The name is worked out from the customer id, the hard type and the custom code together;
    // without a match the control keeps the text it had.
    if (statustext::ModuleName(customerId, hardType, customCode, &module))
        SetDlgItemText(IDC_DEVINFO_MODULE, module.c_str());
}

BOOL HU_DevInfoDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_DEVINFO_HOME) {
        OnClicked_DevinfoHome();
        return TRUE;
    }
    return CPageFrame::OnCommand(wParam, lParam);
}

void HU_DevInfoDlg::OnClicked_DevinfoHome() {
    TraceOut(L"HU_DevInfoDlg:OnClicked_DevinfoHome");
    OnCancel();
}
