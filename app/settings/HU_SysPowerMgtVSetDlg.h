// The start-up/shut-down voltage pickers: one modal dialog per supply system (12, 24, 36
// and 48 V) in which the user picks one start-up and one shut-down threshold in 0.5 V
// steps. The four classes share one implementation driven by a table of members
// (ids, bitmaps, titles, library calls); only their table row differs.
#pragma once

#include "OpeningReads.h"
#include "PageFrame.h"
#include "Quorlan.h"

#include <optional>
#include <vector>

class HU_SysPowerMgtDlg;

// One value button of a column: control id, value in tenths of a volt, its two bitmaps.
struct VSetButton {
    int id;
    int tenths;
    const wchar_t* uncheck;
    const wchar_t* check;
};

// One member of the picker family.
struct VSetMember {
    int volts;                 // 12, 24, 36, 48
    UINT templateId;
    const wchar_t* className;  // for the traces
    const wchar_t* handlerTag; // "12v", "24v" ... as in OnClicked_Syspowermgt24vsetSave
    const wchar_t* title;
    const wchar_t* background;
    int saveId;
    const wchar_t* saveBitmap;
    int cancelId;
    const wchar_t* cancelBitmap;
    int buttonsY;              // Save and Cancel row
    std::vector<VSetButton> startButtons, shutButtons;  // top to bottom
    int startLo, startHi, shutLo, shutHi;                // tenths
    int (CQuorlan::*startGet)(float*);
    int (CQuorlan::*shutGet)(float*);
    int (CQuorlan::*startSet)(float);
    int (CQuorlan::*shutSet)(float);
    const wchar_t* shutSetPrefix;  // text before the shut-down write trace (48 V member)
};

// The chosen pair of a member, kept at file level for every instance of that member
// (tenths of a volt; kVSetUnknown when the read failed and the user chose nothing).
constexpr int kVSetUnknown = 0;
struct VSetPair {
    int startV = kVSetUnknown;
    int shutdownV = kVSetUnknown;
};

const VSetMember& VSetMemberFor(int volts);  // 12, 24, 36 or 48 (anything else: 12)
VSetPair& VSetPairFor(int volts);

// Tenths of a volt for a threshold read from the library, held within [lo, hi].
int VSetTenths(float volts, int lo, int hi);

class HU_SysPowerMgtVSetDlg : public CPageFrame {
public:
    explicit HU_SysPowerMgtVSetDlg(int volts);
    ~HU_SysPowerMgtVSetDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    // The pair is read on a worker while the window is made.
    void StartOpeningReads() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;

    void OnClickedSave();
    void OnClickedCancel();
    // A value button of a column: stores its value and redraws the column.
    void ChooseStart(int tenths);
    void ChooseShutdown(int tenths);

    const VSetMember& Member() const { return m_member; }
    int StartV() const { return VSetPairFor(m_member.volts).startV; }
    int ShutdownV() const { return VSetPairFor(m_member.volts).shutdownV; }

    // The page that opened the picker; told to refresh after Save.
    HU_SysPowerMgtDlg* m_pParentPage = nullptr;
    CQuorlan m_quorlan;
    CMyBitmapButton m_save, m_cancel;
    CMyBitmapButton m_start[5], m_shut[5];

    // Pickers alive (a picker destroyed under its own loop is freed only once idle).
    static int s_live;

private:
    int ReadThreshold(bool start);
    void RedrawColumn(bool start);
    // The buttons a save disables (and the opening, until the pair is read), given back
    // when it ends.
    void EnableButtons(BOOL enable);
    const VSetMember& m_member;

    struct OpeningValues {
        LibraryRead<float> start, shut;
    };
    OpeningReads<OpeningValues> m_openingReads;
    std::optional<OpeningValues> m_opening;  // while OnInitDialog runs
};

class HU_SysPowerMgt_12VSetDlg : public HU_SysPowerMgtVSetDlg {
public:
    HU_SysPowerMgt_12VSetDlg() : HU_SysPowerMgtVSetDlg(12) {}
};
class HU_SysPowerMgt_24VSetDlg : public HU_SysPowerMgtVSetDlg {
public:
    HU_SysPowerMgt_24VSetDlg() : HU_SysPowerMgtVSetDlg(24) {}
};
class HU_SysPowerMgt_LP5120_36VSetDlg : public HU_SysPowerMgtVSetDlg {
public:
    HU_SysPowerMgt_LP5120_36VSetDlg() : HU_SysPowerMgtVSetDlg(36) {}
};
class HU_SysPowerMgt_LP5120_48VSetDlg : public HU_SysPowerMgtVSetDlg {
public:
    HU_SysPowerMgt_LP5120_48VSetDlg() : HU_SysPowerMgtVSetDlg(48) {}
};

// Creates the picker of a supply system (12, 24, 36, 48), or null for any other.
HU_SysPowerMgtVSetDlg* NewVSetDlg(int volts);
