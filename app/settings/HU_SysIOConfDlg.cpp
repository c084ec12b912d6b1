/*
 * Shows the COM1 supply and the COM2 line mode as groups of three buttons with at most one lit,
 * and writes a choice to the hardware through CQuorlan. StartOpeningReads gathers both values on a
 * worker, OnInitDialog takes them into m_opening, and the two get methods hand them to TakeRead
 * beside a direct library call. A click runs from OnCommand into a set method with write on; the
 * get methods call the same set methods with write off, just to light a button. Where a message
 * box has been shown, IsWindow is asked before the page is touched again.
 */
#include "HU_SysIOConfDlg.h"

#include "SettingsCommon.h"
#include "settings_resource.h"

#include <shellcore/mainini.h>
#include <shellcore/trace.h>

namespace {
// The position in each table is also the button's index in m_com1 or m_com2, so table,
// DoDataExchange and Place calls must keep the same order: 12 V is slot 2, the third button.
const int kCom1Volts[3] = {0, 5, 12};
const int kCom2Modes[3] = {232, 422, 485};

int SlotOf(const int (&values)[3], int value) {
    for (int i = 0; i < 3; ++i)
        if (values[i] == value) return i;
    // Light takes -1 as no button lit, so an unlisted value darkens the COM1 group.
    return -1;
}
}  // namespace

// The type is the slot plus one: 422 sits in slot 1 and gives type 2. An unlisted mode gives 0,
// which SetCOM2_Type takes as nothing to write.
int HU_SysIOConfDlg::Com2TypeOfMode(int mode) {
    int slot = SlotOf(kCom2Modes, mode);
    return slot < 0 ? 0 : slot + 1;
}

// The inverse of Com2TypeOfMode: type 3 gives 485. The range test keeps the index inside the
// table.
int HU_SysIOConfDlg::ModeOfCom2Type(int type) { return type >= 1 && type <= 3 ? kCom2Modes[type - 1] : 0; }

HU_SysIOConfDlg::HU_SysIOConfDlg()
    : CPageFrame(IDD_SYSIOCONF, L"HU_SysIOConfDlg", TITLE_SYS_IOCONF, L"IDB_SYSIOCONF_BASE_L", 30, 12) {}

HU_SysIOConfDlg::~HU_SysIOConfDlg() = default;

void HU_SysIOConfDlg::DoDataExchange(CDataExchange* dx) {
    CPageFrame::DoDataExchange(dx);
    DDX_Control(dx, IDC_SYSIOCONF_HOME, m_home);
    DDX_Control(dx, IDC_SYSIOCONF_COM2, m_com2Label);
    DDX_Control(dx, IDC_SYSIOCONF_COM1_0V, m_com1[0]);
    DDX_Control(dx, IDC_SYSIOCONF_COM1_5V, m_com1[1]);
    DDX_Control(dx, IDC_SYSIOCONF_COM1_12V, m_com1[2]);
    DDX_Control(dx, IDC_SYSIOCONF_COM2_232, m_com2[0]);
    DDX_Control(dx, IDC_SYSIOCONF_COM2_422, m_com2[1]);
    DDX_Control(dx, IDC_SYSIOCONF_COM2_485, m_com2[2]);
}

// Both the worker's read and the page's buttons ask this, so the COM2 type is read exactly where
// it will be shown.
bool HU_SysIOConfDlg::OffersCom2(int hardType, const std::wstring& customCode) {
    return (hardType == mainini::kHX4400 || hardType == mainini::kLP5120 || hardType == mainini::kLP5110) &&
           !mainini::IsCustomCode(customCode, L"QZ");
}

void HU_SysIOConfDlg::StartOpeningReads() {
    // The lambda captures nothing and uses a CQuorlan of its own, so the worker touches no member
    // of the page.
    m_openingReads.Start([] {
        CQuorlan quorlan;
        OpeningValues v;
        MakeRead(v.com1, [&](unsigned char* p) { return quorlan.vIO_COM1VoltageGet(p); });
        if (OffersCom2(mainini::HardTypeFromText(mainini::HardTypeText()), mainini::CustomCode()))
            MakeRead(v.com2, [&](CQuorlan::ECOM2Type* p) { return quorlan.vIO_COM2TypeGet(p); },
                     CQuorlan::COM2_TYPE_NONE);
        return v;
    });
}

BOOL HU_SysIOConfDlg::OnInitDialog() {
    CPageFrame::OnInitDialog();
    std::wstring hardType = mainini::HardTypeText();
    TraceOutLong(L"PROJECT HARD_TYPE = <%ls>", hardType.c_str());
    std::wstring custom = mainini::CustomCode();
    TraceOutLong(L"PROJECT CUSTOM_CODE = <%ls>", custom.c_str());

    m_home.Place(40, 445, 0, 0, L"IDB_SYSIOCONF_HOME_L", L"IDB_SYSIOCONF_HOME_L");
    m_com2Label.Place(318, 361, 0, 0, L"IDB_SYSIOCONF_COM2_L", L"IDB_SYSIOCONF_COM2_L");
    m_com2Label.EnableWindow(FALSE);
    m_com1[0].Place(485, 180, 0, 0, L"IDB_SYSIOCONF_COM1_0V_OFF_L", L"IDB_SYSIOCONF_COM1_0V_ON_L");
    m_com1[1].Place(640, 180, 0, 0, L"IDB_SYSIOCONF_COM1_5V_OFF_L", L"IDB_SYSIOCONF_COM1_5V_ON_L");
    m_com1[2].Place(795, 180, 0, 0, L"IDB_SYSIOCONF_COM1_12V_OFF_L", L"IDB_SYSIOCONF_COM1_12V_ON_L");

    int ht = mainini::HardTypeFromText(hardType);
    m_com2Shown = OffersCom2(ht, custom);
    if (m_com2Shown) {
        m_com2Label.ShowWindow(SW_SHOW);
        m_com2[0].Place(485, 350, 0, 0, L"IDB_SYSIOCONF_COM2_232_OFF_L", L"IDB_SYSIOCONF_COM2_232_ON_L");
        m_com2[1].Place(640, 350, 0, 0, L"IDB_SYSIOCONF_COM2_422_OFF_L", L"IDB_SYSIOCONF_COM2_422_ON_L");
        m_com2[2].Place(795, 350, 0, 0, L"IDB_SYSIOCONF_COM2_485_OFF_L", L"IDB_SYSIOCONF_COM2_485_ON_L");
    } else {
        m_com2Label.ShowWindow(SW_HIDE);
        for (CMyBitmapButton& b : m_com2) {
            b.ShowWindow(SW_HIDE);
            b.EnableWindow(FALSE);
        }
    }

    m_opening = TakeOpeningReads(m_openingReads);
    if (ClosedWhileOpening()) return FALSE;
    // A failed COM1 read is traced but raises no box, so it can run before the title is set,
    // unlike the COM2 read below.
    getCOM1_Voltage();
    // The title first: a failure box of the COM2 read must find its page by title (the
    // close protocol closes the box through it).
    FinishInitDialog();
    if (m_com2Shown) {
        getCOM2_Type();
        if (!IsWindow()) return FALSE;
    }
    // Dropped here so that a read after a refused write asks the hardware and does not show the
    // opening value again.
    m_opening.reset();
    return TRUE;
}

BOOL HU_SysIOConfDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
            case IDC_SYSIOCONF_HOME: OnClicked_SysioconfHome(); return TRUE;
            case IDC_SYSIOCONF_COM1_0V: SetCOM1_Voltage(0, true); return TRUE;
            case IDC_SYSIOCONF_COM1_5V: SetCOM1_Voltage(5, true); return TRUE;
            case IDC_SYSIOCONF_COM1_12V: SetCOM1_Voltage(12, true); return TRUE;
            case IDC_SYSIOCONF_COM2_232: SetCOM2_Type(232, true); return TRUE;
            case IDC_SYSIOCONF_COM2_422: SetCOM2_Type(422, true); return TRUE;
            case IDC_SYSIOCONF_COM2_485: SetCOM2_Type(485, true); return TRUE;
            case IDC_SYSIOCONF_COM2: return TRUE;  // a label
            default: break;
        }
    }
    return CPageFrame::OnCommand(wParam, lParam);
}

void HU_SysIOConfDlg::OnClicked_SysioconfHome() {
    TraceOut(L"HU_SysIOConfDlg:OnClicked_SysioconfHome");
    CDialog::OnCancel();
}

void HU_SysIOConfDlg::Light(CMyBitmapButton (&group)[3], int lit) {
    for (int i = 0; i < 3; ++i) {
        group[i].m_state = i == lit ? 1 : 0;
        group[i].Redraw();
    }
}

bool HU_SysIOConfDlg::getCOM1_Voltage() {
    unsigned char volts = 0;
    int ok = TakeRead(m_opening ? &m_opening->com1 : nullptr, &volts,
                      [&](unsigned char* p) { return m_quorlan.vIO_COM1VoltageGet(p); });
    TraceOut(L"getCOM1_Voltage: vIO_COM1VoltageGet: bRet = %d, com1Voltage = %d", ok, volts);
    // A supply that could not be read lights no button (not 0 V).
    SetCOM1_Voltage(ok ? volts : -1, false);
    return ok != 0;
}

void HU_SysIOConfDlg::SetCOM1_Voltage(int volts, bool write) {
    if (write) {
        // A write can send just 0, 5 or 12: any other number becomes 0.
        unsigned char value = volts == 5 ? 5 : volts == 12 ? 12 : 0;
        int ok = m_quorlan.vIO_COM1VoltageSet(value);
        TraceOut(L"SetCOM1_Voltage: vIO_COM1VoltageSet: bRet = %d, newVoltage = %d", ok, value);
        if (!ok) {
            ReportToUser(this, L"Set COM1 voltage fail!");
            if (!IsWindow()) return;
            // Show what the port really has now.
            getCOM1_Voltage();
            return;
        }
    }
    // Reached with the value just written or with one read back; -1 from a failed read finds no
    // slot and lights nothing.
    Light(m_com1, SlotOf(kCom1Volts, volts));
}

bool HU_SysIOConfDlg::getCOM2_Type() {
    CQuorlan::ECOM2Type type = CQuorlan::COM2_TYPE_NONE;
    int ok = TakeRead(m_opening ? &m_opening->com2 : nullptr, &type,
                      [&](CQuorlan::ECOM2Type* p) { return m_quorlan.vIO_COM2TypeGet(p); });
    TraceOut(L"getCOM2_Type: vIO_COM2TypeGet: bRet = %d, com2Type = %d", ok, static_cast<int>(type));
    // Stays 0 when the read fails, and SetCOM2_Type then turns all three buttons dark.
    int mode = 0;
    if (ok) {
        mode = ModeOfCom2Type(static_cast<int>(type));
    } else {
        ReportToUser(this, L"Get COM2 type fail!");
        if (!IsWindow()) return false;
    }
    SetCOM2_Type(mode, false);
    return ok != 0;
}

void HU_SysIOConfDlg::SetCOM2_Type(int mode, bool write) {
    int type = Com2TypeOfMode(mode);
    if (write && type != 0) {
        // Lit before the write, unlike COM1; a refusal is corrected by the read back below.
        Light(m_com2, type - 1);
        int ok = m_quorlan.vIO_COM2TypeSet(static_cast<CQuorlan::ECOM2Type>(type));
        TraceOut(L"SetCOM2_Type: vIO_COM2TypeSet: bRet = %d, newVoltage = %d", ok, type);
        if (!ok) {
            ReportToUser(this, L"Set COM2 type fail!");
            if (!IsWindow()) return;
            getCOM2_Type();
            return;
        }
        // Stored after a successful write only, and as the mode number (485), not the library's
        // type (3).
        mainini::WriteInt(L"SYS_IOCONF", L"COM2_TYPE", mode);
    }
    // Mode 0 clears the group, while another unlisted mode, say 300, also has type 0 but leaves
    // the buttons as they are.
    if (type != 0) Light(m_com2, type - 1);
    else if (mode == 0) Light(m_com2, -1);
}
