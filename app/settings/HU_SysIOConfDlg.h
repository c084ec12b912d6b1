// The I/O configuration page: the COM1 supply voltage (0, 5 or 12 V) and, on the models
// that have it, the COM2 line mode (RS-232, RS-422, RS-485). Both live in the hardware:
// the page reads them at every opening and writes a choice at once when its button is
// touched; after a failed write it shows what the hardware holds.
#pragma once

#include "MyBitmapButton.h"
#include "OpeningReads.h"
#include "PageFrame.h"
#include "Quorlan.h"

#include <optional>
#include <string>

class HU_SysIOConfDlg : public CPageFrame {
public:
    HU_SysIOConfDlg();
    ~HU_SysIOConfDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    // The COM1 supply and the COM2 mode are read on a worker while the window is made.
    void StartOpeningReads() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void OnClicked_SysioconfHome();
    // Shows `volts` (0, 5 or 12; anything else lights no button); with write, sets it first.
    void SetCOM1_Voltage(int volts, bool write);
    // Shows the mode (232, 422 or 485; 0 lights none); with write, sets it first.
    void SetCOM2_Type(int mode, bool write);
    // Reads the hardware and shows it: false when the read failed (nothing lit then).
    bool getCOM1_Voltage();
    bool getCOM2_Type();

    // The page's mode numbers and the library's ECOM2Type (0 for any other number).
    static int Com2TypeOfMode(int mode);
    static int ModeOfCom2Type(int type);
    // Whether the page offers the COM2 line mode: the HX4400 and the LP5120 family, except
    // for the QZ customer.
    static bool OffersCom2(int hardType, const std::wstring& customCode);

    CQuorlan m_quorlan;
    CMyBitmapButton m_home, m_com2Label;
    CMyBitmapButton m_com1[3];  // 0 V, 5 V, 12 V
    CMyBitmapButton m_com2[3];  // 232, 422, 485
    bool m_com2Shown = false;

private:
    void Light(CMyBitmapButton (&group)[3], int lit);  // lit: 0..2, or -1 for none

    struct OpeningValues {
        LibraryRead<unsigned char> com1;
        LibraryRead<CQuorlan::ECOM2Type> com2;  // where the page offers it
    };
    OpeningReads<OpeningValues> m_openingReads;
    std::optional<OpeningValues> m_opening;  // while OnInitDialog runs
};
