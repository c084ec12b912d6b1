/*
 * Lets the user pick a start-up and a shut-down threshold for one supply system and writes them to
 * the EC. A constant table row supplies ids, bitmaps, limits and library calls, so one class
 * serves four systems. Thresholds are read on a worker, turned into tenths of a volt by
 * OnInitDialog and kept, with the user's picks, in a pair outside the dialog. Save copies that
 * pair into a job that writes it, reads it back and hands the readings to the parent page before
 * the dialog closes. Buttons are disabled during the opening reads and during a save.
 */
#include "HU_SysPowerMgtVSetDlg.h"

#include "HU_SysPowerMgtDlg.h"
#include "MyMessageboxDlg.h"
#include "SettingsCommon.h"
#include "settings_resource.h"

#include <shellcore/trace.h>

#include <cmath>

// Follows the C++ objects, not their windows: the constructor raises it and the destructor lowers
// it.
int HU_SysPowerMgtVSetDlg::s_live = 0;

namespace {

const int kStartX = 8, kShutX = 236;
// Top edges of the rows, indexed like the button vectors. A 12 V column has three buttons and so
// uses the first three rows; the fourth row differs by one pixel between the columns (184 and
// 185).
const int kRowY[5] = {62, 103, 144, 184, 225};
const int kShutRowY[5] = {62, 103, 144, 185, 225};

// The row is built on the first call and lives until the program ends, so the dialogs can hold a
// reference and the worker jobs a pointer to it. The ids do not follow the values (1174 is 11.5 V,
// 1173 is 12.0 V): the position in the list decides the place on screen, the id only the click.
const VSetMember& Member12() {
    static const VSetMember m{
        12, IDD_SYSPOWERMGT_12VSET, L"HU_SysPowerMgt_12VSetDlg", L"12v", TITLE_SYS_POWERMGT_12V,
        L"IDB_SYSPOWERMGT_12VSET_BASE_L", 1171, L"IDB_SYSPOWERMGT_SET_SAVE_L", 1172, L"IDB_SYSPOWERMGT_SET_CANCEL_L",
        199,
        {{1174, 115, L"IDB_12VSET_115_UNCHECK_L", L"IDB_12VSET_115_CHECK_L"},
         {1173, 120, L"IDB_12VSET_120_UNCHECK_L", L"IDB_12VSET_120_CHECK_L"},
         {1178, 125, L"IDB_12VSET_125_UNCHECK_L", L"IDB_12VSET_125_CHECK_L"}},
        {{1179, 105, L"IDB_12VSET_105_UNCHECK_L", L"IDB_12VSET_105_CHECK_L"},
         {1184, 110, L"IDB_12VSET_110_UNCHECK_L", L"IDB_12VSET_110_CHECK_L"},
         {1180, 115, L"IDB_12VSET_115_SHUTDOWN_UNCHECK_L", L"IDB_12VSET_115_SHUTDOWN_CHECK_L"}},
        115, 125, 105, 115,
        &CQuorlan::vPM_12VStartupGet, &CQuorlan::vPM_12VShutdownGet, &CQuorlan::vPM_12VStartupSet,
        &CQuorlan::vPM_12VShutdownSet, L""};
    return m;
}

// The limits after the two button lists are the lowest and highest button of each column, here 230
// to 250 and 210 to 230. Keep them in step when a button is added, or VSetTenths clamps a valid
// reading to the old limit. The columns share 23.0 V with separate ids and bitmaps.
const VSetMember& Member24() {
    static const VSetMember m{
        24, IDD_SYSPOWERMGT_24VSET, L"HU_SysPowerMgt_24VSetDlg", L"24v", TITLE_SYS_POWERMGT_24V,
        L"IDB_SYSPOWERMGT_24VSET_BASE_L", 1185, L"IDB_SYSPOWERMGT_24VSET_SAVE_L", 1186,
        L"IDB_SYSPOWERMGT_24VSET_CANCEL_L", 280,
        {{1188, 230, L"IDB_24VSET_230_STARTUP_UNCHECK_L", L"IDB_24VSET_230_STARTUP_CHECK_L"},
         {1189, 235, L"IDB_24VSET_235_UNCHECK_L", L"IDB_24VSET_235_CHECK_L"},
         {1187, 240, L"IDB_24VSET_240_UNCHECK_L", L"IDB_24VSET_240_CHECK_L"},
         {1190, 245, L"IDB_24VSET_245_UNCHECK_L", L"IDB_24VSET_245_CHECK_L"},
         {1192, 250, L"IDB_24VSET_250_UNCHECK_L", L"IDB_24VSET_250_CHECK_L"}},
        {{1194, 210, L"IDB_24VSET_210_UNCHECK_L", L"IDB_24VSET_210_CHECK_L"},
         {1195, 215, L"IDB_24VSET_215_UNCHECK_L", L"IDB_24VSET_215_CHECK_L"},
         {1193, 220, L"IDB_24VSET_220_UNCHECK_L", L"IDB_24VSET_220_CHECK_L"},
         {1196, 225, L"IDB_24VSET_225_UNCHECK_L", L"IDB_24VSET_225_CHECK_L"},
         {1198, 230, L"IDB_24VSET_230_UNCHECK_L", L"IDB_24VSET_230_CHECK_L"}},
        230, 250, 210, 230,
        &CQuorlan::vPM_24VStartupGet, &CQuorlan::vPM_24VShutdownGet, &CQuorlan::vPM_24VStartupSet,
        &CQuorlan::vPM_24VShutdownSet, L""};
    return m;
}

const VSetMember& Member36() {
    static const VSetMember m{
        36, IDD_SYSPOWERMGT_LP5120_36VSET, L"HU_SysPowerMgt_LP5120_36VSetDlg", L"36v", TITLE_SYS_POWERMGT_36V,
        L"IDB_SYSPOWERMGT_LP5120_36VSET_BASE_L", 1233, L"IDB_SYSPOWERMGT_36VSET_SAVE_L", 1255,
        L"IDB_SYSPOWERMGT_36VSET_CANCEL_L", 280,
        {{1257, 350, L"IDB_36VSET_350_STARTUP_UNCHECK_L", L"IDB_36VSET_350_STARTUP_CHECK_L"},
         {1258, 355, L"IDB_36VSET_355_UNCHECK_L", L"IDB_36VSET_355_CHECK_L"},
         {1259, 360, L"IDB_36VSET_360_UNCHECK_L", L"IDB_36VSET_360_CHECK_L"},
         {1260, 365, L"IDB_36VSET_365_UNCHECK_L", L"IDB_36VSET_365_CHECK_L"},
         {1261, 370, L"IDB_36VSET_370_UNCHECK_L", L"IDB_36VSET_370_CHECK_L"}},
        {{1262, 330, L"IDB_36VSET_330_UNCHECK_L", L"IDB_36VSET_330_CHECK_L"},
         {1263, 335, L"IDB_36VSET_335_UNCHECK_L", L"IDB_36VSET_335_CHECK_L"},
         {1264, 340, L"IDB_36VSET_340_UNCHECK_L", L"IDB_36VSET_340_CHECK_L"},
         {1265, 345, L"IDB_36VSET_345_UNCHECK_L", L"IDB_36VSET_345_CHECK_L"},
         {1266, 350, L"IDB_36VSET_350_SHUTDOWN_UNCHECK_L", L"IDB_36VSET_350_SHUTDOWN_CHECK_L"}},
        350, 370, 330, 350,
        &CQuorlan::vPM_36VStartupGet, &CQuorlan::vPM_36VShutdownGet, &CQuorlan::vPM_36VStartupSet,
        &CQuorlan::vPM_36VShutdownSet, L""};
    return m;
}

// Uses the same Save id (1233) as the 36 V row. That works because each row has its own template
// and OnCommand compares ids with the row of its own dialog.
const VSetMember& Member48() {
    static const VSetMember m{
        48, IDD_SYSPOWERMGT_LP5120_48VSET, L"HU_SysPowerMgt_LP5120_48VSetDlg", L"48v", TITLE_SYS_POWERMGT_48V,
        L"IDB_SYSPOWERMGT_LP5120_48VSET_BASE_L", 1233, L"IDB_SYSPOWERMGT_48VSET_SAVE_L", 1256,
        L"IDB_SYSPOWERMGT_48VSET_CANCEL_L", 280,
        {{1267, 465, L"IDB_48VSET_465_STARTUP_UNCHECK_L", L"IDB_48VSET_465_STARTUP_CHECK_L"},
         {1268, 470, L"IDB_48VSET_470_UNCHECK_L", L"IDB_48VSET_470_CHECK_L"},
         {1269, 475, L"IDB_48VSET_475_UNCHECK_L", L"IDB_48VSET_475_CHECK_L"},
         {1270, 480, L"IDB_48VSET_480_UNCHECK_L", L"IDB_48VSET_480_CHECK_L"},
         {1271, 485, L"IDB_48VSET_485_UNCHECK_L", L"IDB_48VSET_485_CHECK_L"}},
        {{1272, 445, L"IDB_48VSET_445_UNCHECK_L", L"IDB_48VSET_445_CHECK_L"},
         {1273, 450, L"IDB_48VSET_450_UNCHECK_L", L"IDB_48VSET_450_CHECK_L"},
         {1274, 455, L"IDB_48VSET_455_UNCHECK_L", L"IDB_48VSET_455_CHECK_L"},
         {1275, 460, L"IDB_48VSET_460_UNCHECK_L", L"IDB_48VSET_460_CHECK_L"},
         {1276, 465, L"IDB_48VSET_465_SHUTDOWN_UNCHECK_L", L"IDB_48VSET_465_SHUTDOWN_CHECK_L"}},
        465, 485, 445, 465,
        &CQuorlan::vPM_48VStartupGet, &CQuorlan::vPM_48VShutdownGet, &CQuorlan::vPM_48VStartupSet,
        &CQuorlan::vPM_48VShutdownSet, L"HU_SysPowerMgt_LP5120_48VSetDlg: "};
    return m;
}

}  // namespace

const VSetMember& VSetMemberFor(int volts) {
    switch (volts) {
        case 24: return Member24();
        case 36: return Member36();
        case 48: return Member48();
        default: return Member12();
    }
}

// Hands out a reference into static storage, so a pick outlives the dialog that made it.
// OnInitDialog overwrites both values at the next opening, which is why a cancelled pick does not
// come back.
VSetPair& VSetPairFor(int volts) {
    static VSetPair pairs[4];
    switch (volts) {
        case 24: return pairs[1];
        case 36: return pairs[2];
        case 48: return pairs[3];
        default: return pairs[0];
    }
}

int VSetTenths(float volts, int lo, int hi) {
    // To the nearest tenth: the getters report step/10 + base in single precision, and
    // a value such as 23.3 V lies just below its tenth (truncation would give 23.2 V).
    double scaled = std::floor(static_cast<double>(volts) * 10.0 + 0.5);
    // Clamping example for the 24 V start-up limits 230 and 250: 26.0 V scales to 260 and becomes
    // 250, 22.0 V becomes 230, and 23.3 V stays 233. The comparison is written negated because a
    // NaN fails every ordered comparison; it must be caught before the cast to int.
    if (!(scaled >= lo)) return lo;  // also a NaN
    if (scaled > hi) return hi;
    return static_cast<int>(scaled);
}

HU_SysPowerMgtVSetDlg* NewVSetDlg(int volts) {
    switch (volts) {
        case 12: return new HU_SysPowerMgt_12VSetDlg();
        case 24: return new HU_SysPowerMgt_24VSetDlg();
        case 36: return new HU_SysPowerMgt_LP5120_36VSetDlg();
        case 48: return new HU_SysPowerMgt_LP5120_48VSetDlg();
        default: return nullptr;
    }
}

// The base class is constructed before m_member, so its arguments look the row up again instead of
// going through the reference.
HU_SysPowerMgtVSetDlg::HU_SysPowerMgtVSetDlg(int volts)
    : CPageFrame(VSetMemberFor(volts).templateId, VSetMemberFor(volts).className, VSetMemberFor(volts).title,
                 VSetMemberFor(volts).background, 30, 12),
      m_member(VSetMemberFor(volts)) {
    m_staticRule = StaticRule::BaseOnly;
    ++s_live;
}

HU_SysPowerMgtVSetDlg::~HU_SysPowerMgtVSetDlg() { --s_live; }

void HU_SysPowerMgtVSetDlg::DoDataExchange(CDataExchange* dx) {
    CPageFrame::DoDataExchange(dx);
    DDX_Control(dx, m_member.saveId, m_save);
    DDX_Control(dx, m_member.cancelId, m_cancel);
    // m_start and m_shut have room for five buttons, and no row may list more. The 12 V row binds
    // three, leaving the last two objects without a window, so the loops over the buttons run to
    // the size of the vector and not of the array.
    for (size_t i = 0; i < m_member.startButtons.size(); ++i) DDX_Control(dx, m_member.startButtons[i].id, m_start[i]);
    for (size_t i = 0; i < m_member.shutButtons.size(); ++i) DDX_Control(dx, m_member.shutButtons[i].id, m_shut[i]);
}

void HU_SysPowerMgtVSetDlg::OnPaint() { CPageFrame::OnPaint(); }

void HU_SysPowerMgtVSetDlg::StartOpeningReads() {
    // The job captures this pointer and makes its own CQuorlan instead of using the dialog's
    // members, so it does not depend on the dialog object while it runs.
    const VSetMember* member = &m_member;  // one of the family's constant rows
    m_openingReads.Start([member] {
        CQuorlan quorlan;
        OpeningValues v;
        MakeRead(v.start, [&](float* p) { return (quorlan.*member->startGet)(p); });
        MakeRead(v.shut, [&](float* p) { return (quorlan.*member->shutGet)(p); });
        return v;
    });
}

// Reads one threshold (the worker's read while the picker opens). A failed read leaves the
// column without a choice (kVSetUnknown): nothing that was not read is shown or written back.
int HU_SysPowerMgtVSetDlg::ReadThreshold(bool start) {
    float volts = 0.0f;
    // Without opening results the pointer is null and TakeRead gets only the direct call through
    // m_quorlan. The getter is picked by member pointer, so one body serves both columns and the
    // four systems.
    LibraryRead<float>* opening = m_opening ? &(start ? m_opening->start : m_opening->shut) : nullptr;
    int (CQuorlan::*get)(float*) = start ? m_member.startGet : m_member.shutGet;
    int ok = TakeRead(opening, &volts, [&](float* p) { return (m_quorlan.*get)(p); });
    TraceOut(L"get%dV%lsVoltage: vPM_%dV%lsGet: bRet = %d, voltage = %.1f", m_member.volts,
             start ? L"Startup" : L"Shutdown", m_member.volts, start ? L"Startup" : L"Shutdown", ok,
             static_cast<double>(volts));
    // A successful read cannot be mistaken for kVSetUnknown (0): VSetTenths returns at least the
    // lower limit, and the smallest one in the tables is 105.
    if (!ok) return kVSetUnknown;
    return start ? VSetTenths(volts, m_member.startLo, m_member.startHi)
                 : VSetTenths(volts, m_member.shutLo, m_member.shutHi);
}

// Places the controls first, then fills the pair one column at a time, so the start-up choice is
// drawn before the shut-down value is taken.
BOOL HU_SysPowerMgtVSetDlg::OnInitDialog() {
    CPageFrame::OnInitDialog();
    m_save.Place(50, m_member.buttonsY, 0, 0, m_member.saveBitmap, m_member.saveBitmap);
    m_cancel.Place(270, m_member.buttonsY, 0, 0, m_member.cancelBitmap, m_member.cancelBitmap);
    for (size_t i = 0; i < m_member.startButtons.size(); ++i) {
        const VSetButton& b = m_member.startButtons[i];
        m_start[i].Place(kStartX, kRowY[i], 0, 0, b.uncheck, b.check);
    }
    for (size_t i = 0; i < m_member.shutButtons.size(); ++i) {
        const VSetButton& b = m_member.shutButtons[i];
        m_shut[i].Place(kShutX, kShutRowY[i], 0, 0, b.uncheck, b.check);
    }

    // The buttons wait for the pair.
    EnableButtons(FALSE);
    m_opening = TakeOpeningReads(m_openingReads);
    // Leaves before the shared pair or the columns are touched when the page was closed during the
    // wait.
    if (ClosedWhileOpening()) return FALSE;
    VSetPair& pair = VSetPairFor(m_member.volts);
    pair.startV = ReadThreshold(true);
    RedrawColumn(true);
    pair.shutdownV = ReadThreshold(false);
    RedrawColumn(false);
    // The worker's results serve this opening only; once they are dropped, ReadThreshold has no
    // stored reading to hand on.
    m_opening.reset();
    EnableButtons(TRUE);
    return FinishInitDialog();
}

// Takes the value from the shared pair, so the pair must be stored before the call.
void HU_SysPowerMgtVSetDlg::RedrawColumn(bool start) {
    const std::vector<VSetButton>& column = start ? m_member.startButtons : m_member.shutButtons;
    CMyBitmapButton* buttons = start ? m_start : m_shut;
    int value = start ? StartV() : ShutdownV();
    for (size_t i = 0; i < column.size(); ++i) {
        // The match is exact. A reading between two steps, such as 23.3 V (233), lights no button
        // in its column, yet it stays in the pair and Save writes 23.3 V back unless the user
        // picks another value. An unknown value (0) lights none either.
        buttons[i].m_state = column[i].tenths == value ? 1 : 0;
        buttons[i].Redraw();
    }
}

void HU_SysPowerMgtVSetDlg::EnableButtons(BOOL enable) {
    m_save.EnableWindow(enable);
    m_cancel.EnableWindow(enable);
    for (size_t i = 0; i < m_member.startButtons.size(); ++i) m_start[i].EnableWindow(enable);
    for (size_t i = 0; i < m_member.shutButtons.size(); ++i) m_shut[i].EnableWindow(enable);
}

void HU_SysPowerMgtVSetDlg::ChooseStart(int tenths) {
    // The running job works on its own copy of the pair, so a pick accepted now would be shown but
    // not written.
    if (m_switchWork.Busy()) return;
    VSetPairFor(m_member.volts).startV = tenths;
    RedrawColumn(true);
}

void HU_SysPowerMgtVSetDlg::ChooseShutdown(int tenths) {
    if (m_switchWork.Busy()) return;
    VSetPairFor(m_member.volts).shutdownV = tenths;
    RedrawColumn(false);
}

// Dispatches by the ids in the table row, since they differ between the systems. BN_CLICKED is 0,
// so commands such as IDOK enter this block as well; they match no id here and go on to the base
// class.
BOOL HU_SysPowerMgtVSetDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED) {
        if (id == m_member.saveId) {
            OnClickedSave();
            return TRUE;
        }
        if (id == m_member.cancelId) {
            OnClickedCancel();
            return TRUE;
        }
        // The id tells the columns apart, not the value: 23.0 V appears in both columns of the 24
        // V row, as 1188 for start-up and 1198 for shut-down.
        for (const VSetButton& b : m_member.startButtons)
            if (b.id == id) {
                ChooseStart(b.tenths);
                return TRUE;
            }
        for (const VSetButton& b : m_member.shutButtons)
            if (b.id == id) {
                ChooseShutdown(b.tenths);
                return TRUE;
            }
    }
    return CPageFrame::OnCommand(wParam, lParam);
}

// Closes without writing to the EC. It is ignored during a save, whose last step uses this dialog
// and closes it.
void HU_SysPowerMgtVSetDlg::OnClickedCancel() {
    if (m_switchWork.Busy()) return;
    TraceOutLong(L"%ls:OnClicked_Syspowermgt%lssetCancel", m_member.className, m_member.handlerTag);
    OnCancel();
}

void HU_SysPowerMgtVSetDlg::OnClickedSave() {
    if (m_switchWork.Busy()) return;
    // A copy, so the checks, the writes and the traces below all use the same two numbers whatever
    // happens to the shared pair later.
    const VSetPair pair = VSetPairFor(m_member.volts);
    TraceOutLong(L"%ls:OnClicked_Syspowermgt%lssetSave startV=[%d], shutdownV=[%d]", m_member.className,
                 m_member.handlerTag, pair.startV, pair.shutdownV);
    // The columns of a system meet in one value (11.5, 23.0, 35.0 or 46.5 V), so this is the one
    // pair of buttons that can collide; otherwise start-up lies above shut-down. Two unknown
    // values are equal too, but they pass: the job then writes nothing and just reads.
    if (pair.startV == pair.shutdownV && pair.startV != kVSetUnknown) {
        ReportToUser(this, L"The Startup and Shutdown voltage conflict,please change the setting!");
        return;
    }

    // The writes (verified EC switches) on the switch worker, the picker's buttons disabled
    // meanwhile, and the pair read again for the page's summary. A threshold that was never
    // read is not written.
    struct Done {
        int start = 0, shut = 0;
        LibraryRead<float> startRead, shutRead;  // for the page's summary after the writes
    };
    // Shared by the three steps of the job: work fills it, record and apply read it. Each lambda
    // holds a reference, so it lives as long as the last of them.
    auto done = std::make_shared<Done>();
    const VSetMember* member = &m_member;  // one of the family's constant rows
    SwitchJob job;
    // Captures no dialog pointer: the row is constant, the pair a copy, and the CQuorlan belongs
    // to the job.
    job.work = [member, pair, done](HANDLE) {
        CQuorlan quorlan;
        // Tenths go back to volts here, 235 becoming 23.5. The shut-down write does not depend on
        // the result of this one, so one threshold may change while the other is refused.
        if (pair.startV != kVSetUnknown) done->start = (quorlan.*member->startSet)(static_cast<float>(pair.startV * 0.1));
        if (pair.shutdownV != kVSetUnknown)
            done->shut = (quorlan.*member->shutSet)(static_cast<float>(pair.shutdownV * 0.1));
        // Read after both writes, and also when one failed, so the page gets what is in force and
        // not what was asked for.
        MakeRead(done->startRead, [&](float* p) { return (quorlan.*member->startGet)(p); });
        MakeRead(done->shutRead, [&](float* p) { return (quorlan.*member->shutGet)(p); });
    };
    job.record = [member, pair, done] {
        if (pair.startV != kVSetUnknown)
            TraceOut(L"set%dVStartupVoltage: vPM_%dVStartupSet: bRet = %d, fval = %.1f", member->volts, member->volts,
                     done->start, static_cast<double>(static_cast<float>(pair.startV * 0.1)));
        else
            TraceOut(L"set%dVStartupVoltage: not written, the value was never read", member->volts);
        if (pair.shutdownV != kVSetUnknown)
            TraceOut(L"%lsset%dVShutdownVoltage: vPM_%dVShutdownSet: bRet = %d, fval = %.1f", member->shutSetPrefix,
                     member->volts, member->volts, done->shut, static_cast<double>(static_cast<float>(pair.shutdownV * 0.1)));
        else
            TraceOut(L"%lsset%dVShutdownVoltage: not written, the value was never read", member->shutSetPrefix,
                     member->volts);
    };
    job.apply = [this, pair, done] {
        // A refused write is told to the user; the page then shows what the EC holds.
        bool startFailed = pair.startV != kVSetUnknown && !done->start;
        // A threshold that was skipped as unknown leaves its result at 0, so it must be excluded
        // here or it would be reported as a refused write.
        bool shutFailed = pair.shutdownV != kVSetUnknown && !done->shut;
        if (startFailed || shutFailed) {
            ReportToUser(this, startFailed && shutFailed ? L"Set startup and shutdown voltage fail!"
                             : startFailed             ? L"Set startup voltage fail!"
                                                       : L"Set shutdown voltage fail!");
            if (!IsWindow()) return;  // closed from outside while the message was open
        }
        // Reached after a refused write as well: the message has been shown, the page is refreshed
        // and the picker closes all the same.
        EnableButtons(TRUE);
        if (m_pParentPage && m_pParentPage->IsWindow()) {
            // The readings are offered before the refresh message is sent, because SendMessage
            // returns only after the page has handled it.
            m_pParentPage->OfferThresholdReads(done->startRead, done->shutRead);
            ::SendMessageW(m_pParentPage->m_hWnd, WM_REFRESH_SYSPOWER_PAGE, 0, 0);
        }
        // The page's handler ran in between, so the window is checked again before it is closed.
        if (IsWindow()) OnOK();
    };
    // Disabled before the start, so that apply, which enables them again, comes after this call.
    EnableButtons(FALSE);
    if (!m_switchWork.Start(std::move(job))) EnableButtons(TRUE);  // the program is ending
}
